// Reading text out of RTF and writing plain text as RTF.
#include "kvo/user/rtf.h"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "kvo/win/codepage.h"

namespace kvo::user {
namespace {

struct Group {
    bool skip = false;  // a destination that holds no text
    int ucSkip = 1;     // fallback characters after \uN
    std::vector<int> tabStops;  // the paragraph's (\pard clears, \txN adds), twips
};

// Exact, case-sensitive match on the control word without its backslash. A hit makes readRtf drop
// the text of the group it stands in, nested groups included.
bool isSkippedDestination(std::string_view word) {
    static const char* const names[] = {"fonttbl", "colortbl", "stylesheet", "info",     "pict",
                                        "object",  "header",   "footer",     "listtable", "listoverridetable",
                                        "rsidtbl", "generator", "xmlnstbl",  "themedata", "datastore"};
    for (const char* n : names)
        if (word == n) return true;
    return false;
}

}  // namespace

std::wstring rtfToText(std::string_view rtf, UINT defaultCodePage) { return readRtf(rtf, defaultCodePage).text; }

RtfDocument readRtf(std::string_view rtf, UINT defaultCodePage) {
    UINT codePage = defaultCodePage ? defaultCodePage : kvo::win::ansiCodePage();
    RtfDocument document;
    std::wstring& out = document.text;
    std::optional<std::vector<int>> documentEndTabs;  // the stops in force where the document's group closed
    // The bottom entry stands for the level outside any group, so stack.back() is valid even for
    // input without braces.
    std::vector<Group> stack{Group{}};
    std::string pendingBytes;  // \'hh bytes decoded together (multi-byte code pages)
    int skipFallback = 0;
    auto flushBytes = [&] {
        if (pendingBytes.empty()) return;
        if (!stack.back().skip) out += kvo::win::codePageToWide(pendingBytes, codePage);
        pendingBytes.clear();
    };
    // Adds one character that came from a control word or symbol. Collected bytes are flushed
    // first, as they precede it in the document.
    auto emit = [&](wchar_t c) {
        flushBytes();
        if (skipFallback > 0) {
            --skipFallback;
            return;
        }
        if (stack.back().skip) return;
        // \u values are UTF-16 units: a surrogate pair makes one character.
        if (c >= 0xDC00 && c <= 0xDFFF && !out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) {
            // For example 0xD83D followed by 0xDE00: 0x3D shifted by 10 is 0xF400, plus 0x200 and
            // 0x10000 gives 0x1F600, which replaces the first half already in the text.
            out.back() = static_cast<wchar_t>(0x10000 + ((out.back() - 0xD800) << 10) + (c - 0xDC00));
            return;
        }
        out += c;
    };
    std::size_t i = 0, n = rtf.size();
    while (i < n) {
        char c = rtf[i];
        if (c == '{') {
            flushBytes();
            // Nesting is limited; at the limit reading stops and the text found so far is
            // returned.
            if (static_cast<int>(stack.size()) >= kMaxRtfDepth) break;
            stack.push_back(stack.back());
            // A group boundary ends the fallback, so a missing fallback character does not swallow
            // text from the next group.
            skipFallback = 0;
            ++i;
            continue;
        }
        if (c == '}') {
            flushBytes();
            if (stack.size() <= 1) break;  // the document's own group closed
            // Saved before the pop, because the outermost entry below does not have the stops set
            // inside the document's group.
            if (stack.size() == 2) documentEndTabs = stack.back().tabStops;
            stack.pop_back();
            skipFallback = 0;
            ++i;
            continue;
        }
        // Raw line breaks in the file are layout, not text, and do not count as fallback
        // characters either.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            if (skipFallback > 0) {
                --skipFallback;
                ++i;
                continue;
            }
            // Plain bytes are text in the document's code page.
            if (!stack.back().skip) pendingBytes += c;
            ++i;
            continue;
        }
        // A control symbol or word.
        if (i + 1 >= n) break;
        char d = rtf[i + 1];
        if (d == '\\' || d == '{' || d == '}') {
            emit(static_cast<wchar_t>(d));
            i += 2;
            continue;
        }
        if (d == '\'') {
            if (i + 3 >= n) break;
            auto hex = [](char h) -> int {
                if (h >= '0' && h <= '9') return h - '0';
                h = static_cast<char>(std::tolower(static_cast<unsigned char>(h)));
                if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                return -1;
            };
            int hi = hex(rtf[i + 2]), lo = hex(rtf[i + 3]);
            // Moves past the escape before checking it, so invalid digits drop the four characters
            // and reading continues.
            i += 4;
            if (hi < 0 || lo < 0) continue;
            if (skipFallback > 0) {
                --skipFallback;
                continue;
            }
            // Added without flushing, so that a lead byte meets its trail byte: \'82\'a0 in code
            // page 932 decodes to one character.
            if (!stack.back().skip) pendingBytes += static_cast<char>(hi * 16 + lo);
            continue;
        }
        if (d == '*') {
            flushBytes();
            stack.back().skip = true;  // an optional destination we do not know
            i += 2;
            continue;
        }
        if (d == '~') {
            emit(L'\u00A0');
            i += 2;
            continue;
        }
        if (d == '-' || d == '_') {
            // \_ is a hyphen that must not break and is kept as a plain one; \- merely marks a
            // possible break and gives no text.
            if (d == '_') emit(L'-');
            i += 2;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(d))) {
            i += 2;  // other control symbols carry no text
            continue;
        }
        // Takes up to 32 letters, then an optional signed number and one delimiting space.
        std::size_t w = i + 1;
        while (w < n && w - i <= 32 && std::isalpha(static_cast<unsigned char>(rtf[w]))) ++w;
        std::string_view word = rtf.substr(i + 1, w - i - 1);
        bool hasParam = false;
        long param = 0;
        bool negative = false;
        if (w < n && rtf[w] == '-') {
            negative = true;
            ++w;
        }
        std::size_t digits = 0;
        while (w < n && digits < 10 && std::isdigit(static_cast<unsigned char>(rtf[w]))) {
            param = param * 10 + (rtf[w] - '0');
            hasParam = true;
            ++w;
            ++digits;
        }
        if (negative) param = -param;
        if (w < n && rtf[w] == ' ') ++w;  // the delimiter space belongs to the word
        i = w;

        if (word == "par" || word == "line") {
            // Recorded before the emit below, which may lower skipFallback and so change the
            // answer to this test.
            if (!stack.back().skip && skipFallback == 0) document.lineTabStops.push_back(stack.back().tabStops);
            emit(L'\r');
            // If emit used the break up as a fallback, skipFallback may be 0 by now. Checking that
            // the text really ends in \r keeps a stray \n out.
            if (!stack.back().skip && skipFallback == 0 && !out.empty() && out.back() == L'\r') out += L'\n';
        } else if (word == "pard") {
            stack.back().tabStops.clear();
        } else if (word == "tx" && hasParam) {
            if (param >= 0 && param <= kMaxRtfTabStop && stack.back().tabStops.size() < kMaxRtfTabStops)
                stack.back().tabStops.push_back(static_cast<int>(param));
        } else if (word == "tab") {
            emit(L'\t');
        } else if (word == "u" && hasParam) {
            // The number is written as signed 16 bits: -10179 plus 65536 is 55357, or 0xD83D.
            long v = param < 0 ? param + 65536 : param;
            emit(static_cast<wchar_t>(v));
            // Set after the emit; otherwise the character itself would be counted as its own
            // fallback.
            skipFallback = stack.back().ucSkip;
        } else if (word == "uc" && hasParam) {
            stack.back().ucSkip = static_cast<int>(std::max(0L, std::min(param, 16L)));
        } else if (word == "ansicpg" && hasParam) {
            // Bytes collected so far belong to the old code page and have to be decoded before it
            // changes. An unknown page number leaves the current one in use.
            flushBytes();
            if (IsValidCodePage(static_cast<UINT>(param))) codePage = static_cast<UINT>(param);
        } else if (word == "emdash") {
            emit(L'\u2014');
        } else if (word == "endash") {
            emit(L'\u2013');
        } else if (word == "bullet") {
            emit(L'\u2022');
        } else if (word == "lquote") {
            emit(L'\u2018');
        } else if (word == "rquote") {
            emit(L'\u2019');
        } else if (word == "ldblquote") {
            emit(L'\u201C');
        } else if (word == "rdblquote") {
            emit(L'\u201D');
        } else if (isSkippedDestination(word)) {
            // The flush must come first: once skip is set, flushBytes discards what was collected
            // before this word.
            flushBytes();
            stack.back().skip = true;
        }
    }
    flushBytes();
    // The last line, when text follows the last break.
    if (!out.empty() && out.back() != L'\n')
        document.lineTabStops.push_back(documentEndTabs ? *documentEndTabs : stack.back().tabStops);
    return document;
}

std::string textToRtf(std::wstring_view text, UINT codePage) {
    if (!codePage) codePage = kvo::win::ansiCodePage();
    std::string out = "{\\rtf1\\ansi\\ansicpg" + std::to_string(codePage) +
                      "\\deff0{\\fonttbl{\\f0\\fnil MS Shell Dlg;}}\\uc1\\f0\\fs16 ";
    for (std::size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L'\r') {
            // A \r\n pair counts as one break, as do a lone \r and a lone \n.
            if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
            out += "\\par\n";
        } else if (c == L'\n') {
            out += "\\par\n";
        } else if (c == L'\t') {
            // The space ends the control word; without it, a following letter would be read as
            // part of its name.
            out += "\\tab ";
        } else if (c == L'\\' || c == L'{' || c == L'}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            continue;  // other control characters have no place in text
        } else {
            std::string bytes = kvo::win::wideToCodePage(std::wstring_view(&c, 1), codePage);
            bool exact = bytes.size() == 1 && kvo::win::codePageToWide(bytes, codePage) == std::wstring(1, c);
            if (exact) {
                static const char* hex = "0123456789abcdef";
                unsigned char b = static_cast<unsigned char>(bytes[0]);
                out += "\\'";
                // High digit first: 0xE9 gives e, then 9.
                out += hex[b >> 4];
                out += hex[b & 15];
            } else {
                auto unit = [&](long v) {
                    if (v > 32767) v -= 65536;  // \u takes a signed 16-bit value
                    out += "\\u" + std::to_string(v) + "?";
                };
                long v = static_cast<long>(c);
                if (v > 0xFFFF) {
                    // Beyond 16 bits the character is split into a surrogate pair: 0x1F600 less
                    // 0x10000 is 0xF600, whose upper part 0x3D gives 0xD83D and lower ten bits
                    // 0x200 give 0xDE00. readRtf joins them again.
                    v -= 0x10000;
                    unit(0xD800 + (v >> 10));
                    unit(0xDC00 + (v & 0x3FF));
                } else {
                    unit(v);
                }
            }
        }
    }
    out += "}";
    return out;
}

}  // namespace kvo::user
