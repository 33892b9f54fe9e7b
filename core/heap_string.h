// heap_string.h - allocation and string utilities.
//
// Every block and every new string of the system comes from here. The heap
// operations never report failure: when the host refuses memory the program
// ends at once with exit code -1, so no caller tests a result. Whoever
// receives a new string or block frees it with heap_free.
//
// string_format is the system's own printf-style engine (integer, character,
// string and pointer conversions; no floating point). Its declarations carry
// the compiler's printf checking, so on this 64-bit host a long, a size_t or
// a pointer can only be passed with the qualifier that reads it whole.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#define QARN_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))

void *heap_alloc(size_t size);
void *heap_alloc_zeroed(size_t count, size_t size);
void *heap_resize(void *block, size_t size);
void heap_free(void *block);

char *string_dup(const char *text);
char *string_format(const char *format, ...) QARN_PRINTF(1, 2);
char *string_vformat(const char *format, va_list args) QARN_PRINTF(1, 0);
// Joins the first string and up to 127 further ones; the list ends with nullptr.
char *string_concat(const char *first, ...) __attribute__((sentinel));
// Replaces the owned string *slot by a copy of text (nullptr frees it).
// Returns -1 when the texts are equal and nothing changed, else 0.
int string_assign(char **slot, const char *text);
char *string_substitute(const char *text, const char *pattern, const char *replacement);
// Parses an optionally signed number in base 2..36; 0, or -1 when no digit.
int string_to_long(const char *text, const char **end, int base, long *value);
int string_check_empty(const char *text);
// The value of a hexadecimal digit (either case), or -1.
int string_hex_digit(char c);

uint8_t *heap_buffer_append(uint8_t *buffer, size_t *used, size_t *capacity,
                            const uint8_t *bytes, size_t count);
void store_le32(uint8_t *dest, uint32_t value);
