// Driving windows as a user would, for tests and the station's scripted
// runs: find controls, click, type, choose rows, press keys, and script the
// answers of modal dialogs and message boxes.
//
// Every action runs on the calling thread, which must own the windows; it
// sends the messages a user's input would cause (focus, mouse or key
// messages, notifications to the parent) and then processes whatever they
// posted, so the state is settled when the call returns.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kvo/user/user.h"

namespace kvo::user::drive {

// Searches all descendants of `parent` (depth first, in z-order).
KVO_API HWND findById(HWND parent, int id);
// Matches the window text, also with its '&' mnemonic markers removed.
KVO_API HWND findByText(HWND parent, std::wstring_view text);
// A top-level window with this caption (null: none).
KVO_API HWND findTopLevel(std::wstring_view caption);

KVO_API std::wstring text(HWND hwnd);
KVO_API bool isEnabled(HWND hwnd);
KVO_API bool isVisible(HWND hwnd);
KVO_API UINT checkState(HWND button);  // BST_*
// The selected row of a combo box, list box or list view (its first
// selected row), or the selected tab, and its text (-1 / "" for none).
KVO_API int selection(HWND control);
KVO_API std::wstring selectionText(HWND control);
// The heading of a list view's column ("" for none).
KVO_API std::wstring columnHeading(HWND listView, int column);

// Processes the calling thread's pending messages (sent, posted, paint,
// due timers) without waiting; keyboard messages for a dialog go through
// IsDialogMessage. Answers how many were processed.
KVO_API int pump();

// Clicks a button (focus, press, release, BN_CLICKED). False when the
// button is hidden or disabled (a user could not click it).
KVO_API bool click(HWND button);
// Types into an edit or editable combo box, character by character
// (WM_CHAR), after selecting its whole text when `replace`. False when the
// control is hidden or disabled.
KVO_API bool type(HWND control, std::wstring_view text, bool replace = true);
// Presses and releases a key on the focused window (or `target`), through
// the dialog manager; `modifiers` (VK_SHIFT, VK_CONTROL, VK_MENU) are held.
KVO_API void pressKey(int virtualKey, std::vector<int> modifiers = {}, HWND target = nullptr);
// Chooses row `index` of a combo box (drop, choose, close), list box or
// list view (click on the row), or tab `index` of a tab control, with the
// notifications a user causes. False for a row that does not exist or a
// hidden or disabled control.
KVO_API bool choose(HWND control, int index);
// Chooses the row (or tab) whose text equals `text` (case-insensitive).
KVO_API bool choose(HWND control, std::wstring_view text);
// Clicks an up-down control's up arrow `steps` times (down for negative).
KVO_API bool spin(HWND upDown, int steps);

// A script of answers for modal loops, installed as the modal responder.
// Steps are used in order: a message box takes the next answer step, a
// popup menu the next menu step, a modal dialog coming up the next dialog
// step. A dialog or message box that
// finds no step for it is recorded in unexpected() and cancelled (IDCANCEL
// for a dialog, the default button for a message box, nothing for a menu),
// so a test never hangs on it. A dialog step is expected to end its dialog (or to start
// what ends it): the loop waits for its messages afterwards.
class KVO_API Script {
public:
    Script();
    ~Script();  // restores the responder that was installed before
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    Script& answer(int messageBoxAnswer);
    // `step` runs with the dialog up; it drives the dialog (which usually ends it).
    Script& dialog(std::function<void(HWND dialog)> step);
    // The next popup menu picks `command`.
    Script& menu(UINT command);

    bool finished() const;  // every step was used
    std::vector<std::wstring> unexpected() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    ModalResponder previous_;
};

}  // namespace kvo::user::drive
