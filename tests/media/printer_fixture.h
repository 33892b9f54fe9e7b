// A printer subsystem as the machine sets it up: settings registered at
// their factory values, options in the table, logs open, the serial bus's
// records cleared, the BMP writer known, and the text device 0 and the page
// images in a scratch directory. The log lines go to a captured standard
// error.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/resources.h"
#include "media/printer.h"
#include "media/serial.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "video/screenshot.h"

struct printer_subsystem : ::testing::Test {
    temp_dir dir;
    std::string text_file;
    std::string old_cwd;
    bool capturing = false;

    void SetUp() override
    {
        char cwd[4096];
        old_cwd = getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        testing::internal::CaptureStderr();
        capturing = true;
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(cmdline_table_create(), 0);
        ASSERT_EQ(printer_register_resources(), 0);
        ASSERT_EQ(printer_register_options(), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
        graphics_output_init();
        printer_setup();
        ASSERT_EQ(serial_setup(nullptr), 0);
        text_file = dir.file("printed.txt");
        ASSERT_EQ(resource_set("PrinterTextDevice1", text_file.c_str()), 0);
    }

    void TearDown() override
    {
        printer_release();
        printer_free_resource_strings();
        cmdline_table_free();
        resource_store_free();
        log_text();
        EXPECT_EQ(chdir(old_cwd.c_str()), 0);
    }

    // The log lines shown since the last call (ends the capture).
    std::vector<std::string> log_text()
    {
        if (!capturing)
            return {};
        capturing = false;
        return log_lines_as_shown(testing::internal::GetCapturedStderr());
    }

    std::string printed() const { return dir.read("printed.txt"); }
};
