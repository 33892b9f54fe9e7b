// raminit.cpp - the RAM power-up pattern.
#include "core/raminit.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/resources.h"

static int start_value = 0;    // RAMInitStartValue
static int value_invert = 64;  // RAMInitValueInvert
static int pattern_invert = 0; // RAMInitPatternInvert

static int raminit_set_start_value(int value, int param)
{
    // Out-of-range values are clamped, not refused, so old settings files load.
    start_value = value < 0 ? 0 : value > 255 ? 255 : value;
    return 0;
}

static int raminit_set_value_invert(int value, int param)
{
    value_invert = value;
    return 0;
}

static int raminit_set_pattern_invert(int value, int param)
{
    pattern_invert = value;
    return 0;
}

static const resource_declaration raminit_resources[] = {
    resource_int("RAMInitStartValue", 0, &start_value, raminit_set_start_value),
    resource_int("RAMInitValueInvert", 64, &value_invert, raminit_set_value_invert),
    resource_int("RAMInitPatternInvert", 0, &pattern_invert, raminit_set_pattern_invert),
    resource_end(),
};

int raminit_register_resources(void)
{
    return resource_add_table(raminit_resources);
}

static const option_declaration raminit_options[] = {
    option_set_arg("-raminitstartvalue", "RAMInitStartValue", "<value>",
                   "Set the value for the very first RAM address after powerup"),
    option_set_arg("-raminitvalueinvert", "RAMInitValueInvert", "<num of bytes>",
                   "Length of memory block initialized with the same value"),
    option_set_arg("-raminitpatterninvert", "RAMInitPatternInvert", "<num of bytes>",
                   "Length of memory block initialized with the same pattern"),
    option_end(),
};

int raminit_register_options(void)
{
    return cmdline_add_table(raminit_options);
}

// The next position after i where a block of length n starts; past the end
// for no blocks.
static size_t raminit_next_block(size_t i, size_t n, size_t length)
{
    return n != 0 ? (i / n + 1) * n : length;
}

// Run by run: a hard reset fills the RAM each time, and a machine that
// jams at its reset entry resets without end.
size_t raminit_fill(uint8_t *memory, size_t length)
{
    uint8_t value = static_cast<uint8_t>(start_value);
    size_t v = value_invert > 0 ? static_cast<size_t>(value_invert) : 0;
    size_t p = pattern_invert > 0 ? static_cast<size_t>(pattern_invert) : 0;
    size_t i = 0;
    while (i < length) {
        size_t next = std::min({raminit_next_block(i, v, length), raminit_next_block(i, p, length), length});
        memset(memory + i, value, next - i);
        if (v != 0 && next % v == 0)
            value ^= 0xff;
        if (p != 0 && next % p == 0)
            value ^= 0xff;
        i = next;
    }
    return length;
}

// The byte the fill leaves at position i: the start value, inverted once for
// every whole block of each length that lies before it.
static uint8_t raminit_byte_at(uint64_t i, uint64_t v, uint64_t p)
{
    uint64_t inversions = (v != 0 ? i / v : 0) + (p != 0 ? i / p : 0);
    return static_cast<uint8_t>(start_value ^ ((inversions & 1) ? 0xff : 0x00));
}

static constexpr uint64_t PREVIEW_ROW_BYTES = 8;

// The preview shows the rows where a block starts (0, V, P and V + P) out of
// the rows up to twice the longer block. Those rows are found directly, since
// a block may be as long as the largest setting value.
const char *raminit_format_preview(void)
{
    static std::string preview;
    uint64_t v = value_invert > 0 ? static_cast<uint64_t>(value_invert) : 0;
    uint64_t p = pattern_invert > 0 ? static_cast<uint64_t>(pattern_invert) : 0;
    uint64_t limit = 2 * (v > p ? v : p); // rows start below this (row 0 always)

    std::vector<uint64_t> rows;
    for (uint64_t offset : {uint64_t{0}, v, p, v + p})
        if (offset % PREVIEW_ROW_BYTES == 0 && (offset == 0 || offset < limit))
            rows.push_back(offset);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    preview.clear();
    char text[32];
    for (size_t r = 0; r < rows.size(); r++) {
        snprintf(text, sizeof text, "%04" PRIx64 " ", rows[r]);
        preview += text;
        for (uint64_t i = 0; i < PREVIEW_ROW_BYTES; i++) {
            snprintf(text, sizeof text, " %02x", raminit_byte_at(rows[r] + i, v, p));
            preview += text;
        }
        preview += '\n';
        // Hidden rows after this one, or the end of the rows, get one "...".
        if (r + 1 == rows.size() || rows[r + 1] != rows[r] + PREVIEW_ROW_BYTES)
            preview += "...\n";
    }
    return preview.c_str();
}
