// The result rows of a collector: a worker appends while the station counts
// and reads cells on its own thread, and every row it reads is whole.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "FRCResultRows.h"
#include "wait_for.h"

namespace {

struct FrcRowsTestRow {
    int m_nIndex = -1;
    double m_dStart = 0.0;
    std::wstring m_strName;  // long enough to live on the heap
};

FrcRowsTestRow MakeRow(int n) {
    FrcRowsTestRow row;
    row.m_dStart = n * 0.5;
    row.m_strName = L"fraction number " + std::to_wstring(n) + L" of the concurrent test run";
    return row;
}

TEST(FRCResultRows, AppendSetsThePositionAndClearEmpties) {
    CFRCResultRows<FrcRowsTestRow> rows;
    EXPECT_EQ(rows.Add(MakeRow(0)), 0);
    EXPECT_EQ(rows.Add(MakeRow(1)), 1);
    FrcRowsTestRow row;
    ASSERT_TRUE(rows.GetRow(1, row));
    EXPECT_EQ(row.m_nIndex, 1);
    EXPECT_EQ(row.m_strName, MakeRow(1).m_strName);
    row.m_nIndex = 42;
    EXPECT_FALSE(rows.GetRow(2, row));
    EXPECT_FALSE(rows.GetRow(-1, row));
    EXPECT_EQ(row.m_nIndex, 42);
    rows.RemoveAll();
    EXPECT_EQ(rows.GetCount(), 0);
}

TEST(FRCResultRows, ReaderSeesWholeRowsWhileTheWorkerAppends) {
    constexpr int kRows = 2000;
    CFRCResultRows<FrcRowsTestRow> rows;
    std::atomic<bool> done{false};
    std::atomic<int> badRows{0}, passesOverRows{0};

    std::thread reader([&] {
        while (!done.load()) {
            const int count = rows.GetCount();
            for (int i = 0; i < count; ++i) {
                FrcRowsTestRow row;
                if (!rows.GetRow(i, row) || row.m_nIndex != i || row.m_dStart != i * 0.5 ||
                    row.m_strName != MakeRow(i).m_strName)
                    ++badRows;
            }
            if (count > 0) ++passesOverRows;
        }
    });
    // The second half goes in while the reader is known to be reading.
    for (int i = 0; i < kRows / 2; ++i) rows.Add(MakeRow(i));
    const bool readerRead = kvo::test::waitFor([&] { return passesOverRows.load() > 0; }, std::chrono::seconds(10));
    for (int i = kRows / 2; i < kRows; ++i) rows.Add(MakeRow(i));
    done.store(true);
    reader.join();

    EXPECT_TRUE(readerRead);
    EXPECT_EQ(badRows.load(), 0);
    EXPECT_EQ(rows.GetCount(), kRows);
    const auto all = rows.GetRows();
    for (int i = 0; i < kRows; ++i) EXPECT_EQ(all[static_cast<std::size_t>(i)].m_nIndex, i);
}

}  // namespace
