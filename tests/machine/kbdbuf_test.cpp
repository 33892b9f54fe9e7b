// Typing through the Kernal's keyboard buffer: text is fed in batches of at
// most the buffer's size whenever the Kernal has emptied it, never during
// the first emulated second, and the queue refuses text that would not fit
// whole.

#include "machine/kbdbuf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/cmdline.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"

namespace {

constexpr uint16_t BUFFER = 0x0277, COUNT = 0x00c6;
constexpr int SIZE = 10;
constexpr uint32_t ONE_SECOND = 985248;

struct key_buffer : ::testing::Test {
    void SetUp() override
    {
        memset(mem_main_ram, 0, sizeof mem_main_ram);
        mem_build_tables();
        maincpu_clock = ONE_SECOND;
        keybuf_init(BUFFER, COUNT, SIZE, ONE_SECOND);
    }
    void TearDown() override
    {
        drain();
        keybuf_free_option_text();
    }

    // What the buffer holds, then every batch fed until the queue is empty,
    // as the Kernal would take them.
    static std::string drain()
    {
        std::string typed = batch();
        maincpu_clock = ONE_SECOND;
        for (;;) {
            mem_main_ram[COUNT] = 0;
            keybuf_push_pending();
            if (mem_main_ram[COUNT] == 0)
                return typed;
            typed += batch();
        }
    }
    static std::string batch()
    {
        return std::string(reinterpret_cast<const char *>(mem_main_ram + BUFFER),
                           mem_main_ram[COUNT]);
    }
    // The Kernal's scan takes the buffer.
    static void kernal_takes_the_buffer() { mem_main_ram[COUNT] = 0; }
};

TEST_F(key_buffer, text_is_fed_in_batches_whenever_the_kernal_has_emptied_the_buffer)
{
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    ASSERT_EQ(keybuf_queue_text(text.c_str()), 0);
    EXPECT_EQ(batch(), "ABCDEFGHIJ");
    // Not taken yet: nothing more is fed.
    keybuf_push_pending();
    EXPECT_EQ(batch(), "ABCDEFGHIJ");
    EXPECT_EQ(keybuf_machine_buffer_empty(), 0);

    kernal_takes_the_buffer();
    EXPECT_EQ(keybuf_machine_buffer_empty(), 1);
    keybuf_push_pending();
    EXPECT_EQ(batch(), "KLMNOPQRST");
    kernal_takes_the_buffer();
    keybuf_push_pending();
    EXPECT_EQ(batch(), "UVWXY");
    kernal_takes_the_buffer();
    keybuf_push_pending();
    EXPECT_EQ(mem_main_ram[COUNT], 0);
}

TEST_F(key_buffer, keys_typed_on_the_host_keyboard_are_not_overwritten)
{
    mem_main_ram[COUNT] = 2;
    mem_main_ram[BUFFER] = 'X';
    mem_main_ram[BUFFER + 1] = 'Y';
    ASSERT_EQ(keybuf_queue_text("AB"), 0);
    EXPECT_EQ(batch(), "XY");
    EXPECT_EQ(drain(), "XYAB");
}

TEST_F(key_buffer, nothing_is_fed_during_the_first_emulated_second)
{
    maincpu_clock = ONE_SECOND - 1;
    ASSERT_EQ(keybuf_queue_text("RUN"), 0);
    keybuf_push_pending();
    EXPECT_EQ(mem_main_ram[COUNT], 0);
    maincpu_clock = ONE_SECOND;
    keybuf_push_pending();
    EXPECT_EQ(batch(), "RUN");
}

TEST_F(key_buffer, text_that_would_overflow_the_queue_is_refused_whole)
{
    maincpu_clock = 0; // keep everything queued
    std::string almost(KEYBUF_QUEUE_SIZE - 5, 'a');
    ASSERT_EQ(keybuf_queue_text(almost.c_str()), 0);
    EXPECT_EQ(keybuf_queue_text("bcdefg"), -1);
    EXPECT_EQ(keybuf_queue_text("bcdef"), 0);
    EXPECT_EQ(keybuf_queue_text("h"), -1);
    EXPECT_EQ(drain(), almost + "bcdef");
    // Room again once fed, across the end of the ring.
    EXPECT_EQ(keybuf_queue_text("xyz"), 0);
    EXPECT_EQ(drain(), "xyz");
}

TEST_F(key_buffer, a_disabled_key_buffer_takes_no_text)
{
    keybuf_init(BUFFER, COUNT, SIZE, 0);
    EXPECT_EQ(keybuf_queue_text("A"), -1);
    EXPECT_EQ(keybuf_queue_escaped_text("A"), -1);
    keybuf_init(BUFFER, COUNT, SIZE, ONE_SECOND);
}

TEST_F(key_buffer, escapes_give_the_byte_of_two_hexadecimal_digits)
{
    struct escape_case { const char *text; std::string typed; };
    static const escape_case cases[] = {
        {"PRINT 2+2\\0d", "PRINT 2+2\r"},
        {"\\41\\4A\\4a", "AJJ"},
        {"\\", "\\"},
        {"\\4", "\\4"},
        {"a\\4g", "a\\4g"},
        {"\\zz\\", "\\zz\\"},
        {"\\\\41", "\\A"},
        {"X\\00Y", "X"}, // a decoded zero ends the text
    };
    for (const escape_case &k : cases) {
        ASSERT_EQ(keybuf_queue_escaped_text(k.text), 0) << k.text;
        EXPECT_EQ(drain(), k.typed) << k.text;
    }
}

TEST_F(key_buffer, keybuf_option_types_its_text_when_the_machine_sets_the_buffer_up)
{
    ASSERT_EQ(cmdline_table_create(), 0);
    ASSERT_EQ(keybuf_register_options(), 0);
    char program[] = "qarn", option[] = "-keybuf", argument[] = "LIST\\0d";
    char *argv[] = {program, option, argument, nullptr};
    int argc = 3;
    ASSERT_EQ(cmdline_apply(&argc, argv), 0);
    cmdline_table_free();

    maincpu_clock = 0;
    keybuf_init(BUFFER, COUNT, SIZE, ONE_SECOND);
    EXPECT_EQ(mem_main_ram[COUNT], 0);
    EXPECT_EQ(drain(), "LIST\r");
}

} // namespace
