// A program on the running machine talks to unit 10 over the IEEE-488
// interface cartridge, as the cartridge ROM's bus routines would: it drives
// the TPI's port A (ATN, DAV, EOI, NRFD, NDAC, talk enable) and port B (the
// data byte) through the three-wire handshake, addresses the unit with
// LISTEN/OPEN/UNLISTEN and TALK/secondary/UNTALK under ATN, reads the
// directory listing and a file up to the byte sent with EOI, and saves a
// file. The bus's virtual device answers for the unit's virtual drive; the
// test's own D64 reader checks the saved file in the image. No interface
// ROM is at hand, so the cartridge is a 4 KB file of the test's.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/maincpu_clock.h"
#include "core/resources.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/fdc.h"
#include "drive/ieee488.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/c64snapshot.h"
#include "machine/cart/cart_tpi.h"
#include "machine/cart/cartridge.h"
#include "media/attach.h"
#include "media/diskimage.h"
#include "media/vdrive.h"
#include "support/beam_program.h"
#include "support/d64_image.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

constexpr uint16_t PRA = 0xdf00, PRB = 0xdf01, DDRA = 0xdf03, DDRB = 0xdf04;
constexpr uint16_t DATA_IN = 0x2000, COUNT = BEAM_RESULTS, DATA_OUT = 0x3000;
// Port A values: talker with ATN asserted / released; listener with ATN
// asserted / released (NRFD and NDAC held).
constexpr uint8_t TALK_ATN = 0xf6, TALK = 0xfe, LISTEN_ATN = 0x34, LISTEN = 0x3c;
constexpr uint8_t DDRA_TALK = 0x3f, DDRA_LISTEN = 0xcf;
constexpr uint8_t ZP_PA = 0x02;   // the port A value of the talker
constexpr uint8_t ZP_MASK = 0x04; // the lines "send" asserts with the byte

void and_imm(asm6502 &a, uint8_t v) { a.op8(0x29, v); }
void eor_imm(asm6502 &a, uint8_t v) { a.op8(0x49, v); }

void store_pa(asm6502 &a, uint8_t value)
{
    a.lda_imm(value);
    a.sta_abs(PRA);
}

// The bus routines after the routine's end: "send" puts A on the bus under
// the handshake; "receive" reads bytes into DATA_IN until EOI, their count
// into COUNT.
void emit_bus_routines(asm6502 &a)
{
    a.label("send_eoi"); // the last byte of a name or of data
    a.ldy_imm(0xcf);     // DAV and EOI low
    a.op8(0x84, ZP_MASK);
    a.bne("send_byte");
    a.label("send");
    a.ldy_imm(0xef); // DAV low
    a.op8(0x84, ZP_MASK);
    a.label("send_byte");
    eor_imm(a, 0xff);
    a.sta_abs(PRB);
    a.label("send_ready");
    a.lda_abs(PRA);
    and_imm(a, 0x80); // NRFD released: every listener ready
    a.beq("send_ready");
    a.op8(0xa5, ZP_PA);
    a.op8(0x25, ZP_MASK);
    a.sta_abs(PRA);
    a.label("send_taken");
    a.lda_abs(PRA);
    and_imm(a, 0x40); // NDAC released: accepted
    a.beq("send_taken");
    a.op8(0xa5, ZP_PA);
    a.sta_abs(PRA);
    a.lda_imm(0xff);
    a.sta_abs(PRB);
    a.rts();

    a.label("receive");
    a.ldx_imm(0);
    a.label("receive_next");
    store_pa(a, LISTEN | 0x80); // ready for data
    a.label("receive_wait");
    a.lda_abs(PRA);
    and_imm(a, 0x10); // DAV low
    a.bne("receive_wait");
    a.lda_abs(PRB);
    eor_imm(a, 0xff);
    a.sta_absx(DATA_IN);
    a.inx();
    a.lda_abs(PRA);
    a.op8(0x85, 0x03); // EOI bit for later
    store_pa(a, LISTEN | 0x40); // not ready, data accepted
    a.label("receive_done");
    a.lda_abs(PRA);
    and_imm(a, 0x10); // until the talker takes DAV back
    a.beq("receive_done");
    store_pa(a, LISTEN); // NDAC held again
    a.op8(0xa5, 0x03);
    and_imm(a, 0x20);
    a.bne("receive_next"); // EOI high: more to come
    a.stx_abs(COUNT);
    a.rts();

    // About 1.3 ms: a drive's DOS leaves its ATN loop only after it has
    // seen ATN released, and a controller must not assert it again before.
    a.label("settle");
    a.ldx_imm(0);
    a.label("settle_loop");
    a.dex();
    a.bne("settle_loop");
    a.rts();
}

struct bus_program {
    asm6502 a = beam_routine();
    uint8_t unit = 10;
    bool settle = false; // wait after each release of ATN

    // Port A as the talker's, and the value "send" starts from.
    void talker_pa(uint8_t value)
    {
        store_pa(a, value);
        a.op8(0x85, ZP_PA);
    }
    void talk_mode_atn()
    {
        talker_pa(TALK_ATN);
        a.lda_imm(DDRA_TALK);
        a.sta_abs(DDRA);
        a.lda_imm(0xff);
        a.sta_abs(DDRB);
    }
    void send(uint8_t byte)
    {
        a.lda_imm(byte);
        a.jsr("send");
    }
    void atn_off()
    {
        talker_pa(TALK);
        if (settle)
            a.jsr("settle");
    }
    void atn_on() { talker_pa(TALK_ATN); }
    // The name's last byte goes with EOI, as the listener expects.
    void text(const std::string &t)
    {
        for (size_t i = 0; i < t.size(); i++) {
            a.lda_imm(static_cast<uint8_t>(t[i]));
            a.jsr(i + 1 == t.size() ? "send_eoi" : "send");
        }
    }
    void open(uint8_t channel, const std::string &name)
    {
        atn_on();
        send(static_cast<uint8_t>(0x20 | unit));
        send(static_cast<uint8_t>(0xf0 | channel));
        atn_off();
        text(name);
        atn_on();
        send(0x3f);
        atn_off();
    }
    void close(uint8_t channel)
    {
        atn_on();
        send(static_cast<uint8_t>(0x20 | unit));
        send(static_cast<uint8_t>(0xe0 | channel));
        send(0x3f);
        atn_off();
    }
    // TALK, the channel, then listen to the bytes up to EOI and UNTALK.
    void read(uint8_t channel)
    {
        atn_on();
        send(static_cast<uint8_t>(0x40 | unit));
        send(static_cast<uint8_t>(0x60 | channel));
        a.lda_imm(DDRA_LISTEN);
        a.sta_abs(DDRA);
        store_pa(a, LISTEN_ATN);
        a.lda_imm(0x00); // the data lines in
        a.sta_abs(DDRB);
        store_pa(a, LISTEN); // ATN off: the device turns talker
        if (settle)
            a.jsr("settle");
        a.jsr("receive");
        talk_mode_atn();
        send(0x5f);
        atn_off();
    }
    // LISTEN, the channel, the bytes of RAM at DATA_OUT, UNLISTEN.
    void write(uint8_t channel, int count)
    {
        atn_on();
        send(static_cast<uint8_t>(0x20 | unit));
        send(static_cast<uint8_t>(0x60 | channel));
        atn_off();
        a.ldx_imm(0);
        a.label("write_next");
        a.lda_absx(DATA_OUT);
        a.jsr("send");
        a.inx();
        a.op8(0xe0, static_cast<uint8_t>(count - 1)); // CPX #count-1
        a.bne("write_next");
        a.lda_absx(DATA_OUT);
        a.jsr("send_eoi");
        atn_on();
        send(0x3f);
        atn_off();
    }
    // OPEN with the name, the channel read to EOI, CLOSE.
    void read_file(uint8_t channel, const std::string &name)
    {
        open(channel, name);
        read(channel);
        close(channel);
    }
    // OPEN with the name, the bytes at DATA_OUT written, CLOSE.
    void write_file(uint8_t channel, const std::string &name, int count)
    {
        open(channel, name);
        write(channel, count);
        close(channel);
    }
    bool install()
    {
        beam_routine_end(a);
        emit_bus_routines(a);
        return beam_routine_install(a);
    }
};

// A program for a unit that runs its own DOS: the computer the talker,
// every release of ATN followed by the wait the DOS needs.
bus_program drive_program(uint8_t unit)
{
    bus_program p;
    p.unit = unit;
    p.settle = true;
    p.talk_mode_atn();
    p.atn_off();
    return p;
}

// The program started on line 10 and run for the cycles given, COUNT
// cleared for the bytes it receives.
void run_program(bus_program &p, uint32_t cycles)
{
    ASSERT_TRUE(p.install());
    beam_poke(COUNT, 0);
    beam_start_at(beam_clock_of(10, 2));
    beam_run(cycles);
}

uint32_t seconds(int count)
{
    return static_cast<uint32_t>(machine_timing.cycles_per_second * count);
}

// The interface cartridge, with a ROM of the test's, on a machine that
// keeps running when it comes.
void attach_interface(temp_dir &dir)
{
    resource_set("CartridgeReset", 0);
    std::string rom = dir.write("ieee488.bin", std::string(4096, '\xaa'));
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_IEEE488, rom.c_str()), 0);
}

std::string received(void)
{
    std::string s;
    for (int i = 0; i < beam_peek(COUNT); i++)
        s += static_cast<char>(beam_peek(static_cast<uint16_t>(DATA_IN + i)));
    return s;
}

struct ieee488_program : ::testing::Test {
    temp_dir dir;
    std::string disk;

    void SetUp() override
    {
        QARN_REQUIRE_TESTDATA(roms, "roms/C64");
        ASSERT_TRUE(beam_machine_ready());
        resource_set("VirtualDevices", 1);
        ASSERT_NO_FATAL_FAILURE(attach_interface(dir));
        d64_image d = d64_formatted("IEEE DISK", "I8");
        d64_add_file(d, "DATA", 0x81, std::vector<uint8_t>{'O', 'N', 'E', ' ', 'T', 'W', 'O'});
        disk = dir.write("ieee.d64", std::string(d.bytes.begin(), d.bytes.end()));
        logged_attach();
    }
    void logged_attach()
    {
        testing::internal::CaptureStderr();
        int rc = attach_image_to_unit(10, disk.c_str());
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(rc, 0);
    }
    void TearDown() override
    {
        testing::internal::CaptureStderr();
        attach_detach_unit_image(10);
        cartridge_detach_current();
        testing::internal::GetCapturedStderr();
        resource_set("CartridgeReset", 1);
    }
    void run(bus_program &p) { run_program(p, machine_timing.cycles_per_frame * 3); }
};

TEST_F(ieee488_program, the_directory_of_unit_10_comes_over_the_bus)
{
    bus_program p;
    p.talk_mode_atn();
    p.atn_off();
    p.read_file(0, "$");
    run(p);
    std::string listing = received();
    ASSERT_GT(listing.size(), 32u);
    EXPECT_EQ(listing.substr(0, 2), std::string("\x01\x04", 2)) << "the listing's load address";
    EXPECT_NE(listing.find("IEEE DISK"), std::string::npos);
    EXPECT_NE(listing.find("\"DATA\""), std::string::npos);
    EXPECT_NE(listing.find("BLOCKS FREE"), std::string::npos);
    EXPECT_EQ(ieee488_vdev_state, IEEE488_WAIT_ATN);
}

TEST_F(ieee488_program, a_file_is_read_and_one_is_saved_into_the_image)
{
    const std::string saved = "SAVED OVER IEEE-488";
    for (size_t i = 0; i < saved.size(); i++)
        mem_main_ram[DATA_OUT + i] = static_cast<uint8_t>(saved[i]);
    bus_program p;
    p.talk_mode_atn();
    p.atn_off();
    p.read_file(2, "DATA,S,R");
    p.write_file(3, "NEW,S,W", static_cast<int>(saved.size()));
    run(p);
    EXPECT_EQ(received(), "ONE TWO");
    std::vector<uint8_t> bytes = disk_file_bytes(disk);
    disk_entry e = disk_find(DISK_D64, bytes, "NEW");
    ASSERT_EQ(e.type, 0x81);
    disk_chain c = disk_read_chain(DISK_D64, bytes, e.track, e.sector);
    EXPECT_TRUE(c.valid);
    EXPECT_EQ(std::string(c.data.begin(), c.data.end()), saved);
}

// The drives running their own DOS on the bus. They need the drive units'
// processors, which the serial-bus drive work brings: until the units have
// started, these cases skip.
struct true_drive_case {
    const char *name;
    int type;
    const char *rom;     // file under roms/DRIVES
    int image_type;      // of unit 8's image (and unit 9's for a dual drive)
    const disk_geometry *layout; // of that image, for the test's reader
    bool second_drive;   // a dual drive: unit 9's image is its drive 1
};

const true_drive_case true_drive_cases[] = {
    {"drive_2031", DRIVE_TYPE_2031, "dos2031", DISK_IMAGE_TYPE_D64, &DISK_D64, false},
    {"drive_4040", DRIVE_TYPE_4040, "dos4040", DISK_IMAGE_TYPE_D64, &DISK_D64, true},
    {"drive_8050", DRIVE_TYPE_8050, "dos1001", DISK_IMAGE_TYPE_D80, &DISK_D80, false},
    {"drive_8250", DRIVE_TYPE_8250, "dos1001", DISK_IMAGE_TYPE_D82, &DISK_D82, false},
};

struct ieee488_true_drive : ::testing::TestWithParam<true_drive_case> {
    temp_dir dir;

    void TearDown() override
    {
        testing::internal::CaptureStderr();
        attach_detach_unit_image(8);
        attach_detach_unit_image(9);
        resource_set("Drive8Type", DRIVE_TYPE_1541);
        resource_set("Drive9Type", 0);
        cartridge_detach_current();
        testing::internal::GetCapturedStderr();
        resource_set("CartridgeReset", 1);
    }
    std::string disk(const std::string &name, int type, const std::string &title)
    {
        if (type == DISK_IMAGE_TYPE_D64) {
            d64_image d = d64_formatted(title, "T8");
            return dir.write(name, std::string(d.bytes.begin(), d.bytes.end()));
        }
        std::string path = dir.file(name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(vdrive_format_image_file(path.c_str(), (title + ",T8").c_str(), type), 0);
        testing::internal::GetCapturedStderr();
        return path;
    }

    // What a restore must bring back of unit 8.
    struct unit_state {
        std::vector<uint8_t> ram;
        cpu6510_registers regs;
        std::vector<uint8_t> chips;
        int fdc_state, fdc_track;
    };
    static unit_state unit_8_state(unsigned ram_size)
    {
        const drivecpu_state &c = drivecpu_units[0];
        unit_state u{std::vector<uint8_t>(c.ram, c.ram + ram_size), c.regs, {}, fdc_units[0].state,
                     fdc_units[0].last_track};
        if (drive_units[0].type == DRIVE_TYPE_2031) {
            u.chips.assign(c.via1d2031.regs, c.via1d2031.regs + 16);
        } else {
            u.chips.assign(c.riot1.regs, c.riot1.regs + 4);
            u.chips.insert(u.chips.end(), c.riot2.regs, c.riot2.regs + 4);
        }
        return u;
    }
    // A snapshot of the running machine, the unit's RAM and chips trampled,
    // the snapshot loaded: the unit is as it was. A mark in the dual
    // drives' page at $5000 (RAM $1100-$11FF) shows that page comes back too.
    void expect_snapshot_round_trip(unsigned ram_size)
    {
        drivecpu_state &c = drivecpu_units[0];
        if (ram_size > 0x1100)
            c.ram[0x1150] = 0x5a;
        std::string file = dir.file("drive.qsf");
        testing::internal::CaptureStderr();
        int saved = machine_save_snapshot(file.c_str(), 0, 0, 0);
        // Saving brought the unit up to the machine's clock.
        unit_state before = unit_8_state(ram_size);
        std::memset(c.ram, 0xee, ram_size);
        c.regs.pc = 0x1234;
        c.riot2.regs[RIOT_DDRA] = 0x55;
        c.riot1.regs[RIOT_DDRB] = 0x55;
        c.via1d2031.regs[VIA_DDRB] = 0x55;
        fdc_units[0].last_track = 77;
        int rc = machine_load_snapshot(file.c_str(), 0);
        std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(saved, 0) << log;
        ASSERT_EQ(rc, 0) << log;
        unit_state after = unit_8_state(ram_size);
        EXPECT_EQ(after.ram, before.ram);
        EXPECT_EQ(after.regs.pc, before.regs.pc);
        EXPECT_EQ(after.regs.sp, before.regs.sp);
        EXPECT_EQ(after.regs.a, before.regs.a);
        EXPECT_EQ(after.chips, before.chips);
        if (drive_units[0].type != DRIVE_TYPE_2031) {
            EXPECT_EQ(after.fdc_state, before.fdc_state);
            EXPECT_EQ(after.fdc_track, before.fdc_track);
        }
        EXPECT_TRUE(drive_units[0].enable);
    }
};

TEST_P(ieee488_true_drive, unit_8_lists_its_directory_and_keeps_a_saved_file)
{
    const true_drive_case &k = GetParam();
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    QARN_REQUIRE_TESTDATA(dos, std::string("roms/DRIVES/") + k.rom);
    ASSERT_TRUE(beam_machine_ready());
    if (!drive_started)
        GTEST_SKIP() << "the drive units' processors are not built on this branch";
    ASSERT_NO_FATAL_FAILURE(attach_interface(dir));
    ASSERT_EQ(machine_bus_capabilities(), 3);
    resource_set(k.type == DRIVE_TYPE_2031 ? "DosName2031" : k.type == DRIVE_TYPE_4040 ? "DosName4040"
                                                                                      : "DosName1001",
                 dos.c_str());
    resource_set("DriveTrueEmulation", 1);
    ASSERT_EQ(resource_set("Drive8Type", k.type), 0);
    ASSERT_TRUE(drive_units[0].enable);
    std::string image = disk("unit8.img", k.image_type, "UNIT EIGHT");
    testing::internal::CaptureStderr();
    ASSERT_EQ(attach_image_to_unit(8, image.c_str()), 0);
    if (k.second_drive)
        attach_image_to_unit(9, disk("unit9.d64", DISK_IMAGE_TYPE_D64, "DRIVE ONE").c_str());
    testing::internal::GetCapturedStderr();
    // The DOS starts and finds its disks.
    beam_run(seconds(3));

    const std::string saved = "KEPT BY THE DRIVE";
    for (size_t i = 0; i < saved.size(); i++)
        mem_main_ram[DATA_OUT + i] = static_cast<uint8_t>(saved[i]);
    bus_program p = drive_program(8);
    p.write_file(3, "0:NEW,S,W", static_cast<int>(saved.size()));
    p.read_file(0, "$0");
    ASSERT_NO_FATAL_FAILURE(run_program(p, seconds(10)));
    std::string listing = received();
    EXPECT_NE(listing.find("UNIT EIGHT"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\"NEW\""), std::string::npos) << listing;
    if (k.second_drive) {
        // Drive 1 of the dual drive is unit 9's image.
        bus_program q = drive_program(8);
        q.read_file(0, "$1");
        ASSERT_NO_FATAL_FAILURE(run_program(q, seconds(5)));
        std::string second = received();
        EXPECT_NE(second.find("DRIVE ONE"), std::string::npos) << second;
    }
    if (k.type == DRIVE_TYPE_2031 || k.type == DRIVE_TYPE_4040)
        expect_snapshot_round_trip(k.type == DRIVE_TYPE_2031 ? 0x800 : 0x1200);
    testing::internal::CaptureStderr();
    attach_detach_unit_image(8);
    testing::internal::GetCapturedStderr();
    std::vector<uint8_t> bytes = disk_file_bytes(image);
    disk_entry e = disk_find(*k.layout, bytes, "NEW");
    ASSERT_EQ(e.type, 0x81);
    disk_chain c = disk_read_chain(*k.layout, bytes, e.track, e.sector);
    EXPECT_TRUE(c.valid);
    EXPECT_EQ(std::string(c.data.begin(), c.data.end()), saved);
}

// Two 2031s, on units 8 and 9, each answering for its own disk.
struct ieee488_two_2031s : ieee488_true_drive {};

TEST_F(ieee488_two_2031s, each_unit_lists_its_own_disk)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    QARN_REQUIRE_TESTDATA(dos, "roms/DRIVES/dos2031");
    ASSERT_TRUE(beam_machine_ready());
    if (!drive_started)
        GTEST_SKIP() << "the drive units' processors are not built on this branch";
    ASSERT_NO_FATAL_FAILURE(attach_interface(dir));
    resource_set("DosName2031", dos.c_str());
    resource_set("DriveTrueEmulation", 1);
    ASSERT_EQ(resource_set("Drive8Type", DRIVE_TYPE_2031), 0);
    ASSERT_EQ(resource_set("Drive9Type", DRIVE_TYPE_2031), 0);
    ASSERT_TRUE(drive_units[0].enable && drive_units[1].enable);
    testing::internal::CaptureStderr();
    ASSERT_EQ(attach_image_to_unit(8, disk("unit8.d64", DISK_IMAGE_TYPE_D64, "UNIT EIGHT").c_str()), 0);
    ASSERT_EQ(attach_image_to_unit(9, disk("unit9.d64", DISK_IMAGE_TYPE_D64, "UNIT NINE").c_str()), 0);
    testing::internal::GetCapturedStderr();
    beam_run(seconds(3));
    for (uint8_t unit : {9, 8}) {
        SCOPED_TRACE(unit);
        bus_program p = drive_program(unit);
        p.read_file(0, "$0");
        ASSERT_NO_FATAL_FAILURE(run_program(p, seconds(5)));
        std::string listing = received();
        EXPECT_NE(listing.find(unit == 8 ? "UNIT EIGHT" : "UNIT NINE"), std::string::npos) << listing;
        EXPECT_EQ(listing.find(unit == 8 ? "UNIT NINE" : "UNIT EIGHT"), std::string::npos) << listing;
    }
}

INSTANTIATE_TEST_SUITE_P(types, ieee488_true_drive, ::testing::ValuesIn(true_drive_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// Bad input with the IEEE-488 drives on the running machine: each case
// ends with a message, the machine running on and the image untouched.
struct ieee488_bad_input : ::testing::Test {
    temp_dir dir;

    void SetUp() override
    {
        QARN_REQUIRE_TESTDATA(roms, "roms/C64");
        QARN_REQUIRE_TESTDATA(dos, "roms/DRIVES/dos1001");
        ASSERT_TRUE(beam_machine_ready());
        if (!drive_started)
            GTEST_SKIP() << "the drive units' processors are not built on this branch";
        ASSERT_NO_FATAL_FAILURE(attach_interface(dir));
        resource_set("DosName1001", dos.c_str());
        resource_set("DriveTrueEmulation", 1);
    }
    void TearDown() override
    {
        testing::internal::CaptureStderr();
        attach_detach_unit_image(8);
        resource_set("Drive8Type", DRIVE_TYPE_1541);
        resource_set("Drive9Type", 0);
        cartridge_detach_current();
        testing::internal::GetCapturedStderr();
        resource_set("CartridgeReset", 1);
    }
    static std::string file_bytes(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // What the machine's log gained while `work` ran.
    template <typename F> static std::string logged(F work)
    {
        std::string log = test_machine_home_file("qarn.log");
        size_t before = file_bytes(log).size();
        testing::internal::CaptureStderr();
        work();
        testing::internal::GetCapturedStderr();
        std::string after = file_bytes(log);
        return before <= after.size() ? after.substr(before) : std::string();
    }
};

// A D64 in an 8050 and a D80 in a 2031: the drive's controller refuses the
// image (the virtual drive alone takes it) and writes nothing into it when
// a file is opened for writing; the directory asked for after it gets the
// DOS's error on its error channel.
TEST_F(ieee488_bad_input, an_image_of_the_wrong_kind_is_refused_and_left_alone)
{
    struct wrong_kind {
        int drive_type;
        int image_type;
    };
    QARN_REQUIRE_TESTDATA(dos2031, "roms/DRIVES/dos2031");
    resource_set("DosName2031", dos2031.c_str());
    for (wrong_kind w : {wrong_kind{DRIVE_TYPE_8050, DISK_IMAGE_TYPE_D64},
                         wrong_kind{DRIVE_TYPE_2031, DISK_IMAGE_TYPE_D80}}) {
        SCOPED_TRACE(w.drive_type);
        ASSERT_EQ(resource_set("Drive8Type", w.drive_type), 0);
        ASSERT_TRUE(drive_units[0].enable);
        std::string path = dir.file("wrong.img");
        testing::internal::CaptureStderr();
        ASSERT_EQ(vdrive_format_image_file(path.c_str(), "WRONG KIND,WK", w.image_type), 0);
        testing::internal::GetCapturedStderr();
        std::string before = file_bytes(path);
        // The virtual drive still takes it; the drive's controller does not.
        testing::internal::CaptureStderr();
        attach_image_to_unit(8, path.c_str());
        testing::internal::GetCapturedStderr();
        beam_run(seconds(2));

        // No data is sent to the file: a listener with nothing to write
        // to holds the talker until ATN, and the program has no timeout.
        bus_program p = drive_program(8);
        p.open(3, "0:NEW,S,W");
        p.close(3);
        p.open(0, "$0");
        p.close(0);
        p.read(15); // the drive's error channel
        ASSERT_NO_FATAL_FAILURE(run_program(p, seconds(6)));
        std::string status = received();
        EXPECT_GE(status.size(), 3u);
        EXPECT_NE(status.substr(0, 3), "00,") << "the drive reports the missing disk: " << status;
        testing::internal::CaptureStderr();
        attach_detach_unit_image(8);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(file_bytes(path), before);
        beam_machine_ready();
    }
}

// The unit goes while it holds NRFD and NDAC under ATN: its lines are let
// go, and the computer's program is not left waiting on a unit not there.
TEST_F(ieee488_bad_input, a_unit_switched_mid_handshake_lets_go_of_the_bus)
{
    ASSERT_EQ(resource_set("Drive8Type", DRIVE_TYPE_8050), 0);
    ASSERT_TRUE(drive_units[0].enable);
    beam_run(seconds(2));
    // ATN asserted, LISTEN 8 on the lines with DAV low: the unit takes it
    // and holds NRFD while it works on it; the program stops there.
    bus_program p;
    p.unit = 8;
    p.talk_mode_atn();
    p.a.lda_imm(static_cast<uint8_t>(~0x28));
    p.a.sta_abs(PRB);
    store_pa(p.a, TALK_ATN & 0xef);
    ASSERT_TRUE(p.install());
    beam_start_at(beam_clock_of(10, 2));
    beam_run(machine_timing.cycles_per_frame);
    ieee488_run_drives(maincpu_clock);
    EXPECT_NE(ieee488_bus.ndac_line | ieee488_bus.nrfd_line, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(resource_set("Drive8Type", DRIVE_TYPE_NONE), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(drive_units[0].enable);
    EXPECT_EQ((ieee488_bus.ndac_line | ieee488_bus.nrfd_line | ieee488_bus.dav_line |
               ieee488_bus.eoi_line) & IEEE488_OWNER_UNIT8, 0);
    EXPECT_EQ(ieee488_bus.drv0_bus, 0xff);
    beam_run(machine_timing.cycles_per_frame);
    // The computer lets go too: the bus is quiet.
    cart_tpi_store(0xdf00, 0xff);
    EXPECT_EQ(ieee488_bus.atn_line | ieee488_bus.ndac_line | ieee488_bus.nrfd_line, 0);
}

// No ROM for the model: its message, the unit stays with the virtual drive.
TEST_F(ieee488_bad_input, a_missing_rom_leaves_the_unit_to_the_virtual_drive)
{
    std::string missing = dir.file("no-such-dos4040");
    int rc = 0;
    std::string log = logged([&] {
        resource_set("DosName4040", missing.c_str());
        rc = resource_set("Drive8Type", DRIVE_TYPE_4040);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_NE(log.find("4040 ROM image not found.  Hardware-level 4040 emulation is not available."),
              std::string::npos)
        << log;
    EXPECT_FALSE(drive_units[0].enable);
    beam_run(machine_timing.cycles_per_frame * 5);
    QARN_REQUIRE_TESTDATA(dos4040, "roms/DRIVES/dos4040");
    testing::internal::CaptureStderr();
    resource_set("DosName4040", dos4040.c_str());
    testing::internal::GetCapturedStderr();
}

} // namespace
