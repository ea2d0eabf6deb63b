// Test helpers of the report layer: a clock the test sets, input reports
// built field by field, and a recorder of edges and assertion reports.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "HIDClock.h"
#include "HIDInputSignals.h"
#include "kvo/base/assert.h"

namespace usbhid_test {

using Bytes = std::vector<std::uint8_t>;

// Time stands still unless the test (or a pause) moves it.
struct FakeClock : IHIDClock {
    double now = 0.0;
    double NowMs() override { return now; }
    void SleepMs(DWORD milliseconds) override { now += milliseconds; }
};

// A report as the box sends it, the report-id byte first.
inline Bytes Report(unsigned counter, int di1, int di2, unsigned millivolts, std::uint8_t kind = 3,
                    std::size_t length = 9) {
    Bytes r(length, 0);
    const Bytes fields = {0,
                          kind,
                          static_cast<std::uint8_t>(counter >> 8),
                          static_cast<std::uint8_t>(counter),
                          static_cast<std::uint8_t>(di1),
                          static_cast<std::uint8_t>(di2),
                          static_cast<std::uint8_t>(millivolts >> 8),
                          static_cast<std::uint8_t>(millivolts),
                          0x5A};
    for (std::size_t i = 0; i < length && i < fields.size(); ++i) r[i] = fields[i];
    return r;
}

struct EdgeRecorder : IHIDInputEdges {
    std::vector<std::pair<int, bool>> edges;
    void OnInputEdge(int index, bool level) override { edges.emplace_back(index, level); }
};

// Collects assertion reports while it lives.
class AssertCapture {
public:
    AssertCapture() {
        m_Previous = kvo::base::setAssertSink([this](const kvo::base::AssertReport& r) {
            std::lock_guard g(m_Lock);
            m_Expressions.push_back(r.expression);
        });
    }
    ~AssertCapture() { kvo::base::setAssertSink(m_Previous); }
    std::vector<std::wstring> Expressions() {
        std::lock_guard g(m_Lock);
        return m_Expressions;
    }

private:
    std::mutex m_Lock;
    std::vector<std::wstring> m_Expressions;
    kvo::base::AssertSink m_Previous;
};

}  // namespace usbhid_test
