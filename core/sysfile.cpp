// sysfile.cpp - system-file locator and ROM image loading.
#include "core/sysfile.h"

#include <cstring>
#include <string>

#include "core/cmdline.h"
#include "core/file_util.h"
#include "core/heap_string.h"
#include "core/log.h"
#include "core/resources.h"
#include "host/host.h"

static char *default_path = nullptr;   // the host's path for the machine
static char *directory_value = nullptr; // the Directory setting as given
static char *expanded_path = nullptr;  // what lookups search
// The program's own data, searched after Directory for every system file
// but a ROM: a Directory naming only the user's ROMs must not lose the
// keymaps and palettes the program brings.
static char *data_path = nullptr;

int system_file_setup(const char *machine_name)
{
    heap_free(default_path);
    const char *path = host_system_file_search_path(machine_name);
    default_path = string_dup(path != nullptr ? path : "");
    heap_free(data_path);
    const char *data = host_data_file_search_path(machine_name);
    data_path = string_dup(data != nullptr ? data : "");
    return 0;
}

// Relative entries are tied to the directory that is current now, so a later
// change of directory does not move the search path.
static std::string path_entry_make_absolute(const std::string &entry, const char *cwd)
{
    if (cwd == nullptr || !host_is_relative_path(entry.c_str()))
        return entry;
    return std::string(cwd) + PATH_SEPARATOR + entry;
}

int system_file_set_directory(const char *value, int param)
{
    string_assign(&directory_value, value != nullptr ? value : "");
    heap_free(expanded_path);
    expanded_path = nullptr;

    char *substituted =
        string_substitute(directory_value, "$$", default_path != nullptr ? default_path : "");
    char *cwd = host_current_dir();
    std::string expanded;
    const char *entry = substituted;
    for (;;) {
        const char *end = strchr(entry, PATH_LIST_SEPARATOR);
        size_t length = end != nullptr ? static_cast<size_t>(end - entry) : strlen(entry);
        if (entry != substituted)
            expanded += PATH_LIST_SEPARATOR;
        expanded += path_entry_make_absolute(std::string(entry, length), cwd);
        if (end == nullptr)
            break;
        entry = end + 1;
    }
    heap_free(cwd);
    heap_free(substituted);
    expanded_path = string_dup(expanded.c_str());
    return 0;
}

const char *system_file_expanded_path(void)
{
    return expanded_path;
}

static const resource_declaration system_file_resources[] = {
    resource_string("Directory", "$$", &directory_value, system_file_set_directory),
    resource_end(),
};

int system_file_register_resources(void)
{
    return resource_add_table(system_file_resources);
}

static const option_declaration system_file_options[] = {
    option_set_arg("-directory", "Directory", "<path>", "Define search path to locate system files"),
    option_end(),
};

int system_file_register_options(void)
{
    return cmdline_add_table(system_file_options);
}

// ROMs are the user's: only Directory says where they are.
static FILE *system_file_open_along(const char *name, char **full_name, const char *mode,
                                    bool with_data)
{
    // Every failure stores none, so a caller may free the output either way.
    if (full_name != nullptr)
        *full_name = nullptr;
    if (name == nullptr || *name == '\0') {
        log_write_error(LOG_DEFAULT, "Missing name for system file.");
        return nullptr;
    }
    char *found = path_search(name, expanded_path, HOST_ACCESS_READ);
    if (found == nullptr && with_data && data_path != nullptr && *data_path != '\0')
        found = path_search(name, data_path, HOST_ACCESS_READ);
    if (found == nullptr)
        return nullptr;
    // Text ("r") is bounded in size; images ("rb") are read to the size
    // their reader wants.
    FILE *file = nullptr;
    if (mode[0] != 'r')
        file = fopen(found, mode);
    else if (strchr(mode, 'b') == nullptr)
        file = file_open_text(found, mode);
    else
        file = file_open_regular(found, mode);
    if (file != nullptr && full_name != nullptr)
        *full_name = found;
    else
        heap_free(found);
    return file;
}

FILE *system_file_open(const char *name, char **full_name, const char *mode)
{
    return system_file_open_along(name, full_name, mode, true);
}

FILE *system_file_open_rom(const char *name, char **full_name, const char *mode)
{
    return system_file_open_along(name, full_name, mode, false);
}

int system_file_load_rom(const char *name, uint8_t *buffer, size_t min_size, size_t max_size)
{
    char *full_name = nullptr;
    FILE *file = system_file_open_rom(name, &full_name, "rb");
    if (file == nullptr)
        return -1;
    log_write_info(LOG_DEFAULT, "Loading system file `%s'.", full_name);

    int result = -1;
    long length = file_get_length(file);
    if (length < 0 || static_cast<size_t>(length) < min_size) {
        log_write_error(LOG_DEFAULT, "ROM %s: short file.", full_name);
    } else {
        size_t n = static_cast<size_t>(length);
        if (n == max_size + 2) {
            // Images saved as program files carry their load address in front.
            log_write_warning(LOG_DEFAULT,
                              "ROM `%s': two bytes too large - removing assumed start address.",
                              full_name);
            fseek(file, 2, SEEK_SET);
            n = max_size;
        }
        uint8_t *target = buffer;
        if (n < max_size) {
            // A smaller ROM sits at the top of the area, where the vectors are.
            target = buffer + (max_size - n);
        } else if (n > max_size) {
            log_write_warning(LOG_DEFAULT, "ROM `%s': long file, discarding end.", full_name);
            n = max_size;
        }
        size_t got = fread(target, 1, n, file);
        if (got >= min_size)
            result = static_cast<int>(got);
    }
    fclose(file);
    heap_free(full_name);
    return result;
}

void system_file_release(void)
{
    heap_free(default_path);
    default_path = nullptr;
    heap_free(expanded_path);
    expanded_path = nullptr;
    heap_free(data_path);
    data_path = nullptr;
}

void system_file_release_directory(void)
{
    heap_free(directory_value);
    directory_value = nullptr;
}
