// host_timer.cpp - the host timer (see host.h).

#include "host/host.h"

#include <time.h>

namespace {

// CLOCK_MONOTONIC in 100 ns ticks: fine enough for frame pacing, coarse
// enough that 32-bit differences span minutes.
constexpr int64_t HOST_COUNTER_FREQUENCY = 10000000;
constexpr int64_t HOST_NS_PER_COUNT = 1000000000 / HOST_COUNTER_FREQUENCY;
// Frequencies at or above 2^29 would let a few seconds overflow the signed
// 32-bit differences the pacer takes.
constexpr int64_t HOST_TIMER_MAX_FREQUENCY = int64_t{1} << 29;

int host_timer_shift = 0;
int32_t host_timer_cached_frequency = 0;

int host_read_counter(int64_t *count)
{
    timespec t;
    if (clock_gettime(CLOCK_MONOTONIC, &t) != 0)
        return -1;
    *count = (static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec) / HOST_NS_PER_COUNT;
    return 0;
}

} // namespace

void host_timer_init(void)
{
    host_timer_shift = 0;
    while ((HOST_COUNTER_FREQUENCY >> host_timer_shift) >= HOST_TIMER_MAX_FREQUENCY)
        host_timer_shift++;
    host_timer_cached_frequency = 0;
}

int32_t host_timer_frequency(void)
{
    if (host_timer_cached_frequency != 0)
        return host_timer_cached_frequency;
    timespec resolution;
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) {
        host_report_error("Can't get frequency of performance counter");
        return -1;
    }
    host_timer_cached_frequency = static_cast<int32_t>(HOST_COUNTER_FREQUENCY >> host_timer_shift);
    return host_timer_cached_frequency;
}

int32_t host_timer_now(void)
{
    int64_t count;
    if (host_read_counter(&count) < 0) {
        host_report_error("Can't get performance counter");
        return 0;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(count >> host_timer_shift));
}

void host_timer_sleep(int32_t ticks)
{
    int32_t frequency = host_timer_frequency();
    if (frequency <= 0 || ticks <= frequency / 1000)
        return;
    int32_t start = host_timer_now();
    for (;;) {
        int32_t passed = static_cast<int32_t>(static_cast<uint32_t>(host_timer_now())
                                              - static_cast<uint32_t>(start));
        if (passed >= ticks)
            return;
        // One millisecond at a time, but never past the end: the frame is
        // due then, and an oversleep shows as a late frame.
        int64_t left_ns = static_cast<int64_t>(ticks - passed) * 1000000000 / frequency;
        timespec step = {0, static_cast<long>(left_ns < 1000000 ? left_ns : 1000000)};
        nanosleep(&step, nullptr);
    }
}
