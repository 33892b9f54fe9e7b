// mon_language.h - what the monitor's command scanner and grammar share:
// the scanner's input and flags, the condition trees the grammar builds,
// the data list of the command being parsed, and the line execution.
#pragma once

#include <cstdint>

// A condition over registers and constants.
enum {
    MON_COND_LEAF = 0,
    MON_COND_EQUAL,
    MON_COND_NOT_EQUAL,
    MON_COND_GREATER,
    MON_COND_LESS,
    MON_COND_GREATER_EQUAL,
    MON_COND_LESS_EQUAL,
    MON_COND_AND,
    MON_COND_OR
};
struct mon_condition {
    int op;
    int value;         // the constant, or the last result
    uint32_t reg_code; // memory space << 16 | register number
    int is_register;
    int parenthesised;
    mon_condition *left, *right;
};
mon_condition *mon_condition_new_leaf(int value, uint32_t reg_code, int is_register);
mon_condition *mon_condition_new_node(int op, mon_condition *left, mon_condition *right);
int mon_condition_eval(mon_condition *node);
void mon_condition_print(const mon_condition *node);
void mon_condition_free(mon_condition *node);

// The scanner. The line must end in "\n" and two zero bytes.
void mon_lex_set_input(char *buffer, int length);
void mon_lex_release_input(void);
int mon_lex_error_column(void);
extern int mon_lex_new_command;
extern int mon_lex_assemble_seen;

// Grammar token values; guesses are converted by the default radix.
int mon_number_guess_convert(int token, const char *text);
// Digits in a base, wrapping at 32 bits.
int mon_lex_number_base(const char *digits, int base);
// Parses the line handed to the scanner and runs its commands.
int mon_parse(void);
// Runs one line; prints the error with a caret; returns the error code.
int mon_execute_line_parse(const char *line);

// The data list of the command being parsed.
constexpr int MON_DATA_MAX = 256;
extern uint8_t mon_data_buffer[MON_DATA_MAX];
extern int mon_data_length;
void mon_data_append_number(int value);
void mon_data_append_string(const char *text);
void mon_data_clear(void);

// The grammar as the core's command language.
struct mon_parser_ops;
extern const mon_parser_ops mon_language_parser;
