// Named logs: line layout in the sink and in the debugger copy, the silent
// and unknown handles, and the choice of the sink.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "support/temp_dir.h"

namespace {

// The log keeps its sink, names and file name from one test to the next, so they are reset both
// before and after each one. A name left registered would by itself make the next log_start()
// fail.
struct log_fixture : testing::Test {
    temp_dir dir;
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        log_close_sink();
        log_release_all();
        log_release_file_name();
    }
    // Reads in binary mode, so line ends are compared byte for byte. A file that cannot be opened
    // gives an empty string.
    std::string slurp(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(log_fixture, sink_line_is_name_level_word_and_text)
{
    std::string path = dir.file("out.log");
    // The order is fixed: file name, start, then the names, because log_start() refuses once a
    // name is registered.
    log_set_file_name(path.c_str(), 0);
    ASSERT_EQ(log_start(), 0);
    log_id sound = log_register_name("Sound");
    // An empty name still gives a usable handle, but its lines carry neither name nor level word:
    // the error written through it comes out as its bare text.
    log_id quiet = log_register_name("");
    // In the sink the line feed inside a message is copied as it stands, so the prefix appears on
    // the first of the two lines and not on the second.
    EXPECT_EQ(log_write_warning(sound, "first\nsecond"), 0);
    EXPECT_EQ(log_write_error(sound, "bad %d", 7), 0);
    EXPECT_EQ(log_write_info(sound, "fine"), 0);
    EXPECT_EQ(log_write_error(quiet, "no prefix"), 0);
    EXPECT_EQ(log_write_plain("plain %s", "line"), 0);
    // A named log file is unbuffered: every line is on disk at once, so a
    // crash loses nothing.
    EXPECT_EQ(slurp(path).substr(0, 22), "Sound: Warning - first");
    log_close_sink();
    // Information lines have no level word, and a line feed is added after each message.
    EXPECT_EQ(slurp(path), "Sound: Warning - first\nsecond\n"
                           "Sound: Error - bad 7\n"
                           "Sound: fine\n"
                           "no prefix\n"
                           "plain line\n");
}

TEST_F(log_fixture, debugger_copy_repeats_the_prefix_on_every_line)
{
    // log_start() is not called, so there is no sink and the copy on standard error is all that is
    // written.
    log_id sound = log_register_name("Sound");
    testing::internal::CaptureStderr();
    log_write_warning(sound, "first\nsecond");
    log_write_plain("a\n");
    std::string err = testing::internal::GetCapturedStderr();
    // Here each piece between line feeds gets the whole prefix, and a line feed at the end yields
    // one more, empty piece: the text a with its line feed comes out as two lines.
    EXPECT_EQ(err, "*** Sound: Warning -  first\n"
                   "*** Sound: Warning -  second\n"
                   "***  a\n"
                   "***  \n");
}

TEST_F(log_fixture, sink_and_debugger_copy_show_the_same_text)
{
    // Conversions the system's own formatter does not have come out alike in
    // both places: the line is formatted once.
    log_id speed = log_register_name("Speed");
    testing::internal::CaptureStderr();
    // 98.25 has an exact binary form and lies midway between 98.2 and 98.3; the expected text is
    // the one with the even digit, 98.2.
    log_write_info(speed, "%.1f%% at %ld Hz", 98.25, 985248L);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "*** Speed:  98.2% at 985248 Hz\n");

    // The registered name has to go before log_start() can succeed. That ends the first handle, so
    // the name is registered again after the start.
    log_release_all();
    std::string path = dir.file("same.log");
    log_set_file_name(path.c_str(), 0);
    ASSERT_EQ(log_start(), 0);
    speed = log_register_name("Speed");
    log_write_info(speed, "%.1f%% at %ld Hz", 98.25, 985248L);
    log_close_sink();
    EXPECT_EQ(slurp(path), "Speed: 98.2% at 985248 Hz\n");
}

TEST_F(log_fixture, silent_unknown_and_released_handles_write_nothing)
{
    log_id known = log_register_name("Known");
    testing::internal::CaptureStderr();
    EXPECT_EQ(log_write_info(LOG_SILENT, "x"), -1);
    // One name is registered, so this number lies past the handles given out.
    EXPECT_EQ(log_write_info(known + 5, "x"), -1);
    log_release_all();
    // The same number now refers to a free slot, and the write fails instead of reaching a name
    // that is gone.
    EXPECT_EQ(log_write_info(known, "x"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(log_fixture, same_name_twice_gives_two_handles_and_release_frees_every_slot)
{
    log_id a = log_register_name("A");
    log_id b = log_register_name("A");
    EXPECT_NE(a, b);
    // Without a name there is nothing to register: the silent handle.
    EXPECT_EQ(log_register_name(nullptr), LOG_SILENT);
    log_release_all();
    // A handle is the number of its slot, and as the release freed them all, counting begins at 0
    // again. That is why the literal 0 works as a handle below.
    EXPECT_EQ(log_register_name("B"), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(log_write_info(0, "again"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "*** B:  again\n");
}

TEST_F(log_fixture, kept_handle_lasts_while_its_name_does)
{
    // log_keep_name() returns the handle it is given while that slot still carries the given name,
    // and otherwise registers the name. LOG_SILENT serves as the handle of a module that has none
    // yet.
    log_id zfile = log_keep_name(LOG_SILENT, "ZFile");
    EXPECT_GE(zfile, 0);
    EXPECT_EQ(log_keep_name(zfile, "ZFile"), zfile);
    // After a release the slot is free, then taken by another name: the
    // module's next use gets a handle of its own name again.
    log_release_all();
    log_id other = log_register_name("Sound");
    // The freed slot is reused at once, so the old number now means another name. A check that the
    // slot is merely in use would let the module's lines appear under "Sound".
    EXPECT_EQ(other, zfile);
    log_id again = log_keep_name(zfile, "ZFile");
    EXPECT_NE(again, other);
    testing::internal::CaptureStderr();
    log_write_error(again, "x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "*** ZFile: Error -  x\n");
    EXPECT_EQ(log_keep_name(LOG_SILENT, nullptr), LOG_SILENT);
}

TEST_F(log_fixture, start_refuses_after_a_name_was_registered)
{
    log_register_name("Early");
    std::string path = dir.file("never.log");
    log_set_file_name(path.c_str(), 0);
    // The refusal comes before the file is created, as access() shows by finding nothing under
    // that path.
    EXPECT_EQ(log_start(), -1);
    EXPECT_EQ(log_sink(), LOG_SINK_NONE);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(log_fixture, dash_is_standard_output_and_double_dash_a_file)
{
    log_set_file_name("-", 0);
    ASSERT_EQ(log_start(), 0);
    EXPECT_EQ(log_sink(), LOG_SINK_STDOUT);
    testing::internal::CaptureStdout();
    log_write_plain("to stdout");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout\n");
    log_close_sink();

    // The name is relative, so the test moves into its own directory to have the file created
    // there. The working directory belongs to the whole process and has to be put back at the end.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    log_set_file_name("--", 0);
    EXPECT_EQ(log_start(), 0);
    log_write_plain("in a file");
    log_close_sink();
    EXPECT_EQ(dir.read("--"), "in a file\n");
    ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(log_fixture, unwritable_log_file_fails_to_start)
{
    // The parent directories do not exist, and log_start() does not make them for a named file,
    // unlike the qarn directory of the default one.
    log_set_file_name(dir.file("missing/dir/x.log").c_str(), 0);
    EXPECT_EQ(log_start(), -1);
    EXPECT_EQ(log_sink(), LOG_SINK_NONE);
}

TEST_F(log_fixture, failed_write_to_the_sink_is_reported)
{
    // On Linux this device opens normally and fails each write as a full disk would, so the start
    // succeeds. As a named file is unbuffered, the failure reaches the very call that caused it.
    log_set_file_name("/dev/full", 0);
    ASSERT_EQ(log_start(), 0);
    EXPECT_EQ(log_write_plain("lost"), -1);
    log_id named = log_register_name("VIC-II");
    EXPECT_EQ(log_write_error(named, "lost too"), -1);
}

// The default log file lives in the per-user state directory.
struct default_log_file : log_fixture {
    std::string saved;
    // Keeps an unset variable apart from one set to an empty string, so TearDown() can restore
    // exactly what it found.
    bool had = false;
    // Saves the variable without changing it. A test has to point it to a place of its own before
    // log_start(), or the log of the user running the tests would be written.
    void SetUp() override
    {
        log_fixture::SetUp();
        const char *value = getenv("XDG_STATE_HOME");
        had = value != nullptr;
        saved = had ? value : "";
    }
    void TearDown() override
    {
        log_fixture::TearDown();
        if (had)
            setenv("XDG_STATE_HOME", saved.c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
    }
};

TEST_F(default_log_file, empty_name_opens_qarn_log_in_the_state_directory)
{
    setenv("XDG_STATE_HOME", dir.path.c_str(), 1);
    ASSERT_EQ(log_start(), 0); // LogFileName unset
    EXPECT_EQ(log_sink(), LOG_SINK_FILE);
    log_write_plain("first");
    log_close_sink();
    // An empty name means the same as an unset one, so this start opens the default file again.
    log_set_file_name("", 0);
    ASSERT_EQ(log_start(), 0);
    log_write_plain("second"); // the file is created anew
    log_close_sink();
    EXPECT_EQ(dir.read("qarn/qarn.log"), "second\n");
}

TEST_F(default_log_file, default_file_that_cannot_be_made_still_starts_the_log)
{
    // A regular file where the directory should be.
    setenv("XDG_STATE_HOME", dir.write("plain-file", "x").c_str(), 1);
    // Doing without the default file is tolerated: the start returns 0 with no sink, and lines
    // still reach standard error. A file named by the user that cannot be opened gives -1 instead.
    EXPECT_EQ(log_start(), 0);
    EXPECT_EQ(log_sink(), LOG_SINK_NONE);
    testing::internal::CaptureStderr();
    log_write_plain("still shown");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "***  still shown\n");
}

TEST_F(log_fixture, logfile_option_names_the_sink)
{
    // The order matters: the store and the option table must exist before the log registers its
    // settings and options in them, and the factory values give LogFileName the empty string read
    // back below.
    resource_store_free();
    ASSERT_EQ(resource_store_create("C64"), 0);
    ASSERT_EQ(cmdline_table_create(), 0);
    ASSERT_EQ(log_register_resources(), 0);
    ASSERT_EQ(log_register_options(), 0);
    ASSERT_EQ(resource_apply_factory_values(), 0);
    const char *name = nullptr;
    ASSERT_EQ(resource_get("LogFileName", &name), 0);
    EXPECT_STREQ(name, "");

    std::string path = dir.file("chosen.log");
    // cmdline_apply() takes pointers to writable characters, so the arguments live in std::string
    // objects, whose data() may be modified.
    std::string arg0 = "qarn", arg1 = "-logfile";
    char *argv[] = {arg0.data(), arg1.data(), path.data(), nullptr};
    int argc = 3;
    ASSERT_EQ(cmdline_apply(&argc, argv), 0);
    ASSERT_EQ(resource_get("LogFileName", &name), 0);
    EXPECT_EQ(std::string(name), path);
    // The sink is opened under the name in force at this moment, so the options have to be applied
    // before the start.
    ASSERT_EQ(log_start(), 0);
    log_write_plain("here");
    log_close_sink();
    EXPECT_EQ(dir.read("chosen.log"), "here\n");

    cmdline_table_free();
    resource_store_free();
}

} // namespace
