// The snapshot container: the byte layout of file and module headers, the
// name rules for machines and modules, bounded reads that never take bytes
// of the next module, damaged files (truncated, sizes that cannot be), and
// saves that fail without harming the snapshot already on disk.

#include "core/snapshot.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

// Builds the 22 header bytes by hand instead of asking the writer, so a layout error in the
// snapshot code cannot hide in the expected data. The size is taken as given and counts the header
// itself: 22 means no data, 23 one byte. Tests pass false sizes here to make damaged files.
std::string module_header(const std::string &name, uint8_t major, uint8_t minor, uint32_t size)
{
    // A name of 16 or more characters fills the field and leaves no terminator; a shorter one is
    // padded with zero bytes.
    std::string h(name.substr(0, 16));
    h.resize(16, '\0');
    h += static_cast<char>(major);
    h += static_cast<char>(minor);
    // Least significant byte first: a size of 40 becomes 28 00 00 00 in hex, whatever the byte
    // order of the host.
    for (int i = 0; i < 4; i++)
        h += static_cast<char>((size >> (8 * i)) & 0xff);
    return h;
}

// Counterpart of module_header for the start of the file: magic, two version bytes, then the
// machine name in 16 zero-padded bytes. The default version 1.0 matches what most saving tests
// pass to snapshot_file_create, so the result can be compared directly with a written file.
std::string file_header(const std::string &machine, uint8_t major = 1, uint8_t minor = 0)
{
    std::string h(snapshot_magic, SNAPSHOT_MAGIC_LENGTH);
    h += static_cast<char>(major);
    h += static_cast<char>(minor);
    std::string m = machine.substr(0, 16);
    m.resize(16, '\0');
    return h + m;
}

// Lists the directory so that a test can prove a save left no extra file behind. readdir promises
// no order, so compare the result only with lists of one name, or sort it first.
std::vector<std::string> directory_entries(const std::string &path)
{
    std::vector<std::string> names;
    DIR *d = opendir(path.c_str());
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    closedir(d);
    return names;
}

// googletest builds a new fixture object for each test, so each has its own directory and file
// names may repeat between tests.
struct snapshot_files : ::testing::Test {
    temp_dir dir;

    // Takes a name relative to the test's directory and drops the version it reads; a test that
    // checks the file version calls snapshot_file_open itself. The caller closes the result if it
    // is not null.
    snapshot_file *open(const std::string &name, const char *machine = "C64")
    {
        uint8_t major = 0xee, minor = 0xee;
        return snapshot_file_open(dir.file(name).c_str(), &major, &minor, machine);
    }
};

TEST_F(snapshot_files, written_file_has_exact_header_and_module_layout)
{
    std::string name = dir.file("a.qsf");
    snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
    ASSERT_NE(f, nullptr);
    // 23 characters, of which the header keeps "A-VERY-LONG-MODU". The call succeeds: a long name
    // is cut, not refused.
    snapshot_module *m = snapshot_module_start(f, "A-VERY-LONG-MODULE-NAME", 2, 5);
    ASSERT_NE(m, nullptr);
    const uint8_t bytes[3] = {1, 2, 3};
    const uint16_t words[2] = {0x1234, 0xabcd};
    const uint32_t dwords[1] = {0xdeadbeef};
    EXPECT_EQ(snapshot_put_byte(m, 0x5a), 0);
    EXPECT_EQ(snapshot_put_word(m, 0x0102), 0);
    EXPECT_EQ(snapshot_put_dword(m, 0x03040506), 0);
    EXPECT_EQ(snapshot_put_bytes(m, bytes, 3), 0);
    // A count of zero is a success that writes nothing, so it must not change the module's size
    // either.
    EXPECT_EQ(snapshot_put_bytes(m, bytes, 0), 0);
    EXPECT_EQ(snapshot_put_words(m, words, 2), 0);
    EXPECT_EQ(snapshot_put_dwords(m, dwords, 1), 0);
    EXPECT_EQ(snapshot_module_finish(m), 0);
    // A second module shows that finishing the first one left the write position after its data
    // and not at the size field in its header.
    m = snapshot_module_start(f, "NEXT", 0, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(snapshot_module_finish(m), 0);
    EXPECT_EQ(snapshot_file_close(f), 0);

    // Read only after the close, since until then the name does not have to hold the new file.
    std::string data = dir.read("a.qsf");
    std::string expected = file_header("C64");
    // 1 + 2 + 4 + 3 + 0 + 4 + 4 data bytes; the name is cut to 16.
    expected += module_header("A-VERY-LONG-MODULE-NAME", 2, 5, 22 + 18);
    // The values in the order they were put, low byte first: 0x0102 is stored as 02 01 and
    // 0x03040506 as 06 05 04 03.
    expected += std::string("\x5a\x02\x01\x06\x05\x04\x03\x01\x02\x03\x34\x12\xcd\xab\xef\xbe\xad\xde", 18);
    expected += module_header("NEXT", 0, 0, 22);
    EXPECT_EQ(data, expected);
}

TEST_F(snapshot_files, values_read_back_as_written_and_reads_stop_at_module_end)
{
    std::string name = dir.file("b.qsf");
    // 3 and 4 differ from each other and from the module's 1 and 1, so swapped or mixed-up version
    // fields would show below.
    snapshot_file *f = snapshot_file_create(name.c_str(), 3, 4, "C64");
    ASSERT_NE(f, nullptr);
    snapshot_module *m = snapshot_module_start(f, "ONE", 1, 1);
    const uint16_t words[3] = {0xffff, 0, 0x8001};
    const uint32_t dwords[2] = {0x80000001u, 7};
    snapshot_put_byte(m, 0xfe);
    snapshot_put_word(m, 0xfffe);
    snapshot_put_dword(m, 0xfffffffeu);
    snapshot_put_words(m, words, 3);
    snapshot_put_dwords(m, dwords, 2);
    snapshot_put_bytes(m, reinterpret_cast<const uint8_t *>("xyz"), 3);
    snapshot_module_finish(m);
    m = snapshot_module_start(f, "TWO", 1, 1);
    snapshot_put_dword(m, 0x11223344);
    snapshot_module_finish(m);
    ASSERT_EQ(snapshot_file_close(f), 0);

    uint8_t major = 0, minor = 0;
    f = snapshot_file_open(name.c_str(), &major, &minor, "C64");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 4);
    m = snapshot_module_find(f, "ONE", &major, &minor);
    ASSERT_NE(m, nullptr);
    int32_t i = 0;
    uint32_t u = 0;
    uint16_t w[3] = {};
    uint32_t d[2] = {};
    EXPECT_EQ(snapshot_get_byte_int(m, &i), 0);
    EXPECT_EQ(i, 0xfe); // zero-extended
    EXPECT_EQ(snapshot_get_word_int(m, &i), 0);
    EXPECT_EQ(i, 0xfffe);
    EXPECT_EQ(snapshot_get_dword_int(m, &i), 0);
    // The same 32 bits 0xfffffffe seen as a signed number. Bytes and words fit into an int32_t and
    // stay positive; only a dword can turn negative here.
    EXPECT_EQ(i, -2);
    EXPECT_EQ(snapshot_get_words(m, w, 3), 0);
    EXPECT_EQ(w[2], 0x8001);
    EXPECT_EQ(snapshot_get_dwords(m, d, 2), 0);
    EXPECT_EQ(d[0], 0x80000001u);
    EXPECT_EQ(d[1], 7u);
    // Three bytes are left: a dword does not fit and must not take the
    // next module's header.
    u = 0x55555555;
    EXPECT_EQ(snapshot_get_dword_uint(m, &u), -1);
    // A failed read must leave the caller's variable as it was, hence the recognisable value set
    // before it.
    EXPECT_EQ(u, 0x55555555u);
    uint8_t b[4] = {9, 9, 9, 9};
    // A block read is all or nothing. Four bytes are asked for and three remain, so the buffer
    // keeps its nines and the position does not move; the read of three that follows still gets
    // "xyz".
    EXPECT_EQ(snapshot_get_bytes(m, b, 4), -1);
    EXPECT_EQ(b[0], 9);
    EXPECT_EQ(snapshot_get_bytes(m, b, 3), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b), 3), "xyz");
    EXPECT_EQ(snapshot_module_finish(m), 0);

    // Null is accepted for both version pointers when the caller does not need them.
    m = snapshot_module_find(f, "TWO", nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(snapshot_get_dword(m, &u), 0);
    EXPECT_EQ(u, 0x11223344u);
    snapshot_module_finish(m);
    // Any order: the search always starts at the first module.
    m = snapshot_module_find(f, "ONE", nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    uint8_t first = 0;
    EXPECT_EQ(snapshot_get_byte(m, &first), 0);
    EXPECT_EQ(first, 0xfe);
    snapshot_module_finish(m); // skips what was not read
    EXPECT_EQ(snapshot_file_close(f), 0);
}

// stored goes into the file's header and expected is what the opener is asked for; what only
// labels a failure.
struct machine_case {
    const char *what;
    std::string stored;
    const char *expected;
    bool accepted;
};

TEST_F(snapshot_files, machine_name_must_match_exactly)
{
    // The comparison covers all 16 bytes of the field. With 16 stored and 15 expected, the last
    // byte is 'P' against a padding zero, so the file is refused; a 17-letter expected name loses
    // its 'Q' first and then matches.
    const machine_case cases[] = {
        {"same name", "C64", "C64", true},
        {"a further letter", "C64X", "C64", false},
        {"a shorter name", "C6", "C64", false},
        {"16 characters, no terminator", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", true},
        {"16 stored, 15 expected", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNO", false},
        {"longer expected name cut to 16", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOPQ", true},
    };
    for (const machine_case &c : cases) {
        dir.write("m.qsf", file_header(c.stored) + module_header("X", 0, 0, 22));
        // Only the open runs under the capture, and the text is fetched before any check, because
        // googletest allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        snapshot_file *f = open("m.qsf", c.expected);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(f != nullptr, c.accepted) << c.what;
        // The message must appear exactly when the file is refused, so an accepted file that logs
        // it fails as well.
        EXPECT_EQ(log.find("SNAPSHOT: Wrong machine type.") != std::string::npos, !c.accepted)
            << c.what << ": " << log;
        if (f != nullptr)
            snapshot_file_close(f);
    }
}

TEST_F(snapshot_files, wrong_magic_is_refused_without_a_message)
{
    std::string header = file_header("C64");
    // One byte of the magic is changed while the machine name still matches, so the refusal can
    // come only from the magic.
    header[4] = 's';
    dir.write("bad.qsf", header);
    testing::internal::CaptureStderr();
    EXPECT_EQ(open("bad.qsf"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    dir.write("empty.qsf", "");
    EXPECT_EQ(open("empty.qsf"), nullptr);
}

TEST_F(snapshot_files, module_names_match_whole_and_search_skips_others)
{
    // Each size of 23 is the header plus one data byte, and that byte is the digit of the name, so
    // reading it proves which module was found.
    dir.write("n.qsf", file_header("C64") + module_header("CIA2", 1, 2, 23) + "2" +
                           module_header("CIA1", 1, 3, 23) + "1" + module_header("EMPTY", 4, 0, 22));
    snapshot_file *f = open("n.qsf");
    ASSERT_NE(f, nullptr);
    uint8_t major = 0, minor = 0, b = 0;
    // "CIA" is the start of both names and must match neither. The failed search also must not
    // spoil the next one on the same file.
    EXPECT_EQ(snapshot_module_find(f, "CIA", &major, &minor), nullptr);
    snapshot_module *m = snapshot_module_find(f, "CIA1", &major, &minor);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 3);
    EXPECT_EQ(snapshot_get_byte(m, &b), 0);
    EXPECT_EQ(b, '1');
    snapshot_module_finish(m);
    // A module without data is found; its first read fails.
    m = snapshot_module_find(f, "EMPTY", &major, &minor);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(major, 4);
    EXPECT_EQ(snapshot_get_byte(m, &b), -1);
    snapshot_module_finish(m);
    EXPECT_EQ(snapshot_module_find(f, "ABSENT", nullptr, nullptr), nullptr);
    snapshot_file_close(f);
}

TEST_F(snapshot_files, impossible_module_size_ends_the_search)
{
    // A size below the header's own would otherwise point back at itself.
    for (uint32_t size : {0u, 5u, 21u}) {
        dir.write("s.qsf", file_header("C64") + module_header("BROKEN", 1, 0, size) +
                               module_header("LATER", 1, 0, 22));
        snapshot_file *f = open("s.qsf");
        ASSERT_NE(f, nullptr);
        // LATER does lie directly behind the broken header, so null shows that the search stops
        // instead of guessing where the next module begins.
        EXPECT_EQ(snapshot_module_find(f, "LATER", nullptr, nullptr), nullptr) << size;
        // The file stays usable: the broken module itself is still found.
        snapshot_module *m = snapshot_module_find(f, "BROKEN", nullptr, nullptr);
        ASSERT_NE(m, nullptr);
        uint8_t b;
        // Size minus header must not wrap: 21 - 22 in unsigned arithmetic is 4294967295, and the
        // read would then return the 'L' of LATER.
        EXPECT_EQ(snapshot_get_byte(m, &b), -1);
        snapshot_module_finish(m);
        snapshot_file_close(f);
    }
}

// Every prefix of a good file, and a good file with a size field beyond
// the end: opening, searching and reading fail cleanly.
TEST_F(snapshot_files, truncated_and_oversized_files_fail_cleanly)
{
    std::string good = file_header("C64") + module_header("MAINCPU", 1, 1, 30) + "ABCDEFGH" +
                       module_header("C64MEM", 0, 0, 26) + "WXYZ";
    // Stops one byte short of the whole file, so the last module is incomplete at every length
    // tried.
    for (size_t length = 0; length < good.size(); length++) {
        dir.write("t.qsf", good.substr(0, length));
        testing::internal::CaptureStderr();
        snapshot_file *f = open("t.qsf");
        // A cut header is no other machine's snapshot.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << length;
        if (length < static_cast<size_t>(SNAPSHOT_FILE_HEADER_SIZE)) {
            EXPECT_EQ(f, nullptr) << length;
            continue;
        }
        ASSERT_NE(f, nullptr) << length;
        snapshot_module *m = snapshot_module_find(f, "C64MEM", nullptr, nullptr);
        // Whether a cut module is found is left open. If its 22 header bytes survive, at most
        // three of "WXYZ" do, so reading the dword must fail.
        if (m != nullptr) {
            uint32_t v = 0;
            EXPECT_EQ(snapshot_get_dword(m, &v), -1) << length;
            snapshot_module_finish(m);
        }
        snapshot_file_close(f);
    }
    dir.write("big.qsf", file_header("C64") + module_header("C64MEM", 0, 0, 0xffffffffu) + "12");
    snapshot_file *f = open("big.qsf");
    ASSERT_NE(f, nullptr);
    snapshot_module *m = snapshot_module_find(f, "C64MEM", nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    uint8_t ram[16];
    // The header promises 4294967273 data bytes, so the module's own bound allows this read; it
    // has to fail because the file ends after two.
    EXPECT_EQ(snapshot_get_bytes(m, ram, sizeof ram), -1);
    EXPECT_EQ(snapshot_module_finish(m), 0);
    // Stepping over the module leads far past the end of the file, which must count as not found.
    EXPECT_EQ(snapshot_module_find(f, "OTHER", nullptr, nullptr), nullptr);
    snapshot_file_close(f);
}

// The walk over the whole file that comes before any module is applied:
// every module is handed over with its header's values, any cut or
// impossible size refuses the file, and searches still start afresh after.
TEST_F(snapshot_files, module_check_walks_every_header_and_refuses_broken_structure)
{
    const std::string cpu = module_header("MAINCPU", 1, 1, 30) + "ABCDEFGH";
    const std::string mem = module_header("C64MEM", 0, 2, 26) + "WXYZ";
    // modules_seen counts the callbacks made before the walk ended, which also tells where it
    // stopped.
    struct structure_case {
        const char *what;
        std::string modules;
        int result;
        size_t modules_seen;
    };
    // A module is handed over only once its whole extent is known to lie in the file: with 24 of
    // its 26 bytes present, C64MEM is not reported and the count stays 1. With "xy" left over both
    // modules are reported before the refusal, so a callback alone does not mean that the file is
    // good.
    const structure_case cases[] = {
        {"good chain", cpu + mem, 0, 2},
        {"no module at all", "", 0, 0},
        {"cut inside the last module's data", (cpu + mem).substr(0, cpu.size() + 24), -1, 1},
        {"cut inside a module header", (cpu + mem).substr(0, cpu.size() + 10), -1, 1},
        {"size beyond the end", cpu + module_header("C64MEM", 0, 0, 0xffffffffu) + "WXYZ", -1, 1},
        {"size below a header", module_header("MAINCPU", 1, 1, 21) + mem, -1, 0},
        {"bytes left after the last module", cpu + mem + "xy", -1, 2},
    };
    for (const structure_case &c : cases) {
        dir.write("c.qsf", file_header("C64") + c.modules);
        snapshot_file *f = open("c.qsf");
        ASSERT_NE(f, nullptr) << c.what;
        std::vector<snapshot_module_info> seen;
        // Without captures the lambda converts to a plain function pointer, so the vector travels
        // through context. The info is copied, and returning 0 lets the walk go on.
        auto record = [](const snapshot_module_info *module, void *context) {
            static_cast<std::vector<snapshot_module_info> *>(context)->push_back(*module);
            return 0;
        };
        EXPECT_EQ(snapshot_check_modules(f, record, &seen), c.result) << c.what;
        EXPECT_EQ(seen.size(), c.modules_seen) << c.what;
        if (c.result == 0 && c.modules_seen == 2) {
            EXPECT_STREQ(seen[1].name, "C64MEM");
            EXPECT_EQ(seen[1].major, 0);
            EXPECT_EQ(seen[1].minor, 2);
            EXPECT_EQ(seen[1].size, 26u);
            // The walk leaves the file ready for the readers.
            snapshot_module *m = snapshot_module_find(f, "C64MEM", nullptr, nullptr);
            ASSERT_NE(m, nullptr);
            uint32_t v = 0;
            EXPECT_EQ(snapshot_get_dword(m, &v), 0);
            snapshot_module_finish(m);
        }
        snapshot_file_close(f);
    }
    // A module the caller refuses ends the walk there with -1.
    dir.write("r.qsf", file_header("C64") + cpu + mem);
    snapshot_file *f = open("r.qsf");
    ASSERT_NE(f, nullptr);
    int calls = 0;
    auto refuse_first = [](const snapshot_module_info *, void *context) {
        ++*static_cast<int *>(context);
        return -1;
    };
    EXPECT_EQ(snapshot_check_modules(f, refuse_first, &calls), -1);
    EXPECT_EQ(calls, 1);
    snapshot_file_close(f);
}

TEST_F(snapshot_files, abandoned_save_keeps_the_old_snapshot)
{
    std::string name = dir.write("quicksnap0.qsf", "the good snapshot");
    snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
    ASSERT_NE(f, nullptr);
    snapshot_module *m = snapshot_module_start(f, "MAINCPU", 1, 1);
    snapshot_put_dword(m, 1);
    snapshot_module_finish(m);
    // Until the file is complete the old one is what the name holds.
    EXPECT_EQ(dir.read("quicksnap0.qsf"), "the good snapshot");
    // Discard ends the save in place of a close; f must not be used after it.
    EXPECT_EQ(snapshot_file_discard(f), 0);
    EXPECT_EQ(dir.read("quicksnap0.qsf"), "the good snapshot");
    // The single entry shows that the unfinished file was removed too.
    EXPECT_EQ(directory_entries(dir.path), std::vector<std::string>{"quicksnap0.qsf"});

    // The same name once more, now closed properly: the old content is replaced, and a snapshot
    // without modules is just the file header.
    f = snapshot_file_create(name.c_str(), 1, 0, "C64");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(snapshot_file_close(f), 0);
    EXPECT_EQ(dir.read("quicksnap0.qsf"), file_header("C64"));
    EXPECT_EQ(directory_entries(dir.path), std::vector<std::string>{"quicksnap0.qsf"});
}

// A full disk, as a file-size limit: the writes fail (some only when the
// buffer is flushed at close) and the close reports it.
TEST_F(snapshot_files, save_that_runs_out_of_space_fails_and_keeps_the_old_snapshot)
{
    std::string name = dir.write("full.qsf", "old");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ kills the process when a write passes the limit. Ignored, the write fails
    // with an error instead, so this has to come before the limit is lowered.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit changes; an unprivileged process could not raise a lowered hard limit
    // again.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
    int close_result = 0;
    // No ASSERT between here and the restore: it would leave the function at once, with the limit
    // still in force for later tests. If the create fails, close_result stays 0 and the check
    // below reports it.
    if (f != nullptr) {
        snapshot_module *m = snapshot_module_start(f, "C64MEM", 0, 0);
        std::vector<uint8_t> ram(65536, 0xaa);
        if (m != nullptr) {
            // 65536 bytes against a limit of 4096. The results of the put and the finish are
            // ignored on purpose, as the close alone must report the failure.
            snapshot_put_bytes(m, ram.data(), static_cast<unsigned>(ram.size()));
            snapshot_module_finish(m);
        }
        close_result = snapshot_file_close(f);
    }
    // Restored before the checks, so that nothing googletest writes can run into the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(close_result, -1);
    EXPECT_EQ(dir.read("full.qsf"), "old");
    EXPECT_EQ(directory_entries(dir.path), std::vector<std::string>{"full.qsf"});
}

TEST_F(snapshot_files, file_that_cannot_be_created_gives_none)
{
    // The parent directories do not exist, and the caller learns this from the create, before any
    // state is written.
    EXPECT_EQ(snapshot_file_create(dir.file("no/such/dir.qsf").c_str(), 1, 0, "C64"), nullptr);
}

// Snapshots are read through the compressed-file layer.
TEST_F(snapshot_files, gzipped_snapshot_loads_like_a_plain_one)
{
    std::string name = dir.write("z.qsf", file_header("C64") + module_header("MAINCPU", 1, 1, 23) + "!");
    // gzip replaces z.qsf with z.qsf.gz, so the open below can find only the compressed file. The
    // quotes keep a path with spaces in one piece.
    std::string command = "gzip -n '" + name + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        // On a build server that sets CI to "true" a failing gzip is an error, so the test cannot
        // drop out unnoticed; elsewhere it is skipped.
        const char *ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true")
            FAIL() << "gzip not available";
        GTEST_SKIP() << "gzip not available";
    }
    snapshot_file *f = open("z.qsf.gz");
    ASSERT_NE(f, nullptr);
    snapshot_module *m = snapshot_module_find(f, "MAINCPU", nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    uint8_t b = 0;
    EXPECT_EQ(snapshot_get_byte(m, &b), 0);
    EXPECT_EQ(b, '!');
    snapshot_module_finish(m);
    EXPECT_EQ(snapshot_file_close(f), 0);
}

} // namespace
