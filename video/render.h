// render.h - the plain render routines: draw-buffer rectangle to host pixels.
//
// Each routine turns a rectangle of palette indices into host pixels through
// the 256-entry host colour table: 1x1, 1x2 (lines doubled), 2x2 (pixels and
// lines doubled) and Scale2x (the edge-preserving doubling of A. Mazzoleni's
// Scale2x), at 8, 16, 24 and 32 bits per pixel. Width and height count
// target pixels and lines; source x/y is the source pixel under the first
// target pixel. When double scan is off, the first line of each doubled pair
// is drawn with host colour 0: the gaps a CRT's unlit scan lines leave.
// Scale2x reads one source pixel beyond the rectangle on every side: the
// caller keeps the rectangle off the draw buffer's outermost lines and
// columns (the raster's off-screen borders and undisplayed lines give room).
#pragma once

#include <cstdint>

struct render_args {
    const uint32_t *colortab;
    const uint8_t *source;
    uint8_t *target;
    unsigned width, height;
    unsigned source_x, source_y, target_x, target_y;
    unsigned source_pitch, target_pitch;
};

// The record from a dispatcher's (already checked, non-negative) arguments.
inline render_args render_args_make(const uint32_t *colortab, const uint8_t *source,
                                    uint8_t *target, int width, int height, int source_x,
                                    int source_y, int target_x, int target_y, int source_pitch,
                                    int target_pitch)
{
    return {colortab,
            source,
            target,
            static_cast<unsigned>(width),
            static_cast<unsigned>(height),
            static_cast<unsigned>(source_x),
            static_cast<unsigned>(source_y),
            static_cast<unsigned>(target_x),
            static_cast<unsigned>(target_y),
            static_cast<unsigned>(source_pitch),
            static_cast<unsigned>(target_pitch)};
}

void render_1x1_8(const render_args &a);
void render_1x1_16(const render_args &a);
void render_1x1_24(const render_args &a);
void render_1x1_32(const render_args &a);
void render_1x2_8(const render_args &a, int doublescan);
void render_1x2_16(const render_args &a, int doublescan);
void render_1x2_24(const render_args &a, int doublescan);
void render_1x2_32(const render_args &a, int doublescan);
void render_2x2_8(const render_args &a, int doublescan);
void render_2x2_16(const render_args &a, int doublescan);
void render_2x2_24(const render_args &a, int doublescan);
void render_2x2_32(const render_args &a, int doublescan);
void render_scale2x_8(const render_args &a);
void render_scale2x_16(const render_args &a);
void render_scale2x_24(const render_args &a);
void render_scale2x_32(const render_args &a);

// Stores one host colour at a target address, by bytes per pixel.
template <int BYTES> inline void render_store_pixel(uint8_t *p, uint32_t c)
{
    if constexpr (BYTES == 1) {
        p[0] = static_cast<uint8_t>(c);
    } else if constexpr (BYTES == 2) {
        uint16_t v = static_cast<uint16_t>(c);
        __builtin_memcpy(p, &v, 2);
    } else if constexpr (BYTES == 3) {
        p[0] = static_cast<uint8_t>(c);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c >> 16);
    } else {
        __builtin_memcpy(p, &c, 4);
    }
}
