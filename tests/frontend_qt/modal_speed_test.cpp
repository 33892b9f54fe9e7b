// The time a modal dialog or box holds the emulation is no slowness of the
// machine: closing any of them starts the speed measurement over, whoever
// opened it.
#include "emulation_window_fixture.h"

#include <QDialog>
#include <QTimer>

#include "core/speed.h"
#include "sound/sound.h"

namespace {

// A restart of the measurement suspends the sound output first: counting
// those counts the restarts.
int modal_restarts = 0;
const speed_sound_hooks modal_counting_sound = {
    nullptr,
    [] { modal_restarts++; },
    nullptr,
    nullptr,
};

TEST_F(emulation_window_test, closing_any_modal_window_restarts_the_speed_measurement)
{
    struct modal_case {
        int command;
        const char *what;
    };
    const modal_case cases[] = {
        {40212, "RAM settings dialog"},
        {40143, "joystick settings dialog"},
        {40009, "file dialog of Attach disk image"},
        {40002, "About box"},
    };
    speed_set_sound_hooks(&modal_counting_sound);
    for (const modal_case &c : cases) {
        SCOPED_TRACE(c.what);
        QAction *action = item(c.command);
        ASSERT_NE(action, nullptr);
        bool shown = false;
        int restarts_while_open = -1;
        QTimer::singleShot(0, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal == nullptr)
                return;
            shown = true;
            restarts_while_open = modal_restarts;
            modal->close();
        });
        action->trigger();
        EXPECT_TRUE(shown);
        EXPECT_GT(modal_restarts, restarts_while_open);
    }
    sound_install_speed_hooks();
}

} // namespace
