// drive_chip_fixture.h - a drive unit's processor record prepared as the
// drive layer prepares it, for testing the chips of one unit without its
// processor: the unit's clock (moved by the test), its own scheduler,
// interrupt state and clock guard, and page tables with the 8 KB of RAM a
// 1581 has at $0000-$1FFF.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/heap_string.h"
#include "core/interrupt.h"
#include "drive/drivecpu.h"
#include "media/diskimage.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace drive_chip_test {

inline uint8_t ram_read(drivecpu_state *cpu, uint16_t address)
{
    return cpu->ram[address & 0x1fff];
}

inline void ram_store(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    cpu->ram[address & 0x1fff] = value;
}

inline uint8_t open_bus(drivecpu_state *, uint16_t address)
{
    return static_cast<uint8_t>(address >> 8);
}

inline void store_ignored(drivecpu_state *, uint16_t, uint8_t) {}

// The unit's processor record with its clock at start.
inline drivecpu_state *prepare_unit(int unit, int type, uint32_t start)
{
    drivecpu_state *cpu = &drivecpu_units[unit];
    drive_unit *drive = &drive_units[unit];
    memset(cpu->ram, 0, sizeof cpu->ram);
    cpu->unit_index = unit;
    cpu->clock_ptr = &drive_clocks[unit];
    cpu->drive = drive;
    cpu->rmw_store = 0;
    cpu->alarms = alarm_scheduler_create(unit == 0 ? "DRIVE#0" : "DRIVE#1");
    cpu->int_status = interrupt_state_create();
    cpu->clk_guard = clk_overflow_guard_create(cpu->clock_ptr, 0x300000);
    for (int page = 0; page < DRIVE_PAGE_ENTRIES; page++) {
        bool ram = page < 0x20 || page == 256;
        cpu->read_table[page] = ram ? ram_read : open_bus;
        cpu->store_table[page] = ram ? ram_store : store_ignored;
    }
    drive->unit_index = unit;
    drive->type = type;
    drive->led_status = 0;
    drive->half_track = 36;
    drive_clocks[unit] = start;
    return cpu;
}

inline void release_unit(drivecpu_state *cpu)
{
    alarm_scheduler_delete(cpu->alarms);
    interrupt_state_delete(cpu->int_status);
    clk_overflow_guard_delete(cpu->clk_guard);
    cpu->alarms = nullptr;
    cpu->int_status = nullptr;
    cpu->clk_guard = nullptr;
    drive_units[cpu->unit_index].type = 0;
}

// A D81 whose every block names itself: byte 0 the track, byte 1 the
// sector, the rest a pattern of both.
inline std::string d81_blocks()
{
    std::string bytes(80 * 40 * 256, '\0');
    for (int t = 1; t <= 80; t++)
        for (int s = 0; s < 40; s++) {
            size_t at = (static_cast<size_t>(t - 1) * 40 + s) * 256;
            bytes[at] = static_cast<char>(t);
            bytes[at + 1] = static_cast<char>(s);
            for (int i = 2; i < 256; i++)
                bytes[at + i] = static_cast<char>((t * 7 + s * 13 + i) & 0xff);
        }
    return bytes;
}

inline std::string d81_block(const std::string &image, int track, int sector)
{
    return image.substr((static_cast<size_t>(track - 1) * 40 + sector) * 256, 256);
}

// A disk image file opened as the attach layer opens it; closed at the end.
struct image_file {
    temp_dir dir;
    std::string path;
    disk_image_handle handle{};

    image_file(const std::string &name, const std::string &bytes, bool read_only = false)
    {
        disk_image_open_logs();
        path = dir.write(name, bytes);
        disk_image_media_create(&handle);
        disk_image_set_name(&handle, string_dup(path.c_str()));
        handle.read_only = read_only ? 1 : 0;
        testing::internal::CaptureStderr();
        int rc = disk_image_open(&handle);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 0) << name;
    }
    ~image_file()
    {
        if (disk_image_file_stream(&handle) != nullptr)
            disk_image_close(&handle);
        disk_image_media_destroy(&handle);
        heap_free(handle.error_info);
    }
    image_file(const image_file &) = delete;
    image_file &operator=(const image_file &) = delete;
    std::string bytes() const { return dir.read(path.substr(path.rfind('/') + 1)); }
};

// The log lines a call wrote, as the log file shows them.
template <typename F> std::vector<std::string> logged(F call)
{
    testing::internal::CaptureStderr();
    call();
    return log_lines_as_shown(testing::internal::GetCapturedStderr());
}

inline bool contains(const std::vector<std::string> &lines, const std::string &line)
{
    for (const std::string &l : lines)
        if (l == line)
            return true;
    return false;
}

} // namespace drive_chip_test
