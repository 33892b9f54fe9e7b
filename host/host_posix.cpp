// host_posix.cpp - the host layer on Linux: XDG locations, the program's own
// directory, temporary files, names, external programs and the debugger
// output.
#include "host/host.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>


static std::string host_program_name;
static void (*host_log_writer)(const char *text) = nullptr;
static void (*host_error_reporter)(const char *text) = nullptr;
static std::string host_program_directory;
static std::string host_search_path;

// The executable's own directory, from the kernel's view of the process;
// "./" when it cannot be read, so the default files fall back to the
// working directory.
// A new string, freed by the caller (heap_free). The host refusing memory
// ends the program, as every allocation of the system does.
static char *host_string_dup(const char *text)
{
    char *copy = strdup(text);
    if (copy == nullptr) {
        fputs("Out of memory.\n", stderr);
        exit(-1);
    }
    return copy;
}

static const std::string &host_exe_dir(void)
{
    if (host_program_directory.empty()) {
        char buffer[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length > 0) {
            std::string exe(buffer, static_cast<size_t>(length));
            size_t slash = exe.rfind('/');
            host_program_directory.assign(exe, 0, slash == 0 ? 1 : slash);
        } else {
            host_program_directory.assign("./");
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

const char *host_boot_path(void)
{
    return host_exe_dir().c_str();
}

const char *host_program_dir(void)
{
    return host_boot_path();
}

char *host_program_base_name(void)
{
    std::string name = host_program_name.empty() ? "qarn" : host_program_name;
    size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    // Up to the first dot: "qarn.debug.exe" is "qarn".
    size_t dot = name.find('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return host_string_dup(name.c_str());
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
    std::string base = (value != nullptr && value[0] == '/') ? value : host_home() + "/" + fallback;
    return base + "/qarn";
}

char *host_settings_path(void)
{
    return host_string_dup((host_xdg_dir("XDG_CONFIG_HOME", ".config") + "/qarn.ini").c_str());
}

char *host_settings_path_for_save(void)
{
    char *path = host_settings_path();
    host_make_parent_directories(path);
    return path;
}

char *host_fliplist_path(void)
{
    return host_string_dup((host_xdg_dir("XDG_CONFIG_HOME", ".config") + "/fliplist-C64.qfl").c_str());
}

char *host_backup_name(const char *name)
{
    char *backup = host_string_dup(name);
    size_t length = strlen(backup);
    if (length > 0)
        backup[length - 1] = '~';
    return backup;
}

FILE *host_open_log_file(void)
{
    std::string path = host_xdg_dir("XDG_STATE_HOME", ".local/state") + "/qarn.log";
    host_make_parent_directories(path.c_str());
    FILE *log = fopen(path.c_str(), "w");
    // Unbuffered, as a named log file is: a crash, a kill or a look at the
    // file while the emulator runs must find every line written so far.
    if (log != nullptr)
        setvbuf(log, nullptr, _IONBF, 0);
    return log;
}

// The debugger output of this host is the standard error.
int host_log_debug_output(const char *prefix, const char *text)
{
    fprintf(stderr, "*** %s %s\n", prefix, text);
    return 0;
}

void host_set_log_writer(void (*write)(const char *text))
{
    host_log_writer = write;
}

void host_set_error_reporter(void (*report)(const char *text))
{
    host_error_reporter = report;
}

void host_report_line(const char *text)
{
    if (host_log_writer != nullptr)
        host_log_writer(text);
    else
        fprintf(stderr, "%s\n", text);
}

void host_report_error(const char *text)
{
    if (host_error_reporter != nullptr)
        host_error_reporter(text);
    else
        fprintf(stderr, "%s\n", text);
}

int host_is_relative_path(const char *path)
{
    if (path == nullptr || path[0] == '/')
        return 0;
    return 1;
}

int host_resolve_path(char **out, const char *name)
{
    *out = host_string_dup(name);
    return 0;
}

char *host_quote_string(const char *text)
{
    return host_string_dup((std::string(1, '"') + (text != nullptr ? text : "") + '"').c_str());
}

char *host_quote_name(const char *name)
{
    return host_quote_string(name);
}

static bool host_name_ends_with(const char *name, size_t length, const char *suffix)
{
    size_t suffix_length = strlen(suffix);
    if (length < suffix_length)
        return false;
    return strcasecmp(name + length - suffix_length, suffix) == 0;
}

// The names gzip writes (".gz", the old ".z") and the single-image
// extensions with their last letter turned into 'z' (".d6z" for ".d64").
int host_name_is_gzip(const char *name)
{
    if (name == nullptr)
        return 0;
    size_t length = strlen(name);
    if (length > 3 && host_name_ends_with(name, length, ".gz"))
        return 1;
    if (length > 2 && host_name_ends_with(name, length, ".z"))
        return 1;
    if (length > 3 && name[length - 4] == '.' && tolower(static_cast<unsigned char>(name[length - 1])) == 'z')
        return 1;
    return 0;
}

int host_file_is_device(const char *path)
{
    return 0;
}

char *host_temp_file_name(void)
{
    const char *dir = getenv("TMPDIR");
    std::string pattern = std::string((dir != nullptr && *dir != '\0') ? dir : "/tmp") + "/qarnXXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        return nullptr;
    close(fd);
    return host_string_dup(pattern.c_str());
}

int host_make_directory(const char *path)
{
    return mkdir(path, 0755) == 0 ? 0 : -1;
}

int host_make_parent_directories(const char *path)
{
    std::string dirs(path);
    size_t slash = dirs.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return 0;
    dirs.erase(slash);
    for (size_t pos = 1; pos <= dirs.size(); pos++) {
        if (pos == dirs.size() || dirs[pos] == '/') {
            std::string part = dirs.substr(0, pos);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return -1;
        }
    }
    return 0;
}

// A redirection target, opened by the parent so that a failure is known
// (and reported) before anything runs. Close-on-exec: the child gets the
// file only through the dup2 of its file actions.
static int host_open_redirection(const char *name)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string line = std::string("open(\"") + name + "\") failed: " + strerror(errno) + ".";
        host_report_line(line.c_str());
    }
    return fd;
}

// A file descriptor closed at the end of its scope.
struct host_fd {
    int fd = -1;
    ~host_fd()
    {
        if (fd >= 0)
            close(fd);
    }
};

int host_run_program(const char *program, char *const argv[], const char *out_name,
                     const char *err_name)
{
    if (program == nullptr)
        return -1;
    host_fd out, err;
    if (out_name != nullptr && (out.fd = host_open_redirection(out_name)) < 0)
        return -1;
    // Both streams into one file share one descriptor: two would each
    // write from offset 0 and overwrite each other.
    bool shared = out_name != nullptr && err_name != nullptr && strcmp(out_name, err_name) == 0;
    if (err_name != nullptr && !shared && (err.fd = host_open_redirection(err_name)) < 0)
        return -1;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out.fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out.fd, STDOUT_FILENO);
    if (err.fd >= 0 || shared)
        posix_spawn_file_actions_adddup2(&actions, shared ? out.fd : err.fd, STDERR_FILENO);
    char *default_argv[] = {const_cast<char *>(program), nullptr};
    pid_t pid;
    int error = posix_spawnp(&pid, program, &actions, nullptr,
                             argv != nullptr ? argv : default_argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -1;
    int status;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writes all of data to fd; 0, or -1 with errno set.
static int host_write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// Copies what arrives on the pipe into the output file until the writer
// closes it, or until it passes limit (1) or cannot be stored (-1); 0 at
// the end of the output.
static int host_copy_bounded(int from, int to, const char *out_name, int64_t limit)
{
    char block[65536];
    int64_t total = 0;
    for (;;) {
        ssize_t n = read(from, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            return 0;
        // Only what fits is kept: the file never holds more than the bound.
        int64_t room = limit - total;
        size_t keep = room < n ? static_cast<size_t>(room) : static_cast<size_t>(n);
        if (host_write_all(to, block, keep) != 0) {
            std::string line =
                std::string("write(\"") + out_name + "\") failed: " + strerror(errno) + ".";
            host_report_line(line.c_str());
            return -1;
        }
        total += n;
        if (total > limit)
            return 1;
    }
}

// The output passes through a pipe read here rather than going straight
// into the file: the bound then holds whatever the program does about
// file size limits, and counting needs nothing of the program.
int host_run_program_bounded(const char *program, char *const argv[], const char *out_name,
                             const char *err_name, const char *work_dir, int64_t limit)
{
    if (program == nullptr || out_name == nullptr)
        return -1;
    host_fd out, err;
    if ((out.fd = host_open_redirection(out_name)) < 0)
        return -1;
    bool shared = err_name != nullptr && strcmp(out_name, err_name) == 0;
    if (err_name != nullptr && !shared && (err.fd = host_open_redirection(err_name)) < 0)
        return -1;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    host_fd reader, writer;
    reader.fd = ends[0];
    writer.fd = ends[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writer.fd, STDOUT_FILENO);
    if (err.fd >= 0 || shared)
        posix_spawn_file_actions_adddup2(&actions, shared ? writer.fd : err.fd, STDERR_FILENO);
    if (work_dir != nullptr)
        posix_spawn_file_actions_addchdir_np(&actions, work_dir);
    char *default_argv[] = {const_cast<char *>(program), nullptr};
    pid_t pid;
    int error = posix_spawnp(&pid, program, &actions, nullptr,
                             argv != nullptr ? argv : default_argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The pipe ends once the program (and whatever it started) is done.
    close(writer.fd);
    writer.fd = -1;
    if (error != 0) {
        errno = error;
        return HOST_RUN_NOT_STARTED;
    }
    int copied = host_copy_bounded(reader.fd, out.fd, out_name, limit);
    if (copied != 0)
        kill(pid, SIGKILL);
    // A program it started that still writes gets a broken pipe.
    close(reader.fd);
    reader.fd = -1;
    int status;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (copied != 0)
        return copied > 0 ? HOST_RUN_TOO_LARGE : -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

static bool host_is_build_tree(const std::string &dir)
{
    struct stat st;
    return stat((dir + "/CMakeCache.txt").c_str(), &st) == 0
        || stat((dir + "/../CMakeCache.txt").c_str(), &st) == 0;
}

// The program's own data for one kind of system file: the installed copy,
// and the source tree's when running from a build tree.
static void host_append_data_dirs(std::string &path, const char *sub)
{
    if (!path.empty())
        path += ':';
    path += host_exe_dir() + "/../share/qarn/" + sub;
#ifdef QARN_SOURCE_DIR
    if (host_is_build_tree(host_exe_dir()))
        path += std::string(":") + QARN_SOURCE_DIR + "/data/" + sub;
#endif
}

// Per kind of system file: the user's own, then the program's own data; the
// free ROM set last.
const char *host_system_file_search_path(const char *machine_name)
{
    if (!host_search_path.empty())
        return host_search_path.c_str();
    std::string user = host_xdg_dir("XDG_DATA_HOME", ".local/share");
    for (const char *sub : {machine_name, "DRIVES", "PRINTER"}) {
        if (!host_search_path.empty())
            host_search_path += ':';
        host_search_path += user + "/" + sub;
        host_append_data_dirs(host_search_path, sub);
    }
    host_search_path += ":/usr/share/open-roms/C64";
    return host_search_path.c_str();
}

const char *host_data_file_search_path(const char *machine_name)
{
    static std::string path;
    if (path.empty()) {
        for (const char *sub : {machine_name, "DRIVES", "PRINTER"})
            host_append_data_dirs(path, sub);
    }
    return path.c_str();
}
