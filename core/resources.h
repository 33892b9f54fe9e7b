// resources.h - the settings store and the settings file.
//
// A setting (resource) is a named integer or string that lives in a variable
// of its owner and changes only through the owner's setter. Owners declare
// them in constant tables ending in resource_end(); the store finds them by
// name (case-insensitive) through a 1024-bucket hash and reads and writes the
// machine's section of the settings file.
//
// The file format has no escapes and a line limit of 1023 bytes: a longer
// line is refused as a whole when read, and a string value that holds a line
// end or would not fit on one line is left out when written (with a
// warning), so that no value can turn into other lines of the file. Writing
// makes the new file whole beside the old one before anything else changes;
// then the old file becomes the backup (last character replaced by '~',
// taking the place of the one before) and the new file takes its name. A
// write that fails before that leaves the old file and the old backup as
// they were.
#pragma once

#include "core/heap_string.h"

enum resource_type : int { RES_INTEGER = 0, RES_STRING = 1 };

typedef int (*resource_int_setter)(int value, int param);
typedef int (*resource_string_setter)(const char *value, int param);
typedef void (*resource_observer_fn)(const char *name, void *data);

struct resource_declaration {
    const char *name;
    int type; // resource_type
    int factory_int;
    const char *factory_string;
    int *int_var;
    char **string_var;
    resource_int_setter set_int;
    resource_string_setter set_string;
    int param;
};

constexpr resource_declaration resource_int(const char *name, int factory, int *var,
                                            resource_int_setter setter, int param = 0)
{
    return {name, RES_INTEGER, factory, nullptr, var, nullptr, setter, nullptr, param};
}
constexpr resource_declaration resource_string(const char *name, const char *factory, char **var,
                                               resource_string_setter setter, int param = 0)
{
    return {name, RES_STRING, 0, factory, nullptr, var, nullptr, setter, param};
}
constexpr resource_declaration resource_end(void)
{
    return {nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
}

int resource_store_create(const char *machine_name);
// Bucket of a name (0-1023): the XOR of its lower-cased characters, each
// rotated left within 10 bits by its position modulo 10.
unsigned resource_hash_name(const char *name);
int resource_add_table(const resource_declaration *table);
void resource_store_free(void);
// The current store taken away whole (settings, values' owners, observers),
// leaving none; nullptr when there was none. Attaching frees the store then
// current and makes the detached one current again: a test parks the
// running machine's settings while it works on a store of its own.
struct resource_store;
resource_store *resource_store_detach(void);
void resource_store_attach(resource_store *detached);

int resource_set(const char *name, int value);
int resource_set(const char *name, const char *value);
int resource_set_fmt(const char *name_format, int value, ...) QARN_PRINTF(1, 3);
int resource_set_fmt(const char *name_format, const char *value, ...) QARN_PRINTF(1, 3);
int resource_set_from_text(const char *name, const char *text);
// Whether a setting of that name is registered; asking never logs.
bool resource_exists(const char *name);
int resource_get(const char *name, int *out);
int resource_get(const char *name, const char **out);
int resource_get_fmt(const char *name_format, int *out, ...) QARN_PRINTF(1, 3);
int resource_get_fmt(const char *name_format, const char **out, ...) QARN_PRINTF(1, 3);
int resource_toggle_boolean(const char *name, int *out = nullptr);
int resource_reapply(const char *name);
int resource_apply_factory_values(void);
int resource_add_observer(const char *name, resource_observer_fn callback, void *data);

// 0 done, -1 file not opened, -2 done with invalid lines, -3 section missing.
int resource_read_file(const char *path);
// 0 done, -3 old file not readable, -4 file not created or not written whole
// (the old file and its backup are then as they were).
int resource_write_file(const char *path);
