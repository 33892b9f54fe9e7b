// monitor_layout_qt.cpp - the monitor windows' layout text and placements.
#include "frontend/qt/monitor_layout_qt.h"

#include <cstring>

namespace {

// Turns window placements into bytes and bytes into printable text, and back. Encoding writes a
// header group with the length and a check byte, then the data in groups of three bytes, each as
// four characters: three with the low six bits and one with the three pairs of high bits. Decoding
// reverses this and leaves the byte list empty on failure, so callers never see half a layout.
// Taking and applying a placement work on the raw record and must agree on its field offsets.
void mon_placement_put_group(std::string *text, uint8_t b0, uint8_t b1, uint8_t b2)
{
    *text += static_cast<char>((b0 & 63) + 63);
    *text += static_cast<char>((b1 & 63) + 63);
    *text += static_cast<char>((b2 & 63) + 63);
    *text += static_cast<char>((b0 >> 6) + 4 * (b1 >> 6) + 16 * (b2 >> 6) + 63);
}

// 0 with the three bytes of four characters, or -1.
int mon_placement_get_group(const char *group, uint8_t out[3])
{
    unsigned v[4];
    for (int i = 0; i < 4; i++) {
        // Unsigned: characters below '?' wrap to large values.
        v[i] = static_cast<unsigned>(static_cast<unsigned char>(group[i])) - 63u;
        if (v[i] >= 64)
            return -1;
    }
    // The fourth character holds the top bits, two for each byte: a first value of 8 with 3 in the
    // lowest pair gives 8 + 3 * 64 = 200.
    for (int i = 0; i < 3; i++)
        out[i] = static_cast<uint8_t>(v[i] | (((v[3] >> (2 * i)) & 3) << 6));
    return 0;
}

void mon_placement_put32(std::vector<uint8_t> *bytes, int32_t value)
{
    uint32_t u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++)
        bytes->push_back(static_cast<uint8_t>(u >> (8 * i)));
}

int32_t mon_placement_get32(const uint8_t *p)
{
    // The top byte is widened as unsigned, because shifting it as an int could run into the sign
    // bit.
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

} // namespace

std::string mon_placement_encode(const std::vector<uint8_t> &bytes)
{
    // The header has two bytes for the length, so anything beyond 65535 bytes is cut off.
    size_t length = std::min<size_t>(bytes.size(), 0xffff);
    uint8_t lo = static_cast<uint8_t>(length), hi = static_cast<uint8_t>(length >> 8);
    uint8_t check = lo ^ hi;
    for (size_t i = 0; i < length; i++)
        check ^= bytes[i];
    std::string text;
    mon_placement_put_group(&text, lo, hi, check);
    for (size_t i = 0; i < length; i += 3) {
        uint8_t b[3] = {0, 0, 0};
        for (size_t j = 0; j < 3 && i + j < length; j++)
            b[j] = bytes[i + j];
        mon_placement_put_group(&text, b[0], b[1], b[2]);
    }
    return text;
}

int mon_placement_decode(const char *text, std::vector<uint8_t> *bytes)
{
    bytes->clear();
    if (text == nullptr)
        return -1;
    size_t chars = strlen(text);
    uint8_t header[3];
    if (chars < 4 || chars % 4 != 0 || mon_placement_get_group(text, header) < 0)
        return -1;
    // For one placement of 44 bytes, (44 + 2) / 3 = 15 data groups are needed, so with the header
    // the text has 64 characters.
    size_t length = header[0] | (header[1] << 8);
    // The length must be what the text holds, no more and no less.
    if ((length + 2) / 3 != chars / 4 - 1)
        return -1;
    uint8_t check = header[0] ^ header[1] ^ header[2];
    for (size_t g = 1; g < chars / 4; g++) {
        uint8_t b[3];
        if (mon_placement_get_group(text + 4 * g, b) < 0) {
            bytes->clear();
            return -1;
        }
        // Zeros that filled up the last group are dropped: of 44 bytes the fifteenth group holds
        // two, and its third is skipped.
        for (int j = 0; j < 3; j++)
            if (bytes->size() < length) {
                bytes->push_back(b[j]);
                check ^= b[j];
            }
    }
    if (check != 0) {
        bytes->clear();
        return -1;
    }
    return 0;
}

void mon_placement_take(const QWidget *window, std::vector<uint8_t> *bytes)
{
    // A maximised or minimised window gives its normal rectangle, so the size to go back to is
    // kept beside the show state.
    QRect normal = window->isMaximized() || window->isMinimized() ? window->normalGeometry()
                                                                  : window->geometry();
    int show = window->isMinimized()   ? MON_SHOW_MINIMISED
               : window->isMaximized() ? MON_SHOW_MAXIMISED
                                       : MON_SHOW_NORMAL;
    const int32_t fields[11] = {static_cast<int32_t>(MON_PLACEMENT_SIZE), 0, show, -1, -1, -1, -1,
                                normal.left(), normal.top(), normal.left() + normal.width(),
                                normal.top() + normal.height()};
    for (int32_t field : fields)
        mon_placement_put32(bytes, field);
}

void mon_placement_apply(QWidget *window, const uint8_t *placement)
{
    // The rectangle is fields 7 to 10 of the record, hence byte 28 onwards; the show state is
    // field 2, at byte 8.
    int32_t left = mon_placement_get32(placement + 28), top = mon_placement_get32(placement + 32);
    int32_t right = mon_placement_get32(placement + 36), bottom = mon_placement_get32(placement + 40);
    // A record from the settings file: sizes stay sensible whatever it says.
    int width = std::clamp(right - left, 32, 8192), height = std::clamp(bottom - top, 32, 8192);
    window->setGeometry(std::clamp(left, -8192, 8192), std::clamp(top, -8192, 8192), width, height);
    // The state follows the geometry, so that the rectangle becomes the normal one. An unknown
    // state shows the window as normal.
    switch (mon_placement_get32(placement + 8)) {
    case MON_SHOW_MAXIMISED: window->showMaximized(); break;
    case MON_SHOW_MINIMISED: window->showMinimized(); break;
    default: window->showNormal(); break;
    }
}
