// The drive units on a settings store of their own: the drive settings and
// the serial-bus family registered with their factory values, the DOS ROMs
// looked for along a search path the test chooses, the drive units not yet
// started. A test starts them when it has chosen its ROMs and settings.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/log.h"
#include "core/maincpu_clock.h"
#include "core/resources.h"
#include "core/startup_mode.h"
#include "core/sysfile.h"
#include "core/ui_status.h"
#include "drive/drive.h"
#include "drive/drive_settings.h"
#include "drive/drivecpu.h"
#include "drive/driverom.h"
#include "drive/iecdrive.h"
#include "drive/ieeedrive.h"
#include "machine/c64drivehooks.h"
#include "machine/cart/cartridge.h"
#include "media/serial.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

inline std::string drive_read_file(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

template <typename F> std::vector<std::string> drive_logged(F call)
{
    testing::internal::CaptureStderr();
    call();
    return log_lines_as_shown(testing::internal::GetCapturedStderr());
}

inline bool drive_log_has(const std::vector<std::string> &lines, const std::string &text)
{
    for (const std::string &line : lines) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

inline int drive_log_count(const std::vector<std::string> &lines, const std::string &text)
{
    int n = 0;
    for (const std::string &line : lines)
        n += line.find(text) != std::string::npos;
    return n;
}

struct drive_units_fixture : ::testing::Test {
    temp_dir dir;          // the test's own ROM files
    std::string roms_dir;  // the shared drive ROMs, or "" without test data

    void SetUp() override
    {
        std::string shared = qarn_testdata_dir() + "/roms/DRIVES";
        roms_dir = qarn_testdata_present(shared) ? std::filesystem::absolute(shared).string() : "";
        drive_units_release();
        iec_family_forget_roms();
        ieee_family_forget_roms();
        std::memset(drive_units, 0, sizeof drive_units);
        for (int unit = 0; unit < DRIVE_UNITS; unit++) {
            drive_units[unit].unit_index = unit;
            drivecpu_units[unit].last_sync_clk = 0;
        }
        machine_drives_set_families(&iec_drive_family, &ieee_drive_family);
        drive_prepare_processors_once();
        maincpu_clock = 0;
        cartridge_active_kind = CARTRIDGE_NONE;
        startup_console_mode = 0;
        startup_tunebox_mode = 0;
        serial_restrict_units(0);
        ui_status_reset();
        resource_store_free();
        ASSERT_EQ(resource_store_create("C64"), 0);
        cmdline_table_free();
        ASSERT_EQ(cmdline_table_create(), 0);
        machine_drives_set_families(&iec_drive_family, &ieee_drive_family);
        ASSERT_EQ(drive_register_resources(), 0);
        ASSERT_EQ(drive_register_options(), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
        use_path(dir.path);
    }

    // The processors as the program prepares them before the drives start:
    // bound to their units at program start, their schedulers made at
    // machine initialisation. Once per process, as in the program, unless
    // another fixture took them down since.
    static void drive_prepare_processors_once()
    {
        if (drivecpu_units[0].alarms != nullptr && drivecpu_units[1].alarms != nullptr)
            return;
        drive_bind_cpu_contexts();
        for (drivecpu_state &cpu : drivecpu_units)
            drivecpu_create_scheduler(&cpu);
    }

    void TearDown() override
    {
        drive_units_release();
        iec_family_forget_roms();
        ieee_family_forget_roms();
        drive_free_resources();
        machine_drives_set_families(nullptr, nullptr);
        cmdline_table_free();
        resource_store_free();
        serial_restrict_units(0);
        ui_status_set_hooks(nullptr);
        ui_status_reset();
        cartridge_active_kind = CARTRIDGE_NONE;
    }

    void use_path(const std::string &path) { system_file_set_directory(path.c_str(), 0); }

    // The shared ROMs first, the test's own files after them.
    bool use_shared_roms()
    {
        if (roms_dir.empty())
            return false;
        use_path(roms_dir + ":" + dir.path);
        return true;
    }

    std::string shared_rom(const char *name) { return drive_read_file(roms_dir + "/" + name); }

    static int setting(const char *name)
    {
        int value = -12345;
        resource_get(name, &value);
        return value;
    }

    static std::string setting_text(const char *name)
    {
        const char *value = nullptr;
        resource_get(name, &value);
        return value != nullptr ? value : "";
    }
};

#define DRIVE_REQUIRE_SHARED_ROMS()                                                      \
    do {                                                                                 \
        QARN_REQUIRE_TESTDATA(drive_roms_, "roms/DRIVES/dos1541");                       \
        ASSERT_TRUE(use_shared_roms());                                                  \
    } while (0)
