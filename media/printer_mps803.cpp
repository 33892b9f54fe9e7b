// printer_mps803.cpp - the "mps803" printer driver: the print head of a
// Commodore MPS-803 (see printer.h).
//
// Characters come from a character ROM of 7 rows of 6 dots; the control
// codes switch reverse printing, the character set half, double width,
// bit-image graphics with repeat, and head positioning. Every finished line
// goes to the output as 7 dot rows of 480 characters ('*' a dot, ' ' none),
// each ended by a line feed, plus three empty rows of line spacing outside
// bit-image mode.

#include <cstring>

#include "core/log.h"
#include "core/sysfile.h"
#include "media/printer.h"
#include "video/palette.h"

uint8_t mps803_charset[MPS803_CHARSET_SIZE];
mps803_state mps803_states[PRINTER_COUNT];

namespace {

log_id mps803_log = LOG_DEFAULT;
palette *mps803_palette = nullptr;

constexpr int MPS803_CHAR_WIDTH = 6;
constexpr int MPS803_LINE_SPACING_ROWS = 3;

void mps803_print_line(mps803_state *state, unsigned int printer)
{
    for (int row = 0; row < MPS803_ROWS; row++) {
        for (int column = 0; column < MPS803_COLUMNS; column++)
            printer_output_putc(printer, state->line[column][row] ? '*' : ' ');
        printer_output_putc(printer, 0x0a);
    }
    if (!(state->mode & MPS803_BIT_IMAGE))
        for (int i = 0; i < MPS803_LINE_SPACING_ROWS; i++)
            printer_output_putc(printer, 0x0a);
    state->head_column = 0;
    memset(state->line, 0, sizeof state->line);
}

void mps803_store_column(mps803_state *state, int column, const uint8_t dots[MPS803_ROWS])
{
    if (column < 0 || column >= MPS803_COLUMNS)
        return;
    memcpy(state->line[column], dots, MPS803_ROWS);
}

// The position after $10: two digits as text (a character column, times 6),
// or after $1B the dot column as a 16-bit number. A sign makes a negative
// number possible; the head is then put at the left margin.
void mps803_take_position(mps803_state *state)
{
    int column;
    if (state->mode & MPS803_DOT_POSITION) {
        column = state->position[0] * 256 + state->position[1];
    } else {
        int i = 0, sign = 1, value = 0;
        while (i < 2 && state->position[i] == ' ')
            i++;
        if (i < 2 && (state->position[i] == '-' || state->position[i] == '+'))
            sign = state->position[i++] == '-' ? -1 : 1;
        for (; i < 2 && state->position[i] >= '0' && state->position[i] <= '9'; i++)
            value = value * 10 + (state->position[i] - '0');
        column = sign * value * MPS803_CHAR_WIDTH;
    }
    state->head_column = column < 0 ? 0 : column;
    state->mode &= static_cast<uint8_t>(~MPS803_DOT_POSITION);
}

// The columns added since bit-image mode began go again after the head as
// many more times as the repeat count says. Only what is still on the line
// can be repeated.
void mps803_end_bit_image(mps803_state *state)
{
    if (!(state->mode & MPS803_BIT_IMAGE))
        return;
    int count = state->bit_image_columns;
    if (count > MPS803_COLUMNS)
        count = MPS803_COLUMNS;
    int first = state->head_column - count;
    for (int r = 0; r < state->repeat_count; r++) {
        for (int i = 0; i < count; i++) {
            int source = first + i;
            if (source >= 0 && source < MPS803_COLUMNS)
                mps803_store_column(state, state->head_column, state->line[source]);
            state->head_column++;
        }
    }
    state->mode &= static_cast<uint8_t>(~MPS803_BIT_IMAGE);
}

void mps803_print_char(mps803_state *state, uint8_t byte)
{
    int number = byte + ((state->mode & MPS803_SECOND_HALF) ? 256 : 0);
    const uint8_t *glyph = &mps803_charset[number * MPS803_ROWS];
    int width = (state->mode & MPS803_DOUBLE_WIDTH) ? 2 : 1;
    for (int c = 0; c < MPS803_CHAR_WIDTH; c++) {
        uint8_t dots[MPS803_ROWS];
        for (int row = 0; row < MPS803_ROWS; row++) {
            int dot = (glyph[row] >> (7 - c)) & 1;
            dots[row] = static_cast<uint8_t>((state->mode & MPS803_REVERSE) ? !dot : dot);
        }
        for (int w = 0; w < width; w++)
            mps803_store_column(state, state->head_column + c * width + w, dots);
    }
    state->head_column += MPS803_CHAR_WIDTH * width;
}

// Control codes; false for a byte that is a character.
bool mps803_control(mps803_state *state, unsigned int printer, uint8_t byte)
{
    switch (byte) {
    case 0x10:
        state->position_pending = 2;
        return true;
    case 0x0d:
        state->mode &= static_cast<uint8_t>(~MPS803_SECOND_HALF);
        mps803_print_line(state, printer);
        return true;
    case 0x0a:
        mps803_print_line(state, printer);
        return true;
    case 0x08:
        state->mode |= MPS803_BIT_IMAGE;
        state->bit_image_columns = 0;
        return true;
    // Both character modes leave bit-image mode: the repeat applies then.
    case 0x0e:
        state->mode |= MPS803_DOUBLE_WIDTH;
        mps803_end_bit_image(state);
        return true;
    case 0x0f:
        state->mode &= static_cast<uint8_t>(~MPS803_DOUBLE_WIDTH);
        mps803_end_bit_image(state);
        return true;
    case 0x1a:
        state->mode |= MPS803_REPEAT_NEXT;
        state->repeat_count = 0;
        state->bit_image_columns = 0;
        return true;
    case 0x11:
        state->mode &= static_cast<uint8_t>(~MPS803_SECOND_HALF);
        return true;
    case 0x91:
        state->mode |= MPS803_SECOND_HALF;
        return true;
    case 0x12:
        state->mode |= MPS803_REVERSE;
        return true;
    case 0x92:
        state->mode &= static_cast<uint8_t>(~MPS803_REVERSE);
        return true;
    case 0x1b:
        state->mode |= MPS803_DOT_POSITION;
        return true;
    default:
        return false;
    }
}

int mps803_open(unsigned int printer, int secondary)
{
    if (printer >= PRINTER_COUNT)
        return -1;
    if (secondary == 7)
        mps803_states[printer].mode |= MPS803_SECOND_HALF;
    const printer_page_params params = {MPS803_COLUMNS, MPS803_PAGE_HEIGHT, mps803_palette};
    return printer_output_open(printer, &params);
}

void mps803_close(unsigned int printer, int secondary)
{
    printer_output_close(printer);
}

int mps803_driver_putc(unsigned int printer, int secondary, uint8_t byte)
{
    if (printer < PRINTER_COUNT)
        mps803_putc(&mps803_states[printer], printer, byte);
    return 0;
}

int mps803_getc(unsigned int printer, int secondary, uint8_t *byte)
{
    return printer_output_getc(printer, byte);
}

void mps803_flush(unsigned int printer, int secondary)
{
    printer_output_flush(printer);
}

const printer_driver mps803_driver = {"mps803", mps803_open, mps803_close, mps803_driver_putc,
                                      mps803_getc, mps803_flush};

} // namespace

void mps803_putc(mps803_state *state, unsigned int printer, uint8_t byte)
{
    if (state->head_column >= MPS803_COLUMNS)
        mps803_print_line(state, printer);

    if (state->position_pending > 0) {
        state->position[2 - state->position_pending] = byte;
        if (--state->position_pending == 0)
            mps803_take_position(state);
        return;
    }
    if ((state->mode & MPS803_DOT_POSITION) && byte != 0x10)
        state->mode &= static_cast<uint8_t>(~MPS803_DOT_POSITION);
    if (state->mode & MPS803_REPEAT_NEXT) {
        state->repeat_count = byte;
        state->mode &= static_cast<uint8_t>(~MPS803_REPEAT_NEXT);
        return;
    }
    if ((state->mode & MPS803_BIT_IMAGE) && (byte & 0x80)) {
        uint8_t dots[MPS803_ROWS];
        for (int row = 0; row < MPS803_ROWS; row++)
            dots[row] = static_cast<uint8_t>((byte >> (6 - row)) & 1);
        mps803_store_column(state, state->head_column, dots);
        state->head_column++;
        state->bit_image_columns++;
        return;
    }
    if (mps803_control(state, printer, byte))
        return;
    if (state->mode & MPS803_BIT_IMAGE)
        return;
    mps803_print_char(state, byte);
}

int mps803_register(void)
{
    return printer_driver_register(&mps803_driver);
}

int mps803_setup(void)
{
    mps803_log = log_register_name("MPS-803");
    if (system_file_load_rom("mps803", mps803_charset, MPS803_CHARSET_SIZE, MPS803_CHARSET_SIZE) < 0) {
        log_write_error(mps803_log, "Could not load MPS-803 charset '%s'.", "mps803");
        memset(mps803_charset, 0, sizeof mps803_charset);
    }
    // Ink and paper before the file: a missing file still leaves a
    // readable page.
    static const char *const names[2] = {"Black", "White"};
    palette_delete(mps803_palette);
    mps803_palette = palette_new(2, names);
    mps803_palette->entries[1].red = 0xff;
    mps803_palette->entries[1].green = 0xff;
    mps803_palette->entries[1].blue = 0xff;
    if (palette_load_file("mps803.qpl", mps803_palette) < 0) {
        log_write_error(mps803_log, "Cannot load palette file `%s'.", "mps803.qpl");
        return -1;
    }
    return 0;
}

void mps803_release(void)
{
    palette_delete(mps803_palette);
    mps803_palette = nullptr;
}
