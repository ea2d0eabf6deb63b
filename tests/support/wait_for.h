// Waiting in threaded tests for what another thread does.
#pragma once

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <thread>

namespace kvo::test {

// How many times slower than a plain build this test run may be: the test
// command sets KVO_TEST_TIME_FACTOR for each sanitizer stage. A limit that
// only guards against a hang is scaled by it; a time that is itself the
// behaviour under test is not.
inline double timeFactor() {
    static const double factor = [] {
        const char* text = std::getenv("KVO_TEST_TIME_FACTOR");
        if (!text) return 1.0;
        const std::string_view view(text);
        double value = 1.0;
        const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
        return ec == std::errc() && end == view.data() + view.size() && value >= 1.0 && value <= 100.0 ? value : 1.0;
    }();
    return factor;
}

inline std::chrono::milliseconds scaled(std::chrono::milliseconds limit) {
    return std::chrono::milliseconds(static_cast<long long>(static_cast<double>(limit.count()) * timeFactor()));
}

// True once `done` holds, polled every 5 ms; false after `limit` (scaled).
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + scaled(limit);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace kvo::test
