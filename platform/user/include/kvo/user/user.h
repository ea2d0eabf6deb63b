// Window-system services of our own: the modal responder that scripts modal
// loops and message boxes in tests (and answers them in the station), the
// record of shown message boxes, and the fixed dialog font metrics.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <winuser.h>

namespace kvo::user {

// What a modal loop asks the responder about.
enum class ModalKind {
    DialogEntry,  // a modal dialog is up (after WM_INITDIALOG, before the loop reads messages)
    DialogIdle,   // its loop found no message to process
    MessageBox,   // a message box wants an answer
    PopupMenu,    // TrackPopupMenu: answer the chosen command id (0: dismissed)
};

struct ModalEvent {
    ModalKind kind = ModalKind::DialogEntry;
    HWND window = nullptr;  // the modal dialog; the owner for message boxes
    std::wstring text;      // message box text
    std::wstring caption;   // message box caption / dialog caption
    UINT type = 0;          // MB_* flags
    HMENU menu = nullptr;   // the popup menu
    POINT point{};          // where it opens (screen)
};

// For MessageBox: the answer (IDOK, IDYES, ...); 0 picks the default button.
// For PopupMenu: the command chosen; 0, or a command that is not an enabled
// item of the menu, dismisses it.
// For dialogs: nonzero when the responder acted; a responder that answers 0
// at idle is asked again after a short wait.
using ModalResponder = std::function<int(const ModalEvent&)>;

// Installs the process-wide responder and answers the previous one. Without
// one, a message box answers its default button and a modal dialog waits for
// its messages as on Windows.
KVO_API ModalResponder setModalResponder(ModalResponder responder);

// Every message box shown since the last clear, oldest first.
struct MessageBoxRecord {
    HWND owner = nullptr;
    std::wstring text;
    std::wstring caption;
    UINT type = 0;
    int answer = 0;
};
KVO_API std::vector<MessageBoxRecord> messageBoxLog();
KVO_API void clearMessageBoxLog();

// The dialog font: base units 6 x 13 pixels, so x * 6 / 4 and y * 13 / 8,
// each coordinate rounded as MulDiv rounds (half away from zero). Dialogs
// map a template's position and its size each on their own, as MapDialogRect
// maps each coordinate.
constexpr int kDialogBaseUnitX = 6;
constexpr int kDialogBaseUnitY = 13;
KVO_API LONG dialogUnitsToPixelsX(LONG x);
KVO_API LONG dialogUnitsToPixelsY(LONG y);
KVO_API RECT dialogUnitsToPixels(const RECT& dlu);

// Sets or clears a key in the calling thread's keyboard state (GetKeyState).
KVO_API void setKeyDown(int virtualKey, bool down);

// Paints the window's whole tree and writes the window (frame included) as
// a PNG file. False for an unknown window or a write error.
KVO_API bool snapshot(HWND window, const std::filesystem::path& png);
// The colour a window shows at a client point as last painted (CLR_INVALID
// outside it).
KVO_API COLORREF pixel(HWND window, POINT client);

// Whether a posted `msg` for the window still waits in its thread's queue
// (not yet taken by GetMessage/PeekMessage). Windows' PeekMessage sees only
// the caller's own queue; this looks into the window thread's queue, so that
// a notifier on another thread can post at most one pending notice.
KVO_API bool isMessageQueued(HWND window, UINT msg);

// The number of windows alive (tests check that cycles leave none behind).
KVO_API std::size_t windowCount();

}  // namespace kvo::user
