// Listing a host directory: every name the system holds comes back once,
// "." and ".." and subdirectories included, and a directory that cannot be
// searched gives no listing at all.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/host_dir.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::string> list_names(const std::string &directory)
{
    std::vector<std::string> names;
    host_dir_listing *listing = host_dir_open(directory.c_str());
    EXPECT_NE(listing, nullptr);
    for (const host_dir_entry *e; (e = host_dir_next(listing)) != nullptr;) {
        EXPECT_EQ(e->length, std::string(e->name).size());
        names.push_back(e->name);
    }
    // The end stays the end.
    EXPECT_EQ(host_dir_next(listing), nullptr);
    host_dir_close(listing);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(host_dir, lists_every_name_with_the_dot_entries_and_subdirectories)
{
    temp_dir dir;
    dir.write("GAME.P00", "x");
    dir.write("tool.prg", "");
    ASSERT_EQ(mkdir(dir.file("SUB").c_str(), 0755), 0);
    EXPECT_EQ(list_names(dir.path),
              (std::vector<std::string>{".", "..", "GAME.P00", "SUB", "tool.prg"}));
    EXPECT_EQ(list_names(dir.file("SUB")), (std::vector<std::string>{".", ".."}));
}

TEST(host_dir, a_missing_directory_or_a_plain_file_gives_no_listing)
{
    temp_dir dir;
    std::string file = dir.write("file", "data");
    EXPECT_EQ(host_dir_open(dir.file("missing").c_str()), nullptr);
    EXPECT_EQ(host_dir_open(file.c_str()), nullptr);
    EXPECT_EQ(host_dir_open(nullptr), nullptr);
    host_dir_close(nullptr);
}

} // namespace
