// cmdline.cpp - the option table, the command-line parser and the help text.
#include "core/cmdline.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/heap_string.h"
#include "core/resources.h"
#include "core/ui_services.h"

namespace {

constexpr size_t OPTION_INITIAL_CAPACITY = 100;

// Rows are copies of the owners' rows; the strings stay the owners' constants.
std::vector<option_declaration> *option_table = nullptr;

} // namespace

int cmdline_table_create(void)
{
    cmdline_table_free();
    option_table = new std::vector<option_declaration>;
    option_table->reserve(OPTION_INITIAL_CAPACITY);
    return 0;
}

void cmdline_table_free(void)
{
    delete option_table;
    option_table = nullptr;
}

int cmdline_add_table(const option_declaration *table)
{
    if (table == nullptr)
        return -1;
    if (option_table == nullptr)
        cmdline_table_create();
    for (const option_declaration *row = table; row->name != nullptr; row++) {
        if (option_table->size() == option_table->capacity())
            option_table->reserve(option_table->capacity() * 2);
        option_table->push_back(*row);
    }
    return 0;
}

const option_declaration *cmdline_find_option(const char *word, int *ambiguous)
{
    if (ambiguous != nullptr)
        *ambiguous = 0;
    if (option_table == nullptr)
        return nullptr;
    size_t length = strlen(word);
    const option_declaration *first = nullptr;
    int matches = 0;
    for (const option_declaration &row : *option_table) {
        if (strncmp(row.name, word, length) != 0)
            continue;
        // A name typed in full wins even when it is also the start of
        // longer names ("-h" beside "-help").
        if (row.name[length] == '\0')
            return &row;
        if (first == nullptr)
            first = &row;
        matches++;
    }
    if (matches > 1 && ambiguous != nullptr)
        *ambiguous = 1;
    return first;
}

// Runs one option; its result is negative on failure. bad_kind tells a
// failure because the row's kind is none of the two.
static int cmdline_run_option(const option_declaration &option, const char *argument, bool *bad_kind)
{
    switch (option.kind) {
    case OPTION_SET_RESOURCE:
        if (argument != nullptr)
            return resource_set_from_text(option.resource_name, argument);
        return resource_set(option.resource_name, option.resource_value);
    case OPTION_CALL_FUNCTION:
        return option.function != nullptr ? option.function(argument, option.extra) : -1;
    default:
        *bad_kind = true;
        return -1;
    }
}

// Applies the option at argv[*index] and moves the index past it (and past
// its argument); -1 after the report.
static int cmdline_apply_one(int argc, char **argv, int *index)
{
    const char *word = argv[*index];
    int ambiguous = 0;
    const option_declaration *option = cmdline_find_option(word, &ambiguous);
    if (option == nullptr) {
        host_report_start_error("Unknown option '%s'.\n", word);
        return -1;
    }
    if (ambiguous) {
        host_report_start_error("Option '%s' is ambiguous.\n", word);
        return -1;
    }

    const char *argument = nullptr;
    if (option->needs_argument) {
        if (*index + 1 >= argc) {
            host_report_start_error("Option '%s' requires a parameter.\n", option->name);
            return -1;
        }
        // Taken whatever it looks like, so that "-speed -5" passes "-5".
        argument = argv[*index + 1];
    }

    bool bad_kind = false;
    if (cmdline_run_option(*option, argument, &bad_kind) < 0) {
        if (bad_kind)
            host_report_start_error("Invalid type for option '%s'.\n", option->name);
        else if (argument != nullptr)
            host_report_start_error("Argument '%s' not valid for option `%s'.\n", argument,
                                    option->name);
        else
            host_report_start_error("Option '%s' not valid.\n", option->name);
        return -1;
    }
    *index += argument != nullptr ? 2 : 1;
    return 0;
}

int cmdline_apply(int *argc, char **argv)
{
    int index = 1;
    while (index < *argc) {
        const char *word = argv[index];
        if (word[0] != '-' && word[0] != '+')
            break;
        if (word[1] == '\0') {
            host_report_start_error("Invalid option '%s'.\n", word);
            return -1;
        }
        if (word[1] == '-') {
            // "--" (or any "--..."/"+-...") marks the end of the options, so
            // that a file name starting with '-' can follow.
            index++;
            break;
        }
        if (cmdline_apply_one(*argc, argv, &index) < 0)
            return -1;
    }

    // The words left over go to start-up at positions 1, 2, ...; the count
    // becomes their number.
    int remaining = index < *argc ? *argc - index : 0;
    for (int i = 0; i < remaining; i++)
        argv[1 + i] = argv[index + i];
    *argc = remaining;
    return 0;
}

char *cmdline_help_text(void)
{
    std::string text = "\n";
    if (option_table != nullptr) {
        for (const option_declaration &row : *option_table) {
            text += row.name;
            if (row.needs_argument && row.param_name != nullptr) {
                text += ' ';
                text += row.param_name;
            }
            text += "\n\t";
            text += row.description != nullptr ? row.description : "";
            text += '\n';
        }
    }
    return string_dup(text.c_str());
}

void cmdline_print_help(void)
{
    if (option_table == nullptr) {
        ui_print_option_help(0, nullptr);
        return;
    }
    ui_print_option_help(static_cast<int>(option_table->size()), option_table->data());
}
