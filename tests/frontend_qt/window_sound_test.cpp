// A sound device that cannot open at start: one error box, carrying the
// driver's reason, over the emulation window rather than before it exists.
#include "emulation_window_fixture.h"

namespace {

// SDL knows no audio back end of this name: its audio part fails to start.
struct sound_failing_at_start : emulation_window_test {
    sound_failing_at_start()
    {
        setenv("SDL_AUDIODRIVER", "qarn-no-such-backend", 1);
        start_options = {"-sounddev", "sdl", "-sound"};
    }
    ~sound_failing_at_start() override { unsetenv("SDL_AUDIODRIVER"); }
};

TEST_F(sound_failing_at_start, one_box_with_the_reason_shows_over_the_window)
{
    run_frames(3);
    ui_drain_messages();
    std::vector<scripted_box> boxes = start_boxes;
    boxes.insert(boxes.end(), scripted_boxes.begin(), scripted_boxes.end());
    int sound_boxes = 0;
    for (const scripted_box &box : boxes) {
        SCOPED_TRACE(box.text);
        EXPECT_TRUE(box.over_window);
        if (box.text.rfind("Sound: initialization failed for device `sdl'.\nCannot ", 0) == 0)
            sound_boxes++;
    }
    EXPECT_EQ(sound_boxes, 1);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(setting("Sound"), 0);
}

} // namespace
