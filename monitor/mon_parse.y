%{
// mon_parse.y - the monitor's command grammar: every command line is parsed
// by it, and each command runs as its rule is reduced, so that the commands
// of a line run one after the other and an error stops the rest.

#include <cstdio>
#include <cstring>

#include "core/heap_string.h"
#include "monitor/mon.h"
#include "monitor/mon_actions.h"
#include "monitor/mon_breakpoint.h"
#include "monitor/mon_command.h"
#include "monitor/mon_disasm.h"
#include "monitor/mon_file.h"
#include "monitor/mon_label.h"
#include "monitor/mon_language.h"
#include "monitor/mon_memory.h"

int mon_yylex(void);
static void mon_yyerror(const char *message);
static int mon_parse_code = 0;

// The error codes of the error alternatives.
enum {
    ERR_ILLEGAL_INPUT = 1,
    ERR_BAD_CMD = 4,
    ERR_EXPECT_BRKNUM = 5,
    ERR_EXPECT_END_CMD = 6,
    ERR_MISSING_CLOSE_PAREN = 7,
    ERR_INCOMPLETE_COMPARE_OP = 8,
    ERR_EXPECT_FILENAME = 9,
    ERR_ADDR_TOO_BIG = 10,
    ERR_EXPECT_STRING = 12,
    ERR_UNDEFINED_LABEL = 13
};

#define MON_FAIL(code)         \
    do {                       \
        mon_parse_code = code; \
        YYABORT;               \
    } while (0)

// Arithmetic wraps at 32 bits.
static int mon_wrap(int64_t value)
{
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

static int mon_divide(int a, int b)
{
    if (b == 0)
        return 1;
    if (b == -1)
        return mon_wrap(-static_cast<int64_t>(a));
    return a / b;
}

static uint32_t mon_operand(int mode, int value)
{
    return (static_cast<uint32_t>(mode) << 16) | (static_cast<uint32_t>(value) & 0xffff);
}

static void mon_address_seen(void)
{
    if (mon_lex_assemble_seen) {
        mon_asm_mode = 1;
        mon_lex_new_command = 1;
    }
}

static void mon_assemble(const char *mnemonic, uint32_t operand)
{
    const mon_cpu_kind *kind = mon_current_cpu_kind();
    if (kind != nullptr && kind->assemble != nullptr)
        kind->assemble(mnemonic, operand);
    mon_lex_assemble_seen = 0;
}

static unsigned mon_register_value(uint32_t reg_code)
{
    int space = static_cast<int>(reg_code >> 16);
    if (space == MON_MEMSPACE_DEFAULT)
        space = mon_default_memspace;
    return mon_register_get(space, static_cast<int>(reg_code & 0xffff));
}
%}

%define api.prefix {mon_yy}

%union {
    int i;
    uint32_t a;
    char *str;
    mon_condition *cond;
}

%token<i> H_NUMBER D_NUMBER O_NUMBER B_NUMBER CONVERT_OP B_DATA
%token<str> D_NUMBER_GUESS O_NUMBER_GUESS B_NUMBER_GUESS
%token TRAIL BAD_CMD
%token<i> MEM_OP
%token IF MEM_COMP MEM_DISK8 MEM_DISK9 CMD_SEP REG_ASGN_SEP EQUALS
%token CMD_SIDEFX CMD_RETURN CMD_BLOCK_READ CMD_BLOCK_WRITE CMD_UP CMD_DOWN CMD_LOAD
%token CMD_SAVE CMD_VERIFY CMD_IGNORE CMD_HUNT CMD_FILL CMD_MOVE CMD_GOTO CMD_REGISTERS
%token CMD_READSPACE CMD_WRITESPACE CMD_RADIX CMD_MEM_DISPLAY CMD_BREAK CMD_TRACE CMD_IO
%token CMD_BRMON CMD_COMPARE CMD_DUMP CMD_UNDUMP CMD_EXIT CMD_DELETE CMD_CONDITION
%token CMD_COMMAND CMD_ASSEMBLE CMD_DISASSEMBLE CMD_NEXT CMD_STEP CMD_PRINT CMD_DEVICE
%token CMD_HELP CMD_WATCH CMD_DISK CMD_SYSTEM CMD_QUIT CMD_CHDIR CMD_BANK
%token CMD_LOAD_LABELS CMD_SAVE_LABELS CMD_ADD_LABEL CMD_DEL_LABEL CMD_SHOW_LABELS
%token CMD_RECORD CMD_STOP CMD_PLAYBACK CMD_CHAR_DISPLAY CMD_SPRITE_DISPLAY
%token CMD_TEXT_DISPLAY CMD_ENTER_DATA CMD_ENTER_BIN_DATA CMD_KEYBUF CMD_BLOAD CMD_BSAVE
%token CMD_SCREEN CMD_UNTIL CMD_CPU
%token L_PAREN R_PAREN ARG_IMMEDIATE REG_A REG_X REG_Y COMMA INST_SEP
%token REG_B REG_C REG_D REG_E REG_H REG_L REG_AF REG_BC REG_DE REG_HL REG_IX REG_IXH
%token REG_IXL REG_IY REG_IYH REG_IYL REG_SP
%token CPUTYPE_6502 CPUTYPE_Z80
%token<str> STRING FILENAME R_O_L OPCODE LABEL BANKNAME CPUTYPE
%token<i> REGISTER COMPARE_OP RADIX_TYPE INPUT_SPEC
%token CMD_CHECKPT_ON CMD_CHECKPT_OFF
%token<i> TOGGLE
%type<a> address opt_address memloc memaddr register
%type<i> number expression opt_count breakpt_num d_number guess_default value
%type<i> opt_memspace memspace opt_mem_op
%type<str> rest_of_line opt_bankname filename
%type<cond> cond_expr compare_operand
%type<a> asm_operand_mode

// Texts and conditions that error recovery drops are released.
%destructor { heap_free($$); } <str>
%destructor { mon_condition_free($$); } <cond>

%left '+' '-'
%left '*' '/'
%left COMPARE_OP

%%

top_level: command_list { $<i>$ = 0; }
         | assembly_instruction TRAIL { $<i>$ = 0; }
         | TRAIL { mon_lex_new_command = 1; mon_asm_mode = 0; }
         ;

command_list: command
            | command_list command
            ;

end_cmd: CMD_SEP
       | TRAIL
       | error { MON_FAIL(ERR_EXPECT_END_CMD); }
       ;

command: machine_state_rules
       | symbol_table_rules
       | memory_rules
       | asm_rules
       | checkpoint_rules
       | checkpoint_control_rules
       | monitor_state_rules
       | monitor_misc_rules
       | disk_rules
       | cmd_file_rules
       | data_entry_rules
       | BAD_CMD { MON_FAIL(ERR_BAD_CMD); }
       ;

machine_state_rules: CMD_BANK opt_memspace opt_bankname end_cmd { mon_bank_command($2, $3); heap_free($3); }
                   | CMD_GOTO address end_cmd { mon_jump($2); }
                   | CMD_IO end_cmd { mon_io_show(); }
                   | CMD_CPU CPUTYPE end_cmd { mon_cpu_select($2); heap_free($2); }
                   | CMD_RETURN end_cmd { mon_return_start(); }
                   | CMD_DUMP filename end_cmd { mon_snapshot_dump($2); heap_free($2); }
                   | CMD_UNDUMP filename end_cmd { mon_snapshot_undump($2); heap_free($2); }
                   | CMD_STEP opt_count end_cmd { mon_step_start($2); }
                   | CMD_NEXT opt_count end_cmd { mon_next_start($2); }
                   | CMD_UP opt_count end_cmd { mon_frame_up($2); }
                   | CMD_DOWN opt_count end_cmd { mon_frame_down($2); }
                   | CMD_SCREEN end_cmd { mon_screen_show(); }
                   | register_mod
                   ;

register_mod: CMD_REGISTERS end_cmd { mon_registers_print(mon_default_memspace); }
            | CMD_REGISTERS memspace end_cmd { mon_registers_print($2); }
            | CMD_REGISTERS reg_list end_cmd
            ;

symbol_table_rules: CMD_LOAD_LABELS opt_memspace filename end_cmd { mon_playback_request($3); heap_free($3); }
                  | CMD_SAVE_LABELS opt_memspace filename end_cmd { mon_labels_save($2, $3); heap_free($3); }
                  | CMD_ADD_LABEL address LABEL end_cmd { mon_label_add($2, $3); heap_free($3); }
                  | CMD_DEL_LABEL opt_memspace LABEL end_cmd { mon_label_remove($2, $3); heap_free($3); }
                  | CMD_SHOW_LABELS opt_memspace end_cmd { mon_labels_show($2); }
                  ;

asm_rules: CMD_ASSEMBLE address { mon_assembler_start($2); } post_assemble end_cmd
         | CMD_ASSEMBLE address end_cmd { mon_assembler_start($2); }
         | CMD_DISASSEMBLE address opt_address end_cmd { mon_disassemble_range($2, $3); }
         | CMD_DISASSEMBLE end_cmd { mon_disassemble_range(MON_ADDR_NONE, MON_ADDR_NONE); }
         ;

memory_rules: CMD_MOVE address address address end_cmd { mon_memory_move($2, $3, $4); }
            | CMD_COMPARE address address address end_cmd { mon_memory_compare($2, $3, $4); }
            | CMD_FILL address address data_list end_cmd { mon_memory_fill($2, $3); }
            | CMD_HUNT address address data_list end_cmd { mon_memory_hunt($2, $3); }
            | CMD_MEM_DISPLAY RADIX_TYPE address opt_address end_cmd { mon_memory_display($2, $3, $4); }
            | CMD_MEM_DISPLAY address opt_address end_cmd { mon_memory_display(mon_default_radix, $2, $3); }
            | CMD_MEM_DISPLAY end_cmd { mon_memory_display(mon_default_radix, MON_ADDR_NONE, MON_ADDR_NONE); }
            | CMD_CHAR_DISPLAY address opt_address end_cmd { mon_memory_display_bitmap($2, $3, 8, 8); }
            | CMD_CHAR_DISPLAY end_cmd { mon_memory_display_bitmap(MON_ADDR_NONE, MON_ADDR_NONE, 8, 8); }
            | CMD_SPRITE_DISPLAY address opt_address end_cmd { mon_memory_display_bitmap($2, $3, 24, 21); }
            | CMD_SPRITE_DISPLAY end_cmd { mon_memory_display_bitmap(MON_ADDR_NONE, MON_ADDR_NONE, 24, 21); }
            | CMD_TEXT_DISPLAY address opt_address end_cmd { mon_memory_display(MON_DISPLAY_TEXT, $2, $3); }
            | CMD_TEXT_DISPLAY end_cmd { mon_memory_display(MON_DISPLAY_TEXT, MON_ADDR_NONE, MON_ADDR_NONE); }
            ;

checkpoint_rules: CMD_BREAK address opt_address end_cmd { mon_checkpoint_add($2, $3, 0, 0, 0, 0); }
                | CMD_UNTIL address opt_address end_cmd { mon_checkpoint_add($2, $3, 0, 0, 0, 1); }
                | CMD_BREAK address opt_address IF cond_expr end_cmd {
                      int number = mon_checkpoint_add($2, $3, 0, 0, 0, 0);
                      mon_checkpoint_set_condition(number, $5);
                  }
                | CMD_WATCH opt_mem_op address opt_address end_cmd {
                      mon_checkpoint_add($3, $4, 0, $2 == 0 || $2 == 2, $2 == 1 || $2 == 2, 0);
                  }
                | CMD_TRACE address opt_address end_cmd { mon_checkpoint_add($2, $3, 1, 0, 0, 0); }
                | CMD_BREAK end_cmd { mon_checkpoint_list_all(); }
                | CMD_UNTIL end_cmd { mon_checkpoint_list_all(); }
                | CMD_TRACE end_cmd { mon_checkpoint_list_all(); }
                | CMD_WATCH end_cmd { mon_checkpoint_list_all(); }
                ;

checkpoint_control_rules: CMD_CHECKPT_ON breakpt_num end_cmd { mon_checkpoint_set_enabled(1, $2); }
                        | CMD_CHECKPT_OFF breakpt_num end_cmd { mon_checkpoint_set_enabled(0, $2); }
                        | CMD_IGNORE breakpt_num opt_count end_cmd { mon_checkpoint_set_ignore($2, $3 < 0 ? 1 : $3); }
                        | CMD_DELETE breakpt_num end_cmd { mon_checkpoint_delete($2); }
                        | CMD_DELETE end_cmd { mon_checkpoint_delete(-1); }
                        | CMD_CONDITION breakpt_num IF cond_expr end_cmd { mon_checkpoint_set_condition($2, $4); }
                        | CMD_COMMAND breakpt_num STRING end_cmd { mon_checkpoint_set_command($2, $3); heap_free($3); }
                        | CMD_COMMAND breakpt_num error end_cmd { MON_FAIL(ERR_EXPECT_STRING); }
                        ;

monitor_state_rules: CMD_SIDEFX TOGGLE end_cmd { mon_sidefx = $2 == 2 ? !mon_sidefx : $2; }
                   | CMD_SIDEFX end_cmd { mon_printf("I/O side effects are %s\n", mon_sidefx ? "enabled" : "disabled"); }
                   | CMD_RADIX RADIX_TYPE end_cmd { mon_default_radix = $2; }
                   | CMD_RADIX end_cmd { mon_radix_show(); }
                   | CMD_DEVICE memspace end_cmd { mon_device_select($2); }
                   | CMD_QUIT end_cmd { mon_exit_request = MON_EXIT_QUIT; YYACCEPT; }
                   | CMD_EXIT end_cmd { mon_exit_request = MON_EXIT_RESUME; YYACCEPT; }
                   ;

monitor_misc_rules: CMD_DISK rest_of_line end_cmd { mon_disk_command($2); heap_free($2); }
                  | CMD_PRINT expression end_cmd { mon_printf("\t%d\n", $2); }
                  | CMD_HELP end_cmd { mon_cmd_help(nullptr); }
                  | CMD_HELP rest_of_line end_cmd { mon_cmd_help($2); heap_free($2); }
                  | CMD_SYSTEM rest_of_line end_cmd { printf("SYSTEM COMMAND: %s\n", $2); fflush(stdout); heap_free($2); }
                  | CONVERT_OP expression end_cmd { mon_print_number($2); }
                  | CMD_CHDIR rest_of_line end_cmd { mon_change_dir($2); heap_free($2); }
                  | CMD_KEYBUF rest_of_line end_cmd { mon_keybuf_command($2); heap_free($2); }
                  ;

disk_rules: CMD_LOAD filename expression opt_address end_cmd { mon_file_load($2, $3, $4, 0); heap_free($2); }
          | CMD_BLOAD filename expression opt_address end_cmd { mon_file_load($2, $3, $4, 1); heap_free($2); }
          | CMD_SAVE filename expression address address end_cmd { mon_file_save($2, $3, $4, $5, 0); heap_free($2); }
          | CMD_BSAVE filename expression address address end_cmd { mon_file_save($2, $3, $4, $5, 1); heap_free($2); }
          | CMD_VERIFY filename expression address end_cmd { mon_file_verify($2, $3, $4); heap_free($2); }
          | CMD_BLOCK_READ expression expression opt_address end_cmd { mon_disk_block(0, $2, $3, $4); }
          | CMD_BLOCK_WRITE expression expression address end_cmd { mon_disk_block(1, $2, $3, $4); }
          ;

cmd_file_rules: CMD_RECORD filename end_cmd { mon_record_start($2); heap_free($2); }
              | CMD_STOP end_cmd { mon_record_stop(); }
              | CMD_PLAYBACK filename end_cmd { mon_playback_request($2); heap_free($2); }
              ;

data_entry_rules: CMD_ENTER_DATA address data_list end_cmd { mon_memory_fill($2, MON_ADDR_NONE); }
                | CMD_ENTER_BIN_DATA end_cmd { printf("Not yet.\n"); fflush(stdout); }
                ;

rest_of_line: R_O_L { $$ = $1; }
            ;

opt_bankname: BANKNAME { $$ = $1; }
            | %empty { $$ = nullptr; }
            ;

filename: FILENAME { $$ = $1; }
        | error { $$ = nullptr; MON_FAIL(ERR_EXPECT_FILENAME); }
        ;

opt_mem_op: MEM_OP { $$ = $1; }
          | %empty { $$ = 2; }
          ;

register: REGISTER { $$ = mon_addr_make(mon_default_memspace, static_cast<uint16_t>($1)); }
        | memspace REGISTER { $$ = mon_addr_make($1, static_cast<uint16_t>($2)); }
        ;

reg_list: reg_list REG_ASGN_SEP reg_asgn
        | reg_asgn
        ;

reg_asgn: register EQUALS number {
              const mon_cpu_kind *kind = mon_current_cpu_kind();
              if (kind != nullptr && kind->register_set != nullptr)
                  kind->register_set(mon_addr_space($1), mon_addr_location($1), static_cast<unsigned>($3) & 0xffff);
          }
        ;

opt_count: expression { $$ = $1; }
         | %empty { $$ = -1; }
         ;

breakpt_num: d_number { $$ = $1; }
           | error { MON_FAIL(ERR_EXPECT_BRKNUM); }
           ;

opt_address: address { $$ = $1; }
           | %empty { $$ = MON_ADDR_NONE; }
           ;

address: memloc { $$ = $1; mon_address_seen(); }
       | memspace memloc { $$ = mon_addr_make($1, mon_addr_location($2)); mon_address_seen(); }
       | LABEL {
             int value = mon_label_value(MON_MEMSPACE_DEFAULT, $1);
             heap_free($1);
             if (value < 0)
                 MON_FAIL(ERR_UNDEFINED_LABEL);
             $$ = mon_addr_make(MON_MEMSPACE_DEFAULT, static_cast<uint16_t>(value));
         }
       ;

opt_memspace: memspace { $$ = $1; }
            | %empty { $$ = MON_MEMSPACE_DEFAULT; }
            ;

memspace: MEM_COMP { $$ = MON_MEMSPACE_COMPUTER; }
        | MEM_DISK8 { $$ = MON_MEMSPACE_DRIVE8; }
        | MEM_DISK9 { $$ = MON_MEMSPACE_DRIVE9; }
        ;

memloc: memaddr {
            if ($1 > 0xffff)
                MON_FAIL(ERR_ADDR_TOO_BIG);
            $$ = $1;
        }
      ;

memaddr: number { $$ = static_cast<uint32_t>($1); }
       ;

expression: expression '+' expression { $$ = mon_wrap(static_cast<int64_t>($1) + $3); }
          | expression '-' expression { $$ = mon_wrap(static_cast<int64_t>($1) - $3); }
          | expression '*' expression { $$ = mon_wrap(static_cast<int64_t>($1) * $3); }
          | expression '/' expression { $$ = mon_divide($1, $3); }
          | '(' expression ')' { $$ = $2; }
          | '(' expression error { MON_FAIL(ERR_MISSING_CLOSE_PAREN); }
          | value { $$ = $1; }
          ;

cond_expr: cond_expr COMPARE_OP cond_expr { $$ = mon_condition_new_node($2, $1, $3); }
         | cond_expr COMPARE_OP error { mon_condition_free($1); $$ = nullptr; MON_FAIL(ERR_INCOMPLETE_COMPARE_OP); }
         | L_PAREN cond_expr R_PAREN { $$ = $2; $$->parenthesised = 1; }
         | L_PAREN cond_expr error { mon_condition_free($2); $$ = nullptr; MON_FAIL(ERR_MISSING_CLOSE_PAREN); }
         | compare_operand { $$ = $1; }
         ;

compare_operand: register { $$ = mon_condition_new_leaf(0, $1, 1); }
               | number { $$ = mon_condition_new_leaf($1, 0, 0); }
               ;

data_list: data_list data_element
         | data_element
         ;

data_element: number { mon_data_append_number($1); }
            | STRING { mon_data_append_string($1); heap_free($1); }
            ;

value: number { $$ = $1; }
     | register { $$ = static_cast<int>(mon_register_value($1)); }
     ;

d_number: D_NUMBER { $$ = $1; }
        | B_NUMBER_GUESS { $$ = mon_lex_number_base($1, 10); heap_free($1); }
        | O_NUMBER_GUESS { $$ = mon_lex_number_base($1, 10); heap_free($1); }
        | D_NUMBER_GUESS { $$ = mon_lex_number_base($1, 10); heap_free($1); }
        ;

guess_default: B_NUMBER_GUESS { $$ = mon_number_guess_convert(B_NUMBER_GUESS, $1); heap_free($1); }
             | O_NUMBER_GUESS { $$ = mon_number_guess_convert(O_NUMBER_GUESS, $1); heap_free($1); }
             | D_NUMBER_GUESS { $$ = mon_number_guess_convert(D_NUMBER_GUESS, $1); heap_free($1); }
             ;

number: H_NUMBER { $$ = $1; }
      | D_NUMBER { $$ = $1; }
      | O_NUMBER { $$ = $1; }
      | B_NUMBER { $$ = $1; }
      | guess_default { $$ = $1; }
      ;

assembly_instr_list: assembly_instr_list INST_SEP assembly_instruction
                   | assembly_instruction INST_SEP assembly_instruction
                   | assembly_instruction INST_SEP
                   ;

assembly_instruction: OPCODE asm_operand_mode { mon_assemble($1, $2); heap_free($1); }
                    ;

post_assemble: assembly_instruction
             | assembly_instr_list { mon_asm_mode = 0; }
             ;

asm_operand_mode: ARG_IMMEDIATE number { $$ = mon_operand($2 > 0xff ? 18 : 2, $2); }
                | number { $$ = mon_operand($1 > 0xff ? 6 : 3, $1); }
                | number COMMA REG_X { $$ = mon_operand($1 > 0xff ? 7 : 4, $1); }
                | number COMMA REG_Y { $$ = mon_operand($1 > 0xff ? 8 : 5, $1); }
                | L_PAREN number R_PAREN { $$ = mon_operand(9, $2); }
                | L_PAREN number COMMA REG_X R_PAREN { $$ = mon_operand(10, $2); }
                | L_PAREN number R_PAREN COMMA REG_Y { $$ = mon_operand(11, $2); }
                | L_PAREN REG_BC R_PAREN { $$ = mon_operand(36, 0); }
                | L_PAREN REG_DE R_PAREN { $$ = mon_operand(37, 0); }
                | L_PAREN REG_HL R_PAREN { $$ = mon_operand(38, 0); }
                | L_PAREN REG_IX R_PAREN { $$ = mon_operand(39, 0); }
                | L_PAREN REG_IY R_PAREN { $$ = mon_operand(40, 0); }
                | L_PAREN REG_SP R_PAREN { $$ = mon_operand(41, 0); }
                | L_PAREN number R_PAREN COMMA REG_A { $$ = mon_operand(13, $2); }
                | L_PAREN number R_PAREN COMMA REG_HL { $$ = mon_operand(14, $2); }
                | L_PAREN number R_PAREN COMMA REG_IX { $$ = mon_operand(15, $2); }
                | L_PAREN number R_PAREN COMMA REG_IY { $$ = mon_operand(16, $2); }
                | %empty { $$ = mon_operand(0, 0); }
                | REG_A { $$ = mon_operand(1, 0); }
                | REG_B { $$ = mon_operand(19, 0); }
                | REG_C { $$ = mon_operand(20, 0); }
                | REG_D { $$ = mon_operand(21, 0); }
                | REG_E { $$ = mon_operand(22, 0); }
                | REG_H { $$ = mon_operand(23, 0); }
                | REG_IXH { $$ = mon_operand(24, 0); }
                | REG_IYH { $$ = mon_operand(25, 0); }
                | REG_L { $$ = mon_operand(26, 0); }
                | REG_IXL { $$ = mon_operand(27, 0); }
                | REG_IYL { $$ = mon_operand(28, 0); }
                | REG_AF { $$ = mon_operand(29, 0); }
                | REG_BC { $$ = mon_operand(30, 0); }
                | REG_DE { $$ = mon_operand(31, 0); }
                | REG_HL { $$ = mon_operand(32, 0); }
                | REG_IX { $$ = mon_operand(33, 0); }
                | REG_IY { $$ = mon_operand(34, 0); }
                | REG_SP { $$ = mon_operand(35, 0); }
                ;

%%

static void mon_yyerror(const char *)
{
    fprintf(stderr, "ERR:%s\n", "parse error");
}

int mon_parse(void)
{
    mon_parse_code = 0;
    int result = mon_yyparse();
    if (result == 0)
        return 0;
    return mon_parse_code != 0 ? mon_parse_code : ERR_ILLEGAL_INPUT;
}
