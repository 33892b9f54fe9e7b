// Fliplists of units 8 and 9: the order in which added images follow each
// other, removing, stepping with its attach of real D64 images, and the
// fliplist file (its exact text, reading it back, refusing foreign files,
// lines that name no usable unit).
#include "media/fliplist.h"

#include "fliplist_fixture.h"

namespace {

// ---- the lists ----------------------------------------------------------------------

TEST_F(fliplists, each_added_image_goes_in_front_and_becomes_current)
{
    // The list is a ring: n and p in the log are the next and previous images, and a single entry
    // is its own neighbour on both sides.
    std::vector<std::string> log = add(8, "A");
    EXPECT_EQ(log, (names{"Adding `A' to fliplist[8]",
                          "Fliplist[8] contains:", "\tUnit 8 A (n: A, p:A)"}));
    add(8, "B");
    add(8, "C");
    EXPECT_EQ(list_of(8), (names{"C", "B", "A"}));
    EXPECT_STREQ(fliplist_current_name(8), "C");
    EXPECT_STREQ(fliplist_next_name(8), "B");
    // The ring closes here: the image before the current C is A, the oldest one.
    EXPECT_STREQ(fliplist_prev_name(8), "A");
    EXPECT_EQ(list_of(9), names{});
    EXPECT_EQ(fliplist_current_name(9), nullptr);

    // The same image again is a second entry, in front as any other.
    add(8, "C");
    EXPECT_EQ(list_of(8), (names{"C", "C", "B", "A"}));
    // The image of the last attach files under the unit it went to.
    add(9, "D");
    EXPECT_EQ(list_of(9), names{"D"});
    EXPECT_EQ(list_of(8).size(), 4u);
}

TEST_F(fliplists, add_without_an_attached_image_or_for_a_unit_without_a_list_adds_nothing)
{
    // Without an attached image append is silent and leaves the lists alone. An empty name, in the
    // next check, counts as no image.
    EXPECT_EQ(logged([] { fliplist_append_current(); }), names{});
    EXPECT_EQ(add(8, ""), names{});
    // Names compared as a whole vector: the refusal is the one line logged, with no list printed
    // after it.
    EXPECT_EQ(add(10, "E"),
              names{"Fliplists exist for units 8 and 9 only; `E' (unit 10) is not added."});
    EXPECT_EQ(list_of(8), names{});
    EXPECT_EQ(list_of(9), names{});
}

TEST_F(fliplists, removing_takes_the_current_image_or_a_named_one)
{
    add(8, "A");
    add(8, "B");
    add(8, "C");
    // Nothing named: the current image goes, the one after it is current.
    std::vector<std::string> log = logged([] { fliplist_drop_image(8, nullptr); });
    // With two entries left, each is both next and previous of the other, so n and p agree on both
    // lines.
    EXPECT_EQ(log, (names{"Removing `C' from fliplist[8]", "Fliplist[8] contains:",
                          "\tUnit 8 B (n: A, p:A)", "\tUnit 8 A (n: B, p:B)"}));
    EXPECT_EQ(list_of(8), (names{"B", "A"}));

    // A name further on goes without a message of its own.
    add(8, "C");
    log = logged([] { fliplist_drop_image(8, "A"); });
    // The first line is already the list heading, which shows that no "Removing" line came before
    // it.
    EXPECT_EQ(log.front(), "Fliplist[8] contains:");
    EXPECT_EQ(list_of(8), (names{"C", "B"}));

    log = logged([] { fliplist_drop_image(8, "Z"); });
    // An unknown name changes nothing, so the list is not printed again either.
    EXPECT_EQ(log, names{"Cannot remove `Z'; not found in fliplist[8]"});
    EXPECT_EQ(list_of(8), (names{"C", "B"}));

    // The current image by name, then the only one left.
    logged([] { fliplist_drop_image(8, "C"); });
    EXPECT_EQ(list_of(8), names{"B"});
    log = logged([] { fliplist_drop_image(8, nullptr); });
    EXPECT_EQ(log, (names{"Removing `B' from fliplist[8]", "Fliplist[8] contains:", "\tnothing"}));
    EXPECT_EQ(fliplist_current_name(8), nullptr);
    // Removing from an empty list is silent, unlike removing a name that is not found.
    EXPECT_EQ(logged([] { fliplist_drop_image(8, nullptr); }), names{});
}

TEST_F(fliplists, an_iteration_ends_back_at_the_current_image_and_a_removal_ends_it)
{
    add(8, "A");
    add(8, "B");
    EXPECT_EQ(fliplist_iter_start(8)->image, std::string("B"));
    EXPECT_EQ(fliplist_iter_next(8)->image, std::string("A"));
    EXPECT_EQ(fliplist_iter_next(8), nullptr);
    // A finished walk stays finished: another call must not start a second round of the ring.
    EXPECT_EQ(fliplist_iter_next(8), nullptr);

    // An entry freed under the walk must not be walked into.
    fliplist_iter_start(8);
    fliplist_iter_next(8); // at A
    logged([] { fliplist_drop_image(8, "A"); });
    // B is still in the ring, but the walk stood on the freed A and so has no link to follow. It
    // ends until fliplist_iter_start is called again.
    EXPECT_EQ(fliplist_iter_next(8), nullptr);
    EXPECT_EQ(fliplist_iter_start(10), nullptr);
}

// ---- stepping attaches the image ----------------------------------------------------

TEST_F(fliplists, a_successful_attach_is_what_add_puts_into_the_list)
{
    std::string a = disk("a.d64", "DISK A");
    // A real attach sets the record that fliplist_append_current reads, the one the add helper
    // sets by hand.
    ASSERT_EQ(logged_result([&] { return attach_image_to_unit(8, a.c_str()); }), 0);
    logged([] { fliplist_append_current(); });
    EXPECT_EQ(list_of(8), names{a});

    // A failed attach leaves the last attached image as it was.
    std::string missing = dir.file("missing.d64");
    EXPECT_LT(logged_result([&] { return attach_image_to_unit(9, missing.c_str()); }), 0);
    logged([] { fliplist_append_current(); });
    // The record still says image a on unit 8, so this append files a second time there and unit 9
    // stays empty.
    EXPECT_EQ(list_of(8), (names{a, a}));
    EXPECT_EQ(list_of(9), names{});
}

TEST_F(fliplists, stepping_attaches_the_next_or_previous_image_and_wraps_around)
{
    std::string a = disk("a.d64", "DISK A"), b = disk("b.d64", "DISK B"),
                c = disk("c.d64", "DISK C");
    add(8, a);
    add(8, b);
    add(8, c); // c, b, a
    struct step {
        int forward;
        std::string attached;
    };
    // From c, forward gives b, then a, then wraps to c. Backward from c wraps to a at once, and
    // then goes on to b.
    const step steps[] = {{1, b}, {1, a}, {1, c}, {0, a}, {0, b}};
    for (const step &s : steps) {
        logged([&] { fliplist_step_and_attach(8, s.forward); });
        // The image in the drive and the current entry are checked together, since a step has to
        // move both.
        EXPECT_EQ(disk_name_on(8), s.attached);
        EXPECT_EQ(fliplist_current_name(8), s.attached);
    }
    EXPECT_EQ(disk_name_on(9), "");
}

TEST_F(fliplists, stepping_an_empty_list_does_nothing_and_a_failing_attach_keeps_the_new_current)
{
    std::string a = disk("a.d64", "DISK A");
    ASSERT_EQ(logged_result([&] { return attach_image_to_unit(8, a.c_str()); }), 0);
    // Stepping an empty list must not detach what is in the drive, so disk A stays on unit 8.
    EXPECT_EQ(logged([] { fliplist_step_and_attach(8, 1); }), names{});
    EXPECT_EQ(disk_name_on(8), a);

    std::string gone = dir.file("gone.d64");
    add(8, gone);
    add(8, a); // a, gone
    logged([] { fliplist_step_and_attach(8, 1); });
    // The step moves the current entry first and attaches afterwards. When the attach fails the
    // list stays on the missing image while the drive keeps disk A, and a further step goes on
    // from there.
    EXPECT_STREQ(fliplist_current_name(8), gone.c_str());
    EXPECT_EQ(disk_name_on(8), a);
}

// ---- the file -----------------------------------------------------------------------

TEST_F(fliplists, the_file_lists_each_unit_from_its_current_image_and_reads_back_reversed)
{
    add(8, "A");
    add(8, "B");
    add(8, "C");
    add(9, "D");
    std::string path = dir.file("out.qfl");
    // Unit -1 writes both lists into one file.
    ASSERT_EQ(fliplist_write_file(-1, path.c_str()), 0);
    EXPECT_EQ(dir.read("out.qfl"), "# Qarn fliplist file\n\nUNIT 8\nC\nB\nA\nUNIT 9\nD\n");
    EXPECT_EQ(files_in(dir.path), names{"out.qfl"}); // no temporary left beside it

    // Writing over an existing file replaces it whole: the lines of unit 8 are gone.
    ASSERT_EQ(fliplist_write_file(9, path.c_str()), 0);
    EXPECT_EQ(dir.read("out.qfl"), "# Qarn fliplist file\n\nUNIT 9\nD\n");
    ASSERT_EQ(fliplist_write_file(-1, path.c_str()), 0);

    // Each line read goes in front: the last line is the current image.
    fliplist_clear(8);
    fliplist_clear(9);
    std::vector<std::string> log;
    ASSERT_EQ(logged_result([&] { return fliplist_read_file(-1, path.c_str(), 0); }, &log), 0);
    // C was written first and so was pushed back by B and A. Writing and reading once more would
    // restore the old order.
    EXPECT_EQ(list_of(8), (names{"A", "B", "C"}));
    EXPECT_EQ(list_of(9), names{"D"});
    EXPECT_EQ(log,
              (names{"Fliplist[8] contains:", "\tUnit 8 A (n: B, p:C)", "\tUnit 8 B (n: C, p:A)",
                     "\tUnit 8 C (n: A, p:B)", "Fliplist[9] contains:", "\tUnit 9 D (n: D, p:D)"}));
}

TEST_F(fliplists, writing_creates_nothing_for_empty_lists_and_keeps_the_old_file_on_failure)
{
    std::string path = dir.file("out.qfl");
    // Nothing to write counts as success, but no file is made. Further down, unit 8 alone is just
    // as empty although unit 9 holds D.
    EXPECT_EQ(fliplist_write_file(-1, path.c_str()), 0);
    add(9, "D");
    EXPECT_EQ(fliplist_write_file(8, path.c_str()), 0);
    EXPECT_EQ(files_in(dir.path), names{});
    // A unit without a list and a null path are failures, in contrast to an empty list.
    EXPECT_EQ(fliplist_write_file(10, path.c_str()), -1);
    EXPECT_EQ(fliplist_write_file(-1, nullptr), -1);

    std::string missing_dir = dir.file("no/such/dir/out.qfl");
    EXPECT_EQ(logged_result([&] { return fliplist_write_file(-1, missing_dir.c_str()); }), -1);

    // The name taken by a directory: the rename fails, nothing is left over.
    std::string blocked = dir.file("blocked");
    // A directory cannot be replaced by a file, so the write gets as far as its last step and then
    // has to remove its temporary file.
    ASSERT_EQ(host_mkdir(blocked.c_str(), 0700), 0);
    std::vector<std::string> log;
    EXPECT_EQ(logged_result([&] { return fliplist_write_file(-1, blocked.c_str()); }, &log), -1);
    EXPECT_EQ(log, names{"Cannot write fliplist file `" + blocked + "'."});
    EXPECT_EQ(files_in(dir.path), names{"blocked"});
}

TEST_F(fliplists, a_foreign_or_missing_file_leaves_the_lists_as_they_were)
{
    add(8, "A");
    add(9, "D");
    struct refusal {
        const char *name;
        const char *text;
    };
    // The magic has to be the very start of the file; one blank before it is enough for a refusal.
    static const refusal refusals[] = {
        {"another first line", "# Some other file\n\nUNIT 8\nX\n"},
        {"magic not at the start", " # Qarn fliplist file\nUNIT 8\nX\n"},
        {"empty file", ""},
    };
    for (const refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> log;
        EXPECT_EQ(read(-1, r.text, 0, &log), -1);
        EXPECT_EQ(log, names{"File " + dir.file("list.qfl") + " is not a fliplist file"});
        // The first line is checked before a list is touched. Reading with -1 replaces both lists,
        // so clearing them any earlier would lose A and D here.
        EXPECT_EQ(list_of(8), names{"A"});
        EXPECT_EQ(list_of(9), names{"D"});
    }
    std::string missing = dir.file("missing.qfl");
    EXPECT_EQ(logged_result([&] { return fliplist_read_file(-1, missing.c_str(), 0); }), -1);
    EXPECT_EQ(fliplist_read_file(-1, nullptr, 0), -1);
    EXPECT_EQ(list_of(8), names{"A"});
}

TEST_F(fliplists, lines_are_trimmed_and_lines_without_a_usable_unit_are_handled)
{
    // The limit itself is still accepted and one character more is not, so both sides of the
    // border are read from one file.
    const std::string longest(FLIPLIST_LINE_MAX, 'x'), too_long(FLIPLIST_LINE_MAX + 1, 'y');
    struct reading {
        const char *name;
        int unit;
        std::string text;
        names unit8, unit9;
        std::string message; // one line the log must hold, "" for none
    };
    // The first case keeps the blanks in front of a name and trims those behind it. Lines before
    // any UNIT line go to unit 8 when both units are read, but to the requested unit when it is
    // just one. A unit such as 8x, 10 or -1 has its images skipped up to the next UNIT line. The
    // text with zero bytes is built with its length, 15, because a plain C string would end at the
    // first of them.
    const reading readings[] = {
        {"magic line with more after it, CR LF, blanks and empty lines", -1,
         "# Qarn fliplist file v2\r\n\r\nUNIT 8\r\n  a b.d64 \t\r\n\n\nc.d64\n",
         {"c.d64", "  a b.d64"}, {}, ""},
        {"image before any UNIT line", -1, "# Qarn fliplist file\n\nx.d64\nUNIT 9\ny.d64\n",
         {"x.d64"}, {"y.d64"}, "Fliplist has inconsistent view for unit, assuming 8."},
        {"unit without a list", -1, "# Qarn fliplist file\nUNIT 10\nz.d64\nUNIT 9\ny.d64\n",
         {}, {"y.d64"}, "File %s: no fliplist for unit `10'; its images are skipped."},
        {"unit that is no number", -1, "# Qarn fliplist file\nUNIT 8x\nz.d64\n", {}, {},
         "File %s: no fliplist for unit `8x'; its images are skipped."},
        {"negative unit, then a good one", -1,
         "# Qarn fliplist file\nUNIT -1\nw.d64\nUNIT 8\nz.d64\n", {"z.d64"}, {},
         "File %s: no fliplist for unit `-1'; its images are skipped."},
        {"line of the longest length and one past it", -1,
         "# Qarn fliplist file\nUNIT 8\n" + longest + "\n" + too_long + "\nlast\n",
         {"last", longest}, {}, "File %s: a line longer than 1023 characters is skipped."},
        // A zero byte would cut the name short, or leave an empty one.
        {"lines holding a zero byte", -1,
         "# Qarn fliplist file\nUNIT 8\n" + std::string("a.d64\0x\n\0\nlast\n", 15), {"last"},
         {}, "File %s: a line holding a zero byte is skipped."},
        {"one unit read: its own lines and those before any UNIT line", 9,
         "# Qarn fliplist file\nfirst\nUNIT 8\nx.d64\nUNIT 9\ny.d64\n", {"kept"},
         {"y.d64", "first"}, ""},
    };
    for (const reading &r : readings) {
        SCOPED_TRACE(r.name);
        fliplist_clear(8);
        fliplist_clear(9);
        // A marker for what reading replaces: with -1 it is gone even where the file names no unit
        // 8, and when unit 9 alone is read it must survive.
        add(8, "kept");
        std::vector<std::string> log;
        // Skipped lines and units are logged, but reading still succeeds.
        EXPECT_EQ(read(r.unit, r.text, 0, &log), 0);
        EXPECT_EQ(list_of(8), r.unit8);
        EXPECT_EQ(list_of(9), r.unit9);
        if (!r.message.empty()) {
            std::string expected = r.message;
            // The path is known just at run time, so %s in the table stands for it and is filled
            // in here.
            size_t at = expected.find("%s");
            if (at != std::string::npos)
                expected.replace(at, 2, dir.file("list.qfl"));
            EXPECT_TRUE(contains(log, expected)) << expected;
        }
    }
}

TEST_F(fliplists, a_name_the_file_could_not_give_back_is_left_out)
{
    add(8, "good.d64");
    // A line break would split this name into two entries on reading, and the blank at the end of
    // the next name would be trimmed away. Both are left out, while the write itself succeeds.
    add(8, "two\nlines.d64");
    add(8, "trailing blank ");
    std::string path = dir.file("out.qfl");
    std::vector<std::string> log;
    ASSERT_EQ(logged_result([&] { return fliplist_write_file(8, path.c_str()); }, &log), 0);
    EXPECT_EQ(dir.read("out.qfl"), "# Qarn fliplist file\n\nUNIT 8\ngood.d64\n");
    EXPECT_TRUE(contains(log, "`trailing blank ' cannot be stored in a fliplist file, left out."));
}

TEST_F(fliplists, reading_with_attach_attaches_the_image_after_the_current_one)
{
    std::string a = disk("a.d64", "DISK A"), b = disk("b.d64", "DISK B"),
                c = disk("c.d64", "DISK C");
    EXPECT_EQ(
        read(-1,
             "# Qarn fliplist file\n\nUNIT 8\n" + c + "\n" + b + "\n" + a + "\nUNIT 9\n" + b + "\n",
             1),
        0);
    // Read back as a, b, c: b follows the current a.
    EXPECT_STREQ(fliplist_current_name(8), b.c_str());
    // Attaching after a read works like a step forward: a is current after reading, so b becomes
    // current and goes into the drive. Unit 9 has one entry, which is its own next, so b is
    // attached there too.
    EXPECT_EQ(disk_name_on(8), b);
    EXPECT_EQ(disk_name_on(9), b);

    // Without attach nothing is attached, as at start-up.
    logged([] { attach_detach_unit_image(-1); });
    EXPECT_EQ(read(-1, "# Qarn fliplist file\n\nUNIT 8\n" + c + "\n", 0), 0);
    EXPECT_EQ(disk_name_on(8), "");
}

} // namespace
