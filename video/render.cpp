// render.cpp - the plain render routines (see render.h).
#include "video/render.h"

namespace {

template <int BYTES> void render_1x1(const render_args &a)
{
    const uint8_t *src = a.source + a.source_y * a.source_pitch + a.source_x;
    uint8_t *trg = a.target + a.target_y * a.target_pitch + a.target_x * BYTES;
    for (unsigned y = 0; y < a.height; y++) {
        uint8_t *t = trg;
        for (unsigned x = 0; x < a.width; x++, t += BYTES)
            render_store_pixel<BYTES>(t, a.colortab[src[x]]);
        src += a.source_pitch;
        trg += a.target_pitch;
    }
}

// The gap line of a doubled pair when double scan is off.
template <int BYTES> void render_fill_line(uint8_t *t, unsigned width, uint32_t c)
{
    for (unsigned x = 0; x < width; x++, t += BYTES)
        render_store_pixel<BYTES>(t, c);
}

// Colour 0 of the gap line at 24 bits: the 2x2 routine clears the line, the
// 1x2 routine keeps the two low bytes of colour 0 and zeroes the third.
inline uint32_t render_gap_color(int bytes, bool wide, uint32_t color0)
{
    if (bytes != 3)
        return color0;
    return wide ? 0 : (color0 & 0xffff);
}

// One source line to one target line: 1x1 across, or doubled across with
// target pixels numbered from 2 * source x + (target x odd), so an odd
// start shows the right half of the first source pixel and an odd end the
// left half of the next.
template <int BYTES, bool WIDE>
void render_line(uint8_t *t, const uint8_t *src, unsigned width, unsigned target_x,
                 const uint32_t *colortab)
{
    if (!WIDE) {
        for (unsigned x = 0; x < width; x++, t += BYTES)
            render_store_pixel<BYTES>(t, colortab[src[x]]);
        return;
    }
    unsigned odd = target_x & 1;
    for (unsigned x = 0; x < width; x++, t += BYTES) {
        render_store_pixel<BYTES>(t, colortab[*src]);
        if (odd)
            src++;
        odd ^= 1;
    }
}

// Target lines are numbered from 2 * source y + (target y odd): the odd line
// of each pair is always drawn, the even one only with double scan, and the
// source line advances after the odd one.
template <int BYTES, bool WIDE> void render_doubled(const render_args &a, int doublescan)
{
    const uint8_t *src = a.source + a.source_y * a.source_pitch + a.source_x;
    uint8_t *trg = a.target + a.target_y * a.target_pitch + a.target_x * BYTES;
    uint32_t gap = render_gap_color(BYTES, WIDE, a.colortab[0]);
    unsigned odd = a.target_y & 1;
    for (unsigned y = 0; y < a.height; y++, trg += a.target_pitch) {
        if (odd || doublescan)
            render_line<BYTES, WIDE>(trg, src, a.width, a.target_x, a.colortab);
        else
            render_fill_line<BYTES>(trg, a.width, gap);
        if (odd)
            src += a.source_pitch;
        odd ^= 1;
    }
}

template <int BYTES> void render_scale2x(const render_args &a)
{
    const long pitch = a.source_pitch;
    const uint8_t *src = a.source + a.source_y * pitch + a.source_x;
    uint8_t *trg = a.target + a.target_y * a.target_pitch + a.target_x * BYTES;
    const uint32_t *tab = a.colortab;
    unsigned odd_line = a.target_y & 1;
    for (unsigned y = 0; y < a.height; y++, trg += a.target_pitch) {
        const uint8_t *e = src;
        uint8_t *t = trg;
        unsigned odd_pixel = a.target_x & 1;
        for (unsigned x = 0; x < a.width; x++, t += BYTES) {
            uint32_t ce = tab[e[0]];
            uint32_t cb = tab[e[-pitch]], ch = tab[e[pitch]];
            uint32_t cd = tab[e[-1]], cf = tab[e[1]];
            uint32_t v1 = odd_line ? ch : cb, v2 = odd_line ? cb : ch;
            uint32_t h1 = odd_pixel ? cf : cd, h2 = odd_pixel ? cd : cf;
            render_store_pixel<BYTES>(t, (h1 == v1 && h2 != h1 && v2 != h1) ? h1 : ce);
            if (odd_pixel)
                e++;
            odd_pixel ^= 1;
        }
        if (odd_line)
            src += pitch;
        odd_line ^= 1;
    }
}

} // namespace

void render_1x1_8(const render_args &a) { render_1x1<1>(a); }
void render_1x1_16(const render_args &a) { render_1x1<2>(a); }
void render_1x1_24(const render_args &a) { render_1x1<3>(a); }
void render_1x1_32(const render_args &a) { render_1x1<4>(a); }
void render_1x2_8(const render_args &a, int ds) { render_doubled<1, false>(a, ds); }
void render_1x2_16(const render_args &a, int ds) { render_doubled<2, false>(a, ds); }
void render_1x2_24(const render_args &a, int ds) { render_doubled<3, false>(a, ds); }
void render_1x2_32(const render_args &a, int ds) { render_doubled<4, false>(a, ds); }
void render_2x2_8(const render_args &a, int ds) { render_doubled<1, true>(a, ds); }
void render_2x2_16(const render_args &a, int ds) { render_doubled<2, true>(a, ds); }
void render_2x2_24(const render_args &a, int ds) { render_doubled<3, true>(a, ds); }
void render_2x2_32(const render_args &a, int ds) { render_doubled<4, true>(a, ds); }
void render_scale2x_8(const render_args &a) { render_scale2x<1>(a); }
void render_scale2x_16(const render_args &a) { render_scale2x<2>(a); }
void render_scale2x_24(const render_args &a) { render_scale2x<3>(a); }
void render_scale2x_32(const render_args &a) { render_scale2x<4>(a); }
