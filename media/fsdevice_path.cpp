// fsdevice_path.cpp - host paths confined to a unit's directory (see
// fsdevice_path.h).
#include "media/fsdevice_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "host/host_dir.h"

namespace {

// Turns names from the machine into host paths and keeps them below a unit's root.
// fsdevice_path_root must run first, because the other functions take its resolved result and
// compare it as text with other resolved paths. Names are split into parts, matched to the case on
// disk, resolved through realpath and only then checked against the root, so links are judged by
// where they lead. File lookups refuse ".." outright, while directory changes fold it into the
// current directory. Nothing is remembered between calls; the caller keeps the root and the
// current directory.
bool fsdevice_path_resolve(const std::string &path, std::string *out)
{
    char *resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    *out = resolved;
    free(resolved);
    return true;
}

bool fsdevice_path_exists(const std::string &path)
{
    struct stat st;
    // lstat looks at the link itself, so a link whose target is missing still counts as present.
    return lstat(path.c_str(), &st) == 0;
}

// The part as the directory holds it: as typed when it is there, else the
// first entry that differs only in the case of its letters, else as typed.
std::string fsdevice_path_part_in_case(const std::string &directory, const std::string &part)
{
    if (fsdevice_path_exists(directory + "/" + part))
        return part;
    host_dir_listing *listing = host_dir_open(directory.c_str());
    std::string found = part;
    for (const host_dir_entry *e; listing != nullptr && (e = host_dir_next(listing)) != nullptr;) {
        // An exact match was ruled out above, so when several entries differ only in case, the
        // directory's own order decides.
        if (e->length == part.size() && strcasecmp(e->name, part.c_str()) == 0) {
            found = e->name;
            break;
        }
    }
    host_dir_close(listing);
    return found;
}

} // namespace

bool fsdevice_path_root(const std::string &root, std::string *resolved)
{
    // An empty setting names no directory (never the file system's root).
    if (root.empty() || !fsdevice_path_resolve(root, resolved))
        return false;
    struct stat st;
    // A root that resolves to something other than a directory is refused, although *resolved has
    // been written by then.
    return stat(resolved->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fsdevice_path_inside(const std::string &root_resolved, const std::string &path)
{
    // This is a comparison of text only, so both paths must already be free of links and ".."
    // parts.
    if (path.compare(0, root_resolved.size(), root_resolved) != 0)
        return false;
    // "/data/games2" is not below "/data/games"; "/" has everything below.
    return path.size() == root_resolved.size() || path[root_resolved.size()] == '/'
           || root_resolved == "/";
}

bool fsdevice_path_below(const std::string &root_resolved, const std::string &base,
                         const std::string &name, std::string *out)
{
    if (name.empty() || name[0] == '/')
        return false;
    std::vector<std::string> parts;
    size_t start = 0;
    // The bound includes name.size() so that the last part is taken even when it is empty. "a//b/"
    // yields "a", "", "b" and "", of which only "a" and "b" are kept.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        std::string part = name.substr(start, slash - start);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = slash + 1;
    }
    std::string directory = base;
    std::string resolved_directory;
    // The last part is left out here because it need not exist, and realpath would fail on it.
    for (size_t i = 0; i + 1 < parts.size(); i++) {
        std::string part = fsdevice_path_part_in_case(directory, parts[i]);
        directory += '/';
        directory += part;
    }
    // With ".." already refused, a link is what could still lead out of the base directory;
    // resolving the leading parts shows where they really end.
    if (!fsdevice_path_resolve(directory, &resolved_directory)
        || !fsdevice_path_inside(root_resolved, resolved_directory))
        return false;
    // A name such as "." or "./" has no parts left and means the base directory itself.
    if (parts.empty()) {
        *out = resolved_directory;
        return true;
    }
    std::string path = resolved_directory + "/" + fsdevice_path_part_in_case(resolved_directory, parts.back());
    if (!fsdevice_path_entry_inside(root_resolved, path))
        return false;
    *out = path;
    return true;
}

bool fsdevice_path_entry_inside(const std::string &root_resolved, const std::string &path)
{
    struct stat st;
    // A path that does not exist passes, which lets fsdevice_path_below name a file yet to be
    // created. Only the last part is examined, so the directory holding it must have been checked
    // before.
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return true;
    std::string target;
    // A link without a reachable target fails to resolve and is refused.
    return fsdevice_path_resolve(path, &target) && fsdevice_path_inside(root_resolved, target);
}

int fsdevice_path_change(const std::string &root_resolved, const std::string &current,
                         const std::string &arg, std::string *next)
{
    if (arg.empty() || arg[0] == '/')
        return ENOENT;
    std::vector<std::string> parts;
    // Both texts feed one stack, so ".." in arg removes parts that came from current: "games/old"
    // with "../new" leaves "games" and "new".
    for (const std::string *text : {&current, &arg}) {
        size_t start = 0;
        while (start <= text->size()) {
            size_t slash = text->find('/', start);
            if (slash == std::string::npos)
                slash = text->size();
            std::string part = text->substr(start, slash - start);
            start = slash + 1;
            if (part.empty() || part == ".")
                continue;
            if (part == "..") {
                // The unit's directory is the top of its world.
                if (parts.empty())
                    return ENOENT;
                // The climb works on the names alone, before any link in arg is resolved.
                parts.pop_back();
                continue;
            }
            parts.push_back(part);
        }
    }
    std::string directory = root_resolved;
    for (const std::string &name : parts) {
        std::string part = fsdevice_path_part_in_case(directory, name);
        directory += '/';
        directory += part;
    }
    char *resolved = realpath(directory.c_str(), nullptr);
    if (resolved == nullptr)
        return errno;
    std::string target = resolved;
    free(resolved);
    struct stat st;
    // A link that leads outside gets the same answer as climbing above the root.
    if (!fsdevice_path_inside(root_resolved, target))
        return ENOENT;
    if (stat(target.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    // On a directory, X_OK asks for permission to search it, without which nothing inside could be
    // opened.
    if (access(target.c_str(), X_OK) != 0)
        return errno;
    *next = target.size() > root_resolved.size()
                ? target.substr(root_resolved == "/" ? 1 : root_resolved.size() + 1)
                : std::string();
    // *next is written only on success and comes from the resolved target, so after entering a
    // link it holds the real location and a later ".." climbs from there. Root "/data" and target
    // "/data/games" give "games".
    return 0;
}
