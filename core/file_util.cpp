// file_util.cpp - path, file and host file-system utilities.
#include "core/file_util.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/heap_string.h"
#include "core/log.h"
#include "host/host.h"

// The longest full name the host's path calls take, terminator included.
static constexpr size_t PATH_LIMIT = PATH_MAX;

static bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

static FILE *file_open_checked(const char *name, const char *mode, long max_size)
{
    if (name == nullptr || mode == nullptr || mode[0] != 'r')
        return nullptr;
    bool update = strchr(mode, '+') != nullptr;
    // Without O_NONBLOCK the open of a FIFO would wait for a writer.
    int fd = open(name, (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        log_write_error(LOG_DEFAULT, "`%s' is not a regular file; not read.", name);
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    if (max_size >= 0 && st.st_size > max_size) {
        log_write_error(LOG_DEFAULT, "`%s' is larger than %ld bytes; not read.", name, max_size);
        close(fd);
        errno = EFBIG;
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    FILE *file = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fdopen(fd, mode) : nullptr;
    if (file == nullptr)
        close(fd);
    return file;
}

FILE *file_open_regular(const char *name, const char *mode)
{
    return file_open_checked(name, mode, -1);
}

FILE *file_open_text(const char *name, const char *mode)
{
    return file_open_checked(name, mode, FILE_TEXT_MAX_SIZE);
}

int file_read_line(char *buffer, size_t size, FILE *file)
{
    // With fewer than two bytes fgets could only return empty lines without
    // moving on, and a reader looping until -1 would never end.
    if (buffer == nullptr || file == nullptr || size < 2)
        return -1;
    int limit = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    if (fgets(buffer, limit, file) == nullptr)
        return -1;

    size_t length = strlen(buffer);
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r'))
        length--;
    while (length > 0 && is_blank(buffer[length - 1]))
        length--;
    buffer[length] = '\0';

    size_t start = 0;
    while (start < length && is_blank(buffer[start]))
        start++;
    if (start > 0) {
        length -= start;
        memmove(buffer, buffer + start, length + 1);
    }
    return static_cast<int>(length);
}

// Applies the clean-up rules to a full name: "//" becomes "/", "/./" becomes
// "/", and "/../" takes the component before it along.
static std::string path_clean(const std::string &path)
{
    std::string out;
    size_t length = path.size();
    for (size_t i = 0; i < length; i++) {
        char c = path[i];
        if (c != '/') {
            out += c;
            continue;
        }
        if (i + 1 < length && path[i + 1] == '/')
            continue;
        if (path.compare(i, 3, "/./") == 0) {
            i += 1; // the closing '/' is handled next
            continue;
        }
        if (path.compare(i, 4, "/../") == 0) {
            size_t previous = out.rfind('/');
            out.erase(previous == std::string::npos ? 0 : previous);
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

static char *path_make_full(const char *name)
{
    std::string full;
    if (host_is_relative_path(name)) {
        char *cwd = host_current_dir();
        if (cwd == nullptr)
            return nullptr;
        full = cwd;
        heap_free(cwd);
        full += PATH_SEPARATOR;
    }
    full += name;
    if (full.size() >= PATH_LIMIT)
        return nullptr;
    return string_dup(path_clean(full).c_str());
}

char *path_search(const char *name, const char *directory_list, int access_mode)
{
    if (name == nullptr)
        return nullptr;
    // A name with a directory in it is meant as it stands: not searched,
    // and not tested, so that a file about to be created can be named too.
    if (strchr(name, PATH_SEPARATOR) != nullptr)
        return path_make_full(name);
    if (directory_list == nullptr)
        return nullptr;

    size_t name_length = strlen(name);
    const char *entry = directory_list;
    for (;;) {
        const char *end = strchr(entry, PATH_LIST_SEPARATOR);
        size_t entry_length = end != nullptr ? static_cast<size_t>(end - entry) : strlen(entry);
        if (entry_length + name_length + 1 < PATH_LIMIT) {
            std::string candidate(entry, entry_length);
            if (candidate.empty() || candidate.back() != PATH_SEPARATOR)
                candidate += PATH_SEPARATOR;
            candidate += name;
            if (host_access(candidate.c_str(), access_mode) == 0)
                return string_dup(candidate.c_str());
        }
        if (end == nullptr)
            return nullptr;
        entry = end + 1;
    }
}

static char *copy_or_none(const char *start, size_t length)
{
    if (length == 0)
        return nullptr;
    char *copy = static_cast<char *>(heap_alloc(length + 1));
    memcpy(copy, start, length);
    copy[length] = '\0';
    return copy;
}

void path_split(const char *path, char **directory, char **file_name)
{
    const char *last = nullptr;
    if (path != nullptr) {
        // '\' is taken too, for names that come from files made on other hosts.
        for (const char *p = path; *p != '\0'; p++)
            if (*p == '/' || *p == '\\')
                last = p;
    }
    if (directory != nullptr)
        *directory = last != nullptr ? copy_or_none(path, static_cast<size_t>(last - path)) : nullptr;
    if (file_name != nullptr) {
        const char *rest = path == nullptr ? nullptr : last != nullptr ? last + 1 : path;
        *file_name = rest != nullptr ? copy_or_none(rest, strlen(rest)) : nullptr;
    }
}

// The extension is already there when the name ends in its text and leaves
// room for at least one character and a dot before it; the dot itself is not
// looked at.
static bool name_has_extension(const char *name, const char *extension)
{
    size_t name_length = strlen(name);
    size_t extension_length = strlen(extension);
    return name_length >= extension_length + 2
           && strcasecmp(name + name_length - extension_length, extension) == 0;
}

void path_add_extension(char **name, const char *extension)
{
    if (name == nullptr || *name == nullptr || extension == nullptr || *extension == '\0')
        return;
    if (name_has_extension(*name, extension))
        return;
    size_t name_length = strlen(*name);
    size_t extension_length = strlen(extension);
    *name = static_cast<char *>(heap_resize(*name, name_length + extension_length + 2));
    (*name)[name_length] = '.';
    memcpy(*name + name_length + 1, extension, extension_length + 1);
}

char *path_with_extension(const char *name, const char *extension)
{
    if (name == nullptr)
        return nullptr;
    char *copy = string_dup(name);
    path_add_extension(&copy, extension);
    return copy;
}

int load_file(const char *name, void *buffer, size_t size, int flags)
{
    if (name == nullptr || *name == '\0') {
        log_write_error(LOG_SILENT, "No file name given for load_file().");
        return -1;
    }
    FILE *file = fopen(name, "rb");
    if (file == nullptr)
        return -1;

    long length = file_get_length(file);
    int result = -1;
    size_t n = length > 0 ? static_cast<size_t>(length) : 0;
    if ((flags & LOAD_FILE_SKIP_START_ADDRESS) && (n & 2) != 0) {
        fseek(file, 2, SEEK_SET);
        n -= 2;
    }
    // An empty image can never fill anything (and would repeat forever).
    bool size_ok = n > 0 && n <= size && ((flags & LOAD_FILE_ALLOW_SHORT) || n == size);
    if (length >= 0 && size_ok) {
        uint8_t *bytes = static_cast<uint8_t *>(buffer);
        if (fread(bytes, 1, n, file) == n) {
            result = 0;
            for (size_t offset = n; offset + n <= size; offset += n)
                memcpy(bytes + offset, bytes, n);
        }
    }
    fclose(file);
    return result;
}

int save_file(const char *name, const void *data, size_t size)
{
    if (name == nullptr || *name == '\0') {
        log_write_error(LOG_SILENT, "No file name given for save_file().");
        return -1;
    }
    FILE *file = fopen(name, "wb");
    if (file == nullptr)
        return -1;
    // A size of 0 writes no item, which counts as a failed write.
    int result = fwrite(data, size, 1, file) == 1 ? 0 : -1;
    if (fclose(file) != 0)
        result = -1;
    return result;
}

long file_get_length(FILE *file)
{
    long position = ftell(file);
    if (position < 0 || fseek(file, 0, SEEK_END) != 0)
        return -1;
    long length = ftell(file);
    fseek(file, position, SEEK_SET);
    return length;
}

int file_exists(const char *name)
{
    if (name == nullptr)
        return 0;
    FILE *file = fopen(name, "rb");
    if (file == nullptr)
        return 0;
    fclose(file);
    return 1;
}

int file_read_le32_array(FILE *file, uint32_t *words, size_t byte_count)
{
    uint8_t bytes[4];
    size_t whole = byte_count / 4;
    for (size_t i = 0; i < whole; i++) {
        if (fread(bytes, 1, 4, file) != 4)
            return -1;
        words[i] = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8
                   | static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }
    // The bytes past the last whole word are read but not stored.
    size_t rest = byte_count % 4;
    if (rest != 0 && fread(bytes, 1, rest, file) != rest)
        return -1;
    return 0;
}

int file_write_le32_array(FILE *file, const uint32_t *words, size_t byte_count)
{
    uint8_t bytes[4];
    for (size_t i = 0; i < byte_count / 4; i++) {
        store_le32(bytes, words[i]);
        if (fwrite(bytes, 1, 4, file) != 4)
            return -1;
    }
    return 0;
}

int host_access(const char *path, int mode)
{
    // Bits 0-2 are the host's own X_OK, W_OK and R_OK.
    return access(path, mode & 7);
}

int host_chdir(const char *path)
{
    return chdir(path);
}

char *host_getcwd(char *buffer, size_t size)
{
    return getcwd(buffer, size);
}

int host_mkdir(const char *path, int permissions)
{
    return host_make_directory(path);
}

int host_remove(const char *path)
{
    return unlink(path);
}

int host_rename(const char *from, const char *to)
{
    return rename(from, to);
}

char *host_current_dir(void)
{
    // Grows once and stays grown, so deep directories cost one retry only.
    static size_t buffer_size = 128;
    for (;;) {
        char *buffer = static_cast<char *>(heap_alloc(buffer_size));
        if (getcwd(buffer, buffer_size) != nullptr)
            return buffer;
        heap_free(buffer);
        if (errno != ERANGE)
            return nullptr;
        buffer_size *= 2;
    }
}

FILE *file_create_temporary_beside(const char *name, char **temp_name)
{
    *temp_name = nullptr;
    char *pattern = string_concat(name, ".XXXXXX", static_cast<char *>(nullptr));
    // mkstemp makes the file private (0600); the umask decides as for any
    // new file.
    int fd = mkstemp(pattern);
    if (fd < 0) {
        heap_free(pattern);
        return nullptr;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE *stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        close(fd);
        host_remove(pattern);
        heap_free(pattern);
        return nullptr;
    }
    *temp_name = pattern;
    return stream;
}
