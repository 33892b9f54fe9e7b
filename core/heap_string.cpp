// heap_string.cpp - heap operations and the simple string utilities.
#include "core/heap_string.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Shared end of every failed request: the string functions below get their memory through
// heap_alloc and heap_resize, so they carry no failure path of their own. string_dup also ends
// here when given null text.
static void heap_out_of_memory(void)
{
    fputs("Out of memory.\n", stderr);
    exit(-1);
}

void *heap_alloc(size_t size)
{
    void *block = malloc(size);
    // malloc may answer a size of 0 with null, so null counts as failure only for a real request.
    if (block == nullptr && size != 0)
        heap_out_of_memory();
    return block;
}

// calloc checks the product of count and size itself, so a product too large for size_t ends the
// program instead of yielding a short block.
void *heap_alloc_zeroed(size_t count, size_t size)
{
    void *block = calloc(count, size);
    if (block == nullptr && count != 0 && size != 0)
        heap_out_of_memory();
    return block;
}

void *heap_resize(void *block, size_t size)
{
    void *moved = realloc(block, size);
    // Null ends the program here even for size 0, so callers must ask for at least one byte;
    // string_assign always counts the terminator.
    if (moved == nullptr)
        heap_out_of_memory();
    return moved;
}

void heap_free(void *block)
{
    free(block);
}

char *string_dup(const char *text)
{
    if (text == nullptr)
        heap_out_of_memory();
    size_t length = strlen(text) + 1;
    char *copy = static_cast<char *>(heap_alloc(length));
    memcpy(copy, text, length);
    return copy;
}

char *string_format(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = string_vformat(format, args);
    va_end(args);
    return text;
}

char *string_concat(const char *first, ...)
{
    enum { MAX_FURTHER = 127 };
    const char *parts[MAX_FURTHER + 1];
    size_t lengths[MAX_FURTHER + 1];
    int count = 0;
    size_t total = 0;

    va_list args;
    va_start(args, first);
    // The count test keeps both arrays within their 128 entries; strings past that are dropped. A
    // null first string gives an empty result.
    for (const char *part = first; part != nullptr && count <= MAX_FURTHER;
         part = va_arg(args, const char *)) {
        parts[count] = part;
        lengths[count] = strlen(part);
        total += lengths[count];
        count++;
    }
    va_end(args);

    char *text = static_cast<char *>(heap_alloc(total + 1));
    char *out = text;
    for (int i = 0; i < count; i++) {
        memcpy(out, parts[i], lengths[i]);
        out += lengths[i];
    }
    *out = '\0';
    return text;
}

// Equal texts are left alone so that a setter can tell a real change from a repeat. Two nulls also
// return 0.
int string_assign(char **slot, const char *text)
{
    if (*slot != nullptr && text != nullptr) {
        if (strcmp(*slot, text) == 0)
            return -1;
        // The new text may be a tail of the old one (a setter trimming its
        // own value): move it into place before the block can shrink away
        // under it. A longer text cannot lie inside the old block.
        size_t length = strlen(text) + 1;
        if (length <= strlen(*slot) + 1) {
            memmove(*slot, text, length);
            *slot = static_cast<char *>(heap_resize(*slot, length));
        } else {
            *slot = static_cast<char *>(heap_resize(*slot, length));
            memcpy(*slot, text, length);
        }
    } else if (*slot != nullptr) {
        heap_free(*slot);
        *slot = nullptr;
    } else if (text != nullptr) {
        *slot = string_dup(text);
    }
    return 0;
}

char *string_substitute(const char *text, const char *pattern, const char *replacement)
{
    size_t pattern_length = strlen(pattern);
    if (pattern_length == 0)
        return string_dup(text); // an empty pattern would match forever
    size_t replacement_length = strlen(replacement);
    size_t count = 0;
    // Resuming after the whole match counts without overlap, exactly as the copying loop below
    // does, so the computed length fits.
    for (const char *p = strstr(text, pattern); p != nullptr; p = strstr(p + pattern_length, pattern))
        count++;

    // Replacing "aa" by "b" in "aaa" finds one match: 3 + 1 - 2 = 2 characters, "ba".
    size_t length = strlen(text) + count * replacement_length - count * pattern_length;
    char *result = static_cast<char *>(heap_alloc(length + 1));
    char *out = result;
    const char *in = text;
    for (const char *p = strstr(in, pattern); p != nullptr; p = strstr(in, pattern)) {
        memcpy(out, in, static_cast<size_t>(p - in));
        out += p - in;
        memcpy(out, replacement, replacement_length);
        out += replacement_length;
        in = p + pattern_length;
    }
    strcpy(out, in);
    return result;
}

static int string_digit_value(char c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0'; // every decimal digit counts, whatever the base
    if (base > 10) {
        // Clearing bit 0x20 folds lower case to upper: 'f' (0x66) becomes 'F' (0x46). In base 16
        // the limit is 'A' + 6, so 'F' gives 15 and 'G' is refused.
        int upper = c & ~0x20;
        if (upper >= 'A' && upper < 'A' + base - 10)
            return upper - 'A' + 10;
    }
    return -1;
}

int string_to_long(const char *text, const char **end, int base, long *value)
{
    const char *p = text;
    char first = *p;
    if (!(first == ' ' || first == '+' || first == '-' || string_digit_value(first, base) >= 0))
        return -1;

    bool negative = first == '-';
    if (first == '+' || first == '-')
        p++;
    // Spaces may follow the sign but not precede it: "- 5" gives -5, while " -5" stops at the '-'
    // without a digit and fails.
    while (*p == ' ')
        p++;

    // Accumulated unsigned: the value wraps instead of overflowing.
    unsigned long accumulated = 0;
    const char *digits = p;
    for (int digit; (digit = string_digit_value(*p, base)) >= 0; p++)
        accumulated = accumulated * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
    if (p == digits)
        return -1;

    // Both outputs are written only on success; end then points at the first character not used.
    if (end != nullptr)
        *end = p;
    *value = static_cast<long>(negative ? 0ul - accumulated : accumulated);
    return 0;
}

int string_check_empty(const char *text)
{
    return (text == nullptr || *text == '\0') ? -1 : 0;
}

// The block may move when it grows, so the caller must go on with the returned pointer. A null
// buffer with used and capacity 0 is a valid start.
uint8_t *heap_buffer_append(uint8_t *buffer, size_t *used, size_t *capacity,
                            const uint8_t *bytes, size_t count)
{
    size_t needed = *used + count;
    // Growth goes to the next multiple of 4096 above needed: 5000 gives 8192, and exactly 4096
    // also gives 8192.
    if (needed > *capacity) {
        *capacity = needed / 4096 * 4096 + 4096;
        buffer = static_cast<uint8_t *>(heap_resize(buffer, *capacity));
    }
    if (count != 0) // an empty buffer may still be no block at all
        memcpy(buffer + *used, bytes, count);
    *used = needed;
    return buffer;
}

// Shifting makes the byte order independent of the host: 0x12345678 is stored as 78 56 34 12.
void store_le32(uint8_t *dest, uint32_t value)
{
    dest[0] = static_cast<uint8_t>(value);
    dest[1] = static_cast<uint8_t>(value >> 8);
    dest[2] = static_cast<uint8_t>(value >> 16);
    dest[3] = static_cast<uint8_t>(value >> 24);
}

int string_hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
