// The rich edit control: text and selection as the edit control keeps them,
// streamed in and out as plain text or RTF. Character and paragraph formats
// are accepted and not kept: the control holds plain text.
#pragma once

#include <winuser.h>

#define RICHEDIT_CLASS10A "RICHEDIT"
#ifndef RICHEDIT_CLASSW
#define RICHEDIT_CLASSW L"RichEdit20W"
#define RICHEDIT_CLASS RICHEDIT_CLASSW
#endif
#define CF_RTF TEXT("Rich Text Format")

#define EM_CANPASTE (WM_USER + 50)
#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXLIMITTEXT (WM_USER + 53)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_GETCHARFORMAT (WM_USER + 58)
#define EM_GETEVENTMASK (WM_USER + 59)
#define EM_GETPARAFORMAT (WM_USER + 61)
#define EM_GETSELTEXT (WM_USER + 62)
#define EM_HIDESELECTION (WM_USER + 63)
#define EM_SETBKGNDCOLOR (WM_USER + 67)
#define EM_SETCHARFORMAT (WM_USER + 68)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_SETPARAFORMAT (WM_USER + 71)
#define EM_SETTARGETDEVICE (WM_USER + 72)
#define EM_STREAMIN (WM_USER + 73)
#define EM_STREAMOUT (WM_USER + 74)
#define EM_GETTEXTRANGE (WM_USER + 75)
#define EM_GETTEXTLENGTHEX (WM_USER + 95)

#define SF_TEXT 0x0001
#define SF_RTF 0x0002
#define SF_RTFNOOBJS 0x0003
#define SF_TEXTIZED 0x0004
#define SF_UNICODE 0x0010
#define SFF_SELECTION 0x8000

#define ENM_NONE 0x00000000
#define ENM_CHANGE 0x00000001
#define ENM_UPDATE 0x00000002
#define ENM_SCROLL 0x00000004
#define ENM_KEYEVENTS 0x00010000
#define ENM_MOUSEEVENTS 0x00020000
#define ENM_SELCHANGE 0x00080000

#define GTL_DEFAULT 0
#define GTL_USECRLF 1
#define GTL_NUMCHARS 8

using EDITSTREAMCALLBACK = DWORD (*)(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* done);

struct EDITSTREAM {
    DWORD_PTR dwCookie;
    DWORD dwError;
    EDITSTREAMCALLBACK pfnCallback;
};

struct CHARRANGE {
    LONG cpMin;
    LONG cpMax;
};

struct TEXTRANGEW {
    CHARRANGE chrg;
    LPWSTR lpstrText;
};
using TEXTRANGE = TEXTRANGEW;

struct GETTEXTLENGTHEX {
    DWORD flags;
    UINT codepage;
};
