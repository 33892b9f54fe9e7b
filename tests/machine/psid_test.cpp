// The tune player's loader, driver set-up and installation: what a tune
// file's header says, where the driver goes, the files that are refused
// and what every reset leaves in RAM for the Kernal's reset routine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/resources.h"
#include "core/startup_mode.h"
#include "machine/c64mem.h"
#include "machine/psid.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

// The defaults describe a valid version 2 file that loads at $1000, so a test changes just the
// fields it is about and everything else stays acceptable to the loader.
struct psid_fields {
    const char *magic = "PSID";
    unsigned version = 2;
    unsigned data_offset = 0; // 0: the header's size
    unsigned load = 0x1000, init = 0x1000, play = 0x1003;
    unsigned tunes = 1, default_tune = 1;
    uint32_t speed = 0;
    std::string name = "Tune", author = "Someone", copyright = "2024 Nobody";
    // 0x14 is binary 01 01 00: bits 2-3 hold 1 for PAL and bits 4-5 hold 1 for the 6581.
    unsigned flags = 0x14; // PAL, 6581
    // With both at zero the file names no pages for the driver and the loader looks for a free run
    // itself.
    unsigned start_page = 0, page_count = 0;
};

// Header words are stored high byte first: $1003 becomes $10, $03. Bits above the low 16 are
// dropped, and both bytes must already exist in the string.
void put16(std::string *b, size_t at, unsigned v)
{
    (*b)[at] = static_cast<char>(v >> 8);
    (*b)[at + 1] = static_cast<char>(v);
}

// A tune file: the header, then data bytes (prefix first, e.g. the load
// address of a file whose header has none).
std::string psid_file(const psid_fields &f, size_t data_length, const std::string &prefix = "")
{
    // A version other than 1 gets the long header, so a file with the unknown version 3 is still
    // complete and can be refused for its number alone.
    size_t header = f.version == 1 ? 118 : 124;
    std::string b(header, '\0');
    b.replace(0, 4, f.magic);
    put16(&b, 4, f.version);
    put16(&b, 6, f.data_offset ? f.data_offset : header);
    put16(&b, 8, f.load);
    put16(&b, 10, f.init);
    put16(&b, 12, f.play);
    put16(&b, 14, f.tunes);
    put16(&b, 16, f.default_tune);
    // The 32-bit speed mask goes in as two words, upper half first: 0x80000002 becomes $8000 at 18
    // and $0002 at 20.
    put16(&b, 18, f.speed >> 16);
    put16(&b, 20, f.speed & 0xffff);
    b.replace(22, std::min<size_t>(32, f.name.size()), f.name.substr(0, 32));
    b.replace(54, f.author.size(), f.author);
    b.replace(86, f.copyright.size(), f.copyright);
    // These fields lie beyond the 118 bytes of a version 1 header, so writing them there would go
    // outside the string.
    if (f.version == 2) {
        put16(&b, 118, f.flags);
        b[120] = static_cast<char>(f.start_page);
        b[121] = static_cast<char>(f.page_count);
    }
    b += prefix;
    // The pattern runs 1, 8, 15 and so on, and since 7 is odd it takes 256 bytes to repeat. Data
    // placed at a wrong offset within a page therefore shows, and a test can recompute any byte
    // from its index.
    for (size_t i = 0; i < data_length; i++)
        b += static_cast<char>(i * 7 + 1);
    return b;
}

// The loaded tune and the selected tune number live in the player and not in the fixture, so
// TearDown resets both to keep one test from affecting the next.
struct psid_loader : testing::Test {
    temp_dir dir;
    void TearDown() override
    {
        psid_release();
        psid_select_tune(0);
    }
    // Loads the bytes as a tune file; the log lines it wrote.
    std::vector<std::string> load(const std::string &bytes, int *result)
    {
        std::string path = dir.write("tune.sid", bytes);
        // The capture must be ended on every path, as gtest allows one stderr capture at a time;
        // start() opens another after this one.
        testing::internal::CaptureStderr();
        *result = psid_load(path.c_str());
        return log_lines_as_shown(testing::internal::GetCapturedStderr());
    }
};

TEST_F(psid_loader, reads_the_header_of_a_tune_from_the_collection)
{
    QARN_REQUIRE_TESTDATA(path, "sid/abaddon-swingcat-e000.sid");
    ASSERT_EQ(psid_load(path.c_str()), 0);
    const psid_tune *t = psid_current();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->version, 2);
    EXPECT_EQ(t->load_address, 0xe000);
    EXPECT_EQ(t->init_address, 0xe000);
    EXPECT_EQ(t->play_address, 0xe003);
    EXPECT_EQ(t->tune_count, 1);
    EXPECT_EQ(t->default_tune, 1);
    EXPECT_EQ(t->speed & 1, 1u); // CIA-timed
    EXPECT_EQ((t->flags >> 2) & 3, 1); // PAL
    EXPECT_EQ((t->flags >> 4) & 3, 2); // 8580
    // Under the Kernal: the longest free run is $04-$9F.
    EXPECT_EQ(t->driver_start_page, 0x04);
    // $9F - $04 + 1 = $9C pages, against the 16 of $C0-$CF.
    EXPECT_EQ(t->driver_page_count, 0x9c);
}

TEST_F(psid_loader, a_version_1_file_without_load_address_takes_it_from_the_data)
{
    psid_fields f;
    f.version = 1;
    f.load = 0;
    f.init = 0;
    int result;
    // The address in front of the data is low byte first, unlike the header's words: $00 $20 is
    // $2000. The explicit length 2 is needed because the first byte is zero and would end a C
    // string.
    load(psid_file(f, 100, std::string("\x00\x20", 2)), &result);
    ASSERT_EQ(result, 0);
    const psid_tune *t = psid_current();
    EXPECT_EQ(t->load_address, 0x2000);
    EXPECT_EQ(t->init_address, 0x2000); // init 0 is the load address
    EXPECT_EQ(t->data_length, 100);     // the address bytes are not data
    EXPECT_EQ(t->data[0], 1);
    // The version 1 header ends before the flags word, so the loader has to supply zero.
    EXPECT_EQ(t->flags, 0);
}

TEST_F(psid_loader, texts_keep_31_characters)
{
    psid_fields f;
    // 32 characters fill the field with no zero after them; the last one gives way to the
    // terminator.
    f.name = std::string(32, 'N');
    int result;
    load(psid_file(f, 16), &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(std::string(psid_current()->name), std::string(31, 'N'));
}

TEST_F(psid_loader, the_driver_goes_to_the_longest_free_run_of_pages)
{
    // Candidates are pages $04-$9F and $C0-$CF. In the second row the data ends at $0400 + $CC00 -
    // 1 = $CFFF, and the pages from $D0 up do not count as free. In the third row the run stops at
    // $9F, giving $9F - $11 + 1 = $8F pages, although the tune leaves $A0-$BF unused.
    struct placement {
        unsigned load;
        size_t length;
        int start, count; // start -1: "No space for driver."
    } placements[] = {
        {0x0800, 0x9800, 0xc0, 16},  // $04-$07 and $C0-$CF: the longer wins
        {0x0400, 0xcc00, -1, 0},     // nothing free
        {0x1000, 0x0100, 0x11, 0x8f}, // $11-$9F
        {0xc000, 0x0800, 0x04, 0x9c}, // $C8-$CF is shorter
        {0x0400, 0x9c00, 0xc0, 16},  // the first of equally long runs wins
    };
    for (const placement &p : placements) {
        psid_fields f;
        f.load = f.init = p.load;
        f.play = 0;
        int result;
        std::vector<std::string> log = load(psid_file(f, p.length), &result);
        if (p.start < 0) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(log, std::vector<std::string>{"Tunebox: Error - No space for driver."});
            continue;
        }
        ASSERT_EQ(result, 0) << std::hex << p.load;
        EXPECT_EQ(psid_current()->driver_start_page, p.start) << std::hex << p.load;
        EXPECT_EQ(psid_current()->driver_page_count, p.count) << std::hex << p.load;
    }
}

TEST_F(psid_loader, bad_files_are_refused_with_their_message)
{
    // Applies one change to the default fields, so a refused file differs from a good one in a
    // known respect. The callbacks capture nothing, which lets them convert to a plain function
    // pointer.
    auto with = [](void (*change)(psid_fields *)) {
        psid_fields f;
        change(&f);
        return f;
    };
    // A complete file of 124 + 64 bytes; cutting it to 100 ends it inside the header.
    std::string full = psid_file(psid_fields(), 64);
    // The first two files are not recognised as tunes and are refused silently. $0076 is 118, the
    // version 1 header size, in a file whose header has 124 bytes. Pages $0F-$10 touch the tune at
    // $1000, and $FE + 4 - 1 gives page $101. Page $40 is free, but a single page is too small for
    // the driver.
    struct refusal {
        const char *name;
        std::string bytes;
        const char *message; // nullptr: no message at all
    } refusals[] = {
        {"not a tune", "PSIX" + full.substr(4), nullptr},
        {"shorter than the magic", "PSI", nullptr},
        {"version 3", psid_file(with([](psid_fields *f) { f->version = 3; }), 64),
         "Tunebox: Error - Unknown PSID version number: 3."},
        {"header cut short", full.substr(0, 100), "Tunebox: Error - Reading PSID header."},
        {"MUS data", psid_file(with([](psid_fields *f) { f->flags = 1; }), 64),
         "Tunebox: Error - SIDPLAYER MUS files not supported."},
        {"load address cut short",
         psid_file(with([](psid_fields *f) { f->load = 0; }), 0, std::string(1, '\x10')),
         "Tunebox: Error - Reading PSID load address."},
        {"65536 data bytes", psid_file(with([](psid_fields *f) { f->load = 0; }), 65536, std::string(2, '\0')),
         "Tunebox: Error - More than 64K PSID data."},
        {"no tunes", psid_file(with([](psid_fields *f) { f->tunes = 0; }), 64),
         "Tunebox: Error - Number of tunes 0 out of range (1-256)."},
        {"257 tunes", psid_file(with([](psid_fields *f) { f->tunes = 257; }), 64),
         "Tunebox: Error - Number of tunes 257 out of range (1-256)."},
        {"data past $FFFF", psid_file(with([](psid_fields *f) { f->load = 0xff00; }), 0x200),
         "Tunebox: Error - PSID data at $FF00-$100FF runs past $FFFF."},
        {"data offset not after the header",
         psid_file(with([](psid_fields *f) { f->data_offset = 0x76; }), 64),
         "Tunebox: Error - PSID data offset $0076 is not the header size $007C."},
        {"driver pages over the tune",
         psid_file(with([](psid_fields *f) { f->start_page = 0x0f; f->page_count = 2; }), 64),
         "Tunebox: Error - Driver pages $0F-$10 overlap the tune."},
        {"driver pages past $FFFF",
         psid_file(with([](psid_fields *f) { f->start_page = 0xfe; f->page_count = 4; }), 64),
         "Tunebox: Error - Driver pages $FE-$101 run past $FFFF."},
        {"driver of one page",
         psid_file(with([](psid_fields *f) { f->start_page = 0x40; f->page_count = 1; }), 64),
         "Tunebox: Error - No space for driver."},
    };
    for (const refusal &r : refusals) {
        int result;
        std::vector<std::string> log = load(r.bytes, &result);
        EXPECT_EQ(result, -1) << r.name;
        EXPECT_EQ(psid_current(), nullptr) << r.name;
        // Comparing the whole log also catches a second message after the expected one.
        std::vector<std::string> expected;
        if (r.message != nullptr)
            expected.push_back(r.message);
        EXPECT_EQ(log, expected) << r.name;
    }
    // A missing file, and a refused file after a good one: no tune either.
    int result;
    // A good tune is loaded first so that the null result at the end shows failed loads drop an
    // earlier tune instead of keeping it.
    load(full, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(psid_load(dir.file("missing.sid").c_str()), -1);
    EXPECT_EQ(machine_load_tune_file(nullptr), -1);
    load("PSI", &result);
    EXPECT_EQ(psid_current(), nullptr);
}

TEST_F(psid_loader, rsid_files_load_as_psid_and_65535_data_bytes_are_accepted)
{
    psid_fields f;
    f.magic = "RSID";
    f.load = 0;
    int result;
    load(psid_file(f, 65535, std::string(2, '\0')), &result);
    // 65535 bytes from $0000 cover every page: no room for the driver.
    EXPECT_EQ(result, -1);
    f.start_page = 0; // the longest run decides
    // The prefix gives load address $1000, so 0x400 bytes take pages $10-$13 and leave room for
    // the driver. The two prefix bytes are not counted in data_length.
    load(psid_file(f, 0x0400, std::string("\x00\x10", 2)), &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(psid_current()->data_length, 0x400);
}

// ---- set-up and installation ----------------------------------------------------

struct psid_machine : psid_loader {
    struct seen {
        std::vector<std::string> calls;
    };
    // The hooks are plain function pointers without a context argument, so they reach the running
    // test's list through this static pointer, which SetUp aims at the fixture's own calls.
    static seen *record;
    // Name and value are joined into one string so that a single vector comparison checks values
    // and call order together.
    static void text(const char *kind, const char *value)
    {
        record->calls.push_back(std::string(kind) + "=" + value);
    }
    static void number(const char *kind, int value)
    {
        record->calls.push_back(std::string(kind) + "=" + std::to_string(value));
    }
    seen calls;
    // Stand-ins for the machine's and the SID's settings the player sets.
    static int video_standard, sid_model;
    void SetUp() override
    {
        // Static storage keeps the table alive after SetUp returns, while the tests still set
        // these names.
        static const resource_declaration settings[] = {
            resource_int("MachineVideoStandard", -1, &video_standard,
                         [](int v, int) { video_standard = v; return 0; }),
            resource_int("SidModel", 0, &sid_model, [](int v, int) { sid_model = v; return 0; }),
            resource_int("PSIDKeepEnv", 0, &psid_keep_env, [](int v, int) { psid_keep_env = v; return 0; }),
            resource_end(),
        };
        // The store has to exist before the table is added, and the table before its factory
        // values are applied.
        resource_store_create("C64");
        resource_add_table(settings);
        resource_apply_factory_values();
        record = &calls;
        static const tunebox_info_hooks hooks = {
            nullptr,
            [](const char *t) { text("name", t); },
            [](const char *t) { text("author", t); },
            [](const char *t) { text("copyright", t); },
            [](int v) { number("video", v); },
            [](int v) { number("sid", v); },
            [](const char *t) { text("irq", t); },
            [](int v) { number("current", v); },
            [](int v) { number("default", v); },
            [](int v) { number("count", v); },
            [](unsigned v) { number("time", static_cast<int>(v)); },
        };
        psid_set_info_hooks(&hooks);
    }
    void TearDown() override
    {
        // The hooks go first: they write through record into this fixture, which is about to be
        // destroyed.
        psid_set_info_hooks(nullptr);
        psid_loader::TearDown();
        resource_store_free();
    }
    // Reads low byte first, the processor's order for addresses and the reverse of put16.
    static unsigned ram16(unsigned at) { return mem_ram_read(at) | (mem_ram_read(at + 1) << 8); }
    // Loads, sets up and installs; the log lines of the installation.
    std::vector<std::string> start(const psid_fields &f, size_t length)
    {
        int result;
        load(psid_file(f, length), &result);
        EXPECT_EQ(result, 0);
        // The driver is set up from the loaded tune before it is installed. This call is outside
        // the capture, so the lines returned are those of the installation alone.
        psid_setup_driver();
        testing::internal::CaptureStderr();
        psid_install_driver();
        return log_lines_as_shown(testing::internal::GetCapturedStderr());
    }
};
psid_machine::seen *psid_machine::record = nullptr;
int psid_machine::video_standard, psid_machine::sid_model;

TEST_F(psid_machine, the_tune_sets_video_standard_and_sid_model_unless_told_to_keep_them)
{
    // -3 is a marker that no tune asks for, so it shows a setting left alone. In the last row the
    // flags say PAL but the driver's PAL byte is 0: it follows the setting in force, not the file.
    struct environment {
        unsigned flags;
        int keep;
        int standard, model, pal;
    } environments[] = {
        {0x28, 0, -2, 1, 0}, // NTSC, 8580
        {0x14, 0, -1, 0, 1}, // PAL, 6581
        {0x00, 0, -3, 1, 0}, // unknown: as they were
        {0x14, 1, -3, 1, 0}, // kept
    };
    for (const environment &e : environments) {
        // The previous round may have changed the settings, so the markers are put back before the
        // tune is started.
        resource_set("MachineVideoStandard", -3);
        resource_set("SidModel", 1);
        resource_set("PSIDKeepEnv", e.keep);
        psid_fields f;
        f.flags = e.flags;
        start(f, 0x100);
        EXPECT_EQ(video_standard, e.standard) << e.flags;
        EXPECT_EQ(sid_model, e.model) << e.flags;
        // 0x100 bytes at $1000 occupy page $10 alone, so the longest free run starts at $11 and
        // the driver at $1100.
        EXPECT_EQ(mem_ram_read(0x1100 + PSID_DRV_PAL), e.pal) << e.flags;
    }
    // This value is stored in the player's own variable, which outlives the fixture.
    resource_set("PSIDKeepEnv", 0);
}

TEST_F(psid_machine, set_up_places_driver_and_tune_and_every_reset_signs_for_the_kernal)
{
    for (unsigned at : {0x0000u, 0x07ffu, 0x8000u, 0x8008u})
        mem_ram_store(at, 0x55);
    psid_fields f;
    f.load = 0x0800;
    f.init = 0x0810;
    f.play = 0x0820;
    f.tunes = 3;
    f.default_tune = 2;
    f.speed = 0x2;
    // The data covers $0800-$9FFF. That sends the driver to $C000 and puts tune bytes under the
    // signature at $8000, so the saving of covered bytes can be checked.
    std::vector<std::string> log = start(f, 0x9800);
    const unsigned driver = 0xc000;
    EXPECT_EQ(mem_ram_read(0x0000), 0); // RAM below $0800 cleared
    EXPECT_EQ(mem_ram_read(0x07ff), 0);
    EXPECT_EQ(mem_ram_read(0x0800), 1); // the tune's data
    EXPECT_EQ(mem_ram_read(0x0801), 8);
    EXPECT_EQ(mem_ram_read(driver), 0x4c);
    EXPECT_EQ(ram16(driver + 1), driver + 32);
    EXPECT_EQ(mem_ram_read(driver + PSID_DRV_COUNT), 3);
    EXPECT_EQ(ram16(driver + PSID_DRV_LOAD), 0x0800u);
    EXPECT_EQ(ram16(driver + PSID_DRV_INIT), 0x0810u);
    EXPECT_EQ(ram16(driver + PSID_DRV_PLAY), 0x0820u);
    EXPECT_EQ(mem_ram_read(driver + PSID_DRV_SPEED), 2);
    EXPECT_EQ(mem_ram_read(driver + PSID_DRV_PAL), 1);
    // The cartridge signature the Kernal checks at reset, pointing at the
    // driver; the bytes it covers saved in the driver (the tune's data).
    const uint8_t signature[] = {0x00, 0xc0, 0, 0, 0xc3, 0xc2, 0xcd, 0x38, 0x30};
    // The first two bytes are the start vector $C000, low byte first. The saved bytes begin at
    // data index $8000 - $0800 = $7800, where the pattern gives 1, 8, 15.
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(mem_ram_read(0x8000 + i), signature[i]) << i;
        EXPECT_EQ(mem_ram_read(driver + PSID_DRV_SAVED + i), uint8_t((0x7800 + i) * 7 + 1)) << i;
    }
    EXPECT_EQ(mem_ram_read(driver + PSID_DRV_TUNE), 2); // the default tune
    EXPECT_EQ(log.front(), "Tunebox: driver=$C000, image=$0800-$9FFF, init=$0810, play=$0820");
    // The interrupt is CIA 1 because tune 2 looks at bit 1 of the speed mask, which 0x2 sets.
    EXPECT_EQ(calls.calls,
              (std::vector<std::string>{"name=Tune", "author=Someone", "copyright=2024 Nobody",
                                        "video=-1", "sid=0", "irq=CIA 1", "current=2",
                                        "default=2", "count=3", "time=0"}));
}

TEST_F(psid_machine, the_tune_number_chooses_tune_and_interrupt_source)
{
    // Tune n looks at speed bit n - 1, up to bit 31, and the mask here sets bits 1 and 31. Tune 31
    // reads bit 30 and gets the VICII, while 32 and 33 both read bit 31. Tune 40 exceeds the 34
    // present, so tune 1 and its clear bit 0 apply.
    struct choice {
        int selected;
        unsigned play;
        int played;
        const char *irq;
        bool warned;
    } choices[] = {
        {0, 0x1003, 1, "VICII", false},           // the default tune
        {2, 0x1003, 2, "CIA 1", false},           // speed bit 1
        {33, 0x1003, 33, "CIA 1", false},         // tunes above 32 share bit 31
        {32, 0x1003, 32, "CIA 1", false},
        {31, 0x1003, 31, "VICII", false},
        {40, 0x1003, 1, "VICII", true},           // out of range: the default
        {3, 0x0000, 3, "custom (VICII ?)", false}, // the tune's own handler
    };
    for (const choice &c : choices) {
        psid_fields f;
        f.tunes = 34;
        f.play = c.play;
        f.speed = 0x80000002u;
        // The list grows with every installation; without clearing it, the fixed indexes below
        // would read the first round's entries.
        calls.calls.clear();
        // Selected before the file is loaded: the choice has to survive the load and is judged
        // against the tune count at installation.
        psid_select_tune(c.selected);
        std::vector<std::string> log = start(f, 0x100);
        unsigned driver = psid_current()->driver_start_page << 8;
        EXPECT_EQ(mem_ram_read(driver + PSID_DRV_TUNE), c.played) << c.selected;
        ASSERT_GE(calls.calls.size(), 7u);
        EXPECT_EQ(calls.calls[5], std::string("irq=") + c.irq) << c.selected;
        bool warned = std::find(log.begin(), log.end(), "Tunebox: Warning - Tune out of range.") != log.end();
        EXPECT_EQ(warned, c.warned) << c.selected;
    }
}

TEST_F(psid_machine, a_default_tune_outside_the_tunes_plays_the_first)
{
    // 0 and 35 are the nearest values outside 1-34. Such a file still loads, and the number is
    // corrected when the tune is chosen.
    for (unsigned default_tune : {0u, 35u}) {
        psid_fields f;
        f.tunes = 34;
        f.default_tune = default_tune;
        // Bit 0 is clear and bit 31 set, so an uncorrected default of 35 would report CIA 1
        // instead of the VICII.
        f.speed = 0x80000002u;
        calls.calls.clear();
        psid_select_tune(0);
        std::vector<std::string> log = start(f, 0x100);
        unsigned driver = psid_current()->driver_start_page << 8;
        EXPECT_EQ(mem_ram_read(driver + PSID_DRV_TUNE), 1) << default_tune;
        ASSERT_GE(calls.calls.size(), 7u);
        EXPECT_EQ(calls.calls[5], "irq=VICII") << default_tune; // speed bit 0
        EXPECT_EQ(calls.calls[6], "current=1") << default_tune;
    }
}

TEST_F(psid_machine, console_mode_logs_the_tune_in_its_own_words)
{
    int saved = startup_console_mode;
    startup_console_mode = 1;
    psid_fields f;
    f.tunes = 2;
    // 0x14 with bit 1 added; bit 0 would mark MUS data and have the file refused.
    f.flags = 0x16; // PlaySID-specific
    std::vector<std::string> log = start(f, 0x100);
    startup_console_mode = saved;
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Tunebox: driver=$1100, image=$1000-$10FF, init=$1000, play=$1003",
                       "Tunebox: Warning - Image is PlaySID specific - trying anyway.",
                       "Tunebox: Name: Tune", "Tunebox: Author: Someone",
                       "Tunebox: Copyright: 2024 Nobody", "Tunebox: Using PAL sync",
                       "Tunebox: Using MOS6581 emulation", "Tunebox: Using VICII interrupt",
                       "Tunebox: Playing tune 1 out of 2 (default=1)"}));
    // The hooks are installed here too, so an empty list shows that console mode logs the details
    // in place of calling them.
    EXPECT_TRUE(calls.calls.empty());
}

TEST_F(psid_machine, a_hard_reset_forgets_the_tune_and_frames_count_from_each_start)
{
    start(psid_fields(), 0x100);
    // Asking for the count also advances it: the first call after an installation gives 1, the
    // next 2.
    EXPECT_EQ(psid_frame_count(), 1u);
    EXPECT_EQ(psid_frame_count(), 2u);
    psid_install_driver();
    EXPECT_EQ(psid_frame_count(), 1u);
    psid_select_tune(-1);
    EXPECT_EQ(psid_current(), nullptr);
    // With no tune loaded the count stays at 0 and does not advance.
    EXPECT_EQ(psid_frame_count(), 0u);
    // Both calls must return without a tune to work on; there is no result to compare, just the
    // absence of a crash.
    psid_install_driver(); // nothing to install
    psid_setup_driver();
}

} // namespace
