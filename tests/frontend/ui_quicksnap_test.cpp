// Quick snapshots: the ten numbered files rotate so that the highest number
// is always the newest, the oldest goes when all ten exist, gaps close up,
// a failed write loses no file, and quick load reads the newest one. The
// snapshot writer is scripted (each file holds a label) except in the last
// test, which saves and restores the real machine.
#include "frontend/ui_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "frontend/ui.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

// Text of each message box in the order shown. Tests compare the whole list, so an unexpected
// extra box fails them too.
std::vector<std::string> boxes;
// File names, without the directory, that the scripted reader was asked for, including those it
// could not find.
std::vector<std::string> loaded;
// While true, the scripted writer returns -1 before it creates anything, as a write that fails at
// the start would.
bool writer_fails = false;

// Notes the text of a box and answers OK at once, so no test waits for a user. Lambdas used as
// plain function pointers cannot capture, which is why the records they fill are variables outside
// the fixture.
const ui_backend box_recorder = {
    "fake",
    [](const char *text, const char *, int) {
        boxes.push_back(text);
        return static_cast<int>(UI_ANSWER_OK);
    },
    nullptr, nullptr, nullptr, nullptr, nullptr,
    [] { return 1; },
    nullptr,
};

// The writer puts the label "new" into the file and the reader notes the name and reports whether
// the file exists. With a label in each file, a test can follow a file through its renames.
const ui_quicksnap_io scripted_io = {
    [](const char *path) {
        if (writer_fails)
            return -1;
        std::ofstream(path, std::ios::binary) << "new";
        return 0;
    },
    [](const char *path) {
        loaded.push_back(std::filesystem::path(path).filename().string());
        return std::filesystem::exists(path) ? 0 : -1;
    },
};

// Points the quick snapshot code at an empty directory with the scripted reader and writer, and
// puts message boxes into a list.
class quick_snapshots : public ::testing::Test {
protected:
    temp_dir dir;
    void SetUp() override
    {
        ui_quicksnap_set_directory(dir.path.c_str());
        ui_quicksnap_set_io(&scripted_io);
        ui_select_backend(&box_recorder);
        // These records outlive the fixture object, so what an earlier test left in them has to be
        // cleared here.
        boxes.clear();
        loaded.clear();
        writer_fails = false;
    }
    void TearDown() override
    {
        // The directory, the reader and writer and the backend are settings shared by the whole
        // program. They are put back to null so that later tests do not run with this test's
        // directory or fakes.
        ui_quicksnap_set_directory(nullptr);
        ui_quicksnap_set_io(nullptr);
        ui_select_backend(nullptr);
    }

    // quicksnapN.qsf holding the label "N" for each number.
    void make_files(const std::vector<int> &numbers)
    {
        for (int n : numbers)
            dir.write("quicksnap" + std::to_string(n) + ".qsf", std::to_string(n));
    }
    // The directory's files and what each holds.
    std::map<std::string, std::string> files(void)
    {
        std::map<std::string, std::string> found;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path))
            found[entry.path().filename().string()] = dir.read(entry.path().filename().string());
        return found;
    }
    // The scan comes first because the files were written behind the back of the quick snapshot
    // code. Scanning lets the save work from what is in the directory now.
    void quick_save(void)
    {
        ui_quick_snapshot_scan();
        ui_quick_snapshot_save(0, nullptr);
    }
};

std::string slot(int n)
{
    return "quicksnap" + std::to_string(n) + ".qsf";
}

// Numbers of the files present before a save, and the complete directory expected after it.
struct rotation_case {
    const char *name;
    std::vector<int> present;
    std::map<std::string, std::string> after; // file -> label
};

// A set whose highest number is below 9 just grows: {3} gains number 4 and the gap below stays.
// Once number 9 is taken the files are renumbered from 0 in their old order, so {0, 2, 9} becomes
// 0, 1, 2 and the new file gets 3. The oldest file is dropped only when all ten exist.
TEST_F(quick_snapshots, a_save_takes_the_next_number_and_compacts_the_set_at_nine)
{
    const rotation_case cases[] = {
        {"none present: number 0", {}, {{slot(0), "new"}}},
        {"below nine: the next number", {3}, {{slot(3), "3"}, {slot(4), "new"}}},
        {"0 to 8: number 9",
         {0, 1, 2, 3, 4, 5, 6, 7, 8},
         {{slot(0), "0"}, {slot(1), "1"}, {slot(2), "2"}, {slot(3), "3"}, {slot(4), "4"},
          {slot(5), "5"}, {slot(6), "6"}, {slot(7), "7"}, {slot(8), "8"}, {slot(9), "new"}}},
        {"all ten: the oldest goes, the rest move down",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {{slot(0), "1"}, {slot(1), "2"}, {slot(2), "3"}, {slot(3), "4"}, {slot(4), "5"},
          {slot(5), "6"}, {slot(6), "7"}, {slot(7), "8"}, {slot(8), "9"}, {slot(9), "new"}}},
        {"gaps close up in order", {0, 2, 9}, {{slot(0), "0"}, {slot(1), "2"}, {slot(2), "9"}, {slot(3), "new"}}},
        {"a gap at number 0", {5, 9}, {{slot(0), "5"}, {slot(1), "9"}, {slot(2), "new"}}},
    };
    for (const rotation_case &c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary directory lasts for the whole test, so it is emptied between cases;
        // otherwise files of one case would count in the next.
        std::filesystem::remove_all(dir.path);
        std::filesystem::create_directory(dir.path);
        make_files(c.present);
        quick_save();
        EXPECT_EQ(files(), c.after);
        EXPECT_TRUE(boxes.empty());
    }
}

// Ten files is the case where a save has to drop one. The labels are compared as well as the
// names, so a file that was moved or overwritten would show.
TEST_F(quick_snapshots, a_failed_write_keeps_every_file_even_with_all_ten_present)
{
    make_files({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    const std::map<std::string, std::string> before = files();
    writer_fails = true;
    quick_save();
    EXPECT_EQ(files(), before);
    EXPECT_EQ(boxes, std::vector<std::string>{"Can't write snapshot file."});
}

// Names in capitals, with a letter for the number, with two digits or with a further ending are
// left out of the set.
TEST_F(quick_snapshots, only_exact_lower_case_names_belong_to_the_set)
{
    dir.write("QUICKSNAP3.QSF", "x");
    dir.write("quicksnapA.qsf", "x");
    dir.write("quicksnap10.qsf", "x");
    dir.write("quicksnap4.qsf.bak", "x");
    ui_quick_snapshot_scan();
    EXPECT_EQ(ui_quicksnap_current()->count, 0);
    // -1 is the highest number of an empty set, so the first save gets number 0.
    EXPECT_EQ(ui_quicksnap_current()->highest, -1);
    quick_save();
    EXPECT_EQ(files().count(slot(0)), 1u);
    // The four foreign files are still there next to the new one: 4 + 1 = 5.
    EXPECT_EQ(files().size(), 5u);
}

TEST_F(quick_snapshots, the_directory_is_made_on_the_first_save)
{
    // Several levels deep, and none of them exists yet.
    std::string nested = dir.file("data/qarn/C64");
    ui_quicksnap_set_directory(nested.c_str());
    quick_save();
    EXPECT_TRUE(std::filesystem::exists(nested + "/" + slot(0)));
}

// The load command does not read the file itself. It requests a trap, and the load runs when the
// trap is taken, so the test plays the part of the CPU.
TEST_F(quick_snapshots, quick_load_reads_the_newest_and_does_nothing_without_one)
{
    // The interrupt state may already exist if a machine was started earlier in this process. The
    // test creates one if there is none, and deletes only one it created.
    bool own_interrupts = maincpu_interrupts == nullptr;
    if (own_interrupts)
        maincpu_interrupts = interrupt_state_create();
    // A trap left pending from before would make the next check fail.
    maincpu_interrupts->pending = 0;

    ui_dispatch_command(UI_CMD_QUICKSNAP_LOAD, nullptr);
    EXPECT_EQ(maincpu_interrupts->pending & IK_TRAP, 0u);

    // The numbers have gaps and 7 is the highest, so 7 is the newest and the one file the load may
    // ask for.
    make_files({1, 4, 7});
    ui_dispatch_command(UI_CMD_QUICKSNAP_LOAD, nullptr);
    ASSERT_NE(maincpu_interrupts->pending & IK_TRAP, 0u);
    interrupt_take_trap(maincpu_interrupts, 0);
    EXPECT_EQ(loaded, std::vector<std::string>{slot(7)});
    EXPECT_TRUE(boxes.empty());

    // The newest file vanished between the command and the trap.
    ui_dispatch_command(UI_CMD_QUICKSNAP_LOAD, nullptr);
    // Files 1 and 4 are still there, yet the expected result is an error box: the load does not
    // fall back to an older snapshot.
    std::filesystem::remove(dir.file(slot(7)));
    interrupt_take_trap(maincpu_interrupts, 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"Cannot read snapshot image"});

    maincpu_interrupts->pending = 0;
    if (own_interrupts) {
        interrupt_state_delete(maincpu_interrupts);
        maincpu_interrupts = nullptr;
    }
}

// A byte in RAM is the witness: 0xa5 is saved, overwritten with 0, and has to be 0xa5 again after
// the load.
TEST_F(quick_snapshots, the_real_machine_comes_back_from_its_quick_snapshot)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    // Start-up reports its errors on the terminal, not in the fake boxes.
    ui_select_backend(nullptr);
    ASSERT_EQ(test_machine_start_with_roms(roms), 0);
    ui_select_backend(&box_recorder);
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    // Null takes the scripted functions out again. The scripted writer would store just the word
    // "new" and its reader would restore nothing.
    ui_quicksnap_set_io(nullptr);

    mem_main_ram[0x4000] = 0xa5;
    boxes.clear();
    quick_save();
    // No box means that the save reported no error. An ASSERT, because a load without a good file
    // would prove nothing.
    ASSERT_EQ(boxes, std::vector<std::string>{});
    ASSERT_TRUE(std::filesystem::exists(dir.file(slot(0))));

    // Without this change the last check would pass even if the load did nothing.
    mem_main_ram[0x4000] = 0x00;
    ui_quick_snapshot_scan();
    ui_quick_snapshot_load(0, nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{});
    EXPECT_EQ(mem_main_ram[0x4000], 0xa5);
}

} // namespace
