// Code-page conversions. "Wide" text is wchar_t (UTF-32 here).
//
// The ANSI code page (CP_ACP; CP_OEMCP and CP_THREAD_ACP are taken as the
// same) is single-byte: the setting KVO_ANSI_CODEPAGE, default 1250.
// Supported: 1250, 1252, 28591 (ISO 8859-1) and CP_UTF8. A character that a
// single-byte code page lacks becomes '?' (or the caller's default char) and
// sets *usedDefaultChar. Lengths follow Windows: -1 means NUL-terminated
// and the count includes the NUL; an output size of 0 asks for the size; a
// short buffer fails with ERROR_INSUFFICIENT_BUFFER.
#pragma once

#include <string>
#include <string_view>

#include "kvo/win/error.h"
#include "kvo/win/types.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_MACCP 2u
#define CP_THREAD_ACP 3u
#define CP_UTF7 65000u
#define CP_UTF8 65001u

#define MB_PRECOMPOSED 0x00000001u
#define MB_COMPOSITE 0x00000002u
#define MB_USEGLYPHCHARS 0x00000004u
#define MB_ERR_INVALID_CHARS 0x00000008u

#define WC_COMPOSITECHECK 0x00000200u
#define WC_DISCARDNS 0x00000010u
#define WC_SEPCHARS 0x00000020u
#define WC_DEFAULTCHAR 0x00000040u
#define WC_ERR_INVALID_CHARS 0x00000080u
#define WC_NO_BEST_FIT_CHARS 0x00000400u

extern "C" {

KVO_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte, LPWSTR wideChar,
                                int cchWideChar);
KVO_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar, LPSTR multiByte,
                                int cbMultiByte, LPCSTR defaultChar, LPBOOL usedDefaultChar);
KVO_API UINT GetACP();
KVO_API UINT GetOEMCP();
KVO_API BOOL IsValidCodePage(UINT codePage);

}  // extern "C"

namespace kvo::win {

// The ANSI code page in effect (from KVO_ANSI_CODEPAGE, read on each call
// so that tests and the station can change it).
KVO_API UINT ansiCodePage();

// Whole-string helpers. Characters a code page lacks become '?'.
KVO_API std::string wideToCodePage(std::wstring_view text, UINT codePage);
KVO_API std::wstring codePageToWide(std::string_view bytes, UINT codePage);
inline std::string toAnsi(std::wstring_view text) { return wideToCodePage(text, CP_ACP); }
inline std::wstring fromAnsi(std::string_view bytes) { return codePageToWide(bytes, CP_ACP); }
// UTF-8 for the project's own files; invalid input becomes U+FFFD.
KVO_API std::string toUtf8(std::wstring_view text);
KVO_API std::wstring fromUtf8(std::string_view bytes);

}  // namespace kvo::win
