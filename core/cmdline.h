// cmdline.h - command-line options.
//
// Owners declare options in constant tables ending in option_end(). Options
// are applied in the order typed; any unambiguous prefix of a name is taken
// (case-sensitive), "--" ends the options, and the words after the options
// stay for start-up.
#pragma once

enum option_kind : int { OPTION_SET_RESOURCE = 0, OPTION_CALL_FUNCTION = 1 };

typedef int (*option_function)(const char *argument, int extra);

struct option_declaration {
    const char *name; // starts with '-' or '+'
    int kind;         // option_kind
    int needs_argument;
    option_function function;  // OPTION_CALL_FUNCTION
    int extra;                 // passed to the function
    const char *resource_name; // OPTION_SET_RESOURCE
    int resource_value;        // value set when there is no argument
    const char *param_name;    // argument name in the help text, or nullptr
    const char *description;
};

constexpr option_declaration option_set(const char *name, const char *resource, int value,
                                        const char *description)
{
    return {name, OPTION_SET_RESOURCE, 0, nullptr, 0, resource, value, nullptr, description};
}
constexpr option_declaration option_set_arg(const char *name, const char *resource,
                                            const char *param_name, const char *description)
{
    return {name, OPTION_SET_RESOURCE, 1, nullptr, 0, resource, 0, param_name, description};
}
constexpr option_declaration option_call(const char *name, option_function function, int extra,
                                         int needs_argument, const char *param_name,
                                         const char *description)
{
    return {name, OPTION_CALL_FUNCTION, needs_argument, function, extra, nullptr, 0, param_name,
            description};
}
constexpr option_declaration option_end(void)
{
    return {nullptr, 0, 0, nullptr, 0, nullptr, 0, nullptr, nullptr};
}

int cmdline_table_create(void);
// Appends every row; -1 only when there is no table at all.
int cmdline_add_table(const option_declaration *table);
const option_declaration *cmdline_find_option(const char *word, int *ambiguous);
int cmdline_apply(int *argc, char **argv);
char *cmdline_help_text(void);
void cmdline_print_help(void);
void cmdline_table_free(void);
