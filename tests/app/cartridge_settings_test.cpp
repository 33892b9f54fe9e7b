// The cartridge settings in the settings file: a file naming a cartridge
// starts the machine with it (the attach waits until the file's last
// cartridge line), and saving the settings writes the running cartridge
// back so that the next start has it again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/program_run.h"
#include "support/testdata.h"

namespace {

const std::string AR5_TITLE = "    ACTION REPLAY V4.2  PROFESSIONAL";
const std::string SETTINGS = "config/qarn/qarn.ini";

bool has_line(const std::string &text, const std::string &line)
{
    for (const std::string &l : split_lines(text))
        if (l == line)
            return true;
    return false;
}

class cartridge_settings : public ::testing::Test {
protected:
    std::string roms, carts;
    temp_dir home;

    void SetUp() override
    {
        roms = qarn_testdata_dir() + "/roms/C64";
        carts = qarn_testdata_dir() + "/carts";
        for (const std::string &dir : {roms, carts}) {
            if (!qarn_testdata_present(dir)) {
                if (qarn_testdata_required())
                    FAIL() << "test data missing: " << dir;
                GTEST_SKIP() << "test data missing: " << dir;
            }
        }
        ASSERT_EQ(system(("mkdir -p " + home.path + "/config/qarn").c_str()), 0);
    }

    program_result run(std::vector<std::string> extra)
    {
        std::vector<std::string> args = {"-directory", roms, "--run-seconds", "4", "--screen-text", "-"};
        args.insert(args.end(), extra.begin(), extra.end());
        return program_run(QARN_RUN_BINARY, home, args);
    }
};

TEST_F(cartridge_settings, settings_file_names_the_start_cartridge_and_saving_writes_it_back)
{
    const std::string ar5 = carts + "/crt/ar5pal.crt";
    // The six cartridge lines, as the program writes them.
    home.write(SETTINGS, "[C64]\nCartridgeType=0\nCartridgeFile=\"" + ar5 +
                             "\"\nCartridgeMode=0\nCartridgeReset=1\nIDE64Image=\"ide.hdd\"\nIDE64Config=\"\"\n");
    program_result r = run({"--save-settings", "default"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, AR5_TITLE)) << r.out;

    std::string saved = home.read(SETTINGS);
    EXPECT_NE(saved.find("CartridgeType=0\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("CartridgeFile=\"" + ar5 + "\"\n"), std::string::npos) << saved;
    r = run({});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, AR5_TITLE)) << "the saved file starts it again\n" << r.out;
}

// A raw kind keeps its own number; a settings file whose cartridge cannot be
// read starts plain BASIC with a message, and saving keeps the user's lines.
TEST_F(cartridge_settings, raw_kind_and_an_unreadable_file)
{
    const struct {
        int type;
        std::string file;
        std::vector<std::string> lines;
    } cases[] = {
        {-5, carts + "/raw/rr38pal.bin", {"         CYBERPUNX RETRO REPLAY"}},
        {10, carts + "/raw/epyx.bin", {"READY.", "FASTLOAD"}},
        {0, home.file("missing.crt"), {"    **** COMMODORE 64 BASIC V2 ****", "READY."}},
    };
    std::string err_of_last;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        home.write(SETTINGS, "[C64]\nCartridgeType=" + std::to_string(c.type) + "\nCartridgeFile=\"" + c.file +
                                 "\"\nCartridgeMode=0\nCartridgeReset=1\nIDE64Image=\"ide.hdd\"\nIDE64Config=\"\"\n");
        program_result r = run({"--save-settings", "default"});
        err_of_last = r.err;
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string &line : c.lines)
            EXPECT_TRUE(has_line(r.out, line)) << line << "\n" << r.out;
        // Saved again, the file still names the user's cartridge.
        EXPECT_NE(home.read(SETTINGS).find("CartridgeFile=\"" + c.file + "\"\n"), std::string::npos);
    }
    EXPECT_NE(err_of_last.find("Cannot open `" + home.file("missing.crt") + "'."), std::string::npos)
        << err_of_last;
}

} // namespace
