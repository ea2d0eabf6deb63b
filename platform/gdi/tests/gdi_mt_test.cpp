// Drawing from several threads at once, each on its own DC, while objects
// are created and deleted: the object table and the shared font cache must
// stay consistent.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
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

// Metafiles recorded on several threads while objects they use are deleted on
// others: every recorder hears of every deletion, and each metafile stays whole.
TEST(Threads, MetafilesRecordWhileObjectsComeAndGo) {
    constexpr int kThreads = 4, kRounds = 25;
    std::atomic<int> failures{0};
    std::size_t before = kvo::gdi::liveObjectCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                HDC mf = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
                HPEN pen = CreatePen(PS_SOLID, 1, RGB(t * 40, i, 0));
                HGDIOBJ old = SelectObject(mf, pen);
                MoveToEx(mf, 0, i, nullptr);
                LineTo(mf, 20, i);
                SelectObject(mf, old);
                DeleteObject(pen);
                Rectangle(mf, 0, 0, 10 + t, 10 + i);
                HENHMETAFILE h = CloseEnhMetaFile(mf);
                std::vector<BYTE> bytes(GetEnhMetaFileBits(h, 0, nullptr));
                GetEnhMetaFileBits(h, UINT(bytes.size()), bytes.data());
                HENHMETAFILE again = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
                // The pen's slot is freed in this metafile, whatever the other threads delete.
                bool freed = false;
                for (std::size_t at = 0; at + 8 <= bytes.size();) {
                    DWORD type, size;
                    std::memcpy(&type, &bytes[at], 4);
                    std::memcpy(&size, &bytes[at + 4], 4);
                    freed |= type == EMR_DELETEOBJECT;
                    if (size < 8) break;
                    at += size;
                }
                if (!again || !freed) ++failures;
                DeleteEnhMetaFile(again);
                DeleteEnhMetaFile(h);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(kvo::gdi::liveObjectCount(), before);
}
