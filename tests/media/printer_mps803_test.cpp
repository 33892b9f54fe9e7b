// The MPS-803 print head: the dot rows a line of characters becomes, the
// bit-image columns with their repeat, head positioning, and what happens
// at the right margin.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/printer.h"
#include "printer_fixture.h"

namespace {

// Shared by all tests because the output callbacks are plain functions without a context pointer;
// SetUp() empties it before each test.
std::string recorded;

int record_open(unsigned int, const printer_page_params *) { return 0; }
void record_close(unsigned int) {}
int record_putc(unsigned int, uint8_t byte)
{
    recorded += static_cast<char>(byte);
    return 0;
}
int record_getc(unsigned int, uint8_t *) { return -1; }
int record_flush(unsigned int) { return 0; }
const printer_output recorder = {"record", record_open, record_close, record_putc, record_getc,
                                 record_flush};

// Drives a head state of its own through mps803_putc(), while finished lines go to the output
// selected for printer 4, which is the recorder.
struct mps803_head : printer_subsystem {
    mps803_state state{};
    void SetUp() override
    {
        // The base class has to come first: it creates the settings and sets up the printers that
        // the registration and selection below work on.
        printer_subsystem::SetUp();
        ASSERT_EQ(printer_output_register(&recorder), 0);
        ASSERT_EQ(printer_output_select("record", PRINTER_4), 0);
        recorded.clear();
        memset(mps803_charset, 0, sizeof mps803_charset);
        // 'A': columns 0 and 5 in every row; 'A' of the second half: column 1.
        for (int row = 0; row < MPS803_ROWS; row++) {
            // Bit 7 is column 0, so 0x84 sets columns 0 and 5 of the six a character takes, and
            // 0x40 sets column 1. The second half of the set starts 256 characters on, at seven
            // bytes each.
            mps803_charset['A' * 7 + row] = 0x84;
            mps803_charset[(256 + 'A') * 7 + row] = 0x40;
        }
    }
    void put(const std::vector<uint8_t> &bytes)
    {
        for (uint8_t b : bytes)
            mps803_putc(&state, PRINTER_4, b);
    }
    // The dot columns of row 0 still on the head's line.
    std::string row0() const
    {
        // One row is enough to tell the glyphs apart, since the test characters have the same dots
        // in all seven rows.
        std::string dots;
        for (int c = 0; c < MPS803_COLUMNS; c++)
            dots += state.line[c][0] ? '*' : '.';
        return dots;
    }
};

// Splits at line feeds and keeps empty rows, which the spacing needs in order to be counted. Text
// after the last line feed is dropped.
std::vector<std::string> rows_of(const std::string &out)
{
    std::vector<std::string> rows;
    size_t start = 0;
    for (size_t lf; (lf = out.find('\n', start)) != std::string::npos; start = lf + 1)
        rows.push_back(out.substr(start, lf - start));
    return rows;
}

TEST_F(mps803_head, a_character_and_cr_give_seven_dot_rows_and_three_of_spacing)
{
    put({'A', 0x0d});
    std::vector<std::string> rows = rows_of(recorded);
    ASSERT_EQ(rows.size(), 10u);
    // Printed rows show paper as blanks over the full width, unlike the dots of row0().
    std::string dots = "*    *" + std::string(MPS803_COLUMNS - 6, ' ');
    for (int r = 0; r < 7; r++)
        EXPECT_EQ(rows[static_cast<size_t>(r)], dots) << r;
    for (int r = 7; r < 10; r++)
        EXPECT_EQ(rows[static_cast<size_t>(r)], "") << r;
    EXPECT_EQ(state.head_column, 0);
}

struct head_case {
    const char *name;
    std::vector<uint8_t> bytes;
    std::string row0_start; // the first dots of row 0 on the line
    int head_column;
};

TEST_F(mps803_head, control_codes_place_the_dots)
{
    // Columns are counted from 0. Position 12 is 12 * 6 = 72, and the 'A' moves the head to 78;
    // the dot position is 0x01 * 256 + 0x2c = 300. The repeat leaves 2 + 3 * 2 = 8 columns. Double
    // width doubles each column, so a wide and a normal 'A' take 12 + 6 = 18.
    static const head_case cases[] = {
        {"bit image: a full and an empty column", {0x08, 0xff, 0x80, 0x0f}, "*.", 2},
        {"repeat 3 adds three copies", {0x1a, 3, 0x08, 0xff, 0x80, 0x0f}, "*.*.*.*.", 8},
        {"character position 12", {0x10, '1', '2', 'A'}, std::string(72, '.') + "*....*", 78},
        {"dot position 300", {0x1b, 0x10, 0x01, 0x2c}, std::string(300, '.'), 300},
        {"a negative position is the margin", {0x10, '-', '5', 'A'}, "*....*", 6},
        {"reverse", {0x12, 'A', 0x92, 'A'}, ".****.*....*", 12},
        {"second half of the set", {0x91, 'A', 0x11, 'A'}, ".*....*....*", 12},
        {"double width", {0x0e, 'A', 0x0f, 'A'}, "**........***....*", 18},
        {"characters are ignored in bit-image mode", {0x08, 'A', 0xc0, 0x0f}, "*", 1},
    };
    for (const head_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Modes and dots stay in the state between bytes, so each case needs a new one.
        state = mps803_state{};
        put(c.bytes);
        EXPECT_EQ(row0().substr(0, c.row0_start.size()), c.row0_start);
        EXPECT_EQ(state.head_column, c.head_column);
        EXPECT_EQ(recorded, "") << "nothing is printed before the line ends";
    }
}

TEST_F(mps803_head, the_right_margin_starts_a_new_line_and_cuts_wide_characters)
{
    // 80 * 6 = 480 columns fill the line exactly, and the head waits for the next byte before it
    // prints.
    for (int i = 0; i < 80; i++)
        put({'A'});
    EXPECT_EQ(recorded, "") << "80 characters fill the line";
    put({'A'});
    EXPECT_EQ(rows_of(recorded).size(), 10u) << "the 81st starts a new line";
    EXPECT_EQ(row0().substr(0, 6), "*....*");

    state = mps803_state{};
    recorded.clear();
    // Only columns 474 to 479 are left, while a wide 'A' needs twelve. Its first three columns,
    // doubled, give two dots and four blanks.
    state.head_column = 474;
    put({0x0e, 'A', 0x0d});
    std::vector<std::string> rows = rows_of(recorded);
    // The full head prints its line at the CR's arrival, then the CR its own.
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[0].substr(474), "**    ") << "only the first half fits";
}

TEST_F(mps803_head, secondary_address_7_selects_the_second_half_until_cr)
{
    ASSERT_EQ(printer_driver_select("mps803", PRINTER_4), 0);
    // The driver keeps a state per printer, apart from the fixture's own, so that one is reset and
    // inspected here.
    mps803_states[PRINTER_4] = mps803_state{};
    ASSERT_EQ(printer_driver_open(PRINTER_4, 7), 0);
    printer_driver_putc(PRINTER_4, 7, 'A');
    // Only the second-half 'A' has a dot in column 1; the first-half glyph would leave it empty.
    EXPECT_EQ(mps803_states[PRINTER_4].line[1][0], 1);
    printer_driver_putc(PRINTER_4, 7, 0x0d);
    EXPECT_EQ(mps803_states[PRINTER_4].mode & MPS803_SECOND_HALF, 0);
    printer_driver_close(PRINTER_4, 7);
}

} // namespace
