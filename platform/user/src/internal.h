// Internal state of the window system, shared by its source files.
//
// Locking: the window tree (windows, classes) is guarded by treeLock(), a
// recursive mutex; message queues are guarded by the kernel wait lock so
// that MsgWaitForMultipleObjects waits on objects and messages at once.
// Lock order: treeLock before the wait lock. No lock is held while a window
// procedure runs.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <winuser.h>

#include "kvo/user/user.h"
#include "kvo/win/kernel.h"

struct _cairo_surface;

namespace kvo::user::detail {

std::recursive_mutex& treeLock();

struct Window;
// Drops a top-level window's pixels (at destruction and on resizing).
void releaseSurface(Window* w);

struct WndClass {
    std::wstring name;   // as registered
    std::wstring key;    // upper-case, for lookup
    HINSTANCE module = nullptr;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HICON icon = nullptr;
    HICON iconSm = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::wstring menuName;
    ATOM atom = 0;
    bool system = false;
    int windows = 0;  // windows alive of this class
    std::vector<BYTE> extra;
};

// Per-control state that the standard controls keep.
struct ControlState {
    virtual ~ControlState() = default;
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WndClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    std::wstring text;
    HWND parent = nullptr;  // null for top-level windows
    HWND owner = nullptr;
    std::vector<HWND> children;  // z-order, top first
    RECT rect{};                 // window rectangle in the parent's client coordinates (screen for top-level)
    LONG_PTR userData = 0;
    std::vector<BYTE> extra;
    DWORD threadId = 0;
    bool destroying = false;
    bool created = false;  // WM_NCCREATE has run
    // Painting.
    bool invalid = false;
    bool erase = false;
    RECT update{};
    // Dialogs.
    bool isDialog = false;
    bool dialogEnded = false;
    INT_PTR dialogResult = 0;
    WORD defId = 0;
    HWND savedFocus = nullptr;
    HFONT font = nullptr;
    std::shared_ptr<ControlState> control;
    // Top-level windows own the pixels of their whole tree.
    _cairo_surface* surface = nullptr;
};

// Looks up a live window (not yet removed); null otherwise. Call with
// treeLock held for as long as the pointer is used.
Window* findWindow(HWND hwnd);
// Looks up and sets ERROR_INVALID_WINDOW_HANDLE when missing.
Window* checkWindow(HWND hwnd);

// Shared so that a control whose window is destroyed while one of its own
// messages runs (a parent reacting to a notification) keeps its state until
// that message returns.
template <class T>
std::shared_ptr<T> controlState(HWND hwnd) {
    std::lock_guard g(treeLock());
    Window* w = findWindow(hwnd);
    return w ? std::dynamic_pointer_cast<T>(w->control) : nullptr;
}
void setControlState(HWND hwnd, std::unique_ptr<ControlState> state);

// Registers the platform's own classes (once).
void registerSystemClasses();
LRESULT dialogWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT buttonWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT staticWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT editWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT listBoxWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT comboBoxWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT tabControlWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT upDownWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT listViewWndProc(HWND, UINT, WPARAM, LPARAM);

// Message queue services used across files.
void removeWindowFromQueues(HWND hwnd, DWORD threadId);
void setPaintPending(DWORD threadId);
void threadWindowsChanged(DWORD threadId);
// Windows of a thread that ended go without messages, as the thread that
// would receive them is gone.
void dropThreadWindows(DWORD threadId);
// Makes sure the calling thread has a message queue.
void ensureThreadQueue();

// Focus bookkeeping: the thread's focus window (null when none).
HWND& threadFocus();
HWND& threadActive();
void forgetFocusOn(HWND hwnd);

// Sends WM_COMMAND(id, code) to the parent of a control.
void notifyParent(HWND ctl, WORD code);

// Upper-case copy for case-insensitive names.
std::wstring upper(std::wstring_view s);
bool sameText(std::wstring_view a, std::wstring_view b);

// Private message that a list or combo box handles as a user's choice of
// row wParam (click in the list), with the notifications a user causes.
constexpr UINT kChooseItem = 0x03F3;

// Drawing helpers of the controls. controlBrush asks the parent (WM_CTLCOLOR*)
// and sets the DC's colours; drawControlText uses the control's font.
HBRUSH controlBrush(HWND ctl, HDC dc, UINT ctlColorMsg);
void drawControlText(HWND ctl, HDC dc, const std::wstring& text, RECT r, UINT format);
void drawSunken(HDC dc, RECT r);
void drawRaised(HDC dc, RECT r, bool pressed, bool isDefault);

// Asks the installed modal responder (0 without one).
int askModalResponder(const ModalEvent& e);

// Non-client sizes of a window with the given styles.
RECT nonClientInsets(DWORD style, DWORD exStyle);

// Text helpers for WM_GETTEXT-style copies: copies at most size-1 chars and
// terminates; answers the number of characters copied.
int copyText(const std::wstring& text, LPWSTR buffer, int size);

}  // namespace kvo::user::detail
