// mon_command.h - the monitor's vocabulary: one row per command word with
// its abbreviation, the grammar token the scanner hands on, the kind of
// argument that follows, and the syntax and help the help command prints.
#pragma once

// What follows a command word: it picks the scanner's next state.
enum {
    MON_ARG_PLAIN = 0,
    MON_ARG_FILE_NAME,
    MON_ARG_REGISTERS,
    MON_ARG_REST_OF_LINE,
    MON_ARG_BANK_NAME,
    MON_ARG_CPU_TYPE
};

struct mon_command_entry {
    const char *name;
    const char *abbreviation; // "" when none
    int token;
    int arg_kind;
    const char *syntax; // or null
    const char *help;   // or null
};

// The row of a command word, or -1; *prefix_length is the length of the
// abbreviation when only that matched the word's start, else 0.
int mon_command_find(const char *word, int *prefix_length);
int mon_command_token(int row);
int mon_command_arg_kind(int row);
// The help command, with a word or without (null).
void mon_cmd_help(const char *word);
