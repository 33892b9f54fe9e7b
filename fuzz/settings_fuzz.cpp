// settings_fuzz.cpp - settings files: the machine's section found among
// others, lines of known and unknown settings, integer and string values,
// read into a store of a few settings of both kinds; what was read is
// written and must read back to the same values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/heap_string.h"
#include "core/resources.h"
#include "fuzz_support.h"

namespace {

int fuzz_number, fuzz_flag;
char *fuzz_text, *fuzz_name;

int fuzz_set_int(int value, int param)
{
    int *var = param == 0 ? &fuzz_number : &fuzz_flag;
    // A setter that refuses some values, as many owners do.
    if (param == 1 && value != 0 && value != 1)
        return -1;
    *var = value;
    return 0;
}

int fuzz_set_string(const char *value, int param)
{
    return string_assign(param == 0 ? &fuzz_text : &fuzz_name, value);
}

const resource_declaration fuzz_resources[] = {
    resource_int("Number", 0, &fuzz_number, fuzz_set_int, 0),
    resource_int("Flag", 0, &fuzz_flag, fuzz_set_int, 1),
    resource_string("Text", "", &fuzz_text, fuzz_set_string, 0),
    resource_string("FileName", "none", &fuzz_name, fuzz_set_string, 1),
    resource_end(),
};

struct fuzz_values {
    int number, flag;
    std::string text, name;
    bool operator==(const fuzz_values &) const = default;
};

fuzz_values fuzz_current(void)
{
    return {fuzz_number, fuzz_flag, fuzz_text != nullptr ? fuzz_text : "",
            fuzz_name != nullptr ? fuzz_name : ""};
}

// The writer leaves out (with a warning) a string that the file could not
// hold on one line.
bool fuzz_writable(const std::string &value)
{
    return value.find_first_of("\r\n") == std::string::npos && value.size() < 1000;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_setup();
    if (resource_store_create("C64") < 0 || resource_add_table(fuzz_resources) < 0)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    resource_apply_factory_values();
    std::string path = fuzz_write_input("settings.ini", data, size);
    int result = resource_read_file(path.c_str());
    if (result == 0 || result == -2) {
        fuzz_values read = fuzz_current();
        bool comparable = fuzz_writable(read.text) && fuzz_writable(read.name);
        std::string copy = path + ".copy";
        remove(copy.c_str());
        if (resource_write_file(copy.c_str()) == 0) {
            resource_apply_factory_values();
            if (resource_read_file(copy.c_str()) == 0 && comparable && !(fuzz_current() == read)) {
                fprintf(stderr, "settings: the values read back differ from the values written\n");
                abort();
            }
        }
    }
    return 0;
}
