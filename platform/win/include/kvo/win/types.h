// Windows-sized scalar types, handles and calling-convention macros.
//
// The module sources are written against the Windows API; on LP64 Linux the
// 32-bit Windows integer types must stay 32-bit (LONG is *not* long here).
// Pointers and handles are native (64-bit). Records that had 32-bit Windows
// offsets keep their field order and non-pointer widths, not their offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cwchar>

// Everything the platform and runtime libraries declare is visible to the
// modules, which themselves build with -fvisibility=hidden. Type information
// of exported classes must be shared across libraries so that dynamic_cast
// and exceptions caught by pointer resolve.
#define KVO_API __attribute__((visibility("default")))
#define KVO_HIDDEN __attribute__((visibility("hidden")))

// Calling conventions do not exist on x86-64 Linux.
#define WINAPI
#define APIENTRY
#define CALLBACK
#define STDAPICALLTYPE
#define STDMETHODCALLTYPE
#define __stdcall
#define __cdecl
#define PASCAL
#define FAR
#define NEAR
#define CONST const
#define IN
#define OUT
#define OPTIONAL

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using INT = std::int32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using UCHAR = std::uint8_t;
using CHAR = char;
using BOOL = std::int32_t;
using BOOLEAN = std::uint8_t;
using FLOAT = float;
using DOUBLE = double;
using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORDLONG = std::uint64_t;
using DWORD64 = std::uint64_t;
using INT64 = std::int64_t;
using UINT64 = std::uint64_t;
using __int64 = std::int64_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using SSIZE_T = std::ptrdiff_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using ATOM = WORD;
using LCID = DWORD;
using LANGID = WORD;
using COLORREF = DWORD;
using VARIANT_BOOL = std::int16_t;
using DISPID = LONG;
using MEMBERID = DISPID;
using PROPID = ULONG;

using WCHAR = wchar_t;
using TCHAR = wchar_t;
using OLECHAR = wchar_t;
using _TCHAR = wchar_t;

using PVOID = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBYTE = BYTE*;
using PBYTE = BYTE*;
using LPWORD = WORD*;
using LPDWORD = DWORD*;
using PDWORD = DWORD*;
using LPLONG = LONG*;
using PLONG = LONG*;
using PULONG = ULONG*;
using LPBOOL = BOOL*;
using PBOOL = BOOL*;
using LPINT = INT*;
using PUINT = UINT*;
using LPSTR = char*;
using LPCSTR = const char*;
using PSTR = char*;
using PCSTR = const char*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using PWSTR = wchar_t*;
using PCWSTR = const wchar_t*;
using LPTSTR = wchar_t*;
using LPCTSTR = const wchar_t*;
using PTSTR = wchar_t*;
using PCTSTR = const wchar_t*;
using LPOLESTR = wchar_t*;
using LPCOLESTR = const wchar_t*;
using BSTR = wchar_t*;

// Handles are opaque native pointers. Distinct struct tags keep the kinds
// from converting into each other silently, as STRICT does on Windows.
#define KVO_DECLARE_HANDLE(name) \
    struct name##__ {            \
        int unused;              \
    };                           \
    using name = name##__*

using HANDLE = void*;
using LPHANDLE = HANDLE*;
using PHANDLE = HANDLE*;
KVO_DECLARE_HANDLE(HINSTANCE);
using HMODULE = HINSTANCE;
KVO_DECLARE_HANDLE(HKEY);
using PHKEY = HKEY*;
KVO_DECLARE_HANDLE(HWND);
KVO_DECLARE_HANDLE(HDC);
KVO_DECLARE_HANDLE(HMENU);
KVO_DECLARE_HANDLE(HICON);
using HCURSOR = HICON;
KVO_DECLARE_HANDLE(HBITMAP);
KVO_DECLARE_HANDLE(HBRUSH);
KVO_DECLARE_HANDLE(HPEN);
KVO_DECLARE_HANDLE(HFONT);
KVO_DECLARE_HANDLE(HRGN);
KVO_DECLARE_HANDLE(HPALETTE);
KVO_DECLARE_HANDLE(HRSRC);
KVO_DECLARE_HANDLE(HACCEL);
KVO_DECLARE_HANDLE(HENHMETAFILE);
KVO_DECLARE_HANDLE(HMETAFILE);
KVO_DECLARE_HANDLE(HMONITOR);
KVO_DECLARE_HANDLE(HTREEITEM);
using HGDIOBJ = void*;
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;
// Windows declares FARPROC as INT_PTR (*)(); void (*)() is the one function
// type the compiler lets code cast to any other without a warning, which is
// all code ever does with GetProcAddress's answer.
using FARPROC = void (*)();
using PROC = FARPROC;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INFINITE 0xFFFFFFFFu
#define MAX_PATH 260

#define _T(x) L##x
#define TEXT(x) L##x
#define __T(x) L##x
#define OLESTR(x) L##x
#define _countof(a) (sizeof(a) / sizeof((a)[0]))

#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define MAKEWORD(a, b) ((WORD)(((BYTE)(((DWORD_PTR)(a)) & 0xff)) | ((WORD)((BYTE)(((DWORD_PTR)(b)) & 0xff))) << 8))
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
#define MAKEINTRESOURCE(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
#define UNREFERENCED_PARAMETER(p) (void)(p)

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;
using PFILETIME = FILETIME*;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

static_assert(sizeof(BYTE) == 1 && sizeof(WORD) == 2 && sizeof(DWORD) == 4);
static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(UINT) == 4 && sizeof(BOOL) == 4);
static_assert(sizeof(HRESULT) == 4 && sizeof(VARIANT_BOOL) == 2 && sizeof(SHORT) == 2);
static_assert(sizeof(LONGLONG) == 8 && sizeof(LARGE_INTEGER) == 8);
static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*));
static_assert(sizeof(SYSTEMTIME) == 16 && sizeof(FILETIME) == 8);
