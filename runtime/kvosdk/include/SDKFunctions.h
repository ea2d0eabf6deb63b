// Support functions of the SDK runtime that module code calls directly:
// number texts, messages from the resource chain, the state of dialog
// items, check-box exchange and the serial-port combo box.
//
// The dialog functions work on window handles. An MFC window object converts
// to its handle, and a pointer to one is taken too, so `(m_hWnd, ...)`,
// `(*this, ...)` and `(this, ...)` all serve.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include <winuser.h>

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CBaseSerialPipeConfig;
class CPipeConfig;
class CPipeList;
class CDataExchange;

// ---- numbers as text ----------------------------------------------------------------
// Flags of KvoFormatValue.
enum eKvoFormatFlags {
    // '.' as the decimal point whatever the process locale says (texts that
    // are read back by programs). Without it the texts follow the locale the
    // module set, like every number the module shows.
    KVO_FORMAT_INVARIANT = 0x1,
};

// `value` as a decimal number without exponent:
//   decimals >= 0: that many places; with `trimZeros` trailing zeros and a
//                  bare decimal point are dropped;
//   decimals < 0:  at most -decimals places, trailing zeros dropped, so
//                  (v, -5, 0, 1, 0) gives the shortest text of v to five
//                  places: 10 -> "10", 0.5 -> "0.5", 1e-5 -> "0.00001".
// Places are capped at 15. Halves round away from zero as written
// (KvoRoundValue); a value that rounds to zero, and -0.0, print as "0"
// without a sign. `width` pads with blanks to at least that many characters,
// on the left (right-aligned), or on the right for a negative width. NaN and
// infinities, which no caller can show as a number, print as "---".
KVO_API CString KvoFormatValue(double value, int decimals, int width, BOOL trimZeros, DWORD flags);
// The same operation under the name later modules use.
KVO_API CString KvoFormatDouble(double value, int decimals, int width, BOOL trimZeros, DWORD flags);

// ---- messages from the string tables -----------------------------------------------------
// Appends string `id`, formatted with the arguments (MSVC conventions, as
// CString::Format), to `text`. The string is looked up in `module` (null: the
// current module's resources), then the SDK runtime, then the base runtime.
// When `text` already holds something, `separator` goes between it and the new
// message (none for a null separator), so a list of messages reads one per
// line with "\n". Answers FALSE when no library has the string; the message
// then reads "Message <id>" (a failed check must not go without a message)
// and the missing id is reported as an assertion.
KVO_API BOOL KvoAppendResourceMessageRaw(CString& text, HINSTANCE module, LPCTSTR separator, UINT id, ...);

// The form with a separator takes the string from the current module's
// resources; the form with a module handle separates messages with "\n".
template <class... A>
BOOL KvoAppendResourceMessage(CString& text, LPCTSTR separator, UINT id, const A&... args) {
    return KvoAppendResourceMessageRaw(text, nullptr, separator, id, kvo::win::detail::formatArg(args)...);
}
template <class... A>
BOOL KvoAppendResourceMessage(CString& text, HINSTANCE module, UINT id, const A&... args) {
    return KvoAppendResourceMessageRaw(text, module, L"\n", id, kvo::win::detail::formatArg(args)...);
}

// ---- dialog items -------------------------------------------------------------------------
// Flags of KvoSetDlgItemState and KvoShowDlgItem.
enum eKvoDlgItemFlags {
    // When the item is disabled or hidden while it holds the keyboard focus,
    // the focus moves on to the next tab stop of the dialog first, so the
    // keyboard keeps working.
    KVO_DLGITEM_MOVE_FOCUS = 0x1,
};

// Enables (`state` nonzero) or disables the dialog's item `id`. A missing
// dialog or item is reported as an assertion and answers FALSE.
KVO_API BOOL KvoSetDlgItemState(HWND dialog, int id, BOOL state, int flags);
// Shows or hides the dialog's item `id`, as KvoSetDlgItemState.
KVO_API BOOL KvoShowDlgItem(HWND dialog, int id, BOOL state, int flags);

// Pointers to window objects (anything with GetSafeHwnd, as MFC's CWnd).
namespace kvo::sdk::detail {
template <class W>
using WindowPointer = decltype(std::declval<W*>()->GetSafeHwnd());
template <class W>
HWND handleOf(W* window) {
    return window ? window->GetSafeHwnd() : nullptr;
}
}  // namespace kvo::sdk::detail

template <class W, class = kvo::sdk::detail::WindowPointer<W>>
BOOL KvoSetDlgItemState(W* dialog, int id, BOOL state, int flags) {
    return KvoSetDlgItemState(kvo::sdk::detail::handleOf(dialog), id, state, flags);
}
template <class W, class = kvo::sdk::detail::WindowPointer<W>>
BOOL KvoShowDlgItem(W* dialog, int id, BOOL state, int flags) {
    return KvoShowDlgItem(kvo::sdk::detail::handleOf(dialog), id, state, flags);
}

// ---- check boxes -------------------------------------------------------------------------
// Exchanges a check box with a truth value: loading ticks the box when the
// value is true; storing sets the value from the box. A box in the third
// (indeterminate) state leaves the value as it was.
KVO_API void KvoDDXCheck(CDataExchange* pDX, int nIDC, bool* value);
KVO_API void KvoDDXCheck(CDataExchange* pDX, int nIDC, bool& value);
KVO_API void KvoDDXCheck(CDataExchange* pDX, int nIDC, BOOL* value);
// Exchanges a check box with the bits of `mask` in a flag byte: the box is
// ticked when any of them is set; storing sets or clears them and leaves the
// other bits of the byte unchanged.
KVO_API void KvoDDXCheck(CDataExchange* pDX, int nIDC, BYTE* flags, BYTE mask);

// ---- serial-port combo box ----------------------------------------------------------------
// Fills the combo box with the serial ports present (COM n whose setting
// KVO_COM<n> names a device that exists, or a live in-process pair), in port
// order, each item carrying its port number, and selects the configuration's
// port. A configured port that is not present is listed too, marked as such
// and selected, so that the dialog does not change the configuration behind
// the user's back; with no port configured the first port is selected.
// Answers the number of ports present (0: none, the serial line cannot be
// used).
KVO_API int KvoFillSerialPortCombo(HWND combo, const CBaseSerialPipeConfig& config);
KVO_API int KvoFillSerialPortCombo(HWND combo, const CBaseSerialPipeConfig* config);
// The port number (COM n) of the selected item; -1 when nothing is selected.
KVO_API long KvoGetSerialPortFromCombo(HWND combo);
// Empties the combo box; dialogs call it when their window goes.
KVO_API void KvoReleaseSerialPortCombo(HWND combo);

template <class W, class = kvo::sdk::detail::WindowPointer<W>>
int KvoFillSerialPortCombo(W* combo, const CBaseSerialPipeConfig& config) {
    return KvoFillSerialPortCombo(kvo::sdk::detail::handleOf(combo), config);
}
template <class W, class = kvo::sdk::detail::WindowPointer<W>>
long KvoGetSerialPortFromCombo(W* combo) {
    return KvoGetSerialPortFromCombo(kvo::sdk::detail::handleOf(combo));
}
template <class W, class = kvo::sdk::detail::WindowPointer<W>>
void KvoReleaseSerialPortCombo(W* combo) {
    KvoReleaseSerialPortCombo(kvo::sdk::detail::handleOf(combo));
}

// ---- free-port combo box (USB HID boxes and other listed ports) ---------------------------
// The module's free-port registry (GetAllPipeAddresses().m_pFreePorts, a
// "Ports" node) holds one child per pipe type ("USBHID", ...) with one
// entry per port: "Key" (what a configuration stores, e.g. the box's serial
// number) and "Text" (what the user sees).
//
// Replaces the whole registry with a fresh "Ports" node listing `list`
// under `typeName` (the setup dialogs enumerate their boxes anew each time
// they open). False outside a module or for an empty type name.
KVO_API bool KvoReplaceFreePorts(LPCTSTR typeName, CPipeList& list);
// Fills the combo box with the registry's ports of `typeName` in registry
// order (the text, or the key when an entry has no text; entries without a
// key are skipped), and selects the one whose key is the configuration's
// address key. True when it was listed and selected. Otherwise nothing is
// selected, so that a dialog reading the combo back leaves the
// configuration as it was instead of moving it to another box.
KVO_API bool KvoFillFreePortCombo(HWND combo, LPCTSTR typeName, const CPipeConfig& config);
// The key and text of the selected port; false when nothing is selected or
// the registry no longer lists the port the item was filled from.
KVO_API bool KvoGetFreePortFromCombo(HWND combo, LPCTSTR typeName, CString& key, CString& text);

template <class W, class = kvo::sdk::detail::WindowPointer<W>>
bool KvoFillFreePortCombo(W* combo, LPCTSTR typeName, const CPipeConfig& config) {
    return KvoFillFreePortCombo(kvo::sdk::detail::handleOf(combo), typeName, config);
}
template <class W, class = kvo::sdk::detail::WindowPointer<W>>
bool KvoGetFreePortFromCombo(W* combo, LPCTSTR typeName, CString& key, CString& text) {
    return KvoGetFreePortFromCombo(kvo::sdk::detail::handleOf(combo), typeName, key, text);
}
