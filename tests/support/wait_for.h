// Waiting in threaded tests for what another thread does.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kvo::test {

// True once `done` holds, polled every 5 ms; false after `limit`.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace kvo::test
