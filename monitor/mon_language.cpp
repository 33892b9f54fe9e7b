// mon_language.cpp - what the grammar's rules build and use: condition
// trees, the data list of a command, number guesses by the default radix,
// and running one command line with its error report.

#include "monitor/mon_language.h"

#include <cstdio>
#include <cstring>

#include "core/heap_string.h"
#include "monitor/mon.h"
#include "mon_parse.hpp"

// The token numbers are the command language's own: the grammar declares
// its terminals in this order.
static_assert(H_NUMBER == 258 && CONVERT_OP == 262 && TRAIL == 267 && MEM_OP == 269
              && CMD_SEP == 274 && CMD_SIDEFX == 277 && CMD_CPU == 338 && L_PAREN == 339
              && REG_A == 342 && REG_B == 347 && STRING == 366 && REGISTER == 373
              && CMD_CHECKPT_ON == 377 && TOGGLE == 379);

uint8_t mon_data_buffer[MON_DATA_MAX];
int mon_data_length = 0;

namespace {

const char *const mon_condition_ops[] = {"", "==", "!=", ">", "<", ">=", "<=", "&&", "||"};
const char *const mon_register_names[] = {"A", "X", "Y", "PC", "SP"};

const char *mon_error_message(int code)
{
    switch (code) {
    case 2: return "Bad first address in range:\n";
    case 3: return "Bad second address in range:\n";
    case 4: return "Bad command:\n";
    case 5: return "Checkpoint number expected:\n";
    case 6: return "Unexpected token:\n";
    case 7: return "')' expected:\n";
    case 8: return "Compare operation missing an operand:\n";
    case 9: return "Expecting a filename:\n";
    case 10: return "Address too large:\n";
    case 11: return "Immediate argument too large:\n";
    case 12: return "Expecting a string.\n";
    case 13: return "Found an undefined label.\n";
    default: return "Wrong syntax:\n";
    }
}

} // namespace

mon_condition *mon_condition_new_leaf(int value, uint32_t reg_code, int is_register)
{
    mon_condition *node = static_cast<mon_condition *>(heap_alloc_zeroed(1, sizeof(mon_condition)));
    node->value = value;
    node->reg_code = reg_code;
    node->is_register = is_register;
    return node;
}

mon_condition *mon_condition_new_node(int op, mon_condition *left, mon_condition *right)
{
    mon_condition *node = mon_condition_new_leaf(0, 0, 0);
    node->op = op;
    node->left = left;
    node->right = right;
    return node;
}

int mon_condition_eval(mon_condition *node)
{
    if (node == nullptr)
        return 0;
    if (node->op == MON_COND_LEAF) {
        if (!node->is_register)
            return node->value;
        int space = static_cast<int>(node->reg_code >> 16);
        if (space == MON_MEMSPACE_DEFAULT)
            space = mon_default_memspace;
        return static_cast<int>(mon_register_get(space, static_cast<int>(node->reg_code & 0xffff)));
    }
    if (node->left == nullptr || node->right == nullptr || node->op > MON_COND_OR)
        return 0;
    int a = mon_condition_eval(node->left), b = mon_condition_eval(node->right);
    int result = 0;
    switch (node->op) {
    case MON_COND_EQUAL: result = a == b; break;
    case MON_COND_NOT_EQUAL: result = a != b; break;
    case MON_COND_GREATER: result = a > b; break;
    case MON_COND_LESS: result = a < b; break;
    case MON_COND_GREATER_EQUAL: result = a >= b; break;
    case MON_COND_LESS_EQUAL: result = a <= b; break;
    case MON_COND_AND: result = a && b; break;
    case MON_COND_OR: result = a || b; break;
    default: break;
    }
    node->value = result;
    return result;
}

void mon_condition_print(const mon_condition *node)
{
    if (node == nullptr)
        return;
    if (node->parenthesised)
        mon_printf("( ");
    if (node->op != MON_COND_LEAF) {
        mon_condition_print(node->left);
        mon_printf(" %s ", node->op <= MON_COND_OR ? mon_condition_ops[node->op] : "?");
        mon_condition_print(node->right);
    } else if (node->is_register) {
        unsigned reg = node->reg_code & 0xffff;
        mon_printf(".%s", reg < 5 ? mon_register_names[reg] : "?");
    } else {
        mon_printf("%d", node->value);
    }
    if (node->parenthesised)
        mon_printf(" )");
}

void mon_condition_free(mon_condition *node)
{
    if (node == nullptr)
        return;
    mon_condition_free(node->left);
    mon_condition_free(node->right);
    heap_free(node);
}

int mon_number_guess_convert(int token, const char *text)
{
    int base;
    if (mon_default_radix == MON_RADIX_HEX)
        base = 16;
    else if (token == D_NUMBER_GUESS || mon_default_radix == MON_RADIX_DECIMAL)
        base = 10;
    else if (token == O_NUMBER_GUESS || mon_default_radix == MON_RADIX_OCTAL)
        base = 8;
    else
        base = 2;
    return mon_lex_number_base(text, base);
}

// A list longer than the buffer keeps its first bytes.
void mon_data_append_number(int value)
{
    if (mon_data_length < MON_DATA_MAX)
        mon_data_buffer[mon_data_length++] = static_cast<uint8_t>(value);
    if (value >= 256 && mon_data_length < MON_DATA_MAX)
        mon_data_buffer[mon_data_length++] = static_cast<uint8_t>(value >> 8);
}

void mon_data_append_string(const char *text)
{
    for (const char *p = text; *p != '\0' && mon_data_length < MON_DATA_MAX; p++)
        mon_data_buffer[mon_data_length++] = static_cast<uint8_t>(*p);
}

void mon_data_clear(void)
{
    mon_data_length = 0;
}

int mon_execute_line_parse(const char *line)
{
    size_t length = strlen(line);
    char *copy = static_cast<char *>(heap_alloc(length + 3));
    memcpy(copy, line, length);
    copy[length] = '\n';
    copy[length + 1] = '\0';
    copy[length + 2] = '\0';
    mon_data_clear();
    mon_lex_set_input(copy, static_cast<int>(length + 3));
    int code = mon_parse();
    if (code != 0) {
        mon_printf("ERROR -- %s", mon_error_message(code));
        mon_printf("  %s\n", line);
        mon_printf("%*s  ^\n", mon_lex_error_column(), "");
        mon_asm_mode = 0;
        mon_lex_new_command = 1;
    }
    mon_lex_release_input();
    heap_free(copy);
    return code;
}

static void mon_language_execute(const char *line)
{
    mon_execute_line_parse(line);
}

const mon_parser_ops mon_language_parser = {mon_language_execute};
