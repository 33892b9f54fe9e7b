// Settings store: registration, lookup by name, setters and observers, and
// the machine's section of the settings file.
#include "core/resources.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

// Owners' variables: the setters store into the slot their param names.
int ints[8];
// string_assign() manages these texts; the fixture releases them by assigning null.
char *strings[4];

int set_int(int value, int param)
{
    ints[param] = value;
    return 0;
}
// Refuses a negative value before storing, so the old value stays and a test can see that nothing
// changed. Zero is accepted.
int set_positive(int value, int param)
{
    if (value < 0)
        return -1;
    ints[param] = value;
    return 0;
}
// Fails for any value and stores nothing, which lets a test follow a refusal through the store.
int set_refuse(int value, int param)
{
    return -1;
}
int set_string(const char *value, int param)
{
    string_assign(&strings[param], value);
    return 0;
}

// Indexes into ints, handed to the setters as param. SPARE_SLOT belongs to none of the standard
// settings and serves those that a test adds.
enum { INT_SLOT, OTHER_SLOT, POSITIVE_SLOT, SPARE_SLOT };

// A row holds the name, the factory value, the variable the store reads, the setter and its param.
// The order of the rows counts: factory values are applied and the file is written in it.
// resource_end() closes the table.
const resource_declaration standard_settings[] = {
    resource_int("Int", 1, &ints[INT_SLOT], set_int, INT_SLOT),
    resource_int("Other", 2, &ints[OTHER_SLOT], set_int, OTHER_SLOT),
    resource_string("Str", "factory", &strings[0], set_string, 0),
    resource_int("Positive", 3, &ints[POSITIVE_SLOT], set_positive, POSITIVE_SLOT),
    resource_end(),
};

// Once this is registered, resource_apply_factory_values() fails at its row, so the fixture leaves
// it out and a test adds it when it wants that failure.
const resource_declaration refusing_setting[] = {
    resource_int("Refuse", 0, &ints[SPARE_SLOT], set_refuse, SPARE_SLOT),
    resource_end(),
};

// Observer calls in order: (name or "<none>", data).
std::vector<std::string> observed;
// data must be a C string. A null name is what a global observer gets after a whole batch, such as
// the factory values or a file that was read.
void observe(const char *name, void *data)
{
    observed.push_back(std::string(name ? name : "<none>") + "/" + static_cast<const char *>(data));
}


// Returns what the action wrote to the default log, line by line. GoogleTest allows one capture of
// standard error at a time, so the action must not start another, as with_free_descriptors() and
// with_file_size_limit() do.
template <typename F> std::vector<std::string> logged_by(F action)
{
    testing::internal::CaptureStderr();
    action();
    return default_log_lines(testing::internal::GetCapturedStderr());
}

// Each test gets a directory of its own and a new store for "C64" with the standard settings
// registered. The factory values are not applied: the integers start at -99 and the strings at
// null, so a setting that still holds these was never set. A test that needs factory values
// applies them itself.
class settings : public testing::Test {
protected:
    temp_dir dir;

    void SetUp() override
    {
        // The test of inconsistent declarations calls SetUp() again for each of its cases, so a
        // store may still be there and has to go first.
        resource_store_free();
        ASSERT_EQ(resource_store_create("C64"), 0);
        for (int &value : ints)
            value = -99;
        for (char *&text : strings)
            string_assign(&text, nullptr);
        observed.clear();
        ASSERT_EQ(resource_add_table(standard_settings), 0);
    }
    void TearDown() override
    {
        resource_store_free();
        for (char *&text : strings)
            string_assign(&text, nullptr);
    }

    // Returns the reader's result. In these tests that is 0 for success, -1 for a file that cannot
    // be opened, -2 for at least one invalid line and -3 for a file without this machine's
    // section.
    int read(const std::string &contents)
    {
        return resource_read_file(dir.write("qarn.ini", contents).c_str());
    }
    std::string path() const { return dir.file("qarn.ini"); }
};

// ---------------------------------------------------------------------------
// Store

TEST(settings_hash, buckets_ignore_case_and_rotate_by_position)
{
    // Each character, in lower case, is rotated left by its position within 10 bits and combined
    // by exclusive or: 'a' is 0x61, 'b' is 0x62 shifted by one, 0xC4, and together they give 0xA5.
    EXPECT_EQ(resource_hash_name("ab"), 0xA5u);
    EXPECT_EQ(resource_hash_name("AB"), 0xA5u);
    EXPECT_EQ(resource_hash_name("Drive8Type"), 0x062u);
    EXPECT_EQ(resource_hash_name("SoundDeviceName"), 0x1ACu);
    // The eleventh character lands on the first one's bit position again.
    EXPECT_EQ(resource_hash_name("abcdefghijk"), 0x014u);
    EXPECT_EQ(resource_hash_name("zzzzzzzzzzzz"), 0x371u);
}

TEST_F(settings, names_match_without_regard_to_case_across_many_records)
{
    // More records than the first allocation holds, so the store grows and
    // buckets hold chains.
    static std::vector<std::string> names;
    static std::vector<resource_declaration> table;
    // The store holds the addresses of these variables until TearDown(), after the test body has
    // ended, so they are static. That also lets the setter below use them without a capture, which
    // a plain function pointer could not carry.
    static int values[300];
    names.clear();
    table.clear();
    // The names are completed before the table takes pointers to their text. A vector that grows
    // moves its strings, and the text of a short string moves along with it.
    for (int i = 0; i < 300; i++)
        names.push_back("Setting" + std::to_string(i));
    for (int i = 0; i < 300; i++)
        table.push_back(resource_int(names[i].c_str(), i, &values[i],
                                     [](int v, int p) { values[p] = v; return 0; }, i));
    table.push_back(resource_end());
    ASSERT_EQ(resource_add_table(table.data()), 0);
    ASSERT_EQ(resource_apply_factory_values(), 0);

    for (int i = 0; i < 300; i++) {
        std::string upper = "SETTING" + std::to_string(i);
        int value = -1;
        ASSERT_EQ(resource_get(upper.c_str(), &value), 0) << upper;
        EXPECT_EQ(value, i);
    }
    EXPECT_EQ(resource_set("str", "lower"), 0);
    EXPECT_STREQ(strings[0], "lower");
}

TEST_F(settings, later_registration_of_a_name_wins_and_both_are_written)
{
    static int first_value = 0, second_value = 0;
    static const resource_declaration first[] = {
        resource_int("Dup", 1, &first_value, [](int v, int) { first_value = v; return 0; }),
        resource_end(),
    };
    static const resource_declaration second[] = {
        resource_int("dup", 2, &second_value, [](int v, int) { second_value = v; return 0; }),
        resource_end(),
    };
    ASSERT_EQ(resource_add_table(first), 0);
    ASSERT_EQ(resource_add_table(second), 0);
    ASSERT_EQ(resource_apply_factory_values(), 0);

    // Both records stay in the store, but the name, in whatever case, leads to the later one.
    // first_value therefore keeps the 1 from the factory walk.
    EXPECT_EQ(resource_set("DUP", 5), 0);
    EXPECT_EQ(first_value, 1);
    EXPECT_EQ(second_value, 5);
    int value = 0;
    EXPECT_EQ(resource_get("Dup", &value), 0);
    EXPECT_EQ(value, 5);

    ASSERT_EQ(resource_write_file(path().c_str()), 0);
    std::string written = dir.read("qarn.ini");
    // The file is written by record and not by name, so both lines appear, each spelled as
    // registered. When read back, both lines go to the later setting, and the last one, 5, stands.
    EXPECT_NE(written.find("\nDup=1\ndup=5\n"), std::string::npos) << written;
}

struct inconsistent_case {
    const char *what;
    resource_declaration row;
};

TEST_F(settings, inconsistent_declaration_stops_registration_at_that_row)
{
    static int var;
    static char *text;
    const inconsistent_case cases[] = {
        {"string without factory value", resource_string("Bad", nullptr, &text, set_string)},
        {"string without variable", resource_string("Bad", "", nullptr, set_string)},
        {"string without setter", resource_string("Bad", "", &text, nullptr)},
        {"integer without variable", resource_int("Bad", 0, nullptr, set_int)},
        {"integer without setter", resource_int("Bad", 0, &var, nullptr)},
        // A type no operation knows is refused only later, but a row with
        // nothing to store into or no setter is broken whatever its type.
        {"unknown type without variable",
         {"Bad", 5, 0, nullptr, nullptr, nullptr, set_int, nullptr, 0}},
        {"unknown type without setter", {"Bad", 5, 0, nullptr, &var, nullptr, nullptr, nullptr, 0}},
    };
    for (const inconsistent_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The table of the case before was registered in part, so each case needs a new store.
        SetUp();
        const resource_declaration table[] = {
            resource_int("Before", 0, &ints[SPARE_SLOT], set_int, SPARE_SLOT),
            c.row,
            resource_int("After", 0, &ints[SPARE_SLOT], set_int, SPARE_SLOT),
            resource_end(),
        };
        int result = 0;
        std::vector<std::string> lines = logged_by([&] { result = resource_add_table(table); });
        EXPECT_EQ(result, -1);
        EXPECT_EQ(lines, std::vector<std::string>{"Inconsistent resource declaration 'Bad'."});
        // Registration is not undone on failure: the row before the bad one stays usable, while
        // the row after it is unknown.
        EXPECT_EQ(resource_set("Before", 4), 0);
        // The capture keeps the warning about the unknown name out of the test's output.
        logged_by([] { EXPECT_EQ(resource_set("After", 4), -1); });
    }
}

TEST_F(settings, unknown_names_and_mismatched_types_are_refused_with_warnings)
{
    int number = 0;
    const char *text = nullptr;
    struct {
        const char *what;
        std::function<int()> call;
        const char *message;
    } cases[] = {
        {"set", [] { return resource_set("Nope", 1); },
         "Trying to assign value to unknown resource `Nope'."},
        {"set text", [] { return resource_set_from_text("Nope", "1"); },
         "Trying to assign value to unknown resource `Nope'."},
        {"get", [&] { return resource_get("Nope", &number); },
         "Trying to read value from unknown resource `Nope'."},
        {"toggle", [] { return resource_toggle_boolean("Nope"); },
         "Trying to toggle boolean value of unknown resource `Nope'."},
        {"reapply", [] { return resource_reapply("Nope"); },
         "Trying to read value from unknown resource `Nope'."},
        {"string to integer", [] { return resource_set("Int", "5"); },
         "Unknown resource type for `Int'"},
        {"integer to string", [] { return resource_set("Str", 5); },
         "Unknown resource type for `Str'"},
        {"string of integer", [&] { return resource_get("Int", &text); },
         "Unknown resource type for `Int'"},
    };
    // Gives both settings known contents, so the checks after the loop can show that no refused
    // call changed them.
    ASSERT_EQ(resource_apply_factory_values(), 0);
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        int result = 0;
        std::vector<std::string> lines = logged_by([&] { result = c.call(); });
        EXPECT_EQ(result, -1);
        EXPECT_EQ(lines, std::vector<std::string>{c.message});
    }
    EXPECT_EQ(ints[INT_SLOT], 1);
    EXPECT_STREQ(strings[0], "factory");
    EXPECT_EQ(resource_add_observer("Nope", observe, (void *)"x"), -1);
    // Without an observer there is nothing to add, so the call succeeds even for a name that does
    // not exist.
    EXPECT_EQ(resource_add_observer("Nope", nullptr, nullptr), 0);
}

TEST_F(settings, setting_of_unknown_type_is_kept_but_never_given_a_value)
{
    static int var = 7;
    static const resource_declaration odd[] = {
        {"Odd", 5, 0, nullptr, &var, nullptr, set_int, nullptr, SPARE_SLOT},
        resource_end(),
    };
    // The row has a variable and a setter, so registration accepts it. Its type comes into play
    // later, when a value is to be assigned or written.
    ASSERT_EQ(resource_add_table(odd), 0);

    EXPECT_EQ(logged_by([] { EXPECT_EQ(resource_set("Odd", 1), -1); }),
              std::vector<std::string>{"Unknown resource type for `Odd'"});
    EXPECT_EQ(logged_by([] { EXPECT_EQ(resource_set_from_text("Odd", "1"), -1); }),
              std::vector<std::string>{"Unknown resource type for `Odd'"});
    // Through a file the unknown type counts as a failed assignment: the cause, the setting and
    // the line number are reported, and the result is the -2 of an invalid line.
    EXPECT_EQ(logged_by([&] { EXPECT_EQ(read("[C64]\nOdd=1\n"), -2); }),
              (std::vector<std::string>{"Reading configuration file `" + path() + "'.",
                                        "Unknown resource type for `Odd'.",
                                        "Cannot assign value to resource `Odd'.",
                                        path() + ": Invalid resource specification at line 2."}));
    EXPECT_EQ(var, 7);

    std::vector<std::string> lines = logged_by([&] {
        EXPECT_EQ(resource_write_file(path().c_str()), 0);
    });
    EXPECT_EQ(lines.back(), "Unknown value type for resource `Odd'.");
    // The line is still written, with nothing after the equals sign, and the write as a whole
    // succeeds.
    EXPECT_NE(dir.read("qarn.ini").find("\nOdd=\n"), std::string::npos);
}

TEST_F(settings, formatted_names_reach_the_built_setting)
{
    static int drive8 = 0;
    static const char *dir9 = nullptr;
    static char *dir9_value = nullptr;
    static const resource_declaration drives[] = {
        resource_int("Drive8Type", 0, &drive8, [](int v, int) { drive8 = v; return 0; }),
        resource_string("FSDevice9Dir", "", &dir9_value,
                        [](const char *v, int) { string_assign(&dir9_value, v); return 0; }),
        resource_end(),
    };
    ASSERT_EQ(resource_add_table(drives), 0);
    // The value stands between the format and its arguments: 8 fills the format and gives
    // "Drive8Type", and 1541 is what gets stored.
    EXPECT_EQ(resource_set_fmt("Drive%dType", 1541, 8), 0);
    EXPECT_EQ(resource_set_fmt("FSDevice%dDir", "/tmp/x", 9), 0);
    int type = 0;
    EXPECT_EQ(resource_get_fmt("Drive%dType", &type, 8), 0);
    EXPECT_EQ(type, 1541);
    EXPECT_EQ(resource_get_fmt("FSDevice%dDir", &dir9, 9), 0);
    // The owner's own string, not a copy.
    EXPECT_EQ(dir9, dir9_value);
    // The fixture releases the strings array and does not know this variable, so the test releases
    // it itself.
    string_assign(&dir9_value, nullptr);
}

TEST_F(settings, text_values_convert_as_decimal_and_saturate)
{
    // Text counts as a decimal number up to the first character that does not fit: "0x10" stops
    // after the 0, "12abc" gives 12, and "abc" and the empty text give 0 without an error. Numbers
    // beyond the int range stop at INT_MAX or INT_MIN instead of wrapping.
    const struct {
        const char *text;
        int value;
    } cases[] = {
        {"12", 12},          {"  12", 12},       {"-5", -5},         {"+7", 7},
        {"0x10", 0},         {"12abc", 12},      {"abc", 0},         {"", 0},
        {"2147483647", INT_MAX},                 {"-2147483648", INT_MIN},
        {"99999999999999999999", INT_MAX},       {"-99999999999999999999", INT_MIN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(resource_set_from_text("Int", c.text), 0);
        EXPECT_EQ(ints[INT_SLOT], c.value);
    }
    // A string setting takes the text as it is, blanks at both ends included. The file reader
    // differs: it drops blanks at the end of a line.
    EXPECT_EQ(resource_set_from_text("Str", "  kept as typed "), 0);
    EXPECT_STREQ(strings[0], "  kept as typed ");
}

TEST_F(settings, setter_result_is_passed_back_and_failure_runs_no_observer)
{
    static const resource_declaration odd_result[] = {
        resource_int("Minus2", 0, &ints[SPARE_SLOT], [](int, int) { return -2; }),
        resource_end(),
    };
    ASSERT_EQ(resource_add_table(odd_result), 0);
    ASSERT_EQ(resource_add_observer("Positive", observe, (void *)"own"), 0);
    ASSERT_EQ(resource_add_observer(nullptr, observe, (void *)"global"), 0);

    // The setter's own result comes back, here -2, and is not folded into a general -1.
    EXPECT_EQ(resource_set("Minus2", 1), -2);
    EXPECT_EQ(resource_set("Positive", -1), -1);
    // Neither the setting's own observer nor the global one has run, because observers are told of
    // a value only after the setter has accepted it.
    EXPECT_TRUE(observed.empty());
    EXPECT_EQ(resource_set("Positive", 4), 0);
    EXPECT_EQ(observed, (std::vector<std::string>{"Positive/own", "Positive/global"}));
}

TEST_F(settings, observers_run_newest_first_own_before_global)
{
    ASSERT_EQ(resource_add_observer("Int", observe, (void *)"own1"), 0);
    ASSERT_EQ(resource_add_observer("int", observe, (void *)"own2"), 0);
    ASSERT_EQ(resource_add_observer(nullptr, observe, (void *)"g1"), 0);
    ASSERT_EQ(resource_add_observer(nullptr, observe, (void *)"g2"), 0);
    ASSERT_EQ(resource_add_observer("Other", observe, (void *)"other"), 0);

    EXPECT_EQ(resource_set("INT", 3), 0);
    // The newest observer comes first within each group, and the setting's own group precedes the
    // global one. The name they receive is "Int" as registered, not the spelling used in the call
    // or on adding the observer.
    EXPECT_EQ(observed,
              (std::vector<std::string>{"Int/own2", "Int/own1", "Int/g2", "Int/g1"}));

    observed.clear();
    // Reapplying a setting reaches its own and the global observers just as setting it does, and
    // passes on its name.
    EXPECT_EQ(resource_reapply("Other"), 0);
    EXPECT_EQ(observed, (std::vector<std::string>{"Other/other", "Other/g2", "Other/g1"}));
}

TEST_F(settings, a_detached_store_comes_back_whole_and_the_one_between_is_freed)
{
    ASSERT_EQ(resource_set("Int", 7), 0);
    ASSERT_EQ(resource_add_observer("Int", observe, (void *)"kept"), 0);
    // Detaching takes the store out of use without freeing it. It belongs to the test until it is
    // attached again.
    resource_store *parked = resource_store_detach();
    ASSERT_NE(parked, nullptr);
    int value = -1;
    EXPECT_EQ(resource_get("Int", &value), -1) << "no store while one is detached";

    // A store of its own in between, with a setting of the same name.
    ASSERT_EQ(resource_store_create("C128"), 0);
    // This setting exists in the store in between and not in the parked one, so it tells the two
    // apart after the switch.
    ASSERT_EQ(resource_add_table(refusing_setting), 0);
    ASSERT_EQ(resource_add_table(standard_settings), 0);
    ASSERT_EQ(resource_set("Int", 9), 0);
    // Attaching frees the store in use before the parked one takes its place.
    resource_store_attach(parked);

    EXPECT_EQ(resource_get("Refuse", &value), -1) << "the store in between is gone";
    ASSERT_EQ(resource_get("Int", &value), 0);
    EXPECT_EQ(value, 9) << "the owner's variable is read, as set in between";
    observed.clear();
    ASSERT_EQ(resource_set("Int", 4), 0);
    // Observers belong to their store, so the one added before the detaching is back as well.
    EXPECT_EQ(observed, (std::vector<std::string>{"Int/kept"}));
    ASSERT_EQ(resource_write_file(path().c_str()), 0);
    // The section name comes from the store too: it is the parked store's "C64" again and not
    // "C128".
    EXPECT_NE(dir.read("qarn.ini").find("[C64]"), std::string::npos);

    parked = resource_store_detach();
    resource_store_attach(nullptr);
    EXPECT_EQ(resource_store_detach(), nullptr) << "attaching none leaves none";
    // The parked store has to go back into use, because TearDown() frees the current store and
    // would not reach a detached one.
    resource_store_attach(parked);
}

TEST_F(settings, factory_values_run_own_observers_each_and_global_ones_once)
{
    ASSERT_EQ(resource_add_observer("Int", observe, (void *)"own"), 0);
    ASSERT_EQ(resource_add_observer("Str", observe, (void *)"own"), 0);
    ASSERT_EQ(resource_add_observer(nullptr, observe, (void *)"global"), 0);

    EXPECT_EQ(resource_apply_factory_values(), 0);
    EXPECT_EQ(ints[INT_SLOT], 1);
    EXPECT_EQ(ints[OTHER_SLOT], 2);
    EXPECT_STREQ(strings[0], "factory");
    EXPECT_EQ(ints[POSITIVE_SLOT], 3);
    // A setting's own observers run while the walk passes it, in registration order. The global
    // observer runs once, after the walk, and gets no name because the call concerns more than one
    // setting.
    EXPECT_EQ(observed, (std::vector<std::string>{"Int/own", "Str/own", "<none>/global"}));
}

TEST_F(settings, factory_setter_failure_stops_the_walk)
{
    static int after = -99;
    static const resource_declaration after_refuse[] = {
        resource_int("After", 5, &after, [](int v, int) { after = v; return 0; }),
        resource_end(),
    };
    // The walk follows registration order: the four standard settings, then "Refuse", where it
    // stops, so "After" is not reached.
    ASSERT_EQ(resource_add_table(refusing_setting), 0);
    ASSERT_EQ(resource_add_table(after_refuse), 0);
    ASSERT_EQ(resource_add_observer(nullptr, observe, (void *)"global"), 0);

    EXPECT_EQ(resource_apply_factory_values(), -1);
    // Registered before "Refuse": set; after it: untouched.
    EXPECT_EQ(ints[INT_SLOT], 1);
    EXPECT_STREQ(strings[0], "factory");
    EXPECT_EQ(ints[POSITIVE_SLOT], 3);
    EXPECT_EQ(after, -99);
    // The global observer waits for the end of the walk and so is not told, although four settings
    // have already changed.
    EXPECT_TRUE(observed.empty());
}

TEST_F(settings, toggling_inverts_any_nonzero_value_to_zero)
{
    // The toggle reads the owner's variable, so it can be prepared directly. 7 counts as true and
    // becomes 0; toggling again gives 1, not the 7 from before.
    ints[INT_SLOT] = 7;
    int out = -1;
    EXPECT_EQ(resource_toggle_boolean("Int", &out), 0);
    EXPECT_EQ(ints[INT_SLOT], 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(resource_toggle_boolean("Int", &out), 0);
    EXPECT_EQ(ints[INT_SLOT], 1);
    EXPECT_EQ(out, 1);

    ASSERT_EQ(resource_add_table(refusing_setting), 0);
    ASSERT_EQ(resource_add_observer("Refuse", observe, (void *)"own"), 0);
    ints[SPARE_SLOT] = 0;
    EXPECT_EQ(resource_toggle_boolean("Refuse", &out), -1);
    EXPECT_EQ(out, 1); // the intended value, though the setter refused it
    EXPECT_TRUE(observed.empty());
}

// ---------------------------------------------------------------------------
// Reading the settings file

TEST_F(settings, only_the_exact_machine_header_opens_the_section)
{
    // The name between the brackets must match exactly, in case and length, although setting names
    // ignore case. Blanks outside the brackets and a carriage return at the line's end do not
    // matter. Without the section the result is -3, and a setting outside it is not applied.
    const struct {
        const char *what;
        const char *file;
        int result;
        int value;
    } cases[] = {
        {"plain header", "[C64]\nInt=5\n", 0, 5},
        {"header in lower case", "[c64]\nInt=5\n", -3, -99},
        {"blanks around the header", "  [C64]   \nInt=5\n", 0, 5},
        {"blank inside the brackets", "[C64 ]\nInt=5\n", -3, -99},
        {"longer name", "[C64X]\nInt=5\n", -3, -99},
        {"after another section", "[Other]\nInt=4\n[C64]\nInt=5\n", 0, 5},
        {"CR LF line ends", "[C64]\r\nInt=5\r\n", 0, 5},
        {"no section at all", "Int=5\n", -3, -99},
        {"empty file", "", -3, -99},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Put back for each row, or the 5 of an earlier row would pass for one just read.
        ints[INT_SLOT] = -99;
        logged_by([&] { EXPECT_EQ(read(c.file), c.result); });
        EXPECT_EQ(ints[INT_SLOT], c.value);
    }
}

TEST_F(settings, reading_stops_at_the_next_section)
{
    ASSERT_EQ(resource_add_observer(nullptr, observe, (void *)"global"), 0);
    ASSERT_EQ(resource_add_observer("Int", observe, (void *)"own"), 0);
    // The blank line inside the section is skipped without a complaint, as the result of 0 shows.
    // The next header ends the reading, so Other keeps its -99.
    logged_by([&] { EXPECT_EQ(read("[C64]\nInt=5\n\n[Later]\nOther=6\n"), 0); });
    EXPECT_EQ(ints[INT_SLOT], 5);
    EXPECT_EQ(ints[OTHER_SLOT], -99);
    // Own observers per line, the global ones once per file.
    EXPECT_EQ(observed, (std::vector<std::string>{"Int/own", "<none>/global"}));
}

TEST_F(settings, missing_file_fails_without_a_message)
{
    std::vector<std::string> lines = logged_by([&] {
        EXPECT_EQ(resource_read_file(dir.file("absent.ini").c_str()), -1);
    });
    // The line that announces the reading is not logged either, so a caller has nothing but the -1
    // to go by.
    EXPECT_TRUE(lines.empty());
}

TEST_F(settings, values_follow_the_quote_and_conversion_rules)
{
    // A pair of quotes is removed when it encloses the whole value; a quote at one end stays part
    // of the text, and a lone quote counts as empty text. The first equals sign divides name and
    // value, so a=b survives as a value. Blanks at the end of a line are dropped unless quotes
    // protect them, while blanks before the value stay.
    const struct {
        const char *line;
        int int_value;
        const char *string_value;
    } cases[] = {
        {"Int=0x10", 0, "factory"},
        {"Int=-5", -5, "factory"},
        {"Int= 12", 12, "factory"},
        {"Int=\"42\"", 42, "factory"},
        {"Int=99999999999", INT_MAX, "factory"},
        {"int=3", 3, "factory"},
        {"Str=\"abc\"", -99, "abc"},
        {"Str=\"\"", -99, ""},
        {"Str=\"", -99, ""},
        {"Str=\"abc", -99, "\"abc"},
        {"Str=abc\"", -99, "abc\""},
        {"Str=abc", -99, "abc"},
        {"Str=a=b", -99, "a=b"},
        {"Str=  x  ", -99, "  x"},
        {"Str=\"  x  \"", -99, "  x  "},
        {"Str=", -99, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        ints[INT_SLOT] = -99;
        string_assign(&strings[0], "factory");
        logged_by([&] { EXPECT_EQ(read(std::string("[C64]\n") + c.line + "\n"), 0); });
        EXPECT_EQ(ints[INT_SLOT], c.int_value);
        EXPECT_STREQ(strings[0], c.string_value);
    }
}

TEST_F(settings, bad_lines_are_reported_and_reading_goes_on)
{
    std::string file = "[C64]\n"
                       "Int=3\n"
                       "Bogus=1\n"
                       "garbage\n"
                       "Int = 1\n"
                       "Positive=-4\n"
                       "Str=after\n";
    int result = 0;
    std::vector<std::string> lines = logged_by([&] { result = read(file); });
    EXPECT_EQ(result, -2);
    const std::string p = path();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Reading configuration file `" + p + "'.",
                         "Unknown resource `Bogus'.",
                         p + ": Unknown resource specification at line 3.",
                         p + ": Invalid resource specification at line 4.",
                         "Unknown resource `Int '.",
                         p + ": Unknown resource specification at line 5.",
                         "Cannot assign value to resource `Positive'.",
                         p + ": Invalid resource specification at line 6.",
                     }));
    EXPECT_EQ(ints[INT_SLOT], 3);
    EXPECT_EQ(ints[POSITIVE_SLOT], -99);
    EXPECT_STREQ(strings[0], "after");

    // Unknown names alone do not make the file invalid.
    logged_by([&] { EXPECT_EQ(read("[C64]\nBogus=1\n"), 0); });
}

TEST_F(settings, over_long_line_is_one_invalid_line_and_sets_nothing)
{
    // Cut at 1023 bytes, this line's tail would read "Int=5".
    std::string long_line = "Str=" + std::string(1019, 'x') + "Int=5";
    // 1023 bytes still fit the line limit.
    std::string fitting = "Other=" + std::string(1017, '0');
    // The 6 characters of "Other=" and 1017 zeros make 1023. The zeros convert to 0, which differs
    // from the -99 set before and so proves that the line was read.
    ASSERT_EQ(fitting.size(), 1023u);
    std::string file = "[C64]\n" + long_line + "\n" + fitting + "\nPositive=8\n";
    int result = 0;
    std::vector<std::string> lines = logged_by([&] { result = read(file); });
    EXPECT_EQ(result, -2);
    // The rest of the long line is skipped up to its line feed, so it gives one message and counts
    // as one line, and the settings after it are still read.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Reading configuration file `" + path() + "'.",
                         path() + ": Invalid resource specification at line 2.",
                     }));
    EXPECT_EQ(ints[INT_SLOT], -99);
    EXPECT_EQ(strings[0], nullptr);
    EXPECT_EQ(ints[OTHER_SLOT], 0);
    EXPECT_EQ(ints[POSITIVE_SLOT], 8);

    // Nor can an over-long line open the section.
    ints[INT_SLOT] = -99;
    std::string padded = std::string(1100, 'y') + "[C64]";
    logged_by([&] { EXPECT_EQ(read("[Other]\n" + padded + "\nInt=5\n"), -3); });
    EXPECT_EQ(ints[INT_SLOT], -99);
}

// ---------------------------------------------------------------------------
// Writing the settings file

TEST_F(settings, writing_replaces_only_the_machine_section)
{
    ASSERT_EQ(resource_apply_factory_values(), 0);
    // The old section holds a setting the store does not know and an outdated value, and the last
    // section has blanks at both ends of a line, so each kind of change shows in the result.
    std::string old_file = "[Before]\nx=1\n\n[C64]\nGone=1\nInt=9\n\n[After]\n  y = 2  \n";
    dir.write("qarn.ini", old_file);
    std::vector<std::string> lines = logged_by([&] {
        EXPECT_EQ(resource_write_file(path().c_str()), 0);
    });
    EXPECT_EQ(lines, std::vector<std::string>{"Writing configuration file `" + path() + "'."});

    // The section is built from the store alone, in registration order, so "Gone" disappears and
    // Int is 1 again. Strings are written in quotes, and a blank line closes the section.
    const std::string section = "[C64]\nInt=1\nOther=2\nStr=\"factory\"\nPositive=3\n\n";
    // Lines of other sections are copied without the blanks at their ends, while those round the
    // equals sign stay.
    EXPECT_EQ(dir.read("qarn.ini"), "[Before]\nx=1\n\n" + section + "[After]\ny = 2\n");
    // The backup's name is the file's name with its last character replaced by '~', so qarn.ini
    // becomes qarn.in~.
    EXPECT_EQ(dir.read("qarn.in~"), old_file);

    // Writing again gives the same file.
    EXPECT_EQ(resource_write_file(path().c_str()), 0);
    EXPECT_EQ(dir.read("qarn.ini"), "[Before]\nx=1\n\n" + section + "[After]\ny = 2\n");

    // A file without the section gains it at its end; a new file holds only it.
    dir.write("qarn.ini", "[Other]\na=1\n");
    EXPECT_EQ(resource_write_file(path().c_str()), 0);
    EXPECT_EQ(dir.read("qarn.ini"), "[Other]\na=1\n" + section);
    EXPECT_EQ(resource_write_file(dir.file("new.ini").c_str()), 0);
    EXPECT_EQ(dir.read("new.ini"), section);
}

TEST_F(settings, absent_string_is_written_without_quotes_and_reads_back_empty)
{
    // The factory values are not applied, so Str is still null from SetUp(). An empty string that
    // is present would have its two quotes in the file.
    ints[INT_SLOT] = 1;
    ASSERT_EQ(resource_write_file(path().c_str()), 0);
    std::string written = dir.read("qarn.ini");
    EXPECT_NE(written.find("\nStr=\n"), std::string::npos) << written;
}

TEST_F(settings, values_that_would_not_read_back_are_left_out)
{
    ints[INT_SLOT] = 1;
    ints[OTHER_SLOT] = 2;
    ints[POSITIVE_SLOT] = 3;
    // A line feed inside a value would end its line in the file, and "Int=5" would then be read as
    // a setting of its own. The length limit comes from the reader: 1023 bytes less 4 for "Str="
    // and 2 for the quotes leave 1017, so 1018 is one too many.
    const struct {
        const char *what;
        std::string value;
        const char *warning;
    } cases[] = {
        {"line feed", "a\nInt=5", "Cannot save resource `Str': value holds a line end."},
        {"carriage return", "a\rInt=5", "Cannot save resource `Str': value holds a line end."},
        {"line too long", std::string(1018, 'v'), "Cannot save resource `Str': value too long."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        string_assign(&strings[0], c.value.c_str());
        std::vector<std::string> lines = logged_by([&] {
            EXPECT_EQ(resource_write_file(path().c_str()), 0);
        });
        EXPECT_EQ(lines, (std::vector<std::string>{"Writing configuration file `" + path() + "'.",
                                                   c.warning}));
        // Leaving a value out is no failure of the write: it returns 0, and the other settings are
        // in the file.
        EXPECT_EQ(dir.read("qarn.ini"), "[C64]\nInt=1\nOther=2\nPositive=3\n\n");
    }

    // The longest value that fits reads back whole.
    std::string longest(1017, 'v');
    string_assign(&strings[0], longest.c_str());
    EXPECT_EQ(resource_write_file(path().c_str()), 0);
    string_assign(&strings[0], nullptr);
    logged_by([&] { EXPECT_EQ(resource_read_file(path().c_str()), 0); });
    EXPECT_STREQ(strings[0], longest.c_str());
}

TEST_F(settings, file_that_cannot_be_moved_aside_is_left_untouched)
{
    ints[INT_SLOT] = 1;
    const std::string old_file = "[Other]\nkeep=1\n[C64]\nInt=9\n";
    dir.write("qarn.ini", old_file);
    // A non-empty directory under the backup name can be neither deleted nor
    // replaced by the rename.
    ASSERT_EQ(mkdir(dir.file("qarn.in~").c_str(), 0755), 0);
    dir.write("qarn.in~/inside", "x");

    // Without a place for the old contents the new file is not put in, and the result is the -4 of
    // a file that could not be written.
    logged_by([&] { EXPECT_EQ(resource_write_file(path().c_str()), -4); });
    EXPECT_EQ(dir.read("qarn.ini"), old_file);

    // A name ending in '~' is its own backup name.
    dir.write("odd.in~", old_file);
    // With one name for both there would be no old copy to keep, so the write is refused.
    logged_by([&] { EXPECT_EQ(resource_write_file(dir.file("odd.in~").c_str()), -4); });
    EXPECT_EQ(dir.read("odd.in~"), old_file);
}

// Runs the action with only count file descriptors free (this works for root
// too). What the action logs meanwhile is dropped.
template <typename F> void with_free_descriptors(int count, F action)
{
    // The capture needs a descriptor for its own file, so it starts before the limit is lowered,
    // and its text is fetched after the limit is back.
    testing::internal::CaptureStderr();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup() returns the lowest free descriptor, whose number is all that is needed here. The limit
    // is one above the highest number allowed: if 5 is free and count is 1, a limit of 6 permits
    // descriptor 5 and no other.
    int lowest_free = dup(0);
    ASSERT_GE(lowest_free, 0);
    close(lowest_free);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest_free + count);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    action();
    setrlimit(RLIMIT_NOFILE, &saved);
    testing::internal::GetCapturedStderr();
}

TEST_F(settings, file_moved_aside_is_put_back_when_writing_cannot_go_on)
{
    ints[INT_SLOT] = 1;
    const std::string old_file = "[Other]\nkeep=1\n[C64]\nInt=9\n";
    // The two results tell the causes apart: -3 for old contents that cannot be read, -4 for a new
    // file that cannot be created or completed.
    const struct {
        const char *what;
        int free_descriptors;
        int result;
    } cases[] = {
        // The new file takes the only descriptor: the backup cannot be read.
        {"backup not readable", 1, -3},
        // The backup exists, the new file cannot be created; left so, the
        // next write would delete that backup and every other section.
        {"file not created", 0, -4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("qarn.ini", old_file);
        int result = 0;
        with_free_descriptors(c.free_descriptors,
                              [&] { result = resource_write_file(path().c_str()); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dir.read("qarn.ini"), old_file);
    }
}

// Runs the action with writes to regular files limited to limit bytes, as on
// a full disk: a write past the limit fails (EFBIG) instead of killing the
// process. What the action logs meanwhile is dropped.
template <typename F> void with_file_size_limit(rlim_t limit, F action)
{
    testing::internal::CaptureStderr();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. It is therefore
    // ignored before the limit is lowered, and the old handler returns after the limit is lifted.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    tight.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    action();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    testing::internal::GetCapturedStderr();
}

TEST_F(settings, failed_write_is_reported_and_keeps_the_old_file)
{
    ASSERT_EQ(resource_apply_factory_values(), 0);
    const std::string old_file = "[Other]\nkeep=1\n[C64]\nInt=9\n";
    dir.write("qarn.ini", old_file);

    // The old file fits the limit, the new one (with its section) does not.
    int result = 0;
    // The old file has 27 bytes, so the limit is 35. The new one needs 61, 15 for the copied
    // section and 46 for the machine's own, so the failure comes while the contents are being
    // written and not on creating the file.
    with_file_size_limit(old_file.size() + 8, [&] { result = resource_write_file(path().c_str()); });
    EXPECT_EQ(result, -4);
    EXPECT_EQ(dir.read("qarn.ini"), old_file);

    // Without an old file, no cut-off file is left to be read as settings.
    with_file_size_limit(8, [&] { result = resource_write_file(dir.file("new.ini").c_str()); });
    EXPECT_EQ(result, -4);
    EXPECT_NE(access(dir.file("new.ini").c_str(), F_OK), 0);
}

// The names in the test's directory, sorted: a failed write leaves no
// half-made file behind.
std::vector<std::string> names_in(const std::string &path)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    // The iterator promises no order, so the names are sorted for the comparison. 'i' comes before
    // '~', which puts qarn.ini ahead of qarn.in~.
    std::sort(names.begin(), names.end());
    return names;
}

// The old backup gives way only once the new file is complete: every
// failure before that keeps the file and its backup byte for byte.
TEST_F(settings, failed_write_keeps_the_file_and_its_backup)
{
    ASSERT_EQ(resource_apply_factory_values(), 0);
    const std::string old_file = "[Other]\nkeep=1\n[C64]\nInt=9\n";
    // Differs from the old file in both values, so a backup replaced by the file, or the reverse,
    // would be noticed.
    const std::string old_backup = "[Other]\nkeep=0\n[C64]\nInt=8\n";
    const struct {
        const char *what;
        // Each case brings its own shortage along and passes the write's result out through a
        // variable, because the helpers return nothing.
        std::function<int()> write;
        int result;
    } cases[] = {
        {"full disk",
         [&] {
             int result = 0;
             with_file_size_limit(old_file.size() + 8,
                                  [&] { result = resource_write_file(path().c_str()); });
             return result;
         },
         -4},
        {"no room for the new file",
         [&] {
             int result = 0;
             with_free_descriptors(0, [&] { result = resource_write_file(path().c_str()); });
             return result;
         },
         -4},
        {"old file not readable",
         [&] {
             int result = 0;
             with_free_descriptors(1, [&] { result = resource_write_file(path().c_str()); });
             return result;
         },
         -3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are written anew for each case, so one case cannot hide or cause a failure in
        // the next.
        dir.write("qarn.ini", old_file);
        dir.write("qarn.in~", old_backup);
        EXPECT_EQ(c.write(), c.result);
        EXPECT_EQ(dir.read("qarn.ini"), old_file);
        EXPECT_EQ(dir.read("qarn.in~"), old_backup);
        EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"qarn.ini", "qarn.in~"}));
    }

    // Done, the previous file is the backup; a write without an old file
    // leaves the backup of an earlier one alone.
    EXPECT_EQ(logged_by([&] { EXPECT_EQ(resource_write_file(path().c_str()), 0); }).size(), 1u);
    EXPECT_EQ(dir.read("qarn.in~"), old_file);
    EXPECT_NE(dir.read("qarn.ini"), old_file);
    ASSERT_EQ(unlink(path().c_str()), 0);
    logged_by([&] { EXPECT_EQ(resource_write_file(path().c_str()), 0); });
    EXPECT_EQ(dir.read("qarn.in~"), old_file);
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"qarn.ini", "qarn.in~"}));
}

TEST_F(settings, file_in_a_missing_directory_cannot_be_created)
{
    // Directories are not made for a path the caller gives, unlike the qarn directory of the
    // default file.
    logged_by([&] { EXPECT_EQ(resource_write_file(dir.file("no/such/qarn.ini").c_str()), -4); });
}

TEST_F(settings, default_file_is_the_per_user_settings_file)
{
    const char *saved = getenv("XDG_CONFIG_HOME");
    // The text is copied because setenv() may invalidate the pointer from getenv(). After that,
    // saved serves only to tell whether the variable was set.
    std::string saved_value = saved != nullptr ? saved : "";
    // Without a path the file is looked up through this variable. It points to the test's
    // directory, so the settings of the user running the tests are neither read nor overwritten.
    setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);

    ASSERT_EQ(resource_apply_factory_values(), 0);
    // 41 is neither the factory value 1 nor the -99 set before reading, so finding it again proves
    // that it came from the file.
    ints[INT_SLOT] = 41;
    std::vector<std::string> lines = logged_by([] { EXPECT_EQ(resource_write_file(nullptr), 0); });
    const std::string file = dir.path + "/qarn/qarn.ini";
    EXPECT_EQ(lines, std::vector<std::string>{"Writing configuration file `" + file + "'."});
    ints[INT_SLOT] = -99;
    lines = logged_by([] { EXPECT_EQ(resource_read_file(nullptr), 0); });
    EXPECT_EQ(lines, std::vector<std::string>{"Reading configuration file `" + file + "'."});
    EXPECT_EQ(ints[INT_SLOT], 41);

    if (saved != nullptr)
        setenv("XDG_CONFIG_HOME", saved_value.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST_F(settings, written_file_reads_back_the_same_values)
{
    static const resource_declaration spare[] = {
        resource_string("Quoted", "", &strings[1], set_string, 1),
        resource_end(),
    };
    ASSERT_EQ(resource_add_table(spare), 0);
    // The values are chosen for what could get lost on the way: a sign, the lowest int, blanks at
    // both ends, an equals sign inside a value, and a value with quotes of its own.
    ints[INT_SLOT] = -123;
    ints[OTHER_SLOT] = INT_MIN;
    ints[POSITIVE_SLOT] = 77;
    string_assign(&strings[0], "  spaced = value  ");
    // In the file this value has two quotes at each end, its own and the writer's. The reader
    // takes off one pair, which leaves the original.
    string_assign(&strings[1], "\"in quotes\"");
    ASSERT_EQ(resource_write_file(path().c_str()), 0);

    // The variables are wiped in between, so the values checked below can come from nowhere but
    // the file.
    for (int &value : ints)
        value = -99;
    string_assign(&strings[0], nullptr);
    string_assign(&strings[1], nullptr);
    logged_by([&] { EXPECT_EQ(resource_read_file(path().c_str()), 0); });
    EXPECT_EQ(ints[INT_SLOT], -123);
    EXPECT_EQ(ints[OTHER_SLOT], INT_MIN);
    EXPECT_EQ(ints[POSITIVE_SLOT], 77);
    EXPECT_STREQ(strings[0], "  spaced = value  ");
    EXPECT_STREQ(strings[1], "\"in quotes\"");
}

} // namespace
