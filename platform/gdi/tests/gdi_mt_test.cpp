// Drawing from several threads at once, each on its own DC, while objects
// are created and deleted: the object table and the shared font cache must
// stay consistent.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gdi_test_util.h"

using namespace kvo::gdi::test;

TEST(Threads, IndependentDrawingDoesNotInterfere) {
    constexpr int kThreads = 4, kRounds = 40;
    std::atomic<int> failures{0};
    HFONT shared = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            COLORREF colour = RGB(10 * (t + 1), 0, 0);
            for (int i = 0; i < kRounds; ++i) {
                MemDC m(30, 20);
                HBRUSH br = CreateSolidBrush(colour);
                HGDIOBJ oldFont = SelectObject(m.dc, shared);
                RECT r{0, 0, 30, 20};
                FillRect(m.dc, &r, br);
                SIZE sz{};
                GetTextExtentPoint32W(m.dc, L"Flow", 4, &sz);
                SetBkMode(m.dc, TRANSPARENT);
                TextOutW(m.dc, 0, 0, L"Flow", 4);
                if (sz.cx <= 0 || m.at(29, 19) != colour) ++failures;
                SelectObject(m.dc, oldFont);
                DeleteObject(br);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    DeleteObject(shared);
}
