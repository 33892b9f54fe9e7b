// The Linux host layer: per-user locations, names and temporary files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "core/log.h"
#include "host/host.h"
#include "support/temp_dir.h"
#include "support/saved_env.h"

namespace {

std::string take(char *s)
{
    std::string copy = s ? s : "<none>";
    free(s);
    return copy;
}


TEST(host_layer, settings_and_fliplist_live_in_the_xdg_config_directory)
{
    saved_env config("XDG_CONFIG_HOME"), home("HOME");
    temp_dir dir;
    setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
    EXPECT_EQ(take(host_settings_path()), dir.path + "/qarn/qarn.ini");
    EXPECT_EQ(take(host_fliplist_path()), dir.path + "/qarn/fliplist-C64.qfl");
    // Saving creates the directory on the way.
    EXPECT_EQ(take(host_settings_path_for_save()), dir.path + "/qarn/qarn.ini");
    struct stat st;
    EXPECT_EQ(stat((dir.path + "/qarn").c_str(), &st), 0);

    // A relative XDG_CONFIG_HOME counts as unset, as the XDG rules demand, so the path falls back
    // to .config under HOME.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    setenv("HOME", dir.path.c_str(), 1);
    EXPECT_EQ(take(host_settings_path()), dir.path + "/.config/qarn/qarn.ini");
}

TEST(host_layer, log_file_is_in_the_xdg_state_directory_and_holds_each_line_at_once)
{
    saved_env state("XDG_STATE_HOME");
    temp_dir dir;
    setenv("XDG_STATE_HOME", dir.path.c_str(), 1);
    FILE *f = host_open_log_file();
    ASSERT_NE(f, nullptr);
    // A crash or a kill must not lose what is still in a buffer.
    fputs("Main CPU: starting\n", f);
    // Read back before fclose and without fflush: a fully buffered stream would still show an
    // empty file here.
    EXPECT_EQ(dir.read("qarn/qarn.log"), "Main CPU: starting\n");
    fclose(f);
}

// The name keeps its length: "qarn.ini" gives up its last i for a tilde. An empty name has no last
// character and stays empty.
TEST(host_layer, backup_name_replaces_the_last_character)
{
    EXPECT_EQ(take(host_backup_name("qarn.ini")), "qarn.in~");
    EXPECT_EQ(take(host_backup_name("")), "");
}

// A null path answers 0, the same as an absolute one, while the empty string counts as relative.
TEST(host_layer, only_a_leading_slash_makes_a_path_absolute)
{
    struct path_case { const char *path; int relative; };
    const path_case cases[] = {
        {nullptr, 0},
        {"/usr/share", 0},
        {"", 1},
        {"roms/kernal", 1},
        // Drive letters and backslashes are ordinary name characters here.
        {"C:rom", 1},
        {"1:rom", 1},
        {"\\rom", 1},
    };
    for (const path_case &c : cases)
        EXPECT_EQ(host_is_relative_path(c.path), c.relative) << (c.path ? c.path : "<none>");
}

// The cases fit one rule: a nonempty name, then .z, .gz or a three-character extension ending in
// z, in upper or lower case. So "disk.d6z" counts and "game.zz" does not.
TEST(host_layer, compressed_names_are_the_ones_gzip_writes)
{
    struct gzip_case { const char *name; int gzip; };
    const gzip_case cases[] = {
        {"game.gz", 1}, {"GAME.GZ", 1}, {"game.Gz", 1},
        {"game.z", 1}, {"game.Z", 1}, {"a.z", 1},
        {"disk.d6z", 1}, {"DISK.D6Z", 1}, {"tape.taz", 1}, {"x.tgz", 1},
        {".gz", 0},   // no name before the extension
        {".z", 0},
        {"z", 0}, {"", 0}, {nullptr, 0},
        {"game.gzip", 0},
        {"game.d64", 0},
        {"game.zz", 0}, // a two-character extension ending in z
        {"gamez", 0},
    };
    for (const gzip_case &c : cases)
        EXPECT_EQ(host_name_is_gzip(c.name), c.gzip) << (c.name ? c.name : "<none>");
}

TEST(host_layer, base_name_is_the_program_name_up_to_its_first_dot)
{
    struct base_case { const char *argv0, *base; };
    const base_case cases[] = {
        {"/usr/local/bin/qarn", "qarn"},
        {"qarn.debug.bin", "qarn"},
        {"./build/qarn-run", "qarn-run"},
    };
    for (const base_case &c : cases) {
        char *argv[] = {const_cast<char *>(c.argv0), nullptr};
        int argc = 1;
        // The base name comes from the argv[0] given here, so init runs again for each case. The
        // directory must go before the cut at the first dot: in "./build/qarn-run" that dot
        // belongs to the path.
        host_layer_init(&argc, argv);
        EXPECT_EQ(take(host_program_base_name()), c.base) << c.argv0;
    }
}

TEST(host_layer, program_directory_is_the_executables_and_has_no_trailing_slash)
{
    std::string dir = host_boot_path();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir[0], '/');
    EXPECT_NE(dir.back(), '/');
    struct stat st;
    // Holds only if frontend_tests lies in the directory returned, which ties the answer to a real
    // place and not just to a well-formed path.
    EXPECT_EQ(stat((dir + "/frontend_tests").c_str(), &st), 0) << dir;
    EXPECT_EQ(host_boot_path(), host_boot_path());
}

TEST(host_layer, quoting_puts_the_text_between_double_quotes_unchanged)
{
    EXPECT_EQ(take(host_quote_string("a b")), "\"a b\"");
    EXPECT_EQ(take(host_quote_name("say \"hi\".prg")), "\"say \"hi\".prg\"");
    EXPECT_EQ(take(host_quote_string("")), "\"\"");
}

TEST(host_layer, temporary_file_exists_when_named)
{
    temp_dir dir;
    std::string name;
    {
        saved_env tmpdir("TMPDIR");
        setenv("TMPDIR", dir.path.c_str(), 1);
        name = take(host_temp_file_name());
    }
    EXPECT_EQ(name.rfind(dir.path + "/qarn", 0), 0u);
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
}

TEST(host_layer, temporary_names_are_unique_while_their_files_exist)
{
    temp_dir dir;
    saved_env tmpdir("TMPDIR");
    setenv("TMPDIR", dir.path.c_str(), 1);
    std::set<std::string> names;
    // The files stay in place between calls, as uniqueness is expected only while they exist.
    // lstat does not follow links, so a symbolic link under the name would fail the S_ISREG check.
    for (int i = 0; i < 20; i++) {
        std::string name = take(host_temp_file_name());
        struct stat st;
        ASSERT_EQ(lstat(name.c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20u);
}

TEST(host_layer, system_file_path_lists_each_kind_then_the_free_roms)
{
    std::string path = host_system_file_search_path("C64");
    EXPECT_NE(path.find("/qarn/C64:"), std::string::npos);
    EXPECT_NE(path.find("/qarn/DRIVES"), std::string::npos);
    EXPECT_NE(path.find("/qarn/PRINTER"), std::string::npos);
    // The text after the last colon is the last directory in the list, so the free ROMs come
    // behind the others.
    EXPECT_EQ(path.substr(path.rfind(':') + 1), "/usr/share/open-roms/C64");
    EXPECT_EQ(path.find(';'), std::string::npos);
    // Built once: the same string every time.
    EXPECT_EQ(host_system_file_search_path("C64"), host_system_file_search_path("C64"));
}

} // namespace
