// The reference-counted BSTR holder and the COM support exception.
#include <gtest/gtest.h>

#include <string>

#include "comdef.h"
#include "kvo/win/settings.h"

namespace {

TEST(BstrHolder, CopiesShareOneStringAndConcatenationMakesANewOne) {
    _bstr_t a(L"abc");
    _bstr_t b = a;
    EXPECT_EQ(static_cast<const wchar_t*>(a), static_cast<const wchar_t*>(b)) << "copies share the BSTR";
    EXPECT_EQ(a.length(), 3u);
    // SysStringLen reads the count in front of the text, so the result is only meaningful if the
    // holder really contains a BSTR.
    EXPECT_EQ(SysStringLen(static_cast<wchar_t*>(a)), 3u) << "a real BSTR inside";
    b += L"def";
    EXPECT_STREQ(static_cast<const wchar_t*>(a), L"abc") << "appending leaves the other copy alone";
    EXPECT_STREQ(static_cast<const wchar_t*>(b), L"abcdef");
    _bstr_t c = L">" + b + _bstr_t("!");
    EXPECT_STREQ(static_cast<const wchar_t*>(c), L">abcdef!");

    // copy() returns a separate string that the caller owns and must free.
    BSTR copy = b.copy();
    EXPECT_NE(copy, static_cast<wchar_t*>(b));
    EXPECT_EQ(std::wstring(copy), L"abcdef");
    SysFreeString(copy);

    _bstr_t empty, alsoEmpty(L"");
    EXPECT_TRUE(!empty);
    EXPECT_TRUE(empty == alsoEmpty) << "null and empty compare equal";
    EXPECT_TRUE(_bstr_t(L"a") < _bstr_t(L"b"));
    // A default-constructed holder contains no BSTR at all, so the conversion gives null and not
    // an empty text.
    EXPECT_EQ(static_cast<const wchar_t*>(empty), nullptr);
}

TEST(BstrHolder, NarrowTextGoesThroughTheAnsiCodePage) {
    // Must be set before the holder is built, since the constructor already converts the narrow
    // text.
    kvo::win::setSetting("KVO_ANSI_CODEPAGE", "1250");
    _bstr_t fromNarrow("\xD8");  // Ř in 1250
    EXPECT_STREQ(static_cast<const wchar_t*>(fromNarrow), L"\u0158");
    _bstr_t wide(L"\u00b0C");
    // The literal is split because C is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_STREQ(static_cast<const char*>(wide), "\xB0" "C");
    // Removes the setting again so that later tests do not inherit this code page.
    kvo::win::setSetting("KVO_ANSI_CODEPAGE", std::nullopt);
}

TEST(BstrHolder, AttachDetachAndOwnership) {
    _bstr_t owner;
    owner.Attach(SysAllocString(L"owned"));
    EXPECT_STREQ(static_cast<const wchar_t*>(owner), L"owned");
    // Detach hands ownership back and leaves the holder empty, so the string has to be freed by
    // hand below.
    BSTR out = owner.Detach();
    EXPECT_EQ(std::wstring(out), L"owned");
    EXPECT_EQ(owner.length(), 0u);
    SysFreeString(out);

    _bstr_t shared(L"x");
    _bstr_t other = shared;
    try {
        (void)shared.Detach();
        FAIL() << "a shared string cannot be given away";
    } catch (const _com_error& e) {
        // Two holders share the string, and giving it away would leave the other one pointing at
        // text it no longer controls, so Detach throws.
        EXPECT_EQ(e.Error(), E_POINTER);
    }
    // Passing false makes the holder take over the given BSTR without copying it, so the test must
    // not free it.
    _bstr_t taken(SysAllocString(L"mine"), false);
    EXPECT_STREQ(static_cast<const wchar_t*>(taken), L"mine");
}

TEST(ComError, CarriesItsCodeAndAMessage) {
    try {
        _com_issue_error(E_OUTOFMEMORY);
        FAIL() << "must throw";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_OUTOFMEMORY);
        EXPECT_NE(std::wstring(e.ErrorMessage()).find(L"memory"), std::wstring::npos);
        EXPECT_EQ(e.Description(), nullptr);
    }
    // The code is 0x80070058, for which no message is known, so the text falls back to the number
    // in hex.
    _com_error unknown(static_cast<HRESULT>(0x80070057u + 1));
    EXPECT_STREQ(unknown.ErrorMessage(), L"Unknown error 0x80070058");
    _com_error itf(_com_error::WCodeToHRESULT(5));
    EXPECT_EQ(itf.WCode(), 5);
    EXPECT_STREQ(itf.ErrorMessage(), L"IDispatch error #5");
}

}  // namespace
