// PETSCII, screen codes and ASCII: the conversions that turn host file names
// into PETSCII, PETSCII listings into readable text, and PETSCII into screen
// codes for display.

#include "core/charset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/heap_string.h"
#include "support/log_capture.h"

namespace {

// Conversions are checked byte by byte over all 256 values, with the expected result worked out
// from ranges, and then on whole strings. converted() and bytes_of() wrap the in-place string
// conversion so that its results compare as values. The functions that return new text or screen
// codes hand over a buffer, which the tests release with heap_free().
std::vector<uint8_t> bytes_of(const std::string &s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// The conversion writes into its argument, so it gets a writable copy with its own terminator. The
// result is read back up to the first zero byte.
std::string converted(std::string text, int rule)
{
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    petscii_convert_string(buffer.data(), rule);
    return std::string(buffer.data());
}

TEST(petscii, host_text_becomes_petscii_with_lower_case_as_unshifted_letters)
{
    // Lower case h, 0x68, becomes 0x48, while the capital W, 0x57, gets bit 7 and becomes 0xd7.
    // The comma and the space keep their codes.
    EXPECT_EQ(bytes_of(converted("hello, World", PETSCII_FROM_ASCII)),
              (std::vector<uint8_t>{0x48, 0x45, 0x4c, 0x4c, 0x4f, 0x2c, 0x20, 0xd7, 0x4f, 0x52,
                                    0x4c, 0x44}));
}

TEST(petscii, line_ends_become_line_feeds_or_letters_when_controls_are_shown)
{
    EXPECT_EQ(bytes_of(converted("\x48\x0d", PETSCII_TO_ASCII)),
              (std::vector<uint8_t>{0x68, 0x0a}));
    EXPECT_EQ(bytes_of(converted("\x48\x0d", PETSCII_TO_ASCII_SHOW_CONTROLS)),
              (std::vector<uint8_t>{0x68, 0x4d}));
}

TEST(petscii, unknown_rule_leaves_the_text_and_says_so)
{
    char text[] = "abc";
    testing::internal::CaptureStderr();
    char *result = petscii_convert_string(text, 3);
    std::vector<std::string> lines = default_log_lines(testing::internal::GetCapturedStderr());
    // The same pointer comes back even when the rule is refused, so a caller has no second buffer
    // to free.
    EXPECT_EQ(result, text);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(lines, (std::vector<std::string>{"Unkown conversion rule."}));
}

// Every byte against the rules written out as ranges.
TEST(petscii, every_byte_to_ascii_follows_the_range_rules)
{
    for (int c = 0; c < 256; c++) {
        uint8_t plain, shown;
        if (c == 0x40 || c == 0x60) {
            // These two sit just below the letter ranges and stay as they are, so they do not take
            // part in the case swap.
            plain = shown = static_cast<uint8_t>(c);
        } else if (c == 0x0a || c == 0x0d) {
            // Both lie inside 0x01 to 0x1f, so they must be tested before that range, which would
            // turn them into a dot.
            plain = 0x0a;
            shown = static_cast<uint8_t>(c + 0x40);
        } else if (c == 0xa0 || c == 0xe0) {
            plain = shown = ' ';
        } else if ((c >= 0x41 && c <= 0x5f) || (c >= 0x61 && c <= 0x7f)) {
            // Flipping bit 5 swaps the case: 0x41 becomes 0x61, a small a, and 0x61 becomes 0x41.
            plain = shown = static_cast<uint8_t>(c ^ 0x20);
        } else if (c >= 0xc0 && c <= 0xdf) {
            plain = shown = static_cast<uint8_t>(c ^ 0x80);
        } else if (c >= 0x01 && c <= 0x1f) {
            plain = '.';
            shown = static_cast<uint8_t>(c + 0x40);
        } else if (c >= 0x20 && c <= 0x3f) {
            plain = shown = static_cast<uint8_t>(c);
        } else {
            // Left over are 0x00, 0x80 to 0x9f, 0xa1 to 0xbf and 0xe1 to 0xff. Showing controls
            // makes no difference to them.
            plain = shown = '.';
        }
        EXPECT_EQ(petscii_to_ascii(static_cast<uint8_t>(c), 0), plain) << "byte " << c;
        EXPECT_EQ(petscii_to_ascii(static_cast<uint8_t>(c), 1), shown) << "byte " << c;
    }
}

TEST(petscii, single_bytes_to_ascii)
{
    struct { uint8_t c; int show; uint8_t ascii; } cases[] = {
        {0x05, 0, '.'}, {0x05, 1, 'E'},   // a colour code
        {0x00, 0, '.'}, {0x00, 1, '.'},   // never a letter
        {0xc0, 0, 0x40}, {0xc1, 0, 'A'},  // shifted letters are capitals
        {0x41, 0, 'a'}, {0x5b, 0, 0x7b},
        {0xff, 0, '.'}, {0x9f, 1, '.'},
    };
    for (const auto &k : cases)
        EXPECT_EQ(petscii_to_ascii(k.c, k.show), k.ascii) << "byte " << int(k.c);
}

// A log line must stay one line of plain text whatever a C64 name holds.
TEST(petscii, names_for_the_log_are_readable_and_hold_no_control_byte)
{
    // The literal with the line ends is split before the B because a hex escape takes in each hex
    // digit that follows, and B is one.
    struct { const char *name; const char *shown; } cases[] = {
        {"\xc7\x41\x4d\x45 1", "Game 1"},  // shifted letters are capitals
        {"A\x0d\x0a" "B", "aMJb"},           // line ends as letters
        {"\x93\x05x", ".EX"},                 // clear screen, a colour code
        {"\x5f\xa0\xff", ". ."},             // left arrow would be DEL
        {"", ""},
    };
    for (const auto &c : cases) {
        char *shown = petscii_copy_for_log(c.name);
        EXPECT_STREQ(shown, c.shown) << c.name;
        heap_free(shown);
    }
    // A null name gives an empty string, released like the others.
    char *none = petscii_copy_for_log(nullptr);
    EXPECT_STREQ(none, "");
    heap_free(none);

    // Zero is left out since it would end the C string.
    std::string every;
    for (int c = 1; c < 256; c++)
        every += static_cast<char>(c);
    char *shown = petscii_copy_for_log(every.c_str());
    // Equal lengths show that each byte gives exactly one character, so index i below belongs to
    // byte i + 1.
    ASSERT_EQ(strlen(shown), every.size());
    for (size_t i = 0; i < every.size(); i++)
        EXPECT_TRUE(shown[i] >= 0x20 && shown[i] < 0x7f) << "byte " << i + 1;
    heap_free(shown);
}

TEST(petscii, every_byte_from_ascii_follows_the_range_rules)
{
    for (int c = 0; c < 256; c++) {
        uint8_t expected = static_cast<uint8_t>(c);
        // The range holds the small letters and the signs around them: 0x61 becomes 0x41, and 0x5b
        // becomes 0x7b. Bytes outside both ranges stay unchanged.
        if (c >= 0x5b && c <= 0x7e)
            expected = static_cast<uint8_t>(c ^ 0x20);
        else if (c >= 'A' && c <= 'Z')
            expected = static_cast<uint8_t>(c | 0x80);
        EXPECT_EQ(ascii_to_petscii(static_cast<uint8_t>(c)), expected) << "byte " << c;
    }
    // Host letters survive the way there and back.
    for (int c = 'A'; c <= 'Z'; c++) {
        // A goes to 0xc1 and back to A; a small a goes to 0x41 and back. Each case has its own
        // PETSCII range, so neither is lost.
        EXPECT_EQ(petscii_to_ascii(ascii_to_petscii(static_cast<uint8_t>(c)), 0), c);
        EXPECT_EQ(petscii_to_ascii(ascii_to_petscii(static_cast<uint8_t>(c | 0x20)), 0), c | 0x20);
    }
}

TEST(screen_codes, petscii_and_screen_codes_by_range)
{
    // The pairs are the ends of the ranges: 0x40 to 0x5f lose 0x40, 0x60 to 0x7f lose 0x20, 0xa0
    // to 0xbf lose 0x40 and 0xc0 to 0xfe lose 0x80. 0xff is the exception, giving 0x5e where its
    // range would give 0x7f.
    struct { uint8_t petscii; uint8_t screen; } to_screen[] = {
        {0x00, 0x00}, {0x3f, 0x3f}, {0x40, 0x00}, {0x5f, 0x1f}, {0x60, 0x40}, {0x7f, 0x5f},
        {0x80, 0x80}, {0x9f, 0x9f}, {0xa0, 0x60}, {0xbf, 0x7f}, {0xc0, 0x40}, {0xfe, 0x7e},
        {0xff, 0x5e},
    };
    for (const auto &k : to_screen)
        EXPECT_EQ(petscii_to_screencode(k.petscii), k.screen) << "byte " << int(k.petscii);

    // Codes 0x40 and 0x60 both give 0x60, which converts back to 0x40. The way back is therefore
    // unique only below 0x60, where the loop further down stops.
    struct { uint8_t screen; uint8_t petscii; } to_petscii[] = {
        {0x00, 0x40}, {0x01, 0x41}, {0x1f, 0x5f}, {0x20, 0x20}, {0x3f, 0x3f},
        {0x40, 0x60}, {0x5f, 0x7f}, {0x60, 0x60}, {0x80, 0x80}, {0xff, 0xff},
    };
    for (const auto &k : to_petscii)
        EXPECT_EQ(screencode_to_petscii(k.screen), k.petscii) << "code " << int(k.screen);
    // A screen letter read back and converted again gives its own code.
    for (int code = 0; code < 0x60; code++)
        EXPECT_EQ(petscii_to_screencode(screencode_to_petscii(static_cast<uint8_t>(code))), code);
}

TEST(screen_codes, string_becomes_a_buffer_of_codes_without_terminator)
{
    uint8_t *codes = nullptr;
    // Neither starting value is a valid result, so the checks pass only if the call sets both.
    size_t length = 99;
    petscii_string_to_screencodes("\xff", &codes, &length);
    ASSERT_NE(codes, nullptr);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(codes[0], 0x5e);
    heap_free(codes);

    petscii_string_to_screencodes("READY.", &codes, &length);
    // Without a terminator, length is the only end of the buffer. The letters lose 0x40, so R,
    // 0x52, becomes 0x12, while the full stop stays 0x2e.
    EXPECT_EQ(std::vector<uint8_t>(codes, codes + length),
              (std::vector<uint8_t>{0x12, 0x05, 0x01, 0x04, 0x19, 0x2e}));
    heap_free(codes);

    // An empty string is reported by the length alone; the pointer still goes to heap_free().
    petscii_string_to_screencodes("", &codes, &length);
    EXPECT_EQ(length, 0u);
    heap_free(codes);
}

} // namespace
