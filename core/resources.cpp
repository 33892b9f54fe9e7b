// resources.cpp - the settings store, its hash index and the settings file.
#include "core/resources.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/file_util.h"
#include "core/log.h"
#include "host/host.h"
#include "core/ui_services.h"

namespace {

constexpr int RESOURCE_BUCKET_COUNT = 1024;
constexpr size_t RESOURCE_INITIAL_CAPACITY = 100;

// The settings file has always been read through a 1024-byte line buffer, so
// no line of it may be longer than this: a longer one would come back as
// several lines, the tail of one value becoming a setting of its own.
constexpr size_t SETTINGS_LINE_MAX = 1023;

// A setter's result that no setter gives: the record's type has no value.
constexpr int RESOURCE_NO_SUCH_TYPE = INT_MIN;

struct resource_observer {
    resource_observer_fn callback;
    void *data;
};

struct resource_entry {
    resource_declaration declared;
    std::vector<resource_observer> observers; // kept oldest first, run newest first
    int hash_next;                            // next record of the bucket, -1 at the end
};

} // namespace

struct resource_store {
    std::string machine_name; // names the settings-file section
    std::vector<resource_entry> entries;
    int buckets[RESOURCE_BUCKET_COUNT];
    std::vector<resource_observer> observers; // global ones
};

namespace {

resource_store *store = nullptr;

} // namespace

static char resource_ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

static bool resource_names_equal(const char *a, const char *b)
{
    for (; *a != '\0' && *b != '\0'; a++, b++) {
        if (resource_ascii_lower(*a) != resource_ascii_lower(*b))
            return false;
    }
    return *a == *b;
}

unsigned resource_hash_name(const char *name)
{
    unsigned hash = 0;
    int shift = 0;
    for (const char *p = name; *p != '\0'; p++) {
        unsigned c = static_cast<unsigned char>(resource_ascii_lower(*p));
        if (shift == 10)
            shift = 0;
        hash ^= c << shift;
        if (shift >= 3)
            hash ^= c >> (10 - shift);
        shift++;
    }
    return hash & (RESOURCE_BUCKET_COUNT - 1);
}

// Index of the newest record of that name, or -1.
static int resource_find(const char *name)
{
    if (store == nullptr || name == nullptr)
        return -1;
    for (int i = store->buckets[resource_hash_name(name)]; i >= 0;
         i = store->entries[static_cast<size_t>(i)].hash_next) {
        if (resource_names_equal(store->entries[static_cast<size_t>(i)].declared.name, name))
            return i;
    }
    return -1;
}

static resource_entry &resource_at(int index)
{
    return store->entries[static_cast<size_t>(index)];
}

static int resource_type_of(int index)
{
    return resource_at(index).declared.type;
}

int resource_store_create(const char *machine_name)
{
    resource_store_free();
    store = new resource_store;
    store->machine_name = machine_name;
    store->entries.reserve(RESOURCE_INITIAL_CAPACITY);
    for (int &head : store->buckets)
        head = -1;
    return 0;
}

void resource_store_free(void)
{
    delete store;
    store = nullptr;
}

resource_store *resource_store_detach(void)
{
    resource_store *detached = store;
    store = nullptr;
    return detached;
}

void resource_store_attach(resource_store *detached)
{
    resource_store_free();
    store = detached;
}

static bool resource_row_is_consistent(const resource_declaration &row)
{
    switch (row.type) {
    case RES_INTEGER:
        return row.int_var != nullptr && row.set_int != nullptr;
    case RES_STRING:
        return row.factory_string != nullptr && row.string_var != nullptr
               && row.set_string != nullptr;
    default:
        // The type itself is refused later by every operation that reads or
        // writes a value; a row without a variable or a setter is broken now.
        return (row.int_var != nullptr || row.string_var != nullptr)
               && (row.set_int != nullptr || row.set_string != nullptr);
    }
}

int resource_add_table(const resource_declaration *table)
{
    if (store == nullptr)
        return -1;
    for (const resource_declaration *row = table; row->name != nullptr; row++) {
        if (!resource_row_is_consistent(*row)) {
            host_report_start_error("Inconsistent resource declaration '%s'.\n", row->name);
            return -1;
        }
        std::vector<resource_entry> &entries = store->entries;
        if (entries.size() == entries.capacity())
            entries.reserve(entries.capacity() * 2);
        int &head = store->buckets[resource_hash_name(row->name)];
        entries.push_back(resource_entry{*row, {}, head});
        head = static_cast<int>(entries.size() - 1);
    }
    return 0;
}

// The setting's observer list, or the global one for index -1.
static std::vector<resource_observer> &resource_observer_list(int index)
{
    return index < 0 ? store->observers : resource_at(index).observers;
}

// Runs a list newest first. Each node is copied before its call and the list
// is looked up again after it, since a callback may register further
// observers or settings (and so move the records).
static void resource_run_observers(int index, const char *name)
{
    if (store == nullptr)
        return;
    for (size_t k = resource_observer_list(index).size(); k-- > 0 && store != nullptr;) {
        resource_observer node = resource_observer_list(index)[k];
        node.callback(name, node.data);
    }
}

static void resource_notify_own(int index)
{
    resource_run_observers(index, resource_at(index).declared.name);
}

static void resource_notify(int index)
{
    const char *name = resource_at(index).declared.name;
    resource_run_observers(index, name);
    resource_run_observers(-1, name);
}

// The owner's setter for a value of the record's own type; the value of the
// other type is ignored.
static int resource_call_setter(int index, int int_value, const char *string_value)
{
    const resource_declaration &row = resource_at(index).declared;
    resource_int_setter set_int = row.set_int;
    resource_string_setter set_string = row.set_string;
    int param = row.param;
    switch (row.type) {
    case RES_INTEGER:
        return set_int(int_value, param);
    case RES_STRING:
        return set_string(string_value, param);
    default:
        return RESOURCE_NO_SUCH_TYPE;
    }
}

// Setter, then on success the setting's and the global observers.
static int resource_assign(const char *name, int type, int int_value, const char *string_value)
{
    int index = resource_find(name);
    if (index < 0) {
        log_write_warning(LOG_DEFAULT, "Trying to assign value to unknown resource `%s'.", name);
        return -1;
    }
    if (resource_type_of(index) != type) {
        log_write_warning(LOG_DEFAULT, "Unknown resource type for `%s'", name);
        return -1;
    }
    int result = resource_call_setter(index, int_value, string_value);
    if (result == 0)
        resource_notify(index);
    return result;
}

int resource_set(const char *name, int value)
{
    return resource_assign(name, RES_INTEGER, value, nullptr);
}

int resource_set(const char *name, const char *value)
{
    return resource_assign(name, RES_STRING, 0, value);
}

int resource_set_fmt(const char *name_format, int value, ...)
{
    va_list args;
    va_start(args, value);
    char *name = string_vformat(name_format, args);
    va_end(args);
    int result = resource_set(name, value);
    heap_free(name);
    return result;
}

int resource_set_fmt(const char *name_format, const char *value, ...)
{
    va_list args;
    va_start(args, value);
    char *name = string_vformat(name_format, args);
    va_end(args);
    int result = resource_set(name, value);
    heap_free(name);
    return result;
}

// Decimal value of a text as settings files and options give it: leading
// white space and a sign, digits up to the first non-digit, 0 without digits.
// Values beyond the int range saturate instead of wrapping.
static int resource_decimal_value(const char *text)
{
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    constexpr long long limit = static_cast<long long>(INT_MAX) + 1;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + (*p - '0');
        if (value > limit)
            value = limit;
    }
    if (negative)
        return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

int resource_set_from_text(const char *name, const char *text)
{
    int index = resource_find(name);
    if (index < 0) {
        log_write_warning(LOG_DEFAULT, "Trying to assign value to unknown resource `%s'.", name);
        return -1;
    }
    switch (resource_type_of(index)) {
    case RES_INTEGER:
        return resource_set(name, resource_decimal_value(text));
    case RES_STRING:
        return resource_set(name, text);
    default:
        log_write_warning(LOG_DEFAULT, "Unknown resource type for `%s'", name);
        return -1;
    }
}

// Index of a setting of the wanted type to read, or -1 after the warning.
static int resource_find_for_reading(const char *name, int type)
{
    int index = resource_find(name);
    if (index < 0) {
        log_write_warning(LOG_DEFAULT, "Trying to read value from unknown resource `%s'.", name);
        return -1;
    }
    if (resource_type_of(index) != type) {
        log_write_warning(LOG_DEFAULT, "Unknown resource type for `%s'", name);
        return -1;
    }
    return index;
}

bool resource_exists(const char *name)
{
    return resource_find(name) >= 0;
}

int resource_get(const char *name, int *out)
{
    int index = resource_find_for_reading(name, RES_INTEGER);
    if (index < 0)
        return -1;
    *out = *resource_at(index).declared.int_var;
    return 0;
}

int resource_get(const char *name, const char **out)
{
    int index = resource_find_for_reading(name, RES_STRING);
    if (index < 0)
        return -1;
    *out = *resource_at(index).declared.string_var;
    return 0;
}

int resource_get_fmt(const char *name_format, int *out, ...)
{
    va_list args;
    va_start(args, out);
    char *name = string_vformat(name_format, args);
    va_end(args);
    int result = resource_get(name, out);
    heap_free(name);
    return result;
}

int resource_get_fmt(const char *name_format, const char **out, ...)
{
    va_list args;
    va_start(args, out);
    char *name = string_vformat(name_format, args);
    va_end(args);
    int result = resource_get(name, out);
    heap_free(name);
    return result;
}

int resource_toggle_boolean(const char *name, int *out)
{
    int index = resource_find(name);
    if (index < 0) {
        log_write_warning(LOG_DEFAULT, "Trying to toggle boolean value of unknown resource `%s'.",
                          name);
        return -1;
    }
    if (resource_type_of(index) != RES_INTEGER) {
        log_write_warning(LOG_DEFAULT, "Unknown resource type for `%s'", name);
        return -1;
    }
    int value = !*resource_at(index).declared.int_var;
    if (out != nullptr)
        *out = value;
    int result = resource_call_setter(index, value, nullptr);
    if (result != 0)
        return result;
    resource_notify(index);
    return 0;
}

int resource_reapply(const char *name)
{
    int index = resource_find(name);
    if (index < 0) {
        log_write_warning(LOG_DEFAULT, "Trying to read value from unknown resource `%s'.", name);
        return -1;
    }
    const resource_declaration &row = resource_at(index).declared;
    switch (row.type) {
    case RES_INTEGER:
        return resource_set(name, *row.int_var);
    case RES_STRING: {
        // The setter gets a copy: it may free its variable's old text before
        // it copies the new one.
        const char *current = *row.string_var;
        char *copy = current != nullptr ? string_dup(current) : nullptr;
        int result = resource_set(name, copy);
        heap_free(copy);
        return result;
    }
    default:
        log_write_warning(LOG_DEFAULT, "Unknown resource type for `%s'", name);
        return -1;
    }
}

int resource_apply_factory_values(void)
{
    if (store == nullptr)
        return -1;
    for (size_t i = 0; i < store->entries.size(); i++) {
        int index = static_cast<int>(i);
        const resource_declaration &row = resource_at(index).declared;
        if (row.type != RES_INTEGER && row.type != RES_STRING) {
            log_write_warning(LOG_DEFAULT, "Unknown resource type for `%s'", row.name);
            continue;
        }
        int result = resource_call_setter(index, row.factory_int, row.factory_string);
        if (result < 0)
            return -1;
        resource_notify_own(index);
        if (store == nullptr)
            return -1;
    }
    resource_run_observers(-1, nullptr);
    return 0;
}

int resource_add_observer(const char *name, resource_observer_fn callback, void *data)
{
    if (callback == nullptr)
        return 0;
    if (store == nullptr)
        return -1;
    if (name == nullptr) {
        store->observers.push_back({callback, data});
        return 0;
    }
    int index = resource_find(name);
    if (index < 0)
        return -1;
    resource_at(index).observers.push_back({callback, data});
    return 0;
}

// ---------------------------------------------------------------------------
// The settings file

static bool settings_is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// One physical line of the settings file, whole: without its line end and
// without leading and trailing blanks. too_long tells that the line does not
// fit the file's line limit. False at the end of the file.
static bool settings_read_line(FILE *file, std::string &line, bool &too_long)
{
    line.clear();
    int c = getc(file);
    if (c == EOF)
        return false;
    for (; c != EOF && c != '\n'; c = getc(file))
        line.push_back(static_cast<char>(c));
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    too_long = line.size() > SETTINGS_LINE_MAX;
    while (!line.empty() && settings_is_blank(line.back()))
        line.pop_back();
    size_t start = 0;
    while (start < line.size() && settings_is_blank(line[start]))
        start++;
    line.erase(0, start);
    return true;
}

// The machine's section header, compared with regard to case.
static bool settings_is_machine_header(const std::string &line)
{
    const std::string &machine = store->machine_name;
    return line.size() == machine.size() + 2 && line.front() == '[' && line.back() == ']'
           && line.compare(1, machine.size(), machine) == 0;
}

enum settings_line_result { SETTINGS_LINE_OK, SETTINGS_LINE_INVALID, SETTINGS_LINE_UNKNOWN };

// Applies one line "name=value" of the machine's section. Only the setting's
// own observers run here; the global ones run once per file.
static settings_line_result resource_parse_line(const std::string &line)
{
    if (line.empty())
        return SETTINGS_LINE_OK;
    size_t equals = line.find('=');
    if (equals == std::string::npos)
        return SETTINGS_LINE_INVALID;

    std::string name = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    if (!value.empty() && value.front() == '"' && value.back() == '"')
        value = value.size() == 1 ? std::string() : value.substr(1, value.size() - 2);

    int index = resource_find(name.c_str());
    if (index < 0) {
        log_write_error(LOG_DEFAULT, "Unknown resource `%s'.", name.c_str());
        return SETTINGS_LINE_UNKNOWN;
    }
    int result;
    switch (resource_type_of(index)) {
    case RES_INTEGER:
        result = resource_call_setter(index, resource_decimal_value(value.c_str()), nullptr);
        break;
    case RES_STRING:
        result = resource_call_setter(index, 0, value.c_str());
        break;
    default:
        log_write_error(LOG_DEFAULT, "Unknown resource type for `%s'.", name.c_str());
        result = -1;
        break;
    }
    if (result < 0) {
        log_write_error(LOG_DEFAULT, "Cannot assign value to resource `%s'.", name.c_str());
        return SETTINGS_LINE_INVALID;
    }
    resource_notify_own(index);
    return SETTINGS_LINE_OK;
}

static int resource_read_section(FILE *file, const char *path)
{
    std::string line;
    bool too_long = false;
    int line_number = 0;
    bool found = false;
    while (!found && settings_read_line(file, line, too_long)) {
        line_number++;
        found = !too_long && settings_is_machine_header(line);
    }
    if (!found)
        return -3;

    bool invalid_met = false;
    while (settings_read_line(file, line, too_long)) {
        line_number++;
        if (!line.empty() && line.front() == '[')
            break;
        settings_line_result result =
            too_long ? SETTINGS_LINE_INVALID : resource_parse_line(line);
        if (result == SETTINGS_LINE_INVALID) {
            log_write_error(LOG_DEFAULT, "%s: Invalid resource specification at line %d.", path,
                            line_number);
            invalid_met = true;
        } else if (result == SETTINGS_LINE_UNKNOWN) {
            log_write_warning(LOG_DEFAULT, "%s: Unknown resource specification at line %d.", path,
                              line_number);
        }
        if (store == nullptr)
            break;
    }
    resource_run_observers(-1, nullptr);
    return invalid_met ? -2 : 0;
}

int resource_read_file(const char *path)
{
    if (store == nullptr)
        return -1;
    char *default_path = path == nullptr ? host_settings_path() : nullptr;
    const char *name = path != nullptr ? path : default_path;

    int result = -1;
    FILE *file = file_open_text(name, "r");
    if (file != nullptr) {
        log_write_info(LOG_DEFAULT, "Reading configuration file `%s'.", name);
        result = resource_read_section(file, name);
        fclose(file);
    }
    heap_free(default_path);
    return result;
}

// The machine's section line of one record, or false (with a warning) when
// its value cannot be kept in the file.
static bool resource_format_line(const resource_entry &entry, std::string &line)
{
    const resource_declaration &row = entry.declared;
    line = row.name;
    line += '=';
    switch (row.type) {
    case RES_INTEGER:
        line += std::to_string(*row.int_var);
        return true;
    case RES_STRING: {
        const char *value = *row.string_var;
        if (value == nullptr)
            return true;
        // The file has no escapes: a line end in the value would start a new
        // line of the file when read back.
        if (strpbrk(value, "\r\n") != nullptr) {
            log_write_warning(LOG_DEFAULT, "Cannot save resource `%s': value holds a line end.",
                              row.name);
            return false;
        }
        line += '"';
        line += value;
        line += '"';
        if (line.size() > SETTINGS_LINE_MAX) {
            log_write_warning(LOG_DEFAULT, "Cannot save resource `%s': value too long.", row.name);
            return false;
        }
        return true;
    }
    default:
        log_write_error(LOG_DEFAULT, "Unknown value type for resource `%s'.", row.name);
        return true;
    }
}

static void resource_write_section(FILE *file)
{
    fprintf(file, "[%s]\n", store->machine_name.c_str());
    std::string line;
    for (const resource_entry &entry : store->entries) {
        if (!resource_format_line(entry, line))
            continue;
        line += '\n';
        fputs(line.c_str(), file);
    }
    fputc('\n', file);
}

static void settings_write_line(FILE *file, const std::string &line)
{
    fputs(line.c_str(), file);
    fputc('\n', file);
}

// Writes the new file around the machine's section, keeping every other
// line of the old contents (read from the backup, or none).
static void resource_write_contents(FILE *file, FILE *old)
{
    std::string line;
    bool too_long = false;
    if (old != nullptr) {
        while (settings_read_line(old, line, too_long)) {
            if (!too_long && settings_is_machine_header(line))
                break;
            settings_write_line(file, line);
        }
    }
    resource_write_section(file);
    if (old == nullptr)
        return;
    bool in_old_section = true;
    while (settings_read_line(old, line, too_long)) {
        if (in_old_section && !line.empty() && line.front() == '[')
            in_old_section = false;
        if (!in_old_section)
            settings_write_line(file, line);
    }
}

// The new file is written whole beside the old one first; only then does
// the old file become the backup (replacing the one before it) and the new
// one take its name. A failure before that (a full disk, no room for one
// more file) leaves the old file and the old backup as they were.
static int resource_write_beside(const char *path, const char *backup)
{
    char *temp_name = nullptr;
    FILE *file = file_create_temporary_beside(path, &temp_name);
    if (file == nullptr) {
        log_write_error(LOG_DEFAULT, "Cannot write configuration file `%s'.", path);
        return -4;
    }
    auto give_up = [&](int result) {
        host_remove(temp_name);
        heap_free(temp_name);
        return result;
    };
    FILE *old = fopen(path, "r");
    bool old_contents = old != nullptr;
    // A file that is there but cannot be read would lose every other
    // section when replaced.
    if (!old_contents && errno != ENOENT) {
        fclose(file);
        log_write_error(LOG_DEFAULT, "Cannot read configuration file `%s': %s.", path,
                        strerror(errno));
        return give_up(-3);
    }
    resource_write_contents(file, old);
    bool read_whole = old == nullptr || ferror(old) == 0;
    if (old != nullptr)
        fclose(old);
    // Buffered lines meet the disk only in the flush and the close: a full
    // disk shows there.
    bool written = fflush(file) == 0 && ferror(file) == 0;
    written = fclose(file) == 0 && written;
    if (!read_whole) {
        log_write_error(LOG_DEFAULT, "Cannot read configuration file `%s'.", path);
        return give_up(-3);
    }
    if (!written) {
        log_write_error(LOG_DEFAULT, "Cannot write configuration file `%s'.", path);
        return give_up(-4);
    }
    if (old_contents && host_rename(path, backup) != 0) {
        log_write_error(LOG_DEFAULT, "Cannot rename `%s' to `%s': %s.", path, backup,
                        strerror(errno));
        return give_up(-4);
    }
    if (host_rename(temp_name, path) != 0) {
        log_write_error(LOG_DEFAULT, "Cannot rename `%s' to `%s': %s.", temp_name, path,
                        strerror(errno));
        // The old contents go back under their own name.
        if (old_contents)
            host_rename(backup, path);
        return give_up(-4);
    }
    heap_free(temp_name);
    return 0;
}

static int resource_write_to(const char *path)
{
    log_write_info(LOG_DEFAULT, "Writing configuration file `%s'.", path);
    char *backup = host_backup_name(path);
    // A name that already ends in '~' is its own backup name: the old file
    // would replace itself, and the new one would then remove it.
    if (strcmp(backup, path) == 0) {
        log_write_error(LOG_DEFAULT, "Cannot back up `%s': it has the backup's name.", path);
        heap_free(backup);
        return -4;
    }
    int result = resource_write_beside(path, backup);
    heap_free(backup);
    return result;
}

int resource_write_file(const char *path)
{
    if (store == nullptr)
        return -4;
    char *default_path = path == nullptr ? host_settings_path_for_save() : nullptr;
    int result = resource_write_to(path != nullptr ? path : default_path);
    heap_free(default_path);
    return result;
}
