// The real qarn on a real X server (Xvfb, no window manager): its window
// comes up on the screen showing the C64's power-on picture, pixel for
// pixel in the palette's colours, below its menu bar; a terminate request
// ends it as always.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdlib>
#include <string>

#include "support/power_on_screen.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

// Where the top-left pixel of the power-on picture lies on the screen, or
// (-1, -1). The window has no frame: it sits at the screen's corner with
// the menu bar above the picture, so the search stays near the top left.
// Candidates are checked on a grid of the picture's pixels first, in full
// only when that matches.
QPoint find_picture(const QImage &screen, const std::vector<uint8_t> &want,
                    const std::vector<uint8_t> &want_with_cursor, const factory_palette &colors)
{
    auto index_at = [&](int x, int y) {
        QRgb rgb = screen.pixel(x, y);
        return colors.index_of(static_cast<uint8_t>(qRed(rgb)), static_cast<uint8_t>(qGreen(rgb)),
                               static_cast<uint8_t>(qBlue(rgb)));
    };
    const int max_x = std::min(256, screen.width() - POWER_ON_WIDTH);
    const int max_y = std::min(256, screen.height() - POWER_ON_HEIGHT);
    for (int oy = 0; oy <= max_y; oy++) {
        for (int ox = 0; ox <= max_x; ox++) {
            bool fits = true;
            for (int y = 0; fits && y < POWER_ON_HEIGHT; y += 17) {
                for (int x = 0; fits && x < POWER_ON_WIDTH; x += 13) {
                    int seen = index_at(ox + x, oy + y);
                    fits = seen == want[y * POWER_ON_WIDTH + x]
                           || seen == want_with_cursor[y * POWER_ON_WIDTH + x];
                }
            }
            if (fits)
                return QPoint(ox, oy);
        }
    }
    return QPoint(-1, -1);
}

bool xvfb_expected(void)
{
    const char *ci = getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

TEST(qarn_window_on_x, shows_the_power_on_screen_in_the_palette_colours)
{
    if (getenv("QARN_XVFB_MISSING") != nullptr) {
        if (xvfb_expected())
            FAIL() << "xvfb-run is not installed";
        GTEST_SKIP() << "xvfb-run is not installed: the X server test is skipped";
    }
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    std::string chargen = power_on_read_chargen(roms);
    ASSERT_EQ(chargen.size(), 4096u);
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "run under xvfb-run";

    static int argc = 1;
    static char name[] = "qarn_xvfb_tests";
    static char *argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);

    temp_dir home;
    pid_t pid = program_start(QARN_BINARY, home, {"-directory", roms});
    ASSERT_GT(pid, 0);
    factory_palette colors;
    const std::vector<uint8_t> plain = power_on_picture(chargen, false);
    const std::vector<uint8_t> with_cursor = power_on_picture(chargen, true);

    // The child needs time to come up and boot: the screen is looked at
    // every 200 ms for at most 30 s. This waits for a process, it times
    // nothing.
    QImage shown;
    QPoint at(-1, -1);
    int mismatches = -1;
    std::string first;
    for (int attempt = 0; attempt < 150 && mismatches != 0; attempt++) {
        timespec pause = {0, 200 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            break;
        }
        shown = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        if (shown.width() < POWER_ON_WIDTH || shown.height() < POWER_ON_HEIGHT)
            continue;
        at = find_picture(shown, plain, with_cursor, colors);
        if (at.x() < 0)
            continue;
        mismatches = power_on_compare(
            chargen, 1,
            [&](int x, int y) {
                QRgb rgb = shown.pixel(at.x() + x, at.y() + y);
                return colors.index_of(static_cast<uint8_t>(qRed(rgb)),
                                       static_cast<uint8_t>(qGreen(rgb)),
                                       static_cast<uint8_t>(qBlue(rgb)));
            },
            &first);
    }
    ASSERT_GT(pid, 0) << "qarn ended early:\n" << home.read("stderr");
    kill(pid, SIGTERM);
    program_result r = program_wait(pid, home);

    // The last look at the screen stays beside the test for whoever reads
    // the failure.
    if (mismatches != 0 && !shown.isNull())
        shown.save("qarn_xvfb_screen.png");
    ASSERT_GE(at.x(), 0) << "the power-on picture is nowhere on the screen\n" << r.err;
    EXPECT_EQ(mismatches, 0) << first;
    EXPECT_LT(at.x(), 64) << "the window sits at the screen's corner";
    EXPECT_GT(at.y(), 0) << "the menu bar is above the picture";
    EXPECT_LT(at.y(), 128);
    // Ended through the exit routine, not by a crash on the way out.
    EXPECT_EQ(r.status, 255) << r.err;
    const std::string log = home.read("state/qarn/qarn.log");
    EXPECT_NE(log.find("Received signal 15."), std::string::npos) << log;
    EXPECT_EQ((log + r.err).find("Received signal 11."), std::string::npos) << log << r.err;
}

} // namespace
