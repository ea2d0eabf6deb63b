// State shared by the two ends of a SerialPair. Guarded by `lock`; every
// change wakes `changed`.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "kvo/serial/serial.h"

namespace kvo::serial::detail {

struct PairChannel {
    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<std::uint8_t> toHost;
    std::deque<std::uint8_t> toDevice;
    bool cts = false, dsr = false, ring = false, dcd = false;  // host inputs
    bool dtr = false, rts = false, brk = false;                // host outputs
    bool hostOpen = false;
    bool farGone = false;  // the SerialPair object was destroyed
    LineSettings line;
};

}  // namespace kvo::serial::detail
