// Context help and tooltips of the base runtime: the routines that dialogs,
// pages and the ATL controls call for F1, tooltips and Enter on buttons.
//
// A context-help table is an array of DWORD pairs (control id, string id)
// ended by a pair whose control id is 0. The string id names the help text
// in the resources of the current module, then the SDK and base runtimes.
#pragma once

#include <afxwin.h>
#include <commctrl.h>

#include "kvo/base/help.h"

// Tooltip notifications as the common controls send them.
#ifndef TTN_NEEDTEXTW
#define TTN_FIRST (0U - 520U)
#define TTN_NEEDTEXTA (TTN_FIRST - 0U)
#define TTN_NEEDTEXTW (TTN_FIRST - 10U)
#define TTF_IDISHWND 0x0001
struct NMTTDISPINFOA {
    NMHDR hdr;
    LPSTR lpszText;
    char szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};
struct NMTTDISPINFOW {
    NMHDR hdr;
    LPWSTR lpszText;
    wchar_t szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};
using NMTTDISPINFO = NMTTDISPINFOW;
#endif

#ifndef HELP_CONTEXT
#define HELP_CONTEXT 0x0001L
#define HELP_CONTEXTPOPUP 0x0008L
#endif
#ifndef HID_BASE_RESOURCE
#define HID_BASE_RESOURCE 0x00020000UL
#endif

// The help string id of a control in a table; 0 when the table has none.
KVO_API DWORD KvoFindHelpID(const DWORD* helpIDs, UINT controlId);

// WM_HELP over a control: shows the control's help text from the table as
// a popup. Nonzero when the table knew the control (the message is then
// handled); 0 for a null record or table, a control the table lacks, and
// the context id -1 that windows without an id report.
KVO_API BOOL KvoHandleHelpMessage(const HELPINFO* info, const DWORD* helpIDs, int flags);

// A tooltip text request (TTN_NEEDTEXTA/W): answers the control id in *id
// (the control's own id when the tool is a window) and in *extra whether
// the request wants a wide text (1) or an ANSI one (0). 0 for anything else.
KVO_API BOOL KvoNotifyQueryHelp(NMHDR* header, UINT* id, UINT* extra);

// Answers a tooltip request with `text`, or with the table's help text for
// the control when `text` is empty. The text stays valid until the next
// tooltip request answered here. 0 when there is no text to show.
KVO_API BOOL KvoNotifyShowHelp(NMHDR* header, UINT extra, UINT id, const CString& text, const DWORD* helpIDs,
                               int flags);

// Nonzero for an enabled, visible push button (also default and owner-drawn
// ones): Enter on it means a click.
KVO_API BOOL KvoIsButtonWindow(HWND window);
