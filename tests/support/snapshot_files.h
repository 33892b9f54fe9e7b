// snapshot_files.h - snapshot files of a test's own making: one written by
// the owner's module writer and read back by its reader, one of hand-made
// modules, and the data of one module in a file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/snapshot.h"

// write(file) puts the modules in; its result, or -1 when the file cannot
// be made or closed.
template <typename F> int snapshot_files_save(const std::string &path, F write)
{
    snapshot_file *f = snapshot_file_create(path.c_str(), 1, 0, "C64");
    if (f == nullptr)
        return -1;
    int r = write(f);
    return snapshot_file_close(f) < 0 ? -1 : r;
}

// read(file) takes the modules out; its result, or `missing` when the file
// does not open.
template <typename F> int snapshot_files_load(const std::string &path, F read, int missing = -2)
{
    uint8_t major = 0, minor = 0;
    snapshot_file *f = snapshot_file_open(path.c_str(), &major, &minor, "C64");
    if (f == nullptr)
        return missing;
    int r = read(f);
    snapshot_file_close(f);
    return r;
}

struct snapshot_raw_module {
    std::string name;
    uint8_t major, minor;
    std::vector<uint8_t> data;
};

inline void snapshot_files_write_raw(const std::string &path,
                                     const std::vector<snapshot_raw_module> &modules)
{
    snapshot_file *f = snapshot_file_create(path.c_str(), 1, 0, "C64");
    ASSERT_NE(f, nullptr);
    for (const snapshot_raw_module &m : modules) {
        snapshot_module *s = snapshot_module_start(f, m.name.c_str(), m.major, m.minor);
        ASSERT_NE(s, nullptr);
        snapshot_put_bytes(s, m.data.data(), static_cast<unsigned>(m.data.size()));
        snapshot_module_finish(s);
    }
    ASSERT_EQ(snapshot_file_close(f), 0);
}

// The module's bytes; it must be there, of the version given.
inline std::vector<uint8_t> snapshot_files_module_data(const std::string &path, const char *name,
                                                       int want_major, int want_minor)
{
    uint8_t major = 0, minor = 0;
    snapshot_file *f = snapshot_file_open(path.c_str(), &major, &minor, "C64");
    EXPECT_NE(f, nullptr);
    std::vector<uint8_t> data;
    snapshot_module *m = snapshot_module_find(f, name, &major, &minor);
    EXPECT_NE(m, nullptr);
    EXPECT_EQ(major, want_major);
    EXPECT_EQ(minor, want_minor);
    uint8_t b = 0;
    while (m != nullptr && snapshot_get_byte(m, &b) == 0)
        data.push_back(b);
    snapshot_module_finish(m);
    snapshot_file_close(f);
    return data;
}
