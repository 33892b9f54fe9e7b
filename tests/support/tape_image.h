// tape_image.h - T64 archives and TAP pulse files built in the test itself,
// from the published layouts alone: the T64 header and 32-byte directory
// entries, and the Kernal's tape encoding (pilot of short pulses, byte
// marker long+medium, bits as medium+short / short+medium pairs, odd parity,
// sync countdown $89..$81, 192-byte header block with its XOR check byte).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// ---- T64 -------------------------------------------------------------------------

struct t64_test_file {
    std::string name; // padded to 16 bytes with blanks
    uint16_t start;
    std::vector<uint8_t> data;
    int entry_type = 1;
    // When set, the directory's end address instead of start + size.
    int end_override = -1;
};

struct t64_test_image {
    std::string magic = "C64S tape image file";
    std::string tape_name = "TEST TAPE";
    int num_entries = -1; // -1: one per file
    int used_entries = -1; // -1: the files' count
    std::vector<t64_test_file> files;

    std::vector<uint8_t> bytes() const
    {
        size_t entries = num_entries >= 0 ? static_cast<size_t>(num_entries) : files.size();
        size_t dir_slots = entries > files.size() ? entries : files.size();
        if (dir_slots == 0)
            dir_slots = 1;
        std::vector<uint8_t> out(64 + 32 * dir_slots, 0);
        memcpy(out.data(), magic.data(), magic.size() < 32 ? magic.size() : 32);
        put16(out, 32, 0x0101);
        put16(out, 34, static_cast<uint16_t>(entries));
        put16(out, 36, static_cast<uint16_t>(used_entries >= 0 ? used_entries : files.size()));
        std::string tn = tape_name;
        tn.resize(24, ' ');
        memcpy(out.data() + 40, tn.data(), 24);
        for (size_t i = 0; i < files.size(); i++) {
            const t64_test_file &f = files[i];
            size_t e = 64 + 32 * i;
            out[e] = static_cast<uint8_t>(f.entry_type);
            out[e + 1] = 0x82;
            put16(out, e + 2, f.start);
            uint16_t end = f.end_override >= 0 ? static_cast<uint16_t>(f.end_override)
                                               : static_cast<uint16_t>(f.start + f.data.size());
            put16(out, e + 4, end);
            put32(out, e + 8, 0); // filled below
            std::string n = f.name;
            n.resize(16, ' ');
            memcpy(out.data() + e + 16, n.data(), 16);
        }
        for (size_t i = 0; i < files.size(); i++) {
            put32(out, 64 + 32 * i + 8, static_cast<uint32_t>(out.size()));
            out.insert(out.end(), files[i].data.begin(), files[i].data.end());
        }
        return out;
    }

    static void put16(std::vector<uint8_t> &v, size_t at, uint16_t value)
    {
        v[at] = static_cast<uint8_t>(value);
        v[at + 1] = static_cast<uint8_t>(value >> 8);
    }
    static void put32(std::vector<uint8_t> &v, size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; i++)
            v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
};

inline std::string tape_bytes_as_string(const std::vector<uint8_t> &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// ---- TAP -------------------------------------------------------------------------

// Pulse bytes (cycles / 8) in the middle of the Kernal's classes.
constexpr uint8_t TAP_TEST_SHORT = 0x30, TAP_TEST_MEDIUM = 0x42, TAP_TEST_LONG = 0x56;

struct tap_test_image {
    std::vector<uint8_t> pulses;
    uint8_t version = 1;

    void pilot(size_t count)
    {
        pulses.insert(pulses.end(), count, TAP_TEST_SHORT);
    }
    void bit(int one)
    {
        pulses.push_back(one ? TAP_TEST_MEDIUM : TAP_TEST_SHORT);
        pulses.push_back(one ? TAP_TEST_SHORT : TAP_TEST_MEDIUM);
    }
    // A byte as the Kernal writes it; bad_parity flips the parity bit.
    void byte(uint8_t value, bool bad_parity = false)
    {
        pulses.push_back(TAP_TEST_LONG);
        pulses.push_back(TAP_TEST_MEDIUM);
        int ones = 0;
        for (int i = 0; i < 8; i++) {
            int b = (value >> i) & 1;
            ones += b;
            bit(b);
        }
        int parity = (ones & 1) ? 0 : 1; // the nine bits hold an odd count of ones
        bit(bad_parity ? !parity : parity);
    }
    // The countdown from first (the first copy $89, the repeat $09).
    void sync(uint8_t first = 0x89)
    {
        for (int i = 0; i < 9; i++)
            byte(static_cast<uint8_t>(first - i));
    }
    // A header block: type 1 (relocatable program) by default.
    void header(const std::string &name, uint16_t start, uint16_t end, bool bad_check = false,
                uint8_t type = 1)
    {
        std::vector<uint8_t> block(192, ' ');
        block[0] = type;
        block[1] = static_cast<uint8_t>(start);
        block[2] = static_cast<uint8_t>(start >> 8);
        block[3] = static_cast<uint8_t>(end);
        block[4] = static_cast<uint8_t>(end >> 8);
        std::string n = name;
        n.resize(16, ' ');
        memcpy(block.data() + 5, n.data(), 16);
        uint8_t check = 0;
        for (uint8_t b : block) {
            byte(b);
            check ^= b;
        }
        byte(bad_check ? static_cast<uint8_t>(check ^ 0xff) : check);
    }
    // A whole Kernal header: long pilot, countdown, block.
    void file(const std::string &name, uint16_t start, uint16_t end)
    {
        pilot(0x1a00);
        sync();
        header(name, start, end);
    }

    std::vector<uint8_t> bytes(const char *magic = "C64-TAPE-RAW") const
    {
        // Sized once: the header, then the pulses copied into place.
        std::vector<uint8_t> out(20 + pulses.size(), 0);
        memcpy(out.data(), magic, 12);
        out[12] = version;
        uint32_t size = static_cast<uint32_t>(pulses.size());
        for (int i = 0; i < 4; i++)
            out[16 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
        std::copy(pulses.begin(), pulses.end(), out.begin() + 20);
        return out;
    }
};
