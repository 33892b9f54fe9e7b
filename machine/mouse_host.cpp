// mouse_host.cpp - the host mouse as a 1351 (see mouse_host.h).

#include "machine/mouse_host.h"

#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "machine/joystick.h"
#include "sound/sid.h"

int mouse_enabled = 0;
uint32_t mouse_x = 0, mouse_y = 0;

namespace {

constexpr unsigned MOUSE_PORT = 1;
constexpr uint8_t MOUSE_LEFT_BITS = JOYSTICK_FIRE, MOUSE_RIGHT_BITS = JOYSTICK_UP;

const mouse_host_device *mouse_device = nullptr;
int mouse_acquired = 0;
// Movements reported since the last poll; unsigned, so that a long drag
// wraps instead of overflowing.
uint32_t mouse_pending_dx = 0, mouse_pending_dy = 0;
// The buttons as reported, and the port bits the mouse holds down.
uint8_t mouse_buttons = 0, mouse_port_bits = 0;

// The port sees only changes: pressing an unchanged button again every
// frame would restart the port's delay and leave a joystick on the same
// port no chance.
void mouse_apply_buttons(uint8_t bits)
{
    uint8_t pressed = bits & static_cast<uint8_t>(~mouse_port_bits);
    uint8_t released = mouse_port_bits & static_cast<uint8_t>(~bits);
    if (released != 0)
        joystick_mask_bits(MOUSE_PORT, static_cast<uint8_t>(~released));
    if (pressed != 0)
        joystick_press_bits(MOUSE_PORT, pressed);
    mouse_port_bits = bits;
}

void mouse_unacquire(void)
{
    mouse_device->release();
    mouse_acquired = 0;
    mouse_pending_dx = mouse_pending_dy = 0;
    mouse_buttons = 0;
    // Buttons held while the pointer is let go would stay pressed on the
    // port, with no release ever reported.
    mouse_apply_buttons(0);
}

// The SID's paddle read complements the counter it is given (that is the
// right sense for y); x counts up to the right on the 1351 and the host,
// so it is handed over complemented once more.
int mouse_sid_enabled(void)
{
    return mouse_enabled != 0;
}

int mouse_sid_position(int axis)
{
    return axis == 0 ? static_cast<int>(~mouse_x) : static_cast<int>(mouse_y);
}

const sid_mouse_hooks mouse_sid_hooks = {mouse_sid_enabled, mouse_sid_position};

int mouse_set_enabled(int value, int)
{
    mouse_enabled = value;
    mouse_host_update_acquire();
    return 0;
}

const resource_declaration mouse_resources[] = {
    resource_int("Mouse", 0, &mouse_enabled, mouse_set_enabled),
    resource_end(),
};

const option_declaration mouse_options[] = {
    option_set_arg("-mouse", "Mouse", nullptr, "Enable emulation of the 1351 proportional mouse"),
    option_set("+mouse", "Mouse", 0, "Disable emulation of the 1351 proportional mouse"),
    option_end(),
};

} // namespace

int mouse_register_settings(void)
{
    return resource_add_table(mouse_resources);
}

int mouse_register_options(void)
{
    return cmdline_add_table(mouse_options);
}

int mouse_host_init(void)
{
    sid_set_mouse_hooks(&mouse_sid_hooks);
    return 0;
}

void mouse_host_set_device(const mouse_host_device *device)
{
    if (mouse_device != nullptr && mouse_acquired)
        mouse_unacquire();
    mouse_device = device;
    mouse_host_update_acquire();
}

void mouse_host_update_acquire(void)
{
    if (mouse_device == nullptr)
        return;
    if (mouse_enabled && mouse_device->window_active()) {
        if (mouse_acquired)
            return;
        if (mouse_device->grab() < 0) {
            log_write_plain("Warning: couldn't set cooperation level of mice to exclusive! %i",
                            static_cast<int>(mouse_device->window_number()));
            mouse_device = nullptr;
            return;
        }
        mouse_acquired = 1;
        mouse_pending_dx = mouse_pending_dy = 0;
    } else if (mouse_acquired) {
        mouse_unacquire();
    }
}

int mouse_host_acquired(void)
{
    return mouse_acquired;
}

void mouse_host_move(int dx, int dy)
{
    if (!mouse_acquired)
        return;
    mouse_pending_dx += static_cast<uint32_t>(dx);
    mouse_pending_dy += static_cast<uint32_t>(dy);
}

void mouse_host_set_buttons(int left, int right)
{
    if (!mouse_acquired)
        return;
    mouse_buttons = static_cast<uint8_t>((left ? MOUSE_LEFT_BITS : 0)
                                         | (right ? MOUSE_RIGHT_BITS : 0));
}

void mouse_host_poll(void)
{
    if (mouse_device == nullptr || !mouse_acquired)
        return;
    mouse_x += mouse_pending_dx;
    mouse_y += mouse_pending_dy;
    mouse_pending_dx = mouse_pending_dy = 0;
    mouse_apply_buttons(mouse_buttons);
}

uint8_t mouse_pot_value(int axis)
{
    uint32_t counter = axis == 0 ? mouse_x : ~mouse_y;
    return static_cast<uint8_t>((counter >> 1) & 0x7e);
}
