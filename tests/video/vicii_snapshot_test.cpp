// The VIC-II saved into a snapshot module and restored. The module's layout
// is checked byte for byte at a known state; a chip saved in the middle of
// line 100 and loaded over a chip in another state (other mode, bank,
// sprites, colour RAM, a poisoned draw buffer) steals the same cycles as
// the uninterrupted run and draws the following frames identically; an
// older module without the second phase's fields shares the first phase's
// RAM and bank; newer versions, a beam elsewhere, short modules and
// values that would make the chip read outside RAM or run a fetch step
// that does not exist are refused, leaving the chip as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/snapshot.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "vicii_chip_fixture.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr size_t MODULE_DATA = SNAPSHOT_FILE_HEADER_SIZE + SNAPSHOT_MODULE_HEADER_SIZE;
constexpr size_t MODULE_SIZE_V11 = 1229;
constexpr size_t MODULE_SIZE_V10 = 1223;  // without the second phase's RAM base and bank

// Offsets in the module's data.
constexpr size_t AT_NEW_DMA_MASK = 1111, AT_RAM_PHI1 = 1112, AT_CYCLE = 1116, AT_LINE = 1117,
                 AT_REGS = 1119, AT_BANK_PHI1 = 1186, AT_VC = 1188, AT_VC_BASE = 1191,
                 AT_SPRITES = 1194, AT_FETCH_OFFSET = 1218, AT_FETCH_STATE = 1222,
                 AT_RAM_PHI2 = 1223, AT_BANK_PHI2 = 1227;

class vicii_snapshot : public vicii_chip {
protected:
    temp_dir dir;
    std::string file = dir.file("vic.qsf");

    void save(void)
    {
        snapshot_file *f = snapshot_file_create(file.c_str(), 1, 0, "C64");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(vicii_write_snapshot(f), 0);
        ASSERT_EQ(snapshot_file_close(f), 0);
    }

    bytes module_data(void)
    {
        std::string all = dir.read("vic.qsf");
        EXPECT_GE(all.size(), MODULE_DATA);
        return bytes(all.begin() + static_cast<long>(MODULE_DATA), all.end());
    }

    void write_module(uint8_t major, uint8_t minor, const bytes &data)
    {
        snapshot_file *f = snapshot_file_create(file.c_str(), 1, 0, "C64");
        ASSERT_NE(f, nullptr);
        snapshot_module *m = snapshot_module_start(f, "VIC-II", major, minor);
        ASSERT_NE(m, nullptr);
        if (!data.empty()) {
            ASSERT_EQ(snapshot_put_bytes(m, data.data(), static_cast<unsigned>(data.size())), 0);
        }
        ASSERT_EQ(snapshot_module_finish(m), 0);
        ASSERT_EQ(snapshot_file_close(f), 0);
    }

    // The machine's order: its clock is back, the chip's events cancelled,
    // then the module. The log lines it showed go to *log.
    int load(std::vector<std::string> *log = nullptr)
    {
        uint8_t major, minor;
        snapshot_file *f = snapshot_file_open(file.c_str(), &major, &minor, "C64");
        EXPECT_NE(f, nullptr);
        if (f == nullptr)
            return -2;
        vicii_cancel_events_for_snapshot();
        // As the machine's interrupt module would have them: no line
        // asserted, the chips' restores counted.
        interrupt_state_clear(maincpu_interrupts);
        maincpu_interrupts->restore_counting = 1;
        testing::internal::CaptureStderr();
        int r = vicii_read_snapshot(f);
        maincpu_interrupts->restore_counting = 0;
        std::vector<std::string> lines = log_lines_as_shown(testing::internal::GetCapturedStderr());
        snapshot_file_close(f);
        if (log != nullptr)
            *log = lines;
        return r;
    }

    // A text screen with a raster interrupt and four sprites (one expanded
    // in Y, one in X, one multicolour, one behind the text) that cross
    // line 100, so the save falls inside their DMA.
    void build_scene(void)
    {
        for (int i = 0; i < 1000; i++) {
            mem_main_ram[0x0400 + i] = static_cast<uint8_t>(i * 3);
            mem_color_ram[i] = static_cast<uint8_t>(i % 15 + 1);
        }
        for (int i = 0; i < 256; i++)
            mem_main_ram[0x3000 + i] = static_cast<uint8_t>(i * 37 + 5);
        for (int n = 0; n < 8; n++)
            mem_main_ram[0x07f8 + n] = static_cast<uint8_t>(0xc0 + (n & 3));
        uint32_t c = clock_of(1, 10);
        auto store = [&c](uint16_t address, uint8_t value) { store_at(c++, address, value); };
        store(0xd011, 0x1b);
        store(0xd016, 0x08);
        store(0xd018, 0x14);
        store(0xd020, 14);
        store(0xd021, 6);
        for (int n = 0; n < 4; n++) {
            store(static_cast<uint16_t>(0xd000 + 2 * n), static_cast<uint8_t>(40 + 50 * n));
            store(static_cast<uint16_t>(0xd001 + 2 * n), static_cast<uint8_t>(80 + 6 * n));
            store(static_cast<uint16_t>(0xd027 + n), static_cast<uint8_t>(2 + n));
        }
        store(0xd010, 0x08);
        store(0xd017, 0x02);
        store(0xd01d, 0x04);
        store(0xd01c, 0x08);
        store(0xd01b, 0x01);
        store(0xd025, 9);
        store(0xd026, 11);
        store(0xd012, 150);
        store(0xd01a, 0x01);
        store(0xd015, 0x0f);
    }

    // Another session: multicolour bitmap scrolled in bank 2, all sprites,
    // no colour RAM, a poisoned draw buffer; then the clock as the machine
    // restores it and the module.
    void load_over_another_session(uint32_t saved_at)
    {
        reset_chip();
        store_at(clock_of(2, 9), 0xd016, 0x1d);
        store_at(clock_of(2, 10), 0xd011, 0x3d);
        store_at(clock_of(2, 11), 0xd018, 0x38);
        store_at(clock_of(2, 12), 0xd015, 0xff);
        store_at(clock_of(2, 13), 0xd020, 3);
        vicii_set_vbank(2);
        run_to(clock_of(60, 5));
        memset(mem_color_ram, 0, sizeof mem_color_ram);
        const video_screen_buffer *b = vicii.raster.output->draw_buffer;
        memset(b->buffer, 0xee, static_cast<size_t>(b->pitch) * b->height);
        maincpu_clock = saved_at;
        ASSERT_EQ(load(), 0);
    }

    // The displayed lines, border to border (the extra borders beyond are
    // the sprites' scratch space and never shown).
    static bytes frame(unsigned from_line = 0)
    {
        const video_screen_buffer *b = vicii.raster.output->draw_buffer;
        const vicii_timing &t = vicii.timing;
        unsigned width = 2 * t.border_width + VICII_GFX_WIDTH;
        bytes pixels;
        for (unsigned y = std::max(from_line, t.first_displayed_line); y <= t.last_displayed_line; y++) {
            const uint8_t *line = b->buffer + static_cast<size_t>(y) * b->pitch + VICII_EXTRA_LEFT_BORDER;
            pixels.insert(pixels.end(), line, line + width);
        }
        return pixels;
    }

    // The frames after the save: the cycles stolen up to the end of the
    // next frame; the rest of the frame of the save from the first line
    // whose row counter comes from a bad line after the save (the row
    // counter and the fetched sprite data are not saved); then two whole
    // frames.
    struct run_record {
        uint32_t stolen;
        bytes rest_of_frame, frame_a, frame_b;
    };
    static constexpr unsigned FIRST_RESTORED_LINE = 108;
    static run_record run_on(void)
    {
        run_record r;
        r.stolen = stolen_while_running_to(clock_of(0, 1, 2));
        r.rest_of_frame = frame(FIRST_RESTORED_LINE);
        r.stolen += stolen_while_running_to(clock_of(0, 1, 3));
        run_to(clock_of(0, 1, 4));
        r.frame_a = frame();
        run_to(clock_of(0, 1, 5));
        r.frame_b = frame();
        return r;
    }
};

TEST_F(vicii_snapshot, module_layout_is_fixed_byte_for_byte)
{
    maincpu_clock = clock_of(300, 45, 2);
    vicii.bad_lines_allowed = 1;
    vicii.bad_line_now = 0;
    vicii.raster.blank = 1;
    for (int i = 0; i < VICII_TEXT_COLUMNS; i++) {
        vicii.color_line[i] = static_cast<uint8_t>(i + 1);
        vicii.matrix_line[i] = static_cast<uint8_t>(0x80 + i);
    }
    for (int i = 0; i < 0x400; i++)
        mem_color_ram[i] = static_cast<uint8_t>(i * 5);
    vicii.idle_state = 1;
    vicii.light_pen_latched = 1;
    vicii.light_pen_x = 0x9a;
    vicii.light_pen_y = 0x7b;
    vicii.raster.sprites->new_dma_mask = 0x81;
    vicii.raster.sprites->dma_mask = 0x42;
    for (int i = 0; i < 64; i++)
        vicii.regs[i] = i ^ 0x5a;
    vicii.sprite_background_collisions = 0x24;
    vicii.sprite_sprite_collisions = 0x18;
    vicii.bank_phi1 = 0x8000;
    vicii.bank_phi2 = 0xc000;
    vicii.vc = 0x3a5;
    vicii.vc_increment = 40;
    vicii.vc_base = 0x2f1;
    vicii.irq_status = 0x81;
    for (int n = 0; n < 8; n++) {
        raster_sprite &s = vicii.raster.sprites->sprites[n];
        s.mc = 7 * n;
        s.mc_increment = n & 1 ? 3 : 0;
        s.expansion_flop = n & 1;
    }
    vicii.fetch_clk = maincpu_clock + 0x12345;
    vicii.fetch_state = VICII_FETCH_SPRITE_DMA;
    save();
    bytes data = module_data();
    ASSERT_EQ(data.size(), MODULE_SIZE_V11);

    bytes color_line, color_ram, matrix_line, regs, sprites;
    for (int i = 0; i < VICII_TEXT_COLUMNS; i++) {
        color_line.push_back(static_cast<uint8_t>(i + 1));
        matrix_line.push_back(static_cast<uint8_t>(0x80 + i));
    }
    for (int i = 0; i < 0x400; i++)
        color_ram.push_back(static_cast<uint8_t>(i * 5));
    for (int i = 0; i < 64; i++)
        regs.push_back(static_cast<uint8_t>(i ^ 0x5a));
    for (int n = 0; n < 8; n++)
        sprites.insert(sprites.end(), {static_cast<uint8_t>(7 * n), static_cast<uint8_t>(n & 1 ? 3 : 0),
                                       static_cast<uint8_t>(n & 1)});
    struct field { const char *name; size_t offset; bytes value; };
    const field fields[] = {
        {"bad lines allowed", 0, {1}},
        {"bad line now", 1, {0}},
        {"vertical border", 2, {1}},
        {"colour line", 3, color_line},
        {"colour RAM", 43, color_ram},
        {"idle state", 1067, {1}},
        {"light pen latched, X, Y", 1068, {1, 0x9a, 0x7b}},
        {"matrix line", 1071, matrix_line},
        {"new DMA mask", AT_NEW_DMA_MASK, {0x81}},
        {"first-phase RAM offset", AT_RAM_PHI1, {0, 0, 0, 0}},
        {"cycle", AT_CYCLE, {45}},
        {"line, little endian", AT_LINE, {0x2c, 0x01}},
        {"registers", AT_REGS, regs},
        {"sprite-background latch", 1183, {0x24}},
        {"DMA mask", 1184, {0x42}},
        {"sprite-sprite latch", 1185, {0x18}},
        {"first-phase bank", AT_BANK_PHI1, {0x00, 0x80}},
        {"VC", AT_VC, {0xa5, 0x03}},
        {"VC increment", 1190, {40}},
        {"VC base", AT_VC_BASE, {0xf1, 0x02}},
        {"interrupt status", 1193, {0x81}},
        {"sprites MC, increment, flip-flop", AT_SPRITES, sprites},
        {"fetch clock offset", AT_FETCH_OFFSET, {0x45, 0x23, 0x01, 0x00}},
        {"fetch state", AT_FETCH_STATE, {2}},
        {"second-phase RAM offset", AT_RAM_PHI2, {0, 0, 0, 0}},
        {"second-phase bank", AT_BANK_PHI2, {0x00, 0xc0}},
    };
    for (const field &f : fields) {
        bytes stored(data.begin() + static_cast<long>(f.offset),
                     data.begin() + static_cast<long>(f.offset + f.value.size()));
        EXPECT_EQ(stored, f.value) << f.name;
    }
    reset_chip();
}

TEST_F(vicii_snapshot, chip_loaded_mid_line_over_another_state_runs_on_identically)
{
    ASSERT_NE(vicii.raster.output, nullptr);
    ASSERT_NE(vicii.raster.output->draw_buffer, nullptr);
    build_scene();
    const uint32_t saved_at = clock_of(100, 20, 1);
    run_to(saved_at);
    ASSERT_EQ(vicii_line(maincpu_clock), 100u);
    ASSERT_EQ(vicii_cycle(maincpu_clock), 20u);
    ASSERT_NE(vicii.raster.sprites->dma_mask, 0) << "the save must fall inside sprite DMA";
    save();
    uint8_t saved_color_ram[0x400];
    memcpy(saved_color_ram, mem_color_ram, sizeof saved_color_ram);
    run_record uninterrupted = run_on();

    load_over_another_session(saved_at);
    run_record loaded = run_on();
    EXPECT_EQ(loaded.stolen, uninterrupted.stolen) << "bad lines and sprite DMA";
    EXPECT_TRUE(loaded.rest_of_frame == uninterrupted.rest_of_frame) << "the frame of the load";
    EXPECT_TRUE(loaded.frame_a == uninterrupted.frame_a) << "first whole frame after the load";
    EXPECT_TRUE(loaded.frame_b == uninterrupted.frame_b) << "second whole frame after the load";
    EXPECT_EQ(vicii.irq_status & VICII_IRQ_RASTER, VICII_IRQ_RASTER) << "raster compare re-armed";
}

// Sprite 7's DMA step runs in the first cycles of the next line: a save
// between the line end and that step resumes at that step, whatever step
// the loading session's chip stood at.
TEST_F(vicii_snapshot, save_between_the_steps_of_a_sprite_dma_resumes_at_its_step)
{
    build_scene();
    store_at(clock_of(1, 60), 0xd00f, 90);
    store_at(clock_of(1, 61), 0xd015, 0x8f);
    run_to(clock_of(100, 0, 1));
    while (vicii.fetch_state != VICII_FETCH_SPRITE_DMA)
        run_to(maincpu_clock + 1);
    const uint32_t saved_at = maincpu_clock;
    ASSERT_EQ(vicii_line(saved_at), 100u);
    ASSERT_LT(vicii_cycle(saved_at), 8u);
    ASSERT_EQ(vicii.sprite_dma_step, 1);
    save();
    run_record uninterrupted = run_on();

    load_over_another_session(saved_at);
    EXPECT_EQ(vicii.sprite_dma_step, 1);
    run_record loaded = run_on();
    EXPECT_EQ(loaded.stolen, uninterrupted.stolen);
    EXPECT_TRUE(loaded.frame_a == uninterrupted.frame_a);
}

// Line 100 cannot be bad, so its cycle-11 event is left out and its VC
// reset owed to the sprite check: a save at any cycle around it must write
// the module of the chip that ran the event, and a chip loaded from it
// (which owes nothing) runs on as the uninterrupted one.
TEST_F(vicii_snapshot, save_around_a_left_out_cycle_11_event_is_the_module_of_the_full_run)
{
    auto saved = [this](uint32_t at, bool skip) {
        vicii_fetch_skip_matrix = skip;
        reset_chip();
        build_scene();
        run_to(at);
        save();
        vicii_fetch_skip_matrix = true;
        return module_data();
    };
    for (unsigned line : {99u, 100u}) {
        for (unsigned cycle = 0; cycle < cycles_per_line(); cycle++) {
            SCOPED_TRACE("line " + std::to_string(line) + " cycle " + std::to_string(cycle));
            uint32_t at = clock_of(line, cycle, 1);
            bytes kept = saved(at, false);
            EXPECT_TRUE(saved(at, true) == kept);
            if (cycle != 5 && cycle != 11 && cycle != 12 && cycle != 40)
                continue;
            uint32_t saved_at = maincpu_clock; // past a bad line's stolen cycles
            run_record uninterrupted = run_on();
            load_over_another_session(saved_at);
            run_record loaded = run_on();
            EXPECT_EQ(loaded.stolen, uninterrupted.stolen);
            EXPECT_TRUE(loaded.frame_a == uninterrupted.frame_a);
            EXPECT_TRUE(loaded.frame_b == uninterrupted.frame_b);
        }
    }
}

TEST_F(vicii_snapshot, older_module_shares_ram_and_bank_between_both_phases)
{
    vicii_set_vbank(1);
    store_at(clock_of(3, 10), 0xd018, 0x24);
    run_to(clock_of(100, 20));
    save();
    bytes data = module_data();
    data.resize(MODULE_SIZE_V10);
    write_module(1, 0, data);

    vicii.bank_phi2 = 0xc000;
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(vicii.bank_phi1, 0x4000);
    EXPECT_EQ(vicii.bank_phi2, 0x4000);
    EXPECT_EQ(vicii.ram_base_phi2, vicii.ram_base_phi1);
    EXPECT_EQ(vicii.new_screen_ptr, mem_main_ram + 0x4000 + 0x0800);
}

TEST_F(vicii_snapshot, refusals_name_the_version_or_the_beam_position)
{
    run_to(clock_of(100, 20));
    save();
    const bytes data = module_data();
    const uint32_t at = maincpu_clock;
    struct refusal { const char *name; uint8_t major, minor; uint32_t clock; const char *line; };
    const refusal refusals[] = {
        {"newer major", 2, 0, at, "VIC-II: Error - Snapshot module version (2.0) newer than 1.1."},
        {"newer minor", 1, 2, at, "VIC-II: Error - Snapshot module version (1.2) newer than 1.1."},
        {"a cycle later", 1, 1, at + 1,
         "VIC-II: Error - Not matching raster cycle (20) in snapshot; should be 21."},
        {"a line later", 1, 1, at + 63,
         "VIC-II: Error - VIC-II: Not matching raster line (100) in snapshot; should be 101."},
    };
    for (const refusal &r : refusals) {
        write_module(r.major, r.minor, data);
        maincpu_clock = r.clock;
        std::vector<std::string> log;
        EXPECT_EQ(load(&log), -1) << r.name;
        EXPECT_EQ(log, std::vector<std::string>{r.line}) << r.name;
    }
    uint8_t major, minor;
    snapshot_file *f = snapshot_file_create(file.c_str(), 1, 0, "C64");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(snapshot_file_close(f), 0);
    f = snapshot_file_open(file.c_str(), &major, &minor, "C64");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vicii_read_snapshot(f), -1) << "no module";
    snapshot_file_close(f);
}

TEST_F(vicii_snapshot, short_or_out_of_range_modules_leave_the_chip_as_it_was)
{
    run_to(clock_of(100, 20));
    save();
    const bytes good = module_data();
    const uint32_t at = maincpu_clock;

    struct patch { const char *name; size_t length; size_t offset; bytes value; };
    const patch patches[] = {
        {"empty module", 0, 0, {}},
        {"cut in the colour RAM", 42 + 500, 0, {}},
        {"cut before the registers", AT_REGS, 0, {}},
        {"cut in the sprites", AT_SPRITES + 5, 0, {}},
        {"cut before the fetch state", AT_FETCH_STATE, 0, {}},
        {"cut in the second-phase RAM base", AT_RAM_PHI2 + 2, 0, {}},
        {"first-phase RAM elsewhere", MODULE_SIZE_V11, AT_RAM_PHI1, {0x00, 0x00, 0x01, 0x00}},
        {"second-phase RAM elsewhere", MODULE_SIZE_V11, AT_RAM_PHI2, {0x01, 0x00, 0x00, 0x00}},
        {"bank off a 16 KB boundary", MODULE_SIZE_V11, AT_BANK_PHI1, {0x00, 0x20}},
        {"bank past $C000", MODULE_SIZE_V11, AT_BANK_PHI2, {0xff, 0xff}},
        {"VC past 10 bits", MODULE_SIZE_V11, AT_VC, {0x00, 0x04}},
        {"VC base past 10 bits", MODULE_SIZE_V11, AT_VC_BASE, {0xff, 0xff}},
        {"sprite data counter past 63", MODULE_SIZE_V11, AT_SPRITES + 3 * 5, {64}},
        {"unknown fetch state", MODULE_SIZE_V11, AT_FETCH_STATE, {3}},
        {"fetch clock in the past", MODULE_SIZE_V11, AT_FETCH_OFFSET, {0xf0, 0xff, 0xff, 0xff}},
        {"sprite DMA with no sprite to fetch", MODULE_SIZE_V11, AT_FETCH_STATE, {2}},
    };
    vicii.regs[VICII_BORDER] = 0x0d;
    vicii.vc_base = 0x123;
    for (const patch &p : patches) {
        bytes data(good.begin(), good.begin() + static_cast<long>(p.length));
        std::copy(p.value.begin(), p.value.end(), data.begin() + static_cast<long>(p.offset));
        write_module(1, 1, data);
        maincpu_clock = at;
        std::vector<std::string> log;
        EXPECT_EQ(load(&log), -1) << p.name;
        EXPECT_EQ(vicii.regs[VICII_BORDER], 0x0d) << p.name;
        EXPECT_EQ(vicii.vc_base, 0x123) << p.name;
        EXPECT_EQ(vicii.ram_base_phi1, mem_main_ram) << p.name;
        if (p.length == MODULE_SIZE_V11) {
            ASSERT_EQ(log.size(), 1u) << p.name;
            EXPECT_EQ(log[0].rfind("VIC-II: Error - Snapshot value out of range: ", 0), 0u) << log[0];
        }
    }
}

} // namespace
