// power_on_screen.h - the C64's power-on picture as the VIC-II shows it on
// PAL, drawn from the character ROM, and the comparison of a captured
// picture (a screenshot, the window's canvas, a grab of the X screen) with
// it, pixel by pixel in the palette's colours.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct palette;

// The PAL picture: the screen's 384 pixels by its displayed lines 16-287.
constexpr int POWER_ON_WIDTH = 384, POWER_ON_HEIGHT = 272;

// The character ROM of a ROM folder (4096 bytes when it is there).
std::string power_on_read_chargen(const std::string &roms);

// The power-on screen in palette indices: a light blue border round the
// blue window, BASIC's banner in light blue and the cursor below READY.
// (blinking: shown as a reversed space or not).
std::vector<uint8_t> power_on_picture(const std::string &chargen, bool cursor_shown);

// How far a picture is from the power-on screen in either cursor phase: the
// mismatches of the closer one, with the first of them described. The
// picture is scale times the size (each C64 pixel a scale x scale block,
// every host pixel compared); index_at gives the palette index of a host
// pixel, -1 for a colour that is none of the palette's.
int power_on_compare(const std::string &chargen, int scale,
                     const std::function<int(int x, int y)> &index_at, std::string *first);
// The same for a picture at its own size, a palette index per pixel.
int power_on_mismatches(const std::string &chargen, const std::vector<int> &seen,
                        std::string *first);

// The colours the program computes for the VIC-II at the factory settings.
struct factory_palette {
    palette *colors;
    factory_palette();
    ~factory_palette();
    factory_palette(const factory_palette &) = delete;
    factory_palette &operator=(const factory_palette &) = delete;
    // The palette index of an RGB triple, or -1.
    int index_of(uint8_t red, uint8_t green, uint8_t blue) const;
    int index_of(const uint8_t *rgb) const { return index_of(rgb[0], rgb[1], rgb[2]); }
};
