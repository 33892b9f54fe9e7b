// The qarn executable at start-up: help, command-line errors, the settings
// file at its per-user location and the machine's set-up with its ROMs.
#include <gtest/gtest.h>

#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

typedef program_result run_result;

// Nothing added here limits how long the machine runs, so this suits command lines that end by
// themselves: help, a bad option, missing ROMs.
run_result run_qarn(const temp_dir &home, const std::vector<std::string> &args)
{
    return program_run(QARN_BINARY, home, args);
}

// The same start-up, ended by the runner after its first cycles.
run_result run_briefly(const temp_dir &home, std::vector<std::string> args)
{
    // The limit goes in front because a word after "--" or an image name would no longer be read
    // as an option. The list is a copy, so the caller's stays as it was.
    args.insert(args.begin(), {"--run-cycles", "1"});
    return program_run(QARN_RUN_BINARY, home, args);
}

// The arguments with the original ROMs as the system-file path.
std::vector<std::string> with_roms(const std::string &roms, std::vector<std::string> args)
{
    // Also put in front, for the same reason: {"--", "-notanoption"} passed through here and then
    // run_briefly becomes --run-cycles 1 -directory <roms> -- -notanoption.
    args.insert(args.begin(), {"-directory", roms});
    return args;
}

TEST(qarn_cli, help_lists_the_registered_options_and_exits_normally)
{
    temp_dir home;
    run_result r = run_qarn(home, {"-help"});
    EXPECT_EQ(r.status, 0);
    // A search backwards from position 0 can match only there, so this requires the output to
    // begin with the heading, with nothing printed before it.
    EXPECT_EQ(r.out.rfind("\nAvailable command-line options:\n\n", 0), 0u) << r.out;
    for (const char *entry : {"-logfile <name>\n\tSpecify log file name\n",
                              "-help\n\tShow a list of the available options and exit normally\n",
                              "-directory <path>\n\tDefine search path to locate system files\n",
                              "-raminitstartvalue <value>\n\tSet the value for the very first RAM address after powerup\n"})
        EXPECT_NE(r.out.find(entry), std::string::npos) << entry;
    // The log's line for the starting processor is absent, so help ended the program before the
    // machine ran.
    EXPECT_EQ(r.out.find("Main CPU: starting"), std::string::npos);
}

TEST(qarn_cli, help_lists_event_options_between_the_image_and_the_machine_options)
{
    temp_dir home;
    run_result r = run_qarn(home, {"-help"});
    ASSERT_EQ(r.status, 0);
    // The newline on each side makes the match a whole line, so a longer option name or a mention
    // inside a description does not count.
    size_t attach = r.out.find("\n-attach11rw\n");
    size_t playback = r.out.find("\n-playback\n");
    size_t machine = r.out.find("\n-pal\n");
    // These must stop the test: npos is the largest size_t, so a missing later entry would
    // otherwise satisfy the order checks below.
    ASSERT_NE(attach, std::string::npos);
    ASSERT_NE(playback, std::string::npos);
    ASSERT_NE(machine, std::string::npos);
    EXPECT_LT(attach, playback);
    EXPECT_LT(playback, machine);
}

struct cli_error_case {
    std::vector<std::string> args;
    const char *message;
    bool option_error; // an option failed, not the words after the options
};

TEST(qarn_cli, command_line_errors_stop_start_up_with_their_message)
{
    // Names are case-sensitive, and a shortened name fails when several options begin with it. A
    // lone "-" is invalid as an option but valid as the value of -logfile. The first plain word is
    // accepted as the image, so only the words from the second on are listed as extra: a.d64 b.d64
    // c.d64 gives "b.d64 c.d64".
    const cli_error_case cases[] = {
        {{"-nosuch"}, "Unknown option '-nosuch'.", true},
        {{"-LOGFILE", "x"}, "Unknown option '-LOGFILE'.", true},
        {{"-raminit", "1"}, "Option '-raminit' is ambiguous.", true},
        {{"-logfile"}, "Option '-logfile' requires a parameter.", true},
        {{"-"}, "Invalid option '-'.", true},
        {{"a.d64", "b.d64"}, "Extra arguments on command-line:  b.d64", false},
        {{"-logfile", "-", "a.d64", "b.d64", "c.d64"}, "Extra arguments on command-line:  b.d64 c.d64", false},
    };
    for (const cli_error_case &c : cases) {
        temp_dir home;
        run_result r = run_qarn(home, c.args);
        EXPECT_EQ(r.status, 255) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << "\n" << r.err;
        // Compared in both directions: the hint about -help must follow a failed option and must
        // be missing when only extra words were given.
        bool bailed = r.err.find("Error parsing command-line options, bailing out. For help use '-help'")
                      != std::string::npos;
        EXPECT_EQ(bailed, c.option_error) << c.message;
    }
}

TEST(qarn_cli, double_dash_ends_the_options)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    // Read as an option, the last word would end start-up with 255, as -nosuch does; status 0
    // shows it was taken as a plain word.
    run_result r = run_briefly(home, with_roms(roms, {"--", "-notanoption"}));
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(qarn_cli, settings_file_is_read_from_the_config_directory)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    std::string log = home.file("from-settings.log");
    ASSERT_EQ(system(("mkdir -p " + home.path + "/config/qarn").c_str()), 0);
    // Lines are counted from the top of the file, not from the section: [Other] is 1, X 2, [C64]
    // 3, LogFileName 4 and Bogus 5. An unknown name is reported but does not stop the run.
    home.write("config/qarn/qarn.ini", "[Other]\nX=1\n[C64]\nLogFileName=\"" + log + "\"\nBogus=1\n");
    run_result r = run_briefly(home, with_roms(roms, {}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Unknown resource `Bogus'."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Unknown resource specification at line 5."), std::string::npos) << r.err;
    // The log went to the file the settings named; the command line wins over it.
    EXPECT_NE(home.read("from-settings.log").find("QARN version"), std::string::npos);
    // The same home keeps the settings file, so only the added option differs; "-" sends the log
    // to standard output.
    r = run_briefly(home, with_roms(roms, {"-logfile", "-"}));
    EXPECT_NE(r.out.find("QARN version"), std::string::npos);
}

TEST(qarn_cli, invalid_settings_line_keeps_the_valid_ones)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    std::string log = home.file("kept.log");
    ASSERT_EQ(system(("mkdir -p " + home.path + "/config/qarn").c_str()), 0);
    home.write("config/qarn/qarn.ini", "[C64]\nLogFileName=\"" + log + "\"\ngarbage\n");
    run_result r = run_briefly(home, with_roms(roms, {}));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("Invalid resource specification at line 3."), std::string::npos) << r.err;
    EXPECT_NE(home.read("kept.log").find("QARN version"), std::string::npos);
}

TEST(qarn_cli, machine_set_up_loads_and_identifies_the_roms)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    run_result r = run_briefly(home, with_roms(roms, {"-logfile", "-"}));
    EXPECT_EQ(r.status, 0) << r.err;
    // The explicit std::string gives the list a single element type; a bare literal beside the
    // joined strings would not compile.
    for (std::string line : {"Loading system file `" + roms + "/kernal'.\n",
                             std::string("C64MEM: Kernal rev #3.\n"),
                             "Loading system file `" + roms + "/basic'.\n",
                             "Loading system file `" + roms + "/chargen'.\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(r.out.find("Warning"), std::string::npos) << r.out;
}

TEST(qarn_cli, keymaps_come_from_the_data_folder_when_directory_names_only_the_roms)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    run_result r = run_briefly(home, with_roms(roms, {"-logfile", "-"}));
    EXPECT_EQ(r.status, 0) << r.err;
    // The text stops at the opening quote because the folder and keymap name that follow are not
    // fixed here.
    EXPECT_NE(r.out.find("Keyboard: Loading keymap `"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Cannot load keymap"), std::string::npos) << r.out;
}

// Relative to the test's home; the log is found here when no -logfile is given.
const char LOG_NAME[] = "state/qarn/qarn.log";

// The image path must be the last argument, since the test puts args.back() into the message in
// place of "{}".
struct image_failure_case {
    std::vector<std::string> args; // after the ROM folder
    const char *message;
};

// The machine starts without the image, and the user who named it learns
// why on the terminal, once; the log has it too.
TEST(qarn_cli, images_that_cannot_be_used_are_reported_on_the_terminal)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    // Kept apart from the home directory, which is new for each case, so the paths in the table
    // stay valid throughout the loop.
    temp_dir files;
    files.write("notadisk.d64", "not a disk image\n");
    files.write("empty.d64", "");
    ASSERT_EQ(mkdir(files.file("folder").c_str(), 0700), 0);
    const std::string missing = files.file("missing.d64");
    const image_failure_case cases[] = {
        {{"-8", missing}, "Cannot attach disk image `{}' to unit 8."},
        {{"-9", files.file("folder")}, "Cannot attach disk image `{}' to unit 9."},
        {{"-8", files.file("notadisk.d64")}, "Cannot attach disk image `{}' to unit 8."},
        {{"-11", files.file("empty.d64")}, "Cannot attach disk image `{}' to unit 11."},
        {{"-1", files.file("missing.tap")}, "Cannot attach tape image `{}'."},
        {{"-autostart", files.file("missing.prg")}, "Cannot autostart `{}'."},
        {{"-autoload", files.file("folder")}, "Cannot autostart `{}'."},
        {{files.file("missing.prg")}, "Cannot autostart `{}'."},
    };
    for (const image_failure_case &c : cases) {
        std::string message = c.message;
        message.replace(message.find("{}"), 2, c.args.back());
        SCOPED_TRACE(message);
        temp_dir home;
        std::vector<std::string> args = with_roms(roms, {"-console"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        // This run has no cycle limit, so it is started in the background and ended by a signal.
        // Waiting for the processor's line first proves that the machine started despite the bad
        // image, and that the signal does not cut start-up short.
        pid_t pid = program_start(QARN_BINARY, home, args);
        ASSERT_TRUE(program_wait_for_text(home, LOG_NAME, "Main CPU: starting"))
            << home.read(LOG_NAME) << home.read("stderr");
        kill(pid, SIGTERM);
        program_result r = program_wait(pid, home);
        // The first and last positions are equal only if the message occurs once; a repeat with a
        // different line ending would also fail the check.
        size_t shown = r.err.find(message + "\n");
        EXPECT_NE(shown, std::string::npos) << r.err;
        EXPECT_EQ(shown, r.err.rfind(message)) << "once: " << r.err;
        EXPECT_NE(home.read(LOG_NAME).find("\n" + message + "\n"), std::string::npos);
    }
}

TEST(qarn_cli, missing_roms_fail_the_machine_set_up)
{
    temp_dir home;
    // The folder exists but is empty, so the failure comes from the ROMs and not from a bad path.
    std::string empty = home.file("no-roms");
    ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
    // No cycle limit is needed, because set-up fails before the machine can run.
    run_result r = run_qarn(home, {"-directory", empty, "-logfile", "-"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("C64MEM: Error - Couldn't load kernal ROM `kernal'.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nMachine initialization failed.\n"), std::string::npos) << r.out;
}

} // namespace
