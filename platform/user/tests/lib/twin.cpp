// A tiny module that registers a window class named "KvoTwin" under its own
// handle. Built twice with different answers, it stands for two modules that
// chose the same class name.
#include <windows.h>

#include "kvo/win/resource.h"

namespace {

HINSTANCE self() { return kvo::win::moduleOfAddress(reinterpret_cast<const void*>(&self)); }

LRESULT CALLBACK twinProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER) return KVO_TWIN_ANSWER;
    return DefWindowProcW(h, m, w, l);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) ATOM kvoTwinRegister() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = twinProc;
    wc.hInstance = self();
    wc.lpszClassName = L"KvoTwin";
    return RegisterClassW(&wc);
}

extern "C" __attribute__((visibility("default"))) HWND kvoTwinCreate(HWND parent) {
    return CreateWindowExW(0, L"KvoTwin", L"", parent ? WS_CHILD : 0, 0, 0, 10, 10, parent, nullptr, self(), nullptr);
}

// A dialog of this module whose one control is of the module's own class.
extern "C" __attribute__((visibility("default"))) HWND kvoTwinDialog() {
    kvo::res::DialogTemplate t;
    t.style = WS_POPUP;
    t.cx = 50;
    t.cy = 20;
    kvo::res::DialogControl c;
    c.className = L"KvoTwin";
    c.id = 10;
    c.style = WS_CHILD | WS_VISIBLE;
    c.cx = 20;
    c.cy = 10;
    t.controls.push_back(c);
    return CreateDialogIndirectParamW(self(), &t, nullptr, nullptr, 0);
}

extern "C" __attribute__((visibility("default"))) HINSTANCE kvoTwinModule() { return self(); }
