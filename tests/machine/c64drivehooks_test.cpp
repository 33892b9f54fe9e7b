// The drive-family hooks: which family is asked, in which order, and how
// their answers combine.
#include <gtest/gtest.h>

#include <string>

#include "core/resources.h"
#include "drive/drive.h"
#include "machine/c64drivehooks.h"

namespace {

std::string calls;
int serial_answer, ieee_answer;

int serial_attach(disk_image_handle *, unsigned) { calls += "S"; return serial_answer; }
int ieee_attach(disk_image_handle *, unsigned) { calls += "I"; return ieee_answer; }
int serial_rom(int) { calls += "S"; return serial_answer; }
int ieee_rom(int) { calls += "I"; return ieee_answer; }
int serial_register(void) { calls += "S"; return serial_answer; }
int ieee_register(void) { calls += "I"; return ieee_answer; }

machine_drive_family serial_family()
{
    machine_drive_family f = {};
    f.name = "serial";
    // Attach and detach share one function, so the log shows which family was asked but not which
    // of the two operations it was.
    f.attach_image = f.detach_image = serial_attach;
    f.rom_available = serial_rom;
    f.register_options = serial_register;
    return f;
}

machine_drive_family ieee_family()
{
    machine_drive_family f = {};
    f.name = "ieee";
    f.attach_image = f.detach_image = ieee_attach;
    f.rom_available = ieee_rom;
    f.register_options = ieee_register;
    return f;
}

class drive_hooks : public testing::Test {
protected:
    // Held as fixture members because the hooks are given their addresses: they outlive the test
    // body, and TearDown withdraws them before they are destroyed.
    machine_drive_family serial = serial_family(), ieee = ieee_family();
    void SetUp() override
    {
        calls.clear();
        machine_drives_set_families(&serial, &ieee);
    }
    void TearDown() override { machine_drives_set_families(nullptr, nullptr); }
};

struct answer_case { int serial, ieee; int result; };

TEST_F(drive_hooks, an_image_is_offered_to_both_families_and_taken_when_either_takes_it)
{
    // 0 means taken and -1 refused. One 0 is enough for a result of 0; only -1 from both gives -1.
    const answer_case cases[] = {{0, -1, 0}, {-1, 0, 0}, {0, 0, 0}, {-1, -1, -1}};
    for (const answer_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.serial << " " << c.ieee);
        serial_answer = c.serial;
        ieee_answer = c.ieee;
        calls.clear();
        EXPECT_EQ(machine_drives_attach_image(nullptr, 8), c.result);
        EXPECT_EQ(machine_drives_detach_image(nullptr, 8), c.result);
        // Attach and detach log SI each. This holds for {0, 0} too, so a first family that takes
        // the image does not keep the second from being asked.
        EXPECT_EQ(calls, "SISI");
    }
}

TEST_F(drive_hooks, the_second_family_is_asked_for_a_rom_only_when_the_first_has_none)
{
    struct rom_case { int serial, ieee; int result; const char *asked; };
    // With {0, -1} the log stops at S because the first answer settles it; a -1 from serial moves
    // the question on to ieee.
    const rom_case cases[] = {{0, -1, 0, "S"}, {-1, 0, 0, "SI"}, {-1, -1, -1, "SI"}};
    for (const rom_case &c : cases) {
        serial_answer = c.serial;
        ieee_answer = c.ieee;
        calls.clear();
        EXPECT_EQ(machine_drives_rom_available(1541), c.result);
        EXPECT_EQ(calls, c.asked);
    }
}

TEST_F(drive_hooks, registration_fails_when_any_family_fails)
{
    // The reverse of attaching: one -1 makes the result -1. In {-1, 0} the log is still SI, so a
    // failed first family does not cut the registration short.
    const answer_case cases[] = {{0, 0, 0}, {-1, 0, -1}, {0, -1, -1}};
    for (const answer_case &c : cases) {
        serial_answer = c.serial;
        ieee_answer = c.ieee;
        calls.clear();
        EXPECT_EQ(machine_drives_register_options(), c.result);
        EXPECT_EQ(calls, "SI");
    }
}

TEST_F(drive_hooks, without_families_nothing_is_taken_and_the_drive_types_register)
{
    // Takes away the families that SetUp installed.
    machine_drives_set_families(nullptr, nullptr);
    EXPECT_EQ(machine_drives_attach_image(nullptr, 8), -1);
    EXPECT_EQ(machine_drives_rom_available(1541), -1);
    // The steps build on each other: a new store, then the registration of the drive resources,
    // then the factory values that the reads below expect.
    resource_store_free();
    ASSERT_EQ(resource_store_create("C64"), 0);
    ASSERT_EQ(machine_drives_register_resources(), 0);
    ASSERT_EQ(resource_apply_factory_values(), 0);
    int type = -1;
    EXPECT_EQ(resource_get("Drive8Type", &type), 0);
    EXPECT_EQ(type, 1541);
    EXPECT_EQ(resource_get("Drive9Type", &type), 0);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(resource_set("Drive9Type", 1581), 0);
    // Index 1 is unit 9. Setting the resource must reach the drive record itself, not just the
    // stored value.
    EXPECT_EQ(drive_units[1].type, 1581);
    resource_store_free();
}

} // namespace
