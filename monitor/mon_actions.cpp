// mon_actions.cpp - the small commands that have no module of their own.

#include "monitor/mon_actions.h"

#include <strings.h>
#include <unistd.h>

#include "core/charset.h"
#include "machine/c64mem.h"
#include "machine/c64snapshot.h"
#include "machine/kbdbuf.h"
#include "monitor/mon_memory.h"

// Carries out small monitor commands, each as a short lookup in shared monitor state followed by
// printed text or one change of state. Bank, io and screen go through the CPU interface of a
// memory space, while goto and registers go through the current CPU kind. Interfaces and callbacks
// may be null, so they are tested before use. The current bank and default memory space set by one
// command steer later ones, and goto leaves the monitor only by setting mon_exit_request.
void mon_bank_command(int memspace, const char *name)
{
    if (memspace == MON_MEMSPACE_DEFAULT)
        memspace = mon_default_memspace;
    mon_cpu_interface *cpu = memspace >= 0 && memspace < MON_MEMSPACE_COUNT ? mon_interfaces[memspace] : nullptr;
    if (cpu == nullptr || cpu->bank_names == nullptr) {
        mon_printf("Banks not available in this memspace\n");
        return;
    }
    if (name != nullptr) {
        // A space without a name lookup counts as not knowing the name; in both cases the current
        // bank stays as it was.
        int bank = cpu->bank_from_name != nullptr ? cpu->bank_from_name(name) : -1;
        if (bank < 0)
            mon_printf("Unknown bank name `%s'\n", name);
        else
            cpu->current_bank = bank;
        return;
    }
    mon_printf("Available banks (some may be equivalent to others):\n");
    for (const char **names = cpu->bank_names(); names != nullptr && *names != nullptr; names++)
        mon_printf("%s\t", *names);
    mon_printf("\n");
}

void mon_jump(mon_space_addr address)
{
    // The default space has to be filled in first, because the register write below takes its
    // space from the address.
    mon_addr_default_space(&address);
    const mon_cpu_kind *kind = mon_current_cpu_kind();
    if (kind != nullptr && kind->register_set != nullptr)
        kind->register_set(mon_addr_space(address), MON_REG_PC, mon_addr_location(address));
    mon_exit_request = MON_EXIT_RESUME;
}

void mon_io_show(void)
{
    mon_cpu_interface *cpu = mon_interfaces[mon_default_memspace];
    if (cpu == nullptr || cpu->io_areas == nullptr)
        return;
    mon_io_area *areas = cpu->io_areas();
    for (mon_io_area *a = areas; a != nullptr && !mon_break_flag; a = a->next) {
        mon_printf("%s:\n", a->name);
        mon_memory_display(MON_RADIX_HEX, mon_addr_make(mon_default_memspace, a->start),
                           mon_addr_make(mon_default_memspace, a->end));
    }
    // Freed from the head kept in areas, so an early stop by mon_break_flag releases the unprinted
    // entries too.
    mon_io_area_list_free(areas);
}

// Accepting 6502, in upper or lower case, switches nothing and prints nothing.
void mon_cpu_select(const char *type)
{
    // Only the 6502 family exists.
    if (strcasecmp(type, "6502") != 0 || mon_current_cpu_kind() == nullptr) {
        mon_printf("Unknown CPU type `%s'\n", type);
        return;
    }
}

void mon_screen_show(void)
{
    uint16_t base = 0;
    uint8_t rows = 0, columns = 0;
    mem_screen_geometry(&base, &rows, &columns);
    mon_cpu_interface *cpu = mon_interfaces[MON_MEMSPACE_COMPUTER];
    // The screen is read through the computer's selected bank, so an earlier bank command changes
    // what appears here.
    int bank = cpu != nullptr ? cpu->current_bank : 0;
    for (int r = 0; r < rows && !mon_break_flag; r++) {
        for (int c = 0; c < columns; c++) {
            uint8_t byte = mon_mem_read_bank(MON_MEMSPACE_COMPUTER, bank, base++);
            mon_printf("%c", petscii_to_ascii(screencode_to_petscii(byte), 1));
        }
        mon_printf("\n");
    }
}

void mon_print_bits(int value, int digits, char one, char zero)
{
    for (int bit = digits - 1; bit >= 0; bit--) {
        mon_printf("%c", value & (1 << bit) ? one : zero);
        // Sets the low byte apart; with 8 digits the loop starts at bit 7 and no blank is printed.
        if (bit == 8)
            mon_printf(" ");
    }
}

void mon_print_number(int value)
{
    mon_printf("+%d\n", value);
    mon_printf(value > 255 ? "$%04x\n" : "$%02x\n", static_cast<unsigned>(value));
    mon_printf(value > 511 ? "0%06o\n" : "0%03o\n", static_cast<unsigned>(value));
    // The width grows with the value: 300 prints as +300, $012c, 0454 and, in 12 digits, 0001
    // 00101100.
    mon_print_bits(value, value > 4095 ? 16 : value < 256 ? 8 : 12, '1', '0');
    mon_printf("\n");
}

// A failure is not followed by the line that says the change happened.
void mon_change_dir(const char *path)
{
    if (chdir(path) != 0) {
        mon_printf("Cannot change to directory `%s':\n", path);
        return;
    }
    mon_printf("Changing to directory: `%s'\n", path);
}

void mon_keybuf_command(const char *text)
{
    keybuf_queue_escaped_text(text);
}

void mon_radix_show(void)
{
    static const char *const names[] = {"Unknown", "Hexadecimal", "Decimal", "Octal", "Binary"};
    // The radix value is itself the index into names, so the order of the names must follow the
    // constants; a value outside the range falls back to entry 0.
    int r = mon_default_radix >= MON_RADIX_HEX && mon_default_radix <= MON_RADIX_BINARY ? mon_default_radix : 0;
    mon_printf("Default radix is %s\n", names[r]);
}

void mon_device_select(int memspace)
{
    mon_printf("Setting default device to `%s'\n", mon_memspace_name(memspace));
    // Bank commands given without a space, and the io command, use this value from now on.
    mon_default_memspace = memspace;
}

void mon_registers_print(int memspace)
{
    const mon_cpu_kind *kind = mon_current_cpu_kind();
    if (kind != nullptr && kind->register_print != nullptr)
        kind->register_print(memspace);
}

void mon_snapshot_dump(const char *file_name)
{
    machine_save_snapshot(file_name, 0, 0, 0);
}

void mon_snapshot_undump(const char *file_name)
{
    machine_load_snapshot(file_name, 0);
}
