// The collector under its threads at once: edges on the receive thread, the
// status poll (samples, delay mark) on the polling thread, and the
// station's table and signal reads and the monitor's status text on their
// own. Every row read is whole, the counts add up, and (under the thread
// sanitizer) nothing is shared without its lock.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "Nerio_FRCProtocol.h"
#include "nerio_fixture.h"

namespace {

using nerio_test::NerioModuleTest;

using NerioCollectorThreadsTest = NerioModuleTest;

TEST_F(NerioCollectorThreadsTest, EdgesPollAndStationReadsRunTogether) {
    constexpr int kCycles = 300;
    Method()->m_dDeadVolume = 1.0;
    m_pCollector->PrepareTables();
    CString name, description;
    long id = 0, rows = 0, cols = 0;
    m_pCollector->GetTableInfo(0, &id, name, description, &rows, &cols);
    m_pCollector->PrepareSignals();
    long signal = 0, type = 0;
    bool scalable = false;
    ASSERT_TRUE(m_pCollector->GetSignalInfo(0, &signal, type, name, description, scalable, nullptr));
    StartRun();
    At(1.0);

    std::atomic<bool> done{false};
    std::atomic<int> badRows{0};
    std::atomic<long> samplesRead{0};
    CNerio_FRCProtocol protocol(m_pCollector);

    std::thread edges([&] {
        AFX_MANAGE_STATE(&m_State);
        for (int i = 0; i < kCycles; ++i) {
            Report(static_cast<unsigned>(i + 1), static_cast<unsigned>(2500 + i));  // levels as they are
            m_pDevice->DispatchInputEdges(0x2, 0x5);  // recycle
            m_pDevice->DispatchInputEdges(0x2, 0x7);
            m_pDevice->DispatchInputEdges(0x4, 0x3);  // fraction
            m_pDevice->DispatchInputEdges(0x4, 0x7);
        }
        done.store(true);
    });
    std::thread poll([&] {
        AFX_MANAGE_STATE(&m_State);
        while (!done.load()) protocol.PollStatus(false);
    });
    std::thread station([&] {
        AFX_MANAGE_STATE(&m_State);
        while (!done.load()) {
            const long count = m_pCollector->GetEventRowCount();
            for (long r = 0; r < count; ++r) {
                CString cell;
                long style = 0;
                if (!m_pCollector->GetCellValue(0, r, 1, cell, style) || cell.IsEmpty()) ++badRows;
                if (!m_pCollector->GetCellValue(0, r, 5, cell, style) || cell.Find(L" ml") < 0) ++badRows;
            }
            double times[16], values[16];
            long n = 16;
            if (m_pCollector->GetSignalData(signal, &n, times, values)) samplesRead += n;
            CString text;
            m_pCollector->GetStatusText(text);
            State()->GetStateText(text);
        }
    });
    edges.join();
    poll.join();
    station.join();

    EXPECT_EQ(badRows.load(), 0);
    EXPECT_EQ(m_pCollector->GetEventRowCount(), 2 * kCycles);
    EXPECT_EQ(m_pCollector->GetRecycleCount(), kCycles);
    EXPECT_EQ(m_pCollector->GetFractionCount(), kCycles);
    EXPECT_EQ(m_pCollector->GetTube(), kCycles % 34 + 1);  // the default collector type wraps after 34
    long rest = 1 << 20;
    std::vector<double> times(static_cast<size_t>(rest)), values(static_cast<size_t>(rest));
    ASSERT_TRUE(m_pCollector->GetSignalData(signal, &rest, times.data(), values.data()));
    long notices = 0;
    for (const auto& s : m_Sink.Signals()) notices += s[0] == signal ? 1 : 0;
    EXPECT_EQ(samplesRead.load() + rest, notices);  // every sample stored was noticed and read once
    // Events of one kind come in order: starts and stops alternate.
    long lastId = 1;
    for (const auto& e : m_Sink.Events()) {
        if (e.type != kRecycleType) continue;
        EXPECT_NE(e.id, lastId);
        lastId = e.id;
    }
}

// The monitor's demo toggles flip single inputs while another thread flips
// others: no flip is lost (each is one step on the shared input bits), and
// the poll's reads meet them without a data race.
TEST_F(NerioCollectorThreadsTest, DemoTogglesOnTwoThreadsLoseNoFlip) {
    constexpr int kFlips = 200000;
    std::atomic<int> ready{0};
    std::atomic<bool> done{false};
    // Bit 0 flips an even number of times, bit 1 an odd number.
    auto flipper = [&](long bit, int flips) {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        for (int i = 0; i < flips; ++i) {
            m_pDevice->ToggleFilteredSignals(bit);
            if (bit == 0x1) m_pDevice->SetInput3Voltage(i % 2 ? 2500.0 : 0.0);
        }
    };
    std::thread first(flipper, 0x1, kFlips);
    std::thread second(flipper, 0x2, kFlips + 1);
    std::thread poll([&] {
        while (!done.load()) {
            (void)m_pDevice->GetFilteredSignals();
            (void)m_pDevice->GetInput3Voltage();
        }
    });
    first.join();
    second.join();
    done.store(true);
    poll.join();
    EXPECT_EQ(m_pDevice->GetFilteredSignals(), 0x7 ^ 0x2);
    EXPECT_DOUBLE_EQ(m_pDevice->GetInput3Voltage(), 2500.0);
}

}  // namespace
