// render_pal.cpp - the PAL emulation renderer (see render_pal.h).
#include "video/render_pal.h"

#include "video/color.h"
#include "video/render.h"
#include "video/video_output.h"
#include "video/video_settings.h"

namespace {

// Per pixel position of one source line: luminance and the chroma sums over
// four pixels (x-2 .. x+1), the narrow chroma band of a PAL decoder.
struct pal_line {
    // Luminance is held at 256 units per level; pal_compute_indices shifts it back down by 8.
    int32_t y[RENDER_PAL_LINE_POSITIONS];
    // The chroma sums are stored undivided, so adding two lines gives eight samples and one shift
    // by 3 in pal_compute_indices averages them.
    int32_t u[RENDER_PAL_LINE_POSITIONS];
    int32_t v[RENDER_PAL_LINE_POSITIONS];
};

// Static: the renderer runs for every rectangle of every frame and must not
// allocate; one canvas paints at a time.
pal_line pal_lines[2];
// Gamma-table indices (level + 256) of each position of the line drawn.
int32_t pal_index_r[RENDER_PAL_LINE_POSITIONS], pal_index_g[RENDER_PAL_LINE_POSITIONS],
    pal_index_b[RENDER_PAL_LINE_POSITIONS];

// Fills positions 0 to n - 1, where position k belongs to source pixel line[k]. Reads run from
// line[-2] to line[n], so the caller must have readable pixels on both sides, and n may not exceed
// RENDER_PAL_LINE_POSITIONS.
template <bool SOFT> void pal_fill_line(pal_line *l, const uint8_t *line, unsigned n)
{
    const int32_t *Y = video_tables.pal_y, *U = video_tables.pal_u, *V = video_tables.pal_v;
    for (unsigned k = 0; k < n; k++) {
        const uint8_t *p = line + k;
        // The 1-2-1 weights add up to 4 and the shift removes them, so soft luminance keeps the
        // scale of the crisp one: neighbours 0, 1000, 0 give 500.
        if (SOFT)
            l->y[k] = (Y[p[-1]] + 2 * Y[p[0]] + Y[p[1]]) >> 2;
        else
            l->y[k] = Y[p[0]];
        l->u[k] = U[p[-2]] + U[p[-1]] + U[p[0]] + U[p[1]];
        l->v[k] = V[p[-2]] + V[p[-1]] + V[p[0]] + V[p[1]];
    }
}

inline int32_t pal_table_index(int32_t level)
{
    // Moves the zero point into the table, then clamps. Strong chroma can push a channel below
    // black or above full level, and the draw routines index the tables with no check of their
    // own.
    level += VIDEO_GAMMA_TABLE_ZERO;
    return level < 0 ? 0 : level >= VIDEO_GAMMA_TABLE_SIZE ? VIDEO_GAMMA_TABLE_SIZE - 1 : level;
}

// The delay line: this line's chroma averaged with the line above's.
void pal_compute_indices(const pal_line *cur, const pal_line *above, unsigned n)
{
    for (unsigned k = 0; k < n; k++) {
        int32_t y = cur->y[k];
        // Example for the three channels: y = 25600 with u = 0 and v = 2560 after averaging gives
        // red 28160 >> 8 = 110, blue 25600 >> 8 = 100 and green (6553600 - 332800) >> 16 = 94.
        int32_t u = (cur->u[k] + above->u[k]) >> 3;
        int32_t v = (cur->v[k] + above->v[k]) >> 3;
        pal_index_r[k] = pal_table_index((y + v) >> 8);
        pal_index_b[k] = pal_table_index((y + u) >> 8);
        // The green weights are in 256ths (50/256 of u, 130/256 of v), so y is scaled by 256 to
        // match and the shift is 16 instead of 8.
        pal_index_g[k] = pal_table_index((256 * y - 50 * u - 130 * v) >> 16);
    }
}

// One brightness set of host pixel tables. The three entries of a pixel are ORed together, so each
// table may set only the bits of its own channel.
struct pal_tables {
    const uint32_t *r, *g, *b;
};

// These hold pointers, not copies, so table entries rewritten in place show at the next draw.
const pal_tables pal_full = {video_tables.gamma_red, video_tables.gamma_green,
                             video_tables.gamma_blue};
const pal_tables pal_scan = {video_tables.scan_red, video_tables.scan_green,
                             video_tables.scan_blue};

template <int BYTES> void pal_draw_single(uint8_t *t, unsigned width, const pal_tables &tab)
{
    for (unsigned k = 0; k < width; k++, t += BYTES)
        render_store_pixel<BYTES>(t, tab.r[pal_index_r[k]] | tab.g[pal_index_g[k]] |
                                         tab.b[pal_index_b[k]]);
}

// Even target x shows position k, odd x the midpoint of k and k + 1.
template <int BYTES>
void pal_draw_double(uint8_t *t, unsigned width, unsigned target_x, const pal_tables &tab)
{
    // An odd start begins on a midpoint: with target_x = 1 and width 4 the pixels are mid(0,1), 1,
    // mid(1,2), 2. Position k + 1 must therefore be filled even when it is never shown by itself.
    unsigned odd = target_x & 1, k = 0;
    for (unsigned x = 0; x < width; x++, t += BYTES) {
        uint32_t c;
        if (!odd) {
            c = tab.r[pal_index_r[k]] | tab.g[pal_index_g[k]] | tab.b[pal_index_b[k]];
        } else {
            // The indices are averaged, not the host pixels, whose packed channels would run into
            // one another. Both are already clamped, so their mean is in range as well.
            c = tab.r[(pal_index_r[k] + pal_index_r[k + 1]) / 2] |
                tab.g[(pal_index_g[k] + pal_index_g[k + 1]) / 2] |
                tab.b[(pal_index_b[k] + pal_index_b[k + 1]) / 2];
            k++;
        }
        render_store_pixel<BYTES>(t, c);
        odd ^= 1;
    }
}

// Swaps the roles of the line buffers, fills the new current line and works
// out its colours against the line above.
template <bool SOFT> void pal_next_line(unsigned *cur, const uint8_t *line, unsigned n)
{
    *cur ^= 1;
    pal_fill_line<SOFT>(&pal_lines[*cur], line, n);
    // The other buffer must still hold the line directly above, so callers go down the source one
    // line at a time, without skipping or repeating any.
    pal_compute_indices(&pal_lines[*cur], &pal_lines[*cur ^ 1], n);
}

template <int BYTES, bool SOFT> void pal_yuv_1x1(const render_args &a)
{
    unsigned width = a.width > RENDER_PAL_MAX_SOURCE_WIDTH ? RENDER_PAL_MAX_SOURCE_WIDTH : a.width;
    // The last position, width + 4, reads source pixel width + 5, six beyond the rectangle's last.
    // At the width limit of 1019, n is exactly 1024 and fills the buffers.
    unsigned n = width + 5;
    const uint8_t *src = a.source + a.source_y * a.source_pitch + a.source_x;
    uint8_t *trg = a.target + a.target_y * a.target_pitch + a.target_x * BYTES;
    unsigned cur = 0;
    // Primes the delay line with the source line above the rectangle, so the first drawn line has
    // chroma to average with.
    pal_fill_line<SOFT>(&pal_lines[cur], src - a.source_pitch, n);
    for (unsigned y = 0; y < a.height; y++) {
        pal_next_line<SOFT>(&cur, src, n);
        pal_draw_single<BYTES>(trg, width, pal_full);
        src += a.source_pitch;
        trg += a.target_pitch;
    }
}

template <int BYTES, bool SOFT> void pal_yuv_2x2(const render_args &a, int doublescan)
{
    unsigned odd_x = a.target_x & 1;
    // An odd start spends one target pixel on half a source pixel, so the limit is 2037 instead of
    // 2038; either way n below comes to at most 1024.
    unsigned max_width = 2 * RENDER_PAL_MAX_SOURCE_WIDTH - odd_x;
    unsigned width = a.width > max_width ? max_width : a.width;
    unsigned whole = (width - odd_x) / 2;
    // Counts the source pixels touched, partial ones at both ends included, plus the same margin
    // of five. Odd start and width 6: 1 + 2 + 1 + 5 = 9. The subtractions need a width of at least
    // 1, which the dispatcher ensures.
    unsigned n = odd_x + whole + ((width - odd_x) & 1) + 5;
    const uint8_t *src = a.source + a.source_y * a.source_pitch + a.source_x;
    uint8_t *trg = a.target + a.target_y * a.target_pitch + a.target_x * BYTES;
    uint32_t gap = a.colortab[0];
    unsigned cur = 0, odd = a.target_y & 1;
    pal_fill_line<SOFT>(&pal_lines[cur], src - a.source_pitch, n);
    // An odd start enters a pair at its second line, which computes nothing itself, so the indices
    // of its source line are prepared here.
    if (odd)
        pal_next_line<SOFT>(&cur, src, n);
    for (unsigned y = 0; y < a.height; y++, trg += a.target_pitch) {
        if (!odd) {
            pal_next_line<SOFT>(&cur, src, n);
            pal_draw_double<BYTES>(trg, width, a.target_x, pal_full);
        } else {
            // The second line of the pair reuses the indices left by the first and changes only
            // the tables, so the filter runs once per source line.
            if (doublescan)
                pal_draw_double<BYTES>(trg, width, a.target_x, pal_scan);
            else
                for (unsigned x = 0; x < width; x++)
                    render_store_pixel<BYTES>(trg + x * BYTES, gap);
            src += a.source_pitch;
        }
        odd ^= 1;
    }
}

// The mixed palette: colour number = (pixel one line up and one to the
// left) x 16 + pixel. The mask keeps an index outside 0-15 in the table.
inline uint32_t pal_mixed_color(const uint32_t *tab, const uint8_t *p, long pitch)
{
    // Above-left 6 and here 14 give entry 6 * 16 + 14 = 110.
    return tab[(p[-pitch - 1] * 16 + p[0]) & 0xff];
}

template <int BYTES> void pal_palette_1x1(const render_args &a)
{
    // The pitch is made signed because pal_mixed_color negates it; an unsigned value would wrap to
    // a huge positive offset.
    const long pitch = a.source_pitch;
    const uint8_t *src = a.source + a.source_y * pitch + a.source_x;
    uint8_t *trg = a.target + a.target_y * a.target_pitch + a.target_x * BYTES;
    for (unsigned y = 0; y < a.height; y++, src += pitch, trg += a.target_pitch) {
        uint8_t *t = trg;
        for (unsigned x = 0; x < a.width; x++, t += BYTES)
            render_store_pixel<BYTES>(t, pal_mixed_color(a.colortab, src + x, pitch));
    }
}

// Doubled as the plain 2x2 routine: same odd start and end, same gap lines.
template <int BYTES> void pal_palette_2x2(const render_args &a, int doublescan)
{
    const long pitch = a.source_pitch;
    const uint8_t *src = a.source + a.source_y * pitch + a.source_x;
    uint8_t *trg = a.target + a.target_y * a.target_pitch + a.target_x * BYTES;
    // At 24 bits the gap is black whatever colour 0 is, as render_gap_color gives for the wide
    // case.
    uint32_t gap = BYTES == 3 ? 0 : a.colortab[0];
    unsigned odd_line = a.target_y & 1;
    for (unsigned y = 0; y < a.height; y++, trg += a.target_pitch) {
        uint8_t *t = trg;
        if (odd_line || doublescan) {
            const uint8_t *p = src;
            unsigned odd_pixel = a.target_x & 1;
            for (unsigned x = 0; x < a.width; x++, t += BYTES) {
                render_store_pixel<BYTES>(t, pal_mixed_color(a.colortab, p, pitch));
                // The source pixel advances after an odd target pixel: from target_x = 1, four
                // pixels show source pixels 0, 1, 1, 2.
                if (odd_pixel)
                    p++;
                odd_pixel ^= 1;
            }
        } else {
            for (unsigned x = 0; x < a.width; x++, t += BYTES)
                render_store_pixel<BYTES>(t, gap);
        }
        // The neighbour is looked up in the source, not the target, so both lines of a
        // double-scanned pair get identical colours.
        if (odd_line)
            src += pitch;
        odd_line ^= 1;
    }
}

template <int BYTES> void pal_render_on(const render_args &a, int mode, int doublescan)
{
    // The Y/U/V filter needs the gamma tables' host pixels, which only the
    // 16- and 32-bit canvases carry as separate red, green and blue bits.
    int pal_mode = (BYTES == 2 || BYTES == 4) ? video_colors.pal_mode : 0;
    if (mode == VIDEO_RENDER_PAL_1X1) {
        if (pal_mode == 1)
            pal_yuv_1x1<BYTES, false>(a);
        else if (pal_mode == 2)
            pal_yuv_1x1<BYTES, true>(a);
        else
            pal_palette_1x1<BYTES>(a);
    } else {
        // Modes other than 1 and 2, and the 0 forced at 8 and 24 bits, fall through to the mixed
        // palette.
        if (pal_mode == 1)
            pal_yuv_2x2<BYTES, false>(a, doublescan);
        else if (pal_mode == 2)
            pal_yuv_2x2<BYTES, true>(a, doublescan);
        else
            pal_palette_2x2<BYTES>(a, doublescan);
    }
}

typedef void (*plain_1x1_fn)(const render_args &);
typedef void (*plain_2x2_fn)(const render_args &, int);

// Draws without PAL emulation. The tables are indexed by bytes - 1, so bytes must be 1 to 4, and a
// mode other than 1x1 is taken as double size. Scale2x takes precedence over the plain doubling
// and ignores doublescan.
void pal_render_off(const render_args &a, const video_render_settings *s, int mode,
                    int doublescan, int bytes)
{
    static const plain_1x1_fn r1x1[] = {render_1x1_8, render_1x1_16, render_1x1_24,
                                        render_1x1_32};
    static const plain_1x1_fn rscale[] = {render_scale2x_8, render_scale2x_16,
                                          render_scale2x_24, render_scale2x_32};
    static const plain_2x2_fn r2x2[] = {render_2x2_8, render_2x2_16, render_2x2_24,
                                        render_2x2_32};
    if (mode == VIDEO_RENDER_PAL_1X1)
        r1x1[bytes - 1](a);
    else if (s->scale2x)
        rscale[bytes - 1](a);
    else
        r2x2[bytes - 1](a, doublescan);
}

} // namespace

// Entry point: checks the arguments, then picks the plain or PAL routines by depth and settings.
// Unsupported arguments return silently with the target untouched.
void video_render_pal_dispatch(const video_render_settings *settings, const uint8_t *source,
                               uint8_t *target, int width, int height, int source_x,
                               int source_y, int target_x, int target_y, int source_pitch,
                               int target_pitch, int depth)
{
    int mode = settings->rendermode;
    // Sizes must be rejected before render_args_make turns them unsigned, where -1 would become
    // over four billion pixels.
    if (width <= 0 || height <= 0 || (mode != VIDEO_RENDER_PAL_1X1 && mode != VIDEO_RENDER_PAL_2X2))
        return;
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return;
    render_args a = render_args_make(settings->colortab, source, target, width, height, source_x,
                                     source_y, target_x, target_y, source_pitch, target_pitch);
    // A shade of 0 would draw black lines: that is double scan off.
    int doublescan = settings->doublescan && video_colors.pal_scanline_shade > 0;
    int bytes = depth / 8;
    // The mixed lookup expects a colour table of 16 x 16 pairs, so an external palette goes to the
    // plain routines even with emulation on.
    if (!video_colors.pal_emulation || video_colors.external_palette) {
        pal_render_off(a, settings, mode, doublescan, bytes);
        return;
    }
    // The depth check leaves 4 as the only value for the default case.
    switch (bytes) {
    case 1: pal_render_on<1>(a, mode, doublescan); break;
    case 2: pal_render_on<2>(a, mode, doublescan); break;
    case 3: pal_render_on<3>(a, mode, doublescan); break;
    default: pal_render_on<4>(a, mode, doublescan); break;
    }
}
