// ROM traps on a small synthetic ROM: the trap opcode goes in only over the
// expected bytes, VirtualDevices takes every trap out and puts it back, the
// dispatch answers for the processor loop, and removing one of two traps at
// one address leaves the other owner's trap alone.
#include "core/romtrap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "support/temp_dir.h"

namespace {

// A 256-byte ROM copy at $EE00-$EEFF, as a trap's read and store functions
// see it; every store is counted so that a test sees when the ROM was left
// alone.
uint8_t rom[0x100];
int rom_stores;

uint8_t rom_read(uint16_t address)
{
    return rom[address & 0xff];
}

void rom_store(uint16_t address, uint8_t value)
{
    rom[address & 0xff] = value;
    rom_stores++;
}

std::vector<std::string> trap_calls;
int trap_result;

int trap_listen(void)
{
    trap_calls.push_back("listen");
    return trap_result;
}

int trap_talk(void)
{
    trap_calls.push_back("talk");
    return trap_result;
}

// The ROM holds JSR $EE97 at $EE10, LDA #$00 at $EE20, STA $DD00 at $EE30.
constexpr uint8_t rom_code[][3] = {{0x20, 0x97, 0xee}, {0xa9, 0x00, 0x00}, {0x8d, 0x00, 0xdd}};

const rom_trap listen = {"Listen", 0xee10, 0xedab, {0x20, 0x97, 0xee}, trap_listen, rom_read, rom_store};
const rom_trap talk = {"Talk", 0xee20, 0xedac, {0xa9, 0x00, 0x00}, trap_talk, rom_read, rom_store};
// Its second check byte differs from the ROM (another Kernal revision).
const rom_trap send = {"Send", 0xee30, 0xedad, {0x8d, 0x01, 0xdd}, trap_talk, rom_read, rom_store};
// A second owner's trap at Listen's address.
const rom_trap listen2 = {"Listen2", 0xee10, 0xedae, {0x20, 0x97, 0xee}, trap_talk, rom_read, rom_store};

// The processor's program counter as the traps see it, and the IEEE-488
// bus's copy of VirtualDevices.
uint32_t trap_pc;
int ieee_traps;

struct rom_traps : ::testing::Test {
    temp_dir dir;
    std::string log_path;

    void SetUp() override
    {
        memset(rom, 0xea, sizeof rom);
        for (int i = 0; i < 3; i++)
            memcpy(&rom[0x10 + 0x10 * i], rom_code[i], 3);
        rom_stores = 0;
        trap_calls.clear();
        trap_result = 1;
        trap_pc = 0;
        // As before the factory values of a fresh start: no traps, off.
        rom_trap_free_all();
        rom_trap_set_virtual_devices(0, 0);

        log_close_sink();
        log_release_all();
        log_path = dir.file("qarn.log");
        log_set_file_name(log_path.c_str(), 0);
        ASSERT_EQ(log_start(), 0);
        rom_trap_setup([](int on) { ieee_traps = on; });

        resource_store_free();
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(rom_trap_register_resources(), 0);
    }
    void TearDown() override
    {
        rom_trap_free_all();
        rom_trap_set_virtual_devices(0, 0); // back to the state before the factory value
        resource_store_free();
        log_close_sink();
        log_release_all();
        log_release_file_name();
    }
    // The lines the "Traps" log wrote so far.
    std::vector<std::string> log_lines() const
    {
        std::vector<std::string> lines;
        std::string text = dir.read("qarn.log");
        size_t start = 0, end;
        while ((end = text.find('\n', start)) != std::string::npos) {
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    static std::vector<uint8_t> rom_at(uint16_t address)
    {
        return {rom_read(address), rom_read(address + 1), rom_read(address + 2)};
    }
    static int virtual_devices()
    {
        int value = -1;
        resource_get("VirtualDevices", &value);
        return value;
    }
};

const std::vector<uint8_t> listen_rom = {0x20, 0x97, 0xee}, listen_trapped = {0x00, 0x97, 0xee};

TEST_F(rom_traps, factory_value_installs_the_traps_listed_before_it)
{
    // The setting starts off, so traps added before the factory values
    // apply stay out of the ROM until then.
    ieee_traps = 0;
    EXPECT_EQ(rom_trap_add(&listen), 0);
    EXPECT_EQ(rom_trap_add(&talk), 0);
    EXPECT_EQ(rom_stores, 0);

    ASSERT_EQ(resource_apply_factory_values(), 0);
    EXPECT_EQ(virtual_devices(), 1);
    EXPECT_EQ(ieee_traps, 1);
    EXPECT_EQ(rom_at(0xee10), listen_trapped);
    EXPECT_EQ(rom_at(0xee20), (std::vector<uint8_t>{0x00, 0x00, 0x00}));
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(rom_traps, trap_with_a_differing_check_byte_stays_out_and_is_reported_per_attempt)
{
    ASSERT_EQ(resource_apply_factory_values(), 0);
    EXPECT_EQ(rom_trap_add(&listen), 0);
    EXPECT_EQ(rom_trap_add(&send), 0); // a mismatch is still no failure
    EXPECT_EQ(rom_trap_add(&talk), 0);
    EXPECT_EQ(rom_at(0xee10), listen_trapped);
    EXPECT_EQ(rom_at(0xee30), (std::vector<uint8_t>{0x8d, 0x00, 0xdd}));
    EXPECT_EQ(rom[0x20], 0x00);
    const std::string mismatch = "Traps: Error - Incorrect checkbyte for trap `Send'.  Not installed.";
    EXPECT_EQ(log_lines(), std::vector<std::string>{mismatch});

    // Off: every installed trap gets its ROM byte back; the one that never
    // went in only reports.
    ASSERT_EQ(resource_set("VirtualDevices", 0), 0);
    EXPECT_EQ(rom_at(0xee10), listen_rom);
    EXPECT_EQ(rom[0x20], 0xa9);
    EXPECT_EQ(rom[0x30], 0x8d);
    EXPECT_EQ(ieee_traps, 0);

    // On again: the traps go back in and the mismatch is tried (and
    // reported) once more, since the trap stayed listed.
    ASSERT_EQ(resource_set("VirtualDevices", 1), 0);
    EXPECT_EQ(rom_at(0xee10), listen_trapped);
    EXPECT_EQ(rom[0x20], 0x00);
    EXPECT_EQ(rom[0x30], 0x8d);
    EXPECT_EQ(log_lines(), (std::vector<std::string>{mismatch, "Traps: Error - No trap `Send' installed?",
                                                     mismatch}));
}

TEST_F(rom_traps, only_a_change_between_off_and_on_touches_the_rom)
{
    ASSERT_EQ(resource_apply_factory_values(), 0);
    rom_trap_add(&listen);
    rom_stores = 0;
    ieee_traps = 7;
    EXPECT_EQ(rom_trap_set_virtual_devices(2, 0), 0); // on to on
    EXPECT_EQ(rom_stores, 0);
    EXPECT_EQ(ieee_traps, 2); // the bus hears every value
    EXPECT_EQ(rom_trap_set_virtual_devices(0, 0), 0);
    EXPECT_EQ(rom_stores, 1);
    EXPECT_EQ(rom_trap_set_virtual_devices(0, 0), 0); // off to off
    EXPECT_EQ(rom_stores, 1);
    EXPECT_EQ(ieee_traps, 0);

    // While off, adding and removing leave the ROM alone.
    rom_trap_add(&talk);
    EXPECT_EQ(rom_trap_remove(&talk), 0);
    EXPECT_EQ(rom_stores, 1);
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(rom_traps, dispatch_answers_the_processor_loop)
{
    ASSERT_EQ(resource_apply_factory_values(), 0);
    rom_trap_add(&listen);
    rom_trap_add(&talk);
    struct dispatch_case {
        const char *name;
        uint16_t pc;
        int trap_result;
        int result;
        uint16_t pc_after;
        std::vector<std::string> calls;
    };
    const dispatch_case cases[] = {
        {"no trap at PC: a real BRK", 0xee11, 1, -1, 0xee11, {}},
        {"handled: on at the resume address", 0xee10, 1, 0, 0xedab, {"listen"}},
        {"any nonzero result counts as handled", 0xee20, -5, 0, 0xedac, {"talk"}},
        {"not handled: the ROM's own instruction", 0xee10, 0, 0xee9720, 0xee10, {"listen"}},
        {"not handled, zero operand bytes", 0xee20, 0, 0x0000a9, 0xee20, {"talk"}},
    };
    for (const dispatch_case &c : cases) {
        trap_calls.clear();
        trap_result = c.trap_result;
        trap_pc = c.pc;
        EXPECT_EQ(rom_trap_dispatch(&trap_pc), c.result) << c.name;
        EXPECT_EQ(trap_pc, c.pc_after) << c.name;
        EXPECT_EQ(trap_calls, c.calls) << c.name;
    }
}

TEST_F(rom_traps, removing_one_of_two_traps_at_one_address_keeps_the_other_owners_trap)
{
    ASSERT_EQ(resource_apply_factory_values(), 0);
    rom_trap_add(&listen);
    rom_trap_add(&listen2);
    trap_pc = 0xee10;
    EXPECT_EQ(rom_trap_dispatch(&trap_pc), 0); // the one added last answers
    EXPECT_EQ(trap_pc, 0xedae);

    // The first owner takes its own trap out (and may free it): the second
    // owner's trap stays listed, so no dispatch reaches the removed one.
    EXPECT_EQ(rom_trap_remove(&listen), 0);
    EXPECT_EQ(rom_at(0xee10), listen_rom); // the ROM byte comes back all the same
    trap_calls.clear();
    trap_pc = 0xee10;
    EXPECT_EQ(rom_trap_dispatch(&trap_pc), 0);
    EXPECT_EQ(trap_calls, std::vector<std::string>{"talk"});
    EXPECT_EQ(trap_pc, 0xedae);

    EXPECT_EQ(rom_trap_remove(&listen2), 0);
    trap_pc = 0xee10;
    EXPECT_EQ(rom_trap_dispatch(&trap_pc), -1);
    EXPECT_EQ(log_lines(), (std::vector<std::string>{
                               "Traps: Error - Incorrect checkbyte for trap `Listen2'.  Not installed.",
                               "Traps: Error - No trap `Listen2' installed?"}));
}

TEST_F(rom_traps, removing_a_trap_not_listed_takes_the_newest_at_its_address)
{
    ASSERT_EQ(resource_apply_factory_values(), 0);
    rom_trap_add(&listen2);
    // A record not in the list but at a listed address (a copy its owner
    // made) still removes the trap there.
    rom_trap copy = listen;
    EXPECT_EQ(rom_trap_remove(&copy), 0);
    trap_pc = 0xee10;
    EXPECT_EQ(rom_trap_dispatch(&trap_pc), -1);
    EXPECT_EQ(rom_at(0xee10), listen_rom);
}

TEST_F(rom_traps, removal_failures_are_reported)
{
    ASSERT_EQ(resource_apply_factory_values(), 0);
    EXPECT_EQ(rom_trap_remove(&talk), -1);

    rom_trap_add(&listen);
    rom[0x10] = 0x4c; // someone wrote over the trap opcode
    EXPECT_EQ(rom_trap_remove(&listen), 0);
    EXPECT_EQ(rom[0x10], 0x4c);
    EXPECT_EQ(rom_trap_remove(&listen), -1); // unlinked all the same
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"Traps: Error - Trap `Talk' not found.",
                                                     "Traps: Error - No trap `Listen' installed?",
                                                     "Traps: Error - Trap `Listen' not found."}));
}

TEST_F(rom_traps, virtualdev_options_switch_the_setting)
{
    ASSERT_EQ(resource_apply_factory_values(), 0);
    ASSERT_EQ(cmdline_table_create(), 0);
    ASSERT_EQ(rom_trap_register_options(), 0);
    struct { const char *name; int value; const char *description; } options[] = {
        {"+virtualdev", 0, "Disable general mechanisms for fast disk/tape emulation"},
        {"-virtualdev", 1, "Enable general mechanisms for fast disk/tape emulation"},
    };
    for (auto &o : options) {
        int ambiguous = 0;
        const option_declaration *found = cmdline_find_option(o.name, &ambiguous);
        ASSERT_NE(found, nullptr) << o.name;
        EXPECT_STREQ(found->description, o.description);
        char program[] = "qarn";
        char *argv[] = {program, const_cast<char *>(o.name), nullptr};
        int argc = 2;
        EXPECT_EQ(cmdline_apply(&argc, argv), 0) << o.name;
        EXPECT_EQ(virtual_devices(), o.value) << o.name;
    }
    cmdline_table_free();
}

} // namespace
