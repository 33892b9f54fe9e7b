// ui_thousandths.h - settings kept in thousandths, shown and typed as
// decimal fractions in the settings dialogs (colour saturation, gamma, the
// PAL scan-line shade).
//
// Both directions ignore the C library's locale: a user in a comma-decimal
// locale still sees "1.250" and types "1.25", and a number read as 1 there
// would store a plainly wrong 1000.
#pragma once

#include <string>

// The value divided by 1000 with three decimals, as "%.3f" gives it in
// the "C" locale: 1250 -> "1.250", -5 -> "-0.005".
std::string ui_format_thousandths(int value);

// The number the text begins with (white space and a sign before it are
// skipped), times 1000, plus a half, cut to its integer part; 0 when the
// text does not begin with a number. Results beyond the int range are
// held at its ends, so no text makes an undefined conversion.
int ui_parse_thousandths(const char *text);
