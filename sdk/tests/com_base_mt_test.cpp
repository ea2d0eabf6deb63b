// A device removed by the station on one thread while another thread's
// calls use it: each call holds the device for its duration, so it sees
// the device whole or not at all.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "com_fixture.h"
#include "kvo/base/assert.h"

namespace {

TEST(SubdeviceObjectThreads, CallsRacingDelDevSeeTheDeviceWholeOrNotAtAll) {
    comtest::ComModule module;
    kvo::base::AssertCapture asserts;  // missing-channel reports are expected
    CComObject<comtest::COMTest_Detector>* object = nullptr;
    ASSERT_EQ(CComObject<comtest::COMTest_Detector>::CreateInstance(&object), S_OK);
    IDetector* detector = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IDetector, reinterpret_cast<void**>(&detector)), S_OK);

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<int> seen{0};
    std::thread caller([&] {
        while (!stop.load()) {
            double range = 0;
            HRESULT hr = detector->GetRange(1, 0, &range);
            if (hr == S_OK) {
                ++seen;
                if (range != 2.0) ++bad;
            } else if (hr != E_INVALIDARG) {
                ++bad;
            }
            LONG count = 0;
            hr = detector->get_ChannelCount(1, &count);
            if (hr != S_OK && hr != E_INVALIDARG) ++bad;
            if (hr == S_OK && count != 2) ++bad;
        }
    });
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(detector->AddDev(1, -2), S_OK);
        EXPECT_EQ(detector->DelDev(1), S_OK);
    }
    EXPECT_EQ(detector->AddDev(1, -2), S_OK);
    while (seen.load() == 0) std::this_thread::yield();
    stop = true;
    caller.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(seen.load(), 0);
    detector->Release();
}

}  // namespace
