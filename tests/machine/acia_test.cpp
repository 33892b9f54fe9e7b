// The machine's ACIA: its settings and option, reset with the machine, and
// that no address of the I/O area reaches it.
#include "machine/acia.h"

#include <gtest/gtest.h>

#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/maincpu_clock.h"
#include "core/resources.h"
#include "machine/c64mem.h"

namespace {

// Gives each test its own interrupt state and resource store, so nothing is pending and the
// settings hold their factory values. The chip itself is the global acia1, which the tests read
// directly to see what a setting or a reset did.
struct acia : ::testing::Test {
    interrupt_state *saved = nullptr;
    void SetUp() override
    {
        saved = maincpu_interrupts;
        maincpu_interrupts = interrupt_state_create();
        interrupt_state_setup(maincpu_interrupts, nullptr);
        acia_init();
        resource_store_create("C64");
        ASSERT_EQ(acia_register_resources(), 0);
        resource_apply_factory_values();
    }
    void TearDown() override
    {
        acia_shutdown();
        resource_store_free();
        interrupt_state_delete(maincpu_interrupts);
        maincpu_interrupts = saved;
        // int_num goes with the interrupt state deleted above, so it must not outlive it.
        acia1.int_num = -1;
    }
};

TEST_F(acia, settings_refuse_a_fourth_line_kind)
{
    int value = -1;
    ASSERT_EQ(resource_get("Acia1Irq", &value), 0);
    EXPECT_EQ(value, ACIA_LINE_NMI);
    // A refused store has to leave the setting alone, which is why the value is read again
    // afterwards.
    EXPECT_LT(resource_set("Acia1Irq", 3), 0);
    ASSERT_EQ(resource_get("Acia1Irq", &value), 0);
    EXPECT_EQ(value, ACIA_LINE_NMI);
    EXPECT_EQ(resource_set("Acia1Irq", ACIA_LINE_IRQ), 0);
    EXPECT_EQ(acia1.line, ACIA_LINE_IRQ);
    EXPECT_EQ(resource_set("Acia1Dev", 3), 0);
    EXPECT_EQ(acia1.device, 3);
}

TEST_F(acia, option_sets_the_device)
{
    ASSERT_EQ(cmdline_table_create(), 0);
    ASSERT_EQ(acia_register_options(), 0);
    char program[] = "qarn", option[] = "-myaciadev", argument[] = "2";
    char *argv[] = {program, option, argument, nullptr};
    int argc = 3;
    ASSERT_EQ(cmdline_apply(&argc, argv), 0);
    cmdline_table_free();
    EXPECT_EQ(acia1.device, 2);
}

// A reset releases the line of the kind selected, and changing the kind
// releases the old one.
TEST_F(acia, reset_leaves_status_10_and_the_line_released)
{
    for (int kind : {ACIA_LINE_IRQ, ACIA_LINE_NMI}) {
        ASSERT_EQ(resource_set("Acia1Irq", kind), 0);
        // These values differ from what a reset leaves, so the 0x10 and zeros expected below can
        // only come from acia_reset().
        acia1.command = acia1.control = 0x5a;
        acia1.status = 0x80;
        acia1.irq_asserted = 1;
        // Raised on the line of the selected kind, to match irq_asserted; the sum of both counts
        // below shows a line left held on either side.
        if (kind == ACIA_LINE_IRQ)
            interrupt_set_irq(maincpu_interrupts, acia1.int_num, 1, maincpu_clock);
        else
            interrupt_set_nmi(maincpu_interrupts, acia1.int_num, 1, maincpu_clock);
        acia_reset();
        EXPECT_EQ(acia1.status, 0x10) << kind;
        EXPECT_EQ(acia1.command | acia1.control, 0) << kind;
        EXPECT_EQ(acia1.irq_asserted, 0) << kind;
        EXPECT_EQ(maincpu_interrupts->nirq + maincpu_interrupts->nnmi, 0) << kind;
    }
    // The loop ended with NMI selected and irq_asserted 0, so the change of kind must release the
    // line even without that flag.
    interrupt_set_nmi(maincpu_interrupts, acia1.int_num, 1, maincpu_clock);
    ASSERT_EQ(resource_set("Acia1Irq", ACIA_LINE_NONE), 0);
    EXPECT_EQ(maincpu_interrupts->nnmi, 0);
}

TEST_F(acia, no_address_of_the_io_area_reaches_it)
{
    mem_build_tables();
    acia_reset();
    // Covers the two pages 0xde and 0xdf, the row index being the high byte: 0xdeff >> 8 is 0xde.
    // A 0xff reaching the command or control register would show as nonzero.
    for (unsigned address = 0xde00; address <= 0xdfff; address++) {
        mem_write_row[address >> 8](static_cast<uint16_t>(address), 0xff);
        mem_read_row[address >> 8](static_cast<uint16_t>(address));
    }
    EXPECT_EQ(acia1.status, 0x10);
    EXPECT_EQ(acia1.command | acia1.control, 0);
}

} // namespace
