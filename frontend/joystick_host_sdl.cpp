// joystick_host_sdl.cpp - the host devices behind the control ports, with
// host joysticks read through SDL2 (see joystick_host.h).

#include "frontend/joystick_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "core/cmdline.h"
#include "host/host_library.h"
#include "core/resources.h"
#include "machine/joystick.h"
#include "machine/maincpu.h"


int joystick_host_device[3];
int joystick_host_autofire_speed[3];
int joystick_host_autofire_axis[3];
int joystick_host_autofire_button[3];
int joystick_host_keyset[2][JOYSTICK_HOST_KEYSET_KEYS];

namespace {

// SDL reports every axis in this range, whatever the device.
constexpr int JOYSTICK_HOST_SDL_AXIS_MIN = -32768, JOYSTICK_HOST_SDL_AXIS_MAX = 32767;
constexpr int JOYSTICK_HOST_AXIS_X = 0, JOYSTICK_HOST_AXIS_Y = 1;
// An autofire axis the device does not have reads as the middle of 0-32.
constexpr int JOYSTICK_HOST_MISSING_AXIS_VALUE = 16, JOYSTICK_HOST_MISSING_AXIS_MAX = 32;

bool joystick_host_sdl_started = false;

struct joystick_host_sdl_api {
    decltype(&::SDL_SetHint) SetHint;
    decltype(&::SDL_InitSubSystem) InitSubSystem;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem;
    decltype(&::SDL_JoystickEventState) JoystickEventState;
    decltype(&::SDL_JoystickClose) JoystickClose;
    decltype(&::SDL_JoystickOpen) JoystickOpen;
    decltype(&::SDL_JoystickNumButtons) JoystickNumButtons;
    decltype(&::SDL_JoystickGetButton) JoystickGetButton;
    decltype(&::SDL_JoystickNumAxes) JoystickNumAxes;
    decltype(&::SDL_JoystickGetAxis) JoystickGetAxis;
    decltype(&::SDL_JoystickGetAttached) JoystickGetAttached;
    decltype(&::SDL_JoystickUpdate) JoystickUpdate;
    decltype(&::SDL_NumJoysticks) NumJoysticks;
    decltype(&::SDL_JoystickNameForIndex) JoystickNameForIndex;
};

// SDL2's library is loaded when a port first takes a host joystick: a run
// with keyboard ports only never loads it.
joystick_host_sdl_api sdl;
int joystick_host_sdl_loaded;   // 0 not yet tried, 1 bound, -1 failed

bool joystick_host_sdl_load(void)
{
    if (joystick_host_sdl_loaded == 0) {
        const host_library_symbol table[] = {
            {"SDL_SetHint", &sdl.SetHint},
            {"SDL_InitSubSystem", &sdl.InitSubSystem},
            {"SDL_QuitSubSystem", &sdl.QuitSubSystem},
            {"SDL_JoystickEventState", &sdl.JoystickEventState},
            {"SDL_JoystickClose", &sdl.JoystickClose},
            {"SDL_JoystickOpen", &sdl.JoystickOpen},
            {"SDL_JoystickNumButtons", &sdl.JoystickNumButtons},
            {"SDL_JoystickGetButton", &sdl.JoystickGetButton},
            {"SDL_JoystickNumAxes", &sdl.JoystickNumAxes},
            {"SDL_JoystickGetAxis", &sdl.JoystickGetAxis},
            {"SDL_JoystickGetAttached", &sdl.JoystickGetAttached},
            {"SDL_JoystickUpdate", &sdl.JoystickUpdate},
            {"SDL_NumJoysticks", &sdl.NumJoysticks},
            {"SDL_JoystickNameForIndex", &sdl.JoystickNameForIndex},
            {nullptr, nullptr},
        };
        const char *error = nullptr;
        joystick_host_sdl_loaded = host_library_bind(HOST_SDL2_LIBRARY, table, &error) == 0 ? 1 : -1;
    }
    return joystick_host_sdl_loaded > 0;
}

// The open device of each port on a host joystick (index 1 and 2).
SDL_Joystick *joystick_host_open[3] = {nullptr, nullptr, nullptr};

// Port bits of the nine keys of a key set.
constexpr uint8_t joystick_host_keyset_bits[JOYSTICK_HOST_KEYSET_KEYS] = {
    JOYSTICK_UP | JOYSTICK_LEFT,    JOYSTICK_UP,   JOYSTICK_UP | JOYSTICK_RIGHT,
    JOYSTICK_RIGHT,                 JOYSTICK_DOWN | JOYSTICK_RIGHT,
    JOYSTICK_DOWN,                  JOYSTICK_DOWN | JOYSTICK_LEFT,
    JOYSTICK_LEFT,                  JOYSTICK_FIRE,
};

struct joystick_host_keypad_key {
    int32_t key;
    uint8_t bits;
};

// Keypad 5 gives down, like keypad 2, not a neutral centre; keypad 0 and
// the right Ctrl beside the keypad fire.
constexpr joystick_host_keypad_key joystick_host_keypad[] = {
    {71, JOYSTICK_UP | JOYSTICK_LEFT},   {72, JOYSTICK_UP},
    {73, JOYSTICK_UP | JOYSTICK_RIGHT},  {75, JOYSTICK_LEFT},
    {76, JOYSTICK_DOWN},                 {77, JOYSTICK_RIGHT},
    {79, JOYSTICK_DOWN | JOYSTICK_LEFT}, {80, JOYSTICK_DOWN},
    {81, JOYSTICK_DOWN | JOYSTICK_RIGHT}, {82, JOYSTICK_FIRE},
    {100, JOYSTICK_FIRE},
};

// Without a window of its own SDL would drop joystick input whenever the
// emulation window has the focus.
bool joystick_host_sdl_start(void)
{
    if (joystick_host_sdl_started)
        return true;
    if (!joystick_host_sdl_load())
        return false;
    sdl.SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (sdl.InitSubSystem(SDL_INIT_JOYSTICK) != 0)
        return false;
    // Nobody drains SDL's event queue: the per-frame poll updates the
    // devices itself, and no joystick event piles up there.
    sdl.JoystickEventState(SDL_IGNORE);
    joystick_host_sdl_started = true;
    return true;
}

void joystick_host_release(int port)
{
    if (joystick_host_open[port] == nullptr)
        return;
    sdl.JoystickClose(joystick_host_open[port]);
    joystick_host_open[port] = nullptr;
    // A port without its device reads as neutral.
    joystick_set_port_value(static_cast<unsigned>(port), 0);
}

int joystick_host_set_device(int value, int port)
{
    if (joystick_host_device[port] >= JOYSTICK_HOST_FIRST_JOYSTICK)
        joystick_host_release(port);
    if (value >= JOYSTICK_HOST_FIRST_JOYSTICK) {
        SDL_Joystick *device = nullptr;
        if (joystick_host_sdl_start())
            device = sdl.JoystickOpen(value - JOYSTICK_HOST_FIRST_JOYSTICK);
        // A joystick that is not there leaves the setting as it was, with
        // its port neutral until the setting changes again.
        if (device == nullptr)
            return 0;
        joystick_host_open[port] = device;
    }
    joystick_host_device[port] = value;
    return 0;
}

int joystick_host_set_autofire_speed(int value, int port)
{
    joystick_host_autofire_speed[port] =
        std::clamp(value, JOYSTICK_HOST_AUTOFIRE_MIN_SPEED, JOYSTICK_HOST_AUTOFIRE_MAX_SPEED);
    return 0;
}

int joystick_host_set_autofire_axis(int value, int port)
{
    joystick_host_autofire_axis[port] = std::max(value, 0);
    return 0;
}

int joystick_host_set_autofire_button(int value, int port)
{
    joystick_host_autofire_button[port] = std::max(value, 0);
    return 0;
}

int joystick_host_set_keyset_key(int value, int param)
{
    joystick_host_keyset[param / JOYSTICK_HOST_KEYSET_KEYS][param % JOYSTICK_HOST_KEYSET_KEYS] =
        value;
    return 0;
}

constexpr int keyset_param(int set, int key)
{
    return set * JOYSTICK_HOST_KEYSET_KEYS + key;
}

const resource_declaration joystick_host_resources[] = {
    resource_int("JoyDevice1", JOYSTICK_HOST_NONE, &joystick_host_device[1],
                 joystick_host_set_device, 1),
    resource_int("JoyDevice2", JOYSTICK_HOST_NONE, &joystick_host_device[2],
                 joystick_host_set_device, 2),
    resource_int("JoyAutofire1Speed", 16, &joystick_host_autofire_speed[1],
                 joystick_host_set_autofire_speed, 1),
    resource_int("JoyAutofire2Speed", 16, &joystick_host_autofire_speed[2],
                 joystick_host_set_autofire_speed, 2),
    resource_int("JoyAutofire1Axis", 0, &joystick_host_autofire_axis[1],
                 joystick_host_set_autofire_axis, 1),
    resource_int("JoyAutofire2Axis", 0, &joystick_host_autofire_axis[2],
                 joystick_host_set_autofire_axis, 2),
    resource_int("JoyAutofire1Button", 0, &joystick_host_autofire_button[1],
                 joystick_host_set_autofire_button, 1),
    resource_int("JoyAutofire2Button", 0, &joystick_host_autofire_button[2],
                 joystick_host_set_autofire_button, 2),
#define JOYSTICK_HOST_KEYSET_RESOURCE(set, name, key)                                            \
    resource_int("KeySet" #set name, 0, &joystick_host_keyset[set - 1][key],                     \
                 joystick_host_set_keyset_key, keyset_param(set - 1, key))
#define JOYSTICK_HOST_KEYSET_RESOURCES(set)                                                      \
    JOYSTICK_HOST_KEYSET_RESOURCE(set, "NorthWest", JOYSTICK_HOST_NORTH_WEST),                   \
        JOYSTICK_HOST_KEYSET_RESOURCE(set, "North", JOYSTICK_HOST_NORTH),                        \
        JOYSTICK_HOST_KEYSET_RESOURCE(set, "NorthEast", JOYSTICK_HOST_NORTH_EAST),               \
        JOYSTICK_HOST_KEYSET_RESOURCE(set, "East", JOYSTICK_HOST_EAST),                          \
        JOYSTICK_HOST_KEYSET_RESOURCE(set, "SouthEast", JOYSTICK_HOST_SOUTH_EAST),               \
        JOYSTICK_HOST_KEYSET_RESOURCE(set, "South", JOYSTICK_HOST_SOUTH),                        \
        JOYSTICK_HOST_KEYSET_RESOURCE(set, "SouthWest", JOYSTICK_HOST_SOUTH_WEST),               \
        JOYSTICK_HOST_KEYSET_RESOURCE(set, "West", JOYSTICK_HOST_WEST),                          \
        JOYSTICK_HOST_KEYSET_RESOURCE(set, "Fire", JOYSTICK_HOST_FIRE)
    JOYSTICK_HOST_KEYSET_RESOURCES(1),
    JOYSTICK_HOST_KEYSET_RESOURCES(2),
#undef JOYSTICK_HOST_KEYSET_RESOURCES
#undef JOYSTICK_HOST_KEYSET_RESOURCE
    resource_end(),
};

const option_declaration joystick_host_options[] = {
    option_set_arg("-joydev1", "JoyDevice1", "<number>", "Set input device for joystick #1"),
    option_set_arg("-joydev2", "JoyDevice2", "<number>", "Set input device for joystick #2"),
    option_end(),
};

bool joystick_host_port_uses(int device)
{
    return joystick_host_device[1] == device || joystick_host_device[2] == device;
}

// The bits go to every port on the device; a release takes only these
// bits away.
void joystick_host_apply_key(int device, uint8_t bits, int pressed)
{
    for (unsigned port = 1; port <= 2; port++) {
        if (joystick_host_device[port] != device)
            continue;
        if (pressed)
            joystick_press_bits(port, bits);
        else
            joystick_mask_bits(port, static_cast<uint8_t>(~bits));
    }
}

int joystick_host_keyset_index(int set, int32_t key)
{
    // 0 is a key set's empty slot, not a key.
    if (key == 0)
        return -1;
    for (int i = 0; i < JOYSTICK_HOST_KEYSET_KEYS; i++)
        if (joystick_host_keyset[set][i] == key)
            return i;
    return -1;
}

uint8_t joystick_host_read_fire(SDL_Joystick *device, int port)
{
    int buttons = std::min(sdl.JoystickNumButtons(device), JOYSTICK_HOST_MAX_BUTTONS);
    // Button settings count from 1; 0 or a button the device lacks is none.
    int autofire = joystick_host_autofire_button[port] - 1;
    if (autofire >= buttons)
        autofire = -1;
    uint8_t fire = 0;
    for (int b = 0; b < buttons; b++)
        if (b != autofire && sdl.JoystickGetButton(device, b))
            fire = JOYSTICK_FIRE;
    if (autofire < 0 || !sdl.JoystickGetButton(device, autofire))
        return fire;
    int axis = joystick_host_autofire_axis[port] - 1;
    int value = JOYSTICK_HOST_MISSING_AXIS_VALUE, min = 0, max = JOYSTICK_HOST_MISSING_AXIS_MAX;
    if (axis >= 0 && axis < sdl.JoystickNumAxes(device)) {
        value = sdl.JoystickGetAxis(device, axis);
        min = JOYSTICK_HOST_SDL_AXIS_MIN;
        max = JOYSTICK_HOST_SDL_AXIS_MAX;
    }
    int32_t period = joystick_host_autofire_period(joystick_host_autofire_speed[port], axis >= 0,
                                                   value, min, max);
    if (joystick_host_autofire_fires(maincpu_clock, period))
        fire = JOYSTICK_FIRE;
    return fire;
}

void joystick_host_read(unsigned port)
{
    SDL_Joystick *device = joystick_host_open[port];
    // A device gone away is a failed reading: the port keeps its value.
    if (device == nullptr || !sdl.JoystickGetAttached(device))
        return;
    uint8_t value = joystick_host_axis_bits(
        sdl.JoystickGetAxis(device, JOYSTICK_HOST_AXIS_X), JOYSTICK_HOST_SDL_AXIS_MIN,
        JOYSTICK_HOST_SDL_AXIS_MAX, sdl.JoystickGetAxis(device, JOYSTICK_HOST_AXIS_Y),
        JOYSTICK_HOST_SDL_AXIS_MIN, JOYSTICK_HOST_SDL_AXIS_MAX);
    value |= joystick_host_read_fire(device, static_cast<int>(port));
    // Each change starts the port's random delay again: only a change is
    // handed on.
    if (value != joystick_value_pending[port])
        joystick_set_port_value(port, value);
}

} // namespace

int joystick_host_register_settings(void)
{
    return resource_add_table(joystick_host_resources);
}

int joystick_host_register_options(void)
{
    return cmdline_add_table(joystick_host_options);
}

void joystick_host_poll(void)
{
    if (!joystick_host_sdl_started)
        return;
    sdl.JoystickUpdate();
    for (unsigned port = 1; port <= 2; port++)
        if (joystick_host_device[port] >= JOYSTICK_HOST_FIRST_JOYSTICK)
            joystick_host_read(port);
}

int joystick_host_key(int32_t key, int pressed)
{
    int used = 0;
    if (joystick_host_port_uses(JOYSTICK_HOST_KEYPAD)) {
        uint8_t bits = joystick_host_keypad_bits(key);
        if (bits != 0)
            joystick_host_apply_key(JOYSTICK_HOST_KEYPAD, bits, pressed);
        used |= bits;
    }
    for (int set = 0; set < 2; set++) {
        int device = JOYSTICK_HOST_KEYSET_A + set;
        if (!joystick_host_port_uses(device))
            continue;
        int index = joystick_host_keyset_index(set, key);
        if (index < 0)
            continue;
        joystick_host_apply_key(device, joystick_host_keyset_bits[index], pressed);
        used |= 1;
    }
    return used;
}

void joystick_host_shutdown(void)
{
    for (SDL_Joystick *&device : joystick_host_open) {
        if (device != nullptr)
            sdl.JoystickClose(device);
        device = nullptr;
    }
    if (joystick_host_sdl_started)
        sdl.QuitSubSystem(SDL_INIT_JOYSTICK);
    joystick_host_sdl_started = false;
}

int joystick_host_count_devices(void)
{
    if (!joystick_host_sdl_started)
        return 0;
    return std::max(sdl.NumJoysticks(), 0);
}

const char *joystick_host_device_name(int index)
{
    const char *name = joystick_host_sdl_started ? sdl.JoystickNameForIndex(index) : nullptr;
    return name != nullptr ? name : "";
}

int joystick_host_list_devices(void)
{
    if (!joystick_host_sdl_start())
        return 0;
    return joystick_host_count_devices();
}

// Exchanges two settings through the store. A device setting the store
// keeps (its joystick is gone) stays as it is, so nothing is lost.
static int joystick_host_swap_pair(const char *first, const char *second)
{
    int a = 0, b = 0;
    if (resource_get(first, &a) != 0 || resource_get(second, &b) != 0)
        return -1;
    resource_set(first, b);
    resource_set(second, a);
    return 0;
}

int joystick_host_swap_ports(void)
{
    static const char *const port_settings[][2] = {
        {"JoyDevice1", "JoyDevice2"},
        {"JoyAutofire1Speed", "JoyAutofire2Speed"},
        {"JoyAutofire1Axis", "JoyAutofire2Axis"},
        {"JoyAutofire1Button", "JoyAutofire2Button"},
    };
    static const char *const keys[JOYSTICK_HOST_KEYSET_KEYS] = {
        "NorthWest", "North", "NorthEast", "East", "SouthEast",
        "South",     "SouthWest", "West", "Fire",
    };
    for (const auto &pair : port_settings)
        joystick_host_swap_pair(pair[0], pair[1]);
    for (const char *key : keys) {
        char first[32], second[32];
        std::snprintf(first, sizeof first, "KeySet1%s", key);
        std::snprintf(second, sizeof second, "KeySet2%s", key);
        joystick_host_swap_pair(first, second);
    }
    return 0;
}

// Counts of a device's axes or buttons; a device no port has open is opened
// for the question.
static int joystick_host_count(int device, int (*count)(SDL_Joystick *))
{
    if (!joystick_host_sdl_started || device < JOYSTICK_HOST_FIRST_JOYSTICK)
        return 0;
    SDL_Joystick *handle = sdl.JoystickOpen(device - JOYSTICK_HOST_FIRST_JOYSTICK);
    if (handle == nullptr)
        return 0;
    int n = count(handle);
    // SDL counts the opens of a device: this close leaves a port's open.
    sdl.JoystickClose(handle);
    return std::clamp(n, 0, JOYSTICK_HOST_MAX_BUTTONS);
}

int joystick_host_count_axes(int device)
{
    return joystick_host_count(device, sdl.JoystickNumAxes);
}

int joystick_host_count_buttons(int device)
{
    return joystick_host_count(device, sdl.JoystickNumButtons);
}

uint8_t joystick_host_keypad_bits(int32_t key)
{
    for (const joystick_host_keypad_key &k : joystick_host_keypad)
        if (k.key == key)
            return k.bits;
    return 0;
}

uint8_t joystick_host_axis_bits(int x, int x_min, int x_max, int y, int y_min, int y_max)
{
    // Quarters in integer arithmetic, as the range is split on a PC; 64 bits
    // because SDL's range overflows an int once multiplied.
    auto low = [](int v, int min, int max) {
        return int64_t{v} <= int64_t{min} + (int64_t{max} - min) / 4;
    };
    auto high = [](int v, int min, int max) {
        return int64_t{v} >= int64_t{min} + 3 * ((int64_t{max} - min) / 4);
    };
    uint8_t bits = 0;
    if (low(x, x_min, x_max))
        bits |= JOYSTICK_LEFT;
    else if (high(x, x_min, x_max))
        bits |= JOYSTICK_RIGHT;
    if (low(y, y_min, y_max))
        bits |= JOYSTICK_UP;
    else if (high(y, y_min, y_max))
        bits |= JOYSTICK_DOWN;
    return bits;
}

int32_t joystick_host_autofire_period(int speed, bool has_axis, int value, int min, int max)
{
    int64_t period = int64_t{speed} * 256;
    // The axis formula adds the minimum rather than subtracting it: with an
    // axis range that starts below 0 (SDL's is -32768 to 32767) it gives 0 or
    // less, and an empty range divides by zero. Both would stop the
    // division of the clock, so the period is at least 1.
    if (has_axis && max > min)
        period = (int64_t{value} + min) * 8192 / (int64_t{max} - min) + 1;
    return static_cast<int32_t>(std::clamp<int64_t>(period, 1, INT32_MAX));
}

bool joystick_host_autofire_fires(uint32_t clock, int32_t period)
{
    return ((clock / static_cast<uint32_t>(std::max<int32_t>(period, 1))) & 0x10) != 0;
}
