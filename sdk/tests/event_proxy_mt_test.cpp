// Firing while other threads connect and disconnect sinks: the sink list
// grows (and moves) under Advise while events walk it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "recording_sinks.h"

using sdktest::CEventSource;
using sdktest::DetectorSink;

// Races event firing against sink connection on one CEventSource. Two threads fire OnData and
// OnError with cookie 0 while three churners connect and disconnect blocks of their own sinks, and
// a steady sink stays connected throughout. The shared counter rises once per pair of events, so
// it gives the number of calls the steady sink must hold. The churners are joined before the
// firing threads are stopped, so churning runs under fire to its end.
TEST(EventProxyThreads, FiringRacesAdviseAndUnadviseSafely) {
    CComObject<CEventSource>* object = nullptr;
    ASSERT_EQ(CComObject<CEventSource>::CreateInstance(&object), S_OK);
    object->AddRef();
    IConnectionPoint* point = nullptr;
    {
        IConnectionPointContainer* container = nullptr;
        ASSERT_EQ(object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(DIID_IDetectorEvents, &point), S_OK);
        container->Release();
    }
    DetectorSink steady;
    DWORD steadyCookie = 0;
    ASSERT_EQ(point->Advise(&steady, &steadyCookie), S_OK);

    constexpr int kChurners = 3;
    constexpr int kSinksPerChurner = 24;
    std::vector<std::unique_ptr<DetectorSink>> sinks;
    // Filled before a thread starts, so the vector itself is not resized while the churners read
    // it.
    for (int i = 0; i < kChurners * kSinksPerChurner; ++i) sinks.push_back(std::make_unique<DetectorSink>());

    std::atomic<bool> stop{false};
    std::atomic<int> fired{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            while (!stop.load()) {
                object->kind()->OnData(1, 0, 1, 0);
                object->kind()->OnError(1, 0, 1, 2, L"racing", 0);
                fired.fetch_add(1);
            }
        });
    for (int t = 0; t < kChurners; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                std::vector<DWORD> cookies;
                for (int i = 0; i < kSinksPerChurner; ++i) {
                    DWORD cookie = 0;
                    // Each churner has its own block of sinks: churner 1 with i = 5 takes sink 29.
                    EXPECT_EQ(point->Advise(sinks[static_cast<std::size_t>(t * kSinksPerChurner + i)].get(), &cookie),
                              S_OK);
                    cookies.push_back(cookie);
                }
                for (DWORD cookie : cookies) EXPECT_EQ(point->Unadvise(cookie), S_OK);
            }
        });
    for (std::size_t i = 2; i < threads.size(); ++i) threads[i].join();
    // A firing thread tests the flag only between pairs, so a started pair is finished and
    // counted.
    stop = true;
    threads[0].join();
    threads[1].join();

    EXPECT_GT(fired.load(), 0);
    // The steady sink saw every event; every churned sink is back to its own
    // reference only.
    EXPECT_EQ(steady.calls().size(), static_cast<std::size_t>(fired.load()) * 2);
    for (const auto& s : sinks) EXPECT_EQ(s->refs(), 1);
    EXPECT_EQ(point->Unadvise(steadyCookie), S_OK);
    point->Release();
    object->Release();
    EXPECT_EQ(steady.refs(), 1);
}
