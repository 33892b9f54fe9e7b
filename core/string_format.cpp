// string_format.cpp - the system's own printf-style formatter.
//
// A directive is '%', flags ("-+ #0" in any order, repeatable), a width
// (digits or '*'), a precision ('.' then digits or '*'), a size qualifier and
// a conversion among c s p d i o u x X %. Anything else after the '%' prints
// as the two characters and takes no argument; there is no floating point, so
// "%f" comes out as "%f".
//
// Where this differs from the C library on purpose:
// - a precision does not switch the '0' flag off ("%05.2d" of 3 is "00003");
// - a '.' without digits or a negative '*' precision means 0, and 0 still
//   prints the single digit "0" for the value 0;
// - '#' always adds the "0" or "0x" prefix, also for the value 0;
// - %p is lower-case hex without "0x", eight digits zero-padded when no width
//   is given, so a null pointer prints "00000000";
// - an absent %s string prints "<NULL>".
//
// Qualifiers on this 64-bit host: none = int, 'hh' = char, 'h' = short,
// 'l' = long, 'll' and 'L' = long long, 'z' = size_t (ssize_t for d and i),
// 'j' = intmax_t, 't' = ptrdiff_t. Each argument is read with the type its
// qualifier names, which is what the compiler's format check holds callers to.
//
// The text grows in a buffer that starts small and doubles; it is never
// measured in advance, and the result is shrunk to its exact size once.
#include "core/heap_string.h"

#include <climits>
#include <cstring>
#include <type_traits>

namespace {

constexpr size_t FORMAT_INITIAL_CAPACITY = 10;

struct format_output {
    char *text;
    size_t length;
    size_t capacity;
};

enum format_qualifier { QUAL_NONE, QUAL_CHAR, QUAL_SHORT, QUAL_LONG, QUAL_LONG_LONG,
                        QUAL_SIZE, QUAL_INTMAX, QUAL_PTRDIFF };

struct format_directive {
    bool left;      // '-'
    bool plus;      // '+'
    bool space;     // ' '
    bool alternate; // '#'
    bool zero;      // '0'
    bool has_width;
    size_t width;
    bool has_precision;
    size_t precision;
    format_qualifier qualifier;
    char conversion;
};

using signed_size = std::make_signed_t<size_t>;
using unsigned_ptrdiff = std::make_unsigned_t<ptrdiff_t>;

} // namespace

static void format_put_char(format_output *out, char c)
{
    if (out->length == out->capacity) {
        out->capacity *= 2;
        out->text = static_cast<char *>(heap_resize(out->text, out->capacity));
    }
    out->text[out->length++] = c;
}

static void format_put_repeated(format_output *out, char c, size_t count)
{
    for (size_t i = 0; i < count; i++)
        format_put_char(out, c);
}

// Widths and precisions saturate rather than overflow: a format with an
// absurd number is a caller's fault, not a reason for undefined behaviour.
static size_t format_parse_decimal(const char **p)
{
    size_t value = 0;
    while (**p >= '0' && **p <= '9') {
        size_t digit = static_cast<size_t>(**p - '0');
        value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
        (*p)++;
    }
    return value;
}

// A negative '*' width means left-justify; its magnitude is taken unsigned
// so that INT_MIN does not overflow.
static void format_read_star_width(format_directive *d, va_list *args)
{
    int value = va_arg(*args, int);
    d->has_width = true;
    if (value < 0) {
        d->left = true;
        d->width = 0u - static_cast<unsigned>(value);
    } else {
        d->width = static_cast<size_t>(value);
    }
}

static const char *format_parse_directive(const char *p, format_directive *d, va_list *args)
{
    *d = format_directive{};
    for (;; p++) {
        if (*p == '-')
            d->left = true;
        else if (*p == '+')
            d->plus = true;
        else if (*p == ' ')
            d->space = true;
        else if (*p == '#')
            d->alternate = true;
        else if (*p == '0')
            d->zero = true;
        else
            break;
    }

    if (*p == '*') {
        format_read_star_width(d, args);
        p++;
    } else if (*p >= '0' && *p <= '9') {
        d->has_width = true;
        d->width = format_parse_decimal(&p);
    }

    if (*p == '.') {
        p++;
        d->has_precision = true;
        if (*p == '*') {
            int value = va_arg(*args, int);
            d->precision = value < 0 ? 0 : static_cast<size_t>(value);
            p++;
        } else {
            d->precision = format_parse_decimal(&p);
        }
    }

    switch (*p) {
    case 'h':
        p++;
        d->qualifier = QUAL_SHORT;
        if (*p == 'h') {
            p++;
            d->qualifier = QUAL_CHAR;
        }
        break;
    case 'l':
        p++;
        d->qualifier = QUAL_LONG;
        if (*p == 'l') {
            p++;
            d->qualifier = QUAL_LONG_LONG;
        }
        break;
    case 'L': p++; d->qualifier = QUAL_LONG_LONG; break;
    case 'z': p++; d->qualifier = QUAL_SIZE; break;
    case 'j': p++; d->qualifier = QUAL_INTMAX; break;
    case 't': p++; d->qualifier = QUAL_PTRDIFF; break;
    default: break;
    }

    d->conversion = *p;
    return p;
}

static long long format_read_signed(format_qualifier qualifier, va_list *args)
{
    switch (qualifier) {
    case QUAL_CHAR: return static_cast<signed char>(va_arg(*args, int));
    case QUAL_SHORT: return static_cast<short>(va_arg(*args, int));
    case QUAL_LONG: return va_arg(*args, long);
    case QUAL_LONG_LONG: return va_arg(*args, long long);
    case QUAL_SIZE: return va_arg(*args, signed_size);
    case QUAL_INTMAX: return va_arg(*args, intmax_t);
    case QUAL_PTRDIFF: return va_arg(*args, ptrdiff_t);
    case QUAL_NONE: break;
    }
    return va_arg(*args, int);
}

static unsigned long long format_read_unsigned(format_qualifier qualifier, va_list *args)
{
    switch (qualifier) {
    case QUAL_CHAR: return static_cast<unsigned char>(va_arg(*args, unsigned));
    case QUAL_SHORT: return static_cast<unsigned short>(va_arg(*args, unsigned));
    case QUAL_LONG: return va_arg(*args, unsigned long);
    case QUAL_LONG_LONG: return va_arg(*args, unsigned long long);
    case QUAL_SIZE: return va_arg(*args, size_t);
    case QUAL_INTMAX: return va_arg(*args, uintmax_t);
    case QUAL_PTRDIFF: return va_arg(*args, unsigned_ptrdiff);
    case QUAL_NONE: break;
    }
    return va_arg(*args, unsigned);
}

static size_t format_take(size_t *width, size_t count)
{
    size_t taken = count < *width ? count : *width;
    *width -= taken;
    return taken;
}

// One integer: the sign (d and i only), the '#' prefix, the zero padding of
// the width and of the precision, the digits, the blanks of the width.
static void string_format_number(format_output *out, const format_directive *d,
                                 unsigned long long magnitude, bool negative, unsigned base)
{
    static const char lower_digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    static const char upper_digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const char *digit_set = d->conversion == 'X' ? upper_digits : lower_digits;
    bool zero_pad = d->zero && !d->left;
    size_t width = d->width;

    char sign = '\0';
    if (d->conversion == 'd' || d->conversion == 'i') {
        if (negative)
            sign = '-';
        else if (d->plus)
            sign = '+';
        else if (d->space)
            sign = ' ';
    }
    if (sign != '\0')
        format_take(&width, 1);

    const char *prefix = "";
    if (d->alternate && base == 8)
        prefix = "0";
    else if (d->alternate && base == 16)
        prefix = d->conversion == 'X' ? "0X" : "0x";
    format_take(&width, strlen(prefix));

    char digits[sizeof(unsigned long long) * CHAR_BIT]; // base 2 needs the most
    size_t digit_count = 0;
    do {
        digits[digit_count++] = digit_set[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);

    size_t precision = d->precision > digit_count ? d->precision : digit_count;
    format_take(&width, precision);

    if (!d->left && !zero_pad)
        format_put_repeated(out, ' ', width);
    if (sign != '\0')
        format_put_char(out, sign);
    for (const char *c = prefix; *c != '\0'; c++)
        format_put_char(out, *c);
    if (zero_pad)
        format_put_repeated(out, '0', width);
    format_put_repeated(out, '0', precision - digit_count);
    while (digit_count > 0)
        format_put_char(out, digits[--digit_count]);
    if (d->left)
        format_put_repeated(out, ' ', width);
}

// Characters and strings pad with blanks only; '0' has no effect on them.
static void format_put_padded(format_output *out, const format_directive *d,
                              const char *text, size_t length)
{
    size_t padding = d->width > length ? d->width - length : 0;
    if (!d->left)
        format_put_repeated(out, ' ', padding);
    for (size_t i = 0; i < length; i++)
        format_put_char(out, text[i]);
    if (d->left)
        format_put_repeated(out, ' ', padding);
}

static void format_put_string(format_output *out, const format_directive *d, const char *text)
{
    if (text == nullptr)
        text = "<NULL>";
    // Stop at the precision without reading past it: the argument need not
    // be terminated within reach when a precision bounds it.
    size_t length = 0;
    while ((!d->has_precision || length < d->precision) && text[length] != '\0')
        length++;
    format_put_padded(out, d, text, length);
}

static void format_put_pointer(format_output *out, format_directive *d, va_list *args)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(va_arg(*args, void *));
    if (!d->has_width) {
        d->width = 8;
        d->zero = true;
    }
    string_format_number(out, d, address, false, 16);
}

static void format_put_signed(format_output *out, const format_directive *d, va_list *args)
{
    long long value = format_read_signed(d->qualifier, args);
    // Negate unsigned so that the most negative value keeps its magnitude.
    unsigned long long magnitude = static_cast<unsigned long long>(value);
    if (value < 0)
        magnitude = 0ull - magnitude;
    string_format_number(out, d, magnitude, value < 0, 10);
}

static void format_put_conversion(format_output *out, format_directive *d, va_list *args)
{
    switch (d->conversion) {
    case 'c': {
        char c = static_cast<char>(va_arg(*args, int));
        format_put_padded(out, d, &c, 1);
        break;
    }
    case 's': format_put_string(out, d, va_arg(*args, const char *)); break;
    case 'p': format_put_pointer(out, d, args); break;
    case 'd':
    case 'i': format_put_signed(out, d, args); break;
    case 'u': string_format_number(out, d, format_read_unsigned(d->qualifier, args), false, 10); break;
    case 'o': string_format_number(out, d, format_read_unsigned(d->qualifier, args), false, 8); break;
    case 'x':
    case 'X': string_format_number(out, d, format_read_unsigned(d->qualifier, args), false, 16); break;
    case '%': format_put_char(out, '%'); break;
    default:
        // Not a conversion: the two characters stand as written.
        format_put_char(out, '%');
        format_put_char(out, d->conversion);
        break;
    }
}

char *string_vformat(const char *format, va_list args)
{
    format_output out{static_cast<char *>(heap_alloc(FORMAT_INITIAL_CAPACITY)), 0,
                      FORMAT_INITIAL_CAPACITY};
    va_list ap;
    va_copy(ap, args);

    for (const char *p = format; *p != '\0'; p++) {
        if (*p != '%') {
            format_put_char(&out, *p);
            continue;
        }
        format_directive d;
        p = format_parse_directive(p + 1, &d, &ap);
        if (d.conversion == '\0') {
            // The format ends inside a directive: only the '%' stands.
            format_put_char(&out, '%');
            break;
        }
        format_put_conversion(&out, &d, &ap);
    }

    va_end(ap);
    format_put_char(&out, '\0');
    return static_cast<char *>(heap_resize(out.text, out.length));
}
