// The text rules in one place: formatting conventions, the single-byte ANSI
// code page, text-mode files and the locale of numbers.
#include <gtest/gtest.h>
#include <tchar.h>
#include <windows.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kvo/win/file.h"

namespace {

// Arguments are passed on by reference, so a CString reaches Format as an object and must be
// accepted there as its text.
template <class... A>
CString F(const wchar_t* fmt, const A&... args) {
    CString s;
    s.Format(fmt, args...);
    return s;
}

// The narrow twin: here %s means narrow text and %S wide, the opposite of F.
template <class... A>
CStringA FA(const char* fmt, const A&... args) {
    CStringA s;
    s.Format(fmt, args...);
    return s;
}

// Binary mode keeps CR LF visible to the checks. A file that cannot be opened gives an empty
// vector, so the comparison fails instead of throwing.
std::vector<unsigned char> readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/kvo-win-text-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

}  // namespace

TEST(TextRules, FormatFollowsWindowsConventions) {
    const CString wideText(L"wide");
    const CStringA narrowText("narrow");
    // The formatting happens while the table is being built; the loop below only compares. A * in
    // a format takes an int argument first, so "%.*lf" with 3 gives 3.142, and "%*d|" with -4 and
    // -3 gives "-3" padded on the right to four characters.
    struct Case {
        const wchar_t* expected;
        CString actual;
    } cases[] = {
        // In a wide format %s/%c are wide and %S/%C narrow; h and l force the width.
        {L"wide|narrow", F(L"%s|%S", L"wide", "narrow")},
        {L"narrow|wide", F(L"%hs|%ls", "narrow", L"wide")},
        {L"wide|narrow", F(L"%ws|%hs", L"wide", "narrow")},
        {L"xy|zw", F(L"%c%C|%hc%lc", L'x', 'y', 'z', L'w')},
        {L"wide/narrow", F(L"%s/%S", wideText, narrowText)},  // CStrings pass as their text
        {L"\u0158\u00B5", F(L"%S", "\xD8\xB5")},              // narrow text through code page 1250
        {L"-9000000000", F(L"%I64d", static_cast<__int64>(-9000000000LL))},
        {L"18446744073709551615", F(L"%I64u", ~0ULL)},
        {L"-123456789012", F(L"%lld", -123456789012LL)},
        {L"4000000000", F(L"%u", 4000000000u)},
        {L"-5 -5", F(L"%ld %I32d", LONG(-5), -5)},  // l is 32-bit as on Windows
        {L"42", F(L"%Iu", static_cast<size_t>(42))},
        {L"3.142", F(L"%.*lf", 3, 3.14159265)},
        {L"2.50", F(L"%.2lf", 2.5)},
        {L"0A|ff|0XFF|17", F(L"%02X|%x|%#X|%o", 10, 255, 255, 15)},
        {L"  abc|abc  |", F(L"%5s|%-5s|", L"abc", L"abc")},
        {L"ab", F(L"%.2s", L"abcdef")},
        {L"00042|+7| 7|  -3", F(L"%05d|%+d|% d|%*d", 42, 7, 7, 4, -3)},
        {L"-3  |", F(L"%*d|", -4, -3)},  // negative width from * means left-justify
        {L"1.500000e+00|1.5|1E+20", F(L"%e|%g|%G", 1.5, 1.5, 1e20)},
        {L"inf|-inf|nan", F(L"%f|%f|%f", HUGE_VAL, -HUGE_VAL, std::nan(""))},
        {L"00000000DEADBEEF", F(L"%p", reinterpret_cast<void*>(0xDEADBEEFull))},
        {L"100%", F(L"%d%%", 100)},
        {L"(null)|(null)", F(L"%s|%S", static_cast<const wchar_t*>(nullptr), static_cast<const char*>(nullptr))},
        {L"before", F(L"before%nafter", static_cast<int*>(nullptr))},  // %n refused: formatting stops
    };
    // Both sides are turned into std::wstring so that the texts are compared and not the pointers.
    for (auto& c : cases) EXPECT_EQ(std::wstring(c.actual.GetString()), std::wstring(c.expected)) << c.expected;

    // In a narrow format it is the other way round.
    EXPECT_STREQ(FA("%s|%S|%C", "narrow", L"wide", L'\u0158').GetString(), "narrow|wide|\xD8");
    // The cast comes before the shift because 1 << 40 does not fit in an int; the result,
    // 1099511627776, also needs the 64-bit %I64d.
    EXPECT_STREQ(FA("%hs|%ls|%I64d", "a", L"b", static_cast<__int64>(1) << 40).GetString(), "a|b|1099511627776");
}

TEST(TextRules, BufferFormattingFunctions) {
    wchar_t buf[8];
    // The size, 8, is deduced from the array. The answer counts the characters without the
    // terminator, 5 for "ab=42".
    EXPECT_EQ(_stprintf_s(buf, _T("%s=%d"), L"ab", 42), 5);
    EXPECT_STREQ(buf, L"ab=42");
    // Too long for the _s form: empty text and -1.
    EXPECT_EQ(swprintf_s(buf, 8, L"%s", L"0123456789"), -1);
    EXPECT_STREQ(buf, L"");
    // _TRUNCATE cuts and answers -1.
    EXPECT_EQ(_snwprintf_s(buf, _TRUNCATE, L"%s", L"0123456789"), -1);
    // Seven characters and the terminator fill the 8 elements exactly.
    EXPECT_STREQ(buf, L"0123456");
    // swprintf in code written for Windows reads %s as wide, never as the C library does.
    EXPECT_EQ(swprintf(buf, 8, L"%s|%S", L"w", "n"), 3);
    EXPECT_STREQ(buf, L"w|n");
    char nbuf[6];
    EXPECT_EQ(sprintf_s(nbuf, "%S%d", L"x", 12), 3);
    EXPECT_STREQ(nbuf, "x12");
    // Windows' _snprintf: fills the count, no terminator when full, -1 when cut.
    char raw[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(_snprintf(raw, 3, "%s", "abcdef"), -1);
    // With no terminator written, the length must be given. The fourth element is still '#', which
    // shows that the call stopped at its count of 3.
    EXPECT_EQ(std::string(raw, 4), "abc#");
}

TEST(TextRules, AnsiCodePage1250) {
    // The override is removed first, so the test starts from the default code page whatever was
    // set before.
    kvo::win::setSetting("KVO_ANSI_CODEPAGE", std::nullopt);
    ASSERT_EQ(GetACP(), 1250u);
    const wchar_t* text = L"\u0158 \u00B5 \u00B0 \u20AC";  // "Ř µ ° €"
    char bytes[16] = {};
    // Starting from TRUE proves that the call itself stored the FALSE checked below.
    BOOL usedDefault = TRUE;
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, bytes, sizeof bytes, nullptr, &usedDefault);
    ASSERT_EQ(n, 8);  // seven characters and the NUL
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 7),
              (std::vector<unsigned char>{0xD8, 0x20, 0xB5, 0x20, 0xB0, 0x20, 0x80}));
    EXPECT_FALSE(usedDefault);

    wchar_t back[16] = {};
    // A length of -1 means up to and including the NUL, so the count is again 8.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes, -1, back, 16), 8);
    EXPECT_STREQ(back, text);

    // A character the code page lacks becomes '?' and is reported.
    n = WideCharToMultiByte(1250, 0, L"a\u6F22b", 3, bytes, sizeof bytes, nullptr, &usedDefault);
    // The input length was an explicit 3, so no NUL was written and only n tells where the text
    // ends.
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(n)), "a?b");
    EXPECT_TRUE(usedDefault);
    // The same text in 1252 has no Ř.
    EXPECT_EQ(kvo::win::wideToCodePage(L"\u0158\u20AC\u00E9", 1252), "?\x80\xE9");
    EXPECT_EQ(kvo::win::wideToCodePage(L"\u00E9", 28591), "\xE9");

    // Every byte of 1250 and 1252 maps to a character and back to itself.
    for (UINT cp : {1250u, 1252u, 28591u}) {
        std::string all;
        // Zero is left out, which leaves 255 bytes. Values to which the standard tables assign no
        // character, such as 0x81 in 1252, must survive the round trip as well.
        for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
        EXPECT_EQ(kvo::win::wideToCodePage(kvo::win::codePageToWide(all, cp), cp), all) << cp;
    }

    // The setting switches the ANSI code page.
    kvo::win::setSetting("KVO_ANSI_CODEPAGE", "1252");
    EXPECT_EQ(GetACP(), 1252u);
    // The conversion has to follow the setting at the time of the call; a code page remembered
    // from the earlier conversions would still give 0xD8 here.
    EXPECT_STREQ(CStringA(L"\u0158\u00E9").GetString(), "?\xE9");
    // The setting outlives this test, and the text file test relies on 1250 when it expects 0xD8,
    // so it has to be cleared again.
    kvo::win::setSetting("KVO_ANSI_CODEPAGE", std::nullopt);
    EXPECT_STREQ(CStringA(L"\u0158\u00E9").GetString(), "\xD8\xE9");
}

TEST(TextRules, ConversionSizeRules) {
    struct Case {
        const char* what;
        int result;
        DWORD error;
    };
    wchar_t w[4];
    char a[4];
    // Clears the last error, makes the call, then reads the error at once, before another call can
    // change it. An expected error of 0 therefore means that the call left it alone.
    auto run = [](auto f) {
        SetLastError(0);
        int r = f();
        return Case{"", r, GetLastError()};
    };
    // The calls run in row order as the table is built, and several of them write to the same w.
    // The last row must stay last, because its output is checked after the loop. The euro sign
    // takes three bytes in UTF-8, so with the NUL the size query answers 4.
    const struct {
        const char* what;
        Case got;
        int result;
        DWORD error;
    } cases[] = {
        {"size query counts the NUL", run([&] { return MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0); }), 4, 0},
        {"explicit length has no NUL", run([&] { return MultiByteToWideChar(CP_ACP, 0, "abc", 3, w, 4); }), 3, 0},
        {"short buffer", run([&] { return MultiByteToWideChar(CP_ACP, 0, "abcd", -1, w, 4); }), 0,
         ERROR_INSUFFICIENT_BUFFER},
        {"empty input", run([&] { return MultiByteToWideChar(CP_ACP, 0, "", 0, w, 4); }), 0, ERROR_INVALID_PARAMETER},
        {"unknown code page", run([&] { return MultiByteToWideChar(437, 0, "a", 1, w, 4); }), 0,
         ERROR_INVALID_PARAMETER},
        {"UTF-8 needs more bytes", run([&] { return WideCharToMultiByte(CP_UTF8, 0, L"\u20AC", -1, nullptr, 0, nullptr, nullptr); }), 4, 0},
        {"UTF-8 refuses default char", run([&] {
             // Asking for this flag is itself the error being tested: UTF-8 can encode every
             // character and has no default one to report.
             BOOL used;
             return WideCharToMultiByte(CP_UTF8, 0, L"a", 1, a, 4, nullptr, &used);
         }), 0, ERROR_INVALID_PARAMETER},
        {"UTF-8 invalid input refused on request",
         run([&] { return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC3", 1, w, 4); }), 0,
         ERROR_NO_UNICODE_TRANSLATION},
        {"UTF-8 invalid input replaced", run([&] { return MultiByteToWideChar(CP_UTF8, 0, "\xC3", 1, w, 4); }), 1, 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.got.result, c.result) << c.what;
        EXPECT_EQ(c.got.error, c.error) << c.what;
    }
    // Left by the last row: the lone lead byte 0xC3 became one replacement character.
    EXPECT_EQ(w[0], L'\uFFFD');
}

TEST_F(TempDir, TextModeFilesWriteCrLf) {
    auto text = dir / "text.txt";
    auto binary = dir / "binary.bin";
    // A mode without b means text, so the three characters written become four bytes on disk.
    FILE* f = _tfopen(kvo::win::fromUtf8(text.string()).c_str(), _T("w"));
    ASSERT_NE(f, nullptr);
    std::fputs("a\nb", f);
    std::fclose(f);
    EXPECT_EQ(readBytes(text), (std::vector<unsigned char>{0x61, 0x0D, 0x0A, 0x62}));

    f = _tfopen(kvo::win::fromUtf8(binary.string()).c_str(), _T("wb"));
    ASSERT_NE(f, nullptr);
    std::fputs("a\nb", f);
    std::fclose(f);
    EXPECT_EQ(readBytes(binary), (std::vector<unsigned char>{0x61, 0x0A, 0x62}));

    // Reading in text mode turns CR LF back into LF; a lone CR stays.
    {
        // The test input needs exact bytes, so it is written in binary, and the scope closes the
        // file before it is read.
        std::ofstream out(text, std::ios::binary);
        out << "x\r\ny\rz\r\n";
    }
    f = _tfopen(kvo::win::fromUtf8(text.string()).c_str(), _T("rt"));
    ASSERT_NE(f, nullptr);
    char buf[32] = {};
    size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    // Eight bytes on disk come back as six: the two CR LF pairs shrink to one character each, and
    // the CR after y is kept.
    EXPECT_EQ(std::string(buf, n), "x\ny\rz\n");

    // CStdioFile in text mode: wide text through the ANSI code page, CR LF line ends.
    CString name = kvo::win::fromUtf8((dir / "stdio.txt").string()).c_str();
    {
        // The inner scope ends the writing before the bytes are examined and the same file is
        // opened for reading.
        CStdioFile file;
        ASSERT_TRUE(file.Open(name, CFile::modeCreate | CFile::modeWrite | CFile::typeText));
        file.WriteString(L"\u0158\n");
        file.WriteString(L"second\n");
        file.Close();
    }
    EXPECT_EQ(readBytes(dir / "stdio.txt"),
              (std::vector<unsigned char>{0xD8, 0x0D, 0x0A, 's', 'e', 'c', 'o', 'n', 'd', 0x0D, 0x0A}));
    CStdioFile file(name, CFile::modeRead | CFile::typeText);
    CString line;
    ASSERT_TRUE(file.ReadString(line));
    // ReadString drops the line end, and the byte 0xD8 becomes wide text again through the same
    // code page.
    EXPECT_STREQ(line, L"\u0158");
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_STREQ(line, L"second");
    // The line end after "second" closes that line and does not begin an empty third one.
    EXPECT_FALSE(file.ReadString(line));
}

TEST(TextRules, CommaLocaleFormatsButOwnNumbersDoNot) {
    // Copied into a string because the pointer setlocale returns may be overwritten by the next
    // call.
    std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    CString s;
    s.Format(L"%.2lf", 1.5);
    std::string own = kvo::win::formatDoubleC(1.5);
    double parsed = 0;
    bool ok = kvo::win::parseDoubleC("2.25", parsed);
    // All results are collected before this point, so the process is back in its old locale before
    // a check can fail or print anything.
    std::setlocale(LC_NUMERIC, previous.c_str());
    // Format follows the locale of numbers, while formatDoubleC and parseDoubleC keep the point
    // whatever the locale says.
    EXPECT_STREQ(s, L"1,50");
    EXPECT_EQ(own, "1.5");
    EXPECT_TRUE(ok);
    EXPECT_EQ(parsed, 2.25);
}

TEST(TextRules, OwnNumberFormat) {
    // The comparison is exact, so the text needs enough digits to restore the same double; 0.1,
    // which has no exact binary form, would expose rounding.
    for (double v : {0.0, 1.5, -2.25, 1e-300, 123456789.125, 0.1}) {
        double back = 0;
        ASSERT_TRUE(kvo::win::parseDoubleC(kvo::win::formatDoubleC(v), back)) << v;
        EXPECT_EQ(back, v);
    }
    // The 7 is a marker: a refused text must leave the output as it was.
    double x = 7;
    // The whole text has to be a number, so a leading space, a trailing letter, a comma and a
    // double sign are all refused.
    for (const char* bad : {"", "1,5", "1.5x", " 1", "+-1", "abc"}) EXPECT_FALSE(kvo::win::parseDoubleC(bad, x)) << bad;
    EXPECT_EQ(x, 7);
    EXPECT_TRUE(kvo::win::parseDoubleC("+3e2", x));
    EXPECT_EQ(x, 300);
}
