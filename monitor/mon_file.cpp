// mon_file.cpp - load, save and verify memory as files of the host (device
// 0) or of the virtual drives of units 8-11; sectors and DOS commands of
// unit 8's disk.

#include "monitor/mon_file.h"

#include <cstdio>
#include <cstring>

#include "core/charset.h"
#include "core/heap_string.h"
#include "machine/c64mem.h"
#include "media/attach.h"
#include "media/diskimage.h"
#include "media/vdrive.h"
#include "media/vdrive_command.h"
#include "media/vdrive_iec.h"

namespace {

// Moves bytes between monitor memory and files, with one small handle hiding whether a file is on
// the host or on a virtual drive, so load and save each need a single loop. Unless raw is set, a
// file starts with a two-byte address, low byte first, which save writes and load consumes. Sector
// transfers and DOS commands do not use the handle; they go straight to the drive of unit 8.
// Failures are reported as monitor text, not returned to the caller.
constexpr uint16_t BASIC_PROGRAM_START = 0x0801;

// A file the monitor reads or writes: a host file or a virtual drive's
// channel.
struct mon_file {
    // After a successful open exactly one of host and vdrive is set, and read, write and close
    // choose their path by testing host first. The secondary address matters only for a drive.
    FILE *host;
    vdrive_unit *vdrive;
    unsigned secondary;
};

// Failure normally leaves both pointers null. The exception is a drive that refuses the channel:
// vdrive then stays set, which tells the caller to close that channel.
bool mon_file_open(mon_file *f, const char *name, int device, int write)
{
    *f = mon_file{};
    if (device == 0) {
        f->host = fopen(name, write ? "wb" : "rb");
        return f->host != nullptr;
    }
    if (device < 8 || device > 11)
        return false;
    vdrive_unit *vdrive = attach_unit_vdrive(device);
    if (vdrive == nullptr)
        return false;
    f->vdrive = vdrive;
    // These are the secondary addresses the Kernal uses: 0 for loading and 1 for saving.
    f->secondary = write ? 1 : 0;
    // The drive's names are PETSCII, as the Kernal sends them.
    char *petscii = petscii_convert_string(string_dup(name), PETSCII_FROM_ASCII);
    int result = vdrive_channel_open(vdrive, petscii, static_cast<int>(strlen(petscii)), f->secondary);
    heap_free(petscii);
    return result == 0;
}

// 0 with a byte, -1 at the end.
int mon_file_read(mon_file *f, uint8_t *byte)
{
    if (f->host != nullptr) {
        // The result is kept as an int so that a data byte of $FF is not mistaken for EOF.
        int c = fgetc(f->host);
        if (c == EOF)
            return -1;
        *byte = static_cast<uint8_t>(c);
        return 0;
    }
    // Any nonzero status becomes -1, so the caller's loop ends on an error just as it does at the
    // end of the file.
    return vdrive_channel_read(f->vdrive, byte, f->secondary) == 0 ? 0 : -1;
}

int mon_file_write(mon_file *f, uint8_t byte)
{
    if (f->host != nullptr)
        return fputc(byte, f->host) == EOF ? -1 : 0;
    return vdrive_channel_write(f->vdrive, byte, f->secondary) == 0 ? 0 : -1;
}

int mon_file_close(mon_file *f)
{
    // Closing a host file flushes its buffered bytes, so a full disk may show up only here; save
    // therefore counts this result too. A drive channel's close always reports success.
    if (f->host != nullptr)
        return fclose(f->host) == 0 ? 0 : -1;
    if (f->vdrive != nullptr)
        vdrive_channel_close(f->vdrive, f->secondary);
    return 0;
}

} // namespace

void mon_file_load(const char *file_name, int device, mon_space_addr address, int raw)
{
    mon_file f;
    if (!mon_file_open(&f, file_name, device, 0)) {
        if (f.vdrive != nullptr)
            vdrive_channel_close(f.vdrive, f.secondary);
        mon_printf("Cannot open %s.\n", file_name);
        return;
    }
    uint8_t lo = 0, hi = 0;
    int have_address = 0;
    // The two address bytes are read even when the caller gave an address; otherwise they would be
    // loaded as data. A file too short to hold them leaves have_address at 0.
    if (!raw)
        have_address = mon_file_read(&f, &lo) == 0 && mon_file_read(&f, &hi) == 0;
    int basic = 0;
    // A given address wins over the one in the file. A raw file has none of its own, so without a
    // given address the load is refused and the file closed.
    if (mon_addr_given(address)) {
        mon_addr_default_space(&address);
    } else if (raw) {
        mon_printf("No LOAD address given.\n");
        mon_file_close(&f);
        return;
    } else {
        uint16_t at = static_cast<uint16_t>(lo | (hi << 8));
        // A BASIC program goes to where BASIC starts now; machine code at
        // other addresses ending in $01 stays where it belongs.
        if (have_address && at == BASIC_PROGRAM_START) {
            // A header of 01 08 means $0801 and is replaced by the current start of BASIC, while
            // 00 C0 means $C000 and is kept.
            uint16_t start = 0, end = 0;
            mem_basic_pointers_get(&start, &end);
            at = start;
            basic = 1;
        }
        address = mon_addr_make(MON_MEMSPACE_COMPUTER, at);
    }
    mon_printf("Loading %s", file_name);
    mon_printf(" from %04X\n", mon_addr_location(address));
    int space = mon_addr_space(address);
    mon_space_addr p = address;
    int count = 0;
    uint8_t byte;
    // Bytes go to memory as they arrive, so what was read before an error stays written.
    while (mon_file_read(&f, &byte) == 0) {
        mon_mem_write(space, mon_addr_location(p), byte);
        mon_addr_advance(&p, 1);
        count++;
    }
    mon_printf("%x bytes\n", count);
    // Only a program moved to the BASIC start updates the pointers, and the end is the address
    // after its last byte: 100 bytes at $0801 give $0865.
    if (basic)
        mem_basic_pointers_set(mon_addr_location(address), static_cast<uint16_t>(mon_addr_location(address) + count));
    mon_file_close(&f);
}

void mon_file_save(const char *file_name, int device, mon_space_addr start, mon_space_addr end, int raw)
{
    // The range is checked before the file is opened, because opening a host file for writing
    // empties an existing one.
    int length = mon_range_resolve(&start, &end, 1, 0);
    if (length < 0) {
        mon_printf("Invalid range.\n");
        return;
    }
    if (mon_addr_location(end) < mon_addr_location(start)) {
        mon_printf("Start address must be below end address.\n");
        return;
    }
    mon_file f;
    if (!mon_file_open(&f, file_name, device, 1)) {
        if (f.vdrive != nullptr)
            vdrive_channel_close(f.vdrive, f.secondary);
        mon_printf("Cannot open %s.\n", file_name);
        return;
    }
    printf("Saving file `%s'...\n", file_name);
    fflush(stdout);
    int space = mon_addr_space(start);
    uint16_t s = mon_addr_location(start);
    int failed = 0;
    // The first cast keeps the low byte, so $C000 is written as 00 C0. The second write is skipped
    // if the first fails.
    if (!raw)
        failed = mon_file_write(&f, static_cast<uint8_t>(s)) != 0 || mon_file_write(&f, static_cast<uint8_t>(s >> 8)) != 0;
    for (int i = 0; i < length && !failed; i++)
        failed = mon_file_write(&f, mon_mem_read(space, static_cast<uint16_t>(s + i))) != 0;
    // The close runs even after a failed write, so the file or channel is not left open.
    if (mon_file_close(&f) != 0)
        failed = 1;
    if (failed)
        mon_printf("Saving for `%s' failed.\n", file_name);
}

void mon_file_verify(const char *file_name, int device, mon_space_addr address)
{
    mon_addr_default_space(&address);
    mon_printf("Verify file %s at address $%04x\n", file_name, mon_addr_location(address));
}

void mon_disk_block(int write, int track, int sector, mon_space_addr address)
{
    mon_addr_default_space(&address);
    vdrive_unit *vdrive = attach_unit_vdrive(8);
    // A drive can exist without a disk in it, so the image is tested as well.
    if (vdrive == nullptr || vdrive->image == nullptr) {
        mon_printf("No disk attached\n");
        return;
    }
    uint8_t buffer[256];
    int space = mon_addr_space(address);
    uint16_t at = mon_addr_location(address);
    if (write) {
        // The whole sector is gathered before the image is touched; addresses past $FFFF wrap to
        // 0.
        for (int i = 0; i < 256; i++)
            buffer[i] = mon_mem_read(space, static_cast<uint16_t>(at + i));
        if (disk_image_put_sector(vdrive->image, buffer, track, sector) != 0)
            mon_printf("Error writing track %d sector %d\n", track, sector);
        else
            mon_printf("Write data from address $%04x to track %d sector %d\n", at, track, sector);
        return;
    }
    // A sector that cannot be read (a drive error code as well as a host
    // failure) is reported; its buffer is not shown.
    if (disk_image_get_sector(vdrive->image, buffer, track, sector) != 0) {
        mon_printf("Error reading track %d sector %d\n", track, sector);
        return;
    }
    // With an address the sector goes to memory; without one it is only printed.
    if (mon_addr_given(address)) {
        for (int i = 0; i < 256; i++)
            mon_mem_write(space, static_cast<uint16_t>(at + i), buffer[i]);
        mon_printf("Read track %d sector %d into address $%04x\n", track, sector, at);
        return;
    }
    for (int line = 0; line < 16; line++) {
        // The line starts with the offset within the sector, so the fourth line shows 0030. An
        // extra blank precedes each group of four bytes.
        mon_printf(">%04x", line * 16);
        for (int i = 0; i < 16; i++) {
            if (i % 4 == 0)
                mon_printf(" ");
            mon_printf(" %02x", buffer[line * 16 + i]);
        }
        mon_printf("\n");
    }
}

void mon_disk_command(const char *text)
{
    vdrive_unit *vdrive = attach_unit_vdrive(8);
    if (vdrive == nullptr)
        return;
    // The command is converted on a copy, which is freed after the run; its length excludes the
    // terminator. Without a drive nothing happens, and the drive's answer is not printed here.
    char *petscii = petscii_convert_string(string_dup(text), PETSCII_FROM_ASCII);
    vdrive_run_command(vdrive, reinterpret_cast<const uint8_t *>(petscii), static_cast<int>(strlen(petscii)));
    heap_free(petscii);
}
