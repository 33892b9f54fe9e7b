// ui_thousandths.cpp - thousandths as decimal text (see ui_thousandths.h).
#include "frontend/ui_thousandths.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

std::string ui_format_thousandths(int value)
{
    // Whole numbers of thousandths print exactly; digits avoid the locale.
    long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%03lld", value < 0 ? "-" : "", magnitude / 1000,
                  magnitude % 1000);
    return text;
}

namespace {

// The reader leaves a number beyond the double's range unset: a negative
// exponent made it too small to tell from 0, else it is too large.
double ui_thousandths_out_of_range(const char *begin, const char *end)
{
    for (const char *p = begin; p + 1 < end; p++) {
        if ((*p == 'e' || *p == 'E') && p[1] == '-')
            return 0;
    }
    return HUGE_VAL;
}

} // namespace

int ui_parse_thousandths(const char *text)
{
    if (text == nullptr)
        return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        text++;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        text++;
    // A second sign ("+-1") is no number.
    if (*text == '-' || *text == '+')
        return 0;
    double x = 0;
    const char *end = text + std::strlen(text);
    std::from_chars_result read = std::from_chars(text, end, x, std::chars_format::general);
    if (read.ec == std::errc::invalid_argument || std::isnan(x))
        return 0;
    if (read.ec == std::errc::result_out_of_range)
        x = ui_thousandths_out_of_range(text, read.ptr);
    if (negative)
        x = -x;
    double scaled = std::trunc(x * 1000 + 0.5);
    if (scaled >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (scaled <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(scaled);
}
