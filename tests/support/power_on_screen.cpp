/*
 * Draws the expected power-on screen from the character ROM and counts the pixels where a captured
 * picture differs from it. Pixels are compared as palette indices, so RGB pixels need mapping
 * first, which factory_palette can do. power_on_mismatches checks the size and passes its picture
 * to power_on_compare, which draws the reference once per cursor phase and keeps the closer
 * result.
 */
#include "support/power_on_screen.h"

#include <fstream>
#include <iterator>

#include "video/color.h"
#include "video/palette.h"

namespace {

// The 40 x 25 text window starts at pixel 32 of line 51.
constexpr int FIRST_LINE = 16, WINDOW_X = 32, WINDOW_LINE = 51;
constexpr uint8_t LIGHT_BLUE = 14, BLUE = 6;

// '@' to 'Z' move down by 64, so 'A' (65) becomes 1; the blank, digits and punctuation used here
// already equal their screen codes.
uint8_t screen_code(char c)
{
    return c >= '@' && c <= 'Z' ? static_cast<uint8_t>(c - '@') : static_cast<uint8_t>(c);
}

} // namespace

std::string power_on_read_chargen(const std::string &roms)
{
    std::ifstream in(roms + "/chargen", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> power_on_picture(const std::string &chargen, bool cursor_shown)
{
    const char *rows[25] = {"", "    **** COMMODORE 64 BASIC V2 ****", "",
                            " 64K RAM SYSTEM  38911 BASIC BYTES FREE", "", "READY."};
    std::vector<uint8_t> picture(POWER_ON_WIDTH * POWER_ON_HEIGHT, LIGHT_BLUE);
    // Without a full ROM the picture stays all border colour, and the glyph lookups below never
    // index past the string.
    if (chargen.size() < 4096)
        return picture;
    for (int y = 0; y < POWER_ON_HEIGHT; y++) {
        int window_y = y + FIRST_LINE - WINDOW_LINE;
        if (window_y < 0 || window_y >= 200)
            continue;
        int row = window_y / 8, line = window_y % 8;
        std::string text = rows[row] ? rows[row] : "";
        for (int x = 0; x < 320; x++) {
            int column = x / 8;
            char c = column < static_cast<int>(text.size()) ? text[column] : ' ';
            uint8_t bits = static_cast<uint8_t>(chargen[screen_code(c) * 8 + line]);
            // Row 6 has no text, so inverting its blank glyph gives the solid cursor block.
            if (cursor_shown && row == 6 && column == 0)
                bits = static_cast<uint8_t>(~bits);
            bool ink = bits & (0x80 >> (x % 8));
            picture[y * POWER_ON_WIDTH + WINDOW_X + x] = ink ? LIGHT_BLUE : BLUE;
        }
    }
    return picture;
}

int power_on_compare(const std::string &chargen, int scale,
                     const std::function<int(int x, int y)> &index_at, std::string *first)
{
    const int width = POWER_ON_WIDTH * scale, height = POWER_ON_HEIGHT * scale;
    std::vector<int> seen(static_cast<size_t>(width) * height);
    // The picture is read once up front, so both cursor phases are compared with the same pixels.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            seen[static_cast<size_t>(y) * width + x] = index_at(x, y);
    int best = -1;
    for (bool cursor : {false, true}) {
        std::vector<uint8_t> want = power_on_picture(chargen, cursor);
        int count = 0;
        std::string where;
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                int got = seen[static_cast<size_t>(y) * width + x];
                // Integer division maps a host pixel to its C64 pixel: at scale 2, x = 64 and 65
                // both give 32.
                int expected = want[(y / scale) * POWER_ON_WIDTH + x / scale];
                if (got == expected)
                    continue;
                if (count++ == 0)
                    where = "x " + std::to_string(x) + " y " + std::to_string(y) + ": colour "
                            + std::to_string(got) + ", expected " + std::to_string(expected);
            }
        }
        // The first phase always sets the result; on a tie it stays, and a perfect match leaves
        // the description empty.
        if (best < 0 || count < best) {
            best = count;
            *first = where;
        }
    }
    return best;
}

int power_on_mismatches(const std::string &chargen, const std::vector<int> &seen,
                        std::string *first)
{
    // A picture of the wrong size counts as wholly different, since indexing it by x and y could
    // run past its end.
    if (seen.size() != static_cast<size_t>(POWER_ON_WIDTH) * POWER_ON_HEIGHT) {
        *first = "picture of " + std::to_string(seen.size()) + " pixels";
        return POWER_ON_WIDTH * POWER_ON_HEIGHT;
    }
    return power_on_compare(
        chargen, 1, [&](int x, int y) { return seen[static_cast<size_t>(y) * POWER_ON_WIDTH + x]; },
        first);
}

factory_palette::factory_palette() : colors(video_color_make_palette(&vicii_color_model_new)) {}

factory_palette::~factory_palette()
{
    // This object owns the palette; a copy would delete it a second time.
    palette_delete(colors);
}

int factory_palette::index_of(uint8_t red, uint8_t green, uint8_t blue) const
{
    if (colors == nullptr)
        return -1;
    for (uint32_t i = 0; i < colors->num_entries; i++) {
        const palette_color &c = colors->entries[i];
        if (c.red == red && c.green == green && c.blue == blue)
            return static_cast<int>(i);
    }
    return -1;
}
