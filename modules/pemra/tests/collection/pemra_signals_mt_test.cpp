// The signal side with its threads: the station feeds samples of signal 0
// while the collection worker reads level and slope and the station's
// reader takes the output points; every pair read belongs together and no
// output point is lost or reordered.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Pemra_FRCSignals.h"
#include "wait_for.h"

namespace {

class ThreadedSignalHost : public IPemra_FRCSignalHost {
public:
    bool SetSignalInput(const CFRCInputDescriptor& d) override {
        std::lock_guard guard(m_Lock);
        m_Ids.insert(d.m_nID);
        return true;
    }
    bool HasSignalInput(long id) const override {
        std::lock_guard guard(m_Lock);
        return m_Ids.count(id) != 0;
    }
    void RemoveSignalInputs() override {
        std::lock_guard guard(m_Lock);
        m_Ids.clear();
    }
    double GetRunTime() const override { return m_dRunTime.load(); }
    bool IsMasterSubDevice() const override { return true; }
    CString GetName() const override { return L"FRC"; }
    void FireAuxiliarySignal(long, long) override { ++m_nNotices; }

    mutable std::mutex m_Lock;
    std::set<long> m_Ids;
    std::atomic<double> m_dRunTime{0.0};
    std::atomic<int> m_nNotices{0};
};

TEST(PemraSignalsThreads, PairsStayTogetherAndNoPointIsLost) {
    constexpr int kSamples = 4000;
    ThreadedSignalHost host;
    CPemra_FRCSignals signals(host);
    signals.DefineSignalInput(CFRCInputDescriptor{0, L"UV", L"", L"", false, {}}, nullptr);
    signals.PrepareSignals();
    long id, type;
    CString name, units;
    bool scalable;
    signals.GetSignalInfo(0, &id, type, name, units, scalable, nullptr);
    signals.GetSignalInfo(1, &id, type, name, units, scalable, nullptr);

    std::atomic<bool> done{false};
    std::atomic<int> splitPairs{0}, workerReads{0};
    // The worker: a ramp of step 1 through a length-1 filter has slope 1
    // after its first sample, whatever level it has reached.
    std::thread worker([&] {
        while (!done.load()) {
            double level = 0.0, slope = 0.0;
            if (!signals.Filters().GetSignalLevel(0, &level, &slope)) continue;
            ++workerReads;
            if (!(level == 0.0 ? slope == 0.0 : slope == 1.0)) ++splitPairs;
        }
    });
    std::vector<double> levels;
    std::thread reader([&] {
        double times[64], values[64];
        while (!done.load() || signals.Level().GetCount() > 0) {
            long count = 64;
            if (signals.GetSignalData(0, &count, times, values)) levels.insert(levels.end(), values, values + count);
        }
    });

    for (int k = 0; k < kSamples; ++k) {
        host.m_dRunTime = k / 600.0;
        const double sample = k;
        signals.PutSignalData(0, &sample, 1);
        if (k == kSamples / 2) kvo::test::waitFor([&] { return workerReads.load() > 0; }, std::chrono::seconds(10));
    }
    done.store(true);
    worker.join();
    reader.join();

    EXPECT_GT(workerReads.load(), 0);
    EXPECT_EQ(splitPairs.load(), 0);
    ASSERT_EQ(levels.size(), static_cast<std::size_t>(kSamples));
    for (int k = 0; k < kSamples; ++k) EXPECT_EQ(levels[static_cast<std::size_t>(k)], k) << k;
    EXPECT_EQ(host.m_nNotices.load(), 2 * kSamples);
}

}  // namespace
