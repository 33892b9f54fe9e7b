// The host timer: a frequency the pacer's 32-bit differences can hold and a
// clock that never runs backwards.
#include <gtest/gtest.h>

#include <string>

#include "host/host.h"

namespace {

TEST(host_timer, frequency_stays_below_two_to_the_29_and_time_advances)
{
    host_timer_init();
    int32_t frequency = host_timer_frequency();
    EXPECT_GT(frequency, 1000);
    EXPECT_LT(frequency, int32_t{1} << 29);
    int32_t first = host_timer_now();
    int32_t second = host_timer_now();
    EXPECT_GE(static_cast<int32_t>(static_cast<uint32_t>(second) - static_cast<uint32_t>(first)), 0);
}

} // namespace
