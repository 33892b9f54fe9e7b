// zfile.cpp - compressed and archived files (see zfile.h).
#include "core/zfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <optional>
#include <tuple>
#include <map>
#include <set>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "core/file_util.h"
#include "core/heap_string.h"
#include "core/log.h"
#include "host/host.h"

enum zfile_kind : int {
    ZFILE_PLAIN,
    ZFILE_GZIP,
    ZFILE_BZIP2,
    ZFILE_ARCHIVE,
    ZFILE_ZIPCODE,
    ZFILE_LYNX,
    ZFILE_TZX
};

struct zfile_entry {
    char *tmp_name;     // the unpacked content, or nullptr for a plain file
    char *given_name;   // as the host resolved the caller's name
    int write_mode;     // opened with 'w' or '+'
    FILE *stream;
    zfile_kind kind;
    zfile_entry *prev, *next;
    int close_mode;     // ZFILE_KEEP, ZFILE_DELETE, ZFILE_REQUEST
    char *close_argument;
};

// An archive form: the program and its options for listing and for
// printing one member, the name suffix it takes, and the word that heads
// the name column of its listing (nullptr: names start in column 0).
struct zfile_archive_row {
    const char *program, *list_option, *extract_option, *suffix, *header_word;
};

static const zfile_archive_row zfile_archive_table[] = {
    {"unzip", "-l", "-p", ".zip", "Name"},
    {"lha", "lv", "pq", ".lzh", nullptr},
    {"lha", "lv", "pq", ".lha", nullptr},
    {"gtar", "-tf", "-xOf", ".tar", nullptr},
    {"tar", "-tf", "-xOf", ".tar", nullptr},
    {"gtar", "-ztf", "-zxOf", ".tar.gz", nullptr},
    {"tar", "-ztf", "-zxOf", ".tar.gz", nullptr},
    {"gtar", "-ztf", "-zxOf", ".tgz", nullptr},
    {"tar", "-ztf", "-zxOf", ".tgz", nullptr},
    {"zoo", "lf1q", "xpq", ".zoo", nullptr},
};

static const char *const zfile_image_suffixes[] = {
    ".d64", ".d71", ".d80", ".d81", ".d82", ".g64", ".g41",
    ".zdi", ".dsk", ".t64", ".p00", ".prg", ".lnx", ".tap",
};

static bool zfile_initialized;
static log_id zfile_log = LOG_SILENT;
static zfile_entry *zfile_list;
// Programs found missing, so that each is reported once until it turns up.
static std::set<std::string> zfile_missing_programs;

// The result of one form's probe: none (not this form), the empty string
// (this form, but it cannot be written), or the temporary file's name.
typedef std::optional<std::string> zfile_probe;

static bool zfile_ends_with(const std::string &name, const char *suffix)
{
    size_t n = strlen(suffix);
    return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

// ---------------------------------------------------------------------------
// The private temporary directory

static std::string zfile_temp_dir;
static pid_t zfile_temp_dir_owner;

// Removes every file in the private directory and the directory itself; the
// streams still open at exit lose their temporary files here. A forked child
// that inherited the directory leaves it to its parent.
static void zfile_remove_temporaries(void)
{
    if (zfile_temp_dir.empty() || zfile_temp_dir_owner != getpid())
        return;
    DIR *dir = opendir(zfile_temp_dir.c_str());
    if (dir != nullptr) {
        while (struct dirent *item = readdir(dir)) {
            if (strcmp(item->d_name, ".") != 0 && strcmp(item->d_name, "..") != 0)
                unlink((zfile_temp_dir + "/" + item->d_name).c_str());
        }
        closedir(dir);
    }
    rmdir(zfile_temp_dir.c_str());
    zfile_temp_dir.clear();
}

static const std::string &zfile_private_dir(void)
{
    static bool cleanup_registered;
    if (!zfile_temp_dir.empty() && zfile_temp_dir_owner == getpid())
        return zfile_temp_dir;
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string((base != nullptr && *base != '\0') ? base : "/tmp")
                        + "/qarn-zfile-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        log_write_error(zfile_log, "Cannot create a temporary directory in `%s': %s",
                        base != nullptr ? base : "/tmp", strerror(errno));
        zfile_temp_dir.clear();
        return zfile_temp_dir;
    }
    zfile_temp_dir = pattern;
    zfile_temp_dir_owner = getpid();
    if (!cleanup_registered) {
        atexit(zfile_remove_temporaries);
        cleanup_registered = true;
    }
    return zfile_temp_dir;
}

// A new empty file (mode 0600) in the private directory; nullopt when none
// can be made.
static std::optional<std::string> zfile_temp_file(void)
{
    const std::string &dir = zfile_private_dir();
    if (dir.empty())
        return std::nullopt;
    std::string pattern = dir + "/zXXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        log_write_error(zfile_log, "Cannot create a temporary file in `%s': %s", dir.c_str(),
                        strerror(errno));
        return std::nullopt;
    }
    close(fd);
    return pattern;
}

// ---------------------------------------------------------------------------
// External programs

// The name as an absolute path: the programs run in the private directory,
// and a name that starts with '-' or holds a ':' before its first '/' would
// read as an option or (to tar) as a remote archive.
static std::string zfile_tool_path(const char *name)
{
    if (name[0] == '/')
        return name;
    char *cwd = host_current_dir();
    std::string path = cwd != nullptr ? std::string(cwd) + "/" + name : std::string("./") + name;
    heap_free(cwd);
    return path;
}

// The most an unpacked file of the kind the inner name gives may hold:
// disk images, programs and cartridges stay far below 4 MB, a snapshot
// with a 16 MB RAM expansion below 32 MB, a tape below 256 MB; a kind not
// known gets the largest bound.
static const struct zfile_unpack_bound {
    const char *suffix;
    long bytes;
} zfile_unpack_bounds[] = {
    {".qsf", 32L << 20}, {".tap", 256L << 20}, {".t64", 4L << 20}, {".d64", 4L << 20},
    {".d71", 4L << 20},  {".d80", 4L << 20},   {".d81", 4L << 20}, {".d82", 4L << 20},
    {".g64", 4L << 20},  {".g41", 4L << 20},   {".x64", 4L << 20}, {".p00", 4L << 20},
    {".prg", 4L << 20},  {".crt", 4L << 20},   {".bin", 4L << 20}, {".lnx", 4L << 20},
};
constexpr long ZFILE_UNPACK_LARGEST = 256L << 20;

static long zfile_unpack_limit(const std::string &inner_name)
{
    for (const zfile_unpack_bound &bound : zfile_unpack_bounds)
        if (zfile_ends_with(inner_name, bound.suffix))
            return bound.bytes;
    return ZFILE_UNPACK_LARGEST;
}

constexpr int64_t ZFILE_NO_BOUND = INT64_MAX;

// Runs the program found along PATH with the argument vector (element 0 is
// the program's name) and waits for it; standard output goes into out_name
// (/dev/null when none) but no more than limit bytes of it. The program's
// exit code, HOST_RUN_TOO_LARGE, or -1 when it cannot be started.
static int zfile_run_program(const std::vector<std::string> &args, const char *out_name,
                             int64_t limit = ZFILE_NO_BOUND)
{
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string &dir = zfile_private_dir();
    int result = host_run_program_bounded(argv[0], argv.data(),
                                          out_name != nullptr ? out_name : "/dev/null", nullptr,
                                          dir.empty() ? nullptr : dir.c_str(), limit);
    if (result == HOST_RUN_NOT_STARTED) {
        if (zfile_missing_programs.insert(args[0]).second)
            log_write_error(zfile_log, "Cannot run `%s': %s.", args[0].c_str(), strerror(errno));
        return -1;
    }
    zfile_missing_programs.erase(args[0]);
    return result;
}

static void zfile_report_unpack_bound(const std::string &name, long limit)
{
    log_write_error(zfile_log, "`%s' unpacks to more than %ld bytes; not opened.", name.c_str(), limit);
}

// Runs the program with its output into a new temporary file: that file on
// exit code 0, else none (and the file is gone). Output past limit is
// refused (the empty string) with a message naming shown_name.
static zfile_probe zfile_run_into_temp(const std::vector<std::string> &args,
                                       int64_t limit = ZFILE_NO_BOUND,
                                       const std::string &shown_name = std::string())
{
    std::optional<std::string> tmp = zfile_temp_file();
    if (!tmp)
        return std::nullopt;
    int result = zfile_run_program(args, tmp->c_str(), limit);
    if (result != 0)
        unlink(tmp->c_str());
    if (result == HOST_RUN_TOO_LARGE) {
        zfile_report_unpack_bound(shown_name, static_cast<long>(limit));
        return std::string();
    }
    if (result != 0)
        return std::nullopt;
    return tmp;
}

// ---------------------------------------------------------------------------
// Archives

// A member name as one argument the program takes literally. unzip reads
// its member arguments as patterns and takes options after the archive's
// name, so pattern characters and a leading '-' are escaped; tar stops
// reading options at "--" (added by the caller); lha and zoo read members
// by position.
static std::string zfile_member_argument(const char *program, const std::string &member)
{
    if (strcmp(program, "unzip") != 0)
        return member;
    std::string escaped;
    for (size_t i = 0; i < member.size(); i++) {
        char c = member[i];
        if (c == '*' || c == '?' || c == '[' || c == '\\' || (i == 0 && c == '-'))
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

static bool zfile_is_tar(const char *program)
{
    return strcmp(program, "tar") == 0 || strcmp(program, "gtar") == 0;
}

// The first image entry in a listing: the line, cut back from its end one
// character at a time, that holds a zipcode part ("1!".."4!") at the name
// column or ends in an image suffix starting at or after it.
static std::optional<std::string> zfile_find_entry(FILE *listing, const char *header_word)
{
    char line[1024];
    long column = header_word != nullptr ? -1 : 0;
    size_t header_length = header_word != nullptr ? strlen(header_word) : 0;
    while (fgets(line, sizeof line, listing) != nullptr) {
        size_t length = strcspn(line, "\r\n");
        for (long n = static_cast<long>(length); n > 0; n--) {
            if (column < 0 && static_cast<size_t>(n) >= header_length
                && strncasecmp(line + n - header_length, header_word, header_length) == 0)
                column = n - static_cast<long>(header_length);
            if (column < 0)
                continue;
            bool zipcode = n > column + 2 && line[column] >= '1' && line[column] <= '4'
                        && line[column + 1] == '!';
            bool image = false;
            for (const char *suffix : zfile_image_suffixes) {
                long start = n - static_cast<long>(strlen(suffix));
                if (start >= column && strncasecmp(line + start, suffix, strlen(suffix)) == 0)
                    image = true;
            }
            if (zipcode || image)
                return std::string(line + column, static_cast<size_t>(n - column));
        }
    }
    return std::nullopt;
}

// unzip reads the archive's name as a pattern too ("a[1].zip" opens
// "a1.zip"), and its escapes do not reach every character (a lone ']' is
// never matched), so such a name reaches it as a link of a plain name in
// the private directory. An empty string when none can be made.
static std::string zfile_plain_link(const std::string &path)
{
    std::optional<std::string> tmp = zfile_temp_file();
    if (!tmp)
        return std::string();
    std::string link = *tmp + ".zip";
    unlink(tmp->c_str());
    if (symlink(path.c_str(), link.c_str()) != 0) {
        log_write_error(zfile_log, "Cannot link `%s': %s.", path.c_str(), strerror(errno));
        return std::string();
    }
    return link;
}

static zfile_probe zfile_try_archive_path(const zfile_archive_row &row, const std::string &path,
                                          const std::string &name, bool write_mode);

static zfile_probe zfile_try_archive(const zfile_archive_row &row, const std::string &name,
                                     bool write_mode)
{
    if (name.size() <= strlen(row.suffix) || !zfile_ends_with(name, row.suffix))
        return std::nullopt;
    std::string path = zfile_tool_path(name.c_str());
    if (strcmp(row.program, "unzip") != 0 || path.find_first_of("[]*?\\") == std::string::npos)
        return zfile_try_archive_path(row, path, name, write_mode);
    std::string link = zfile_plain_link(path);
    if (link.empty())
        return std::nullopt;
    zfile_probe result = zfile_try_archive_path(row, link, name, write_mode);
    unlink(link.c_str());
    return result;
}

static zfile_probe zfile_try_archive_path(const zfile_archive_row &row, const std::string &path,
                                          const std::string &name, bool write_mode)
{
    zfile_probe listing_name =
        zfile_run_into_temp({row.program, row.list_option, path}, ZFILE_UNPACK_LARGEST, name);
    if (!listing_name || listing_name->empty())
        return listing_name;
    FILE *listing = fopen(listing_name->c_str(), "r");
    std::optional<std::string> entry;
    if (listing != nullptr) {
        entry = zfile_find_entry(listing, row.header_word);
        fclose(listing);
    }
    unlink(listing_name->c_str());
    if (!entry)
        return std::nullopt;
    if (write_mode)
        return std::string();

    std::vector<std::string> args = {row.program, row.extract_option, path};
    if (zfile_is_tar(row.program))
        args.push_back("--");
    bool zipcode = entry->size() > 2 && (*entry)[0] >= '1' && (*entry)[0] <= '4'
                && (*entry)[1] == '!';
    if (zipcode) {
        for (char part = '1'; part <= '4'; part++) {
            std::string member = *entry;
            member[0] = part;
            args.push_back(zfile_member_argument(row.program, member));
        }
    } else {
        args.push_back(zfile_member_argument(row.program, *entry));
    }
    return zfile_run_into_temp(args, zfile_unpack_limit(*entry), name);
}

// ---------------------------------------------------------------------------
// gzip and bzip2

// Longer than 3 and ending in ".gz", longer than 2 and ending in ".z", or a
// three-character extension ending in 'z' (".d6z"); any case.
static bool zfile_name_is_gzip(const std::string &name)
{
    size_t n = name.size();
    if (n > 3 && zfile_ends_with(name, ".gz"))
        return true;
    if (n > 2 && zfile_ends_with(name, ".z"))
        return true;
    return n > 3 && (name[n - 1] == 'z' || name[n - 1] == 'Z') && name[n - 4] == '.';
}

// The name without its packing suffix (".gz", ".z", the 'z' of ".d6z").
static std::string zfile_gzip_inner_name(const std::string &name)
{
    if (zfile_ends_with(name, ".gz"))
        return name.substr(0, name.size() - 3);
    if (zfile_ends_with(name, ".z"))
        return name.substr(0, name.size() - 2);
    return name.substr(0, name.size() - 1) + "4";
}

static zfile_probe zfile_try_gzip(const std::string &name)
{
    if (!zfile_name_is_gzip(name))
        return std::nullopt;
    std::optional<std::string> tmp = zfile_temp_file();
    if (!tmp)
        return std::nullopt;
    gzFile in = gzopen(name.c_str(), "rb");
    FILE *out = in != nullptr ? fopen(tmp->c_str(), "wb") : nullptr;
    bool ok = out != nullptr;
    bool too_large = false;
    if (ok) {
        long limit = zfile_unpack_limit(zfile_gzip_inner_name(name));
        long total = 0;
        char block[4096];
        int count;
        while ((count = gzread(in, block, sizeof block)) > 0) {
            total += count;
            if (total > limit) {
                zfile_report_unpack_bound(name, limit);
                too_large = true;
                ok = false;
                break;
            }
            if (fwrite(block, 1, static_cast<size_t>(count), out) != static_cast<size_t>(count)) {
                ok = false;
                break;
            }
        }
        // A damaged or cut-off stream is no gzip file: the caller then opens
        // the file as it is, instead of an image with a truncated end.
        if (count < 0)
            ok = false;
    }
    if (out != nullptr && fclose(out) != 0)
        ok = false;
    if (in != nullptr && gzclose(in) != Z_OK && !too_large)
        ok = false;
    if (!ok) {
        unlink(tmp->c_str());
        // Refused, not passed on: opened as it is, the packed bytes would
        // only be probed as an image again.
        if (too_large)
            return std::string();
        return std::nullopt;
    }
    return tmp;
}

static zfile_probe zfile_try_bzip2(const std::string &name)
{
    if (name.size() <= 4 || !zfile_ends_with(name, ".bz2"))
        return std::nullopt;
    return zfile_run_into_temp({"bzip2", "-cd", zfile_tool_path(name.c_str())},
                               zfile_unpack_limit(name.substr(0, name.size() - 4)), name);
}

// ---------------------------------------------------------------------------
// Zipcode, lynx and TZX

// One zipcode sector record; its sector number, or -1 when it cannot be
// read whole or belongs to another track than 1.
static int zfile_read_zipcode_sector(FILE *file)
{
    int header = fgetc(file);
    int sector = fgetc(file);
    if (header == EOF || sector == EOF || (header & 0x3f) != 1)
        return -1;
    uint8_t data[256];
    size_t size;
    if (header & 0x80) {
        int length = fgetc(file);
        if (length == EOF || fgetc(file) == EOF) // the marker byte
            return -1;
        size = static_cast<size_t>(length);
    } else {
        size = (header & 0x40) ? 1 : 256;
    }
    return fread(data, 1, size, file) == size ? sector : -1;
}

static bool zfile_is_zipcode(const std::string &name)
{
    size_t slash = name.rfind('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.size() <= 2 || base[1] != '!')
        return false;
    FILE *file = fopen(name.c_str(), "rb");
    if (file == nullptr)
        return false;
    bool valid = fseek(file, 4, SEEK_SET) == 0;
    bool seen[21] = {};
    for (int i = 0; valid && i < 20; i++) {
        int sector = zfile_read_zipcode_sector(file);
        if (sector < 0 || sector > 20 || seen[sector])
            valid = false;
        else
            seen[sector] = true;
    }
    fclose(file);
    return valid;
}

static zfile_probe zfile_try_zipcode(const std::string &name, bool write_mode)
{
    if (!zfile_is_zipcode(name))
        return std::nullopt;
    if (write_mode)
        return std::string();
    std::optional<std::string> tmp = zfile_temp_file();
    if (!tmp)
        return std::nullopt;
    if (zfile_run_program({"diskmule", "-zcreate", *tmp, zfile_tool_path(name.c_str())}, nullptr)
        != 0) {
        unlink(tmp->c_str());
        return std::nullopt;
    }
    return tmp;
}

// A lynx archive starts with a BASIC loader at $0801; after it (three zero
// bytes in a row) come a CR and the directory's block count, not 0.
static bool zfile_is_lynx(const std::string &name)
{
    FILE *file = fopen(name.c_str(), "rb");
    if (file == nullptr)
        return false;
    bool valid = fgetc(file) == 0x01 && fgetc(file) == 0x08;
    int zeros = 0;
    while (valid && zeros < 3) {
        int c = fgetc(file);
        if (c == EOF)
            valid = false;
        zeros = c == 0 ? zeros + 1 : 0;
    }
    if (valid && fgetc(file) != 13)
        valid = false;
    char text[256];
    size_t length = 0;
    while (valid && length < 254) {
        int c = fgetc(file);
        if (c == EOF || c == 13)
            break;
        text[length++] = static_cast<char>(c);
    }
    text[length] = '\0';
    fclose(file);
    return valid && strtol(text, nullptr, 10) != 0;
}

static zfile_probe zfile_try_lynx(const std::string &name, bool write_mode)
{
    if (!zfile_is_lynx(name))
        return std::nullopt;
    if (write_mode)
        return std::string();
    std::optional<std::string> tmp = zfile_temp_file();
    if (!tmp)
        return std::nullopt;
    if (zfile_run_program({"diskmule", "-format", "lynximage,00", "zdi", *tmp, "-unlynx",
                           zfile_tool_path(name.c_str())},
                          nullptr)
        != 0) {
        unlink(tmp->c_str());
        return std::nullopt;
    }
    return tmp;
}

static zfile_probe zfile_try_tzx(const std::string &name)
{
    if (!zfile_ends_with(name, ".tzx"))
        return std::nullopt;
    return zfile_run_into_temp({"64tzxtap", zfile_tool_path(name.c_str())},
                               zfile_unpack_limit(".tap"), name);
}

// ---------------------------------------------------------------------------
// Opening

static zfile_probe zfile_unpack(const std::string &name, bool write_mode, zfile_kind *kind)
{
    for (const zfile_archive_row &row : zfile_archive_table) {
        if (zfile_probe tmp = zfile_try_archive(row, name, write_mode)) {
            *kind = ZFILE_ARCHIVE;
            return tmp;
        }
    }
    struct {
        zfile_kind kind;
        zfile_probe (*probe)(const std::string &, bool);
    } static const forms[] = {
        {ZFILE_GZIP, [](const std::string &n, bool) { return zfile_try_gzip(n); }},
        {ZFILE_BZIP2, [](const std::string &n, bool) { return zfile_try_bzip2(n); }},
        {ZFILE_ZIPCODE, zfile_try_zipcode},
        {ZFILE_LYNX, zfile_try_lynx},
        {ZFILE_TZX, [](const std::string &n, bool) { return zfile_try_tzx(n); }},
    };
    for (const auto &form : forms) {
        if (zfile_probe tmp = form.probe(name, write_mode)) {
            *kind = form.kind;
            return tmp;
        }
    }
    return std::nullopt;
}

static void zfile_list_add(char *tmp_name, char *given_name, bool write_mode, FILE *stream,
                           zfile_kind kind)
{
    zfile_entry *entry = static_cast<zfile_entry *>(heap_alloc_zeroed(1, sizeof *entry));
    entry->tmp_name = tmp_name;
    entry->given_name = given_name;
    entry->write_mode = write_mode ? 1 : 0;
    entry->stream = stream;
    entry->kind = kind;
    entry->close_mode = ZFILE_KEEP;
    entry->next = zfile_list;
    if (zfile_list != nullptr)
        zfile_list->prev = entry;
    zfile_list = entry;
}

// ---------------------------------------------------------------------------
// Unpacking once for several opens

// The file as it was when it was unpacked: a changed file is unpacked again.
struct zfile_cache_key {
    std::string name;
    dev_t device;
    ino_t inode;
    off_t size;
    long long mtime_ns;
    bool operator<(const zfile_cache_key &o) const
    {
        return std::tie(name, device, inode, size, mtime_ns)
             < std::tie(o.name, o.device, o.inode, o.size, o.mtime_ns);
    }
};

// What the read probes found: plain (none), refused (empty) or the kept
// unpacked content, which each open gets its own link or copy of.
struct zfile_cache_item {
    zfile_probe kept;
    zfile_kind kind;
};

static int zfile_cache_depth;
static std::map<zfile_cache_key, zfile_cache_item> zfile_cache;
static long zfile_unpacks;

static std::optional<zfile_cache_key> zfile_cache_key_of(const char *resolved)
{
    struct stat st;
    if (zfile_cache_depth == 0 || stat(resolved, &st) != 0)
        return std::nullopt;
    return zfile_cache_key{resolved, st.st_dev, st.st_ino, st.st_size,
                           st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

static int zfile_copy_file(const std::string &from, const std::string &to)
{
    FILE *in = fopen(from.c_str(), "rb");
    FILE *out = in != nullptr ? fopen(to.c_str(), "wb") : nullptr;
    bool ok = out != nullptr;
    char block[65536];
    size_t count;
    while (ok && (count = fread(block, 1, sizeof block, in)) > 0)
        ok = fwrite(block, 1, count, out) == count;
    if (in != nullptr && ferror(in))
        ok = false;
    if (out != nullptr && fclose(out) != 0)
        ok = false;
    if (in != nullptr)
        fclose(in);
    return ok ? 0 : -1;
}

// A new temporary file with the kept content: a link for reading, a copy
// for writing (the copy is packed back at close, the kept file stays).
static zfile_probe zfile_cache_hand_out(const std::string &kept, bool write_mode)
{
    std::optional<std::string> tmp = zfile_temp_file();
    if (!tmp)
        return std::nullopt;
    if (!write_mode && unlink(tmp->c_str()) == 0 && link(kept.c_str(), tmp->c_str()) == 0)
        return tmp;
    if (zfile_copy_file(kept, *tmp) != 0) {
        log_write_error(zfile_log, "Cannot copy `%s' to `%s'.", kept.c_str(), tmp->c_str());
        unlink(tmp->c_str());
        return std::nullopt;
    }
    return tmp;
}

// The unpacked content as zfile_unpack gives it, from the cache when one is
// open and the file was unpacked (or found plain) since.
static zfile_probe zfile_unpack_once(const char *name, const char *resolved, bool write_mode,
                                     zfile_kind *kind)
{
    std::optional<zfile_cache_key> key = zfile_cache_key_of(resolved);
    auto found = key ? zfile_cache.find(*key) : zfile_cache.end();
    if (found == zfile_cache.end()) {
        zfile_probe tmp = zfile_unpack(name, write_mode, kind);
        if (tmp)
            zfile_unpacks++;
        // An open for writing stops at the forms that cannot be written, so
        // only its complete results are kept: the content of a form that
        // packs back, or a file found plain.
        bool complete = !write_mode || !tmp
                     || (!tmp->empty()
                         && (*kind == ZFILE_GZIP || *kind == ZFILE_BZIP2 || *kind == ZFILE_TZX));
        if (key && complete) {
            zfile_probe kept;
            if (tmp && !tmp->empty()) {
                // A stream open for writing changes its file: the cache keeps a copy.
                kept = zfile_cache_hand_out(*tmp, write_mode);
                if (!kept)
                    return tmp;
            } else {
                kept = tmp;
            }
            zfile_cache[*key] = {kept, *kind};
        }
        return tmp;
    }
    const zfile_cache_item &item = found->second;
    *kind = item.kind;
    if (!item.kept || item.kept->empty())
        return item.kept;
    if (write_mode && item.kind != ZFILE_GZIP && item.kind != ZFILE_BZIP2 && item.kind != ZFILE_TZX)
        return std::string();
    return zfile_cache_hand_out(*item.kept, write_mode);
}

void zfile_begin_unpack_cache(void)
{
    zfile_cache_depth++;
}

void zfile_end_unpack_cache(void)
{
    if (zfile_cache_depth == 0 || --zfile_cache_depth > 0)
        return;
    for (const auto &[key, item] : zfile_cache)
        if (item.kept && !item.kept->empty())
            unlink(item.kept->c_str());
    zfile_cache.clear();
}

long zfile_count_unpacks(void)
{
    return zfile_unpacks;
}

FILE *zfile_open_stream(const char *name, const char *mode)
{
    if (!zfile_initialized) {
        zfile_list = nullptr;
        zfile_initialized = true;
    }
    zfile_log = log_keep_name(zfile_log, "ZFile");
    if (name == nullptr || mode == nullptr)
        return nullptr;
    bool write_mode = strchr(mode, 'w') != nullptr || strchr(mode, '+') != nullptr;
    // Opening for writing never creates a file.
    if (write_mode && host_access(name, HOST_ACCESS_WRITE) != 0)
        return nullptr;

    char *given_name;
    if (host_resolve_path(&given_name, name) != 0 || given_name == nullptr)
        return nullptr;
    zfile_kind kind = ZFILE_PLAIN;
    zfile_probe tmp = zfile_unpack_once(name, given_name, write_mode, &kind);
    if (tmp) {
        if (tmp->empty()) {
            heap_free(given_name);
            errno = EACCES;
            return nullptr;
        }
        FILE *stream = fopen(tmp->c_str(), mode);
        if (stream == nullptr) {
            unlink(tmp->c_str());
            heap_free(given_name);
            return nullptr;
        }
        zfile_list_add(string_dup(tmp->c_str()), given_name, write_mode, stream, kind);
        return stream;
    }
    FILE *stream = fopen(name, mode);
    if (stream == nullptr) {
        heap_free(given_name);
        return nullptr;
    }
    zfile_list_add(nullptr, given_name, write_mode, stream, ZFILE_PLAIN);
    return stream;
}

// ---------------------------------------------------------------------------
// Closing and packing back

static int zfile_gzip_file(const char *source, const char *dest)
{
    FILE *in = fopen(source, "rb");
    if (in == nullptr)
        return -1;
    gzFile out = gzopen(dest, "w9");
    bool ok = out != nullptr;
    char block[4096];
    size_t count;
    while (ok && (count = fread(block, 1, sizeof block, in)) > 0) {
        if (gzwrite(out, block, static_cast<unsigned>(count)) != static_cast<int>(count))
            ok = false;
    }
    if (ferror(in))
        ok = false;
    fclose(in);
    if (out != nullptr && gzclose(out) != Z_OK)
        ok = false;
    return ok ? 0 : -1;
}

// Packs the temporary file back into the named file, keeping the old named
// file under its backup name until the new one is complete.
static int zfile_compress(const char *source, const char *dest, zfile_kind kind)
{
    switch (kind) {
    case ZFILE_GZIP:
    case ZFILE_BZIP2:
        break;
    case ZFILE_ARCHIVE:
        log_write_error(zfile_log, "compress: trying to compress archive-file.");
        return -1;
    case ZFILE_ZIPCODE:
        log_write_error(zfile_log, "compress: trying to compress zipcode-file.");
        return -1;
    case ZFILE_LYNX:
        log_write_error(zfile_log, "compress: trying to compress lynx-file.");
        return -1;
    case ZFILE_TZX:
        log_write_error(zfile_log, "compress: trying to compress tzx-file.");
        return -1;
    default:
        log_write_error(zfile_log, "compress: unknown compression type");
        return -1;
    }
    if (host_access(dest, HOST_ACCESS_WRITE) != 0)
        return -1;

    char *backup = nullptr;
    if (host_access(dest, HOST_ACCESS_READ) == 0) {
        backup = host_backup_name(dest);
        host_remove(backup);
        if (host_rename(dest, backup) != 0) {
            log_write_error(zfile_log, "Could not make pre-compression backup.");
            heap_free(backup);
            return -1;
        }
    }
    int result;
    if (kind == ZFILE_GZIP)
        result = zfile_gzip_file(source, dest);
    else
        result = zfile_run_program({"bzip2", "-c", source}, dest) == 0 ? 0 : -1;

    if (result == 0) {
        if (backup != nullptr && host_remove(backup) != 0)
            log_write_error(zfile_log, "Warning: could not remove backup file.");
    } else if (backup != nullptr) {
        host_remove(dest);
        if (host_rename(backup, dest) != 0)
            log_write_error(zfile_log, "Could not restore backup file after failed compression.");
    }
    heap_free(backup);
    return result;
}

static void zfile_list_unlink(zfile_entry *entry)
{
    if (entry->prev != nullptr)
        entry->prev->next = entry->next;
    else
        zfile_list = entry->next;
    if (entry->next != nullptr)
        entry->next->prev = entry->prev;
    heap_free(entry->tmp_name);
    heap_free(entry->given_name);
    heap_free(entry->close_argument);
    heap_free(entry);
}

int zfile_close_stream(FILE *stream)
{
    if (!zfile_initialized || stream == nullptr) {
        errno = EBADF;
        return -1;
    }
    zfile_entry *entry = zfile_list;
    while (entry != nullptr && entry->stream != stream)
        entry = entry->next;
    if (entry == nullptr)
        return fclose(stream);
    if (fclose(stream) != 0)
        return -1;
    entry->stream = nullptr;

    if (entry->tmp_name != nullptr) {
        if (entry->write_mode
            && zfile_compress(entry->tmp_name, entry->given_name, entry->kind) < 0) {
            errno = EBADF;
            return -1;
        }
        if (host_remove(entry->tmp_name) != 0)
            log_write_error(zfile_log, "Cannot unlink `%s': %s", entry->tmp_name, strerror(errno));
    }
    if (entry->close_mode == ZFILE_DELETE || entry->close_mode == ZFILE_REQUEST) {
        if (host_remove(entry->given_name) != 0)
            log_write_error(zfile_log, "Cannot unlink `%s': %s", entry->given_name,
                            strerror(errno));
    }
    zfile_list_unlink(entry);
    return 0;
}

int zfile_set_close_mode(const char *name, int mode, const char *argument)
{
    if (name == nullptr)
        return -1;
    char *resolved;
    if (host_resolve_path(&resolved, name) != 0 || resolved == nullptr)
        return -1;
    zfile_entry *entry = zfile_list;
    while (entry != nullptr && strcmp(entry->given_name, resolved) != 0)
        entry = entry->next;
    heap_free(resolved);
    if (entry == nullptr)
        return -1;
    entry->close_mode = mode;
    heap_free(entry->close_argument);
    entry->close_argument = argument != nullptr ? string_dup(argument) : nullptr;
    return 0;
}
