// fsdevice_p00.cpp - P00 files and the host-directory drive's name patterns.
#include "media/fsdevice.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Recognises P00 files, reads their headers, shortens CBM names to at most eight characters and
// matches names against wildcard patterns. No state is kept between calls; p00_read_header only
// moves the caller's stream. The extension gives a file type and the magic bytes test the content,
// two checks that do not consult each other. The two matchers differ mainly in '*': it ends the
// comparison in fsdevice_name_match, while fsdevice_listing_match goes on with the pattern behind
// it.
const char P00_MAGIC[8] = {'C', '6', '4', 'F', 'i', 'l', 'e', '\0'};

// Letters in either case are one letter: host names on Linux keep their
// case while the machine's programs type capitals.
bool fsdevice_same_char(char a, char b)
{
    // The casts matter because tolower is undefined for negative char values other than EOF.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool p00_is_vowel(char c)
{
    return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U';
}

// Drops characters that pass the test, one at a time from the right, until
// 8 remain.
template <typename Test> void p00_drop_from_right(std::string &name, Test test)
{
    for (size_t i = name.size(); i-- > 0 && name.size() > 8;) {
        if (test(name[i]))
            name.erase(i, 1);
    }
}

} // namespace

int p00_type_from_extension(const char *name)
{
    if (name == nullptr)
        return -1;
    const char *dot = strrchr(name, '.');
    // Exactly three characters must follow the last dot, which also makes dot[2] and dot[3]
    // readable: "GAME.P00" gives 2, "GAME.P0" gives -1.
    if (dot == nullptr || strlen(dot + 1) != 3)
        return -1;
    if (!isdigit(static_cast<unsigned char>(dot[2])) || !isdigit(static_cast<unsigned char>(dot[3])))
        return -1;
    switch (std::toupper(static_cast<unsigned char>(dot[1]))) {
    case 'D': return 0;
    case 'S': return 1;
    case 'P': return 2;
    case 'U': return 3;
    case 'R': return 4;
    default: return -1;
    }
}

int p00_read_header(FILE *file, uint8_t *name, unsigned int *record_length)
{
    uint8_t header[P00_HEADER_SIZE];
    // A short read counts as no P00 file. After a full read the stream stands just behind the
    // header, at the data.
    if (file == nullptr || fread(header, 1, sizeof header, file) != sizeof header)
        return -1;
    if (memcmp(header, P00_MAGIC, sizeof P00_MAGIC) != 0)
        return -1;
    if (name != nullptr)
        memcpy(name, header + 8, P00_NAME_LENGTH + 1);
    if (record_length != nullptr)
        *record_length = header[25];
    return 0;
}

void p00_reduce_name(const uint8_t *name, int length, char *out)
{
    std::string reduced;
    for (int i = 0; i < length && i < P00_NAME_LENGTH; i++) {
        uint8_t c = name[i];
        if (c == ' ' || c == '-')
            reduced += '_';
        else if (c >= 'a' && c <= 'z')
            reduced += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            reduced += static_cast<char>(c);
    }
    if (reduced.empty())
        reduced.push_back('_');
    // Each pass stops once 8 characters remain, so digits survive longest. "COMMODORE BASIC" first
    // loses its underscore, then its six vowels from the right, and ends as "CMMDRBSC".
    p00_drop_from_right(reduced, [](char c) { return c == '_'; });
    p00_drop_from_right(reduced, p00_is_vowel);
    p00_drop_from_right(reduced, [](char c) { return c >= 'A' && c <= 'Z'; });
    // Only digits can still exceed the limit here.
    if (reduced.size() > 8)
        reduced.resize(8);
    // The caller's buffer must hold 9 bytes, the terminator included.
    memcpy(out, reduced.c_str(), reduced.size() + 1);
}

int fsdevice_name_match(const char *pattern, const char *name)
{
    size_t pattern_length = strlen(pattern), name_length = strlen(name);
    if (pattern_length == 0)
        return 0;
    for (size_t i = 0; i < pattern_length; i++) {
        // Pattern text behind the star is ignored: "A*B" accepts "AC".
        if (pattern[i] == '*')
            return 1;
        if (pattern[i] == '?')
            continue;
        if (i >= name_length || !fsdevice_same_char(pattern[i], name[i]))
            return 0;
    }
    return name_length <= pattern_length;
}

int fsdevice_listing_match(const char *pattern, const char *name)
{
    if (*name == '\0')
        return 0;
    while (*pattern != '\0') {
        if (*pattern == '?') {
            if (*name == '\0')
                return 0;
            pattern++;
            name++;
        } else if (*pattern == '*') {
            if (pattern[1] == '\0')
                return 1;
            // No backtracking: the first c is the one taken.
            while (*name != '\0' && !fsdevice_same_char(*name, pattern[1]))
                name++;
            if (*name == '\0')
                return 0;
            // The pattern now stands on c, which the next round matches. "A*B" fails on "ABCB"
            // because the first B is taken and "CB" is left over.
            pattern++;
        } else {
            if (*name == '\0' || !fsdevice_same_char(*pattern, *name))
                return 0;
            pattern++;
            name++;
        }
    }
    return *name == '\0';
}
