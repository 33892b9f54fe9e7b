// host_posix.cpp - the host layer on Linux: XDG locations, the program's own
// directory, temporary files and the debugger output.
#include "frontend/host.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/heap_string.h"
#include "core/log.h"

// Works out where the program's files live from the environment and from the location of its
// executable, and hands most paths out as new heap strings. host_layer_init keeps argv[0] for the
// base name and fills the cached executable directory, which is otherwise found on first use. The
// per-user paths go through host_xdg_dir, and the log and the save path also create their missing
// directories. The system file search path combines the user, installed and build-tree locations
// and is kept after the first call.
static std::string host_program_name;
static std::string host_program_directory;
static std::string host_search_path;

// The executable's own directory, from the kernel's view of the process;
// "." when it cannot be read.
static const std::string &host_exe_dir(void)
{
    if (host_program_directory.empty()) {
        char buffer[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length > 0) {
            std::string exe(buffer, static_cast<size_t>(length));
            size_t slash = exe.rfind('/');
            // The slash is dropped except at the root: "/opt/qarn/bin/qarn" gives "/opt/qarn/bin",
            // while "/qarn" gives "/".
            host_program_directory.assign(exe, 0, slash == 0 ? 1 : slash);
        } else {
            host_program_directory.assign(1, '.');
        }
    }
    return host_program_directory;
}

int host_layer_init(int *argc, char **argv)
{
    if (*argc > 0 && argv[0] != nullptr)
        host_program_name = argv[0];
    host_exe_dir();
    return 0;
}

const char *host_program_dir(void)
{
    return host_exe_dir().c_str();
}

char *host_program_base_name(void)
{
    std::string name = host_program_name.empty() ? "qarn" : host_program_name;
    size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    // The directory is already gone, so a dot in a folder name cannot be taken for the extension.
    // A leading dot is kept: ".qarn" stays whole, "qarn.bin" becomes "qarn".
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return string_dup(name.c_str());
}

static std::string host_home(void)
{
    const char *home = getenv("HOME");
    return (home != nullptr && *home != '\0') ? home : ".";
}

// $variable when it names an absolute directory, else $HOME/fallback; with
// "/qarn" added.
static std::string host_xdg_dir(const char *variable, const char *fallback)
{
    const char *value = getenv(variable);
    // A relative value counts as unset: XDG_CONFIG_HOME=conf still gives $HOME/.config/qarn.
    std::string base = (value != nullptr && value[0] == '/') ? value : host_home() + "/" + fallback;
    return base + "/qarn";
}

char *host_settings_path(void)
{
    return string_dup((host_xdg_dir("XDG_CONFIG_HOME", ".config") + "/qarn.ini").c_str());
}

char *host_settings_path_for_save(void)
{
    char *path = host_settings_path();
    // The result is not checked; a directory that could not be made shows up when the caller opens
    // the file.
    host_make_parent_directories(path);
    return path;
}

char *host_fliplist_path(void)
{
    return string_dup((host_xdg_dir("XDG_CONFIG_HOME", ".config") + "/fliplist-C64.qfl").c_str());
}

char *host_backup_name(const char *name)
{
    char *backup = string_dup(name);
    size_t length = strlen(backup);
    // The length never changes: "game.d64" becomes "game.d6~", and an empty name stays empty.
    if (length > 0)
        backup[length - 1] = '~';
    return backup;
}

FILE *host_open_log_file(void)
{
    std::string path = host_xdg_dir("XDG_STATE_HOME", ".local/state") + "/qarn.log";
    host_make_parent_directories(path.c_str());
    // Mode "w" empties the log of the previous run.
    return fopen(path.c_str(), "w");
}

// The debugger output of this host is the standard error, used only while
// the log has no sink: once a sink is open every line is there already.
int host_log_debug_output(const char *prefix, const char *text)
{
    if (log_sink() == LOG_SINK_NONE)
        fprintf(stderr, "*** %s %s\n", prefix, text);
    return 0;
}

int host_is_relative_path(const char *path)
{
    // Null counts as not relative, an empty path as relative.
    if (path == nullptr || path[0] == '/')
        return 0;
    return 1;
}

int host_resolve_path(char **out, const char *name)
{
    *out = string_dup(name);
    return 0;
}

char *host_temp_file_name(void)
{
    const char *dir = getenv("TMPDIR");
    std::string pattern = std::string((dir != nullptr && *dir != '\0') ? dir : "/tmp") + "/qarnXXXXXX";
    // mkstemp writes the chosen name over the six X's, so pattern must be a writable buffer.
    // Closing the descriptor leaves the file in place for the caller.
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        return nullptr;
    close(fd);
    return string_dup(pattern.c_str());
}

int host_make_directory(const char *path)
{
    // Makes one level only, and a directory that already exists gives -1, unlike in
    // host_make_parent_directories.
    return mkdir(path, 0755) == 0 ? 0 : -1;
}

int host_make_parent_directories(const char *path)
{
    std::string dirs(path);
    size_t slash = dirs.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return 0;
    dirs.erase(slash);
    // Works from the top down, since mkdir needs the parent to exist: "/a/b/c.ini" makes "/a",
    // then "/a/b". Starting at 1 skips the root slash.
    for (size_t pos = 1; pos <= dirs.size(); pos++) {
        if (pos == dirs.size() || dirs[pos] == '/') {
            std::string part = dirs.substr(0, pos);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return -1;
        }
    }
    return 0;
}

static bool host_is_build_tree(const std::string &dir)
{
    struct stat st;
    return stat((dir + "/CMakeCache.txt").c_str(), &st) == 0
        || stat((dir + "/../CMakeCache.txt").c_str(), &st) == 0;
}

// Per kind of system file: the user's own, the installed ones, the source
// tree's data when running from a build tree; the free ROM set last.
const char *host_system_file_search_path(const char *machine_name)
{
    // The first call builds the list; later calls return the same text, so pointers already handed
    // out stay valid.
    if (!host_search_path.empty())
        return host_search_path.c_str();
    std::string user = host_xdg_dir("XDG_DATA_HOME", ".local/share");
    std::string installed = host_exe_dir() + "/../share/qarn";
    bool build_tree = host_is_build_tree(host_exe_dir());
    for (const char *sub : {machine_name, "DRIVES", "PRINTER"}) {
        for (const std::string &base : {user, installed}) {
            if (!host_search_path.empty())
                host_search_path += ':';
            host_search_path += base + "/" + sub;
        }
#ifdef QARN_SOURCE_DIR
        if (build_tree)
            host_search_path += std::string(":") + QARN_SOURCE_DIR + "/data/" + sub;
#endif
    }
    host_search_path += ":/usr/share/open-roms/C64";
    return host_search_path.c_str();
}

#include <csignal>

#include "core/startup.h"

void host_on_interrupt(void)
{
    // Comes first so that another Ctrl+C cannot cut the shutdown short.
    signal(SIGINT, SIG_IGN);
    log_write_plain("\nExiting...");
    emulator_shutdown();
}
