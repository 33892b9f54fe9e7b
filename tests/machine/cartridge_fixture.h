// cartridge_fixture.h - the expansion port on the memory map alone (no
// processor run), with CRT files and raw images the tests build.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/resources.h"
#include "machine/c64mem.h"
#include "machine/cart/cartridge.h"
#include "support/temp_dir.h"

// One CHIP packet: every byte of its data is fill, except that the first
// byte of each 256-byte page holds the page's number within the chip.
struct crt_chip_spec {
    int bank;
    uint16_t load;
    uint16_t size;
    uint8_t fill;
    // Bytes written for the data; -1: size.
    long written = -1;
};

inline void crt_put_be(std::string &s, size_t at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        s[at + i] = static_cast<char>(value >> (8 * (bytes - 1 - i)));
}

inline std::string crt_bytes(int type, const std::vector<crt_chip_spec> &chips,
                             const char *signature = "C64 CARTRIDGE   ", uint32_t header_length = 0x40)
{
    std::string file(64, '\0');
    memcpy(&file[0], signature, strlen(signature));
    crt_put_be(file, 16, header_length, 4);
    file[20] = 1;
    crt_put_be(file, 22, static_cast<uint32_t>(type), 2);
    for (const crt_chip_spec &chip : chips) {
        std::string packet(16, '\0');
        memcpy(&packet[0], "CHIP", 4);
        crt_put_be(packet, 4, chip.size + 16u, 4);
        crt_put_be(packet, 10, static_cast<uint32_t>(chip.bank), 2);
        crt_put_be(packet, 12, chip.load, 2);
        crt_put_be(packet, 14, chip.size, 2);
        std::string data(chip.size, static_cast<char>(chip.fill));
        for (size_t page = 0; page * 256 < data.size(); page++)
            data[page * 256] = static_cast<char>(page);
        if (chip.written >= 0)
            data.resize(static_cast<size_t>(chip.written));
        file += packet + data;
    }
    return file;
}

// Chips of 8 KB at $8000, one per bank, filled with their bank number
// (plus base), for the bank-switching kinds.
inline std::vector<crt_chip_spec> crt_banked_chips(int banks, uint16_t size = 0x2000, uint8_t base = 0x40,
                                                   uint16_t load = 0x8000)
{
    std::vector<crt_chip_spec> chips;
    for (int b = 0; b < banks; b++)
        chips.push_back({b, load, size, static_cast<uint8_t>(base + b)});
    return chips;
}

struct cartridge_port : ::testing::Test {
    temp_dir dir;

    void SetUp() override
    {
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(cartridge_register_resources(), 0);
        resource_apply_factory_values();
        // No reset on attach: the tests read the map as the attach left it.
        resource_set("CartridgeReset", 0);
        cartridge_detach_current();
        mem_set_vbank(0);
        mem_build_tables();
        memset(mem_main_ram, 0x5a, sizeof mem_main_ram);
        memset(mem_basic_rom, 0xba, sizeof mem_basic_rom);
        memset(mem_kernal_rom, 0x4e, sizeof mem_kernal_rom);
        memset(cartridge_ram, 0x3c, sizeof cartridge_ram);
        select_port(7);
    }
    void TearDown() override
    {
        cartridge_detach_current();
        cartridge_free_resources();
        resource_store_free();
        mem_build_tables();
    }

    // The processor port's three banking bits.
    void select_port(int bits)
    {
        mem_cpu_write(0x00, 0x2f);
        mem_cpu_write(0x01, static_cast<uint8_t>(0x30 | (bits & 7)));
    }

    std::string write_crt(int type, const std::vector<crt_chip_spec> &chips)
    {
        return dir.write("test.crt", crt_bytes(type, chips));
    }

    int attach_crt(int type, const std::vector<crt_chip_spec> &chips)
    {
        return cartridge_attach_file(CARTRIDGE_CRT, write_crt(type, chips).c_str());
    }

    // A reset's rebuild of the tables, which takes the kind's reset
    // configuration.
    void reset_map()
    {
        mem_build_tables();
        select_port(7);
    }
};
