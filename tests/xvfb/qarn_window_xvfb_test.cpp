// The real qarn on a real X server (Xvfb): without a window manager its
// window comes up on the screen showing the C64's power-on picture, pixel
// for pixel in the palette's colours, below its menu bar; a terminate
// request ends it as always. With a window manager (openbox, driven by
// xdotool) Alt+D makes the window cover the screen with the picture scaled
// up and brings it back at its size, and the toolkit's own message box
// inside a file dialog is painted.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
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

// The toolkit's application, once per process, for reading the screen.
QScreen *xvfb_screen(void)
{
    static int argc = 1;
    static char name[] = "qarn_xvfb_tests";
    static char *argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr)
        new QGuiApplication(argc, argv);
    return QGuiApplication::primaryScreen();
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

    QScreen *screen = xvfb_screen();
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

// ---- with a window manager ----------------------------------------------------------

void pause_ms(int ms)
{
    timespec pause = {ms / 1000, (ms % 1000) * 1000L * 1000L};
    nanosleep(&pause, nullptr);
}

// An xdotool command's output, trimmed; "" when it failed.
std::string xdotool(const QStringList &args)
{
    QProcess tool;
    tool.start("xdotool", args);
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return "";
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed().toStdString();
}

// The ids of the windows whose title matches, in xdotool's order.
QStringList windows_named(const QString &pattern)
{
    return QString::fromStdString(xdotool({"search", "--name", pattern}))
        .split('\n', Qt::SkipEmptyParts);
}

QRect window_geometry(const QString &id)
{
    const QStringList lines =
        QString::fromStdString(xdotool({"getwindowgeometry", "--shell", id})).split('\n');
    int x = 0, y = 0, w = 0, h = 0;
    for (const QString &line : lines) {
        const QString value = line.section('=', 1);
        if (line.startsWith("X="))
            x = value.toInt();
        else if (line.startsWith("Y="))
            y = value.toInt();
        else if (line.startsWith("WIDTH="))
            w = value.toInt();
        else if (line.startsWith("HEIGHT="))
            h = value.toInt();
    }
    return QRect(x, y, w, h);
}

// The smallest rectangle holding every pixel of the screen that is not
// black.
QRect lit_area(const QImage &shot)
{
    int left = shot.width(), top = shot.height(), right = -1, bottom = -1;
    for (int y = 0; y < shot.height(); y++) {
        const QRgb *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); x++) {
            if ((line[x] & 0xffffff) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QImage screen_shot(QScreen *screen)
{
    return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// Polls (every 200 ms, at most the given seconds) until ready holds: the
// child and the window manager have to act; this times nothing.
template <typename F> bool wait_until(F ready, int seconds)
{
    for (int i = 0; i < seconds * 5; i++) {
        if (ready())
            return true;
        pause_ms(200);
    }
    return ready();
}

TEST(qarn_window_on_x, with_a_window_manager_full_screen_scales_and_boxes_paint)
{
    if (getenv("QARN_XVFB_MISSING") != nullptr) {
        if (xvfb_expected())
            FAIL() << "xvfb-run is not installed";
        GTEST_SKIP() << "xvfb-run is not installed: the X server test is skipped";
    }
    if (QStandardPaths::findExecutable("openbox").isEmpty()
        || QStandardPaths::findExecutable("xdotool").isEmpty()) {
        if (xvfb_expected())
            FAIL() << "openbox or xdotool is not installed (scripts/install-deps)";
        GTEST_SKIP() << "openbox or xdotool is not installed: skipped";
    }
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    QScreen *screen = xvfb_screen();
    ASSERT_NE(screen, nullptr);
    const QSize screen_size = screen->geometry().size();

    QProcess wm;
    wm.start("openbox", {"--sm-disable"});
    ASSERT_TRUE(wm.waitForStarted(10000));
    // The window manager needs a moment to take the screen: windows mapped
    // before it would stay undecorated. This waits for a process.
    pause_ms(1500);
    ASSERT_EQ(wm.state(), QProcess::Running) << wm.readAllStandardError().toStdString();

    temp_dir home;
    pid_t pid = program_start(QARN_BINARY, home, {"-directory", roms});
    ASSERT_GT(pid, 0);
    QString id;
    ASSERT_TRUE(wait_until([&] {
        const QStringList found = windows_named("^QARN: C64");
        if (!found.isEmpty())
            id = found.first();
        return !id.isEmpty() && window_geometry(id).width() > 0;
    }, 30)) << home.read("stderr");
    const QRect windowed = window_geometry(id);
    ASSERT_LT(windowed.width(), screen_size.width());
    // The picture is up when the window shows the C64's colours.
    ASSERT_TRUE(wait_until([&] { return lit_area(screen_shot(screen)).width() > 300; }, 30));

    xdotool({"windowactivate", "--sync", id});
    xdotool({"key", "--clearmodifiers", "alt+d"});
    QRect full, lit;
    const bool covers = wait_until([&] {
        full = window_geometry(id);
        lit = lit_area(screen_shot(screen));
        // No title bar or panel either: black bars above and below.
        return full == QRect(QPoint(0, 0), screen_size)
               && (lit.width() >= screen_size.width() * 8 / 10
                   || lit.height() >= screen_size.height() * 8 / 10)
               && lit.top() > 0 && lit.bottom() < screen_size.height() - 1;
    }, 15);
    const QImage full_shot = screen_shot(screen);
    EXPECT_TRUE(covers) << "window " << full.x() << "," << full.y() << " " << full.width() << "x"
                        << full.height() << ", picture " << lit.width() << "x" << lit.height()
                        << " from " << lit.left() << "," << lit.top();
    if (!covers)
        full_shot.save("qarn_xvfb_fullscreen.png");

    xdotool({"key", "--clearmodifiers", "alt+d"});
    QRect back;
    EXPECT_TRUE(wait_until([&] {
        back = window_geometry(id);
        return back.size() == windowed.size();
    }, 15)) << back.width() << "x" << back.height() << " wanted " << windowed.width() << "x"
            << windowed.height();
    const QImage back_shot = screen_shot(screen);
    EXPECT_LT(lit_area(back_shot).width(), screen_size.width() / 2) << "the picture at its size";

    // The toolkit's own box inside the file dialog ("file not found") is
    // drawn: its area holds its text, icon and button, not one colour.
    xdotool({"windowactivate", "--sync", id});
    xdotool({"key", "--clearmodifiers", "alt+8"});
    QStringList dialogs;
    ASSERT_TRUE(wait_until([&] {
        dialogs = windows_named("^Attach disk image$");
        return !dialogs.isEmpty();
    }, 15));
    pause_ms(500);
    xdotool({"type", "--delay", "20", "no-such-image.d64"});
    xdotool({"key", "Return"});
    QRect box;
    int colours = 0;
    const bool painted = wait_until([&] {
        dialogs = windows_named("^Attach disk image$");
        if (dialogs.size() < 2)
            return false;
        box = QRect();
        for (const QString &d : dialogs) {
            const QRect r = window_geometry(d);
            if (r.width() > 0 && (box.isNull() || r.width() * r.height() < box.width() * box.height()))
                box = r;
        }
        const QImage shot = screen_shot(screen).copy(box);
        QSet<QRgb> seen;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                seen.insert(shot.pixel(x, y));
        colours = static_cast<int>(seen.size());
        return colours >= 8;
    }, 10);
    EXPECT_TRUE(painted) << dialogs.size() << " windows, box " << box.width() << "x" << box.height()
                         << " with " << colours << " colours";
    if (!painted)
        screen_shot(screen).save("qarn_xvfb_box.png");
    xdotool({"key", "Return"});
    pause_ms(300);
    xdotool({"key", "Escape"});
    EXPECT_TRUE(wait_until([] { return windows_named("^Attach disk image$").isEmpty(); }, 10));

    kill(pid, SIGTERM);
    program_result r = program_wait_bounded(pid, home, 30);
    EXPECT_EQ(r.status, 255) << r.err;
    wm.terminate();
    wm.waitForFinished(5000);
}

} // namespace
