#include "kvo/station/text.h"

#include <gtest/gtest.h>

namespace kvo::station {
namespace {

TEST(StationText, Utf8RoundTrip) {
    const std::wstring wide = L"path/\u0158\u00B5\u00B0\u20AC/\U0001F600.so";
    const std::string utf8 = narrow(wide);
    EXPECT_EQ(utf8, "path/\xC5\x98\xC2\xB5\xC2\xB0\xE2\x82\xAC/\xF0\x9F\x98\x80.so");
    EXPECT_EQ(widen(utf8), wide);
}

TEST(StationText, MalformedInputBecomesReplacementCharacters) {
    const struct {
        const char* label;
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"stray continuation", "a\x80z", L"a\uFFFDz"},
        {"truncated at end", "a\xE2\x82", L"a\uFFFD\uFFFD"},
        {"truncated before ascii", "\xE2x", L"\uFFFDx"},
        {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid lead", "\xFF", L"\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(widen(c.utf8), c.wide);
    }
    // Wide values that are not code points do not produce invalid UTF-8.
    EXPECT_EQ(narrow(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
    EXPECT_EQ(narrow(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

TEST(StationText, PrintableEscapesEveryControlCharacter) {
    const struct {
        const char* label;
        std::wstring wide;
        std::string printed;
    } cases[] = {
        {"clear screen and home", L"\x1B[2J\x1B[H", "\\x1B[2J\\x1B[H"},
        {"window title ended by BEL", L"\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
        {"clipboard set ended by ST", L"\x1B]52;c;aGk=\x1B\\", "\\x1B]52;c;aGk=\\x1B\\"},
        {"C1 control sequence introducer", L"a\u009B31mb", "a\\u009B31mb"},
        {"DEL, NUL and the C1 ends", std::wstring(L"x\x7F\0\u0080\u009F", 5), "x\\x7F\\x00\\u0080\\u009F"},
        {"row breakers", L"A\tB\r\nC", "A\\x09B\\x0D\\x0AC"},
        {"right-to-left override and isolates", L"key\u202Efdp.\u2066x\u2069", "key\\u202Efdp.\\u2066x\\u2069"},
        {"zero width space, byte-order mark, tag", L"a\u200Bb\uFEFF\U000E0041", "a\\u200Bb\\uFEFF\\U000E0041"},
        {"line and paragraph separators", L"A\u2028B\u2029C", "A\\u2028B\\u2029C"},
        {"printable text is kept", L"Tavra \u016F\u00B5 \u00A0\U0001F600",
         "Tavra \xC5\xAF\xC2\xB5 \xC2\xA0\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(printable(c.wide), c.printed);
        EXPECT_EQ(printable(narrow(c.wide)), c.printed) << "from UTF-8";
    }
    // Malformed UTF-8 cannot smuggle a control through: it becomes U+FFFD.
    EXPECT_EQ(printable(std::string_view("\xC2\x9B\xC0\x9B[2J")), "\\u009B\xEF\xBF\xBD\xEF\xBF\xBD[2J");
}

// A name of megabytes in a file is shown as its beginning and its length,
// counted in characters, whatever it is made of.
TEST(StationText, PrintableCutsAnAbsurdlyLongTextAndSaysSo) {
    const std::string name(4 << 20, 'k');
    EXPECT_EQ(printable(name), std::string(kShownLength, 'k') + "... (cut, 4194304 characters in all)");
    const std::wstring wide(kShownLength + 1, L'\u00B5');
    EXPECT_EQ(printable(wide).rfind(narrow(std::wstring(kShownLength, L'\u00B5')) + "... (cut, 1025", 0), 0u);
    // Escapes do not count against the bound: a text at the bound is whole.
    const std::wstring escapes(kShownLength, L'\x1B');
    std::string shown;
    for (std::size_t i = 0; i < kShownLength; ++i) shown += "\\x1B";
    EXPECT_EQ(printable(escapes), shown);
}

// A message of the station keeps its own lines, each escaped and cut alone.
TEST(StationText, PrintableMessageKeepsItsLinesAndEscapesEachOne) {
    EXPECT_EQ(printableMessage("cannot use the method m\x1B[2J.json:\n  \"k\xE2\x80\xAE\" is no key\r\n"),
              "cannot use the method m\\x1B[2J.json:\n  \"k\\u202E\" is no key\\x0D\n");
    const std::string shown = printableMessage(std::string(5000, 'a') + "\n" + std::string(5000, 'b'));
    EXPECT_EQ(shown, std::string(kShownLength, 'a') + "... (cut, 5000 characters in all)\n" + std::string(kShownLength, 'b') +
                         "... (cut, 5000 characters in all)");
}

// A line of events.log or of the terminal: breaks become spaces, any other
// control is escaped.
TEST(StationText, PrintableLineKeepsOneLine) {
    EXPECT_EQ(printableLine("lamp\r\nerror\tE3 \x1B[2J\xC2\x9B"), "lamp  error E3 \\x1B[2J\\u009B");
}

}  // namespace
}  // namespace kvo::station
