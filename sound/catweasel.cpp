// catweasel.cpp - the Catweasel MK3 back end (see catweasel.h).
#include "sound/catweasel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"

namespace {

constexpr int CATWEASEL_DEVICES = 4, CATWEASEL_CACHED_REGISTERS = 25;

int catweasel_device_open(unsigned number)
{
    char path[32];
    snprintf(path, sizeof path, "/dev/sid6581_%u", number);
    return open(path, O_RDONLY | O_CLOEXEC);
}

int catweasel_device_control(int handle, uint32_t code, const uint8_t *in, int length, uint8_t *out)
{
    // No documented request format for this host's driver: nothing is sent.
    return -1;
}

void catweasel_device_close(int handle)
{
    close(handle);
}

const catweasel_device_ops catweasel_host_ops = {catweasel_device_open, catweasel_device_control,
                                                 catweasel_device_close};
const catweasel_device_ops *catweasel_ops = &catweasel_host_ops;

int catweasel_handle[CATWEASEL_DEVICES] = {-1, -1, -1, -1};
uint8_t catweasel_clock_mode = 0;
uint8_t catweasel_cache[CATWEASEL_DEVICES][32];
bool catweasel_exit_hook_registered = false;
bool catweasel_missing_reported = false;

void catweasel_mute(int handle)
{
    uint8_t pairs[2 * CATWEASEL_CACHED_REGISTERS];
    for (int reg = 0; reg < CATWEASEL_CACHED_REGISTERS; reg++) {
        pairs[2 * reg] = static_cast<uint8_t>(reg);
        pairs[2 * reg + 1] = 0;
    }
    catweasel_ops->control(handle, CATWEASEL_SID_TRAFFIC, pairs, sizeof pairs, nullptr);
}

void catweasel_mute_all(void)
{
    for (int h : catweasel_handle) {
        if (h >= 0)
            catweasel_mute(h);
    }
    memset(catweasel_cache, 0, sizeof catweasel_cache);
}

void catweasel_close_at_exit(void)
{
    catweasel_close_devices();
}

} // namespace

int catweasel_open_devices(void)
{
    for (int &h : catweasel_handle) {
        if (h >= 0)
            catweasel_ops->close(h);
        h = -1;
    }
    int found = 0;
    for (unsigned n = 1; n <= CATWEASEL_DEVICES; n++) {
        int h = catweasel_ops->open(n);
        if (h < 0)
            continue;
        catweasel_handle[found++] = h;
        log_write_plain("Found CatWeasel MK3 PCI #%i", found);
    }
    if (found == 0) {
        // The one line that says what was looked for, once.
        if (!catweasel_missing_reported)
            log_write_warning(log_register_name("CatWeasel"),
                              "No CatWeasel MK3 PCI SID found (looked for /dev/sid6581_1 to /dev/sid6581_4).");
        catweasel_missing_reported = true;
        return -1;
    }
    log_write_plain("Found and opened a CatWeasel MK3 PCI SID");
    catweasel_mute_all();
    for (int h : catweasel_handle) {
        if (h >= 0)
            catweasel_ops->control(h, CATWEASEL_CLOCK_MODE, &catweasel_clock_mode, 1, nullptr);
    }
    if (!catweasel_exit_hook_registered && atexit(catweasel_close_at_exit) == 0)
        catweasel_exit_hook_registered = true;
    return 0;
}

int catweasel_close_devices(void)
{
    catweasel_mute_all();
    for (int &h : catweasel_handle) {
        if (h >= 0)
            catweasel_ops->close(h);
        h = -1;
    }
    log_write_plain("Closed CatWeasel MK3 PCI SID");
    return 0;
}

int catweasel_read_register(int reg, int chip)
{
    if (chip < 0 || chip >= CATWEASEL_DEVICES)
        return 0;
    if (reg >= 25 && reg <= 28 && catweasel_handle[chip] >= 0) {
        uint8_t request[2] = {0x20, static_cast<uint8_t>(reg)};
        if (catweasel_ops->control(catweasel_handle[chip], CATWEASEL_SID_TRAFFIC, request, 2, request) < 0)
            return 0;
        return request[0];
    }
    if (reg >= 0 && reg < CATWEASEL_CACHED_REGISTERS)
        return catweasel_cache[chip][reg];
    return 0;
}

void catweasel_write_register(int reg, uint8_t value, int chip)
{
    if (chip < 0 || chip >= CATWEASEL_DEVICES || reg < 0 || reg >= CATWEASEL_CACHED_REGISTERS)
        return;
    catweasel_cache[chip][reg] = value;
    if (catweasel_handle[chip] >= 0) {
        uint8_t store[2] = {static_cast<uint8_t>(reg), value};
        catweasel_ops->control(catweasel_handle[chip], CATWEASEL_SID_TRAFFIC, store, 2, nullptr);
    }
}

void catweasel_send_clock_mode(uint32_t cycles_per_second)
{
    catweasel_clock_mode = cycles_per_second > 1000000 ? 1 : 0;
    for (int h : catweasel_handle) {
        if (h >= 0)
            catweasel_ops->control(h, CATWEASEL_CLOCK_MODE, &catweasel_clock_mode, 1, nullptr);
    }
}

void catweasel_set_device_ops(const catweasel_device_ops *ops)
{
    catweasel_ops = ops != nullptr ? ops : &catweasel_host_ops;
    catweasel_missing_reported = false;
}
