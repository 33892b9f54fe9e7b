// fliplist_fixture.h - a scratch directory of D64 images for the fliplist
// tests, with the lists cleared and units 8 and 9 empty around each test.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "core/file_util.h"
#include "core/resources.h"
#include "disk_fixture.h"
#include "media/attach.h"
#include "media/fliplist.h"
#include "media/serial.h"
#include "media/vdrive.h"
#include "support/d64_image.h"
#include "support/saved_env.h"
#include "support/temp_dir.h"

namespace {

// The list from its current entry along next.
inline std::vector<std::string> list_of(int unit)
{
    // The position of the walk is kept in the fliplist code, so calling this restarts a walk the
    // test has under way on the unit. An empty list gives an empty vector.
    std::vector<std::string> names;
    for (const fliplist_entry *e = fliplist_iter_start(unit); e != nullptr;
         e = fliplist_iter_next(unit))
        names.push_back(e->image);
    return names;
}

inline std::vector<std::string> files_in(const std::string &dir)
{
    // Names with a leading dot are dropped, which takes out the . and .. entries too. The order is
    // that of readdir.
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    // If the directory cannot be opened, e starts as null and readdir is not called on a null
    // handle.
    for (dirent *e = d ? readdir(d) : nullptr; e != nullptr; e = readdir(d))
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    if (d != nullptr)
        closedir(d);
    return names;
}

using names = std::vector<std::string>;

// Returns what call returned while its log lines are captured. *log is replaced, not added to.
template <typename F> int logged_result(F call, std::vector<std::string> *log = nullptr)
{
    int result = 0;
    std::vector<std::string> lines = logged([&] { result = call(); });
    if (log != nullptr)
        *log = lines;
    return result;
}

struct fliplists : ::testing::Test {
    temp_dir dir;

    void SetUp() override
    {
        disk_image_open_logs();
        vdrive_open_logs();
        // The store has to exist before attach registers its resources there, and they must be
        // registered before the loop below sets them.
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(attach_register_resources(), 0);
        ASSERT_EQ(serial_setup(nullptr), 0);
        for (int unit = 8; unit <= 11; unit++) {
            resource_set_fmt("AttachDevice%dReadonly", 0, unit);
            resource_set_fmt("FileSystemDevice%d", 1, unit);
        }
        attach_setup();
    }
    void TearDown() override
    {
        // Lists and images go first, while the modules they use are still up; the resource store,
        // created first, is freed last.
        logged([] {
            fliplist_release();
            attach_detach_all_at_exit();
        });
        attach_release();
        serial_release();
        resource_store_free();
    }

    // What the user's "add" does after an attach to the unit.
    static std::vector<std::string> add(int unit, const std::string &image)
    {
        return logged([&] {
            // This records the image as the last one attached without attaching it, so names such
            // as "A" need no file behind them.
            fliplist_set_current(unit, image.c_str());
            fliplist_append_current();
        });
    }
    std::string disk(const std::string &file, const std::string &name)
    {
        d64_image d = d64_formatted(name, "ID");
        return dir.write(file, std::string(d.bytes.begin(), d.bytes.end()));
    }
    static std::string disk_name_on(int unit)
    {
        const char *name = attach_unit_image_name(unit);
        return name != nullptr ? name : "";
    }
    int read(int unit, const std::string &text, int attach = 0,
             std::vector<std::string> *log = nullptr)
    {
        // Each call overwrites the same file, whose path also appears in the expected messages.
        std::string path = dir.write("list.qfl", text);
        return logged_result([&] { return fliplist_read_file(unit, path.c_str(), attach); }, log);
    }
};

} // namespace
