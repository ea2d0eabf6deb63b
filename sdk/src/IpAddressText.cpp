#include "IpAddressText.h"

CString IpAddressText(DWORD address) {
    CString text;
    text.Format(L"%i.%i.%i.%i", static_cast<int>(address >> 24 & 0xFF), static_cast<int>(address >> 16 & 0xFF),
                static_cast<int>(address >> 8 & 0xFF), static_cast<int>(address & 0xFF));
    return text;
}

bool ParseIpAddress(DWORD& address, const CString& text) {
    // Four decimal octets, each 0..255, optionally followed by ":port"
    // (ignored). Nothing else is an address: a typo such as 300.1.1.1 must
    // not quietly become another instrument's address.
    const wchar_t* p = text.GetString();
    while (*p == L' ' || *p == L'\t') ++p;
    DWORD octets[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *p++ != L'.') return false;
        if (*p < L'0' || *p > L'9') return false;
        DWORD value = 0;
        for (; *p >= L'0' && *p <= L'9'; ++p) {
            value = value * 10 + static_cast<DWORD>(*p - L'0');
            if (value > 255) return false;
        }
        octets[i] = value;
    }
    if (*p == L':')
        for (++p; *p >= L'0' && *p <= L'9'; ++p) {
        }
    while (*p == L' ' || *p == L'\t') ++p;
    if (*p != L'\0') return false;
    address = octets[0] << 24 | octets[1] << 16 | octets[2] << 8 | octets[3];
    return true;
}
