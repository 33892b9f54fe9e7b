// The host-directory drive on unit 8, driven through its bus operations on
// a scratch directory: the "$" listing as a BASIC program, LOAD and SAVE of
// plain and P00 files with the P00 name reduction and numbering, the DOS
// commands with their status lines, and names from the machine that try to
// reach files outside the unit's directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/charset.h"
#include "core/cmdline.h"
#include "core/heap_string.h"
#include "core/resources.h"
#include "media/attach.h"
#include "media/fsdevice.h"
#include "media/serial.h"
#include "media/vdrive.h"
#include "support/temp_dir.h"

namespace {

struct listing_line {
    int number;
    std::string text;
};

std::string p00_file(const std::string &cbm_name, const std::string &data)
{
    std::string header("C64File\0", 8);
    std::string name = cbm_name;
    name.resize(17, '\0');
    return header + name + std::string(1, '\0') + data;
}

bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

struct fs_drive : ::testing::Test {
    temp_dir scratch;
    std::string root;      // the unit's directory
    std::string outside;   // a file beside it that the drive must never reach
    vdrive_unit *drive = nullptr;

    void SetUp() override
    {
        root = scratch.file("disk");
        ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
        outside = scratch.write("secret.txt", "host data");
        testing::internal::CaptureStderr();
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(attach_register_resources(), 0);
        ASSERT_EQ(fsdevice_register_resources(), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
        ASSERT_EQ(resource_set("FSDevice8Dir", root.c_str()), 0);
        ASSERT_EQ(serial_setup(nullptr), 0);
        attach_setup();
        drive = serial_device_context(8);
        ASSERT_NE(drive, nullptr);
        EXPECT_EQ(fsdevice_get_pathi(8), root);
    }
    void TearDown() override
    {
        // The units' records live as long as the program: nothing of this
        // test's commands and errors is left for the next one.
        for (unsigned unit = 8; unit <= 9; unit++) {
            vdrive_unit *v = serial_device_context(unit);
            fsdevice_flush(v, 15);
            for (int i = 0; i < 2; i++)
                for (uint8_t byte; fsdevice_read(v, &byte, 15) == 0;) {
                }
        }
        attach_detach_all_at_exit();
        attach_release();
        serial_release();
        resource_store_free();
        fsdevice_free_resource_strings();
        testing::internal::GetCapturedStderr();
    }

    std::string put(const std::string &name, const std::string &contents)
    {
        return scratch.write("disk/" + name, contents);
    }
    std::string host(const std::string &name) const { return root + "/" + name; }

    int open(const std::string &name, unsigned channel)
    {
        return fsdevice_open(drive, name.data(), static_cast<int>(name.size()), channel);
    }
    // Every byte delivered with status 0; *end the status that ended it.
    std::string read_all(unsigned channel, int *end = nullptr, uint8_t *end_byte = nullptr)
    {
        std::string bytes;
        for (int guard = 0; guard < 1 << 20; guard++) {
            uint8_t byte = 0;
            int status = fsdevice_read(drive, &byte, channel);
            if (status != 0) {
                if (end != nullptr)
                    *end = status;
                if (end_byte != nullptr)
                    *end_byte = byte;
                break;
            }
            bytes += static_cast<char>(byte);
        }
        return bytes;
    }
    std::string status() { return read_all(15); }
    std::string command(const std::string &text)
    {
        for (char c : text)
            fsdevice_write(drive, static_cast<uint8_t>(c), 15);
        fsdevice_flush(drive, 15);
        return status();
    }
    int save(const std::string &name, const std::string &data, unsigned channel = 1)
    {
        int result = open(name, channel);
        if (result != 0)
            return result;
        for (char c : data)
            EXPECT_EQ(fsdevice_write(drive, static_cast<uint8_t>(c), channel), 0);
        return fsdevice_close(drive, channel);
    }
    // The file's bytes, or "" with *result the failed open's status.
    std::string load(const std::string &name, int *result = nullptr, unsigned channel = 0)
    {
        int r = open(name, channel);
        if (result != nullptr)
            *result = r;
        if (r != 0)
            return "";
        std::string data = read_all(channel);
        fsdevice_close(drive, channel);
        return data;
    }
    // LOAD"$": the program's lines after the header line, which goes to
    // *header; the bytes of each line are checked against the BASIC layout.
    std::vector<listing_line> listing(const std::string &name = "$", listing_line *header = nullptr)
    {
        std::vector<listing_line> lines;
        int result = -1;
        std::string bytes = load(name, &result);
        EXPECT_EQ(result, 0) << name;
        if (bytes.size() < 2)
            return lines;
        EXPECT_EQ(bytes.substr(0, 2), std::string("\x01\x04", 2));
        size_t at = 2;
        while (at + 2 <= bytes.size() && (bytes[at] != 0 || bytes[at + 1] != 0)) {
            EXPECT_EQ(bytes.substr(at, 2), "\x01\x01");
            int number = static_cast<uint8_t>(bytes[at + 2]) | static_cast<uint8_t>(bytes[at + 3]) << 8;
            size_t end = bytes.find('\0', at + 4);
            std::string text = bytes.substr(at + 4, end - at - 4);
            if (at == 2 && header != nullptr)
                *header = {number, text};
            else if (at != 2)
                lines.push_back({number, text});
            at = end + 1;
        }
        EXPECT_EQ(at + 2, bytes.size()) << "the program ends with two zero bytes";
        return lines;
    }
    const listing_line *find_line(const std::vector<listing_line> &lines, const std::string &name)
    {
        for (const listing_line &l : lines)
            if (l.text.find("\"" + name + "\"") != std::string::npos)
                return &l;
        return nullptr;
    }
};

TEST_F(fs_drive, listing_is_a_basic_program_with_p00_names_sizes_and_types)
{
    put("GAME.P00", p00_file("MY GAME", std::string(300, 'g')));
    put("TOOL.PRG", std::string(254 * 12 + 1, 't'));
    put("empty", "");
    ASSERT_EQ(mkdir(host("SUB").c_str(), 0755), 0);
    listing_line header;
    std::vector<listing_line> lines = listing("$", &header);

    std::string shown = root;
    for (char &c : shown)
        c = static_cast<char>(ascii_to_petscii(static_cast<uint8_t>(c)));
    EXPECT_EQ(header.number, 0);
    EXPECT_EQ(header.text, "\x12\"" + shown + "\" QARN ");

    // Host names as PETSCII: small letters show as capitals, capitals as
    // shifted letters. Blocks of 254 bytes, rounded up.
    const listing_line *game = find_line(lines, "MY GAME");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->number, 2);
    EXPECT_EQ(game->text, "   \"MY GAME\"          PRG  ");
    std::string tool_name = "\xd4\xcf\xcf\xcc.\xd0\xd2\xc7"; // TOOL.PRG
    const listing_line *tool = find_line(lines, tool_name);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->number, 13);
    EXPECT_EQ(tool->text, "  \"" + tool_name + "\"         PRG   ");
    const listing_line *empty = find_line(lines, "EMPTY");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text, "   \"EMPTY\"           *PRG  ");
    const listing_line *sub = find_line(lines, "\xd3\xd5\xc2");
    ASSERT_NE(sub, nullptr);
    EXPECT_NE(sub->text.find("DIR"), std::string::npos);
    EXPECT_NE(find_line(lines, "."), nullptr);
    EXPECT_NE(find_line(lines, ".."), nullptr);
    // 4 bytes of link and number, the text and its zero: 31 + 1.
    EXPECT_EQ(game->text.size() + 5, 32u);
    EXPECT_EQ(lines.back().number, 0);
    EXPECT_EQ(lines.back().text, "BLOCKS FREE.             ");
    EXPECT_EQ(lines.size(), 7u);

    ASSERT_EQ(resource_set("FSDevice8HideCBMFiles", 1), 0);
    lines = listing();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "   \"MY GAME\"          PRG  ");
}

TEST_F(fs_drive, listing_patterns_filter_names_and_pick_a_subdirectory)
{
    put("TOOL.PRG", "t");
    put("A.B.PRG", "t");
    put("A", "a");
    put("AB", "a");
    put("GAME.P00", p00_file("MY GAME", "g"));
    ASSERT_EQ(mkdir(host("SUB").c_str(), 0755), 0);
    put("SUB/INNER", "i");

    struct pattern_case { const char *name; std::vector<std::string> shown; };
    const pattern_case cases[] = {
        // After '*' the name skips to its first '.', with no second try.
        {"$:*.PRG", {"\xd4\xcf\xcf\xcc.\xd0\xd2\xc7"}},
        // '?' takes exactly one character.
        {"$:A?", {"\xc1\xc2"}},
        // P00 files match by their CBM names.
        {"$:MY*", {"MY GAME"}},
        {"$:SUB/*", {".", "..", "\xc9\xce\xce\xc5\xd2"}},
    };
    for (const pattern_case &c : cases) {
        std::vector<listing_line> lines = listing(c.name);
        std::vector<std::string> names;
        for (size_t i = 0; i + 1 < lines.size(); i++) {
            size_t q = lines[i].text.find('"');
            names.push_back(lines[i].text.substr(q + 1, lines[i].text.find('"', q + 1) - q - 1));
        }
        std::sort(names.begin(), names.end());
        std::vector<std::string> want = c.shown;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names, want) << c.name;
    }
    int result = 0;
    load("$:NOWHERE/*", &result);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(status(), "62,FILE NOT FOUND,00,00\r");
    // A listing goes only to channel 0.
    EXPECT_EQ(open("$", 2), 2);
    EXPECT_EQ(status(), "60,WRITE FILE OPEN,00,00\r");
}

TEST_F(fs_drive, saving_makes_p00_files_with_reduced_numbered_names)
{
    ASSERT_EQ(save("MY GAME", "first"), 0);
    EXPECT_EQ(scratch.read("disk/MY_GAME.P00"), p00_file("MY GAME", "first"));
    // Another name with the same reduced host name takes the next number.
    ASSERT_EQ(save("MY-GAME", "second"), 0);
    EXPECT_EQ(scratch.read("disk/MY_GAME.P01"), p00_file("MY-GAME", "second"));
    // A SEQ file gets the S extension.
    ASSERT_EQ(save("MY GAME LOG,S,W", "log", 2), 0);
    EXPECT_TRUE(exists(host("MYGAMELG.S00")));

    // Both come back by their CBM names, the data after the header.
    EXPECT_EQ(load("MY GAME"), "first");
    EXPECT_EQ(load("MY-GAME"), "second");
    EXPECT_EQ(load("MY-G*"), "second");

    EXPECT_EQ(save("MY GAME", "again"), 2);
    EXPECT_EQ(status(), "63,FILE EXISTS,00,00\r");
    EXPECT_EQ(load("MY GAME"), "first");
    // Patterns are no names to write.
    EXPECT_EQ(save("MY*", "x"), 2);
    EXPECT_EQ(status(), "33,SYNTAX ERROR,00,00\r");
}

TEST_F(fs_drive, the_hundredth_p00_of_one_host_name_cannot_be_made)
{
    for (int n = 0; n < 100; n++) {
        char name[16];
        snprintf(name, sizeof name, "GAME.P%02d", n);
        put(name, "taken");
    }
    EXPECT_EQ(save("GAME", "x"), 2);
    EXPECT_EQ(status(), "63,FILE EXISTS,00,00\r");
}

TEST_F(fs_drive, plain_files_load_and_save_by_host_name_in_either_case)
{
    put("GAME.PRG", "\x01\x08program");
    EXPECT_EQ(load("GAME.PRG"), "\x01\x08program"); // the name arrives as "game.prg"
    EXPECT_EQ(load("G*"), "\x01\x08program");
    int result = 0;
    load("MISSING", &result);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(status(), "62,FILE NOT FOUND,00,00\r");

    ASSERT_EQ(resource_set("FSDevice8SaveP00", 0), 0);
    ASSERT_EQ(save("NEW", "data"), 0);
    EXPECT_EQ(scratch.read("disk/new"), "data");
    EXPECT_EQ(save("GAME.PRG", "over"), 2);
    EXPECT_EQ(status(), "63,FILE EXISTS,00,00\r");
    EXPECT_EQ(scratch.read("disk/GAME.PRG"), "\x01\x08program");

    // Hidden CBM files: only P00 files open.
    ASSERT_EQ(resource_set("FSDevice8HideCBMFiles", 1), 0);
    load("GAME.PRG", &result);
    EXPECT_EQ(result, 2);
    // Hiding them needs the P00 names read.
    ASSERT_EQ(resource_set("FSDevice8HideCBMFiles", 0), 0);
    ASSERT_EQ(resource_set("FSDevice8ConvertP00", 0), 0);
    EXPECT_EQ(resource_set("FSDevice8HideCBMFiles", 1), -1);
}

// A new file has what any new file of the user has: 0666 filtered by the
// umask, plain or in a P00 wrapper.
TEST_F(fs_drive, saved_files_get_the_mode_the_umask_leaves)
{
    const struct {
        int save_p00;
        mode_t mask;
        const char *name;
        const char *host_name;
    } cases[] = {
        {0, 022, "PLAIN", "plain"},   {0, 0, "OPEN", "open"},    {0, 077, "OWN", "own"},
        {1, 022, "WRAPPED", "WRAPPED.P00"}, {1, 0, "SHARED", "SHARED.P00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host_name);
        ASSERT_EQ(resource_set("FSDevice8SaveP00", c.save_p00), 0);
        mode_t saved = umask(c.mask);
        int result = save(c.name, "data");
        umask(saved);
        ASSERT_EQ(result, 0);
        struct stat st;
        ASSERT_EQ(stat(host(c.host_name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~c.mask);
    }
}

// What a LOAD of a name would open, found without a channel: by host name,
// by the CBM name of a P00 file (any bytes in it), by pattern; a listing
// or a missing name gives none.
TEST_F(fs_drive, the_file_a_load_opens_is_found_by_its_name)
{
    std::string plain = put("game.prg", "\x01\x08");
    std::string wrapped = put("evil.p00", p00_file("A\",8\rB", "\x01\x08"));
    const struct {
        std::string name;
        const std::string *found;
    } cases[] = {
        {"GAME.PRG", &plain},   {"G*", &plain},        {"A??8?B", &wrapped}, {"A*", &wrapped},
        {"0:A??8?B", &wrapped}, {"A\",8\rB", nullptr}, // the comma ends the name
        {"MISSING", nullptr},   {"$", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        char *path = fsdevice_find_load_file(8, c.name.data(), static_cast<int>(c.name.size()));
        if (c.found == nullptr)
            EXPECT_EQ(path, nullptr);
        else
            EXPECT_TRUE(path != nullptr && std::filesystem::equivalent(path, *c.found))
                << (path != nullptr ? path : "none");
        heap_free(path);
    }
}

TEST_F(fs_drive, a_directory_or_fifo_is_never_opened_as_a_file)
{
    ASSERT_EQ(mkdir(host("SUB").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(host("pipe").c_str(), 0644), 0);
    int result = 0;
    load("SUB", &result);
    EXPECT_EQ(result, 2);
    load("PIPE", &result);
    EXPECT_EQ(result, 2);
    // "*" may meet "." first: that open fails and the P00 lookup decides.
    put("GAME.P00", p00_file("GAME", "data"));
    ASSERT_EQ(::unlink(host("pipe").c_str()), 0);
    EXPECT_EQ(load("*"), "data");
}

TEST_F(fs_drive, error_channel_starts_with_the_identification_and_keeps_the_first_error)
{
    uint8_t end_byte = 0;
    int end = 0;
    EXPECT_EQ(read_all(15, &end, &end_byte), "73,QARN FS DRIVER V2.0,00,00\r");
    EXPECT_EQ(end, SERIAL_ST_EOI);
    EXPECT_EQ(end_byte, 0xc7);
    EXPECT_EQ(status(), "00, OK,00,00\r");
    EXPECT_EQ(command("UI"), "73,QARN FS DRIVER V2.0,00,00\r");

    // An unread error stays until it was read, whatever follows.
    int result = 0;
    load("MISSING", &result);
    EXPECT_EQ(save("*", "x"), 2);
    EXPECT_EQ(status(), "62,FILE NOT FOUND,00,00\r");
    EXPECT_EQ(status(), "00, OK,00,00\r");

    // Opening channel 15 with a name runs it as a command.
    EXPECT_EQ(open("UI", 15), 0);
    fsdevice_flush(drive, 15);
    EXPECT_EQ(status(), "73,QARN FS DRIVER V2.0,00,00\r");
    EXPECT_EQ(fsdevice_close(drive, 15), 0);

    // The command buffer holds 1023 bytes.
    for (int i = 0; i < 1023; i++)
        ASSERT_EQ(fsdevice_write(drive, 'X', 15), 0);
    EXPECT_EQ(fsdevice_write(drive, 'X', 15), 2);
    EXPECT_EQ(status(), "32,SYNTAX ERROR,00,00\r");
}

TEST_F(fs_drive, units_keep_their_own_channels_and_errors)
{
    std::string other_root = scratch.file("disk9");
    ASSERT_EQ(mkdir(other_root.c_str(), 0755), 0);
    ASSERT_EQ(resource_set("FSDevice9Dir", other_root.c_str()), 0);
    vdrive_unit *unit9 = serial_device_context(9);
    ASSERT_EQ(resource_set("FSDevice8SaveP00", 0), 0);
    ASSERT_EQ(open("FILE,S,W", 2), 0);
    // A CLOSE of the same channel on unit 9 leaves unit 8's file open.
    EXPECT_EQ(fsdevice_close(unit9, 2), 2);
    EXPECT_EQ(fsdevice_write(drive, 'A', 2), 0);
    EXPECT_EQ(fsdevice_close(drive, 2), 0);
    EXPECT_EQ(scratch.read("disk/file"), "A");
    // Unit 8's unread error does not hide unit 9's.
    int result = 0;
    load("MISSING", &result);
    for (char c : std::string("XYZ"))
        fsdevice_write(unit9, static_cast<uint8_t>(c), 15);
    fsdevice_flush(unit9, 15);
    std::string line;
    for (uint8_t byte; fsdevice_read(unit9, &byte, 15) == 0;)
        line += static_cast<char>(byte);
    EXPECT_EQ(line, "30,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(status(), "62,FILE NOT FOUND,00,00\r");
}

TEST_F(fs_drive, commands_make_enter_and_remove_directories_without_moving_the_process)
{
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    struct step { const char *command; const char *status; };
    const step steps[] = {
        {"MD:SUB", "00, OK,00,00\r"},
        {"MD:SUB", "63,FILE EXISTS,00,00\r"},
        {"MD:NO/SUCH", "62,FILE NOT FOUND,00,00\r"},
        {"CD:SUB", "00, OK,00,00\r"},
        {"CD:NONE", "62,FILE NOT FOUND,00,00\r"},
        {"CD", "30,SYNTAX ERROR,00,00\r"},
        {"/:PART,ABCD,C", "00, OK,00,00\r"},
        {"/:PART", "00, OK,00,00\r"},
        {"/:BAD,AB,C", "30,SYNTAX ERROR,00,00\r"},
        {"CD\x5f", "00, OK,00,00\r"},
        {"RD:PART", "00, OK,00,00\r"},
        {"CD:..", "00, OK,00,00\r"},
        {"RD:SUB", "00, OK,00,00\r"},
        {"RD:SUB", "80,DIRECTORY NOT EMPTY,00,00\r"},
        {"XYZ", "30,SYNTAX ERROR,00,00\r"},
    };
    for (const step &s : steps) {
        EXPECT_EQ(command(s.command), s.status) << s.command;
        char now[PATH_MAX];
        ASSERT_NE(getcwd(now, sizeof now), nullptr);
        EXPECT_STREQ(now, before) << s.command;
    }
    EXPECT_FALSE(exists(host("sub")));

    // Files go to the current directory, and the listing names it.
    command("MD:SUB");
    command("CD:SUB");
    ASSERT_EQ(save("INNER", "i"), 0);
    EXPECT_TRUE(exists(host("sub/INNER.P00")));
    listing_line header;
    listing("$", &header);
    EXPECT_NE(header.text.find("/SUB\""), std::string::npos) << header.text;
    // The setting keeps naming the unit's own directory.
    EXPECT_EQ(std::string(fsdevice_get_pathi(8)), root);
}

TEST_F(fs_drive, scratch_and_rename_work_on_p00_and_plain_files)
{
    put("GAME.P00", p00_file("MY GAME", "g"));
    put("GAME2.P00", p00_file("MY GAME 2", "h"));
    put("tool", "t");
    put("other", "o");
    struct step { const char *command; const char *status; };
    const step steps[] = {
        {"S:MY GAME", "01,FILES SCRATCHED,00,00\r"},
        {"S:TOOL", "01,FILES SCRATCHED,00,00\r"},
        {"S:TOOL", "62,FILE NOT FOUND,00,00\r"},
        {"R:NEW=OTHER", "00, OK,00,00\r"},
        {"R:NEW", "30,SYNTAX ERROR,00,00\r"},
        {"R:X=MISSING", "62,FILE NOT FOUND,00,00\r"},
        {"R:SUPER GAME=MY GAME 2", "00, OK,00,00\r"},
    };
    for (const step &s : steps)
        EXPECT_EQ(command(s.command), s.status) << s.command;
    EXPECT_FALSE(exists(host("GAME.P00")));
    EXPECT_FALSE(exists(host("tool")));
    EXPECT_EQ(scratch.read("disk/new"), "o");
    // The header takes the new name, the host name its reduction.
    EXPECT_FALSE(exists(host("GAME2.P00")));
    EXPECT_EQ(scratch.read("disk/SUPERGAM.P00"), p00_file("SUPER GAME", "h"));
    EXPECT_EQ(load("SUPER GAME"), "h");

    // A rename never writes over another file.
    put("keep", "k");
    EXPECT_EQ(command("R:KEEP=NEW"), "63,FILE EXISTS,00,00\r");
    EXPECT_EQ(scratch.read("disk/keep"), "k");
    EXPECT_EQ(scratch.read("disk/new"), "o");
}

TEST_F(fs_drive, memory_read_delivers_the_asked_bytes_on_the_error_channel)
{
    struct mr_case { std::string command; size_t bytes; };
    const mr_case cases[] = {
        {std::string("M-R\x00\x05\x01", 6), 1},
        {std::string("M-R\x00\x05\x10", 6), 16},
        {std::string("M-R\x00\x05\x00", 6), 128},
        {std::string("M-R\x00\x05\xff", 6), 128},
        // Without a count: one byte.
        {std::string("M-R\x00\x05", 5), 1},
    };
    for (const mr_case &c : cases) {
        std::string answer = command(c.command);
        EXPECT_EQ(answer.size(), c.bytes);
        EXPECT_EQ(answer, std::string(c.bytes, '\0')); // no drive RAM is emulated
        EXPECT_EQ(status(), "00, OK,00,00\r");
    }
    EXPECT_EQ(command("M-R"), "30,SYNTAX ERROR,00,00\r");
}

TEST_F(fs_drive, names_from_the_machine_never_reach_outside_the_directory)
{
    ASSERT_EQ(mkdir(host("SUB").c_str(), 0755), 0);
    ASSERT_EQ(symlink(outside.c_str(), host("link").c_str()), 0);
    ASSERT_EQ(symlink(scratch.path.c_str(), host("up").c_str()), 0);
    const char *reads[] = {"../SECRET.TXT", "SUB/../../SECRET.TXT", "LINK", "UP/SECRET.TXT", "/ETC/PASSWD"};
    for (const char *name : reads) {
        int result = 0;
        load(name, &result);
        EXPECT_EQ(result, 2) << name;
        EXPECT_EQ(status(), "62,FILE NOT FOUND,00,00\r") << name;
    }
    std::string absolute = outside;
    for (char &c : absolute)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A'); // arrives as small letters
    int result = 0;
    load(absolute, &result);
    EXPECT_EQ(result, 2);
    status();

    // Listings: no ".." and no link out.
    load("$:../*", &result);
    EXPECT_EQ(result, 2);
    load("$:UP/*", &result);
    EXPECT_EQ(result, 2);
    status();

    // Saving, scratching and renaming leave the outside file alone.
    ASSERT_EQ(resource_set("FSDevice8SaveP00", 0), 0);
    EXPECT_EQ(save("../EVIL", "x"), 2);
    EXPECT_EQ(status(), "33,SYNTAX ERROR,00,00\r");
    EXPECT_FALSE(exists(scratch.file("evil")));
    put("mine", "m");
    const char *commands[] = {"S:../SECRET.TXT", "S:LINK", "S:UP/SECRET.TXT", "R:../MOVED=MINE",
                              "R:MINE2=../SECRET.TXT", "MD:../MADE", "RD:..", "RD:.",
                              "CD:..", "CD:UP", "CD:/TMP", "CD\x5f"};
    for (const char *c : commands)
        EXPECT_NE(command(c).substr(0, 2), "00") << c;
    EXPECT_EQ(scratch.read("secret.txt"), "host data");
    EXPECT_EQ(scratch.read("disk/mine"), "m");
    EXPECT_FALSE(exists(scratch.file("moved")));
    EXPECT_FALSE(exists(scratch.file("made")));
    EXPECT_TRUE(exists(root));
    // A save by P00 is made inside whatever the name says.
    ASSERT_EQ(resource_set("FSDevice8SaveP00", 1), 0);
    ASSERT_EQ(save("../EVIL", "x"), 0);
    EXPECT_TRUE(exists(host("EVIL.P00")));
}

TEST_F(fs_drive, fs_options_name_a_unit_directory)
{
    ASSERT_EQ(cmdline_table_create(), 0);
    ASSERT_EQ(fsdevice_register_options(), 0);
    std::vector<std::string> words = {"qarn", "-fs9", scratch.path, "-fs10", "/data/"};
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    EXPECT_EQ(cmdline_apply(&argc, argv.data()), 0);
    cmdline_table_free();
    EXPECT_EQ(std::string(fsdevice_get_pathi(9)), scratch.path + "/");
    EXPECT_EQ(std::string(fsdevice_get_pathi(10)), "/data/");
    EXPECT_EQ(fsdevice_get_pathi(12), nullptr);
    // The unit's files are found below the directory so named.
    put("GAME", "g");
    ASSERT_EQ(resource_set("FSDevice8Dir", (root + "/").c_str()), 0);
    EXPECT_EQ(load("GAME"), "g");
}

TEST(fsdevice_names, p00_host_names_are_reduced_to_eight_characters)
{
    struct reduce_case { const char *name; const char *host; };
    const reduce_case cases[] = {
        {"MY GAME", "MY_GAME"},
        {"MY-GAME", "MY_GAME"},
        // Cut to 16, underscores and then vowels go from the right.
        {"MY FAVOURITE GAME", "MYFVRTGM"},
        {"BIG GAME 2", "BIGGAME2"},
        {"SUPERLONGNAMEXYZ", "SPRLNGNM"},
        {"my game", "MY_GAME"},
        {"1234567890", "12345678"},
        {"A.B!C", "ABC"},
        {"", "_"},
        {"\xc1\xc2", "_"},
    };
    for (const reduce_case &c : cases) {
        char out[9];
        p00_reduce_name(reinterpret_cast<const uint8_t *>(c.name), static_cast<int>(strlen(c.name)), out);
        EXPECT_STREQ(out, c.host) << c.name;
    }
}

TEST(fsdevice_names, p00_extensions_give_the_file_type)
{
    struct ext_case { const char *name; int type; };
    const ext_case cases[] = {
        {"X.D00", 0}, {"x.s12", 1}, {"GAME.P00", 2}, {"X.U99", 3}, {"X.R01", 4},
        {"X.P0", -1}, {"X.P000", -1}, {"X.Q00", -1}, {"X.PA0", -1}, {"P00", -1},
        {"A.P00.TXT", -1},
    };
    for (const ext_case &c : cases)
        EXPECT_EQ(p00_type_from_extension(c.name), c.type) << c.name;
}

TEST(fsdevice_names, p00_header_needs_the_magic_and_26_bytes)
{
    temp_dir dir;
    std::string good = dir.write("good", p00_file("MY GAME", "data"));
    std::string header = p00_file("X", "");
    header[25] = 7;
    std::string rel = dir.write("rel", header);
    std::string bad = dir.write("bad", "C64Filx" + p00_file("X", "").substr(7));
    std::string short_file = dir.write("short", p00_file("X", "").substr(0, 25));
    uint8_t name[17];
    unsigned length = 99;
    FILE *f = fopen(good.c_str(), "rb");
    EXPECT_EQ(p00_read_header(f, name, &length), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(name), "MY GAME");
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(fgetc(f), 'd');
    fclose(f);
    f = fopen(rel.c_str(), "rb");
    EXPECT_EQ(p00_read_header(f, nullptr, &length), 0);
    EXPECT_EQ(length, 7u);
    fclose(f);
    for (const std::string &path : {bad, short_file}) {
        f = fopen(path.c_str(), "rb");
        EXPECT_EQ(p00_read_header(f, name, nullptr), -1) << path;
        fclose(f);
    }
}

TEST(fsdevice_names, lookups_and_listings_match_patterns_by_their_own_rules)
{
    struct match_case { const char *pattern, *name; int lookup, listing; };
    const match_case cases[] = {
        {"AB??", "AB", 1, 0},  // a lookup's '?' also takes a place past the end
        {"A?", "A", 1, 0},
        {"A?", "AB", 1, 1},
        {"A*", "ABC", 1, 1},
        {"*", "", 1, 0},       // a listing never shows an empty name
        {"", "A", 0, 0},
        {"ABC", "AB", 0, 0},
        {"AB", "ABC", 0, 0},
        {"game", "GAME", 1, 1},
        {"*.PRG", "TOOL.PRG", 1, 1},
        {"*.PRG", "A.B.PRG", 1, 0}, // no second try after the first '.'
        {"*X", "ABX", 1, 1},
    };
    for (const match_case &c : cases) {
        EXPECT_EQ(fsdevice_name_match(c.pattern, c.name), c.lookup) << c.pattern << " " << c.name;
        EXPECT_EQ(fsdevice_listing_match(c.pattern, c.name), c.listing) << c.pattern << " " << c.name;
    }
}

} // namespace
