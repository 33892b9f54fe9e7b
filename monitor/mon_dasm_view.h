// mon_dasm_view.h - what a disassembly window shows, independent of the
// window: the lines of one memory space from a start address, the line at
// the program counter and the lines with checkpoints, scrolling by lines
// and pages, and the breakpoint actions and menu of a clicked line. Also
// the register list of the register window.
#pragma once

#include <cstdint>

#include "monitor/mon.h"

struct mon_dasm_view {
    int memspace;
    uint16_t start, end, pc;
    int label_state;
    int page; // lines of the last production, minus one
    mon_space_addr selected;
};

// Bits of a line's flags.
constexpr int MON_DASM_LINE_PC = 1, MON_DASM_LINE_CHECKPOINT = 2, MON_DASM_LINE_ENABLED = 4;

struct mon_dasm_line {
    mon_dasm_line *next;
    int flags;
    char *text;
    int length;
};

enum { MON_DASM_LINE_UP = 1, MON_DASM_LINE_DOWN, MON_DASM_PAGE_UP, MON_DASM_PAGE_DOWN };
// Menu items of a clicked line.
constexpr int MON_DASM_MENU_SET = 1, MON_DASM_MENU_UNSET = 2, MON_DASM_MENU_ENABLE = 4,
              MON_DASM_MENU_DISABLE = 8, MON_DASM_MENU_COMPUTER = 0x10,
              MON_DASM_MENU_DRIVE8 = 0x20, MON_DASM_MENU_DRIVE9 = 0x40;

mon_dasm_view *mon_dasm_view_new(void);
void mon_dasm_view_free(mon_dasm_view *view);
// count lines from the start; the caller frees them with mon_dasm_lines_free.
mon_dasm_line *mon_dasm_view_lines(mon_dasm_view *view, int count, int page);
void mon_dasm_lines_free(mon_dasm_line *lines);
uint16_t mon_dasm_view_follow_pc(mon_dasm_view *view);
int mon_dasm_view_jump_pc(mon_dasm_view *view);
uint16_t mon_dasm_view_scroll(mon_dasm_view *view, int kind);
uint16_t mon_dasm_view_set_start(mon_dasm_view *view, uint16_t address);
void mon_dasm_view_set_memspace(mon_dasm_view *view, int memspace);
int mon_dasm_view_memspace(const mon_dasm_view *view);
// true_drives: whether the drives' processors run (the other spaces are
// offered then).
void mon_dasm_view_menu_state(mon_dasm_view *view, int row, int true_drives, int *flags,
                              int *default_item);
void mon_dasm_view_break_set(mon_dasm_view *view);
void mon_dasm_view_break_unset(mon_dasm_view *view);
void mon_dasm_view_break_enable(mon_dasm_view *view);
void mon_dasm_view_break_disable(mon_dasm_view *view);

// One register of the register window.
struct mon_reg_view_entry {
    char name[12];
    unsigned value;
    int width; // bits
    int show_as_bits;
    mon_reg_view_entry *next;
};
mon_reg_view_entry *mon_registers_for_view(int memspace);
void mon_reg_view_apply(mon_reg_view_entry *list, int memspace);
void mon_reg_view_free(mon_reg_view_entry *list);
