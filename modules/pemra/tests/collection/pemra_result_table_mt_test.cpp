// The result table while a run goes on: the collection worker appends
// fractions while the station's thread describes the table and reads every
// cell; each row it reads is whole and numbered by its position.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Pemra_FRCResultTable.h"
#include "wait_for.h"

namespace {

TEST(PemraResultTableThreads, StationReadsWhileTheWorkerAppends) {
    constexpr int kFractions = 1500;
    std::atomic<long> tableId{-1};
    CPemra_FRCResultTable table(tableId);
    tableId = 0;
    std::atomic<bool> done{false};
    std::atomic<int> wrongCells{0}, passesOverRows{0};

    std::thread station([&] {
        while (!done.load()) {
            const int rows = table.GetRowCount();
            for (int r = 0; r < rows; ++r) {
                CString number, tube, tubeName, name;
                long style = 0;
                if (!table.GetCellValue(0, r, 0, number, style) || !table.GetCellValue(0, r, 4, tube, style) ||
                    !table.GetCellValue(0, r, 5, tubeName, style) || !table.GetCellValue(0, r, 3, name, style)) {
                    ++wrongCells;
                    continue;
                }
                CString expectedNumber, expectedTube, expectedName;
                expectedNumber.Format(L"%d", r + 1);
                expectedTube.Format(L"%d", r % 96 + 1);
                expectedName.Format(L"Fraction %d of a long enough name", r);
                if (number != expectedNumber || tube != expectedTube || name != expectedName ||
                    tubeName != L"A1")
                    ++wrongCells;
            }
            if (rows > 0) ++passesOverRows;
        }
    });

    auto append = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            CString name;
            name.Format(L"Fraction %d of a long enough name", i);
            table.AddResultRow(i * 0.1, i * 0.1 + 0.05, i % 96 + 1, name, 0.5, L"A1");
        }
    };
    // The second half goes in while the station is known to be reading.
    append(0, kFractions / 2);
    const bool stationRead = kvo::test::waitFor([&] { return passesOverRows.load() > 0; }, std::chrono::seconds(10));
    append(kFractions / 2, kFractions);
    done.store(true);
    station.join();

    EXPECT_TRUE(stationRead);
    EXPECT_EQ(wrongCells.load(), 0);
    EXPECT_EQ(table.GetRowCount(), kFractions);
}

}  // namespace
