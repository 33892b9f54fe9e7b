// render_pal.h - the PAL emulation renderer (render modes 1 and 2).
//
// A PAL decoder averages each line's chroma with the line above (the delay
// line) and its narrow chroma bandwidth spreads colour over several pixels,
// while luminance stays sharp. Two ways are offered: the mixed palette
// (one lookup of colour above x 16 + colour here) at every depth, and at 16
// and 32 bits the Y/U/V filter (PALMode 1 crisp luminance, 2 luminance soft
// over three pixels), which sums chroma over four pixels in two line
// buffers. At double size the second line of each pair is the darker scan
// line (PALScanLineShade). Without PAL emulation, or with an external
// palette, the plain routines draw.
// Every variant reads the source line above the rectangle and the filter
// two pixels left and up to six right of it: the draw buffer's off-screen
// borders and undisplayed lines give that room. The line buffers hold 1024
// positions, so a rectangle spans at most 1019 source pixels per line; a
// wider one is cut to that.
#pragma once

#include <cstdint>

struct video_render_settings;

constexpr unsigned RENDER_PAL_LINE_POSITIONS = 1024;
constexpr unsigned RENDER_PAL_MAX_SOURCE_WIDTH = RENDER_PAL_LINE_POSITIONS - 5;

void video_render_pal_dispatch(const video_render_settings *settings, const uint8_t *source,
                               uint8_t *target, int width, int height, int source_x,
                               int source_y, int target_x, int target_y, int source_pitch,
                               int target_pitch, int depth);
