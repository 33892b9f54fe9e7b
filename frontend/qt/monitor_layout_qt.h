// monitor_layout_qt.h - the monitor windows' layout, kept in the setting
// MonitorDimensions as text: the frame's placement, then a kind byte and a
// placement for each child window.
//
// A placement is the 44-byte record of eleven little-endian 32-bit fields:
// its length, flags, the show state (1 normal, 2 minimised, 3 maximised),
// the minimised and maximised positions and the normal rectangle (left,
// top, right, bottom). The text codes three bytes as four characters from
// '?' to '~', after a group holding the length and a check byte (the
// exclusive or of the length bytes and every data byte).
#pragma once

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

constexpr size_t MON_PLACEMENT_SIZE = 44;
enum { MON_SHOW_NORMAL = 1, MON_SHOW_MINIMISED = 2, MON_SHOW_MAXIMISED = 3 };

std::string mon_placement_encode(const std::vector<uint8_t> &bytes);
// 0 with the bytes, or -1 when the text is not a layout (bad characters,
// a length the text does not hold, a check that does not come out 0).
int mon_placement_decode(const char *text, std::vector<uint8_t> *bytes);

// A window's placement appended to bytes, and one applied to a window.
void mon_placement_take(const QWidget *window, std::vector<uint8_t> *bytes);
void mon_placement_apply(QWidget *window, const uint8_t *placement);
