// Heap and string utilities: the own printf-style engine (against its own
// rules and against the C library where both agree), owned-string
// assignment, number parsing, concatenation, substitution and the growing
// byte buffer.
#include "core/heap_string.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/types.h>

#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// The formats below are data, many of them deliberately outside what the C
// library accepts, so the compiler cannot check them.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

// The text must not be null, because std::string cannot be built from a null pointer. The block is
// released here, so the caller must not use the pointer again.
std::string take_string(char *text)
{
    std::string copy = text;
    heap_free(text);
    return copy;
}

// The arguments go on through C varargs, where nothing converts them to what the format reads.
// Each caller must therefore pass the exact type that the directive and its qualifier name.
template <typename... Args>
std::string own_format(const char *format, Args... args)
{
    return take_string(string_format(format, args...));
}

template <typename... Args>
std::string c_format(const char *format, Args... args)
{
    // The first call only measures, since a size of 0 writes nothing; the second prints into a
    // buffer with one more byte for the terminator. Args are plain values, so using them twice is
    // harmless.
    int length = snprintf(nullptr, 0, format, args...);
    std::vector<char> text(static_cast<size_t>(length) + 1);
    snprintf(text.data(), text.size(), format, args...);
    return text.data();
}

// ---------------------------------------------------------------------------
// The engine's own rules

enum arg_kind { NO_ARG, INT_ARG, TWO_INT_ARGS, STRING_ARG, STAR_STRING_ARG, POINTER_ARG };

// One row of the rule table. The name also becomes the test's name once its punctuation is
// replaced, so two rows must not differ in punctuation alone.
struct format_case {
    const char *name;
    const char *format;
    arg_kind kind;
    // Wider than int so that it can carry a 64-bit pointer value; the int kinds cut it down when
    // the call is made.
    long long number;   // INT_ARG, the second of TWO_INT_ARGS, the star of STAR_STRING_ARG
    // Passed before number although it is listed after it: in the row "%*d|" with 7, 4 the width
    // is 4 and the printed value is 7.
    int first;          // the first of TWO_INT_ARGS
    const char *text;   // STRING_ARG, STAR_STRING_ARG
    const char *expected;
};

// Several rows fix results that differ from C. "%05.2d" of 3 first becomes 03 and is then
// zero-filled to 00003, where C pads with blanks. "%#.4o" of 8 becomes 0010 and then gets its
// prefix, 00010, where C counts the prefix among the four digits. The rows that put "%d" after an
// unknown conversion show that the unknown one left the argument for its successor.
const format_case format_cases[] = {
    {"width pads a string on the left", "%5s", STRING_ARG, 0, 0, "ab", "   ab"},
    {"'-' pads a string on the right", "%-5s|", STRING_ARG, 0, 0, "ab", "ab   |"},
    {"precision cuts a string", "%.1s", STRING_ARG, 0, 0, "ab", "a"},
    {"absent string", "%s", STRING_ARG, 0, 0, nullptr, "<NULL>"},
    {"'0' does not zero-pad a string", "%05s", STRING_ARG, 0, 0, "ab", "   ab"},
    {"a negative star precision is 0 for strings", "[%.*s]", STAR_STRING_ARG, -1, 0, "ab", "[]"},
    {"'.' alone is precision 0 for strings", "[%.s]", STRING_ARG, 0, 0, "ab", "[]"},
    {"pointer gets eight zero-padded digits", "%p", POINTER_ARG, 0x1234, 0, nullptr, "00001234"},
    {"null pointer", "%p", POINTER_ARG, 0, 0, nullptr, "00000000"},
    {"64-bit pointer prints whole", "%p", POINTER_ARG, 0x123456789abcLL, 0, nullptr, "123456789abc"},
    {"pointer with a width pads with blanks", "%6p|", POINTER_ARG, 0x1234, 0, nullptr, "  1234|"},
    {"'#' hex prefix", "%#x", INT_ARG, 255, 0, nullptr, "0xff"},
    {"'#' upper-case hex prefix", "%#X", INT_ARG, 255, 0, nullptr, "0XFF"},
    {"'#' octal prefix", "%#o", INT_ARG, 8, 0, nullptr, "010"},
    {"'#' prefixes zero too", "%#x", INT_ARG, 0, 0, nullptr, "0x0"},
    {"'#' octal prefix stays before precision zeros", "%#.4o", INT_ARG, 8, 0, nullptr, "00010"},
    {"'+' forces the sign", "%+d", INT_ARG, 5, 0, nullptr, "+5"},
    {"blank in place of plus", "% d", INT_ARG, 5, 0, nullptr, " 5"},
    {"'+' wins over blank", "% +d", INT_ARG, 5, 0, nullptr, "+5"},
    {"signs only for signed conversions", "%+u % x", TWO_INT_ARGS, 5, 5, nullptr, "5 5"},
    {"'h' sign-extends for d", "%hd", INT_ARG, 0x18000, 0, nullptr, "-32768"},
    {"'h' zero-extends for u", "%hu", INT_ARG, 0x18000, 0, nullptr, "32768"},
    {"'hh' sign-extends for i", "%hhi", INT_ARG, 0x180, 0, nullptr, "-128"},
    {"'hh' zero-extends for x", "%hhx", INT_ARG, -1, 0, nullptr, "ff"},
    {"zero padding after the sign", "%05d", INT_ARG, -42, 0, nullptr, "-0042"},
    {"'-' cancels '0'", "%-05d|", INT_ARG, 42, 0, nullptr, "42   |"},
    {"precision keeps '0' padding", "%05.2d", INT_ARG, 3, 0, nullptr, "00003"},
    {"precision zeros under a blank-padded width", "%6.3d|", INT_ARG, -7, 0, nullptr, "  -007|"},
    {"'.' alone still prints the digit of zero", "[%.d]", INT_ARG, 0, 0, nullptr, "[0]"},
    {"star width", "%*d|", TWO_INT_ARGS, 7, 4, nullptr, "   7|"},
    {"negative star width left-justifies", "%*d|", TWO_INT_ARGS, 7, -4, nullptr, "7   |"},
    {"star precision", "%.*d", TWO_INT_ARGS, 7, 3, nullptr, "007"},
    {"negative star precision is 0", "%.*d", TWO_INT_ARGS, 0, -3, nullptr, "0"},
    {"character padded with blanks", "%-3c|%03c", TWO_INT_ARGS, 'y', 'x', nullptr, "x  |  y"},
    {"percent sign", "100%%", NO_ARG, 0, 0, nullptr, "100%"},
    {"percent sign ignores the width", "%5%", NO_ARG, 0, 0, nullptr, "%"},
    {"lone percent at the end", "abc%", NO_ARG, 0, 0, nullptr, "abc%"},
    {"format ends inside a directive", "abc%-5", NO_ARG, 0, 0, nullptr, "abc%"},
    {"format ends after a qualifier", "abc%l", NO_ARG, 0, 0, nullptr, "abc%"},
    {"unknown conversion", "%q", NO_ARG, 0, 0, nullptr, "%q"},
    {"unknown conversion drops flags and width", "%-5q|", NO_ARG, 0, 0, nullptr, "%q|"},
    {"unknown conversion takes no argument", "%q%d", INT_ARG, 9, 0, nullptr, "%q9"},
    {"no floating point", "%f", NO_ARG, 0, 0, nullptr, "%f"},
    {"%f takes no argument", "%f%d", INT_ARG, 7, 0, nullptr, "%f7"},
    {"%n writes nothing", "%n", NO_ARG, 0, 0, nullptr, "%n"},
    {"empty format", "", NO_ARG, 0, 0, nullptr, ""},
};

// The test framework finds this by argument-dependent lookup, so it must stay in the namespace of
// format_case. Without it a failing parameter would be shown as raw bytes.
void PrintTo(const format_case &c, std::ostream *os)
{
    *os << c.name;
}

class own_format_rules : public testing::TestWithParam<format_case> {};

TEST_P(own_format_rules, formats_as_written)
{
    const format_case &c = GetParam();
    std::string got;
    // Varargs need the number and types of arguments fixed at compile time, so each kind has its
    // own call. A new kind of row needs a new case here, or got stays empty.
    switch (c.kind) {
    case NO_ARG: got = take_string(string_format(c.format)); break;
    case INT_ARG: got = own_format(c.format, static_cast<int>(c.number)); break;
    case TWO_INT_ARGS: got = own_format(c.format, c.first, static_cast<int>(c.number)); break;
    case STRING_ARG: got = own_format(c.format, c.text); break;
    // The star comes before the text because the engine reads arguments in the order in which the
    // format uses them.
    case STAR_STRING_ARG: got = own_format(c.format, static_cast<int>(c.number), c.text); break;
    case POINTER_ARG:
        // "%p" reads a pointer, so the number passes through uintptr_t to become one; an int would
        // be read at the wrong width.
        got = own_format(c.format, reinterpret_cast<void *>(static_cast<uintptr_t>(c.number)));
        break;
    }
    EXPECT_EQ(got, c.expected) << "format \"" << c.format << "\"";
}

INSTANTIATE_TEST_SUITE_P(formatter, own_format_rules, testing::ValuesIn(format_cases),
                         [](const testing::TestParamInfo<format_case> &info) {
                             // Test names may hold only letters, digits and underscores, so "'#'
                             // hex prefix" turns into "____hex_prefix". The cast in the loop
                             // matters because isalnum is undefined for negative char values.
                             std::string name = info.param.name;
                             for (char &ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(formatter, reads_each_argument_at_its_qualified_width)
{
    // A wrong-width read would shift every later argument; the trailing
    // marker shows that each one was consumed whole.
    EXPECT_EQ(own_format("%ld %lu %lld %zd %zu %jd %td %s", LONG_MIN, ULONG_MAX, LLONG_MIN,
                         static_cast<ssize_t>(-1), SIZE_MAX, INTMAX_MIN, PTRDIFF_MIN, "end"),
              "-9223372036854775808 18446744073709551615 -9223372036854775808 -1 "
              "18446744073709551615 -9223372036854775808 -9223372036854775808 end");
    // "L" before an integer conversion reads a long long here, just as "ll" does. The pointer
    // shows that eight is a minimum number of digits: all 16 are printed.
    EXPECT_EQ(own_format("%Lx|%lo|%p|%d", 0xfedcba9876543210ULL, 01777777777777777777777UL,
                         reinterpret_cast<void *>(uintptr_t{0xffffffffffffffff}), 5),
              "fedcba9876543210|1777777777777777777777|ffffffffffffffff|5");
}

TEST(formatter, long_output_grows_and_is_shrunk_to_its_length)
{
    std::string got = own_format("<%5000d>", -1);
    // The minus sign and the digit take two of the 5000 columns, which leaves 4998 blanks.
    EXPECT_EQ(got, "<" + std::string(4998, ' ') + "-1>");

    // Without the final shrink the block would keep the doubled capacity
    // (10 -> ... -> 10240 bytes for 5003).
    char *text = string_format("%5001s", "x");
    EXPECT_EQ(strlen(text), 5001u);
    // The allocator may round a request up, so the usable size is allowed 64 bytes above the 5002
    // needed for text and terminator. That is still far below a block left at its doubled
    // capacity.
    EXPECT_LT(malloc_usable_size(text), 5002u + 64u);
    heap_free(text);
}

// ---------------------------------------------------------------------------
// Against the C library, for what both define alike

struct star_args {
    const char *text;
    int count; // 0 to 2 star arguments
    // In the order the format reads them: a star width comes first, then a star precision. Only
    // the first count entries mean anything.
    int values[2];
};

struct qualifier_info {
    const char *text;
    // Tells whether a value is zero for the conversion even when the raw number is not: 0x18000
    // under "hh" leaves 0, under "h" it leaves 0x8000.
    unsigned long long mask; // the bits the conversion sees
};

const qualifier_info qualifiers[] = {
    {"", 0xffffffffULL}, {"hh", 0xffULL},  {"h", 0xffffULL}, {"l", ~0ULL}, {"ll", ~0ULL},
    {"L", ~0ULL},        {"z", ~0ULL},     {"j", ~0ULL},     {"t", ~0ULL},
};

// Mostly values on either side of a sign or width limit: 0x7f and 0x80 for "hh", 0x7fff and 0x8000
// for "h", 0x7fffffff and 0x80000000 for int. There a wrong extension or a wrong cut changes the
// printed number.
const unsigned long long values[] = {
    0, 1, 7, 8, 42, 0ULL - 42, 255, 0x7f, 0x80, 0x7fff, 0x8000, 0xffff, 0x18000, 0x7fffffff,
    0x80000000ULL,                     // INT_MIN as an int
    0xffffffffULL,                     // -1 as an int
    0x123456789abcdef0ULL, 0x8000000000000000ULL, // LONG_MIN
    ~0ULL,                                        // -1
    1000000000000ULL,
};

// Formats the same arguments with both engines and counts a difference. Only the first 20 are
// reported in detail, but the count goes on, so the caller's final check on failures sees the full
// number.
template <typename... Args>
void compare_call(const std::string &format, int *failures, Args... args)
{
    std::string own = own_format(format.c_str(), args...);
    std::string c = c_format(format.c_str(), args...);
    if (own != c && ++*failures <= 20)
        ADD_FAILURE() << "format \"" << format << "\": own \"" << own << "\", C \"" << c << "\"";
}

// Turns the run-time number of stars into a call with that many ints in front of the value, the
// order in which printf reads them. Any count other than 0 or 1 is taken as two.
template <typename T>
void compare_with_stars(const std::string &format, const star_args &stars, int *failures, T value)
{
    switch (stars.count) {
    case 0: compare_call(format, failures, value); break;
    case 1: compare_call(format, failures, stars.values[0], value); break;
    default: compare_call(format, failures, stars.values[0], stars.values[1], value); break;
    }
}

// Picks the C type from qualifier and signedness. "t" is passed as ptrdiff_t even for unsigned
// conversions, which then read the same bits. For "h" and "hh" the full int is passed and the
// engine has to narrow it: 0x18000 under "%hd" must print -32768.
void compare_integer(const std::string &format, const std::string &qualifier, bool is_signed,
                     const star_args &stars, int *failures, unsigned long long raw)
{
    // Pass the value with the type the qualifier names, as a caller must.
    if (qualifier == "l")
        is_signed ? compare_with_stars(format, stars, failures, static_cast<long>(raw))
                  : compare_with_stars(format, stars, failures, static_cast<unsigned long>(raw));
    else if (qualifier == "ll" || qualifier == "L")
        is_signed ? compare_with_stars(format, stars, failures, static_cast<long long>(raw))
                  : compare_with_stars(format, stars, failures, raw);
    else if (qualifier == "z")
        is_signed ? compare_with_stars(format, stars, failures, static_cast<ssize_t>(raw))
                  : compare_with_stars(format, stars, failures, static_cast<size_t>(raw));
    else if (qualifier == "j")
        is_signed ? compare_with_stars(format, stars, failures, static_cast<intmax_t>(raw))
                  : compare_with_stars(format, stars, failures, static_cast<uintmax_t>(raw));
    else if (qualifier == "t")
        compare_with_stars(format, stars, failures, static_cast<ptrdiff_t>(raw));
    else // none, h, hh: the argument is an int
        is_signed ? compare_with_stars(format, stars, failures, static_cast<int>(raw))
                  : compare_with_stars(format, stars, failures, static_cast<unsigned>(raw));
}

bool flag_set(unsigned flags, unsigned bit) { return (flags & bit) != 0; }

// Runs through the product of conversions, flag sets, widths, precisions, qualifiers and values,
// leaving out the combinations where C is undefined or the two engines differ on purpose. Each
// skip stands at the outermost loop that already knows enough to decide it.
TEST(formatter, integers_match_the_c_library_where_both_define_them)
{
    // The position in this string is the bit number in flags, so the two constants below depend on
    // its order: '#' is at 3 and has the value 8, '0' is at 4 and has the value 16. Reordering the
    // string means changing them too.
    static const char flag_chars[] = "-+ #0";
    enum { FLAG_ZERO = 16, FLAG_ALTERNATE = 8 };
    const star_args widths[] = {{"", 0, {}}, {"1", 0, {}}, {"6", 0, {}}, {"24", 0, {}},
                                {"*", 1, {6}}, {"*", 1, {-6}}};
    // explicit: the C library treats it as given (a negative star is "absent")
    struct precision_info { const char *text; int value; bool explicit_precision; };
    // The row with -2 can be compared although the engines read it differently. C takes the
    // precision as absent and the own engine takes it as 0, but the own engine prints the digit of
    // zero and keeps '0' padding at precision 0, so the texts come out the same.
    const precision_info precisions[] = {{"", 0, false}, {".", 0, true},  {".0", 0, true},
                                         {".1", 1, true}, {".3", 3, true}, {".25", 25, true},
                                         {".*", 4, true}, {".*", -2, false}};
    const char conversions[] = "diouxX";

    int failures = 0;
    int compared = 0;
    for (const char *conv = conversions; *conv != '\0'; conv++) {
        bool is_signed = *conv == 'd' || *conv == 'i';
        // Counts through every subset of the five flags; 17, for example, is bits 0 and 4 and
        // gives the text "-0".
        for (unsigned flags = 0; flags < 32; flags++) {
            // '#' is undefined for decimal conversions in C.
            if (flag_set(flags, FLAG_ALTERNATE) && (is_signed || *conv == 'u'))
                continue;
            std::string flag_text;
            for (int bit = 0; bit < 5; bit++)
                if (flag_set(flags, 1u << bit))
                    flag_text += flag_chars[bit];
            for (const star_args &width : widths) {
                for (const precision_info &precision : precisions) {
                    // Deliberate difference: a precision keeps the '0' flag.
                    if (flag_set(flags, FLAG_ZERO) && precision.explicit_precision)
                        continue;
                    // Deliberate difference: '#' octal prefix stays before precision zeros.
                    if (flag_set(flags, FLAG_ALTERNATE) && *conv == 'o' && precision.explicit_precision)
                        continue;
                    // Works on a copy, because the precision star is appended to it. Appending to
                    // width itself would carry the extra argument into the next precision.
                    star_args stars = width;
                    // With width "*" of 6 and precision ".*" of 4 the values become {6, 4} and
                    // count 2; with a fixed width the 4 lands in the first slot. The first
                    // character is tested before the second, so the empty precision is not read
                    // past its end.
                    if (precision.text[0] == '.' && precision.text[1] == '*')
                        stars.values[stars.count++] = precision.value;
                    for (const qualifier_info &qualifier : qualifiers) {
                        // The brackets make leading and trailing blanks visible in a failure
                        // message.
                        std::string format = std::string("[%") + flag_text + width.text +
                                             precision.text + qualifier.text + *conv + "]";
                        for (unsigned long long raw : values) {
                            // Zero is judged after the qualifier has cut the value. C prints
                            // nothing for zero at precision 0 and gives it no "0x" prefix. The
                            // skip is wider than that and leaves zero out for every explicit
                            // precision.
                            bool zero = (raw & qualifier.mask) == 0;
                            // Deliberate differences: zero keeps its digit at
                            // precision 0, and '#' prefixes it.
                            if (zero && (precision.explicit_precision || flag_set(flags, FLAG_ALTERNATE)))
                                continue;
                            compare_integer(format, qualifier.text, is_signed, stars, &failures, raw);
                            compared++;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0) << "of " << compared << " formats compared";
    // Guards the skips above: if one of them grew too broad, hardly anything would be compared and
    // zero failures would prove little.
    EXPECT_GT(compared, 100000);
}

TEST(formatter, characters_and_strings_match_the_c_library)
{
    const char *widths[] = {"", "1", "3", "12", "-1", "-3", "-12"};
    // "." and ".0" both cut the string to nothing, while ".40" is longer than the longest text and
    // must not cut or pad.
    const char *precisions[] = {"", ".", ".0", ".2", ".40"};
    const char *texts[] = {"", "a", "abc", "a longer string of text"};
    int failures = 0;
    for (const char *width : widths) {
        // A '%' passed as an argument is data and must not start a directive.
        for (int c : {'A', 'z', ' ', '%'})
            compare_call(std::string("[%") + width + "c]", &failures, c);
        for (const char *precision : precisions)
            for (const char *text : texts)
                compare_call(std::string("[%") + width + precision + "s]", &failures, text);
        for (const char *text : texts) {
            compare_call("[%*s]", &failures, 5, text);
            compare_call("[%*s]", &failures, -5, text);
            // The star precision stays positive, because a negative one differs by design: C then
            // prints the whole string, the own engine prints none of it.
            compare_call("[%.*s]", &failures, 2, text);
        }
    }
    // Mixes types in one call, so a directive that takes the wrong argument spoils the ones after
    // it; "%%" in the middle must take none.
    compare_call("%c%s%d%%%u%x%X%o|%-8s|%8.3s|", &failures, 'q', "text", -12345, 4000000000u,
                 0xbeefu, 0xbeefu, 0777u, "left", "right");
    compare_call("%-+8d|%+08d|% 08d|%#10x|%#010X", &failures, 12, -12, 12, 0xabcu, 0xabcu);
    // INT_MIN needs 11 characters with its sign, so 2989 blanks come before it and the output has
    // to grow well past a short buffer.
    compare_call("<%3000d>", &failures, INT_MIN);
    EXPECT_EQ(failures, 0);
}

// ---------------------------------------------------------------------------
// Owned strings

TEST(owned_string, unchanged_text_is_reported_and_keeps_the_block)
{
    char *slot = string_dup("drive8");
    // Remembers the address, so the comparison below can tell a block that was kept from one that
    // was freed and allocated again.
    char *block = slot;
    char same[] = "drive8"; // equal text, different storage
    // Here -1 reports "no change" and is not an error; the slot still owns its string and has to
    // be freed later.
    EXPECT_EQ(string_assign(&slot, same), -1);
    EXPECT_EQ(slot, block);
    EXPECT_STREQ(slot, "drive8");

    // The slot is replaced by a longer and then by a shorter text, and both report 0 for a change.
    EXPECT_EQ(string_assign(&slot, "a much longer replacement value"), 0);
    EXPECT_STREQ(slot, "a much longer replacement value");
    EXPECT_EQ(string_assign(&slot, "short"), 0);
    EXPECT_STREQ(slot, "short");
    heap_free(slot);
}

TEST(owned_string, absent_values_free_copy_or_stay_absent)
{
    char *slot = string_dup("x");
    EXPECT_EQ(string_assign(&slot, nullptr), 0);
    EXPECT_EQ(slot, nullptr);
    // Null over null returns 0, unlike equal text over equal text, which returns -1. The result
    // therefore does not tell whether an absent value changed.
    EXPECT_EQ(string_assign(&slot, nullptr), 0);
    EXPECT_EQ(slot, nullptr);

    const char *text = "copied";
    EXPECT_EQ(string_assign(&slot, text), 0);
    ASSERT_NE(slot, nullptr);
    // The slot must hold its own copy: it is freed below, and a string literal could not be.
    EXPECT_NE(slot, text);
    EXPECT_STREQ(slot, "copied");
    heap_free(slot);
}

TEST(owned_string, a_tail_of_the_old_text_survives_the_shrink)
{
    char *slot = string_dup("/home/user/disks/game.d64");
    // The source lies inside the block that is being replaced. Offset 17 is the 'g' of "game.d64",
    // so its 8 characters and the terminator have to be saved or moved before the old block is
    // shrunk or freed.
    EXPECT_EQ(string_assign(&slot, slot + 17), 0);
    EXPECT_STREQ(slot, "game.d64");
    heap_free(slot);
}

TEST(owned_string, absent_source_or_no_memory_ends_the_program)
{
    // These calls end the process, so each one runs as a death test in a child process and is
    // judged by its exit status, 255. Callers therefore get no null result to check for.
    EXPECT_EXIT(string_dup(nullptr), testing::ExitedWithCode(255), "");
    // volatile makes the size a run-time value, so the compiler cannot judge the impossible
    // request while building.
    volatile size_t huge = SIZE_MAX / 2;
    EXPECT_EXIT(heap_alloc(huge), testing::ExitedWithCode(255), "");
    // Here the product of count and size does not even fit in size_t; this has to end the program
    // too and not wrap to a different size.
    EXPECT_EXIT(heap_alloc_zeroed(huge, 4), testing::ExitedWithCode(255), "");
}

TEST(owned_string, empty_check)
{
    EXPECT_EQ(string_check_empty(nullptr), -1);
    EXPECT_EQ(string_check_empty(""), -1);
    // A single blank counts as content, since nothing is trimmed before the check.
    EXPECT_EQ(string_check_empty(" "), 0);
}

// ---------------------------------------------------------------------------
// Number parsing

struct parse_case {
    const char *text;
    int base;
    // 0 for a number and -1 for none; value and end_offset are compared only after a 0.
    int result;
    long value;
    // Characters from the start of text to the place where parsing stopped, leading blanks and
    // sign included.
    int end_offset;
};

// A sign is accepted only as the very first character, but blanks may follow it: "-  1f" reads 1 *
// 16 + 15 = 31, negates it and ends at 5. Decimal digits are not checked against the base, so "19"
// in base 8 is 1 * 8 + 9 = 17, whereas letters are checked. 18446744073709551617 is 2^64 + 1 and
// wraps to 1.
const parse_case parse_cases[] = {
    {"-  1f", 16, 0, -31, 5},        // sign first, then blanks
    {"  -1f", 16, -1, 0, 0},         // a sign after blanks is no number
    {"zz", 16, -1, 0, 0},            // not a digit of the base
    {"+", 10, -1, 0, 0},             // sign without digits
    {"", 10, -1, 0, 0},
    {"19", 8, 0, 17, 2},             // every decimal digit is taken
    {"  42 rest", 10, 0, 42, 4},
    {"+7x", 10, 0, 7, 2},
    {"fF", 16, 0, 255, 2},
    {"zZ!", 36, 0, 35 * 36 + 35, 2},
    {"g", 16, -1, 0, 0},             // one past the base's last letter
    {"101", 2, 0, 5, 3},
    {"a", 10, -1, 0, 0},             // letters only above base 10
    {"18446744073709551617", 10, 0, 1, 20}, // no overflow check: wraps
};

TEST(number_parser, sign_blanks_digits_and_end)
{
    for (const parse_case &c : parse_cases) {
        // Neither start value is an expected result, so a call that reports success without
        // storing its outputs is caught.
        long value = 12345;
        const char *end = nullptr;
        EXPECT_EQ(string_to_long(c.text, &end, c.base, &value), c.result) << "\"" << c.text << "\"";
        if (c.result == 0) {
            EXPECT_EQ(value, c.value) << "\"" << c.text << "\"";
            EXPECT_EQ(end, c.text + c.end_offset) << "\"" << c.text << "\"";
        }
    }
    long value = 0;
    // The end pointer is optional. In base 8 "77" is 7 * 8 + 7 = 63.
    EXPECT_EQ(string_to_long("77", nullptr, 8, &value), 0);
    EXPECT_EQ(value, 63);
}

// ---------------------------------------------------------------------------
// Concatenation, substitution, buffers

template <size_t N, size_t... I>
char *concat_all(const char *first, const std::array<std::string, N> &parts, std::index_sequence<I...>)
{
    // Expands the indices into separate arguments, so the list can be shorter than the array. The
    // closing null is cast because a vararg has no declared type to convert it to, and the callee
    // reads a char pointer.
    return string_concat(first, parts[I].c_str()..., static_cast<const char *>(nullptr));
}

TEST(concatenation, joins_up_to_127_further_strings)
{
    // Three more than the limit. Each piece is its own number, so a lost, repeated or swapped
    // piece changes the text.
    std::array<std::string, 130> parts;
    for (size_t i = 0; i < parts.size(); i++)
        parts[i] = std::to_string(i) + ",";
    std::string expected = "first:";
    for (size_t i = 0; i < 127; i++)
        expected += parts[i];

    // With 130 strings the last three are dropped without an error, so the result equals that of
    // exactly 127. The first string is not counted in the limit.
    EXPECT_EQ(take_string(concat_all("first:", parts, std::make_index_sequence<130>())), expected);
    EXPECT_EQ(take_string(concat_all("first:", parts, std::make_index_sequence<127>())), expected);
    // An empty string adds nothing but does not end the list; only the null does.
    EXPECT_EQ(take_string(string_concat("a", "", "bc", nullptr)), "abc");
    EXPECT_EQ(take_string(string_concat("only", nullptr)), "only");
}

struct substitute_case {
    const char *text, *pattern, *replacement, *expected;
};

// After a match the scan goes on behind the matched text. In "aaa" the pattern "aa" matches at 0
// and leaves one 'a', giving "xa"; a second match at 1 would overlap the first.
TEST(substitution, replaces_non_overlapping_occurrences_left_to_right)
{
    const substitute_case cases[] = {
        {"a.b.c", ".", "::", "a::b::c"},
        {"aaa", "aa", "x", "xa"},
        {"aaaa", "aa", "b", "bb"},
        {"abc", "x", "y", "abc"},
        {"abab", "ab", "", ""},
        {"$D/$D", "$D", "/home/disks", "/home/disks//home/disks"},
        {"", "a", "b", ""},
        {"text", "", "x", "text"}, // an empty pattern leaves the text alone
    };
    for (const substitute_case &c : cases)
        EXPECT_EQ(take_string(string_substitute(c.text, c.pattern, c.replacement)), c.expected)
            << "\"" << c.text << "\" / \"" << c.pattern << "\"";
}

TEST(byte_buffer, grows_to_the_next_4096_step_above_the_need)
{
    std::vector<uint8_t> bytes(5000);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<uint8_t>(i * 7);

    uint8_t *buffer = nullptr;
    size_t used = 0, capacity = 0;
    // Appending nothing to a buffer that does not exist yet is allowed, even with a null source.
    buffer = heap_buffer_append(buffer, &used, &capacity, nullptr, 0);
    EXPECT_EQ(used, 0u);
    // The need of 5000 is rounded up to 2 * 4096 = 8192. Growth may move the block, so the
    // returned pointer has to replace the old one, and used and capacity must stay with it.
    buffer = heap_buffer_append(buffer, &used, &capacity, bytes.data(), 5000);
    EXPECT_EQ(used, 5000u);
    EXPECT_EQ(capacity, 8192u);
    // 5000 + 3192 is exactly 8192. A full buffer does not grow; the next single byte needs 8193
    // and moves the capacity on to 12288.
    buffer = heap_buffer_append(buffer, &used, &capacity, bytes.data(), 3192); // fills exactly
    EXPECT_EQ(capacity, 8192u);
    buffer = heap_buffer_append(buffer, &used, &capacity, bytes.data(), 1);
    EXPECT_EQ(used, 8193u);
    EXPECT_EQ(capacity, 12288u);
    // Checks the three appended parts where they meet, at 5000 and 8192, to show that the last
    // growth kept the earlier contents.
    EXPECT_EQ(memcmp(buffer, bytes.data(), 5000), 0);
    EXPECT_EQ(memcmp(buffer + 5000, bytes.data(), 3192), 0);
    EXPECT_EQ(buffer[8192], bytes[0]);
    heap_free(buffer);
}

TEST(byte_buffer, stores_32_bit_values_least_significant_byte_first)
{
    uint8_t out[4];
    // The bytes are checked one at a time, so the expectation does not depend on the byte order of
    // the host.
    store_le32(out, 0x12345678);
    EXPECT_EQ(out[0], 0x78);
    EXPECT_EQ(out[1], 0x56);
    EXPECT_EQ(out[2], 0x34);
    EXPECT_EQ(out[3], 0x12);
}

} // namespace
