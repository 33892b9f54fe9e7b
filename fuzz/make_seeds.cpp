// make_seeds.cpp - the binary seeds of the fuzz targets, made with the
// emulator's own writers (disk images formatted by the virtual drive, with
// files saved through it; snapshots through the snapshot writer; the
// Expert cartridge's CRT file; the tune player's o65 driver), the test
// suite's T64 and TAP builders, and small CRT and PSID files put together
// here byte by byte. Too large or too binary to keep in
// the repository, they are made fresh in the build:
//     qarn-fuzz-seeds <folder>    writes <folder>/<target>/<seed>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

#include "core/event.h"
#include "core/log.h"
#include "core/snapshot.h"
#include "machine/cart/cartridge.h"
#include "machine/cart/cartridge_crt.h"
#include "machine/psid.h"
#include "media/diskimage.h"
#include "media/vdrive.h"
#include "media/vdrive_iec.h"
#include "support/tape_image.h"

namespace {

std::string seeds_root;
int seeds_failed = 0;

std::string seeds_path(const char *target, const char *name)
{
    std::string dir = seeds_root + "/" + target;
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        seeds_failed = 1;
    return dir + "/" + name;
}

void seeds_check(int ok, const std::string &what)
{
    if (!ok) {
        fprintf(stderr, "qarn-fuzz-seeds: cannot make %s\n", what.c_str());
        seeds_failed = 1;
    }
}

void seeds_write(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *file = fopen(path.c_str(), "wb");
    bool ok = file != nullptr && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = file != nullptr && fclose(file) == 0 && ok;
    seeds_check(ok, path);
}

std::vector<uint8_t> seeds_read(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    int c;
    while ((c = fgetc(file)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    fclose(file);
    return bytes;
}

// A formatted disk with a program and a sequential file saved on it.
void seeds_disk(const char *name, int type)
{
    std::string path = seeds_path("disk_image", name);
    if (vdrive_format_image_file(path.c_str(), "FUZZ DISK,QF", type) < 0) {
        seeds_check(0, path);
        return;
    }
    vdrive_unit *vdrive = vdrive_internal_open_image(path.c_str(), VDRIVE_INTERNAL_UNIT, 0);
    seeds_check(vdrive != nullptr, path);
    if (vdrive == nullptr)
        return;
    const struct {
        const char *name;
        int length;
    } files[] = {{"HELLO,P,W", 600}, {"NOTES,S,W", 40}};
    for (unsigned f = 0; f < 2; f++) {
        unsigned secondary = 1 + f;
        vdrive_channel_open(vdrive, files[f].name, static_cast<int>(strlen(files[f].name)),
                            secondary);
        for (int i = 0; i < files[f].length; i++)
            vdrive_channel_write(vdrive, static_cast<uint8_t>(i == 0 ? 0x01 : i == 1 ? 0x08 : i),
                                 secondary);
        vdrive_channel_close(vdrive, secondary);
    }
    seeds_check(vdrive_internal_close_image(vdrive) == 0, path);
}

// The D64 above with its error bytes: a few blocks marked bad.
void seeds_disk_with_errors(void)
{
    std::vector<uint8_t> bytes = seeds_read(seeds_path("disk_image", "formatted.d64"));
    if (bytes.size() != 174848)
        return;
    std::vector<uint8_t> errors(683, 1);
    errors[20] = 5;  // 1/20: data block checksum
    errors[400] = 2; // header block not found
    bytes.insert(bytes.end(), errors.begin(), errors.end());
    seeds_write(seeds_path("disk_image", "errors.d64"), bytes);
}

// The processor's module as the machine writes it, and a module of
// another chip after it.
void seeds_snapshot(void)
{
    std::string path = seeds_path("snapshot", "machine.qsf");
    snapshot_file *file = snapshot_file_create(path.c_str(), 2, 0, "C64");
    seeds_check(file != nullptr, path);
    if (file == nullptr)
        return;
    snapshot_module *m = snapshot_module_start(file, "MAINCPU", 1, 1);
    const uint8_t registers[4] = {0x12, 0x34, 0x56, 0xf8};
    const uint32_t interrupt_words[7] = {100, 0, 0, 0, 1, 0, 0};
    snapshot_put_dword(m, 123456);
    snapshot_put_bytes(m, registers, 4);
    snapshot_put_word(m, 0xe5cd);
    snapshot_put_byte(m, 0x24);
    snapshot_put_dword(m, 0xa9);
    snapshot_put_dwords(m, interrupt_words, 7);
    snapshot_module_finish(m);
    m = snapshot_module_start(file, "CIA1", 2, 2);
    for (int i = 0; i < 16; i++)
        snapshot_put_byte(m, static_cast<uint8_t>(i * 17));
    snapshot_put_word(m, 0xffff);
    snapshot_module_finish(m);
    seeds_check(snapshot_file_close(file) == 0, path);
}

// An end snapshot's event list: the start information, one event of each
// kind, the end.
void seeds_events(void)
{
    std::string path = seeds_path("event", "recording.qsf");
    snapshot_file *file = snapshot_file_create(path.c_str(), 2, 0, "C64");
    seeds_check(file != nullptr, path);
    if (file == nullptr)
        return;
    snapshot_module *m = snapshot_module_start(file, "EVENT", 0, 0);
    auto entry = [&m](uint32_t type, uint32_t clock, std::vector<uint8_t> payload) {
        snapshot_put_dword(m, type);
        snapshot_put_dword(m, clock);
        snapshot_put_dword(m, static_cast<uint32_t>(payload.size()));
        if (!payload.empty())
            snapshot_put_bytes(m, payload.data(), static_cast<unsigned>(payload.size()));
    };
    entry(EVENT_INITIAL, 0, {EVENT_START_MODE_RESET});
    std::vector<uint8_t> matrix(EVENT_KEYBOARD_MATRIX_SIZE, 0);
    matrix[4] = 0x02;
    entry(EVENT_KEYBOARD_MATRIX, 1000, matrix);
    entry(EVENT_KEYBOARD_RESTORE, 2000, {1, 0, 0, 0});
    entry(EVENT_JOYSTICK_VALUE, 3000, {0, 0x10, 0});
    entry(EVENT_DATASETTE, 4000, {1, 0, 0, 0});
    entry(EVENT_LIST_END, 5000, {});
    snapshot_module_finish(m);
    seeds_check(snapshot_file_close(file) == 0, path);

    // A recording started from a snapshot file names it.
    path = seeds_path("event", "from-snapshot.qsf");
    file = snapshot_file_create(path.c_str(), 2, 0, "C64");
    seeds_check(file != nullptr, path);
    if (file == nullptr)
        return;
    m = snapshot_module_start(file, "EVENT", 0, 0);
    entry(EVENT_INITIAL, 0, {EVENT_START_MODE_FILE_SAVE, 's', '.', 'q', 's', 'f', 0});
    entry(EVENT_LIST_END, 10, {});
    snapshot_module_finish(m);
    seeds_check(snapshot_file_close(file) == 0, path);
}

void seeds_tapes(void)
{
    t64_test_image t64;
    t64.files.push_back({"HELLO", 0x0801, std::vector<uint8_t>(100, 0xea)});
    t64.files.push_back({"SECOND", 0xc000, std::vector<uint8_t>(40, 0x60)});
    t64.num_entries = 4;
    seeds_write(seeds_path("t64", "two-files.t64"), t64.bytes());

    tap_test_image tap;
    tap.pilot(1100);
    tap.sync();
    tap.header("HELLO", 0x0801, 0x0900);
    tap.pilot(1100);
    tap.sync();
    tap.header("SECOND", 0xc000, 0xc100);
    seeds_write(seeds_path("tap", "two-headers.tap"), tap.bytes());
    tap.version = 0;
    tap.pulses.push_back(0); // an overflow pulse
    seeds_write(seeds_path("tap", "version0.tap"), tap.bytes());
}

void seeds_gzip(const char *name, const std::vector<uint8_t> &bytes)
{
    std::string path = seeds_path("zfile", name);
    gzFile out = gzopen(path.c_str(), "wb9");
    bool ok = out != nullptr
           && gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size()))
                  == static_cast<int>(bytes.size());
    ok = out != nullptr && gzclose(out) == Z_OK && ok;
    seeds_check(ok, path);
}

void seeds_compressed(void)
{
    seeds_gzip("tape.t64.gz", seeds_read(seeds_path("t64", "two-files.t64")));
    seeds_gzip("disk.d64.gz", seeds_read(seeds_path("disk_image", "formatted.d64")));
    // A lynx archive's start: the BASIC loader, then the directory's size.
    std::vector<uint8_t> lynx = {0x01, 0x08, 0x5b, 0x08, 0x0a, 0x00, 0x97, 0x00, 0x00, 0x00, 13,
                                 ' ', '1', ' ', 13};
    seeds_write(seeds_path("zfile", "start.lnx"), lynx);
}

void seeds_put_be(std::vector<uint8_t> &bytes, size_t at, uint32_t value, int count)
{
    for (int i = 0; i < count; i++)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
}

// A CRT file of the hardware type with one CHIP packet per bank, each
// filled with its bank number.
std::vector<uint8_t> seeds_crt_bytes(int type, int banks, uint16_t load, uint16_t size)
{
    std::vector<uint8_t> file(64, 0);
    memcpy(file.data(), "C64 CARTRIDGE   ", 16);
    seeds_put_be(file, 16, 0x40, 4);
    file[20] = 1;
    seeds_put_be(file, 22, static_cast<uint32_t>(type), 2);
    file[24] = 1; // EXROM released: 8 KB at $8000
    memcpy(&file[32], "FUZZ", 4);
    for (int bank = 0; bank < banks; bank++) {
        std::vector<uint8_t> chip(16, 0);
        memcpy(chip.data(), "CHIP", 4);
        seeds_put_be(chip, 4, size + 16u, 4);
        seeds_put_be(chip, 10, static_cast<uint32_t>(bank), 2);
        seeds_put_be(chip, 12, load, 2);
        seeds_put_be(chip, 14, size, 2);
        chip.resize(16 + size, static_cast<uint8_t>(bank));
        file.insert(file.end(), chip.begin(), chip.end());
    }
    return file;
}

void seeds_cartridges(void)
{
    seeds_write(seeds_path("crt", "generic-8k.crt"), seeds_crt_bytes(CARTRIDGE_CRT, 1, 0x8000, 0x2000));
    seeds_write(seeds_path("crt", "action-replay.crt"),
                seeds_crt_bytes(CARTRIDGE_ACTION_REPLAY, 4, 0x8000, 0x2000));
    // The Expert's RAM as the port saves it, with a start address in it.
    memset(cartridge_roml_image, 0xea, 0x2000);
    cartridge_roml_image[0] = 0x09;
    cartridge_roml_image[1] = 0x80;
    std::string expert = seeds_path("crt", "expert.crt");
    seeds_check(crt_save_expert(expert.c_str()) == 0, expert);
    // A raw 8 KB image with a start address, picking the first raw kind.
    std::vector<uint8_t> raw(0x2002, 0xaa);
    raw[0] = 0x00;
    raw[1] = 0x80;
    raw.back() = 0;
    seeds_write(seeds_path("crt", "raw-8k.bin"), raw);
}

// A version 2 header and a tune that sets the volume once and flashes the
// border at each play call.
void seeds_tunes(void)
{
    const uint8_t tune[] = {0xa9, 0x0f, 0x8d, 0x18, 0xd4, 0x60, 0xee, 0x20, 0xd0, 0x60};
    std::vector<uint8_t> file(124, 0);
    memcpy(file.data(), "PSID", 4);
    seeds_put_be(file, 4, 2, 2);
    seeds_put_be(file, 6, 124, 2);
    seeds_put_be(file, 8, 0x1000, 2);
    seeds_put_be(file, 10, 0x1000, 2);
    seeds_put_be(file, 12, 0x1006, 2);
    seeds_put_be(file, 14, 3, 2);
    seeds_put_be(file, 16, 2, 2);
    seeds_put_be(file, 18, 2, 4); // tune 2 on the CIA timer
    memcpy(&file[22], "Fuzz Tune", 9);
    memcpy(&file[54], "QARN", 4);
    memcpy(&file[86], "2026", 4);
    seeds_put_be(file, 118, 0x14, 2); // PAL, 6581
    file.insert(file.end(), tune, tune + sizeof tune);
    seeds_write(seeds_path("psid", "v2.sid"), file);
    // The same as RSID with the load address in front of the data.
    std::vector<uint8_t> rsid = file;
    memcpy(rsid.data(), "RSID", 4);
    seeds_put_be(rsid, 8, 0, 2);
    seeds_put_be(rsid, 12, 0, 2);
    rsid.insert(rsid.begin() + 124, {0x00, 0x10});
    seeds_write(seeds_path("psid", "rsid.sid"), rsid);
    // The tune player's own driver: the relocator's input.
    seeds_write(seeds_path("o65", "driver.o65"),
                std::vector<uint8_t>(psid_driver_image, psid_driver_image + psid_driver_image_size));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: qarn-fuzz-seeds <folder>\n");
        return 2;
    }
    seeds_root = argv[1];
    if (mkdir(seeds_root.c_str(), 0755) != 0 && errno != EEXIST) {
        perror(seeds_root.c_str());
        return 1;
    }
    log_set_file_name("/dev/null", 0);
    log_start();
    disk_image_open_logs();
    vdrive_open_logs();
    seeds_disk("formatted.d64", DISK_IMAGE_TYPE_D64);
    seeds_disk("formatted.d71", DISK_IMAGE_TYPE_D71);
    seeds_disk("formatted.d81", DISK_IMAGE_TYPE_D81);
    seeds_disk("formatted.g64", DISK_IMAGE_TYPE_G64);
    seeds_disk_with_errors();
    seeds_snapshot();
    seeds_events();
    seeds_tapes();
    seeds_compressed();
    seeds_cartridges();
    seeds_tunes();
    return seeds_failed;
}
