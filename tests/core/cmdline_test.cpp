// Command-line options: prefix matching, applying options in order, the end
// of the options, the words left for start-up, the error texts and the help.
#include "core/cmdline.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"

#include <string>
#include <vector>

#include "core/resources.h"

namespace {

int sound, sound_rate, buffer_size, video_standard;
std::vector<std::string> calls; // kind-1 options as "extra:argument"

// The param is an index into vars, given by the last number of each row in sound_settings, so the
// two orders must agree. A refused value leaves the variable as it was.
int set_value(int value, int param)
{
    int *vars[] = {&sound, &sound_rate, &buffer_size, &video_standard};
    if (value < -3)
        return -1; // the owners refuse out-of-range values
    *vars[param] = value;
    return 0;
}

int record_call(const char *argument, int extra)
{
    calls.push_back(std::to_string(extra) + ":" + (argument ? argument : "<none>"));
    return argument != nullptr && std::string(argument) == "bad" ? -1 : 0;
}

const resource_declaration sound_settings[] = {
    resource_int("Sound", 0, &sound, set_value, 0),
    resource_int("SoundSampleRate", 0, &sound_rate, set_value, 1),
    resource_int("SoundBufferSize", 0, &buffer_size, set_value, 2),
    resource_int("MachineVideoStandard", 0, &video_standard, set_value, 3),
    resource_end(),
};

// The names overlap on purpose: "-sound" is a whole name and also the start of two others.
// "-broken" carries -9, which set_value refuses, and "-weird" has a kind the parser does not
// handle, so each reaches its own error text.
const option_declaration sound_options[] = {
    option_set("-sound", "Sound", 1, "Enable sound playback"),
    option_set("+sound", "Sound", 0, "Disable sound playback"),
    option_set_arg("-soundrate", "SoundSampleRate", "<value>", "Set sound sample rate"),
    option_set_arg("-soundbufsize", "SoundBufferSize", "<value>", "Set sound buffer size"),
    option_set("-pal", "MachineVideoStandard", -1, "Use PAL sync factor"),
    option_set("-ntsc", "MachineVideoStandard", -2, "Use NTSC sync factor"),
    option_set("-broken", "MachineVideoStandard", -9, "Always refused"),
    option_call("-help", record_call, 1, 0, nullptr, "Show a list of the available options"),
    option_call("-autostart", record_call, 2, 1, "<name>", "Attach and autostart image"),
    {"-weird", 7, 0, nullptr, 0, nullptr, 0, nullptr, "Row of no known kind"},
    option_end(),
};

// Kept apart from sound_options so that a test can register "-h" after "-help", and so that "-h"
// is otherwise just a prefix of "-help".
const option_declaration short_help[] = {
    option_call("-h", record_call, 3, 0, nullptr, "Short help"),
    option_end(),
};


class options : public testing::Test {
protected:
    void SetUp() override
    {
        // The store is global, so anything an earlier test left is dropped first. The settings
        // table has to be registered before factory values can be applied to it.
        resource_store_free();
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(resource_add_table(sound_settings), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
        ASSERT_EQ(cmdline_table_create(), 0);
        ASSERT_EQ(cmdline_add_table(sound_options), 0);
        calls.clear();
    }
    void TearDown() override
    {
        cmdline_table_free();
        resource_store_free();
    }

    // Runs the parser on the words (the program name is added); keeps the
    // resulting words and count.
    int apply(std::vector<std::string> words)
    {
        // The strings are stored in full before any pointer to them is taken, because growing the
        // vector would move them and leave argv dangling.
        storage = {"qarn"};
        storage.insert(storage.end(), words.begin(), words.end());
        std::vector<char *> argv;
        for (std::string &word : storage)
            argv.push_back(word.data());
        // argv ends in a null pointer as in a real main, while argc counts only the words,
        // including the program name.
        argv.push_back(nullptr);
        argc = static_cast<int>(storage.size());
        testing::internal::CaptureStderr();
        int result = cmdline_apply(&argc, argv.data());
        messages = default_log_lines(testing::internal::GetCapturedStderr());
        left.clear();
        // On success argc no longer includes the program name: with two words left it is 2 and
        // they are at argv[1] and argv[2], hence the loop up to and including argc. After a
        // failure the list stays empty.
        if (result == 0) {
            for (int i = 1; i <= argc; i++)
                left.push_back(argv[static_cast<size_t>(i)]);
        }
        return result;
    }

    // Gives a printable name even when nothing matched, so that the string comparison in the tests
    // never gets a null pointer.
    const char *found(const char *word, int *ambiguous)
    {
        const option_declaration *option = cmdline_find_option(word, ambiguous);
        return option != nullptr ? option->name : "<none>";
    }

    std::vector<std::string> storage;
    int argc = 0;
    std::vector<std::string> left;
    std::vector<std::string> messages;
};

TEST_F(options, full_name_wins_and_unique_prefixes_are_accepted)
{
    // An exact name has to beat a prefix match found earlier in the table. With the opposite
    // registration order the "-h" case would pass even if the first match always won.
    ASSERT_EQ(cmdline_add_table(short_help), 0); // "-h" registered after "-help"
    const struct {
        const char *typed;
        const char *option;
        int ambiguous;
    } cases[] = {
        {"-h", "-h", 0},
        {"-he", "-help", 0},
        {"-sound", "-sound", 0},
        {"-soundr", "-soundrate", 0},
        {"-soundb", "-soundbufsize", 0},
        {"+s", "+sound", 0},
        {"-n", "-ntsc", 0},
        {"-soun", "-sound", 1}, // shared by three names, equal to none
        {"-sounda", "<none>", 0},
        {"-SOUND", "<none>", 0},
        {"-soundratex", "<none>", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Starts at a value the function never reports, so the check also proves that the flag is
        // written when the word is unique or unknown.
        int ambiguous = -1;
        EXPECT_STREQ(found(c.typed, &ambiguous), c.option);
        EXPECT_EQ(ambiguous, c.ambiguous);
    }
}

TEST_F(options, options_apply_in_order_and_leave_the_other_words)
{
    // "-soundr" takes "-3" and "-autos" takes "-x.d64" as arguments. "game.d64" is the first word
    // that is neither an option nor an argument, so parsing stops there and the last "-sound" is
    // handed back unapplied, leaving sound at the 0 from "+sound".
    EXPECT_EQ(apply({"-sound", "-soundr", "-3", "+sound", "-pal", "-ntsc", "-autos", "-x.d64",
                     "game.d64", "-sound"}),
              0);
    EXPECT_EQ(sound, 0);
    EXPECT_EQ(sound_rate, -3); // the argument is taken whatever it starts with
    EXPECT_EQ(video_standard, -2);
    EXPECT_EQ(calls, std::vector<std::string>{"2:-x.d64"});
    EXPECT_EQ(argc, 2);
    EXPECT_EQ(left, (std::vector<std::string>{"game.d64", "-sound"}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(options, double_dash_ends_the_options_and_is_dropped)
{
    // A '-' as second character ends the options whatever follows, so "--help" and "+-anything"
    // act like "--" and are dropped as well. Options before that word still apply, as in the
    // fourth case.
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> left;
        int sound;
    } cases[] = {
        {{"--", "-sound", "x"}, {"-sound", "x"}, 0},
        {{"-help", "--help", "-sound"}, {"-sound"}, 0},
        {{"+-anything", "-sound"}, {"-sound"}, 0},
        {{"-sound", "--"}, {}, 1},
        {{"-sound"}, {}, 1},
        {{}, {}, 0},
    };
    for (const auto &c : cases) {
        // The cases share one fixture, so the variable is cleared before each; otherwise the 1
        // from an earlier "-sound" would carry over.
        sound = 0;
        EXPECT_EQ(apply(c.words), 0);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(argc, static_cast<int>(c.left.size()));
        EXPECT_EQ(sound, c.sound);
    }
}

TEST_F(options, each_failure_reports_its_text)
{
    // A word that matches no single option is quoted as typed. Once an option is found its full
    // name is used, so "-soundr" without an argument is reported as "-soundrate".
    const struct {
        std::vector<std::string> words;
        const char *message;
    } cases[] = {
        {{"-"}, "Invalid option '-'."},
        {{"+"}, "Invalid option '+'."},
        {{"-nosuch"}, "Unknown option '-nosuch'."},
        {{"-SOUND"}, "Unknown option '-SOUND'."},
        {{"-soun"}, "Option '-soun' is ambiguous."},
        {{"-soundr"}, "Option '-soundrate' requires a parameter."},
        {{"-weird"}, "Invalid type for option '-weird'."},
        {{"-soundrate", "-7"}, "Argument '-7' not valid for option `-soundrate'."},
        {{"-autostart", "bad"}, "Argument 'bad' not valid for option `-autostart'."},
        {{"-broken"}, "Option '-broken' not valid."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(apply(c.words), -1);
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
    }
}

TEST_F(options, failure_text_is_a_plain_log_line_ending_in_a_line_end)
{
    std::string word = "-nosuch";
    // Calls the parser directly because apply() splits the output into lines, which would hide the
    // exact prefix and line ends checked here. The count of 2 leaves out the closing null pointer.
    char *argv[] = {storage.emplace_back("qarn").data(), word.data(), nullptr};
    int count = 2;
    testing::internal::CaptureStderr();
    EXPECT_EQ(cmdline_apply(&count, argv), -1);
    // The text's own line end leaves an empty last piece in the debugger copy.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "***  Unknown option '-nosuch'.\n***  \n");
}

TEST_F(options, options_before_a_failure_keep_their_effect)
{
    // There is no rollback: sound and rate keep their new values, while "-pal" comes after the
    // failing word and is never reached.
    EXPECT_EQ(apply({"-sound", "-soundrate", "44100", "-nosuch", "-pal"}), -1);
    EXPECT_EQ(sound, 1);
    EXPECT_EQ(sound_rate, 44100);
    EXPECT_EQ(video_standard, 0);
}

TEST_F(options, help_text_lists_every_option_with_its_argument_name)
{
    // Creating the table again drops the rows registered in SetUp, so the expected text holds only
    // the rows added below.
    ASSERT_EQ(cmdline_table_create(), 0);
    const option_declaration few[] = {
        option_set_arg("-logfile", "LogFileName", "<name>", "Specify log file name"),
        option_set("-sound", "Sound", 1, "Enable sound playback"),
        // An argument name without an argument is not shown.
        option_set("-pal", "MachineVideoStandard", -1, "Use PAL sync factor"),
        option_end(),
    };
    // A copy of the "-pal" row with only the argument name changed. The option still takes no
    // argument, so its help entry must come out identical to the one before it.
    option_declaration pal_with_name = few[2];
    pal_with_name.param_name = "<unused>";
    const option_declaration tail[] = {pal_with_name, option_end()};
    ASSERT_EQ(cmdline_add_table(few), 0);
    ASSERT_EQ(cmdline_add_table(tail), 0);

    char *text = cmdline_help_text();
    EXPECT_STREQ(text, "\n-logfile <name>\n\tSpecify log file name\n"
                       "-sound\n\tEnable sound playback\n"
                       "-pal\n\tUse PAL sync factor\n"
                       "-pal\n\tUse PAL sync factor\n");
    // The help text is allocated for the caller, who has to release it.
    heap_free(text);

    testing::internal::CaptureStdout();
    cmdline_print_help();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nAvailable command-line options:\n\n"
              "-logfile <name>\n\tSpecify log file name\n"
              "-sound\n\tEnable sound playback\n"
              "-pal\n\tUse PAL sync factor\n"
              "-pal\n\tUse PAL sync factor\n\n");
}

TEST_F(options, registering_no_table_fails)
{
    EXPECT_EQ(cmdline_add_table(nullptr), -1);
}

TEST_F(options, table_grows_past_its_first_allocation)
{
    // Static because the rows hold pointers into the names and the table is only freed in
    // TearDown, after the locals of this body are gone. They are cleared in case the test is
    // repeated in one run.
    static std::vector<std::string> names;
    static std::vector<option_declaration> rows;
    names.clear();
    rows.clear();
    // The closing "x" keeps one number from being a whole name that starts another, so "-opt249"
    // is a unique prefix. All names are complete before c_str() is taken, since growing the vector
    // could move them.
    for (int i = 0; i < 250; i++)
        names.push_back("-opt" + std::to_string(i) + "x");
    for (const std::string &name : names)
        rows.push_back(option_call(name.c_str(), record_call, 9, 0, nullptr, "numbered"));
    rows.push_back(option_end());
    ASSERT_EQ(cmdline_add_table(rows.data()), 0);

    EXPECT_EQ(apply({"-opt249", "-sound", "-opt0x"}), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"9:<none>", "9:<none>"}));
    EXPECT_EQ(sound, 1);
    int ambiguous = 0;
    // "-opt1" starts "-opt1x", "-opt10x", ...: the first is given back.
    EXPECT_STREQ(found("-opt1", &ambiguous), "-opt1x");
    EXPECT_EQ(ambiguous, 1);
}

} // namespace
