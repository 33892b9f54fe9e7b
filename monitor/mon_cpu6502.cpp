// mon_cpu6502.cpp - the 6502 family: the opcode table, register access and
// printing, and the one-line assembler.

#include "monitor/mon_cpu6502.h"

#include <strings.h>

#include <cstring>

#include <cstdio>

#include "core/heap_string.h"
#include "monitor/mon_dasm_view.h"
#include "monitor/mon_hooks.h"

namespace {

// The row number is the opcode byte, so the order of the rows is the data: moving one changes both
// what mon_cpu6502_opcode_info reports and what the assembler writes. Several opcodes may share a
// mnemonic and mode, as $02 and $12 do with JAM.
const mon_opcode_entry mon_opcodes[256] = {
    {"BRK", MON_MODE_IMPLIED}, {"ORA", MON_MODE_INDIRECT_X}, {"JAM", MON_MODE_IMPLIED}, {"SLO", MON_MODE_INDIRECT_X},
    {"NOOP", MON_MODE_ZERO_PAGE}, {"ORA", MON_MODE_ZERO_PAGE}, {"ASL", MON_MODE_ZERO_PAGE}, {"SLO", MON_MODE_ZERO_PAGE},
    {"PHP", MON_MODE_IMPLIED}, {"ORA", MON_MODE_IMMEDIATE}, {"ASL", MON_MODE_ACCUMULATOR}, {"ANC", MON_MODE_IMMEDIATE},
    {"NOOP", MON_MODE_ABSOLUTE}, {"ORA", MON_MODE_ABSOLUTE}, {"ASL", MON_MODE_ABSOLUTE}, {"SLO", MON_MODE_ABSOLUTE},
    {"BPL", MON_MODE_RELATIVE}, {"ORA", MON_MODE_INDIRECT_Y}, {"JAM", MON_MODE_IMPLIED}, {"SLO", MON_MODE_INDIRECT_Y},
    {"NOOP", MON_MODE_ZERO_PAGE_X}, {"ORA", MON_MODE_ZERO_PAGE_X}, {"ASL", MON_MODE_ZERO_PAGE_X}, {"SLO", MON_MODE_ZERO_PAGE_X},
    {"CLC", MON_MODE_IMPLIED}, {"ORA", MON_MODE_ABSOLUTE_Y}, {"NOOP", MON_MODE_IMPLIED}, {"SLO", MON_MODE_ABSOLUTE_Y},
    {"NOOP", MON_MODE_ABSOLUTE_X}, {"ORA", MON_MODE_ABSOLUTE_X}, {"ASL", MON_MODE_ABSOLUTE_X}, {"SLO", MON_MODE_ABSOLUTE_X},
    {"JSR", MON_MODE_ABSOLUTE}, {"AND", MON_MODE_INDIRECT_X}, {"JAM", MON_MODE_IMPLIED}, {"RLA", MON_MODE_INDIRECT_X},
    {"BIT", MON_MODE_ZERO_PAGE}, {"AND", MON_MODE_ZERO_PAGE}, {"ROL", MON_MODE_ZERO_PAGE}, {"RLA", MON_MODE_ZERO_PAGE},
    {"PLP", MON_MODE_IMPLIED}, {"AND", MON_MODE_IMMEDIATE}, {"ROL", MON_MODE_ACCUMULATOR}, {"ANC", MON_MODE_IMMEDIATE},
    {"BIT", MON_MODE_ABSOLUTE}, {"AND", MON_MODE_ABSOLUTE}, {"ROL", MON_MODE_ABSOLUTE}, {"RLA", MON_MODE_ABSOLUTE},
    {"BMI", MON_MODE_RELATIVE}, {"AND", MON_MODE_INDIRECT_Y}, {"JAM", MON_MODE_IMPLIED}, {"RLA", MON_MODE_INDIRECT_Y},
    {"NOOP", MON_MODE_ZERO_PAGE_X}, {"AND", MON_MODE_ZERO_PAGE_X}, {"ROL", MON_MODE_ZERO_PAGE_X}, {"RLA", MON_MODE_ZERO_PAGE_X},
    {"SEC", MON_MODE_IMPLIED}, {"AND", MON_MODE_ABSOLUTE_Y}, {"NOOP", MON_MODE_IMPLIED}, {"RLA", MON_MODE_ABSOLUTE_Y},
    {"NOOP", MON_MODE_ABSOLUTE_X}, {"AND", MON_MODE_ABSOLUTE_X}, {"ROL", MON_MODE_ABSOLUTE_X}, {"RLA", MON_MODE_ABSOLUTE_X},
    {"RTI", MON_MODE_IMPLIED}, {"EOR", MON_MODE_INDIRECT_X}, {"JAM", MON_MODE_IMPLIED}, {"SRE", MON_MODE_INDIRECT_X},
    {"NOOP", MON_MODE_ZERO_PAGE}, {"EOR", MON_MODE_ZERO_PAGE}, {"LSR", MON_MODE_ZERO_PAGE}, {"SRE", MON_MODE_ZERO_PAGE},
    {"PHA", MON_MODE_IMPLIED}, {"EOR", MON_MODE_IMMEDIATE}, {"LSR", MON_MODE_ACCUMULATOR}, {"ASR", MON_MODE_IMMEDIATE},
    {"JMP", MON_MODE_ABSOLUTE}, {"EOR", MON_MODE_ABSOLUTE}, {"LSR", MON_MODE_ABSOLUTE}, {"SRE", MON_MODE_ABSOLUTE},
    {"BVC", MON_MODE_RELATIVE}, {"EOR", MON_MODE_INDIRECT_Y}, {"JAM", MON_MODE_IMPLIED}, {"SRE", MON_MODE_INDIRECT_Y},
    {"NOOP", MON_MODE_ZERO_PAGE_X}, {"EOR", MON_MODE_ZERO_PAGE_X}, {"LSR", MON_MODE_ZERO_PAGE_X}, {"SRE", MON_MODE_ZERO_PAGE_X},
    {"CLI", MON_MODE_IMPLIED}, {"EOR", MON_MODE_ABSOLUTE_Y}, {"NOOP", MON_MODE_IMPLIED}, {"SRE", MON_MODE_ABSOLUTE_Y},
    {"NOOP", MON_MODE_ABSOLUTE_X}, {"EOR", MON_MODE_ABSOLUTE_X}, {"LSR", MON_MODE_ABSOLUTE_X}, {"SRE", MON_MODE_ABSOLUTE_X},
    {"RTS", MON_MODE_IMPLIED}, {"ADC", MON_MODE_INDIRECT_X}, {"JAM", MON_MODE_IMPLIED}, {"RRA", MON_MODE_INDIRECT_X},
    {"NOOP", MON_MODE_ZERO_PAGE}, {"ADC", MON_MODE_ZERO_PAGE}, {"ROR", MON_MODE_ZERO_PAGE}, {"RRA", MON_MODE_ZERO_PAGE},
    {"PLA", MON_MODE_IMPLIED}, {"ADC", MON_MODE_IMMEDIATE}, {"ROR", MON_MODE_ACCUMULATOR}, {"ARR", MON_MODE_IMMEDIATE},
    {"JMP", MON_MODE_INDIRECT}, {"ADC", MON_MODE_ABSOLUTE}, {"ROR", MON_MODE_ABSOLUTE}, {"RRA", MON_MODE_ABSOLUTE},
    {"BVS", MON_MODE_RELATIVE}, {"ADC", MON_MODE_INDIRECT_Y}, {"JAM", MON_MODE_IMPLIED}, {"RRA", MON_MODE_INDIRECT_Y},
    {"NOOP", MON_MODE_ZERO_PAGE_X}, {"ADC", MON_MODE_ZERO_PAGE_X}, {"ROR", MON_MODE_ZERO_PAGE_X}, {"RRA", MON_MODE_ZERO_PAGE_X},
    {"SEI", MON_MODE_IMPLIED}, {"ADC", MON_MODE_ABSOLUTE_Y}, {"NOOP", MON_MODE_IMPLIED}, {"RRA", MON_MODE_ABSOLUTE_Y},
    {"NOOP", MON_MODE_ABSOLUTE_X}, {"ADC", MON_MODE_ABSOLUTE_X}, {"ROR", MON_MODE_ABSOLUTE_X}, {"RRA", MON_MODE_ABSOLUTE_X},
    {"NOOP", MON_MODE_IMMEDIATE}, {"STA", MON_MODE_INDIRECT_X}, {"NOOP", MON_MODE_IMMEDIATE}, {"SAX", MON_MODE_INDIRECT_X},
    {"STY", MON_MODE_ZERO_PAGE}, {"STA", MON_MODE_ZERO_PAGE}, {"STX", MON_MODE_ZERO_PAGE}, {"SAX", MON_MODE_ZERO_PAGE},
    {"DEY", MON_MODE_IMPLIED}, {"NOOP", MON_MODE_IMMEDIATE}, {"TXA", MON_MODE_IMPLIED}, {"ANE", MON_MODE_IMMEDIATE},
    {"STY", MON_MODE_ABSOLUTE}, {"STA", MON_MODE_ABSOLUTE}, {"STX", MON_MODE_ABSOLUTE}, {"SAX", MON_MODE_ABSOLUTE},
    {"BCC", MON_MODE_RELATIVE}, {"STA", MON_MODE_INDIRECT_Y}, {"JAM", MON_MODE_IMPLIED}, {"SHA", MON_MODE_INDIRECT_Y},
    {"STY", MON_MODE_ZERO_PAGE_X}, {"STA", MON_MODE_ZERO_PAGE_X}, {"STX", MON_MODE_ZERO_PAGE_Y}, {"SAX", MON_MODE_ZERO_PAGE_Y},
    {"TYA", MON_MODE_IMPLIED}, {"STA", MON_MODE_ABSOLUTE_Y}, {"TXS", MON_MODE_IMPLIED}, {"SHS", MON_MODE_ABSOLUTE_Y},
    {"SHY", MON_MODE_ABSOLUTE_X}, {"STA", MON_MODE_ABSOLUTE_X}, {"SHX", MON_MODE_ABSOLUTE_Y}, {"SHA", MON_MODE_ABSOLUTE_Y},
    {"LDY", MON_MODE_IMMEDIATE}, {"LDA", MON_MODE_INDIRECT_X}, {"LDX", MON_MODE_IMMEDIATE}, {"LAX", MON_MODE_INDIRECT_X},
    {"LDY", MON_MODE_ZERO_PAGE}, {"LDA", MON_MODE_ZERO_PAGE}, {"LDX", MON_MODE_ZERO_PAGE}, {"LAX", MON_MODE_ZERO_PAGE},
    {"TAY", MON_MODE_IMPLIED}, {"LDA", MON_MODE_IMMEDIATE}, {"TAX", MON_MODE_IMPLIED}, {"LXA", MON_MODE_IMMEDIATE},
    {"LDY", MON_MODE_ABSOLUTE}, {"LDA", MON_MODE_ABSOLUTE}, {"LDX", MON_MODE_ABSOLUTE}, {"LAX", MON_MODE_ABSOLUTE},
    {"BCS", MON_MODE_RELATIVE}, {"LDA", MON_MODE_INDIRECT_Y}, {"JAM", MON_MODE_IMPLIED}, {"LAX", MON_MODE_INDIRECT_Y},
    {"LDY", MON_MODE_ZERO_PAGE_X}, {"LDA", MON_MODE_ZERO_PAGE_X}, {"LDX", MON_MODE_ZERO_PAGE_Y}, {"LAX", MON_MODE_ZERO_PAGE_Y},
    {"CLV", MON_MODE_IMPLIED}, {"LDA", MON_MODE_ABSOLUTE_Y}, {"TSX", MON_MODE_IMPLIED}, {"LAS", MON_MODE_ABSOLUTE_Y},
    {"LDY", MON_MODE_ABSOLUTE_X}, {"LDA", MON_MODE_ABSOLUTE_X}, {"LDX", MON_MODE_ABSOLUTE_Y}, {"LAX", MON_MODE_ABSOLUTE_Y},
    {"CPY", MON_MODE_IMMEDIATE}, {"CMP", MON_MODE_INDIRECT_X}, {"NOOP", MON_MODE_IMMEDIATE}, {"DCP", MON_MODE_INDIRECT_X},
    {"CPY", MON_MODE_ZERO_PAGE}, {"CMP", MON_MODE_ZERO_PAGE}, {"DEC", MON_MODE_ZERO_PAGE}, {"DCP", MON_MODE_ZERO_PAGE},
    {"INY", MON_MODE_IMPLIED}, {"CMP", MON_MODE_IMMEDIATE}, {"DEX", MON_MODE_IMPLIED}, {"SBX", MON_MODE_IMMEDIATE},
    {"CPY", MON_MODE_ABSOLUTE}, {"CMP", MON_MODE_ABSOLUTE}, {"DEC", MON_MODE_ABSOLUTE}, {"DCP", MON_MODE_ABSOLUTE},
    {"BNE", MON_MODE_RELATIVE}, {"CMP", MON_MODE_INDIRECT_Y}, {"JAM", MON_MODE_IMPLIED}, {"DCP", MON_MODE_INDIRECT_Y},
    {"NOOP", MON_MODE_ZERO_PAGE_X}, {"CMP", MON_MODE_ZERO_PAGE_X}, {"DEC", MON_MODE_ZERO_PAGE_X}, {"DCP", MON_MODE_ZERO_PAGE_X},
    {"CLD", MON_MODE_IMPLIED}, {"CMP", MON_MODE_ABSOLUTE_Y}, {"NOOP", MON_MODE_IMPLIED}, {"DCP", MON_MODE_ABSOLUTE_Y},
    {"NOOP", MON_MODE_ABSOLUTE_X}, {"CMP", MON_MODE_ABSOLUTE_X}, {"DEC", MON_MODE_ABSOLUTE_X}, {"DCP", MON_MODE_ABSOLUTE_X},
    {"CPX", MON_MODE_IMMEDIATE}, {"SBC", MON_MODE_INDIRECT_X}, {"NOOP", MON_MODE_IMMEDIATE}, {"ISB", MON_MODE_INDIRECT_X},
    {"CPX", MON_MODE_ZERO_PAGE}, {"SBC", MON_MODE_ZERO_PAGE}, {"INC", MON_MODE_ZERO_PAGE}, {"ISB", MON_MODE_ZERO_PAGE},
    {"INX", MON_MODE_IMPLIED}, {"SBC", MON_MODE_IMMEDIATE}, {"NOP", MON_MODE_IMPLIED}, {"USBC", MON_MODE_IMMEDIATE},
    {"CPX", MON_MODE_ABSOLUTE}, {"SBC", MON_MODE_ABSOLUTE}, {"INC", MON_MODE_ABSOLUTE}, {"ISB", MON_MODE_ABSOLUTE},
    {"BEQ", MON_MODE_RELATIVE}, {"SBC", MON_MODE_INDIRECT_Y}, {"JAM", MON_MODE_IMPLIED}, {"ISB", MON_MODE_INDIRECT_Y},
    {"NOOP", MON_MODE_ZERO_PAGE_X}, {"SBC", MON_MODE_ZERO_PAGE_X}, {"INC", MON_MODE_ZERO_PAGE_X}, {"ISB", MON_MODE_ZERO_PAGE_X},
    {"SED", MON_MODE_IMPLIED}, {"SBC", MON_MODE_ABSOLUTE_Y}, {"NOOP", MON_MODE_IMPLIED}, {"ISB", MON_MODE_ABSOLUTE_Y},
    {"NOOP", MON_MODE_ABSOLUTE_X}, {"SBC", MON_MODE_ABSOLUTE_X}, {"INC", MON_MODE_ABSOLUTE_X}, {"ISB", MON_MODE_ABSOLUTE_X},
};

// Indexed by the MON_MODE_ values in their enum order, so a new mode needs its length at the same
// position. The lengths count the opcode byte: immediate is 2, absolute is 3.
constexpr int mon_mode_lengths[13] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 2, 2, 2};

// The register record of a space that can be used, or null.
cpu6510_registers *mon_cpu6502_registers(int memspace)
{
    // A drive's space counts only when mon_drive_space_check accepts its unit number, 8 or 9.
    // Spaces other than the computer and these two drives are turned away before mon_interfaces is
    // indexed.
    if (memspace == MON_MEMSPACE_DRIVE8 || memspace == MON_MEMSPACE_DRIVE9) {
        if (!mon_drive_space_check(memspace == MON_MEMSPACE_DRIVE8 ? 8 : 9))
            return nullptr;
    } else if (memspace != MON_MEMSPACE_COMPUTER) {
        return nullptr;
    }
    mon_cpu_interface *cpu = mon_interfaces[memspace];
    return cpu != nullptr ? cpu->registers : nullptr;
}

// The negative and zero flags are not read from p but worked out from two separate fields: bit 7
// of n is the sign, and z equal to 0 means the zero flag is set. With n = $80, z = 0 and p = $04
// the result is $86. Any sign or zero bit left in p is masked out first, so that stale copies
// cannot show.
uint8_t mon_cpu6502_status(const cpu6510_registers &r)
{
    return static_cast<uint8_t>((r.n & 0x80) | (r.z == 0 ? P_ZERO : 0) | (r.p & ~(P_SIGN | P_ZERO)));
}

// True only for the computer's space, and only when its interface supplies line_cycle;
// mon_cpu6502_reg_print relies on this before it calls through that pointer.
bool mon_raster_slot(int memspace)
{
    mon_cpu_interface *cpu = mon_interfaces[MON_MEMSPACE_COMPUTER];
    return memspace == MON_MEMSPACE_COMPUTER && cpu != nullptr && cpu->line_cycle != nullptr;
}

} // namespace

// The opcode byte alone decides the row here, so the two following bytes are ignored; they are in
// the signature because the function is stored in the mon_cpu_kind record. A uint8_t cannot index
// past the 256 rows.
const mon_opcode_entry *mon_cpu6502_opcode_info(uint8_t opcode, uint8_t, uint8_t)
{
    return &mon_opcodes[opcode];
}

// A mode outside the enum counts as one byte, so the result is at least 1 and an address advanced
// by it makes progress.
int mon_cpu6502_mode_length(int mode)
{
    return mode >= 0 && mode <= MON_MODE_RELATIVE ? mon_mode_lengths[mode] : 1;
}

// Returns 0 both for a register that holds 0 and when the space has no usable record or the
// register number is unknown; a caller cannot tell these apart.
unsigned mon_cpu6502_reg_get(int memspace, int reg)
{
    cpu6510_registers *r = mon_cpu6502_registers(memspace);
    if (r == nullptr)
        return 0;
    switch (reg) {
    case MON_REG_A: return r->a;
    case MON_REG_X: return r->x;
    case MON_REG_Y: return r->y;
    case MON_REG_PC: return r->pc & 0xffff;
    case MON_REG_SP: return r->sp;
    // The status has to be put together from several fields, so r->p alone would give the wrong
    // sign and zero flags.
    case MON_REG_STATUS: return mon_cpu6502_status(*r);
    default: return 0;
    }
}

// Values are cut to the register's width without a message: $123 stored in A becomes $23. Without
// a usable register record nothing is stored and no change is noted.
void mon_cpu6502_reg_set(int memspace, int reg, unsigned value)
{
    cpu6510_registers *r = mon_cpu6502_registers(memspace);
    if (r == nullptr)
        return;
    switch (reg) {
    case MON_REG_A: r->a = static_cast<uint8_t>(value); break;
    case MON_REG_X: r->x = static_cast<uint8_t>(value); break;
    case MON_REG_Y: r->y = static_cast<uint8_t>(value); break;
    case MON_REG_SP: r->sp = static_cast<uint8_t>(value); break;
    case MON_REG_PC: {
        r->pc = value & 0xffff;
        mon_cpu_interface *cpu = mon_interfaces[memspace];
        // The interface cannot be null here, because mon_cpu6502_registers has just found the
        // register record through it. Only a drive's processor is told about the new program
        // counter; for the computer the stored value is all that changes.
        if (memspace != MON_MEMSPACE_COMPUTER && cpu->pc_changed != nullptr)
            cpu->pc_changed(static_cast<uint16_t>(r->pc));
        break;
    }
    default: return;
    }
    // Reached only after a register was stored, since the default case returns before it.
    mon_note_registers_changed(memspace);
}

void mon_cpu6502_reg_print(int memspace)
{
    cpu6510_registers *r = mon_cpu6502_registers(memspace);
    if (r == nullptr)
        return;
    // Decided once, so that the heading and the values below it agree on whether the raster
    // columns are there.
    bool raster = mon_raster_slot(memspace);
    mon_printf("  ADDR AC XR YR SP 00 01 NV-BDIZC");
    mon_printf(raster ? " LIN CYC\n" : "\n");
    uint8_t p = mon_cpu6502_status(*r);
    // The flag digits are the status bits from 7 down to 0, except that bit 5 is printed as a
    // fixed 1 and not taken from p. A status of $85 prints as 10100101. The 00 and 01 columns are
    // not registers but the bytes at addresses 0 and 1 of the same space.
    mon_printf(".;%04x %02x %02x %02x %02x %02x %02x %d%d%c%d%d%d%d%d", r->pc & 0xffff, r->a, r->x,
               r->y, r->sp, mon_mem_read(memspace, 0), mon_mem_read(memspace, 1), (p >> 7) & 1,
               (p >> 6) & 1, '1', (p >> 4) & 1, (p >> 3) & 1, (p >> 2) & 1, (p >> 1) & 1, p & 1);
    if (raster) {
        unsigned line = 0, cycle = 0;
        mon_interfaces[MON_MEMSPACE_COMPUTER]->line_cycle(&line, &cycle);
        mon_printf(" %03i %03i\n", line, cycle);
    } else {
        mon_printf("\n");
    }
}

// The opcode for a mnemonic and an operand mode as typed, with the mode and
// operand it is written with; -1 when there is none (or the branch is too
// far, already reported).
static int mon_asm6502_choose(const char *mnemonic, int k, int v, uint16_t at, int *mode, int *operand)
{
    // An exact form wins over a later rule's stand-in: "asl a" is the
    // accumulator form, not the zero-page form with operand $0A.
    for (int op = 0; op < 256; op++) {
        // Case is ignored, and the lowest matching opcode wins where several share a mnemonic and
        // mode: an implied "noop" becomes $1A, the first such row.
        if (strcasecmp(mon_opcodes[op].mnemonic, mnemonic) == 0 && mon_opcodes[op].mode == k) {
            *mode = k;
            *operand = v;
            return op;
        }
    }
    // The second pass runs only when no row has the typed mode, and tries to reinterpret the
    // operand. Rows are visited in opcode order, so the first row that fits a rule decides, not
    // the order of the rules.
    for (int op = 0; op < 256; op++) {
        if (strcasecmp(mon_opcodes[op].mnemonic, mnemonic) != 0)
            continue;
        int m = mon_opcodes[op].mode;
        // A bare "asl" arrives as implied, a mode ASL does not have, and becomes the accumulator
        // form $0A.
        if (k == MON_MODE_IMPLIED && m == MON_MODE_ACCUMULATOR) {
            *mode = m;
            *operand = 0;
            return op;
        }
        // Branch targets are typed as plain addresses, so they arrive as zero-page or absolute
        // operands and are turned into a displacement here.
        if ((k == MON_MODE_ZERO_PAGE || k == MON_MODE_ABSOLUTE) && m == MON_MODE_RELATIVE) {
            int offset = v - at;
            // The processor counts the displacement from the instruction after the two-byte
            // branch, so the signed byte range -128 to 127 becomes -126 to 129 from the branch
            // itself. At $C000 a target of $C010 is offset 16 and gives the operand $0E; offset
            // -126 gives $80 and 129 gives $7F.
            if (offset < -126 || offset > 129) {
                mon_printf("Branch offset too large.\n");
                // Distinct from -1, so that mon_asm6502_line does not add its own message to this
                // one.
                return -2;
            }
            *mode = m;
            *operand = (v - at - 2) & 0xff;
            return op;
        }
        // A lone "a" can also be the hexadecimal number $0A. For a mnemonic without an accumulator
        // form it is taken as that address: "lda a" becomes $A5 $0A, because the zero-page row
        // comes before the absolute one.
        if (k == MON_MODE_ACCUMULATOR && (m == MON_MODE_ZERO_PAGE || m == MON_MODE_ABSOLUTE)) {
            *mode = m;
            *operand = 0x0a;
            return op;
        }
        // Widens a short address for mnemonics that have no zero-page form: "jmp $10" becomes $4C
        // with the operand $0010. The exact pass has already taken every mnemonic that does have
        // one.
        if (k == MON_MODE_ZERO_PAGE && m == MON_MODE_ABSOLUTE) {
            *mode = m;
            *operand = v;
            return op;
        }
    }
    return -1;
}

// Assembles one instruction at mon_asm_address and returns its length, or -1 when nothing was
// written. The operand word carries the mode in its upper half and the value in its lower 16 bits:
// "lda #$05" is $00020005, which writes $A9 $05 and returns 2.
int mon_asm6502_line(const char *mnemonic, uint32_t operand_word)
{
    // The work is done on a copy, so a rejected instruction leaves mon_asm_address where it was
    // and the line can be typed again.
    mon_space_addr at = mon_asm_address;
    mon_addr_default_space(&at);
    int space = mon_addr_space(at);
    uint16_t pc = mon_addr_location(at);
    int k = static_cast<int>(operand_word >> 16), v = static_cast<int>(operand_word & 0xffff);
    int mode = 0, operand = 0;
    int op = mon_asm6502_choose(mnemonic, k, v, pc, &mode, &operand);
    // A result of -2 has already printed its message about the branch distance; only -1 still
    // needs one.
    if (op == -1)
        mon_printf("Instruction not valid.\n");
    if (op < 0)
        return -1;
    // The length comes from the mode that was chosen, not the one typed: "jmp $10" is typed as
    // zero page but takes three bytes.
    int length = mon_cpu6502_mode_length(mode);
    mon_mem_write(space, pc, static_cast<uint8_t>(op));
    // The operand is written low byte first, as the 6502 expects. The casts wrap addresses at 64K,
    // so an instruction at $FFFF continues at $0000.
    if (length > 1)
        mon_mem_write(space, static_cast<uint16_t>(pc + 1), static_cast<uint8_t>(operand));
    if (length > 2)
        mon_mem_write(space, static_cast<uint16_t>(pc + 2), static_cast<uint8_t>(operand >> 8));
    mon_addr_advance(&at, length);
    // The next assembled line follows directly after this one.
    mon_asm_address = at;
    // The range check guards the index into mon_dot_address, which moves along with the assembly
    // address for these spaces.
    if (space >= MON_MEMSPACE_COMPUTER && space <= MON_MEMSPACE_DRIVE9)
        mon_dot_address[space] = at;
    return length;
}

// The register window's list: PC, AC, XR, YR, SP, the computer's 00 and 01,
// FL and the flags as bits.
static void *mon_cpu6502_reg_view_list(int memspace)
{
    // tail points at the link to fill next, so entries are appended in display order without a
    // special case for the first one.
    mon_reg_view_entry *first = nullptr, **tail = &first;
    auto add = [&tail](const char *name, unsigned value, int width, int bits) {
        // Zeroed memory leaves next null, which ends the list after the entry added last. The
        // whole list belongs to the caller and can be released with mon_reg_view_free.
        mon_reg_view_entry *e = static_cast<mon_reg_view_entry *>(heap_alloc_zeroed(1, sizeof(mon_reg_view_entry)));
        snprintf(e->name, sizeof e->name, "%s", name);
        e->value = value;
        e->width = width;
        e->show_as_bits = bits;
        *tail = e;
        tail = &e->next;
    };
    add("PC", mon_cpu6502_reg_get(memspace, MON_REG_PC), 16, 0);
    add("AC", mon_cpu6502_reg_get(memspace, MON_REG_A), 8, 0);
    add("XR", mon_cpu6502_reg_get(memspace, MON_REG_X), 8, 0);
    add("YR", mon_cpu6502_reg_get(memspace, MON_REG_Y), 8, 0);
    add("SP", mon_cpu6502_reg_get(memspace, MON_REG_SP), 8, 0);
    // Only the computer's list shows these two bytes, which are read from memory and not from the
    // register record.
    if (memspace == MON_MEMSPACE_COMPUTER) {
        add("00", mon_mem_read(memspace, 0), 8, 0);
        add("01", mon_mem_read(memspace, 1), 8, 0);
    }
    // Bit 5 is forced on, matching the fixed 1 that mon_cpu6502_reg_print shows in that place.
    unsigned flags = mon_cpu6502_reg_get(memspace, MON_REG_STATUS) | P_UNUSED;
    add("FL", flags, 8, 0);
    // The same value as FL a second time, marked to be shown bit by bit under the flag letters.
    add("NV-BDIZC", flags, 8, 1);
    return first;
}

static void mon_cpu6502_reg_view_apply(void *list, int memspace)
{
    for (mon_reg_view_entry *e = static_cast<mon_reg_view_entry *>(list); e != nullptr; e = e->next) {
        static const struct {
            const char *name;
            int reg;
        } regs[] = {{"PC", MON_REG_PC}, {"AC", MON_REG_A}, {"XR", MON_REG_X}, {"YR", MON_REG_Y},
                    {"SP", MON_REG_SP}, {"NV-BDIZC", MON_REG_STATUS}};
        // Entries are matched by name, so these names must stay the same as those given in
        // mon_cpu6502_reg_view_list; a name found neither here nor below is passed over.
        for (auto &r : regs)
            if (strcmp(e->name, r.name) == 0)
                mon_cpu6502_reg_set(memspace, r.reg, e->value);
        // These two are memory bytes, so they go through mon_mem_write. The second character of
        // the name picks the address: "01" writes address 1.
        if (strcmp(e->name, "00") == 0 || strcmp(e->name, "01") == 0)
            mon_mem_write(memspace, e->name[1] == '0' ? 0 : 1, static_cast<uint8_t>(e->value));
    }
}

// Clears the record before filling it, so that a hook not set here is null; mon_registers_for_view
// and mon_reg_view_apply test their hooks for that.
void mon_cpu6502_fill(mon_cpu_kind *kind)
{
    *kind = mon_cpu_kind{};
    kind->kind = 0;
    kind->mode_length = mon_cpu6502_mode_length;
    kind->opcode_info = mon_cpu6502_opcode_info;
    kind->assemble = mon_asm6502_line;
    kind->register_get = mon_cpu6502_reg_get;
    kind->register_set = mon_cpu6502_reg_set;
    kind->register_print = mon_cpu6502_reg_print;
    kind->register_view_list = mon_cpu6502_reg_view_list;
    kind->register_view_apply = mon_cpu6502_reg_view_apply;
}
