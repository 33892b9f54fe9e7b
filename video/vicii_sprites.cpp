// vicii_sprites.cpp - the VIC-II's eight sprites: the per-line DMA check
// (start, data counter, Y expansion, crunch), X moves and X-expansion
// switches inside a line, the drawing with priority, expansion and
// multicolour, and the sprite-sprite and sprite-background collisions.
//
// Sprites are drawn once per line, at the line's end, by the raster through
// the sprite set's callbacks, from the data the sprite DMA fetched. What the
// chip does pixel by pixel is approximated there:
// - an X store applies at once unless the beam has already passed the
//   sprite, which then keeps its place for this line (or vanishes for the
//   rest of it when moved left past the beam);
// - an X-expansion switch inside a sprite shifts the rest of the sprite so
//   that its part already shown stays where it was;
// - a sprite that straddles the point where its next line's data is
//   fetched shows only the pixels left of that point and a short run
//   repeating its last pixel;
// - a sprite fetched for the next line but without DMA on this one shows
//   the bytes 0xFF, idle byte, 0xFF (the chip reads the idle address in its
//   data slot).
// Collisions are found while drawing, so they are latched at the line's end,
// not at the pixel.
// Reference: Christian Bauer's article on the VIC-II ("The MOS 6567/6569
// video controller and its application in the Commodore 64": MC, the
// expansion flip-flop, the priority rules).
#include <algorithm>
#include <bit>
#include <cstring>

#include "core/heap_string.h"
#include "video/vicii.h"
#include "video/vicii_types.h"

namespace {

constexpr int SPRITE_COUNT = 8;
constexpr int SPRITE_WIDTH = 24, SPRITE_WIDTH_EXPANDED = 48;
// Where the data word of sprite n is replaced by the next line's, 16 pixels
// further right per sprite (its DMA slot moves two cycles per sprite):
// left of 363 + 16n the sprite shows this line's data, from 375 + 16n the
// data fetched for the next line, in between the straddle rules apply.
constexpr int SPRITE_CUT_PIXEL = 363;
constexpr int SPRITE_NEW_DATA_PIXEL = 374;
constexpr int SPRITE_STRADDLE_FIRST = 338, SPRITE_STRADDLE_FIRST_EXPANDED = 314;
constexpr int SPRITE_STRADDLE_END = 375;
constexpr int SPRITE_SLOT_STEP = 16;
// After the cut the sequencer keeps putting out its last pixel this long.
constexpr int SPRITE_REPEAT_PIXELS = 7;
// A sprite starting left of the range can still reach into it this far
// (its width plus the repeat run, less one).
constexpr int SPRITE_REACH = SPRITE_WIDTH + SPRITE_REPEAT_PIXELS - 1;
constexpr int SPRITE_REACH_EXPANDED = SPRITE_WIDTH_EXPANDED + SPRITE_REPEAT_PIXELS - 1;
// Sprite n's pointer and data slot starts at cycle 57 + 2n (modulo the line).
constexpr int SPRITE_SLOT_CYCLE = 57;
constexpr int IDLE_BYTE_OFFSET = 0x3fff;
constexpr int SPRITE_MC_END = 63;
constexpr int SPRITE_ROW_BYTES = 3;
// A sprite at or left of this lies left of every straddle point (the first
// is X-expanded sprite 0's) and so shows this line's data uncut.
constexpr int SPRITE_INSIDE_LAST = SPRITE_STRADDLE_FIRST_EXPANDED;
// Register X at or beyond this is never shown: the chip's X counter never
// reaches it.
constexpr int SPRITE_X_HIDDEN = 512;

// Pixel values: 0 transparent, 1 multicolour 1, 2 the sprite's colour,
// 3 multicolour 2 (the multicolour bit pairs; a hires pixel is 2).
constexpr int PIXEL_SPRITE_COLOR = 2;

// For a multicolour data byte: 11 for each bit pair that is not 00.
uint8_t sprite_pair_mask[256];
// Bit k of a 16-bit value becomes bits 2k and 2k + 1 (X expansion).
uint32_t sprite_doubling[65536];
// Bit 7 - j of a byte becomes all ones in byte j (in memory order): eight
// pixels' paint bits as a mask over their eight bytes.
uint64_t sprite_byte_mask[256];
// Multicolour data byte, pair value 0-3 -> all ones in the bytes (memory
// order) of the eight pixels whose pair has that value; the same for a
// data nibble whose two pairs cover eight pixels when X-expanded.
uint64_t sprite_pair_pixels[256][4];
uint64_t sprite_pair_pixels_expanded[16][4];
bool sprite_tables_built;

// Line start clock of the last sprite check that did its work: a second
// check on the same line (a late $D015 or Y store re-runs it) only starts
// sprites, it does not advance the running ones a second time.
uint32_t sprite_last_check_line_start = VICII_NO_CLOCK;

// Line ends that still clear the X shifts of sprite_shift_set: an
// X-expansion switch inside a line sets them, and its shift lands during that
// line's drawing or with the next line's changes, so two line ends after the
// switch they are all zero. A set met for the first time may hold any.
int sprite_shift_lines;
const raster_sprite_set *sprite_shift_set;

// The sprites whose occupancy row may have bits set since it was last
// cleared: the others need neither reading nor clearing. It describes
// sprite_occupied_buffer; in any other buffer (a chip state put back whole)
// every row may hold bits.
uint8_t sprite_occupied_rows;
const uint64_t *sprite_occupied_buffer;

// What the sprites drew on the line goes first into a short list of marks,
// one per drawn piece: a line mostly has a sprite or two, and a list of
// two is cheaper to write, search and empty than eight bit rows. Only when
// the list is full do the pieces go into the buffer's rows. The marks, like
// the rows, belong to sprite_occupied_buffer.
struct sprite_mark {
    uint64_t mask;   // the piece's pixels, pixel index at bit 63
    int index;       // from the line's left end
    int n;
};
constexpr int SPRITE_MARK_COUNT = 32;
sprite_mark sprite_marks[SPRITE_MARK_COUNT];
int sprite_mark_count;

// Called before the buffer is used: a buffer met for the first time may
// hold bits in any row, and none of the marks are its own.
inline void occupancy_adopt(void)
{
    if (vicii.sprite_occupancy != sprite_occupied_buffer) {
        sprite_occupied_buffer = vicii.sprite_occupancy;
        sprite_occupied_rows = 0xff;
        sprite_mark_count = 0;
    }
}

// The buffer is known to be clear.
inline void occupancy_cleared(void)
{
    sprite_occupied_rows = 0;
    sprite_mark_count = 0;
    sprite_occupied_buffer = vicii.sprite_occupancy;
}

void sprites_build_tables(void)
{
    if (sprite_tables_built)
        return;
    for (int v = 0; v < 256; v++) {
        int mask = 0;
        for (int pair = 0; pair < 8; pair += 2)
            if ((v >> pair) & 3)
                mask |= 3 << pair;
        sprite_pair_mask[v] = static_cast<uint8_t>(mask);
    }
    // Each bit k of v becomes bits 2k and 2k+1: the bits are spread apart
    // in halving steps, then every one is copied into its neighbour (a
    // loop over the 16 bits of 65536 values was a visible part of start-up).
    for (uint32_t v = 0; v < 65536; v++) {
        uint32_t spread = v;
        spread = (spread | spread << 8) & 0x00ff00ffu;
        spread = (spread | spread << 4) & 0x0f0f0f0fu;
        spread = (spread | spread << 2) & 0x33333333u;
        spread = (spread | spread << 1) & 0x55555555u;
        sprite_doubling[v] = spread | spread << 1;
    }
    for (int v = 0; v < 256; v++) {
        uint8_t bytes[8];
        for (int j = 0; j < 8; j++)
            bytes[j] = (v & (0x80 >> j)) ? 0xff : 0x00;
        memcpy(&sprite_byte_mask[v], bytes, sizeof bytes);
    }
    for (int v = 0; v < 256; v++)
        for (int value = 0; value < 4; value++) {
            uint8_t bytes[8];
            for (int j = 0; j < 8; j++)
                bytes[j] = ((v >> (6 - 2 * (j / 2))) & 3) == value ? 0xff : 0x00;
            memcpy(&sprite_pair_pixels[v][value], bytes, sizeof bytes);
        }
    for (int v = 0; v < 16; v++)
        for (int value = 0; value < 4; value++) {
            uint8_t bytes[8];
            for (int j = 0; j < 8; j++)
                bytes[j] = ((v >> (2 - 2 * (j / 4))) & 3) == value ? 0xff : 0x00;
            memcpy(&sprite_pair_pixels_expanded[v][value], bytes, sizeof bytes);
        }
    sprite_tables_built = true;
}

unsigned sprites_count(const raster_sprite_set *set)
{
    return std::min<unsigned>(set->count, SPRITE_COUNT);
}

// Bit n set for each of the set's first count sprites that pred holds for
// (a fixed loop over all eight, which the compiler unrolls, when the set has
// them all).
template <typename Pred>
inline unsigned sprites_mask_where(const raster_sprite_set *set, unsigned count, Pred pred)
{
    unsigned mask = 0;
    if (count == SPRITE_COUNT) {
        for (unsigned n = 0; n < SPRITE_COUNT; n++)
            mask |= (pred(set->sprites[n]) ? 1u : 0u) << n;
        return mask;
    }
    for (unsigned n = 0; n < count; n++)
        mask |= (pred(set->sprites[n]) ? 1u : 0u) << n;
    return mask;
}

void sprite_start_dma(raster_sprite &s)
{
    s.dma_active = 1;
    s.mc = 0;
    s.expansion_flop = !s.y_expanded;
    s.mc_increment = s.expansion_flop ? SPRITE_ROW_BYTES : 0;
}

// ---- drawing --------------------------------------------------------------------

// The line being drawn and what every sprite of it shares.
struct sprite_line {
    uint8_t *pixels;
    const uint8_t *foreground_mask;
    int first, last;         // the range, already clipped to the line
    int xscroll;
    raster_sprite_set *set;
    // A sprite at first .. inside_last has its whole window in the range
    // and lies left of every straddle point (so it shows this line's data).
    int inside_last;
    uint64_t multicolors;    // the set's two multicolours as in a row key
};

// The foreground bits under pixels px .. px + 63, pixel px at bit 63. The
// mask follows the fine scroll: column k's byte 5 + k starts at pixel
// 32 + xscroll, so pixel px is bit q = px - xscroll + 8 of the mask read as
// one bit stream, most significant bit of each byte first. Sprites in the
// left off-screen border fall before byte 0 and see an empty foreground (the
// mask may be a cache entry's copy, which has no padding before it).
inline uint64_t foreground_bits(const sprite_line &l, int px)
{
    if (l.foreground_mask == nullptr)
        return 0;
    int q = px - l.xscroll + 8;
    int index = q >> 3;   // rounds down for negative q
    int shift = q & 7;
    if (index >= 0 && index + 8 < RASTER_MASK_SIZE) {
        // Inside the mask: its nine bytes read at once.
        uint64_t word;
        memcpy(&word, l.foreground_mask + index, sizeof word);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        if (shift == 0)
            return word;
        return (word << shift) | (l.foreground_mask[index + 8] >> (8 - shift));
    }
    uint64_t bits = 0;
    for (int b = 0; b < 8; b++) {
        int i = index + b;
        bits = (bits << 8) | (i >= 0 && i < RASTER_MASK_SIZE ? l.foreground_mask[i] : 0u);
    }
    if (shift == 0)
        return bits;
    int i = index + 8;
    uint64_t next = i >= 0 && i < RASTER_MASK_SIZE ? l.foreground_mask[i] : 0u;
    return (bits << shift) | (next >> (8 - shift));
}

// The foreground bits under pixels px .. px + 56 as above, for a sprite
// drawn whole (px at most SPRITE_INSIDE_LAST): its 48 pixels lie in the
// eight mask bytes from the one of pixel px, the ninth byte is not needed.
inline uint64_t foreground_bits_inside(const sprite_line &l, int px)
{
    int q = px - l.xscroll + 8;
    if (l.foreground_mask == nullptr || q < 0) [[unlikely]]
        return foreground_bits(l, px);
    uint64_t word;
    memcpy(&word, l.foreground_mask + (q >> 3), sizeof word);
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    return word << (q & 7);
}
static_assert((SPRITE_INSIDE_LAST + 8) / 8 + 8 <= RASTER_MASK_SIZE,
              "a sprite drawn whole reads its foreground inside the mask");

// Pixels pos .. pos + 63 that lie inside first .. last, pixel pos at bit 63.
inline uint64_t range_bits(const sprite_line &l, int pos)
{
    int lo = l.first - pos, hi = l.last - pos;
    if (hi < 0 || lo > 63)
        return 0;
    uint64_t bits = ~uint64_t{0};
    if (lo > 0)
        bits >>= lo;
    if (hi < 63)
        bits &= ~uint64_t{0} << (63 - hi);
    return bits;
}

// The byte at the idle address that sprite n's data slot sees: the newest
// logged store at or before that slot (this line's log, then the previous
// line's), else what the RAM holds.
int sprite_idle_value(int n)
{
    uint32_t slot = vicii.line_start_clk + SPRITE_SLOT_CYCLE + 2 * n;
    const vicii_idle_store_entry *logs[2] = {vicii.idle_log, vicii.idle_log_prev};
    int counts[2] = {vicii.idle_log_count, vicii.idle_log_prev_count};
    for (int l = 0; l < 2; l++) {
        if (logs[l] == nullptr)
            continue;
        int count = std::clamp(counts[l], 0, VICII_IDLE_LOG_SIZE);
        for (int i = count - 1; i >= 0; i--)
            if (static_cast<int32_t>(logs[l][i].clock - slot) <= 0)
                return logs[l][i].value & 0xff;
    }
    if (vicii.ram_base_phi2 == nullptr)
        return 0xff;
    return vicii.ram_base_phi2[(vicii.bank_phi2 + IDLE_BYTE_OFFSET) & 0xffff];
}

// The data word sprite n shows when drawn at pos, or null when it shows
// nothing there. The set has both data buffers.
inline const uint32_t *sprite_data_at(const raster_sprite_set *set, int n, int pos)
{
    uint8_t bit = static_cast<uint8_t>(1 << n);
    if (pos <= SPRITE_CUT_PIXEL)
        return (set->dma_mask & bit) ? &set->current_data[n] : nullptr;
    if (!(set->new_dma_mask & bit))
        return nullptr;
    if (pos > SPRITE_NEW_DATA_PIXEL + SPRITE_SLOT_STEP * n)
        return &set->new_data[n];
    if (!(set->dma_mask & bit)) {
        uint8_t *bytes = reinterpret_cast<uint8_t *>(&set->current_data[n]);
        bytes[0] = 0xff;
        bytes[1] = static_cast<uint8_t>(sprite_idle_value(n));
        bytes[2] = 0xff;
    }
    return &set->current_data[n];
}

// The 2-bit value (multicolour) of output pixel i.
inline int sprite_pair_value(uint32_t bits, int i, int x_expanded)
{
    int pair = i >> (x_expanded ? 2 : 1);
    return (bits >> (22 - 2 * pair)) & 3;
}

// The run after a multicolour sprite's cut: its colour value (0: none) and
// where it lies, from k, the pixels drawn from the data.
struct sprite_cut_run {
    int value, start, length;
};

sprite_cut_run sprite_multicolor_cut(uint32_t bits, int k, int x_expanded)
{
    int v = sprite_pair_value(bits, k - 1, x_expanded);
    if (!x_expanded) {
        if (k & 1)
            return {(v & 1) * 2, k + 1, SPRITE_REPEAT_PIXELS - 1};
        return {v, k, SPRITE_REPEAT_PIXELS};
    }
    static constexpr int skip[4] = {0, 1, 2, 1};
    int r = k & 3;
    int value = r == 1 ? (v & 1) * 2 : v;
    return {value, k + skip[r], SPRITE_REPEAT_PIXELS - skip[r]};
}

// Sprite m's occupancy bits for pixels index .. index + 63 of the line
// (index counted from its left end), the first at bit 63; 0 outside it.
inline uint64_t occupancy_window(int m, int index)
{
    const int words = static_cast<int>(vicii.sprite_occupancy_words);
    const uint64_t *row = vicii.sprite_occupancy + m * words;
    int w = index >> 6, shift = index & 63;   // rounds down for negative index
    if (w >= 0 && w + 1 < words)   // (low >> 1) >> 63 is 0: no test for shift 0
        return (row[w] << shift) | ((row[w + 1] >> 1) >> (63 - shift));
    uint64_t high = w >= 0 && w < words ? row[w] : 0;
    if (shift == 0)
        return high;
    uint64_t low = w + 1 >= 0 && w + 1 < words ? row[w + 1] : 0;
    return (high << shift) | (low >> (64 - shift));
}

// The sprites already drawn on any pixel of mask (at index as above);
// *taken gets the pixels some sprite has already drawn.
inline int occupancy_collect(int index, uint64_t mask, uint64_t *taken)
{
    int collected = 0;
    uint64_t any = 0;
    if (mask == 0) {
        *taken = 0;
        return 0;
    }
    for (int i = 0; i < sprite_mark_count; i++) {
        const sprite_mark &e = sprite_marks[i];
        int d = e.index - index;
        if (d <= -64 || d >= 64)
            continue;
        uint64_t there = d >= 0 ? e.mask >> d : e.mask << -d;
        any |= there;
        if (there & mask)
            collected |= 1 << e.n;
    }
    for (unsigned rows = sprite_occupied_rows; rows != 0; rows &= rows - 1) {
        int m = std::countr_zero(rows);
        uint64_t there = occupancy_window(m, index);
        any |= there;
        if (there & mask)
            collected |= 1 << m;
    }
    *taken = any;
    return collected;
}

[[gnu::noinline]] int occupancy_collect_out_of_line(int index, uint64_t mask, uint64_t *taken)
{
    return occupancy_collect(index, mask, taken);
}

// Marks the pixels of mask (at index as above) as drawn by sprite n.
inline void occupancy_add(int n, int index, uint64_t mask)
{
    if (mask == 0)
        return;
    if (sprite_mark_count < SPRITE_MARK_COUNT) {
        sprite_marks[sprite_mark_count++] = {mask, index, n};
        return;
    }
    sprite_occupied_rows |= static_cast<uint8_t>(1 << n);
    const int words = static_cast<int>(vicii.sprite_occupancy_words);
    uint64_t *row = vicii.sprite_occupancy + n * words;
    int w = index >> 6, shift = index & 63;
    if (w >= 0 && w + 1 < words) {
        row[w] |= mask >> shift;
        row[w + 1] |= (mask << 1) << (63 - shift);   // 0 for shift 0
        return;
    }
    if (w >= 0 && w < words)
        row[w] |= mask >> shift;
    if (shift != 0 && w + 1 >= 0 && w + 1 < words)
        row[w + 1] |= mask << (64 - shift);
}

// The colours of the sprite's output pixels 0 .. 63 (those past its width
// are never painted).
struct sprite_row {
    uint8_t color[64];
};

// Eight pixels of multicolour colours from the pair masks of their data.
inline uint64_t sprite_pair_colors(const uint64_t *sel, uint64_t c1, uint64_t c2, uint64_t c3)
{
    return (c1 & sel[1]) | (c2 & sel[2]) | (c3 & sel[3]);
}

inline void sprite_row_colors(sprite_row &row, uint32_t bits, int multicolor, int expanded,
                              const uint8_t *colors)
{
    if (!multicolor) {
        memset(row.color, colors[PIXEL_SPRITE_COLOR], sizeof row.color);
        return;
    }
    // Built eight pixels at a time; pair 00 and the pixels past the
    // sprite's width stay 0.
    constexpr uint64_t every_pixel = 0x0101010101010101ull;
    const uint64_t c1 = every_pixel * colors[1], c2 = every_pixel * colors[2],
                   c3 = every_pixel * colors[3];
    uint64_t chunk[8] = {};
    if (!expanded)
        for (int c = 0; c < SPRITE_WIDTH / 8; c++)
            chunk[c] = sprite_pair_colors(sprite_pair_pixels[(bits >> (16 - 8 * c)) & 0xff], c1,
                                          c2, c3);
    else
        for (int c = 0; c < SPRITE_WIDTH_EXPANDED / 8; c++)
            chunk[c] = sprite_pair_colors(
                sprite_pair_pixels_expanded[(bits >> (20 - 4 * c)) & 0x0f], c1, c2, c3);
    static_assert(sizeof chunk == sizeof row.color, "a row is eight chunks of eight pixels");
    memcpy(row.color, chunk, sizeof row.color);
}

// The opaque pixels of a data word, output pixel i at bit 63 - i.
inline uint64_t sprite_opaque(uint32_t bits, int multicolor, int expanded)
{
    uint32_t opaque24 = bits;
    if (multicolor)
        opaque24 = (uint32_t{sprite_pair_mask[(bits >> 16) & 0xff]} << 16) |
                   (uint32_t{sprite_pair_mask[(bits >> 8) & 0xff]} << 8) |
                   sprite_pair_mask[bits & 0xff];
    if (expanded)
        return ((uint64_t{sprite_doubling[opaque24 >> 8]} << 16) |
                sprite_doubling[opaque24 & 0xff]) << 16;
    return uint64_t{opaque24} << 40;
}

// Each sprite's last row and what it was built from: a sprite mostly shows
// the same data in the same colours line after line.
struct sprite_row_cache {
    sprite_row row;
    // The opaque pixels as byte masks (all ones where opaque), for the
    // common row painted wherever it is opaque.
    uint8_t opaque_bytes[SPRITE_WIDTH_EXPANDED];
    uint64_t opaque;
    uint64_t key;   // 0: nothing built yet
};
sprite_row_cache sprite_rows[SPRITE_COUNT];

// A row key: the data word with its three data bytes as stored (byte 3 is
// not data), the sprite's colour, the multicolours (which matter to a
// multicolour row only) and the mode bits. The word goes in as it is so a
// hit costs no byte shuffling.
constexpr uint32_t SPRITE_WORD_DATA =
    std::endian::native == std::endian::little ? 0x00ffffffu : 0xffffff00u;
constexpr int ROW_KEY_COLOR = 32, ROW_KEY_MULTICOLOR_1 = 40, ROW_KEY_MULTICOLOR_2 = 48;
constexpr uint64_t ROW_KEY_MULTICOLOR = uint64_t{1} << 56, ROW_KEY_EXPANDED = uint64_t{1} << 57,
                   ROW_KEY_BUILT = uint64_t{1} << 58;

inline uint64_t sprite_row_multicolors(const raster_sprite_set *set)
{
    return uint64_t{static_cast<uint8_t>(set->multicolor_1)} << ROW_KEY_MULTICOLOR_1 |
           uint64_t{static_cast<uint8_t>(set->multicolor_2)} << ROW_KEY_MULTICOLOR_2;
}

inline uint64_t sprite_row_key(uint32_t word, const raster_sprite &s, uint64_t multicolors)
{
    uint64_t key = uint64_t{word & SPRITE_WORD_DATA} |
                   uint64_t{static_cast<uint8_t>(s.color)} << ROW_KEY_COLOR | ROW_KEY_BUILT;
    if (s.x_expanded)
        key |= ROW_KEY_EXPANDED;
    if (s.multicolor)
        key |= multicolors | ROW_KEY_MULTICOLOR;
    return key;
}

// The data bits of a word, first pixel at bit 23.
inline uint32_t sprite_word_bits(uint32_t word)
{
    uint8_t bytes[4];
    memcpy(bytes, &word, sizeof bytes);
    return (uint32_t{bytes[0]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[2];
}

// Out of line: a miss is rare, and its table walks would crowd the hit's
// registers.
[[gnu::noinline]] void sprite_row_build(sprite_row_cache &c, uint64_t key, uint32_t word,
                                        const raster_sprite &s, const raster_sprite_set *set)
{
    const uint8_t colors[4] = {0, static_cast<uint8_t>(set->multicolor_1),
                               static_cast<uint8_t>(s.color),
                               static_cast<uint8_t>(set->multicolor_2)};
    uint32_t bits = sprite_word_bits(word);
    int expanded = s.x_expanded ? 1 : 0;
    sprite_row_colors(c.row, bits, s.multicolor, expanded, colors);
    c.opaque = sprite_opaque(bits, s.multicolor, expanded);
    for (int chunk = 0; chunk < SPRITE_WIDTH_EXPANDED / 8; chunk++) {
        uint64_t mask = sprite_byte_mask[(c.opaque >> (56 - 8 * chunk)) & 0xff];
        memcpy(c.opaque_bytes + 8 * chunk, &mask, sizeof mask);
    }
    c.key = key;
}

inline const sprite_row_cache &sprite_row_for(const sprite_line &l, int n, uint32_t word)
{
    const raster_sprite &s = l.set->sprites[n];
    uint64_t key = sprite_row_key(word, s, l.multicolors);
    sprite_row_cache &c = sprite_rows[n];
    if (c.key != key) [[unlikely]]
        sprite_row_build(c, key, word, s, l.set);
    return c;
}

// Sixteen pixels as one vector: the compiler's vector type, which both
// compilers build for any target.
typedef uint8_t sprite_pixels16 __attribute__((vector_size(16)));

// Blends the sixteen pixels of in whose mask bytes are 0xff into out.
inline void sprite_blend16_masked(uint8_t *out, const uint8_t *in, const uint8_t *mask)
{
    sprite_pixels16 keep, old, value;
    memcpy(&keep, mask, sizeof keep);
    memcpy(&old, out, sizeof old);
    memcpy(&value, in, sizeof value);
    old ^= (old ^ value) & keep;
    memcpy(out, &old, sizeof old);
}

// Blends the sixteen pixels whose paint bits are paint's bits shift + 15 ..
// shift (the first pixel at the highest) into out.
inline void sprite_blend16(uint8_t *out, const uint8_t *in, uint64_t paint, int shift)
{
    const uint64_t halves[2] = {sprite_byte_mask[(paint >> (shift + 8)) & 0xff],
                                sprite_byte_mask[(paint >> shift) & 0xff]};
    uint8_t mask[16];
    memcpy(mask, halves, sizeof mask);
    sprite_blend16_masked(out, in, mask);
}

// Writes the row's colours where paint has a bit (pixel pos + i at bit
// 63 - i) for a window that reaches past the drawn range: eight pixels at a
// time where the eight lie inside the range, one at a time at its ends. Out
// of line: most sprites lie inside the range, and this loop's registers
// would otherwise be saved and restored for each of them.
[[gnu::noinline]] void sprite_paint_row_clipped(const sprite_line &l, int pos, uint64_t paint,
                                                const sprite_row &row)
{
    for (uint64_t left = paint; left != 0;) {
        int chunk = std::countl_zero(left) >> 3;
        int shift = 56 - 8 * chunk;
        unsigned m = static_cast<unsigned>(paint >> shift) & 0xff;
        left &= ~(uint64_t{0xff} << shift);
        int px = pos + 8 * chunk;
        uint8_t *out = l.pixels + px;
        const uint8_t *in = row.color + 8 * chunk;
        if (px >= l.first && px + 7 <= l.last) {
            uint64_t keep = sprite_byte_mask[m], old, value;
            memcpy(&old, out, sizeof old);
            memcpy(&value, in, sizeof value);
            old = (old & ~keep) | (value & keep);
            memcpy(out, &old, sizeof old);
        } else {
            while (m != 0) {
                int j = __builtin_clz(m) - 24;
                m &= ~(0x80u >> j);
                out[j] = in[j];
            }
        }
    }
}

// Writes the row's colours where paint has a bit (pixel pos + i at bit
// 63 - i).
inline void sprite_paint_row(const sprite_line &l, int pos, uint64_t paint, const sprite_row &row,
                             bool inside)
{
    if (inside) {
        // The whole window lies in the range: every run of sixteen pixels
        // from the first to the last painted one is blended, those without
        // paint unchanged (the four runs end at the window's end).
        int first = std::countl_zero(paint) >> 4;
        uint8_t *out = l.pixels + pos + 16 * first;
        const uint8_t *in = row.color + 16 * first;
        for (uint64_t left = paint << (16 * first); left != 0; left <<= 16, out += 16, in += 16)
            sprite_blend16(out, in, left, 48);
        return;
    }
    sprite_paint_row_clipped(l, pos, paint, row);
}

// The row's colours written where paint has a bit, for a window inside the
// range: a sprite covers at most 48 pixels, the first two runs of sixteen
// are always blended and the third only when an X-expanded sprite paints
// there.
inline void sprite_paint_inside(uint8_t *out, const sprite_row_cache &row, uint64_t paint)
{
    if (paint == row.opaque) {
        // Nothing in front and nothing taken: the row's own byte masks.
        sprite_blend16_masked(out, row.row.color, row.opaque_bytes);
        sprite_blend16_masked(out + 16, row.row.color + 16, row.opaque_bytes + 16);
        if ((paint & 0xffff0000u) != 0)
            sprite_blend16_masked(out + 32, row.row.color + 32, row.opaque_bytes + 32);
        return;
    }
    sprite_blend16(out, row.row.color, paint, 48);
    sprite_blend16(out + 16, row.row.color + 16, paint, 32);
    if ((paint & 0xffff0000u) != 0)
        sprite_blend16(out + 32, row.row.color + 32, paint, 16);
}

// Draws sprite n at pos when its window lies in the range and left of every
// straddle point (pos in l.first .. l.inside_last), the common case: it
// shows this line's data uncut, and priority and collisions are a few ANDs
// of the row's opaque pixels with the foreground and the pixels other
// sprites took.
inline void sprite_draw_inside(sprite_line &l, int n, int pos)
{
    raster_sprite_set *set = l.set;
    const unsigned bit = 1u << n;
    // Left of the cut a sprite without DMA on this line shows nothing.
    if (!(set->dma_mask & bit))
        return;
    const sprite_row_cache &row = sprite_row_for(l, n, set->current_data[n]);
    const uint64_t opaque = row.opaque;
    if (opaque == 0)
        return;
    const uint64_t foreground = foreground_bits_inside(l, pos);
    // A sprite behind the foreground still claims its pixels, so a
    // higher-numbered sprite in front does not show through there.
    const uint64_t shown = set->sprites[n].behind_foreground ? opaque & ~foreground : opaque;
    const int index = pos + VICII_EXTRA_LEFT_BORDER;
    // The line's first sprite finds nothing drawn yet; the search for the
    // others is out of line so this path keeps its registers.
    uint64_t taken = 0;
    int collected = 0;
    if ((sprite_mark_count | sprite_occupied_rows) != 0)
        collected = occupancy_collect_out_of_line(index, opaque, &taken);
    sprite_paint_inside(l.pixels + pos, row, shown & ~taken);
    occupancy_add(n, index, opaque);
    if (opaque & foreground)
        set->sprite_background_collisions |= static_cast<uint8_t>(bit);
    if (collected)
        set->sprite_sprite_collisions |= static_cast<uint8_t>(bit | collected);
}

// Draws sprite n at pos (its place, or its copy one line width to the left)
// wherever it lies: at the range's ends, across its straddle point, right of
// it with the next line's data. Out of line, so the common case above keeps
// its registers.
[[gnu::noinline]] void sprite_draw_at(sprite_line &l, int n, int pos)
{
    raster_sprite_set *set = l.set;
    const raster_sprite &s = set->sprites[n];
    const uint32_t *word = sprite_data_at(set, n, pos);
    if (word == nullptr)
        return;
    int expanded = s.x_expanded ? 1 : 0;
    int width = expanded ? SPRITE_WIDTH_EXPANDED : SPRITE_WIDTH;
    const sprite_row_cache &row = sprite_row_for(l, n, *word);
    uint64_t opaque = row.opaque;

    sprite_cut_run cut = {0, 0, 0};
    int straddle_first = SPRITE_SLOT_STEP * n +
                         (expanded ? SPRITE_STRADDLE_FIRST_EXPANDED : SPRITE_STRADDLE_FIRST);
    int straddle_end = SPRITE_STRADDLE_END + SPRITE_SLOT_STEP * n;
    if (pos > straddle_first && pos < straddle_end) {
        int k = SPRITE_CUT_PIXEL + SPRITE_SLOT_STEP * n - pos;
        if (k <= 0)
            return;
        k = std::min(k, width);
        int last_pixel_opaque = (opaque >> (64 - k)) & 1;
        opaque &= ~uint64_t{0} << (64 - k);
        if (s.multicolor)
            cut = sprite_multicolor_cut(sprite_word_bits(*word), k, expanded);
        else if (last_pixel_opaque)
            opaque |= (~uint64_t{0} << (64 - SPRITE_REPEAT_PIXELS)) >> k;
    }

    uint8_t bit = static_cast<uint8_t>(1 << n);
    bool inside = pos >= l.first && pos + 63 <= l.last;
    uint64_t range = inside ? ~uint64_t{0} : range_bits(l, pos);
    opaque &= range;
    uint64_t foreground = opaque != 0 ? foreground_bits(l, pos) : 0;
    int background_hit = (opaque & foreground) != 0;
    uint64_t shown = s.behind_foreground ? opaque & ~foreground : opaque;
    int index = pos + VICII_EXTRA_LEFT_BORDER;
    uint64_t taken = 0;
    int collected = occupancy_collect(index, opaque, &taken);
    uint64_t paint = shown & ~taken;
    if (paint != 0)
        sprite_paint_row(l, pos, paint, row.row, inside);
    occupancy_add(n, index, opaque);
    // The multicolour run after a cut ignores the foreground: it neither
    // hides behind it nor collides with it.
    if (cut.value != 0) {
        uint64_t run = cut.length > 0 ? (~uint64_t{0} << (64 - cut.length)) >> cut.start : 0;
        run &= range;
        collected |= occupancy_collect(index, run, &taken);
        const int colors[4] = {0, set->multicolor_1, s.color, set->multicolor_2};
        uint8_t color = static_cast<uint8_t>(colors[cut.value]);
        for (uint64_t left = run & ~taken; left != 0;) {
            int i = __builtin_clzll(left);
            left &= ~(uint64_t{1} << (63 - i));
            l.pixels[pos + i] = color;
        }
        occupancy_add(n, index, run);
    }
    if (background_hit)
        set->sprite_background_collisions |= bit;
    if (collected)
        set->sprite_sprite_collisions |= static_cast<uint8_t>(bit | collected);
}

} // namespace

// ---- set-up -------------------------------------------------------------------------

void vicii_sprites_init(void)
{
    sprites_build_tables();
    raster_sprite_set *set = vicii.raster.sprites;
    if (set == nullptr)
        return;
    raster_sprite_set_draw(set, vicii_sprites_draw);
    raster_sprite_set_cached_collisions(set, vicii_sprites_cached_collisions);
    raster_sprite_set_draw_range(set, vicii_sprites_draw_range);
}

void vicii_sprites_shutdown(void)
{
    heap_free(vicii.sprite_occupancy);
    vicii.sprite_occupancy = nullptr;
    vicii.sprite_occupancy_size = 0;
    vicii.sprite_occupancy_words = 0;
    occupancy_cleared();
}

void vicii_sprites_set_x_wrap(unsigned wrap)
{
    if (wrap == 0) {
        vicii_sprites_shutdown();
        return;
    }
    if (wrap != vicii.sprite_occupancy_size || vicii.sprite_occupancy == nullptr) {
        unsigned words = (wrap + 63) / 64;
        vicii.sprite_occupancy = static_cast<uint64_t *>(
            heap_resize(vicii.sprite_occupancy, sizeof(uint64_t) * SPRITE_COUNT * words));
        vicii.sprite_occupancy_size = wrap;
        vicii.sprite_occupancy_words = words;
    }
    // All of it: a new or resized buffer holds anything.
    if (vicii.sprite_occupancy != nullptr)
        memset(vicii.sprite_occupancy, 0,
               sizeof(uint64_t) * SPRITE_COUNT * vicii.sprite_occupancy_words);
    occupancy_cleared();
}

namespace {

[[gnu::noinline]] void occupancy_clear_rows(void)
{
    occupancy_adopt();
    if (vicii.sprite_occupancy != nullptr) {
        const unsigned words = vicii.sprite_occupancy_words;
        for (unsigned rows = sprite_occupied_rows; rows != 0; rows &= rows - 1) {
            uint64_t *row = vicii.sprite_occupancy + std::countr_zero(rows) * words;
            std::fill(row, row + words, uint64_t{0});
        }
    }
    occupancy_cleared();
}

} // namespace

void vicii_sprites_clear_occupancy(void)
{
    // Mostly the line's pieces all went into the marks.
    if (vicii.sprite_occupancy == sprite_occupied_buffer && sprite_occupied_rows == 0) {
        sprite_mark_count = 0;
        return;
    }
    occupancy_clear_rows();
}

// ---- DMA ------------------------------------------------------------------------------

namespace {

// Line (0-255) -> bit n set for each sprite whose Y it is, as of the Y bytes
// in sprite_y_lines_of: most lines start nothing, and one load tells. A Y
// store changes one byte, so the table follows by moving that sprite's bit.
// It starts as the table of Y bytes 0 (every sprite on line 0).
uint8_t sprite_y_lines[256] = {0xff};
uint64_t sprite_y_lines_of;

[[gnu::noinline]] void sprites_follow_y_bytes(uint64_t y_bytes)
{
    uint64_t changed = y_bytes ^ sprite_y_lines_of;
    for (unsigned n = 0; n < SPRITE_COUNT; n++) {
        if (((changed >> (8 * n)) & 0xff) == 0)
            continue;
        uint8_t bit = static_cast<uint8_t>(1u << n);
        sprite_y_lines[(sprite_y_lines_of >> (8 * n)) & 0xff] &= static_cast<uint8_t>(~bit);
        sprite_y_lines[(y_bytes >> (8 * n)) & 0xff] |= bit;
    }
    sprite_y_lines_of = y_bytes;
}

// The sprites whose DMA runs: after every check they are the ones fetched
// for the next line. A set whose Y bytes are not built yet may come with
// records set up by hand, so both come from the records then.
[[gnu::noinline]] unsigned sprites_build_y_bytes(raster_sprite_set *set, unsigned count)
{
    uint64_t y_bytes = 0;
    for (unsigned n = 0; n < count; n++)
        y_bytes |= static_cast<uint64_t>(set->sprites[n].y & 0xff) << (8 * n);
    set->y_bytes = y_bytes;
    set->y_bytes_valid = 1;
    return sprites_mask_where(set, count, [](const raster_sprite &s) { return s.dma_active != 0; });
}

// One line of the running sprites; the mask of those still running.
inline unsigned sprites_advance(raster_sprite_set *set, unsigned active, int line, bool again)
{
    if (again)
        return active;
    unsigned new_mask = 0;
    for (unsigned m = active; m != 0; m &= m - 1) {
        int n = std::countr_zero(m);
        raster_sprite &s = set->sprites[n];
        unsigned bit = 1u << n;
        s.mc = (s.mc + s.mc_increment) & 63;
        if (s.y_expanded)
            s.expansion_flop ^= 1;
        s.mc_increment = s.expansion_flop ? SPRITE_ROW_BYTES : 0;
        if (s.mc == SPRITE_MC_END)
            s.dma_active = 0;
        else
            new_mask |= bit;
        // A sprite that ends here may start again at once; one still
        // running ignores a matching Y.
        if (!s.dma_active && (set->visible_mask & bit) && s.y == line) {
            sprite_start_dma(s);
            new_mask |= bit;
        }
    }
    return new_mask;
}

[[gnu::noinline]] void sprites_start(raster_sprite_set *set, unsigned starting)
{
    for (; starting != 0; starting &= starting - 1)
        sprite_start_dma(set->sprites[std::countr_zero(starting)]);
}

// The line's DMA changes once some sprite runs or starts.
[[gnu::noinline]] void sprites_step(raster_sprite_set *set, unsigned active, unsigned starting,
                                    int line, bool again)
{
    unsigned new_mask = active != 0 ? sprites_advance(set, active, line, again) : 0;
    if (starting != 0)
        sprites_start(set, starting);
    set->new_dma_mask = static_cast<uint8_t>(new_mask | starting);
}

// The check once the Y table matches the set's Y bytes; active is the
// sprites whose DMA runs.
inline void sprites_check_line(raster_sprite_set *set, unsigned count, unsigned active)
{
    if (set->visible_mask == 0 && active == 0)
        return;
    // Y is compared with the low 8 bits of the line, so on PAL a sprite
    // also starts on lines 256-311.
    int line = static_cast<int>(vicii.raster.current_line & 0xff);
    const uint32_t last_check = sprite_last_check_line_start;
    sprite_last_check_line_start = vicii.line_start_clk;
    unsigned starting = set->visible_mask & ~active & sprite_y_lines[line] & ((1u << count) - 1);
    // Most lines neither run nor start a sprite.
    if ((active | starting) == 0) {
        set->new_dma_mask = 0;
        return;
    }
    sprites_step(set, active, starting, line, vicii.line_start_clk == last_check);
}

// A set whose Y bytes are not built yet, or whose Y changed since the table
// was last brought up to date.
[[gnu::noinline]] void sprites_check_dma_follow(raster_sprite_set *set, unsigned count)
{
    unsigned active = set->y_bytes_valid ? set->new_dma_mask : sprites_build_y_bytes(set, count);
    if (set->y_bytes != sprite_y_lines_of)
        sprites_follow_y_bytes(set->y_bytes);
    sprites_check_line(set, count, active);
}

} // namespace

void vicii_sprites_check_dma(void)
{
    raster_sprite_set *set = vicii.raster.sprites;
    if (set == nullptr)
        return;
    unsigned count = sprites_count(set);
    if (!set->y_bytes_valid || set->y_bytes != sprite_y_lines_of) [[unlikely]]
        return sprites_check_dma_follow(set, count);
    sprites_check_line(set, count, set->new_dma_mask);
}

int vicii_sprites_crunch_increment(int mc)
{
    mc &= 63;
    if (mc == SPRITE_MC_END)
        return 0;
    return ((0x2a & (mc & (mc + 3))) | (0x15 & (mc | (mc + 3)))) - mc;
}

// ---- register effects -------------------------------------------------------------------

void vicii_sprites_change_at(int x, int *target, int value)
{
    raster_state *raster = &vicii.raster;
    const raster_geometry *g = raster->geometry;
    if (g == nullptr || x < -static_cast<int>(g->extra_offscreen_border_left))
        *target = value;
    else if (x < static_cast<int>(g->screen_width + g->extra_offscreen_border_right))
        raster_add_int_change(raster, &raster->sprite_changes, x, target, value);
    else
        raster_add_int_change(raster, &raster->next_line_changes, 0, target, value);
}

void vicii_sprites_set_y(int n, int value)
{
    raster_sprite_set *set = vicii.raster.sprites;
    if (set == nullptr)
        return;
    set->sprites[n].y = value;
    const unsigned shift = 8 * static_cast<unsigned>(n);
    set->y_bytes = (set->y_bytes & ~(uint64_t{0xff} << shift)) |
                   (static_cast<uint64_t>(value & 0xff) << shift);
}

void vicii_sprites_set_x(int n, int value, unsigned cycle)
{
    raster_sprite_set *set = vicii.raster.sprites;
    if (set == nullptr || n < 0 || n >= static_cast<int>(sprites_count(set)))
        return;
    int wrap = static_cast<int>(vicii.timing.sprite_x_wrap);
    int x = (value & 0x1ff) + 8;
    // Positions past the right end of the line lie left of the border (the
    // chip's X counter runs from there), except those it never reaches.
    if (x >= wrap - VICII_EXTRA_LEFT_BORDER)
        x = x >= SPRITE_X_HIDDEN ? wrap : x - wrap;

    raster_sprite &s = set->sprites[n];
    int old = s.x;
    int beam = vicii_raster_x(cycle) + 8;
    if (x < old) {
        if (beam <= x)
            s.x = x;
        else if (beam < old)
            s.x = wrap;   // moved left past the beam: not shown again on this line
    } else if (beam < old) {
        s.x = x;
    }
    raster_add_int_change(&vicii.raster, &vicii.raster.next_line_changes, 0, &s.x, x);
}

// Must see the register's old value: called before $D01D is stored.
void vicii_sprites_set_x_expand(int value, unsigned cycle)
{
    raster_sprite_set *set = vicii.raster.sprites;
    if (set == nullptr)
        return;
    int changed = (value ^ vicii.regs[VICII_SPRITE_X_EXPAND]) & 0xff;
    int at = static_cast<int>(cycle) * 8 - 98;
    for (unsigned n = 0; n < sprites_count(set); n++) {
        if (!(changed & (1 << n)))
            continue;
        raster_sprite &s = set->sprites[n];
        int on = (value >> n) & 1;
        // Partly drawn already: the rest moves so that the part shown stays.
        if (at > s.x) {
            sprite_shift_lines = 2;
            sprite_shift_set = set;
            s.x_shift_sum += on ? s.x - at : (at - s.x) / 2;
            vicii_sprites_change_at(at, &s.x_shift, s.x_shift_sum);
        }
        vicii_sprites_change_at(at, &s.x_expanded, on);
    }
}

void vicii_sprites_reset_line(void)
{
    raster_sprite_set *set = vicii.raster.sprites;
    if (set == nullptr)
        return;
    if (set != sprite_shift_set) {
        sprite_shift_set = set;
        sprite_shift_lines = 2;
    }
    if (sprite_shift_lines > 0) {
        sprite_shift_lines--;
        for (unsigned n = 0; n < set->count; n++) {
            set->sprites[n].x_shift = 0;
            set->sprites[n].x_shift_sum = 0;
        }
    }
    set->sprite_sprite_collisions = 0;
    set->sprite_background_collisions = 0;
}

// ---- the sprite set's callbacks ---------------------------------------------------------

void vicii_sprites_draw(uint8_t *line, const uint8_t *foreground_mask)
{
    // Most lines have no sprite: they return before any set-up.
    const raster_sprite_set *set = vicii.raster.sprites;
    if (set == nullptr || (set->dma_mask | set->new_dma_mask) == 0)
        return;
    int last = static_cast<int>(vicii.timing.cycles_per_line) * 8 - VICII_EXTRA_LEFT_BORDER - 1;
    vicii_sprites_draw_range(line, foreground_mask, -VICII_EXTRA_LEFT_BORDER, last);
}

[[gnu::noinline]] void vicii_sprites_draw_range(uint8_t *line, const uint8_t *foreground_mask,
                                               int first_x, int last_x)
{
    raster_sprite_set *set = vicii.raster.sprites;
    if (set == nullptr || line == nullptr || vicii.sprite_occupancy == nullptr)
        return;
    if ((set->dma_mask | set->new_dma_mask) == 0 || set->current_data == nullptr ||
        set->new_data == nullptr)
        return;
    int wrap = static_cast<int>(vicii.timing.sprite_x_wrap);
    // The line (and the occupancy buffer) spans -104 .. wrap - 105.
    int line_end = std::min(wrap, static_cast<int>(vicii.sprite_occupancy_size));
    sprite_line l;
    l.pixels = line;
    l.foreground_mask = foreground_mask;
    l.first = std::max(first_x, -VICII_EXTRA_LEFT_BORDER);
    l.last = std::min(last_x, line_end - VICII_EXTRA_LEFT_BORDER - 1);
    if (l.first > l.last)
        return;
    l.xscroll = vicii.raster.xscroll;
    l.set = set;
    l.inside_last = std::min(l.last - 63, SPRITE_INSIDE_LAST);
    l.multicolors = sprite_row_multicolors(set);
    occupancy_adopt();

    // Only a sprite with DMA on this line or the next shows anything.
    unsigned shown = (set->dma_mask | set->new_dma_mask) & ((1u << sprites_count(set)) - 1);
    for (; shown != 0; shown &= shown - 1) {
        int n = std::countr_zero(shown);
        const raster_sprite &s = set->sprites[n];
        if (s.x >= wrap)
            continue;
        int pos = s.x + s.x_shift;
        // A sprite drawn whole there has no copy one line width to its
        // left: that copy would end left of the line.
        if (pos >= l.first && pos <= l.inside_last) {
            sprite_draw_inside(l, n, pos);
            continue;
        }
        int reach = s.x_expanded ? SPRITE_REACH_EXPANDED : SPRITE_REACH;
        // Near the right end a sprite also shows at the left, one line
        // width earlier.
        if (l.last >= pos && l.first - pos <= reach)
            sprite_draw_at(l, n, pos);
        pos -= wrap;
        if (l.last >= pos && l.first - pos <= reach)
            sprite_draw_at(l, n, pos);
    }
    vicii.sprite_sprite_collisions |= set->sprite_sprite_collisions;
    vicii.sprite_background_collisions |= set->sprite_background_collisions;
}

void vicii_sprites_cached_collisions(raster_line_cache_entry *entry)
{
    vicii.sprite_sprite_collisions |= entry->sprite_sprite_collisions;
    vicii.sprite_background_collisions |= entry->sprite_background_collisions;
}
