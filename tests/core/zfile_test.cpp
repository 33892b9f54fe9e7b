// Compressed and archived images: gzip read and packed back at level 9,
// bzip2 packed back through its program, the image taken out of zip, lha
// and tar archives (fixtures made now with the system's own tools), member
// names that look like options, the forms refused for writing, a missing
// program, zipcode, lynx and TZX through stand-in tools, and temporary
// files gone at close and at exit.
#include "core/zfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

const std::string disk_image = std::string("DISK IMAGE\0\x01\x02\xff", 14) + std::string(700, 'x');

template <typename F> std::vector<std::string> logged(F call)
{
    testing::internal::CaptureStderr();
    call();
    return log_lines_as_shown(testing::internal::GetCapturedStderr());
}

bool contains(const std::vector<std::string> &lines, const std::string &line)
{
    for (const std::string &l : lines)
        if (l == line)
            return true;
    return false;
}

std::string read_all(FILE *stream)
{
    std::string data;
    char block[512];
    size_t n;
    while ((n = fread(block, 1, sizeof block, stream)) > 0)
        data.append(block, n);
    return data;
}

// The file behind a stream, as the kernel names it.
std::string stream_path(FILE *stream)
{
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(stream));
    ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

int entries_in(const std::string &dir)
{
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return -1;
    int count = 0;
    while (struct dirent *item = readdir(d))
        if (strcmp(item->d_name, ".") != 0 && strcmp(item->d_name, "..") != 0)
            count++;
    closedir(d);
    return count;
}

// Runs a tool in a directory, its output discarded; its exit code.
int run_in(const std::string &dir, const std::vector<std::string> &args)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        if (freopen("/dev/null", "w", stdout) == nullptr)
            _exit(127);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool tool_present(const char *name)
{
    const char *path = getenv("PATH");
    std::string list = path != nullptr ? path : "";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string candidate = list.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Skips the test (fails it under CI=true) when a tool is not installed.
#define REQUIRE_TOOL(name)                                                             \
    if (!tool_present(name)) {                                                         \
        const char *ci = getenv("CI");                                                 \
        if (ci != nullptr && strcmp(ci, "true") == 0)                                  \
            FAIL() << "tool missing: " << (name);                                      \
        GTEST_SKIP() << "tool missing: " << (name) << " (scripts/install-deps)";       \
    }

void write_gzip(const std::string &path, const std::string &data)
{
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzwrite(out, data.data(), static_cast<unsigned>(data.size())),
              static_cast<int>(data.size()));
    ASSERT_EQ(gzclose(out), Z_OK);
}

std::string read_gzip(const std::string &path)
{
    gzFile in = gzopen(path.c_str(), "rb");
    std::string data;
    char block[512];
    int n;
    while (in != nullptr && (n = gzread(in, block, sizeof block)) > 0)
        data.append(block, static_cast<size_t>(n));
    if (in != nullptr)
        gzclose(in);
    return data;
}

// An LHA archive of stored (-lh0-) members with level-0 headers; lhasa
// reads archives but cannot make them.
uint16_t lha_crc16(const std::string &data)
{
    uint16_t crc = 0;
    for (unsigned char c : data) {
        crc ^= c;
        for (int i = 0; i < 8; i++)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xa001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

std::string le32(uint32_t v)
{
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

std::string lha_archive(const std::vector<std::pair<std::string, std::string>> &members)
{
    std::string archive;
    for (const auto &[name, data] : members) {
        uint16_t crc = lha_crc16(data);
        std::string body = "-lh0-" + le32(static_cast<uint32_t>(data.size()))
                         + le32(static_cast<uint32_t>(data.size())) + le32(0x5a2b6c00)
                         + std::string{'\x20', '\0', static_cast<char>(name.size())} + name
                         + std::string{static_cast<char>(crc), static_cast<char>(crc >> 8)};
        unsigned sum = 0;
        for (unsigned char c : body)
            sum += c;
        archive += std::string{static_cast<char>(body.size()), static_cast<char>(sum)} + body + data;
    }
    return archive + '\0';
}

// A scratch directory with stand-in programs put first on PATH.
struct zfile_files : ::testing::Test {
    temp_dir dir;
    std::string old_path;

    void SetUp() override
    {
        const char *path = getenv("PATH");
        old_path = path != nullptr ? path : "";
    }
    void TearDown() override { setenv("PATH", old_path.c_str(), 1); }

    void add_tool(const std::string &name, const std::string &script)
    {
        mkdir(dir.file("bin").c_str(), 0755);
        std::string path = dir.write("bin/" + name, "#!/bin/sh\n" + script);
        chmod(path.c_str(), 0755);
        setenv("PATH", (dir.file("bin") + ":" + old_path).c_str(), 1);
    }

    // Opens the archive for reading and gives what the stream reads; the
    // temporary file is gone once the stream is closed.
    std::string read_through(const std::string &name)
    {
        FILE *stream = zfile_open_stream(name.c_str(), "rb");
        if (stream == nullptr)
            return "<none>";
        std::string tmp = stream_path(stream);
        std::string data = read_all(stream);
        EXPECT_EQ(zfile_close_stream(stream), 0);
        if (tmp != name) {
            EXPECT_FALSE(exists(tmp)) << tmp;
        }
        return data;
    }
};

TEST_F(zfile_files, gzip_image_reads_unpacked_and_is_packed_back_at_level_9)
{
    std::string name = dir.file("game.d64.gz");
    write_gzip(name, disk_image);

    FILE *stream = zfile_open_stream(name.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    std::string tmp = stream_path(stream);
    EXPECT_NE(tmp, name);
    EXPECT_EQ(read_all(stream), disk_image);
    EXPECT_EQ(zfile_close_stream(stream), 0);
    EXPECT_FALSE(exists(tmp));

    stream = zfile_open_stream(name.c_str(), "r+b");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(fwrite("NEW", 1, 3, stream), 3u);
    EXPECT_EQ(zfile_close_stream(stream), 0);

    std::string packed = dir.read("game.d64.gz");
    ASSERT_GT(packed.size(), 10u);
    EXPECT_EQ(packed.substr(0, 2), "\x1f\x8b");
    EXPECT_EQ(packed[8], '\x02') << "extra flags of maximum compression";
    EXPECT_EQ(read_gzip(name), "NEW" + disk_image.substr(3));
    EXPECT_FALSE(exists(dir.file("game.d64.g~"))) << "backup left behind";
}

// A few kilobytes of gzip may unpack to gigabytes: the unpacking stops at
// the bound of the inner name's kind, and no temporary file stays.
TEST_F(zfile_files, gzip_unpacking_past_the_bound_of_its_kind_is_refused)
{
    // An open stream shows where the temporary files go.
    std::string small = dir.file("small.d64.gz");
    write_gzip(small, disk_image);
    FILE *open_one = zfile_open_stream(small.c_str(), "rb");
    ASSERT_NE(open_one, nullptr);
    std::string tmp = stream_path(open_one);
    std::string temp_dir_name = tmp.substr(0, tmp.rfind('/'));
    auto temporaries = [&] {
        int count = 0;
        DIR *d = opendir(temp_dir_name.c_str());
        while (d != nullptr && readdir(d) != nullptr)
            count++;
        if (d != nullptr)
            closedir(d);
        return count - 2;
    };

    std::string big = dir.file("x.d64.gz");
    write_gzip(big, std::string(5 << 20, '\0'));
    FILE *stream = nullptr;
    std::vector<std::string> lines = logged([&] { stream = zfile_open_stream(big.c_str(), "rb"); });
    EXPECT_EQ(stream, nullptr);
    EXPECT_TRUE(contains(lines, "ZFile: Error - `" + big + "' unpacks to more than 4194304 bytes; not opened."))
        << (lines.empty() ? "" : lines[0]);
    EXPECT_EQ(temporaries(), 1);

    // A tape of that size is within its kind's bound.
    std::string tape = dir.file("x.tap.gz");
    write_gzip(tape, std::string(5 << 20, '\0'));
    EXPECT_EQ(read_through(tape).size(), 5u << 20);
    EXPECT_EQ(zfile_close_stream(open_one), 0);
}

TEST_F(zfile_files, damaged_or_uncompressed_gzip_name_opens_the_file_as_it_is)
{
    std::string name = dir.file("cut.d6z");
    write_gzip(name, disk_image + disk_image);
    std::string whole = dir.read("cut.d6z");
    std::string cut = whole.substr(0, whole.size() / 2);
    dir.write("cut.d6z", cut);
    EXPECT_EQ(read_through(name), cut);

    dir.write("plain.gz", "not compressed");
    EXPECT_EQ(read_through(dir.file("plain.gz")), "not compressed");
}

TEST_F(zfile_files, bzip2_image_reads_unpacked_and_is_packed_back)
{
    REQUIRE_TOOL("bzip2");
    dir.write("game.d64", disk_image);
    ASSERT_EQ(run_in(dir.path, {"bzip2", "game.d64"}), 0);
    std::string name = dir.file("game.d64.bz2");
    EXPECT_EQ(read_through(name), disk_image);

    FILE *stream = zfile_open_stream(name.c_str(), "r+b");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(fwrite("BZ", 1, 2, stream), 2u);
    EXPECT_EQ(zfile_close_stream(stream), 0);
    EXPECT_EQ(dir.read("game.d64.bz2").substr(0, 3), "BZh");
    EXPECT_EQ(read_through(name), "BZ" + disk_image.substr(2));
    EXPECT_FALSE(exists(dir.file("game.d64.bz~")));
}

// The folder that holds zfile's temporary files, as an open stream shows it.
std::string zfile_folder(const temp_dir &dir)
{
    std::string probe = dir.file("probe.d64.gz");
    write_gzip(probe, disk_image);
    FILE *stream = zfile_open_stream(probe.c_str(), "rb");
    if (stream == nullptr)
        return std::string();
    std::string tmp = stream_path(stream);
    zfile_close_stream(stream);
    return tmp.substr(0, tmp.rfind('/'));
}

// What an external program unpacks is bounded as gzip is: a small .bz2 or
// .zip of 5 MB of zeros named as a disk image is refused once the program's
// output passes 4 MB, and nothing stays in the temporary folder; as a tape
// it opens.
TEST_F(zfile_files, external_unpacking_past_the_bound_of_its_kind_is_refused)
{
    REQUIRE_TOOL("bzip2");
    REQUIRE_TOOL("zip");
    REQUIRE_TOOL("unzip");
    std::string folder = zfile_folder(dir);
    ASSERT_FALSE(folder.empty());
    const std::string zeros(5 << 20, '\0');
    mkdir(dir.file("bz").c_str(), 0700);
    mkdir(dir.file("zip").c_str(), 0700);
    dir.write("bz/x.d64", zeros);
    dir.write("bz/x.tap", zeros);
    dir.write("zip/x.d64", zeros);
    ASSERT_EQ(run_in(dir.file("bz"), {"bzip2", "x.d64", "x.tap"}), 0);
    ASSERT_EQ(run_in(dir.file("zip"), {"zip", "-q", "x.zip", "x.d64"}), 0);

    for (const std::string &name : {dir.file("bz/x.d64.bz2"), dir.file("zip/x.zip")}) {
        SCOPED_TRACE(name);
        int before = entries_in(folder);
        FILE *stream = nullptr;
        errno = 0;
        std::vector<std::string> lines =
            logged([&] { stream = zfile_open_stream(name.c_str(), "rb"); });
        EXPECT_EQ(stream, nullptr);
        EXPECT_EQ(errno, EACCES);
        EXPECT_TRUE(contains(lines, "ZFile: Error - `" + name
                                        + "' unpacks to more than 4194304 bytes; not opened."))
            << testing::PrintToString(lines);
        EXPECT_EQ(entries_in(folder), before);
    }
    EXPECT_EQ(read_through(dir.file("bz/x.tap.bz2")), zeros);
}

// Within a cache a file is unpacked once for all its opens; a changed file
// is unpacked again, an open for writing still packs back into the named
// file, and the end of the cache leaves nothing in the temporary folder.
TEST_F(zfile_files, an_unpack_cache_unpacks_each_unchanged_file_once)
{
    std::string folder = zfile_folder(dir);
    ASSERT_FALSE(folder.empty());
    int before = entries_in(folder);
    std::string name = dir.file("game.d64.gz");
    write_gzip(name, disk_image);
    std::string plain = dir.write("plain.d64", "PLAIN");

    zfile_begin_unpack_cache();
    long unpacks = zfile_count_unpacks();
    EXPECT_EQ(read_through(name), disk_image);
    EXPECT_EQ(read_through(name), disk_image);
    EXPECT_EQ(read_through(plain), "PLAIN");
    EXPECT_EQ(read_through(plain), "PLAIN");
    EXPECT_EQ(zfile_count_unpacks(), unpacks + 1);

    FILE *stream = zfile_open_stream(name.c_str(), "r+b");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(fwrite("NEW", 1, 3, stream), 3u);
    EXPECT_EQ(zfile_close_stream(stream), 0);
    EXPECT_EQ(read_gzip(name), "NEW" + disk_image.substr(3));
    EXPECT_EQ(zfile_count_unpacks(), unpacks + 1);
    // Packed back, the file has changed: the next open unpacks it again.
    EXPECT_EQ(read_through(name), "NEW" + disk_image.substr(3));
    EXPECT_EQ(zfile_count_unpacks(), unpacks + 2);

    // Nested, the inner end keeps the cache.
    zfile_begin_unpack_cache();
    zfile_end_unpack_cache();
    EXPECT_EQ(read_through(name), "NEW" + disk_image.substr(3));
    EXPECT_EQ(zfile_count_unpacks(), unpacks + 2);
    zfile_end_unpack_cache();
    EXPECT_EQ(entries_in(folder), before);

    // Without a cache every open unpacks.
    EXPECT_EQ(read_through(name), "NEW" + disk_image.substr(3));
    EXPECT_EQ(zfile_count_unpacks(), unpacks + 3);
}

// A packing program that fails must leave the old compressed file in place.
TEST_F(zfile_files, failed_packing_back_restores_the_old_compressed_file)
{
    add_tool("bzip2", "[ \"$1\" = -cd ] && exec cat \"$2\"\nexit 1\n");
    std::string name = dir.write("game.d64.bz2", "OLD IMAGE");
    FILE *stream = zfile_open_stream(name.c_str(), "r+b");
    ASSERT_NE(stream, nullptr);
    std::string tmp = stream_path(stream);
    ASSERT_EQ(fwrite("NEW", 1, 3, stream), 3u);
    EXPECT_EQ(zfile_close_stream(stream), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(dir.read("game.d64.bz2"), "OLD IMAGE");
    EXPECT_FALSE(exists(dir.file("game.d64.bz~")));
    EXPECT_TRUE(exists(tmp)) << "the written content is kept";
}

TEST_F(zfile_files, zip_archive_gives_the_image_member)
{
    REQUIRE_TOOL("zip");
    REQUIRE_TOOL("unzip");
    dir.write("readme.txt", "text");
    dir.write("two words.d64", disk_image);
    ASSERT_EQ(run_in(dir.path, {"zip", "-q", "game.zip", "readme.txt", "two words.d64"}), 0);
    EXPECT_EQ(read_through(dir.file("game.zip")), disk_image);
}

// unzip would read the archive's own name as a pattern: "a[1].zip" would
// open "a1.zip" beside it. Each name holding unzip's pattern characters
// opens the archive it names.
TEST_F(zfile_files, zip_archive_names_with_pattern_characters_open_that_archive)
{
    REQUIRE_TOOL("zip");
    REQUIRE_TOOL("unzip");
    const std::string decoy = "decoy" + disk_image.substr(5);
    dir.write("game.d64", decoy);
    for (const char *other : {"a1.zip", "ab.zip", "a.zip", "aX].zip"})
        ASSERT_EQ(run_in(dir.path, {"zip", "-q", other, "game.d64"}), 0);
    dir.write("game.d64", disk_image);
    for (const char *name : {"a[1].zip", "a?.zip", "a*.zip", "a\\b.zip", "a].zip"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(run_in(dir.path, {"zip", "-q", name, "game.d64"}), 0);
        EXPECT_EQ(read_through(dir.file(name)), disk_image);
    }
}

TEST_F(zfile_files, zip_holding_no_image_opens_as_the_zip_itself)
{
    REQUIRE_TOOL("zip");
    REQUIRE_TOOL("unzip");
    dir.write("readme.txt", "text");
    ASSERT_EQ(run_in(dir.path, {"zip", "-q", "text.zip", "readme.txt"}), 0);
    EXPECT_EQ(read_through(dir.file("text.zip")), dir.read("text.zip"));
}

TEST_F(zfile_files, lha_archive_gives_the_image_member)
{
    REQUIRE_TOOL("lha");
    std::string name = dir.write("game.lzh", lha_archive({{"notes.txt", "text"}, {"game.t64", disk_image}}));
    EXPECT_EQ(read_through(name), disk_image);
    std::string upper = dir.write("GAME.LHA", lha_archive({{"GAME.D64", disk_image}}));
    EXPECT_EQ(read_through(upper), disk_image);
}

TEST_F(zfile_files, tar_archives_plain_and_gzipped_give_the_image_member)
{
    REQUIRE_TOOL("tar");
    mkdir(dir.file("disks").c_str(), 0755);
    dir.write("disks/game.prg", disk_image);
    dir.write("notes.txt", "text");
    ASSERT_EQ(run_in(dir.path, {"tar", "-cf", "game.tar", "notes.txt", "disks/game.prg"}), 0);
    ASSERT_EQ(run_in(dir.path, {"tar", "-czf", "game.tar.gz", "notes.txt", "disks/game.prg"}), 0);
    ASSERT_EQ(run_in(dir.path, {"tar", "-czf", "game.tgz", "disks/game.prg"}), 0);
    for (const char *archive : {"game.tar", "game.tar.gz", "game.tgz"}) {
        SCOPED_TRACE(archive);
        EXPECT_EQ(read_through(dir.file(archive)), disk_image);
    }
}

// A crafted archive's member name must reach the tool as a name: read as an
// option, unzip's "-d" would extract everything beside the archive, tar's
// "--to-command" would run a command (and both would print every member).
TEST_F(zfile_files, member_names_that_look_like_options_are_read_as_names)
{
    REQUIRE_TOOL("zip");
    REQUIRE_TOOL("unzip");
    REQUIRE_TOOL("tar");
    REQUIRE_TOOL("lha");
    std::string sneaky_tar = "--to-command=touch PWNED;x.d64";
    dir.write("-d.d64", disk_image);
    dir.write("other.txt", "text");
    dir.write(sneaky_tar, disk_image);
    dir.write("a*[?].d64", disk_image);
    ASSERT_EQ(run_in(dir.path, {"zip", "-q", "dash.zip", "--", "-d.d64", "other.txt"}), 0);
    ASSERT_EQ(run_in(dir.path, {"zip", "-q", "pattern.zip", "--", "a*[?].d64", "other.txt"}), 0);
    ASSERT_EQ(run_in(dir.path, {"tar", "-cf", "dash.tar", "--", "other.txt", sneaky_tar}), 0);
    dir.write("dash.lzh", lha_archive({{"-rf.d64", disk_image}}));
    // The user's own file name may start with '-' too.
    ASSERT_EQ(rename(dir.file("dash.tar").c_str(), dir.file("-dash.tar").c_str()), 0);

    EXPECT_EQ(read_through(dir.file("dash.zip")), disk_image);
    EXPECT_EQ(read_through(dir.file("pattern.zip")), disk_image);
    EXPECT_EQ(read_through(dir.file("dash.lzh")), disk_image);
    char *cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    EXPECT_EQ(read_through("-dash.tar"), disk_image);
    ASSERT_EQ(chdir(cwd), 0);
    free(cwd);
    EXPECT_FALSE(exists(dir.file(".d64"))) << "unzip took -d as an option";
}

TEST_F(zfile_files, missing_program_is_logged_and_the_archive_opens_as_itself)
{
    REQUIRE_TOOL("zip");
    dir.write("game.d64", disk_image);
    ASSERT_EQ(run_in(dir.path, {"zip", "-q", "game.zip", "game.d64"}), 0);
    mkdir(dir.file("empty").c_str(), 0755);
    setenv("PATH", dir.file("empty").c_str(), 1);
    std::string data;
    std::vector<std::string> lines = logged([&] { data = read_through(dir.file("game.zip")); });
    EXPECT_TRUE(contains(lines, "ZFile: Error - Cannot run `unzip': No such file or directory."))
        << testing::PrintToString(lines);
    EXPECT_EQ(data, dir.read("game.zip"));
}

TEST_F(zfile_files, writing_never_creates_a_file_and_archives_refuse_it)
{
    EXPECT_EQ(zfile_open_stream(dir.file("new.d64").c_str(), "wb"), nullptr);
    EXPECT_FALSE(exists(dir.file("new.d64")));

    REQUIRE_TOOL("zip");
    REQUIRE_TOOL("unzip");
    dir.write("game.d64", disk_image);
    ASSERT_EQ(run_in(dir.path, {"zip", "-q", "game.zip", "game.d64"}), 0);
    errno = 0;
    EXPECT_EQ(zfile_open_stream(dir.file("game.zip").c_str(), "r+b"), nullptr);
    EXPECT_EQ(errno, EACCES);
}

TEST_F(zfile_files, close_mode_delete_removes_the_named_file)
{
    std::string name = dir.write("scratch.d64", disk_image);
    FILE *stream = zfile_open_stream(name.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(zfile_set_close_mode(dir.file("other.d64").c_str(), ZFILE_DELETE, nullptr), -1);
    EXPECT_EQ(zfile_set_close_mode(name.c_str(), ZFILE_DELETE, "why"), 0);
    EXPECT_EQ(zfile_close_stream(stream), 0);
    EXPECT_FALSE(exists(name));
}

// Zipcode sets, lynx archives and TZX tapes go through outside tools; these
// stand-ins show the command lines and hand back a known image.
TEST_F(zfile_files, zipcode_set_is_handed_to_the_disk_image_tool)
{
    add_tool("diskmule", "[ \"$1\" = -zcreate ] || exit 1\nprintf 'from %s' \"$(basename \"$3\")\" > \"$2\"\n");
    std::string records;
    for (int sector = 0; sector < 20; sector++) {
        int mode = sector % 3; // plain, filled, packed
        if (mode == 0)
            records += std::string{'\x01', static_cast<char>(sector)} + std::string(256, 's');
        else if (mode == 1)
            records += std::string{'\x41', static_cast<char>(sector), 'f'};
        else
            records += std::string{'\x81', static_cast<char>(sector), '\x03', '\xfe', '\xfe', '\x10', 'v'};
    }
    const std::string load_address("\x00\x04\x01\x00", 4);
    std::string name = dir.write("1!game", load_address + records);
    EXPECT_EQ(read_through(name), "from 1!game");
    errno = 0;
    EXPECT_EQ(zfile_open_stream(name.c_str(), "r+b"), nullptr);
    EXPECT_EQ(errno, EACCES);

    // A repeated sector is no zipcode file: opened as it is.
    std::string bad = dir.write("2!bad", load_address + records.substr(0, 258) + records);
    EXPECT_EQ(read_through(bad), dir.read("2!bad"));
}

TEST_F(zfile_files, lynx_archive_is_unpacked_by_the_disk_image_tool)
{
    add_tool("diskmule", "echo \"$1 $2 $3 $5\" > \"$4\"\n");
    std::string loader = std::string("\x01\x08\x0b\x08\x0a\x00\x9e\x32\x30\x36\x31\x00\x00\x00", 14);
    std::string name = dir.write("game.lnx", loader + "\r 3  *LYNX XII  BY WILL CORLEY\r");
    EXPECT_EQ(read_through(name), "-format lynximage,00 zdi -unlynx\n");
    std::string empty = dir.write("empty.lnx", loader + "\r 0  *LYNX\r");
    EXPECT_EQ(read_through(empty), dir.read("empty.lnx"));
}

TEST_F(zfile_files, written_tzx_tape_refuses_packing_back_and_keeps_its_temporary_file)
{
    add_tool("64tzxtap", "cat \"$1\"\n");
    std::string name = dir.write("game.tzx", "ZXTape!");
    FILE *stream = zfile_open_stream(name.c_str(), "r+b");
    ASSERT_NE(stream, nullptr);
    std::string tmp = stream_path(stream);
    EXPECT_EQ(read_all(stream), "ZXTape!");
    int result = 0;
    std::vector<std::string> lines = logged([&] { result = zfile_close_stream(stream); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_TRUE(contains(lines, "ZFile: Error - compress: trying to compress tzx-file."));
    EXPECT_TRUE(exists(tmp));
    EXPECT_EQ(dir.read("game.tzx"), "ZXTape!");
}

// Streams still open when the program ends lose their temporary files, and
// the private directory goes with them.
TEST_F(zfile_files, temporary_files_are_removed_at_exit)
{
    std::string name = dir.file("game.d64.gz");
    write_gzip(name, disk_image);
    mkdir(dir.file("tmp").c_str(), 0700);
    const char *old_tmpdir = getenv("TMPDIR");
    std::string saved = old_tmpdir != nullptr ? old_tmpdir : "";
    setenv("TMPDIR", dir.file("tmp").c_str(), 1);
    EXPECT_EXIT(
        {
            FILE *stream = zfile_open_stream(name.c_str(), "rb");
            bool inside = stream != nullptr && stream_path(stream).rfind(dir.file("tmp"), 0) == 0;
            exit(inside && entries_in(dir.file("tmp")) == 1 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    if (old_tmpdir != nullptr)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(entries_in(dir.file("tmp")), 0);
}

} // namespace
