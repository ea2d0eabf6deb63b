// The fraction collector's result rows while a worker closes fractions and
// the station reads the table on its own thread: every row read is whole
// and the rows come in order.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/kinds_fixture.h"

using namespace kvo::sdk::test;

// The worker gives each fraction a vial equal to its number, so the reader can spot a mixed row
// from the row alone, however far the worker has got.
TEST(FRCRowsThreads, TheStationReadsWholeRowsWhileAWorkerClosesFractions) {
    KindsModule module(1);
    AFX_MANAGE_STATE(&module.state);
    TestFRC* frc = module.frc();
    ASSERT_NE(frc, nullptr);
    constexpr int kFractions = 2000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // Module state is set per thread, so the worker needs its own.
        AFX_MANAGE_STATE(&module.state);
        for (int i = 1; i <= kFractions; ++i) {
            frc->SetVial(i);
            frc->m_dFlow = 1.0;
            frc->StartCollecting();
            frc->StopCollecting();
        }
        done = true;
    });
    int reads = 0;
    bool whole = true, ordered = true;
    // Testing reads as well forces one pass even if the worker finishes first.
    while (!done.load() || reads == 0) {
        const auto rows = frc->GetResultRows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Row 0 must be number 1, row 1 number 2; a gap or duplicate clears the flag for good.
            ordered = ordered && rows[i].m_nNumber == static_cast<long>(i) + 1;
            whole = whole && rows[i].m_nVial == rows[i].m_nNumber &&
                    rows[i].m_strName == CString(L"Fraction ") + std::to_wstring(rows[i].m_nNumber).c_str();
        }
        CFRCResultTableRow last;
        // The table may grow between these two calls, so only the fetched row's own fields are
        // compared.
        const int count = frc->GetResultRowCount();
        if (count > 0 && frc->GetResultRow(count - 1, last)) whole = whole && last.m_nVial == last.m_nNumber;
        ++reads;
    }
    worker.join();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(ordered);
    EXPECT_GT(reads, 0);
    // Exact totals hold only after the join.
    EXPECT_EQ(frc->GetResultRowCount(), kFractions);
    EXPECT_EQ(frc->GetFractionNumber(), kFractions);
}
