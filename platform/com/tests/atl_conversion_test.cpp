// Text conversions through the ANSI code page (1250 unless set otherwise).
#include <gtest/gtest.h>

#include <string>

#include "atlconv.h"

namespace {

// The text is copied into a std::string before returning, so the caller doesn't depend on the
// macro's buffer. Null gets a visible marker because std::string can't be built from it.
std::string convertWithMacro(LPCWSTR w) {
    USES_CONVERSION;
    LPSTR a = W2A(w);
    return a ? std::string(a) : std::string("<null>");
}

std::wstring convertBackWithMacro(LPCSTR a) {
    USES_CONVERSION;
    LPWSTR w = A2W(a);
    return w ? std::wstring(w) : std::wstring(L"<null>");
}

TEST(AtlConversion, MacrosAndClassesUseTheAnsiCodePage) {
    kvo::win::setSetting("KVO_ANSI_CODEPAGE", "1250");
    // 0xD8 is U+0158 in code page 1250 but another letter in 1252, so this shows which page was
    // used.
    EXPECT_EQ(convertWithMacro(L"\u0158 \u00b0"), std::string("\xD8 \xB0"));
    EXPECT_EQ(convertWithMacro(L"\u4e2d"), "?") << "a character the code page lacks";
    EXPECT_EQ(convertWithMacro(nullptr), "<null>");
    EXPECT_EQ(convertBackWithMacro("\xD8x"), L"\u0158x");
    EXPECT_EQ(convertBackWithMacro(nullptr), L"<null>");

    CW2A narrow(L"\u00b5m");
    EXPECT_STREQ(static_cast<LPSTR>(narrow), "\xB5m");
    CA2W wide("\x80");
    EXPECT_STREQ(static_cast<LPWSTR>(wide), L"\u20ac");
    // The temporary lives until the end of the full expression, so the pointer is compared in
    // time.
    EXPECT_EQ(static_cast<LPSTR>(CW2A(nullptr)), nullptr);
    CW2A utf8(L"\u00e9", CP_UTF8);
    EXPECT_STREQ(static_cast<LPSTR>(utf8), "\xC3\xA9");
    LPCWSTR same = L"x";
    EXPECT_EQ(T2OLE(same), same);
    kvo::win::setSetting("KVO_ANSI_CODEPAGE", std::nullopt);
}

}  // namespace
