// Where the VIC-II finds screen, characters and bitmap: bank and $D018,
// the character ROM in banks 0 and 2, the cartridge's ROMH in ultimax mode;
// pointer and video mode changes placed at the beam's character column;
// the border and gap colours that follow the video mode.
#include "vicii_chip_fixture.h"

#include "machine/cart/cartridge.h"

namespace {

class vicii_memory : public vicii_chip {
protected:
    void TearDown() override { cartridge_ultimax_phi1 = 0; }
};

uint8_t *ram(uint32_t address)
{
    return mem_main_ram + address;
}

uint8_t *rom(uint32_t offset)
{
    return mem_chargen_rom + offset;
}

uint8_t *romh(uint32_t offset)
{
    return const_cast<uint8_t *>(cartridge_ultimax_phi1_romh()) + offset;
}

TEST_F(vicii_memory, bank_and_d018_choose_screen_characters_and_bitmap)
{
    struct pointer_case {
        const char *name;
        int bank;
        uint8_t memptr;
        int ultimax;
        uint8_t *screen, *chargen, *bitmap_low, *bitmap_high;
    };
    const pointer_case cases[] = {
        {"bank 0, $14: ROM's first half", 0, 0x14, 0, ram(0x0400), rom(0x000), ram(0x0000),
         rom(0)},
        {"bank 0, $16: ROM's second half", 0, 0x16, 0, ram(0x0400), rom(0x800), ram(0x0000),
         rom(0)},
        {"bank 1 never sees the ROM", 1, 0x14, 0, ram(0x4400), ram(0x5000), ram(0x4000),
         ram(0x5000)},
        {"bank 2 sees it at $9000", 2, 0x16, 0, ram(0x8400), rom(0x800), ram(0x8000), rom(0)},
        {"bank 3", 3, 0x14, 0, ram(0xc400), ram(0xd000), ram(0xc000), ram(0xd000)},
        {"screen in the ROM window", 0, 0x64, 0, rom(0x800), rom(0x000), ram(0x0000), rom(0)},
        {"bitmap at $2000", 0, 0x18, 0, ram(0x0400), ram(0x2000), ram(0x2000), ram(0x3000)},
        {"ultimax: characters at $3000 from ROMH", 0, 0x1c, 1, ram(0x0400), romh(0x1000),
         ram(0x2000), romh(0x1000)},
        {"ultimax: bank 1 too", 1, 0x1e, 1, ram(0x4400), romh(0x1800), ram(0x6000),
         romh(0x1000)},
        {"ultimax: below $3000 is RAM", 0, 0x14, 1, ram(0x0400), ram(0x1000), ram(0x0000),
         ram(0x1000)},
    };
    for (const pointer_case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_chip();
        cartridge_ultimax_phi1 = c.ultimax;
        vicii_set_vbank(c.bank);
        store_at(clock_of(10, 5), 0xd018, c.memptr);
        EXPECT_EQ(vicii.screen_ptr, c.screen);
        EXPECT_EQ(vicii.new_screen_ptr, c.screen);
        EXPECT_EQ(vicii.chargen_ptr, c.chargen);
        EXPECT_EQ(vicii.bitmap_low_ptr, c.bitmap_low);
        EXPECT_EQ(vicii.bitmap_high_ptr, c.bitmap_high);
    }
}

// The drawers see a new screen from the store's character column on, while
// the chip's own fetches use it at once.
TEST_F(vicii_memory, d018_store_moves_the_screen_at_the_beams_column)
{
    store_at(clock_of(100, 5), 0xd018, 0x14);
    store_at(clock_of(100, 30), 0xd018, 0x24);
    EXPECT_EQ(vicii.new_screen_ptr, ram(0x0800));
    EXPECT_EQ(vicii.screen_ptr, ram(0x0400));
    const raster_changes &fg = vicii.raster.foreground_changes;
    ASSERT_EQ(fg.count, 1);
    EXPECT_EQ(fg.actions[0].x, 15);
    EXPECT_EQ(fg.actions[0].target, static_cast<void *>(&vicii.screen_ptr));
    EXPECT_EQ(fg.actions[0].value, reinterpret_cast<intptr_t>(ram(0x0800)));
}

// A mode change reaches the background at the cycle's pixel and the
// foreground one character later when MCM itself changes.
TEST_F(vicii_memory, mode_change_lands_at_its_column)
{
    struct mode_case {
        const char *name;
        uint16_t address;
        uint8_t value;
        unsigned mode;
        int column;
    };
    const mode_case cases[] = {
        {"0 to 1 (MCM)", 0xd016, 0x18, 1, 4},
        {"0 to 4 (ECM)", 0xd011, 0x5b, 4, 5},
        {"0 to 2 (BMM)", 0xd011, 0x3b, 2, 5},
    };
    raster_state &r = vicii.raster;
    for (const mode_case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_chip();
        store_at(clock_of(100, 3), 0xd011, 0x1b);
        store_at(clock_of(100, 4), 0xd016, 0x08);
        r.foreground_changes.count = 0;
        r.background_changes.count = 0;
        store_at(clock_of(100, 20), c.address, c.value);
        EXPECT_EQ(vicii.video_mode, static_cast<int>(c.mode));
        EXPECT_EQ(r.video_mode, 0u) << "the line so far keeps its mode";
        void *mode_target = &r.video_mode;
        bool background = false, foreground = false;
        for (int i = 0; i < r.background_changes.count; i++) {
            const raster_deferred_change &d = r.background_changes.actions[i];
            if (d.target == mode_target && d.value == c.mode)
                background = d.x == 56;
        }
        for (int i = 0; i < r.foreground_changes.count; i++) {
            const raster_deferred_change &d = r.foreground_changes.actions[i];
            if (d.target == mode_target && d.value == c.mode)
                foreground = d.x == c.column;
        }
        EXPECT_TRUE(background);
        EXPECT_TRUE(foreground);
    }
}

// The colours of the idle state and the x-scroll gap follow the mode; the
// invalid ECM modes show black.
TEST_F(vicii_memory, video_mode_chooses_idle_and_gap_colours)
{
    struct colour_case {
        uint8_t ctrl1, ctrl2;
        int idle_fill, scroll_fill, idle_black;
    };
    // $D021 = 6, $D024 = 9, last matrix byte $C5 (ECM selects $D024).
    const colour_case cases[] = {
        {0x1b, 0x08, 6, 6, 0}, {0x1b, 0x18, 6, 6, 0}, {0x3b, 0x08, 0, 5, 1},
        {0x3b, 0x18, 6, 6, 0}, {0x5b, 0x08, 6, 9, 0}, {0x5b, 0x18, 0, 0, 1},
        {0x7b, 0x08, 0, 0, 1}, {0x7b, 0x18, 0, 0, 1},
    };
    raster_state &r = vicii.raster;
    for (const colour_case &c : cases) {
        int mode = (c.ctrl1 & 0x60) >> 4 | (c.ctrl2 & 0x10) >> 4;
        SCOPED_TRACE("mode " + std::to_string(mode));
        reset_chip();
        store_at(clock_of(100, 1), 0xd021, 6);
        store_at(clock_of(100, 2), 0xd024, 9);
        vicii.last_matrix_byte = 0xc5;
        // At cycle 0 of a line the changes take effect at once.
        store_at(clock_of(101, 0), 0xd016, c.ctrl2);
        store_at(clock_of(102, 0), 0xd011, c.ctrl1);
        EXPECT_EQ(vicii.video_mode, mode);
        EXPECT_EQ(r.idle_fill_color, c.idle_fill);
        EXPECT_EQ(r.scroll_fill_color, c.scroll_fill);
        EXPECT_EQ(vicii.idle_color_black, c.idle_black);
    }
}

} // namespace
