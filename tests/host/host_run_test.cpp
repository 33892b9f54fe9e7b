// External programs run by the host layer: the argument vector arrives as
// given (no shell between), output goes into the files named, and what
// cannot be run is reported as -1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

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

// Runs sh with a script under the bounded run, in work_dir when given.
int run_sh_bounded(const std::string &script, const char *out, const char *err, int64_t limit,
                   const char *work_dir = nullptr)
{
    std::vector<std::string> args = {"sh", "-c", script};
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return host_run_program_bounded("sh", argv.data(), out, err, work_dir, limit);
}

// Output up to the bound is kept whole; one byte more kills the program,
// even one that would write forever, and the file keeps no more than the
// bound.
TEST(host_run_program_bounded, output_past_the_bound_ends_the_program_as_too_large)
{
    temp_dir dir;
    std::string out = dir.file("out");
    struct bound_case {
        const char *script;
        int64_t limit;
        int expected;
        long long kept;
    };
    const bound_case cases[] = {
        {"head -c 1048576 /dev/zero", 1 << 20, 0, 1 << 20},
        {"head -c 1048577 /dev/zero", 1 << 20, HOST_RUN_TOO_LARGE, 1 << 20},
        {"head -c 5000000 /dev/zero; exit 0", 4096, HOST_RUN_TOO_LARGE, 4096},
        {"cat /dev/zero", 100000, HOST_RUN_TOO_LARGE, 100000},
        {"head -c 10 /dev/zero; exit 4", 100, 4, 10},
        {"exec >&-; exit 0", 100, 0, 0},
        {"", 0, 0, 0},
    };
    for (const bound_case &c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(run_sh_bounded(c.script, out.c_str(), nullptr, c.limit), c.expected);
        struct stat st;
        ASSERT_EQ(stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, c.kept);
        EXPECT_EQ(file_mode(out), 0600u);
    }
}

// The redirections of the unbounded run, standard input on /dev/null, the
// working directory given, and errors kept apart from too large.
TEST(host_run_program_bounded, runs_as_the_unbounded_run_does_with_no_input_in_its_folder)
{
    temp_dir dir;
    std::string out = dir.write("out", "old contents, longer than the new\n");
    std::string err = dir.file("err");
    EXPECT_EQ(run_sh_bounded("echo to-out; echo to-err >&2; cat; pwd -P", out.c_str(), err.c_str(),
                             1000, dir.path.c_str()),
              0);
    char *real = realpath(dir.path.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(dir.read("out"), "to-out\n" + std::string(real) + "\n");
    free(real);
    EXPECT_EQ(dir.read("err"), "to-err\n");

    // One file for both: both streams count against the bound.
    std::string both = dir.file("both");
    EXPECT_EQ(run_sh_bounded("echo one; echo two >&2", both.c_str(), both.c_str(), 100), 0);
    EXPECT_EQ(dir.read("both"), "one\ntwo\n");
    EXPECT_EQ(run_sh_bounded("echo 12345; echo 67890 >&2", both.c_str(), both.c_str(), 8),
              HOST_RUN_TOO_LARGE);

    char name[] = "qarn-no-such-program";
    char *argv[] = {name, nullptr};
    errno = 0;
    EXPECT_EQ(host_run_program_bounded(name, argv, out.c_str(), nullptr, nullptr, 100),
              HOST_RUN_NOT_STARTED);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(run_sh_bounded("kill -9 $$", out.c_str(), nullptr, 100), -1);
    EXPECT_EQ(run_sh_bounded("exit 0", dir.file("missing/out").c_str(), nullptr, 100), -1);
}

} // namespace
