// Shared helpers of the window-system tests: a window class whose procedure
// records the messages it sees.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "kvo/user/user.h"

namespace usertest {

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// The messages of interest seen by windows of the recording class, in order.
inline std::vector<Seen>& seen() {
    static std::vector<Seen> s;
    return s;
}

// Answers WM_CREATE with this value for windows whose text is "fail".
inline LRESULT CALLBACK recordingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_NCCREATE:
    case WM_CREATE:
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_SIZE:
    case WM_MOVE:
    case WM_SHOWWINDOW:
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_COMMAND:
    case WM_PARENTNOTIFY:
    case WM_TIMER:
    case WM_PAINT:
    case WM_USER:
    case WM_USER + 1:
    case WM_DRAWITEM: seen().push_back({h, msg, wp, lp}); break;
    default: break;
    }
    if (msg == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        if (cs->lpszName && std::wstring(cs->lpszName) == L"fail") return -1;
    }
    if (msg == WM_USER) return static_cast<LRESULT>(wp * 2);
    return DefWindowProcW(h, msg, wp, lp);
}

inline const wchar_t* recordingClass() {
    static bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = recordingProc;
        wc.cbWndExtra = 16;
        wc.lpszClassName = L"KvoRecording";
        return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return L"KvoRecording";
}

inline HWND makeWindow(HWND parent = nullptr, int id = 0, DWORD style = 0, const wchar_t* text = L"",
                       RECT r = {0, 0, 100, 50}) {
    DWORD s = style | (parent ? WS_CHILD : WS_OVERLAPPED);
    return CreateWindowExW(0, recordingClass(), text, s, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

// Messages of the given kinds only, as (window, message) pairs.
inline std::vector<std::pair<HWND, UINT>> only(std::initializer_list<UINT> kinds) {
    std::vector<std::pair<HWND, UINT>> out;
    for (const auto& s : seen())
        for (UINT k : kinds)
            if (s.msg == k) out.emplace_back(s.hwnd, s.msg);
    return out;
}

// Destroys what a test left and checks nothing leaks between tests.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        seen().clear();
        baseline_ = kvo::user::windowCount();
    }
    void TearDown() override {
        for (HWND h : owned_)
            if (IsWindow(h)) DestroyWindow(h);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        EXPECT_EQ(kvo::user::windowCount(), baseline_) << "windows leaked by the test";
    }
    HWND own(HWND h) {
        owned_.push_back(h);
        return h;
    }

private:
    std::size_t baseline_ = 0;
    std::vector<HWND> owned_;
};

}  // namespace usertest
