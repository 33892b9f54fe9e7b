// rsuser.cpp - the user-port RS232 interface (see rsuser.h).

#include "media/rsuser.h"

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/cmdline.h"
#include "core/resources.h"
#include "machine/maincpu.h"
#include "media/rs232.h"

int rsuser_baud = 0;
int rsuser_device = 0;
int rsuser_handle = RS232_NO_HANDLE;
uint32_t rsuser_char_time = RSUSER_CHAR_TIME_OFF;
uint32_t rsuser_bit_time = RSUSER_CHAR_TIME_OFF / 10;
uint32_t rsuser_cycles_per_second = 0;
rsuser_start_bit_fn rsuser_start_bit = nullptr;
rsuser_byte_fn rsuser_byte_in = nullptr;

namespace {

// The receive line: idle (polling the device once a bit time) or between a
// start bit and the byte it announced.
enum rsuser_rx_phase { RSUSER_RX_IDLE, RSUSER_RX_BYTE };

struct alarm *rsuser_alarm = nullptr;
rsuser_rx_phase rsuser_rx = RSUSER_RX_IDLE;
uint8_t rsuser_rx_byte = 0;
uint32_t rsuser_next_clock = 0; // when the alarm is due, while it is set

const resource_declaration rsuser_resources[] = {
    resource_int("RsUser", 0, &rsuser_baud, rsuser_set_baud),
    resource_int("RsUserDev", 0, &rsuser_device, rsuser_set_device),
    resource_end(),
};

const option_declaration rsuser_options[] = {
    option_set_arg("-rsuser", "RsUser", "<baud>",
                   "Enable the userport RS232 emulation baud=0: off; baud=9600: CIA interface."),
    option_set_arg("-rsuserdev", "RsUserDev", "<0-2>", "Specify QARN RS232 device for userport"),
    option_end(),
};

uint8_t rsuser_reverse_bits(uint8_t value)
{
    uint8_t reversed = 0;
    for (int i = 0; i < 8; i++) {
        reversed = static_cast<uint8_t>((reversed << 1) | (value & 1));
        value >>= 1;
    }
    return reversed;
}

void rsuser_alarm_at(uint32_t clock)
{
    rsuser_next_clock = clock;
    if (rsuser_alarm != nullptr)
        alarm_set(rsuser_alarm, clock);
}

void rsuser_alarm_cancel(void)
{
    if (rsuser_alarm != nullptr)
        alarm_unset(rsuser_alarm);
}

// At least one cycle: a rate above the clock rate truncates the bit time to
// 0, and an alarm re-placed at its own clock would never let time move on.
uint32_t rsuser_period(uint32_t cycles)
{
    return cycles > 0 ? cycles : 1;
}

void rsuser_alarm_fired(int32_t lateness)
{
    (void)lateness;
    if (rsuser_handle == RS232_NO_HANDLE)
        return;
    if (rsuser_rx == RSUSER_RX_BYTE) {
        rsuser_rx = RSUSER_RX_IDLE;
        if (rsuser_byte_in != nullptr)
            rsuser_byte_in(rsuser_reverse_bits(rsuser_rx_byte));
        rsuser_alarm_at(rsuser_next_clock + rsuser_period(rsuser_bit_time));
        return;
    }
    uint8_t byte = 0;
    if (rs232_port_receive(rsuser_handle, &byte) != 0) {
        rsuser_rx = RSUSER_RX_BYTE;
        rsuser_rx_byte = byte;
        if (rsuser_start_bit != nullptr)
            rsuser_start_bit();
        rsuser_alarm_at(rsuser_next_clock + rsuser_period(rsuser_char_time));
        return;
    }
    rsuser_alarm_at(rsuser_next_clock + rsuser_period(rsuser_bit_time));
}

void rsuser_rebase_clock(uint32_t amount, void *data)
{
    (void)data;
    rsuser_next_clock -= amount;
}

void rsuser_close_device(void)
{
    if (rsuser_handle != RS232_NO_HANDLE)
        rs232_port_close(rsuser_handle);
    rsuser_handle = RS232_NO_HANDLE;
}

// With a device open the line is polled once a bit time from now on.
void rsuser_open_device(void)
{
    rsuser_handle = rs232_port_open(rsuser_device);
    if (rsuser_handle != RS232_NO_HANDLE && rsuser_baud != 0)
        rsuser_alarm_at(maincpu_clock + rsuser_period(rsuser_bit_time));
}

void rsuser_compute_times(void)
{
    if (rsuser_baud == 0) {
        rsuser_char_time = RSUSER_CHAR_TIME_OFF;
    } else {
        rsuser_char_time =
            static_cast<uint32_t>(rsuser_cycles_per_second * 10.0 / rsuser_baud);
    }
    rsuser_bit_time = static_cast<uint32_t>(rsuser_char_time / 10.0);
}

} // namespace

int rsuser_register_resources(void)
{
    return resource_add_table(rsuser_resources);
}

int rsuser_register_options(void)
{
    return cmdline_add_table(rsuser_options);
}

int rsuser_set_baud(int baud, int param)
{
    (void)param;
    // A negative rate has no bit time; it would wrap to a huge one.
    if (baud < 0)
        return -1;
    if (baud != 0 && rsuser_baud == 0) {
        rsuser_rx = RSUSER_RX_IDLE;
    } else if (baud == 0 && rsuser_baud != 0) {
        rsuser_close_device();
        rsuser_alarm_cancel();
        rsuser_rx = RSUSER_RX_IDLE;
    }
    rsuser_baud = baud;
    rsuser_compute_times();
    return 0;
}

int rsuser_set_device(int device, int param)
{
    (void)param;
    if (device < 0 || device >= RSUSER_DEVICE_COUNT)
        return -1;
    rsuser_device = device;
    if (rsuser_handle != RS232_NO_HANDLE) {
        rsuser_close_device();
        rsuser_alarm_cancel();
        rsuser_rx = RSUSER_RX_IDLE;
        rsuser_open_device();
    }
    return 0;
}

void rsuser_setup(uint32_t cycles_per_second, rsuser_start_bit_fn start_bit,
                  rsuser_byte_fn byte_in)
{
    // The alarm lives and dies with the scheduler it is created on.
    if (maincpu_alarms != nullptr)
        rsuser_alarm = alarm_create(maincpu_alarms, "RSUser", rsuser_alarm_fired);
    // Once per guard: a second set-up in the same process must not lower
    // the stored clock twice.
    static clk_overflow_guard *joined_guard = nullptr;
    if (maincpu_clk_guard != nullptr && maincpu_clk_guard != joined_guard) {
        clk_overflow_add_callback(maincpu_clk_guard, rsuser_rebase_clock, nullptr);
        joined_guard = maincpu_clk_guard;
    }
    rsuser_cycles_per_second = cycles_per_second;
    rsuser_start_bit = start_bit;
    rsuser_byte_in = byte_in;
    rsuser_set_baud(rsuser_baud, 0);
    rsuser_handle = RS232_NO_HANDLE;
    rsuser_rx = RSUSER_RX_IDLE;
}

void rsuser_on_reset(void)
{
    rsuser_rx = RSUSER_RX_IDLE;
    rsuser_close_device();
    rsuser_alarm_cancel();
}

void rsuser_shutdown(void)
{
    rsuser_on_reset();
    // The alarm goes with the scheduler it lives in; a reset before the
    // next set-up must not reach for it.
    rsuser_alarm = nullptr;
}
