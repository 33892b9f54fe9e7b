// Thousandths as the settings dialogs show and read them: rounding to the
// nearest thousandth, text that is no number, values that do not fit an
// int, and both directions in a comma-decimal locale.
#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <cstdlib>
#include <string>

#include "frontend/ui_thousandths.h"
#include "support/saved_env.h"
#include "support/temp_dir.h"

namespace {

struct parse_case {
    const char *text;
    int stored;
};
const parse_case parse_cases[] = {
    {"1.2346", 1235}, {"0.0004", 0},     {"1.25", 1250},     {"1.2345", 1235},
    {"0.0005", 1},    {"2", 2000},       {".5", 500},        {"  1.5", 1500},
    {"+0.25", 250},   {"1.25abc", 1250}, {"1,25", 1000},     {"abc", 0},
    {"", 0},          {"-", 0},          {"+-1", 0},         {"0x10", 0},
    // x * 1000 + 0.5 is cut towards 0, so small negatives round up.
    {"-0.0004", 0},   {"-0.25", -249},   {"nan", 0},         {"1e-400", 0},
    {"1e400", INT_MAX}, {"-1e400", INT_MIN}, {"inf", INT_MAX}, {"3000000", INT_MAX},
};

struct format_case {
    int value;
    const char *shown;
};
const format_case format_cases[] = {
    {1000, "1.000"}, {1250, "1.250"}, {880, "0.880"}, {0, "0.000"},
    {2000, "2.000"}, {7, "0.007"},    {-5, "-0.005"}, {INT_MIN, "-2147483.648"},
};

void check_both_directions(const char *locale)
{
    for (const parse_case &c : parse_cases)
        EXPECT_EQ(ui_parse_thousandths(c.text), c.stored) << c.text << " in " << locale;
    for (const format_case &c : format_cases)
        EXPECT_EQ(ui_format_thousandths(c.value), c.shown) << c.value << " in " << locale;
    // What is shown reads back as the value.
    for (int value : {0, 1, 667, 999, 1001, 1999, 2000})
        EXPECT_EQ(ui_parse_thousandths(ui_format_thousandths(value).c_str()), value) << locale;
}

// A comma-decimal locale: an installed one, else one compiled into the
// scratch directory from the C library's locale sources (LOCPATH is read
// at each setlocale). Its name, or nullptr when neither works.
const char *comma_locale(const temp_dir &scratch)
{
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr)
            return name;
    }
    std::string build = "localedef -i de_DE -f UTF-8 '" + scratch.file("de_DE.UTF-8") +
                        "' >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0)
        return nullptr;
    setenv("LOCPATH", scratch.path.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ? "de_DE.UTF-8" : nullptr;
}

} // namespace

TEST(ui_thousandths, shows_three_decimals_and_reads_the_leading_number_rounded)
{
    check_both_directions("C");
}

// The Qt toolkit takes the user's locale; a comma locale must change
// neither the text shown nor the number read.
TEST(ui_thousandths, ignore_a_comma_decimal_locale)
{
    std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    saved_env locpath("LOCPATH");
    temp_dir scratch;
    const char *comma = comma_locale(scratch);
    if (comma == nullptr)
        GTEST_SKIP() << "no comma-decimal locale installed or buildable";
    // The locale really is one: the C library now reads "1.25" as 1.
    EXPECT_EQ(std::strtod("1.25", nullptr), 1.0);
    check_both_directions(comma);
    std::setlocale(LC_NUMERIC, saved.c_str());
}
