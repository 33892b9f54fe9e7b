// mon_memory.cpp - memory shown as numbers, text and bitmaps; compare,
// fill, hunt and move.

#include "monitor/mon_memory.h"

#include <vector>

#include "core/charset.h"
#include "monitor/mon_actions.h"
#include "monitor/mon_language.h"

namespace {

// The console the lines are laid out for.
constexpr int CONSOLE_COLUMNS = 80, CONSOLE_ROWS = 25;

int mon_items_per_line(int type)
{
    int c = CONSOLE_COLUMNS, items;
    switch (type) {
    case MON_DISPLAY_TEXT: return 40;
    case MON_RADIX_HEX: items = (4 * c - 48) / 17; break;
    case MON_RADIX_DECIMAL:
    case MON_RADIX_OCTAL: items = (c - 12) / 5; break;
    default: items = (c - 12) / 10; break;
    }
    items &= ~3;
    // A narrow console still shows something on every line.
    return items < 4 ? 4 : items;
}

int mon_default_display_length(int type)
{
    if (type == MON_DISPLAY_TEXT)
        return 128;
    int lines = (CONSOLE_ROWS - 6) / 2;
    return mon_items_per_line(type) * (lines < 1 ? 1 : lines);
}

char mon_ascii_of(uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7e ? static_cast<char>(byte) : '.';
}

void mon_display_item(int type, uint8_t byte)
{
    switch (type) {
    case MON_RADIX_HEX: mon_printf("%02x ", byte); break;
    case MON_RADIX_DECIMAL: mon_printf("%3d ", byte); break;
    case MON_RADIX_OCTAL: mon_printf("%03o ", byte); break;
    default:
        for (int bit = 7; bit >= 0; bit--)
            mon_printf("%c", byte & (1 << bit) ? '1' : '0');
        mon_printf(" ");
        break;
    }
}

void mon_display_blank(int type)
{
    mon_printf(type == MON_RADIX_HEX ? "   " : type == MON_RADIX_BINARY ? "         " : "    ");
}

} // namespace

void mon_memory_display(int type, mon_space_addr start, mon_space_addr end)
{
    int length = mon_range_resolve(&start, &end, 0, mon_default_display_length(type));
    int space = mon_addr_space(start);
    int per_line = mon_items_per_line(type);
    mon_space_addr p = start;
    int shown = 0;
    while (shown < length) {
        mon_printf(">%s:%04x ", mon_memspace_prefix(space), mon_addr_location(p));
        int on_line = 0;
        if (type == MON_DISPLAY_TEXT) {
            for (int i = 0; i < per_line; i++)
                mon_printf("%c", petscii_to_ascii(mon_mem_read(space, static_cast<uint16_t>(mon_addr_location(p) + i)), 1));
            on_line = per_line;
        } else {
            char ascii[64];
            int count = 0;
            for (int i = 0; i < per_line; i++) {
                if (shown + i < length) {
                    if (type == MON_RADIX_HEX && i % 4 == 0)
                        mon_printf(" ");
                    uint8_t byte = mon_mem_read(space, static_cast<uint16_t>(mon_addr_location(p) + i));
                    mon_display_item(type, byte);
                    ascii[count++] = mon_ascii_of(byte);
                } else {
                    mon_display_blank(type);
                }
            }
            ascii[count] = '\0';
            on_line = count;
            mon_printf("  %s", ascii);
        }
        mon_printf("\n");
        mon_addr_advance(&p, on_line);
        shown += on_line;
        if (mon_break_flag)
            break;
    }
    mon_dot_address[space] = p;
}

void mon_memory_display_bitmap(mon_space_addr start, mon_space_addr end, int width, int rows)
{
    int per_row = width / 8;
    int size = per_row * rows;
    int length = mon_range_resolve(&start, &end, 0, size);
    int space = mon_addr_space(start);
    mon_space_addr p = start;
    int shown = 0;
    while (shown < length && !mon_break_flag) {
        for (int row = 0; row < rows && !mon_break_flag; row++) {
            mon_printf(">%s:%04x ", mon_memspace_prefix(space), mon_addr_location(p));
            for (int i = 0; i < per_row; i++) {
                uint8_t byte = mon_mem_read(space, static_cast<uint16_t>(mon_addr_location(p) + i));
                for (int bit = 7; bit >= 0; bit--)
                    mon_printf("%c", byte & (1 << bit) ? '.' : '*');
            }
            mon_printf("\n");
            mon_addr_advance(&p, per_row);
        }
        mon_printf("\n");
        shown += size;
    }
    mon_dot_address[space] = p;
}

void mon_memory_compare(mon_space_addr start, mon_space_addr end, mon_space_addr destination)
{
    int length = mon_range_resolve(&start, &end, 1, 0);
    if (length < 0) {
        mon_printf("Invalid range.\n");
        return;
    }
    mon_addr_default_space(&destination);
    int space = mon_addr_space(start), dest_space = mon_addr_space(destination);
    for (int i = 0; i < length && !mon_break_flag; i++) {
        uint16_t a = static_cast<uint16_t>(mon_addr_location(start) + i);
        uint16_t b = static_cast<uint16_t>(mon_addr_location(destination) + i);
        uint8_t x = mon_mem_read(space, a), y = mon_mem_read(dest_space, b);
        if (x != y)
            mon_printf("$%04x $%04x: %02x %02x\n", a, b, x, y);
    }
}

void mon_memory_fill(mon_space_addr start, mon_space_addr end)
{
    if (!mon_addr_given(start)) {
        mon_printf("Invalid start address\n");
        mon_data_clear();
        return;
    }
    int length = mon_range_resolve(&start, &end, 0, mon_data_length);
    int space = mon_addr_space(start);
    for (int i = 0; i < length && mon_data_length > 0; i++)
        mon_mem_write(space, static_cast<uint16_t>(mon_addr_location(start) + i), mon_data_buffer[i % mon_data_length]);
    mon_data_clear();
}

void mon_memory_hunt(mon_space_addr start, mon_space_addr end)
{
    int length = mon_range_resolve(&start, &end, 1, 0);
    if (length < 0 || length < mon_data_length) {
        mon_printf("Invalid range.\n");
        mon_data_clear();
        return;
    }
    int space = mon_addr_space(start);
    for (int i = 0; i + mon_data_length <= length && !mon_break_flag; i++) {
        int j = 0;
        while (j < mon_data_length
               && mon_mem_read(space, static_cast<uint16_t>(mon_addr_location(start) + i + j)) == mon_data_buffer[j])
            j++;
        if (j == mon_data_length)
            mon_printf("%04x\n", static_cast<uint16_t>(mon_addr_location(start) + i));
    }
    mon_data_clear();
}

void mon_memory_move(mon_space_addr start, mon_space_addr end, mon_space_addr destination)
{
    int length = mon_range_resolve(&start, &end, 1, 0);
    if (length < 1) {
        mon_printf("Invalid range.\n");
        return;
    }
    mon_addr_default_space(&destination);
    int space = mon_addr_space(start), dest_space = mon_addr_space(destination);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    for (int i = 0; i < length; i++)
        bytes[i] = mon_mem_read(space, static_cast<uint16_t>(mon_addr_location(start) + i));
    for (int i = 0; i < length; i++)
        mon_mem_write(dest_space, static_cast<uint16_t>(mon_addr_location(destination) + i), bytes[i]);
}
