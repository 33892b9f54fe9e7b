// mon_disasm.cpp - the disassembler: one instruction as a text line, with
// label names of the computer's space in operands; and the d command.

#include "monitor/mon_disasm.h"

#include <cstdio>
#include <cstring>

#include "core/heap_string.h"
#include "monitor/mon_cpu6502.h"
#include "monitor/mon_label.h"

namespace {

// Builds each instruction line in one static buffer: the byte columns and mnemonic are written
// first, then the operand is appended, so the order of these steps matters. mon_disasm_format is
// the core; the two printing functions and the view's line function read four bytes from memory
// and pass them to it. The returned pointer refers to the shared buffer, so a caller must print or
// copy the text before formatting another instruction.
char mon_disasm_buffer[128];

const mon_opcode_entry mon_unknown_opcode = {"???", MON_MODE_IMPLIED};

// Appends to the line.
void mon_disasm_add(const char *format, const char *text)
{
    // The old length is always below the buffer size, so at least the terminator's place is left
    // and a long label is cut off instead of running past the end.
    size_t used = strlen(mon_disasm_buffer);
    snprintf(mon_disasm_buffer + used, sizeof mon_disasm_buffer - used, format, text);
}

void mon_disasm_add_number(const char *format, unsigned value)
{
    size_t used = strlen(mon_disasm_buffer);
    snprintf(mon_disasm_buffer + used, sizeof mon_disasm_buffer - used, format, value);
}

// The operand of a mode with a label form: the label's form when the
// computer space has a label at the value.
void mon_disasm_operand(const char *plain, const char *labelled, unsigned value)
{
    // The lookup uses the computer's space even when a drive's code is shown. With a label "table"
    // at $C000, an absolute,X operand reads "table,X"; without one it reads "$C000,X".
    const char *label = mon_label_at(MON_MEMSPACE_COMPUTER, static_cast<uint16_t>(value));
    if (label != nullptr)
        mon_disasm_add(labelled, label);
    else
        mon_disasm_add_number(plain, value);
}

} // namespace

const char *mon_disasm_format(int memspace, uint16_t address, uint8_t b0, uint8_t b1,
                              uint8_t b2, uint8_t b3, int hex, int *length)
{
    const mon_cpu_kind *kind = mon_current_cpu_kind();
    const mon_opcode_entry *entry = kind != nullptr && kind->opcode_info != nullptr
                                        ? kind->opcode_info(b0, b1, b2)
                                        : &mon_unknown_opcode;
    int len = kind != nullptr && kind->mode_length != nullptr ? kind->mode_length(entry->mode) : 1;
    // The padding shrinks as bytes are added, so instructions of one to three bytes all start
    // their mnemonic after 11 characters.
    switch (len) {
    case 1: snprintf(mon_disasm_buffer, sizeof mon_disasm_buffer, "%02X         %s", b0, entry->mnemonic); break;
    case 2: snprintf(mon_disasm_buffer, sizeof mon_disasm_buffer, "%02X %02X      %s", b0, b1, entry->mnemonic); break;
    case 3:
        snprintf(mon_disasm_buffer, sizeof mon_disasm_buffer, "%02X %02X %02X   %s", b0, b1, b2,
                 entry->mnemonic);
        break;
    case 4:
        snprintf(mon_disasm_buffer, sizeof mon_disasm_buffer, "%02X %02X %02X %02X %s", b0, b1, b2,
                 b3, entry->mnemonic);
        break;
    default:
        mon_printf("Invalid opcode length: %d\n", len);
        snprintf(mon_disasm_buffer, sizeof mon_disasm_buffer, "            %s", entry->mnemonic);
        break;
    }
    // Two-byte operands are stored low byte first: 4C 00 C0 gives nn = $00 and nnnn = $C000.
    unsigned nn = b1, nnnn = static_cast<unsigned>(b1 | (b2 << 8));
    switch (entry->mode) {
    case MON_MODE_IMPLIED: break;
    case MON_MODE_ACCUMULATOR: mon_disasm_add("%s", " A"); break;
    case MON_MODE_IMMEDIATE: mon_disasm_add_number(" #$%02X", nn); break;
    case MON_MODE_ZERO_PAGE: mon_disasm_add_number(" $%02X", nn); break;
    case MON_MODE_ZERO_PAGE_X: mon_disasm_operand(" $%02X,X", " %s,X", nn); break;
    case MON_MODE_ZERO_PAGE_Y: mon_disasm_operand(" $%02X,Y", " %s,Y", nn); break;
    case MON_MODE_ABSOLUTE: {
        const char *label = mon_label_at(MON_MEMSPACE_COMPUTER, static_cast<uint16_t>(nnnn));
        // Catches the high byte of a two-byte variable: with a label "ptr" at $0334, operand $0335
        // prints as "ptr+1". A label at the exact address wins. For operand 0 the cast wraps the
        // lookup to $FFFF.
        const char *before = mon_label_at(MON_MEMSPACE_COMPUTER, static_cast<uint16_t>(nnnn - 1));
        if (label != nullptr)
            mon_disasm_add(" %s", label);
        else if (before != nullptr)
            mon_disasm_add(" %s+1", before);
        else
            mon_disasm_add_number(" $%04X", nnnn);
        break;
    }
    case MON_MODE_ABSOLUTE_X: mon_disasm_operand(" $%04X,X", " %s,X", nnnn); break;
    case MON_MODE_ABSOLUTE_Y: mon_disasm_operand(" $%04X,Y", " %s,Y", nnnn); break;
    case MON_MODE_INDIRECT: mon_disasm_operand(" ($%04X)", " (%s)", nnnn); break;
    case MON_MODE_INDIRECT_X: mon_disasm_operand(" ($%02X,X)", " (%s,X)", nn); break;
    case MON_MODE_INDIRECT_Y: mon_disasm_operand(" ($%02X),Y", " (%s),Y", nn); break;
    case MON_MODE_RELATIVE: {
        // A branch offset is signed and counts from the next instruction, hence the 2. At $1000 an
        // offset byte of $FE is -2, so the target is $1000 itself; the cast wraps results at 64K.
        unsigned target = static_cast<uint16_t>(address + 2 + static_cast<int8_t>(b1));
        mon_disasm_operand(" $%04X", " %s", target);
        break;
    }
    default: break;
    }
    *length = len;
    return mon_disasm_buffer;
}

int mon_disassemble_instruction(mon_space_addr address)
{
    mon_addr_default_space(&address);
    int space = mon_addr_space(address);
    uint16_t at = mon_addr_location(address);
    // The length is known only after decoding, so four bytes are always fetched; near $FFFF the
    // addresses wrap to 0.
    uint8_t bytes[4];
    for (int i = 0; i < 4; i++)
        bytes[i] = mon_mem_read(space, static_cast<uint16_t>(at + i));
    const char *label = mon_label_at(space, at);
    if (label != nullptr)
        mon_printf(".%s:%04x   %s:\n", mon_memspace_prefix(space), at, label);
    int length = 1;
    const char *text = mon_disasm_format(space, at, bytes[0], bytes[1], bytes[2], bytes[3], 1, &length);
    mon_printf(".%s:%04x   %s\n", mon_memspace_prefix(space), at, text);
    return length;
}

void mon_disassemble_range(mon_space_addr start, mon_space_addr end)
{
    int length = mon_range_resolve(&start, &end, 0, 40);
    int space = mon_addr_space(start);
    mon_dot_address[space] = start;
    int done = 0;
    // The count is of bytes, and an instruction that starts at offset length is still printed
    // whole. With length 40 and three-byte instructions, the starts are 0, 3, up to 39, so 14 are
    // printed. The dot address ends just past the last one.
    while (done <= length && !mon_break_flag) {
        int n = mon_disassemble_instruction(mon_dot_address[space]);
        mon_addr_advance(&mon_dot_address[space], n);
        done += n;
    }
}

char *mon_disasm_line_text(int memspace, uint16_t address, int hex, int *length, int *label_state)
{
    const char *label = mon_label_at(memspace, address);
    // A labelled address takes two calls: the first returns the label with length 0, so a caller
    // adding the length stays in place, and the second sees the state set, returns the instruction
    // and clears it.
    if (!*label_state && label != nullptr) {
        *label_state = 1;
        *length = 0;
        return string_format("%s:", label);
    }
    *label_state = 0;
    uint8_t bytes[4];
    for (int i = 0; i < 4; i++)
        bytes[i] = mon_mem_read(memspace, static_cast<uint16_t>(address + i));
    const char *text = mon_disasm_format(memspace, address, bytes[0], bytes[1], bytes[2], bytes[3], hex, length);
    // The empty string in a ten-wide field pads the line with ten blanks.
    return string_format("%04X: %s%10s", address, text, "");
}
