// External programs run by the host layer: the argument vector arrives as
// given (no shell between), output goes into the files named, and what
// cannot be run is reported as -1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "support/temp_dir.h"

namespace {

// Runs sh with a script and its positional arguments.
int run_sh(const std::string &script, std::vector<std::string> args, const char *out,
           const char *err)
{
    args.insert(args.begin(), {"sh", "-c", script, "sh"});
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return host_run_program("sh", argv.data(), out, err);
}

unsigned file_mode(const std::string &name)
{
    struct stat st;
    return stat(name.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

bool file_exists(const std::string &name)
{
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}

TEST(host_run_program, every_argument_arrives_as_one_unchanged_argument)
{
    temp_dir dir;
    std::string out = dir.file("out");
    const std::vector<std::string> args = {
        "two words", "say \"hi\"", "it's", "*", "$HOME", "a;b|c", "", "back\\slash", "-n",
    };
    EXPECT_EQ(run_sh("printf '%s\\n' \"$@\"", args, out.c_str(), nullptr), 0);
    std::string expected;
    for (const std::string &arg : args)
        expected += arg + "\n";
    EXPECT_EQ(dir.read("out"), expected);
}

TEST(host_run_program, streams_go_into_new_private_files_and_the_exit_code_comes_back)
{
    temp_dir dir;
    std::string out = dir.write("out", "old contents, longer than the new\n");
    std::string err = dir.file("err");
    EXPECT_EQ(run_sh("echo to-out; echo to-err >&2; exit 3", {}, out.c_str(), err.c_str()), 3);
    EXPECT_EQ(dir.read("out"), "to-out\n");
    EXPECT_EQ(dir.read("err"), "to-err\n");
    EXPECT_EQ(file_mode(err), 0600u);

    // One file for both streams holds both, in order.
    std::string both = dir.file("both");
    EXPECT_EQ(run_sh("echo one; echo two >&2; echo three", {}, both.c_str(), both.c_str()), 0);
    EXPECT_EQ(dir.read("both"), "one\ntwo\nthree\n");
    EXPECT_EQ(file_mode(both), 0600u);
}

TEST(host_run_program, a_redirection_that_cannot_be_opened_is_logged_and_nothing_runs)
{
    temp_dir dir;
    std::string marker = dir.file("ran");
    std::string bad = dir.file("missing/out");
    std::string good = dir.file("out");
    struct redirection_case { const char *out, *err; };
    const redirection_case cases[] = {{bad.c_str(), nullptr}, {good.c_str(), bad.c_str()}};
    // The host's reports reach the log through the writer the log registers.
    static std::vector<std::string> lines;
    host_set_log_writer([](const char *text) { lines.push_back(text); });
    for (const redirection_case &c : cases) {
        lines.clear();
        EXPECT_EQ(run_sh("touch \"$1\"", {marker}, c.out, c.err), -1);
        EXPECT_EQ(lines, std::vector<std::string>{"open(\"" + bad + "\") failed: No such file or directory."});
        EXPECT_FALSE(file_exists(marker));
    }
    host_set_log_writer(nullptr);
}

TEST(host_run_program, a_program_that_cannot_run_or_dies_gives_minus_one)
{
    char name[] = "qarn-no-such-program";
    char *argv[] = {name, nullptr};
    EXPECT_EQ(host_run_program(name, argv, nullptr, nullptr), -1);
    EXPECT_EQ(host_run_program("/nonexistent/qarn", nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(run_sh("kill -9 $$", {}, nullptr, nullptr), -1);
    // A program that exits with 255 is no failure of the host layer.
    EXPECT_EQ(run_sh("exit 255", {}, nullptr, nullptr), 255);
}

} // namespace
