// The monitor windows' layout text: bytes come back as they went in, the
// check byte and the character range catch damage, a length the text does
// not hold is refused, and a placement taken from a window puts another
// window where the first one was.
#include <gtest/gtest.h>

#include <QWidget>

#include <string>
#include <vector>

#include "frontend/qt/monitor_layout_qt.h"
#include "frontend_qt/offscreen_app.h"

namespace {

std::vector<uint8_t> bytes_of(size_t n)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < n; i++)
        bytes.push_back(static_cast<uint8_t>(i * 37 + 200));
    return bytes;
}

TEST(monitor_layout, bytes_round_trip_through_the_text_in_printable_characters)
{
    for (size_t n : {0u, 1u, 2u, 3u, 44u, 89u, 134u}) {
        SCOPED_TRACE(n);
        std::string text = mon_placement_encode(bytes_of(n));
        EXPECT_EQ(text.size(), 4 * (1 + (n + 2) / 3));
        for (char c : text)
            EXPECT_TRUE(c >= 63 && c <= 126) << static_cast<int>(c);
        std::vector<uint8_t> back;
        ASSERT_EQ(mon_placement_decode(text.c_str(), &back), 0);
        EXPECT_EQ(back, bytes_of(n));
    }
    // The header {length 1, 0, check 0x40}, then the data {0x41, 0, 0}.
    EXPECT_EQ(mon_placement_encode({0x41}), std::string("@??O@??@"));
}

TEST(monitor_layout, damaged_texts_are_no_layout)
{
    std::string good = mon_placement_encode(bytes_of(44));
    std::vector<std::string> bad;
    std::string flipped = good;
    flipped[9] = static_cast<char>(flipped[9] + 1); // a data bit: the check fails
    bad.push_back(flipped);
    for (size_t at : {0u, 3u, 6u, 7u}) {
        for (char c : {'>', '\x7f', '\x01', '\xc0'}) {
            std::string s = good;
            s[at] = c;
            bad.push_back(s);
        }
    }
    bad.push_back(good.substr(0, good.size() - 4)); // a group short
    bad.push_back(good + "????");                   // a group too many
    bad.push_back(good.substr(0, good.size() - 1)); // not whole groups
    bad.push_back("");
    for (const std::string &text : bad) {
        SCOPED_TRACE(text);
        std::vector<uint8_t> out{1, 2, 3};
        EXPECT_EQ(mon_placement_decode(text.c_str(), &out), -1);
        EXPECT_TRUE(out.empty());
    }
    std::vector<uint8_t> out;
    EXPECT_EQ(mon_placement_decode(nullptr, &out), -1);
}

TEST(monitor_layout, a_placement_puts_a_window_where_the_other_one_was)
{
    offscreen_app_ensure();
    QWidget first, second;
    first.setGeometry(30, 100, 210, 120);
    std::vector<uint8_t> bytes;
    mon_placement_take(&first, &bytes);
    ASSERT_EQ(bytes.size(), MON_PLACEMENT_SIZE);
    EXPECT_EQ(bytes[0], 44);
    EXPECT_EQ(bytes[8], MON_SHOW_NORMAL);
    mon_placement_apply(&second, bytes.data());
    EXPECT_EQ(second.geometry(), first.geometry());
    // Nonsense from a settings file still gives a usable window.
    std::vector<uint8_t> wild(MON_PLACEMENT_SIZE, 0xff);
    mon_placement_apply(&second, wild.data());
    EXPECT_GE(second.width(), 32);
    EXPECT_GE(second.height(), 32);
}

} // namespace
