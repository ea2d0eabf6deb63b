// BSTR, VARIANT and SAFEARRAY behaviour.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "oleauto.h"

namespace {

// Takes the length from SysStringLen instead of stopping at the first NUL, so embedded NULs take
// part in comparisons. A null BSTR gives the empty string, so a test that must tell null from
// empty has to check the pointer itself.
std::wstring text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

// Reads the DWORD stored directly in front of the characters, which is where a BSTR keeps its byte
// count. The pointer must not be null, because the read goes to b minus four bytes without a
// check.
DWORD prefixOf(BSTR b) {
    DWORD n = 0;
    std::memcpy(&n, reinterpret_cast<const char*>(b) - sizeof(DWORD), sizeof n);
    return n;
}

TEST(Bstr, AllocationLengthsAndPrefix) {
    struct Case {
        const char* what;
        BSTR value;
        std::wstring expected;
    };
    // This array has no terminator of its own, so the length 3 passed along with it is what bounds
    // the read.
    const wchar_t embedded[] = {L'a', L'\0', L'b'};
    Case cases[] = {
        {"whole string", SysAllocString(L"abc"), L"abc"},
        {"first characters", SysAllocStringLen(L"abcdef", 3), L"abc"},
        {"embedded NUL kept", SysAllocStringLen(embedded, 3), std::wstring(embedded, 3)},
        {"empty but not null", SysAllocString(L""), L""},
        {"uninitialised room is zeroed", SysAllocStringLen(nullptr, 2), std::wstring(2, L'\0')},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Null has to end the test here, because prefixOf and the index check below both
        // dereference the pointer.
        ASSERT_NE(c.value, nullptr);
        EXPECT_EQ(text(c.value), c.expected);
        EXPECT_EQ(SysStringLen(c.value), c.expected.size());
        EXPECT_EQ(SysStringByteLen(c.value), c.expected.size() * sizeof(wchar_t));
        // The count is in bytes and leaves the terminator out: with a 4-byte wchar_t, "abc" stores
        // 3 * 4 = 12.
        EXPECT_EQ(prefixOf(c.value), c.expected.size() * sizeof(wchar_t)) << "byte count right before the text";
        EXPECT_EQ(c.value[c.expected.size()], L'\0') << "terminated";
        SysFreeString(c.value);
    }
}

TEST(Bstr, NullIsEmptyEverywhere) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);  // must not crash
}

TEST(Bstr, ByteLengthStringsKeepOddLengths) {
    BSTR b = SysAllocStringByteLen("hello", 5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringByteLen(b), 5u);
    EXPECT_EQ(SysStringLen(b), 1u) << "5 bytes hold one whole 4-byte character";
    EXPECT_EQ(std::memcmp(b, "hello", 5), 0);
    // With an odd length the terminator follows at byte 5, inside what would be the second wide
    // character, so it has to be looked at through a char pointer.
    EXPECT_EQ(reinterpret_cast<const char*>(b)[5], '\0');
    SysFreeString(b);
}

TEST(Bstr, ReallocationReplacesAndMayReadItsOwnText) {
    BSTR b = SysAllocString(L"hello world");
    // b + 6 points at the "w" inside the block that is about to be replaced. The new text must be
    // taken before the old block is freed, otherwise the copy would read released memory.
    ASSERT_TRUE(SysReAllocStringLen(&b, b + 6, 5));  // source inside the old string
    EXPECT_EQ(text(b), L"world");
    ASSERT_TRUE(SysReAllocString(&b, L"x"));
    EXPECT_EQ(text(b), L"x");
    // A null source counts as success and leaves b null, so the test ends with no string to free.
    ASSERT_TRUE(SysReAllocString(&b, nullptr));
    EXPECT_EQ(b, nullptr);
    EXPECT_FALSE(SysReAllocString(nullptr, L"x"));
}

// A counting object for checking the references VARIANTs hold.
class CountedUnknown final : public IUnknown {
public:
    // Answers IID_IUnknown only. Success hands out a counted reference that the caller must
    // release; refusal sets the output to null.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Only counts and never deletes, since the object lives on the test's stack and its final
    // count is still read after the variants are cleared.
    ULONG Release() override { return --refs; }
    // Starts at 1 for the test's own reference, so a balanced run ends at 1 and not at 0.
    ULONG refs = 1;
};

TEST(Variant, CopyIsDeepAndClearReleases) {
    VARIANT a;
    VariantInit(&a);
    EXPECT_EQ(a.vt, VT_EMPTY);
    a.vt = VT_BSTR;
    // Tag and pointer are set by hand, and from here on the variant owns the string: VariantClear
    // frees it, so no separate SysFreeString may follow.
    a.bstrVal = SysAllocString(L"text");
    VARIANT b;
    VariantInit(&b);
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    EXPECT_EQ(b.vt, VT_BSTR);
    EXPECT_NE(b.bstrVal, a.bstrVal) << "a copy owns its own string";
    EXPECT_EQ(text(b.bstrVal), L"text");
    // Clearing the source before reading b again shows that the copy does not lean on the source's
    // storage.
    EXPECT_EQ(VariantClear(&a), S_OK);
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_EQ(text(b.bstrVal), L"text");

    CountedUnknown unk;
    VARIANT u;
    VariantInit(&u);
    u.vt = VT_UNKNOWN;
    u.punkVal = &unk;
    // Storing a raw pointer does not count it, so u's reference is added by hand: 1 becomes 2, the
    // copy into b makes it 3, and the two clears bring it back to 1.
    unk.AddRef();
    ASSERT_EQ(VariantCopy(&b, &u), S_OK) << "copying over a BSTR variant frees the string first";
    EXPECT_EQ(unk.refs, 3u);
    VariantClear(&b);
    VariantClear(&u);
    EXPECT_EQ(unk.refs, 1u);
}

// One conversion and its expected outcome. The row owns src, which the loop clears after use;
// asText is looked at only when hr is a success code, so failing rows leave it empty.
struct ChangeCase {
    const char* what;
    VARIANT src;
    VARTYPE to;
    USHORT flags;
    HRESULT hr;
    std::wstring asText;  // expected value rendered for comparison
};

VARIANT makeI4(LONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}
VARIANT makeR8(double v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_R8;
    x.dblVal = v;
    return x;
}
VARIANT makeBool(bool v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, which is why the boolean rows below expect "-1".
    x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return x;
}
// The returned variant owns a freshly allocated string, so whoever receives it must clear it
// exactly once.
VARIANT makeStr(const wchar_t* s) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BSTR;
    x.bstrVal = SysAllocString(s);
    return x;
}
VARIANT makeI2(SHORT v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I2;
    x.iVal = v;
    return x;
}

// Puts the type in front of the value, so the right number in the wrong type still fails the
// comparison. Reals go through to_wstring with its six decimals, hence "R8:-0.125000" for -0.125.
// A type not listed yields just its number and no union member is read.
std::wstring render(const VARIANT& v) {
    switch (v.vt) {
    case VT_I2: return L"I2:" + std::to_wstring(v.iVal);
    case VT_I4: return L"I4:" + std::to_wstring(v.lVal);
    case VT_R4: return L"R4:" + std::to_wstring(v.fltVal);
    case VT_R8: return L"R8:" + std::to_wstring(v.dblVal);
    case VT_BOOL: return L"BOOL:" + std::to_wstring(v.boolVal);
    case VT_BSTR: return L"BSTR:" + text(v.bstrVal);
    default: return L"vt" + std::to_wstring(v.vt);
    }
}

TEST(Variant, ChangeTypeBetweenBasicKinds) {
    // The numeric rows sit at rounding ties and range limits: 2.5 and 3.5 lie halfway and go to
    // the even neighbours 2 and 4, 70000 exceeds the 32767 a SHORT can hold, and 3e9 exceeds the
    // 2147483647 of a LONG.
    ChangeCase cases[] = {
        {"integer to text", makeI4(-42), VT_BSTR, 0, S_OK, L"BSTR:-42"},
        {"text with spaces to integer", makeStr(L" 12 "), VT_I4, 0, S_OK, L"I4:12"},
        {"text that is no number", makeStr(L"12abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, L""},
        {"half rounds to even (down)", makeR8(2.5), VT_I4, 0, S_OK, L"I4:2"},
        {"half rounds to even (up)", makeR8(3.5), VT_I4, 0, S_OK, L"I4:4"},
        {"negative half", makeR8(-2.5), VT_I2, 0, S_OK, L"I2:-2"},
        {"too big for I2", makeI4(70000), VT_I2, 0, DISP_E_OVERFLOW, L""},
        {"real too big for I4", makeR8(3e9), VT_I4, 0, DISP_E_OVERFLOW, L""},
        {"true is -1", makeBool(true), VT_I2, 0, S_OK, L"I2:-1"},
        {"bool to text as number", makeBool(true), VT_BSTR, 0, S_OK, L"BSTR:-1"},
        {"bool to text as word", makeBool(false), VT_BSTR, VARIANT_ALPHABOOL, S_OK, L"BSTR:False"},
        {"word to bool", makeStr(L"TRUE"), VT_BOOL, 0, S_OK, L"BOOL:-1"},
        {"number text to bool", makeStr(L"0"), VT_BOOL, 0, S_OK, L"BOOL:0"},
        {"nonzero to bool", makeR8(0.25), VT_BOOL, 0, S_OK, L"BOOL:-1"},
        {"real to text", makeR8(1.5), VT_BSTR, 0, S_OK, L"BSTR:1.5"},
        {"real text to real", makeStr(L"-0.125"), VT_R8, 0, S_OK, L"R8:-0.125000"},
        {"huge text to real", makeStr(L"1e400"), VT_R8, 0, DISP_E_OVERFLOW, L""},
        {"I2 to R4", makeI2(-3), VT_R4, 0, S_OK, L"R4:-3.000000"},
        {"real too big for R4", makeR8(1e300), VT_R4, 0, DISP_E_OVERFLOW, L""},
    };
    for (ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        VARIANT dst;
        VariantInit(&dst);
        HRESULT hr = VariantChangeType(&dst, &c.src, c.flags, c.to);
        EXPECT_EQ(hr, c.hr);
        // Branches on the expected code, not the returned one. If a conversion fails unexpectedly,
        // dst is still compared, and render copes with VT_EMPTY through its default case.
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(dst.vt, c.to);
            EXPECT_EQ(render(dst), c.asText);
        } else {
            EXPECT_EQ(dst.vt, VT_EMPTY) << "a failed conversion leaves the destination alone";
        }
        VariantClear(&dst);
        // Conversion does not consume the source, so text rows still own their BSTR here, whether
        // the call succeeded or failed.
        VariantClear(&c.src);
    }
}

TEST(Variant, ChangeTypeInPlaceFreesTheOldValue) {
    VARIANT v = makeStr(L"17");
    // Source and destination are the same variant, and lVal shares its storage with bstrVal. The
    // text must be parsed before the integer overwrites the pointer, and the string freed in
    // between.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 17);
    LONG target = 5;
    VARIANT byref;
    VariantInit(&byref);
    byref.vt = VT_I4 | VT_BYREF;
    // The variant only points at the local variable and owns nothing, so it is not cleared at the
    // end.
    byref.plVal = &target;
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(VariantChangeType(&out, &byref, 0, VT_BSTR), S_OK) << "references are followed";
    EXPECT_EQ(text(out.bstrVal), L"5");
    VariantClear(&out);
}

TEST(SafeArray, VectorBoundsElementsAndLocking) {
    // Lower bound 1 with 5 elements gives the valid indices 1 to 5.
    SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 1, 5);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(psa), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(psa), 4u);
    LONG lo = 0, hi = 0;
    EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 5);
    // Dimensions are numbered from 1, so asking a vector for dimension 2 is out of range.
    EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lo), DISP_E_BADINDEX);

    for (LONG i = 1; i <= 5; ++i) {
        LONG value = i * 10;
        ASSERT_EQ(SafeArrayPutElement(psa, &i, &value), S_OK);
    }
    // 6 lies just above the valid range, and the 0 assigned below lies just under it.
    LONG outside = 6, value = 0;
    EXPECT_EQ(SafeArrayPutElement(psa, &outside, &value), DISP_E_BADINDEX);
    outside = 0;
    EXPECT_EQ(SafeArrayGetElement(psa, &outside, &value), DISP_E_BADINDEX);
    LONG third = 3;
    ASSERT_EQ(SafeArrayGetElement(psa, &third, &value), S_OK);
    EXPECT_EQ(value, 30);

    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    // The raw pointer counts from zero whatever the lower bound is: data[4] is the element with
    // index 5, which was stored as 5 * 10 = 50.
    EXPECT_EQ(static_cast<LONG*>(data)[4], 50);
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED) << "no destruction while the data is accessed";
    // One unaccess balances the one access. The second call finds no lock left to release and
    // reports that, and only an unlocked array can then be destroyed.
    EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(psa), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, StringElementsAreCopiedInAndOut) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(psa, nullptr);
    BSTR mine = SysAllocString(L"first");
    LONG i = 0;
    // For string arrays the BSTR itself is passed, not its address as with the integers above.
    // Reading an element back does take the address of a BSTR, and the caller frees what it
    // receives.
    ASSERT_EQ(SafeArrayPutElement(psa, &i, mine), S_OK);
    SysFreeString(mine);  // the array keeps its own copy
    BSTR second = SysAllocString(L"second");
    ASSERT_EQ(SafeArrayPutElement(psa, &i, second), S_OK) << "replacing frees the old copy";
    SysFreeString(second);
    BSTR got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(psa, &i, &got), S_OK);
    EXPECT_EQ(text(got), L"second");
    SysFreeString(got);
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
    EXPECT_EQ(vt, VT_BSTR);

    // A VARIANT owning the array copies and destroys it with itself.
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_BSTR;
    // From here v owns the array, so VariantClear destroys it and SafeArrayDestroy must not be
    // called on psa as well.
    v.parray = psa;
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
    EXPECT_NE(copy.parray, psa);
    // The original goes first, so the read that follows proves the strings were duplicated along
    // with the array.
    VariantClear(&v);
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &i, &got), S_OK);
    EXPECT_EQ(text(got), L"second");
    SysFreeString(got);
    VariantClear(&copy);
}

TEST(SafeArray, TwoDimensionsStoreTheLeftIndexFastest) {
    // Each pair is element count, then lower bound: {3, 10} means three elements from 10, so the
    // upper bound is 10 + 3 - 1 = 12.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 10}};  // dimension 1: 0..1, dimension 2: 10..12
    SAFEARRAY* psa = SafeArrayCreate(VT_I2, 2, bounds);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(psa), 2u);
    LONG lo = 0, hi = 0;
    SafeArrayGetLBound(psa, 2, &lo);
    SafeArrayGetUBound(psa, 2, &hi);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 12);
    EXPECT_EQ(psa->rgsabound[0].lLbound, 10) << "bounds are kept right-most dimension first";
    for (LONG a = 0; a < 2; ++a)
        for (LONG b = 10; b < 13; ++b) {
            LONG idx[2] = {a, b};
            // The value spells out its own indices, so (1,10) becomes 110 and the memory order can
            // be read off the raw data below.
            SHORT v = static_cast<SHORT>(a * 100 + b);
            ASSERT_EQ(SafeArrayPutElement(psa, idx, &v), S_OK);
        }
    SHORT* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
    // The offset is a + (b - 10) * 2, as dimension 1 has two elements: (1,10) is at 1 and (0,11)
    // at 2.
    EXPECT_EQ(data[0], 10);   // (0,10)
    EXPECT_EQ(data[1], 110);  // (1,10)
    EXPECT_EQ(data[2], 11);   // (0,11)
    SafeArrayUnaccessData(psa);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    SAFEARRAY* empty = SafeArrayCreateVector(VT_VARIANT, 0, 0);
    ASSERT_NE(empty, nullptr) << "empty arrays exist too";
    EXPECT_EQ(SafeArrayGetElemsize(empty), sizeof(VARIANT));
    EXPECT_EQ(SafeArrayDestroy(empty), S_OK);
}

}  // namespace
