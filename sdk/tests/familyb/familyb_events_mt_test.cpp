// The device model fires through a family-B object from the runtime's
// threads while the station connects and disconnects sinks on its own: a
// steady sink hears every event exactly once, and no firing walks a list
// that Advise is moving.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "familyb_fixture.h"

using fbtest::FamilyBObject;
using fbtest::LCEventsSink;

// Fires device-model events from two threads while a third keeps connecting and disconnecting
// sinks on the same point. Each firing thread drives its own channel, and the first also reports
// device errors, which go to the IErrors point. Steady sinks connected beforehand must end with
// exact call counts. The firing threads are joined before the churner is told to stop, so the list
// keeps changing for as long as events are fired.
TEST_F(FamilyBObject, FiringFromRuntimeThreadsRacesAdviseAndUnadvise) {
    ASSERT_EQ(object->AddDev(1, -1), S_OK);
    ASSERT_EQ(object->AddDev(1, -1), S_OK);
    IConnectionPoint* kind = point(DIID_ILCEvents);
    IConnectionPoint* errors = point(DIID_IErrors);
    ASSERT_TRUE(kind && errors);
    LCEventsSink steady;
    sdktest::ErrorsSink steadyErrors;
    DWORD steadyCookie = 0, errorsCookie = 0;
    ASSERT_EQ(kind->Advise(&steady, &steadyCookie), S_OK);
    ASSERT_EQ(errors->Advise(&steadyErrors, &errorsCookie), S_OK);
    // Directs the device's errors to the cookie of the steady error sink.
    ASSERT_EQ(object->SetErrorCookie(1, 0, static_cast<LONG>(errorsCookie)), S_OK);

    constexpr int kFirings = 300;
    constexpr int kChurnSinks = 12;
    std::vector<std::unique_ptr<LCEventsSink>> churn;
    for (int i = 0; i < 2 * kChurnSinks; ++i) churn.push_back(std::make_unique<LCEventsSink>());
    comtest::ScriptDetector* channels[2] = {channel(1, 0), channel(1, 1)};
    ASSERT_TRUE(channels[0] && channels[1]);
    CDevice* dev = device(1);

    std::atomic<bool> firing{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kFirings; ++i) {
                channels[t]->FireStateChanged(i);
                // Only thread 0 reports errors, with codes 4100 to 4106 in turn, hence 300 errors
                // against 600 state changes.
                if (t == 0) dev->ReportDeviceError(1, 4100 + (i % 7), L"racing", 0);
            }
        });
    std::thread churner([&] {
        for (int round = 0; firing.load(); ++round) {
            std::vector<DWORD> cookies;
            for (int i = 0; i < kChurnSinks; ++i) {
                DWORD cookie = 0;
                // Rounds alternate between two halves: even rounds use sinks 0 to 11, odd rounds
                // 12 to 23.
                EXPECT_EQ(kind->Advise(churn[static_cast<std::size_t>((round % 2) * kChurnSinks + i)].get(), &cookie),
                          S_OK);
                cookies.push_back(cookie);
            }
            for (DWORD cookie : cookies) EXPECT_EQ(kind->Unadvise(cookie), S_OK);
        }
    });
    for (std::thread& t : threads) t.join();
    // The churner tests the flag only between rounds, so its last round still unadvises what it
    // connected.
    firing = false;
    churner.join();

    EXPECT_EQ(steady.calls().size(), static_cast<std::size_t>(2 * kFirings));
    EXPECT_EQ(steadyErrors.calls().size(), static_cast<std::size_t>(kFirings));
    for (const auto& s : churn) EXPECT_EQ(s->refs(), 1) << "every churned sink was let go";
    // The steady sinks are locals that die before the fixture's object, so they must be
    // disconnected here.
    kind->Unadvise(steadyCookie);
    errors->Unadvise(errorsCookie);
    kind->Release();
    errors->Release();
}
