// The window system: windows, classes, messages, dialogs, standard controls
// and the clipboard, headless but with the documented Windows semantics.
#pragma once

#include "kvo/win/types.h"
#include "kvo/win/error.h"
#include "kvo/win/styles.h"

// Geometry records (RECT, POINT, SIZE) and the rectangle helpers come with
// the drawing library, as do FillRect, DrawText and the icon calls.
#include <windef.h>
#include <wingdi.h>

// Window-system error codes that the core error header does not carry.
#ifndef ERROR_TLW_WITH_WSCHILD
#define ERROR_TLW_WITH_WSCHILD 1406L
#endif
#ifndef ERROR_INVALID_MENU_HANDLE
// The guard lets a definition from the headers included above stand, so the two cannot clash. The
// codes around it are guarded the same way.
#define ERROR_INVALID_MENU_HANDLE 1401L
#endif
#ifndef ERROR_WINDOW_OF_OTHER_THREAD
#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#endif
#ifndef ERROR_CLIPBOARD_NOT_OPEN
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#endif
#ifndef ERROR_CONTROL_ID_NOT_FOUND
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#endif
#ifndef ERROR_INVALID_THREAD_ID
#define ERROR_INVALID_THREAD_ID 1444L
#endif

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// ---- class styles and registration ---------------------------------------
#define CS_VREDRAW 0x0001
// Class styles are single bits joined with OR: CS_VREDRAW | CS_HREDRAW is 0x0003, which has the
// whole client area repainted when either dimension changes.
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

// Input to RegisterClassW. No member has a default initialiser, so zero the record before filling
// it; otherwise a field left out holds garbage that registration would read as a handle, pointer
// or size.
struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    // Bytes reserved per window, reached with indices from 0 upwards. A class that runs on
    // DefDlgProcW needs at least DLGWINDOWEXTRA here, because the dialog manager keeps its own
    // values in them.
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    // Holds a brush handle or, by Windows convention, a COLOR_* index plus one cast to HBRUSH. The
    // plus one keeps COLOR_SCROLLBAR (0) apart from a null brush: COLOR_BTNFACE (15) is passed as
    // 16.
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};
// WNDCLASSW with two more fields, cbSize in front and hIconSm at the end. The leading field shifts
// the others, so the two records cannot be cast to each other.
struct WNDCLASSEXW {
    // The caller sets this to sizeof(WNDCLASSEXW) before registering; Windows refuses a record
    // whose size does not match.
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};
using WNDCLASS = WNDCLASSW;
using WNDCLASSEX = WNDCLASSEXW;
using LPWNDCLASSW = WNDCLASSW*;
using LPWNDCLASSEXW = WNDCLASSEXW*;

// What WM_NCCREATE and WM_CREATE carry in lParam. The fields run in the reverse order of
// CreateWindowExW's parameters, so cy comes before cx and y before x; positional initialisation in
// the usual order would swap them.
struct CREATESTRUCTW {
    // The last argument of CreateWindowExW, passed through as it is. A window procedure commonly
    // takes its object pointer from here in WM_NCCREATE and stores it under GWLP_USERDATA for the
    // messages that follow.
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    // Signed here, though CreateWindowExW takes a DWORD. WS_POPUP occupies the top bit and makes
    // the value negative, so test styles with & and not by comparing magnitudes.
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};
using CREATESTRUCT = CREATESTRUCTW;
using LPCREATESTRUCTW = CREATESTRUCTW*;
using LPCREATESTRUCT = CREATESTRUCTW*;

// One queue entry, filled by GetMessageW or PeekMessageW. A message from PostThreadMessageW has a
// null hwnd, so DispatchMessageW finds no window procedure for it; the loop must handle it before
// dispatching.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;
using PMSG = MSG*;
using tagMSG = MSG;

// Filled by BeginPaint and handed back to EndPaint, which needs the same record to release the
// device context. Keep it unchanged between the two calls.
struct PAINTSTRUCT {
    HDC hdc;
    // Nonzero when the background still has to be erased by the painter, which happens when
    // WM_ERASEBKGND was answered with 0.
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// Carried in lParam by WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED. In the first, the receiver
// may edit the fields to alter the move. Check flags before using the numbers: with SWP_NOMOVE x
// and y mean nothing, with SWP_NOSIZE cx and cy mean nothing.
struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};
using LPWINDOWPOS = WINDOWPOS*;

// Sent with WM_GETMINMAXINFO already holding defaults; the window overwrites just the limits it
// wants to change. A window can receive it before WM_CREATE, so a handler must not count on state
// set up there.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    // Unsigned, while an empty list box or combo box reports item -1. It then reads 0xFFFFFFFF, so
    // check for that before using it as a row index.
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

// The receiver of WM_MEASUREITEM writes itemWidth and itemHeight back into this record. It has no
// window handle, so the control is known by CtlID. For a fixed-height owner-drawn list the message
// comes while the control is being created, which in a dialog is before WM_INITDIALOG.
struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

// The common head of WM_NOTIFY records. Control-specific records begin with it, so a handler reads
// code through LPNMHDR first and only then casts lParam to the larger type.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    // Unsigned, while the common controls define many of their codes as negative numbers. Compare
    // with the named constants, and do not test for less than zero.
    UINT code;
};
using LPNMHDR = NMHDR*;

// ---- messages -------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
// Taken from the queue but not dispatched to a window: GetMessageW answers 0 for it, which ends
// the usual loop, and wParam holds the exit code given to PostQuitMessage.
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_NEXTDLGCTL 0x0028
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_VKEYTOITEM 0x002E
#define WM_CHARTOITEM 0x002F
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_QUERYDRAGICON 0x0037
#define WM_COMPAREITEM 0x0039
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
// Numeric order is not arrival order. WM_NCCREATE comes before WM_CREATE, and WM_NCDESTROY after
// WM_DESTROY, so state tied to a window is best attached in the first and freed in the last.
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
// Lower end of a filter range for GetMessageW and PeekMessageW; up to WM_KEYLAST it spans 0x0100
// to 0x0109. It equals WM_KEYDOWN, so the two cannot both be case labels in one switch.
// WM_MOUSEFIRST and WM_MOUSEMOVE coincide in the same way.
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
// A nonzero answer lets the dialog manager set the focus to the control named in wParam. A dialog
// procedure that has set the focus itself answers 0, or its choice is overridden.
#define WM_INITDIALOG 0x0110
// The low word of wParam is the id, the high word the notification code, and lParam the control.
// Menus send code 0, the same as BN_CLICKED, so a null lParam is what tells a menu command from a
// button click. Accelerators send 1 with a null lParam.
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_ENTERIDLE 0x0121
// The colour messages, 0x0132 to 0x0138, are answered with a brush handle. A dialog procedure
// returns that brush directly and not through DWLP_MSGRESULT. The brush must outlive the painting,
// so the receiver keeps ownership of it.
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
// Its lParam holds screen coordinates, unlike the button and move messages, which use client
// coordinates. Convert with ScreenToClient before hit testing.
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELAST 0x020E
#define WM_PARENTNOTIFY 0x0210
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_CAPTURECHANGED 0x0215
#define WM_MOUSELEAVE 0x02A3
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#define WM_PRINT 0x0317
#define WM_PRINTCLIENT 0x0318
// Start of the numbers private to a window class. DM_GETDEFID is WM_USER + 0 and so also 0x0400,
// which means the same number has another meaning for another class; do not send these to a window
// of unknown class.
#define WM_USER 0x0400
#define WM_APP 0x8000

// WM_SIZE
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
// WM_ACTIVATE
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
// WM_SYSCOMMAND
#define SC_CLOSE 0xF060
// WM_NCHITTEST
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1

// WM_GETDLGCODE answers.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
// The same bit as DLGC_WANTALLKEYS. A control can look at the MSG passed in lParam of
// WM_GETDLGCODE and claim just that key, leaving the others to the dialog manager.
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// Key and mouse state bits in wParam.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008

// PeekMessage
#define PM_NOREMOVE 0x0000
// PM_NOREMOVE is 0 and cannot be tested with &; look for this bit instead. A loop that peeks
// without it finds the same message again.
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002
// MsgWaitForMultipleObjects
#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY)
// Comes to 0x00BF: input 0x07, posted 0x08, timer 0x10, paint 0x20, hotkey 0x80. Messages sent
// from other threads (0x40) are left out; QS_ALLINPUT adds them and comes to 0x00FF.
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_ALLEVENTS | QS_SENDMESSAGE)
#define MWMO_WAITALL 0x0001
#define MWMO_ALERTABLE 0x0002
// Makes the wait return for input that an earlier peek saw but left in the queue. Without it such
// input counts as old, and the wait can sleep although a message is there.
#define MWMO_INPUTAVAILABLE 0x0004

// SendMessageTimeout
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008
#define SMTO_ERRORONEXIT 0x0020

// These are markers, not windows, and their meaning depends on the parameter. HWND_DESKTOP and
// HWND_TOP are both null; HWND_MESSAGE serves as a parent at creation, HWND_TOPMOST and
// HWND_NOTOPMOST as the insert-after argument of SetWindowPos.
#define HWND_BROADCAST ((HWND)0xffff)
#define HWND_MESSAGE ((HWND)-3)
#define HWND_DESKTOP ((HWND)0)
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)

// ---- window geometry and state ------------------------------------------------
#define CW_USEDEFAULT ((int)0x80000000)

// ShowWindow takes a command and not a flag. FALSE happens to be SW_HIDE, but TRUE is 1,
// SW_SHOWNORMAL, which also restores a maximised or minimised window; SW_SHOW (5) keeps its state.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// The SWP_NO* flags switch effects off, so 0 means move, resize, restack and activate. To move a
// window and nothing else, pass SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE, which is 0x0015.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
// Forces the frame to be worked out again with WM_NCCALCSIZE even when the size stays the same.
// Needed after changing frame styles through GWL_STYLE, since the old frame is otherwise kept.
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_NOREPOSITION SWP_NOOWNERZORDER

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GW_ENABLEDPOPUP 6

// Gives the true parent. GetParent answers the owner for an owned popup, so the two differ for
// dialogs.
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// The predefined indices are negative because 0 and above address the class's own cbWndExtra
// bytes. The GWL_ and GWLP_ names share values; for pointers use the LongPtr functions, as
// GetWindowLongW answers a 32-bit LONG and would cut a 64-bit address.
#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWL_ID (-12)
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_USERDATA (-21)
#define GWLP_ID (-12)

#define GCL_MENUNAME (-8)
#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCLP_HICON (-14)
#define GCLP_HMODULE (-16)
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCLP_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCW_ATOM (-32)

// Dialog window extra bytes (64-bit layout).
#define DWLP_MSGRESULT 0
// The slots are 8 bytes apart: the message result takes bytes 0 to 7, the procedure 8 to 15 and
// the user value 16 to 23. A dialog procedure stores its result under DWLP_MSGRESULT and returns
// TRUE, as its return value mainly says whether it handled the message.
#define DWLP_DLGPROC 8
#define DWLP_USER 16
// Covers the three slots above, which end at byte 24. A dialog class with fields of its own must
// place them from this offset on and add their size to cbWndExtra.
#define DLGWINDOWEXTRA 30

// InvalidateRect / RedrawWindow
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

// ---- system metrics and colours ------------------------------------------------
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
// The axis is named before the bar: this is the width of a vertical scroll bar, and SM_CYHSCROLL
// the height of a horizontal one. SM_CYVSCROLL and SM_CXHSCROLL measure the arrow buttons.
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CYSMCAPTION 51
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30
// From here on the names are aliases and add no entries: COLOR_3DHIGHLIGHT, COLOR_3DHILIGHT and
// COLOR_BTNHILIGHT all come to 20. The highest index stays COLOR_MENUBAR, 30.
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT

// ---- dialogs -----------------------------------------------------------------
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
// Found in the high word of the DM_GETDEFID answer when there is a default button, whose id is the
// low word. With id 1 the answer is 0x534B0001; without a default button it is 0.
#define DC_HASDEFID 0x534B
// An atom in the shape of a string pointer. It may be passed where a class name is expected, but
// reading it as text would access address 0x8002.
#define WC_DIALOG MAKEINTRESOURCE(0x8002)

// Dialog template records as Windows lays them out in memory are not used
// here: templates are kvo::res::DialogTemplate (kvo/user/user.h).
struct DLGTEMPLATE;
using LPCDLGTEMPLATEW = const DLGTEMPLATE*;

// ---- message boxes -----------------------------------------------------------
#define MB_OK 0x00000000L
// The low digit is a number and not a set of bits: MB_YESNOCANCEL (3) contains the bits of
// MB_OKCANCEL (1). Mask with MB_TYPEMASK and compare for equality.
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_DEFBUTTON1 0x00000000L
// The default button counts from zero in the third hex digit: (type & MB_DEFMASK) >> 8 is 1 here,
// the second button. It decides the answer of a message box for which no responder is installed or
// the responder answers 0.
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_HELP 0x00004000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L
// The masks take a combined type apart. MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124, which
// gives 4 under this mask, 0x20 under MB_ICONMASK and 0x100 under MB_DEFMASK.
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L

// ---- controls: buttons ---------------------------------------------------------
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
#define BM_SETDONTCLICK 0x00F8
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
// BM_GETSTATE reports this and BST_FOCUS along with the check state. A checked button with the
// focus reads 0x0009, so mask with 0x0003 before comparing with BST_CHECKED.
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008
#define BN_CLICKED 0
#define BN_PAINT 1
#define BN_HILITE 2
#define BN_UNHILITE 3
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
#define BN_PUSHED BN_HILITE
#define BN_UNPUSHED BN_UNHILITE
#define BN_DBLCLK BN_DOUBLECLICKED
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

// Owner draw.
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010
#define ODS_DEFAULT 0x0020
#define ODS_COMBOBOXEDIT 0x1000

// ---- controls: statics ---------------------------------------------------------
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
// Windows sends this to the parent only when the static has the SS_NOTIFY style.
#define STN_CLICKED 0
#define STN_DBLCLK 1
#define STN_ENABLE 2
#define STN_DISABLE 3

// ---- controls: edits -----------------------------------------------------------
#define EM_GETSEL 0x00B0
// Selects from wParam to lParam: 0 and -1 take the whole text, while a start of -1 drops the
// selection.
#define EM_SETSEL 0x00B1
#define EM_GETRECT 0x00B2
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
// Takes a character index and not a line number, so get the index from EM_LINEINDEX first.
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
// The first WORD of the buffer must hold its size in characters before the call. The copied line
// gets no terminating null; the caller adds it at the returned length.
#define EM_GETLINE 0x00C4
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_LINEFROMCHAR 0x00C9
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_GETFIRSTVISIBLELINE 0x00CE
#define EM_SETREADONLY 0x00CF
#define EM_GETPASSWORDCHAR 0x00D2
#define EM_SETMARGINS 0x00D3
#define EM_GETLIMITTEXT 0x00D5
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
// A single-line edit also sends this when its text is set by the program. A handler that sets the
// text itself needs a guard, or it runs into itself again.
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501
#define EN_HSCROLL 0x0601
#define EN_VSCROLL 0x0602

// ---- controls: list boxes ------------------------------------------------------
#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
// Answers the row where the string went. In a sorted list that need not be the last one, so use
// the answer and not the count when setting item data.
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_SELITEMRANGEEX 0x0183
#define LB_RESETCONTENT 0x0184
// Here wParam is the on/off flag and lParam the row, with -1 for all rows. It serves
// multiple-selection lists; LB_SETCURSEL serves single-selection ones.
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
// Takes no buffer size. Ask LB_GETTEXTLEN first and allow one more character for the terminating
// null.
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
// Matches the start of a row's text, where LB_FINDSTRINGEXACT needs the whole text. The search
// begins after the row in wParam, so -1 covers the list from the top.
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETCARETINDEX 0x019E
#define LB_GETCARETINDEX 0x019F
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_INITSTORAGE 0x01A8
#define LB_ITEMFROMPOINT 0x01A9
#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// ---- controls: combo boxes -----------------------------------------------------
#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
// Changes the selection without sending CBN_SELCHANGE; code that relies on the handler must run it
// itself. An index of -1 clears the selection.
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CB_GETDROPPEDWIDTH 0x015F
#define CB_SETDROPPEDWIDTH 0x0160
#define CB_INITSTORAGE 0x0161
#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
// Notification codes are private to each control type: 3 is CBN_SETFOCUS here but LBN_SELCANCEL
// for a list box, and 4 is CBN_KILLFOCUS here but LBN_SETFOCUS there. Know which control sent the
// code before reading it.
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// ---- menus and accelerators ------------------------------------------------------
#define MF_INSERT 0x00000000L
#define MF_CHANGE 0x00000080L
#define MF_APPEND 0x00000100L
#define MF_DELETE 0x00000200L
#define MF_REMOVE 0x00001000L
// Zero, and so the default reading of a menu position argument. Separators and popups are better
// reached with MF_BYPOSITION, as they have no command id of their own to look up.
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_ENABLED 0x00000000L
#define MF_UNCHECKED 0x00000000L
#define MF_UNHILITE 0x00000000L
// Shares 0x0080 with MF_CHANGE, as MF_DEFAULT shares 0x1000 with MF_REMOVE. Whether the bit is a
// state or an action depends on the call it is used in.
#define MF_HILITE 0x00000080L
#define MF_DEFAULT 0x00001000L
#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_NONOTIFY 0x0080L
// Makes TrackPopupMenu return the chosen command id in its BOOL instead of posting WM_COMMAND, so
// do not compare the result with TRUE.
#define TPM_RETURNCMD 0x0100L

// With FVIRTKEY set, key is a virtual-key code; without it, a character code.
// TranslateAcceleratorW sends cmd as the low word of WM_COMMAND's wParam.
struct ACCEL {
    BYTE fVirt;  // FVIRTKEY, FSHIFT, FCONTROL, FALT
    WORD key;
    WORD cmd;
};
using LPACCEL = ACCEL*;

// ---- clipboard and global memory -------------------------------------------------
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_UNICODETEXT 13
#define CF_ENHMETAFILE 14
#define CF_LOCALE 16

#define GMEM_FIXED 0x0000
// Yields a handle and not an address, so the memory is reached through GlobalLock. Clipboard data
// has to be allocated this way.
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// The cast to WORD keeps 16 bits, so 0x1C005 becomes 0xC005. Zero upper bits are what mark the
// value as an atom and not a string.
#define MAKEINTATOM(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))

extern "C" {

// ---- classes -------------------------------------------------------------------
KVO_API ATOM RegisterClassW(const WNDCLASSW* wc);
KVO_API ATOM RegisterClassExW(const WNDCLASSEXW* wc);
KVO_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
KVO_API BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, WNDCLASSW* wc);
KVO_API BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* wc);
KVO_API int GetClassNameW(HWND hwnd, LPWSTR name, int size);
KVO_API ULONG_PTR GetClassLongPtrW(HWND hwnd, int index);
KVO_API ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value);

// ---- windows -------------------------------------------------------------------
KVO_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                             int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Must run on the thread that created the window; from another thread, post WM_CLOSE instead.
// Children are destroyed with it.
KVO_API BOOL DestroyWindow(HWND hwnd);
KVO_API BOOL IsWindow(HWND hwnd);
KVO_API BOOL IsChild(HWND parent, HWND hwnd);
KVO_API HWND GetParent(HWND hwnd);
KVO_API HWND SetParent(HWND hwnd, HWND newParent);
KVO_API HWND GetAncestor(HWND hwnd, UINT flags);
KVO_API HWND GetWindow(HWND hwnd, UINT cmd);
KVO_API HWND GetTopWindow(HWND hwnd);
KVO_API HWND GetNextWindow(HWND hwnd, UINT cmd);
KVO_API HWND GetDesktopWindow();
KVO_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
KVO_API HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName);
KVO_API HWND GetDlgItem(HWND dlg, int id);
KVO_API int GetDlgCtrlID(HWND hwnd);
KVO_API LONG GetWindowLongW(HWND hwnd, int index);
KVO_API LONG SetWindowLongW(HWND hwnd, int index, LONG value);
KVO_API LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
KVO_API LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
// Chains to the procedure that a subclass replaced, as returned by SetWindowLongPtrW. Call through
// this and not directly, since that value may be a handle that stands for a procedure.
KVO_API LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
KVO_API LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
KVO_API BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
KVO_API int GetWindowTextW(HWND hwnd, LPWSTR text, int size);
KVO_API int GetWindowTextLengthW(HWND hwnd);
// The return value tells the former state: nonzero when the window was disabled before, not when
// the call succeeded.
KVO_API BOOL EnableWindow(HWND hwnd, BOOL enable);
KVO_API BOOL IsWindowEnabled(HWND hwnd);
KVO_API BOOL ShowWindow(HWND hwnd, int cmd);
KVO_API BOOL IsWindowVisible(HWND hwnd);
KVO_API BOOL IsIconic(HWND hwnd);
KVO_API BOOL IsZoomed(HWND hwnd);
KVO_API BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
KVO_API BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
KVO_API BOOL BringWindowToTop(HWND hwnd);
KVO_API BOOL GetWindowRect(HWND hwnd, LPRECT rect);
KVO_API BOOL GetClientRect(HWND hwnd, LPRECT rect);
KVO_API BOOL ClientToScreen(HWND hwnd, LPPOINT point);
KVO_API BOOL ScreenToClient(HWND hwnd, LPPOINT point);
KVO_API int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
KVO_API BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
KVO_API BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
KVO_API DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
KVO_API HWND WindowFromPoint(POINT point);
KVO_API HWND ChildWindowFromPoint(HWND parent, POINT point);

KVO_API int GetSystemMetrics(int index);
KVO_API DWORD GetSysColor(int index);
KVO_API HBRUSH GetSysColorBrush(int index);

// ---- messages ------------------------------------------------------------------
KVO_API LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
KVO_API LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                                    DWORD_PTR* result);
KVO_API BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
KVO_API BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
KVO_API BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
KVO_API void PostQuitMessage(int exitCode);
// The BOOL has three outcomes: 0 for WM_QUIT, -1 for an error, otherwise a message. A loop that
// tests just for nonzero goes on after an error with a stale MSG.
KVO_API BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
KVO_API BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
KVO_API LRESULT DispatchMessageW(const MSG* msg);
// Posts WM_CHAR for key messages, so it belongs before DispatchMessageW and after IsDialogMessageW
// or TranslateAcceleratorW has declined the message.
KVO_API BOOL TranslateMessage(const MSG* msg);
KVO_API BOOL WaitMessage();
KVO_API DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                        DWORD wakeMask);
KVO_API DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                          DWORD flags);
KVO_API DWORD GetQueueStatus(UINT flags);
KVO_API BOOL InSendMessage();
KVO_API BOOL ReplyMessage(LRESULT result);
KVO_API LONG GetMessageTime();
KVO_API DWORD GetMessagePos();
KVO_API UINT RegisterWindowMessageW(LPCWSTR name);
// With a null window the id passed in is ignored for a new timer and a fresh one is returned;
// KillTimer needs that returned id.
KVO_API UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
KVO_API BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ---- focus, activation, keyboard --------------------------------------------------
KVO_API HWND SetFocus(HWND hwnd);
KVO_API HWND GetFocus();
KVO_API HWND GetActiveWindow();
KVO_API HWND SetActiveWindow(HWND hwnd);
KVO_API HWND GetForegroundWindow();
KVO_API BOOL SetForegroundWindow(HWND hwnd);
KVO_API HWND GetCapture();
KVO_API HWND SetCapture(HWND hwnd);
KVO_API BOOL ReleaseCapture();
// The top bit means the key is down, which makes the SHORT negative; the lowest bit is the toggle
// state. Test with < 0 and not for nonzero.
KVO_API SHORT GetKeyState(int key);
KVO_API SHORT GetAsyncKeyState(int key);
KVO_API BOOL MessageBeep(UINT type);

// ---- painting ------------------------------------------------------------------
KVO_API BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
KVO_API BOOL ValidateRect(HWND hwnd, const RECT* rect);
KVO_API BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
KVO_API BOOL UpdateWindow(HWND hwnd);
KVO_API BOOL RedrawWindow(HWND hwnd, const RECT* update, HRGN region, UINT flags);
// Also clears the update region. A WM_PAINT handler that skips it without validating gets WM_PAINT
// again and again.
KVO_API HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
KVO_API BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
KVO_API HDC GetDC(HWND hwnd);
KVO_API HDC GetWindowDC(HWND hwnd);
KVO_API int ReleaseDC(HWND hwnd, HDC dc);

// ---- dialogs -------------------------------------------------------------------
KVO_API HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
KVO_API INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                                LPARAM param);
// Marks the dialog as finished; the modal loop closes it after the dialog procedure returns.
// Statements after this call still run, so return soon.
KVO_API BOOL EndDialog(HWND dlg, INT_PTR result);
// Calls the dialog procedure itself. Calling it from inside that procedure recurses; return FALSE
// there to get the default handling.
KVO_API LRESULT DefDlgProcW(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// Nonzero means the message has been dealt with, dispatch included; passing it on would deliver it
// twice.
KVO_API BOOL IsDialogMessageW(HWND dlg, LPMSG msg);
KVO_API LONG GetDialogBaseUnits();
KVO_API BOOL MapDialogRect(HWND dlg, LPRECT rect);
KVO_API HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous);
KVO_API HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous);
KVO_API LRESULT SendDlgItemMessageW(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam);
KVO_API BOOL SetDlgItemTextW(HWND dlg, int id, LPCWSTR text);
KVO_API UINT GetDlgItemTextW(HWND dlg, int id, LPWSTR text, int size);
KVO_API BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned);
// Answers 0 both for the number 0 and for text that is no number; translated tells them apart.
KVO_API UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned);
KVO_API BOOL CheckDlgButton(HWND dlg, int id, UINT check);
KVO_API UINT IsDlgButtonChecked(HWND dlg, int id);
KVO_API BOOL CheckRadioButton(HWND dlg, int first, int last, int check);
KVO_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
KVO_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- menus and accelerators ---------------------------------------------------
// TrackPopupMenu(Ex) asks the modal responder (kvo/user/user.h) for the
// command the user picks; 0 means the menu was dismissed.
KVO_API HMENU CreateMenu();
KVO_API HMENU CreatePopupMenu();
KVO_API BOOL DestroyMenu(HMENU menu);
KVO_API BOOL IsMenu(HMENU menu);
KVO_API BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
KVO_API BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text);
KVO_API BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text);
KVO_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// Detaches a submenu without destroying it, where DeleteMenu destroys it too. The last parameter
// is an addition to the Windows signature, defaulted so that calls with three arguments compile.
KVO_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags, HMENU* popupOut = nullptr);
KVO_API int GetMenuItemCount(HMENU menu);
KVO_API UINT GetMenuItemID(HMENU menu, int position);
KVO_API HMENU GetSubMenu(HMENU menu, int position);
KVO_API UINT GetMenuState(HMENU menu, UINT id, UINT flags);
KVO_API int GetMenuStringW(HMENU menu, UINT id, LPWSTR text, int size, UINT flags);
KVO_API DWORD CheckMenuItem(HMENU menu, UINT id, UINT check);
KVO_API BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable);
KVO_API HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
KVO_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
KVO_API BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, void* params);
KVO_API HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count);
KVO_API BOOL DestroyAcceleratorTable(HACCEL accel);
KVO_API int CopyAcceleratorTableW(HACCEL accel, ACCEL* entries, int count);
KVO_API HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name);
KVO_API int TranslateAcceleratorW(HWND hwnd, HACCEL accel, LPMSG msg);

// ---- clipboard and global memory -----------------------------------------------
KVO_API BOOL OpenClipboard(HWND owner);
KVO_API BOOL CloseClipboard();
KVO_API BOOL EmptyClipboard();
// On success the clipboard owns the memory, and the caller must not free or write it; on failure
// it still belongs to the caller. Call between OpenClipboard and CloseClipboard, after
// EmptyClipboard.
KVO_API HANDLE SetClipboardData(UINT format, HANDLE data);
KVO_API HANDLE GetClipboardData(UINT format);
KVO_API BOOL IsClipboardFormatAvailable(UINT format);
KVO_API UINT RegisterClipboardFormatW(LPCWSTR name);
KVO_API int GetClipboardFormatNameW(UINT format, LPWSTR name, int size);
KVO_API UINT EnumClipboardFormats(UINT format);
KVO_API int CountClipboardFormats();
KVO_API HWND GetClipboardOwner();
KVO_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
KVO_API HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
KVO_API LPVOID GlobalLock(HGLOBAL mem);
KVO_API BOOL GlobalUnlock(HGLOBAL mem);
KVO_API SIZE_T GlobalSize(HGLOBAL mem);
// Answers null on success and the handle itself on failure.
KVO_API HGLOBAL GlobalFree(HGLOBAL mem);
KVO_API HGLOBAL GlobalHandle(LPCVOID mem);

}  // extern "C"

// The dialog functions that take a template in memory take our structured
// template (kvo::res::DialogTemplate) where Windows takes DLGTEMPLATE bytes.
namespace kvo::res {
// A forward declaration is enough for the pointer parameters below. Code that builds a template
// needs the full definition.
struct DialogTemplate;
}
KVO_API HWND CreateDialogIndirectParamW(HINSTANCE instance, const kvo::res::DialogTemplate* dlgTemplate, HWND parent,
                                        DLGPROC proc, LPARAM param);
KVO_API INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const kvo::res::DialogTemplate* dlgTemplate,
                                        HWND parent, DLGPROC proc, LPARAM param);

// Passes 0 as the extended style; a window that needs WS_EX_* styles goes through CreateWindowExW.
inline HWND CreateWindowW(LPCWSTR cls, LPCWSTR name, DWORD style, int x, int y, int w, int h, HWND parent,
                          HMENU menu, HINSTANCE inst, LPVOID param) {
    return CreateWindowExW(0, cls, name, style, x, y, w, h, parent, menu, inst, param);
}
// WM_INITDIALOG gets 0 in lParam this way. Use CreateDialogParamW to hand the dialog an object.
inline HWND CreateDialogW(HINSTANCE inst, LPCWSTR name, HWND parent, DLGPROC proc) {
    return CreateDialogParamW(inst, name, parent, proc, 0);
}
inline INT_PTR DialogBoxW(HINSTANCE inst, LPCWSTR name, HWND parent, DLGPROC proc) {
    return DialogBoxParamW(inst, name, parent, proc, 0);
}

// Plain text replacement, wherever the word stands. A class method named GetMessage is renamed to
// GetMessageW too, so its declaration and its callers must both see this header or neither, or the
// names stop matching.
#define RegisterClass RegisterClassW
#define RegisterClassEx RegisterClassExW
#define UnregisterClass UnregisterClassW
#define GetClassInfo GetClassInfoW
#define GetClassInfoEx GetClassInfoExW
#define GetClassName GetClassNameW
#define GetClassLongPtr GetClassLongPtrW
#define SetClassLongPtr SetClassLongPtrW
#define CreateWindowEx CreateWindowExW
#define CreateWindow CreateWindowW
#define FindWindowEx FindWindowExW
#define GetWindowLong GetWindowLongW
#define SetWindowLong SetWindowLongW
#define GetWindowLongPtr GetWindowLongPtrW
#define SetWindowLongPtr SetWindowLongPtrW
#define CallWindowProc CallWindowProcW
#define DefWindowProc DefWindowProcW
#define SetWindowText SetWindowTextW
#define GetWindowText GetWindowTextW
#define GetWindowTextLength GetWindowTextLengthW
#define SendMessage SendMessageW
#define SendMessageTimeout SendMessageTimeoutW
#define SendNotifyMessage SendNotifyMessageW
#define PostMessage PostMessageW
#define PostThreadMessage PostThreadMessageW
#define GetMessage GetMessageW
#define PeekMessage PeekMessageW
#define DispatchMessage DispatchMessageW
#define RegisterWindowMessage RegisterWindowMessageW
#define CreateDialogParam CreateDialogParamW
#define CreateDialogIndirectParam CreateDialogIndirectParamW
#define CreateDialog CreateDialogW
#define DialogBoxParam DialogBoxParamW
#define DialogBoxIndirectParam DialogBoxIndirectParamW
#define DialogBox DialogBoxW
#define DefDlgProc DefDlgProcW
#define IsDialogMessage IsDialogMessageW
#define SendDlgItemMessage SendDlgItemMessageW
#define SetDlgItemText SetDlgItemTextW
#define GetDlgItemText GetDlgItemTextW
#define MessageBox MessageBoxW
#define RegisterClipboardFormat RegisterClipboardFormatW
#define GetClipboardFormatName GetClipboardFormatNameW
#define AppendMenu AppendMenuW
#define InsertMenu InsertMenuW
#define ModifyMenu ModifyMenuW
#define GetMenuString GetMenuStringW
#define LoadMenu LoadMenuW
#define CreateAcceleratorTable CreateAcceleratorTableW
#define CopyAcceleratorTable CopyAcceleratorTableW
#define LoadAccelerators LoadAcceleratorsW
#define TranslateAccelerator TranslateAcceleratorW
