// CString behaviour the module code relies on.
#include <gtest/gtest.h>
#include <windows.h>

#include "kvo/win/exception.h"
#include "kvo/win/resource.h"

#include <clocale>
#include <cwchar>
#include <string>

// Positions count from 0: the dots are at 4 and 20, the first "=" at 10, the second "Lamp" at 16
// and "State" at 21. A search that finds nothing gives -1, also when it starts past the end.
TEST(CString, SearchAndExtract) {
    const CString s(L"Lamp.Hours=1234;Lamp.State=ON");
    struct Case {
        const char* what;
        int actual;
        int expected;
    } cases[] = {
        {"Find char", s.Find(L'.'), 4},
        {"Find char from", s.Find(L'.', 5), 20},
        {"Find string", s.Find(L"State"), 21},
        {"Find string from past it", s.Find(L"Lamp", 1), 16},
        {"Find missing", s.Find(L"xyz"), -1},
        {"Find start past end", s.Find(L'L', 100), -1},
        {"ReverseFind", s.ReverseFind(L'.'), 20},
        {"FindOneOf", s.FindOneOf(L"=;"), 10},
        {"Compare equal", CString(L"abc").Compare(L"abc"), 0},
        {"Compare less", CString(L"abc").Compare(L"abd"), -1},
        {"Compare longer", CString(L"abcd").Compare(L"abc"), 1},
        {"Compare is case-sensitive", CString(L"ABC").Compare(L"abc"), -1},
        {"CompareNoCase", CString(L"ABC").CompareNoCase(L"abc"), 0},
        {"CompareNoCase order", CString(L"a").CompareNoCase(L"B"), -1},
    };
    for (auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;

    EXPECT_STREQ(s.Left(4), L"Lamp");
    EXPECT_STREQ(s.Mid(5, 5), L"Hours");
    EXPECT_STREQ(s.Mid(27), L"ON");
    EXPECT_STREQ(s.Right(2), L"ON");
    // Counts and positions outside the text are clamped: a negative count or a start past the end
    // gives an empty string, and too large a count gives the whole text.
    EXPECT_STREQ(s.Left(-1), L"");
    EXPECT_STREQ(s.Mid(100), L"");
    EXPECT_STREQ(s.Right(100), s);
    EXPECT_STREQ(CString(L"123abc").SpanIncluding(L"0123456789"), L"123");
    EXPECT_STREQ(CString(L"key=value").SpanExcluding(L"=;"), L"key");

    std::vector<std::wstring> tokens;
    int pos = 0;
    // pos becomes -1 only on the call that finds no further token, so testing it after each call
    // still keeps the last one, "ON".
    for (CString t = s.Tokenize(L";=", pos); pos != -1; t = s.Tokenize(L";=", pos)) tokens.emplace_back(t.GetString());
    EXPECT_EQ(tokens, (std::vector<std::wstring>{L"Lamp.Hours", L"1234", L"Lamp.State", L"ON"}));
}

TEST(CString, Modify) {
    CString s(L"  1.2.3  ");
    EXPECT_STREQ(s.Trim(), L"1.2.3");
    EXPECT_EQ(s.Replace(L".", L""), 2);  // firmware version "1.2.3" -> "123"
    EXPECT_STREQ(s, L"123");
    EXPECT_EQ(s.Replace(L"x", L"y"), 0);
    // An empty search text matches nothing, so the call changes nothing and returns 0.
    EXPECT_EQ(s.Replace(L"", L"y"), 0);

    CString model(L"MODEL and MODEL");
    EXPECT_EQ(model.Replace(L"MODEL", L"Tavra 2"), 2);
    EXPECT_STREQ(model, L"Tavra 2 and Tavra 2");
    // Each "Tavra" holds two and "and" holds one, which makes five. The match is case-sensitive.
    EXPECT_EQ(model.Replace(L'a', L'A'), 5);
    EXPECT_EQ(model.Remove(L' '), 4);
    EXPECT_STREQ(model, L"TAvrA2AndTAvrA2");

    CString t(L"xxabcxx");
    // Trimming changes the string it is called on, so these work on copies and leave t whole for
    // the steps below.
    EXPECT_STREQ(CString(t).TrimLeft(L'x'), L"abcxx");
    EXPECT_STREQ(CString(t).TrimRight(L"x"), L"xxabc");
    EXPECT_STREQ(CString(L"\t value \r\n").TrimRight(), L"\t value");
    // Insert and Delete return the new length: 7 + 2 = 9 here, then 10 after one more character,
    // then 10 - 4 = 6.
    EXPECT_EQ(t.Insert(2, L"--"), 9);
    EXPECT_STREQ(t, L"xx--abcxx");
    // An index past the end appends.
    EXPECT_EQ(t.Insert(100, L'!'), 10);
    EXPECT_EQ(t.Delete(0, 4), 6);
    EXPECT_STREQ(t, L"abcxx!");
    EXPECT_STREQ(t.MakeUpper(), L"ABCXX!");
    // Case mapping follows the process locale, as the Windows runtime's: only ASCII in "C".
    std::string ctype = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    EXPECT_STREQ(CString(L"\u0158EZ").MakeLower(), L"\u0158ez");
    // setlocale returns null where this locale is not installed, and the check is then skipped.
    if (std::setlocale(LC_CTYPE, "C.UTF-8")) {
        EXPECT_STREQ(CString(L"\u0158EZ").MakeLower(), L"\u0159ez");
    }
    // The name was copied into a std::string because later setlocale calls may overwrite the
    // returned text. Restoring it keeps the change from reaching other tests.
    std::setlocale(LC_CTYPE, ctype.c_str());
    t.SetAt(0, L'Z');
    EXPECT_EQ(t.GetAt(0), L'Z');
    EXPECT_EQ(t[1], L'B');
    // Bad indexes throw the framework's invalid-argument exception by pointer.
    int thrown = 0;
    // The text is "ZBCXX!", six characters long, so 6 is the first index past the end. It goes to
    // SetAt and -1 goes to GetAt.
    for (int index : {6, -1}) {
        try {
            index < 0 ? (void)t.GetAt(index) : t.SetAt(index, L'x');
        } catch (CInvalidArgException* e) {
            ++thrown;
            // An exception thrown by pointer belongs to the catcher, which releases it through
            // Delete.
            e->Delete();
        }
    }
    EXPECT_EQ(thrown, 2);
}

TEST(CString, ConstructionConversionAndOperators) {
    // The literal is split because a hex escape takes every hex digit that follows, and the "e"
    // would become part of it.
    CString fromNarrow("\xD8" "ez");  // code page 1250: Ř
    EXPECT_STREQ(fromNarrow, L"\u0158ez");
    CStringA back(fromNarrow);
    EXPECT_STREQ(back, "\xD8" "ez");
    EXPECT_STREQ(CString(L'-', 3), L"---");
    // The cast picks the wide-pointer constructor; a bare nullptr would not say which pointer type
    // is meant.
    EXPECT_STREQ(CString(static_cast<const wchar_t*>(nullptr)), L"");
    EXPECT_TRUE(CString().IsEmpty());

    CString a(L"abc");
    CString b = a + L"def" + L'g' + CString(L"h");
    EXPECT_STREQ(b, L"abcdefgh");
    // With the literal on the left, the operator cannot be a member of CString.
    EXPECT_STREQ(L"<" + a + L">", L"<abc>");
    a += "x";
    EXPECT_STREQ(a, L"abcx");
    EXPECT_TRUE(a == L"abcx");
    EXPECT_TRUE(L"abcx" == a);
    EXPECT_TRUE(a == "abcx");
    EXPECT_TRUE(a != CString(L"ABCX"));
    EXPECT_TRUE(CString(L"a") < CString(L"b"));
    EXPECT_TRUE(CString(L"b") >= L"a");
    a.Empty();
    EXPECT_EQ(a.GetLength(), 0);
    // LPCTSTR conversion for C APIs.
    EXPECT_EQ(std::wcslen(static_cast<LPCTSTR>(b)), 8u);
}

TEST(CString, BufferAccess) {
    CString s;
    wchar_t* p = s.GetBuffer(16);
    std::wcscpy(p, L"written");
    // Without an argument, ReleaseBuffer takes the length from the terminator, so the text written
    // must have one.
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 7);
    EXPECT_STREQ(s, L"written");

    p = s.GetBuffer(32);
    p[3] = 0;  // shortened in place
    s.ReleaseBuffer();
    EXPECT_STREQ(s, L"wri");

    // wmemcpy adds no terminator here, so the length is given to ReleaseBuffer. Passing 4 cuts off
    // the "5".
    p = s.GetBufferSetLength(5);
    std::wmemcpy(p, L"12345", 5);
    s.ReleaseBuffer(4);
    EXPECT_STREQ(s, L"1234");
    s.Truncate(2);
    EXPECT_STREQ(s, L"12");
}

TEST(CString, FormatVariants) {
    CString s(L"x=");
    s.AppendFormat(L"%d", 5);
    EXPECT_STREQ(s, L"x=5");
    CString m;
    // Inserts go by number and not by order: %1!d! prints the 7 as an integer, %2 is a string and
    // may be used twice, and %% gives one percent sign.
    m.FormatMessage(L"%2 then %1!d! then %2%%", 7, L"two");
    EXPECT_STREQ(m, L"two then 7 then two%");
    CString self(L"abc");
    // The argument points into the string's own buffer, so the result must be complete before the
    // old text is overwritten.
    self.Format(L"%s%s", self.GetString(), L"!");  // a format argument may be the string itself
    EXPECT_STREQ(self, L"abc!");
}

namespace {
// Only the addresses of these two matter: they serve as distinct module handles that belong to no
// loaded library.
char g_otherTag, g_sdkTag;
HMODULE otherModule() { return reinterpret_cast<HMODULE>(&g_otherTag); }
HMODULE sdkModule() { return reinterpret_cast<HMODULE>(&g_sdkTag); }

// Builds a resource image in memory and parses it again, so the strings take the same path as any
// other parsed image.
kvo::res::ResourceImage stringImage(std::initializer_list<std::pair<UINT, const wchar_t*>> strings) {
    kvo::res::ResourceImageBuilder b;
    for (auto& [id, text] : strings) b.addString(id, 0, text);
    return kvo::res::ResourceImage::parse(b.build());
}
}  // namespace

// Ids 64100 and 64200 tell the sources apart: the first exists in both program and other module
// with different texts, the second only in the runtime image.
TEST(CString, LoadStringFollowsTheResourceChain) {
    HMODULE program = GetModuleHandleW(nullptr);
    kvo::res::registerImage(program, stringImage({{64100, L"program text"}, {64101, L"%d items"}}));
    kvo::res::registerImage(otherModule(), stringImage({{64100, L"other text"}}));
    kvo::res::registerImage(sdkModule(), stringImage({{64200, L"runtime text"}}));
    // The chain and the registered images outlive the test, so the old chain is saved here and put
    // back at the end.
    auto previousChain = kvo::res::runtimeChain();
    kvo::res::setRuntimeChain({sdkModule(), nullptr});

    // Without a handle: the calling library's strings, then the runtimes'.
    CString s;
    EXPECT_TRUE(s.LoadString(64100));
    EXPECT_STREQ(s, L"program text");
    // MAKEINTRESOURCE packs the id into a pointer, and the constructor must load that string
    // instead of reading from the address.
    EXPECT_STREQ(CString(MAKEINTRESOURCE(64100)), L"program text");
    // The unsigned argument selects the overload that takes a string id, so "%d items" is loaded
    // first and then formatted with 3.
    s.Format(64101u, 3);
    EXPECT_STREQ(s, L"3 items");
    EXPECT_TRUE(s.LoadString(64200));
    EXPECT_STREQ(s, L"runtime text");
    // An explicit handle decides the source, so the same id now gives the other module's text.
    EXPECT_TRUE(s.LoadString(otherModule(), 64100));
    EXPECT_STREQ(s, L"other text");
    CStringA narrow;
    EXPECT_TRUE(narrow.LoadString(64100));
    EXPECT_STREQ(narrow, "program text");

    // The framework's module state, once installed, names the library.
    kvo::win::setResourceHandleProvider(&otherModule);
    EXPECT_TRUE(s.LoadString(64100));
    EXPECT_STREQ(s, L"other text");
    // Taken away again, or later lookups without a handle would still go to the other module.
    kvo::win::setResourceHandleProvider(nullptr);

    kvo::res::setRuntimeChain(previousChain);
    for (HMODULE m : {program, otherModule(), sdkModule()}) kvo::res::unregisterImages(m);
    // With the images gone the id must no longer resolve, which also shows that the cleanup
    // worked.
    EXPECT_FALSE(s.LoadString(64200));
}

// A failed load returns false and keeps the old text, so a caller can set a default before trying.
TEST(CString, LoadStringMissingLeavesTextUnchanged) {
    CString s(L"unchanged");
    EXPECT_FALSE(s.LoadString(65000));
    EXPECT_STREQ(s, L"unchanged");
}
