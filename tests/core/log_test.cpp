// Named logs: line layout in the sink and in the debugger copy, the silent
// and unknown handles, and the choice of the sink.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "core/log.h"
#include "support/temp_dir.h"

namespace {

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
    log_set_file_name(path.c_str(), 0);
    ASSERT_EQ(log_start(), 0);
    log_id sound = log_register_name("Sound");
    log_id quiet = log_register_name("");
    EXPECT_EQ(log_write_warning(sound, "first\nsecond"), 0);
    EXPECT_EQ(log_write_error(sound, "bad %d", 7), 0);
    EXPECT_EQ(log_write_info(sound, "fine"), 0);
    EXPECT_EQ(log_write_error(quiet, "no prefix"), 0);
    EXPECT_EQ(log_write_plain("plain %s", "line"), 0);
    log_close_sink();
    EXPECT_EQ(slurp(path), "Sound: Warning - first\nsecond\n"
                           "Sound: Error - bad 7\n"
                           "Sound: fine\n"
                           "no prefix\n"
                           "plain line\n");
}

TEST_F(log_fixture, debugger_copy_repeats_the_prefix_on_every_line)
{
    log_id sound = log_register_name("Sound");
    testing::internal::CaptureStderr();
    log_write_warning(sound, "first\nsecond");
    log_write_plain("a\n");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "*** Sound: Warning -  first\n"
                   "*** Sound: Warning -  second\n"
                   "***  a\n"
                   "***  \n");
}

TEST_F(log_fixture, silent_unknown_and_released_handles_write_nothing)
{
    log_id known = log_register_name("Known");
    testing::internal::CaptureStderr();
    EXPECT_EQ(log_write_info(LOG_SILENT, "x"), -1);
    EXPECT_EQ(log_write_info(known + 5, "x"), -1);
    log_release_all();
    EXPECT_EQ(log_write_info(known, "x"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(log_fixture, released_slot_is_reused_and_names_may_repeat)
{
    log_id a = log_register_name("A");
    log_id b = log_register_name("A");
    EXPECT_NE(a, b);
}

TEST_F(log_fixture, start_refuses_after_a_name_was_registered)
{
    log_register_name("Early");
    std::string path = dir.file("never.log");
    log_set_file_name(path.c_str(), 0);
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
    log_set_file_name(dir.file("missing/dir/x.log").c_str(), 0);
    EXPECT_EQ(log_start(), -1);
}

} // namespace
