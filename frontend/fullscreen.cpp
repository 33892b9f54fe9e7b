// fullscreen.cpp - when full screen is left and entered again (see
// fullscreen.h); the switching is the desktop front end's hooks.
#include "frontend/fullscreen.h"

#include "core/resources.h"

namespace {

// Combines the FullscreenEnabled resource with a count of open suspensions: the picture is meant
// to be full screen while the resource is set and the count is zero. Toggle, suspend and resume
// move between these states and call the front end's enter and leave hooks at the changes. The
// dialog pair either shows the mouse cursor over the picture or goes through suspend and resume,
// depending on the mode's size. Separately, the device and mode lists are filled by calls from
// outside, and a wanted mode is corrected against them.
const fullscreen_hooks fullscreen_no_hooks = {nullptr, nullptr, nullptr};
const fullscreen_hooks *fullscreen_active = &fullscreen_no_hooks;
// Suspensions nest: two suspends followed by two resumes leave full screen once and enter it once.
int fullscreen_suspensions = 0;
std::vector<fullscreen_device> fullscreen_device_list;
std::vector<fullscreen_mode> fullscreen_mode_list;

int fullscreen_setting(const char *name)
{
    int value = 0;
    // A resource that cannot be read counts as 0, so full screen is then taken as off.
    return resource_get(name, &value) == 0 ? value : 0;
}

bool fullscreen_has_frontend(void)
{
    // Compares the table's address, so a table with empty slots still counts as a front end; the
    // wrappers below therefore test each slot.
    return fullscreen_active != &fullscreen_no_hooks;
}

void fullscreen_enter(ui_window *window)
{
    if (fullscreen_active->enter != nullptr)
        fullscreen_active->enter(window);
}

void fullscreen_leave(ui_window *window)
{
    if (fullscreen_active->leave != nullptr)
        fullscreen_active->leave(window);
}

void fullscreen_show_cursor(ui_window *window, int shown)
{
    if (fullscreen_active->show_cursor != nullptr)
        fullscreen_active->show_cursor(window, shown);
}

// A dialog fits over the picture of a mode this large.
bool fullscreen_mode_holds_dialogs(void)
{
    int width, height, bits, refresh;
    fullscreen_get_mode(&width, &height, &bits, &refresh);
    return width >= 640 || height >= 480;
}

} // namespace

void fullscreen_set_hooks(const fullscreen_hooks *hooks)
{
    // The pointer is kept, not the contents, so the caller's table must outlive its use here.
    fullscreen_active = hooks != nullptr ? hooks : &fullscreen_no_hooks;
}

void fullscreen_reset(void)
{
    // Only the count is dropped; no hook runs and the resource keeps its value.
    fullscreen_suspensions = 0;
}

int fullscreen_is_enabled(void)
{
    return fullscreen_setting("FullscreenEnabled");
}

void fullscreen_get_mode(int *width, int *height, int *bits, int *refresh)
{
    *width = fullscreen_setting("FullscreenWidth");
    *height = fullscreen_setting("FullscreenHeight");
    *bits = fullscreen_setting("FullscreenBitdepth");
    *refresh = fullscreen_setting("FullscreenRefreshRate");
}

int fullscreen_suspension_count(void)
{
    return fullscreen_suspensions;
}

void fullscreen_toggle(ui_window *window)
{
    if (!fullscreen_has_frontend())
        return;
    if (fullscreen_is_enabled()) {
        // While suspended the window is windowed already; leaving it again
        // would rebuild a window that is not full screen. The open
        // suspensions are forgotten: their resumes must not bring full
        // screen back once it was switched off.
        if (fullscreen_suspensions == 0)
            fullscreen_leave(window);
        fullscreen_suspensions = 0;
        resource_set("FullscreenEnabled", 0);
    } else {
        // The hook runs before the resource changes, so it still reads FullscreenEnabled as off.
        fullscreen_enter(window);
        resource_set("FullscreenEnabled", 1);
    }
}

void fullscreen_suspend(ui_window *window)
{
    // A suspend made while full screen is off is not counted, so it needs no resume.
    if (!fullscreen_has_frontend() || !fullscreen_is_enabled())
        return;
    if (fullscreen_suspensions == 0)
        fullscreen_leave(window);
    fullscreen_suspensions++;
}

void fullscreen_resume(ui_window *window)
{
    // A resume whose suspension was forgotten (full screen switched off
    // and on again meanwhile) has nothing to give back.
    if (!fullscreen_has_frontend() || !fullscreen_is_enabled() || fullscreen_suspensions == 0)
        return;
    if (--fullscreen_suspensions == 0)
        fullscreen_enter(window);
}

void fullscreen_before_dialog(ui_window *window)
{
    if (!fullscreen_has_frontend() || !fullscreen_is_enabled())
        return;
    if (fullscreen_mode_holds_dialogs()) {
        // With a suspension open the window is already windowed, and the cursor is left alone.
        if (fullscreen_suspensions == 0)
            fullscreen_show_cursor(window, 1);
    } else {
        // A 320 x 200 mode, for example, ends up here.
        fullscreen_suspend(window);
    }
}

void fullscreen_after_dialog(ui_window *window)
{
    if (!fullscreen_has_frontend() || !fullscreen_is_enabled())
        return;
    // The size is judged again, not remembered, so the calls pair up only if the mode stays in the
    // same size class while the dialog is open.
    if (fullscreen_mode_holds_dialogs()) {
        if (fullscreen_suspensions == 0)
            fullscreen_show_cursor(window, 0);
    } else {
        fullscreen_resume(window);
    }
}

// ---- devices and modes ---------------------------------------------------------------

void fullscreen_clear_lists(void)
{
    fullscreen_device_list.clear();
    fullscreen_mode_list.clear();
}

void fullscreen_add_device(int primary, const char *description)
{
    fullscreen_device_list.push_back({primary, description != nullptr ? description : ""});
}

void fullscreen_add_mode(int device, int width, int height, int bits, int refresh)
{
    fullscreen_mode_list.push_back({device, width, height, bits, refresh});
}

const std::vector<fullscreen_device> &fullscreen_devices(void)
{
    return fullscreen_device_list;
}

// This is the live list: adding or clearing modes can invalidate references and iterators into it.
const std::vector<fullscreen_mode> &fullscreen_modes(void)
{
    return fullscreen_mode_list;
}

namespace {

// The first mode matching the fields given (the rest are wildcards).
const fullscreen_mode *fullscreen_find_mode(int device, const int *bits, const int *width,
                                            const int *height, const int *refresh)
{
    // List order decides between several matches. Width and height are compared as a pair, so a
    // given width needs a height too. The result points into the list.
    for (const fullscreen_mode &m : fullscreen_mode_list) {
        if (m.device == device && (bits == nullptr || m.bits == *bits)
            && (width == nullptr || (m.width == *width && m.height == *height))
            && (refresh == nullptr || m.refresh == *refresh))
            return &m;
    }
    return nullptr;
}

} // namespace

void fullscreen_validate_mode(int *device, int *width, int *height, int *bits, int *refresh)
{
    // With nothing to check against, the other fields stay as given.
    if (fullscreen_mode_list.empty()) {
        *refresh = 0;
        return;
    }
    // Each step settles a field that the next search filters on, so the fallback searches always
    // find an entry. With modes 640 x 480, 16 bits, 60 and 800 x 600, 32 bits, 75 on one device, a
    // request for 1024 x 768, 32 bits, 60 keeps its depth, becomes 800 x 600 and gets refresh 0.
    if (fullscreen_find_mode(*device, nullptr, nullptr, nullptr, nullptr) == nullptr)
        *device = fullscreen_mode_list.front().device;
    if (fullscreen_find_mode(*device, bits, nullptr, nullptr, nullptr) == nullptr)
        *bits = fullscreen_find_mode(*device, nullptr, nullptr, nullptr, nullptr)->bits;
    if (fullscreen_find_mode(*device, bits, width, height, nullptr) == nullptr) {
        const fullscreen_mode *first = fullscreen_find_mode(*device, bits, nullptr, nullptr, nullptr);
        *width = first->width;
        *height = first->height;
    }
    if (fullscreen_find_mode(*device, bits, width, height, refresh) == nullptr)
        *refresh = 0;
}
