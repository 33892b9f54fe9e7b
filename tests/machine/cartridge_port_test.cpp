// The cartridge port: attach and detach, a refused file that leaves the
// running cartridge in place, the configuration byte, the deferred attach
// of the six settings and "store as default".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cartridge_fixture.h"
#include "machine/c64io.h"
#include "video/vicii.h"

namespace {

TEST_F(cartridge_port, attach_without_a_kind_or_name_changes_nothing)
{
    EXPECT_EQ(cartridge_attach_file(CARTRIDGE_NONE, "x.crt"), 0);
    EXPECT_EQ(cartridge_attach_file(CARTRIDGE_GENERIC_8KB, ""), 0);
    EXPECT_EQ(cartridge_attach_file(CARTRIDGE_GENERIC_8KB, nullptr), 0);
    EXPECT_EQ(cartridge_active_kind, CARTRIDGE_NONE);
    EXPECT_EQ(cartridge_attached_kind, CARTRIDGE_NONE);
    for (int kind : {-10, -9, -8, 14, 21, -12})
        EXPECT_EQ(cartridge_attach_file(kind, "x.bin"), -1) << kind;
}

TEST_F(cartridge_port, generic_8k_raw_image_shows_at_8000_with_basic_above)
{
    std::string image(0x2000, '\x81');
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_GENERIC_8KB, dir.write("a.bin", image).c_str()), 0);
    EXPECT_EQ(cartridge_active_kind, CARTRIDGE_GENERIC_8KB);
    EXPECT_EQ(mem_cpu_read(0x8123), 0x81);
    EXPECT_EQ(mem_cpu_read(0xa123), 0xba);
    // LORAM low: the PLA drops ROML with BASIC.
    select_port(6);
    EXPECT_EQ(mem_cpu_read(0x8123), 0x5a);
    cartridge_detach_current();
    select_port(7);
    EXPECT_EQ(cartridge_active_kind, CARTRIDGE_NONE);
    EXPECT_EQ(mem_cpu_read(0x8123), 0x5a);
    EXPECT_EQ(cartridge_current_file(), nullptr);
}

TEST_F(cartridge_port, raw_images_of_the_wrong_size_are_refused)
{
    std::string small = dir.write("small.bin", std::string(0x1000, 'x'));
    for (int kind : {CARTRIDGE_GENERIC_8KB, CARTRIDGE_GENERIC_16KB, CARTRIDGE_ACTION_REPLAY,
                     CARTRIDGE_SUPER_SNAPSHOT_5, CARTRIDGE_EPYX_FASTLOAD})
        EXPECT_EQ(cartridge_attach_file(kind, small.c_str()), -1) << kind;
    // The Retro Replay repeats a shorter image to fill its 64 KB.
    EXPECT_EQ(cartridge_attach_file(CARTRIDGE_RETRO_REPLAY, small.c_str()), 0);
    EXPECT_EQ(cartridge_roml_image[0x7123], 'x');
    EXPECT_EQ(cartridge_attach_file(CARTRIDGE_GENERIC_8KB, "/nonexistent/a.bin"), -1);
    // Two bytes of start address in front are skipped.
    std::string with_address = "\x00\x80" + std::string(0x2000, '\x42');
    EXPECT_EQ(cartridge_attach_file(CARTRIDGE_GENERIC_8KB, dir.write("b.prg", with_address).c_str()), 0);
    EXPECT_EQ(mem_cpu_read(0x8000), 0x42);
}

// A refused file of another kind must not take the running cartridge away
// (nor, with CartridgeReset, the running program).
TEST_F(cartridge_port, a_refused_file_leaves_the_previous_cartridge_attached)
{
    std::string image(0x2000, '\x81');
    std::string first = dir.write("a.bin", image);
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_GENERIC_8KB, first.c_str()), 0);
    std::string bad_crt = dir.write("bad.crt", crt_bytes(60, crt_banked_chips(1)));
    std::string truncated = dir.write("short.crt", crt_bytes(1, crt_banked_chips(3)));
    std::string short_raw = dir.write("short.bin", std::string(100, 'x'));
    EXPECT_EQ(cartridge_attach_file(CARTRIDGE_CRT, bad_crt.c_str()), -1);
    EXPECT_EQ(cartridge_attach_file(CARTRIDGE_CRT, truncated.c_str()), -1);
    EXPECT_EQ(cartridge_attach_file(CARTRIDGE_ACTION_REPLAY, short_raw.c_str()), -1);
    EXPECT_EQ(cartridge_active_kind, CARTRIDGE_GENERIC_8KB);
    EXPECT_EQ(cartridge_attached_kind, CARTRIDGE_GENERIC_8KB);
    EXPECT_EQ(cartridge_crt_type, -1);
    EXPECT_STREQ(cartridge_current_file(), first.c_str());
    EXPECT_EQ(mem_cpu_read(0x8123), 0x81);

    // A CRT then a refused CRT: the first file's type stays the one the
    // commands act for.
    ASSERT_EQ(attach_crt(10, {{0, 0x8000, 0x2000, 0x55}}), 0);
    EXPECT_EQ(cartridge_crt_type, CARTRIDGE_EPYX_FASTLOAD);
    EXPECT_EQ(cartridge_attach_file(CARTRIDGE_CRT, truncated.c_str()), -1);
    EXPECT_EQ(cartridge_crt_type, CARTRIDGE_EPYX_FASTLOAD);
    EXPECT_EQ(cartridge_active_kind, CARTRIDGE_EPYX_FASTLOAD);
}

TEST_F(cartridge_port, a_second_crt_replaces_the_first)
{
    ASSERT_EQ(attach_crt(0, {{0, 0x8000, 0x2000, 0x11}}), 0);
    ASSERT_EQ(attach_crt(0, {{0, 0x8000, 0x4000, 0x22}}), 0);
    EXPECT_EQ(cartridge_attached_kind, CARTRIDGE_CRT);
    EXPECT_EQ(cartridge_active_kind, CARTRIDGE_GENERIC_16KB);
    EXPECT_EQ(mem_cpu_read(0xa123), 0x22);
}

struct config_case {
    uint8_t mode;
    int exrom, game, bank, ram, ultimax;
};

TEST_F(cartridge_port, configuration_byte_sets_lines_banks_and_ram)
{
    ASSERT_EQ(attach_crt(0, {{0, 0x8000, 0x4000, 0x22}}), 0);
    const config_case cases[] = {
        {0x00, 1, 0, 0, 0, 0}, {0x01, 1, 1, 0, 0, 0}, {0x02, 0, 0, 0, 0, 0}, {0x03, 0, 1, 0, 0, 1},
        {0x23, 0, 1, 0, 1, 1}, {0x42, 0, 0, 0, 0, 0}, {0x43, 0, 1, 0, 0, 1}, {0x19, 1, 1, 3, 0, 0},
        {0x0c, 1, 0, 1, 0, 0},
    };
    for (const config_case &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        cartridge_config(c.mode, 0);
        EXPECT_EQ(mem_exrom, c.exrom);
        EXPECT_EQ(mem_game, c.game);
        EXPECT_EQ(cartridge_roml_bank, c.bank);
        EXPECT_EQ(cartridge_romh_bank, c.bank);
        EXPECT_EQ(cartridge_ram_enabled, c.ram);
        EXPECT_EQ(cartridge_ultimax_phi1, c.ultimax);
        EXPECT_EQ(mem_config, 7 | (c.exrom << 3) | (c.game << 4));
    }
    // The VIC-II's phase may see ultimax while the processor's does not.
    cartridge_config_changed(3, 1, 0);
    EXPECT_EQ(cartridge_ultimax_phi1, 1);
    EXPECT_EQ(mem_config, 31);
}

// What $8000, $A000, $E000, $1000 and $D020 show for each cartridge mode
// under each setting of the processor port's three bits.
TEST_F(cartridge_port, lines_and_processor_port_select_the_areas)
{
    std::string image(0x4000, '\0');
    memset(&image[0], 0x81, 0x2000);
    memset(&image[0x2000], 0xa1, 0x2000);
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_GENERIC_16KB, dir.write("a.bin", image).c_str()), 0);
    constexpr uint8_t R = 0x5a, B = 0xba, K = 0x4e, L = 0x81, H = 0xa1;
    struct row {
        uint8_t mode;
        int port;
        uint8_t at_8000, at_a000, at_e000;
    };
    const row rows[] = {
        // 8 KB: ROML where LORAM and HIRAM are both high.
        {0, 7, L, B, K}, {0, 6, R, R, K}, {0, 5, R, R, R}, {0, 3, L, B, K},
        // 16 KB: ROMH over BASIC while HIRAM is high.
        {1, 7, L, H, K}, {1, 6, R, H, K}, {1, 5, R, R, R}, {1, 4, R, R, R}, {1, 3, L, H, K},
        // Off.
        {2, 7, R, B, K},
        // Ultimax: the port's bits do not matter for ROML and ROMH.
        {3, 7, L, 0xee, H}, {3, 0, L, 0xee, H}, {3, 4, L, 0xee, H},
    };
    for (const row &r : rows) {
        SCOPED_TRACE("mode " + std::to_string(r.mode) + " port " + std::to_string(r.port));
        cartridge_config(r.mode, 0);
        select_port(r.port);
        EXPECT_EQ(mem_cpu_read(0x8123), r.at_8000);
        if (r.at_a000 != 0xee) {
            EXPECT_EQ(mem_cpu_read(0xa123), r.at_a000);
        }
        EXPECT_EQ(mem_cpu_read(0xe123), r.at_e000);
    }
    // Ultimax: $1000-$7FFF and $A000-$CFFF are open bus, stores there go
    // nowhere, the I/O area stays whatever the port says.
    cartridge_config(3, 0);
    select_port(0);
    mem_cpu_write(0x1234, 0x99);
    EXPECT_EQ(mem_main_ram[0x1234], 0x5a);
    EXPECT_EQ(mem_cpu_read(0x1234), vicii_bus_value());
    EXPECT_EQ(mem_cpu_read(0xb234), vicii_bus_value());
    EXPECT_EQ(mem_cpu_read(0xc234), vicii_bus_value());
    EXPECT_EQ(mem_read_row[0xdc], mem_read_tab[23][0xdc]);
    EXPECT_EQ(mem_read_tab[16][0xdc], mem_read_tab[23][0xdc]) << "ultimax always shows I/O";
    EXPECT_EQ(mem_cpu_read(0x0834), 0x5a) << "the first 4 KB stay RAM";
    // With the RAM enabled ROML stores go into the cartridge RAM.
    cartridge_config(0x23, 0);
    mem_cpu_write(0x8010, 0x77);
    EXPECT_EQ(cartridge_ram[0x10], 0x77);
    EXPECT_EQ(mem_cpu_read(0x8010), 0x77);
}

TEST_F(cartridge_port, without_a_cartridge_io1_and_io2_float)
{
    EXPECT_EQ(mem_io1_read(0xde00), vicii_bus_value());
    EXPECT_EQ(mem_io2_read(0xdf00), vicii_bus_value());
}

// ---- the settings ----------------------------------------------------------------

struct cartridge_settings : cartridge_port {
    std::string image_name;
    void SetUp() override
    {
        cartridge_port::SetUp();
        image_name = dir.write("a.bin", std::string(0x2000, '\x81'));
    }
    // The six lines of a settings file, in its order.
    int set_all_six(int type, const char *file)
    {
        int result = 0;
        result |= resource_set("CartridgeType", type);
        result |= resource_set("CartridgeFile", file);
        result |= resource_set("CartridgeMode", 0);
        result |= resource_set("CartridgeReset", 0);
        result |= resource_set("IDE64Image", "ide.hdd");
        result |= resource_set("IDE64Config", "");
        return result;
    }
};

TEST_F(cartridge_settings, the_sixth_setting_of_a_file_attaches_once)
{
    // The fixture's factory pass and its CartridgeReset leave the mask at
    // every bit but CartridgeReset's; bring it to the factory state.
    resource_set("CartridgeReset", 0);
    ASSERT_EQ(set_all_six(CARTRIDGE_GENERIC_8KB, image_name.c_str()), 0);
    EXPECT_EQ(cartridge_active_kind, CARTRIDGE_GENERIC_8KB);
    EXPECT_EQ(mem_cpu_read(0x8123), 0x81);

    // One more change attaches nothing; the next one that closes the mask
    // attaches again.
    cartridge_detach_current();
    resource_set("CartridgeReset", 0);
    EXPECT_EQ(cartridge_active_kind, CARTRIDGE_NONE);
    resource_set("CartridgeReset", 0);
    EXPECT_EQ(cartridge_active_kind, CARTRIDGE_NONE) << "detach forgot the file";
}

TEST_F(cartridge_settings, a_file_missing_a_line_attaches_nothing)
{
    resource_set("CartridgeReset", 0);
    resource_set("CartridgeType", CARTRIDGE_GENERIC_8KB);
    resource_set("CartridgeFile", image_name.c_str());
    resource_set("CartridgeMode", 0);
    resource_set("IDE64Image", "ide.hdd");
    resource_set("IDE64Config", "");
    EXPECT_EQ(cartridge_active_kind, CARTRIDGE_NONE);
}

TEST_F(cartridge_settings, a_failing_deferred_attach_fails_the_setting)
{
    resource_set("CartridgeReset", 0);
    resource_set("CartridgeType", CARTRIDGE_GENERIC_8KB);
    resource_set("CartridgeFile", "/nonexistent/a.bin");
    resource_set("CartridgeMode", 0);
    resource_set("CartridgeReset", 0);
    resource_set("IDE64Image", "ide.hdd");
    EXPECT_LT(resource_set("IDE64Config", ""), 0);
    EXPECT_EQ(cartridge_active_kind, CARTRIDGE_NONE);
}

TEST_F(cartridge_settings, store_as_default_puts_the_cartridge_in_the_settings)
{
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_GENERIC_8KB, image_name.c_str()), 0);
    cartridge_store_as_default();
    int type = 0;
    const char *file = nullptr;
    ASSERT_EQ(resource_get("CartridgeType", &type), 0);
    ASSERT_EQ(resource_get("CartridgeFile", &file), 0);
    EXPECT_EQ(type, CARTRIDGE_GENERIC_8KB);
    EXPECT_STREQ(file, image_name.c_str());
    EXPECT_EQ(cartridge_active_kind, CARTRIDGE_GENERIC_8KB);
    cartridge_detach_current();
    ASSERT_EQ(resource_get("CartridgeType", &type), 0);
    EXPECT_EQ(type, CARTRIDGE_NONE);
}

TEST_F(cartridge_settings, ide64_config_is_padded_to_64_characters)
{
    resource_set("IDE64Config", "ABC");
    const char *config = nullptr;
    ASSERT_EQ(resource_get("IDE64Config", &config), 0);
    EXPECT_EQ(std::string(config), "ABC" + std::string(61, '@'));
}

} // namespace
