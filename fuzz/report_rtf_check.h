// Checks the fuzz targets of the device reports share: a report document
// holds instrument texts, and whatever those texts are, the document must
// stay one well-formed RTF group that a reader shows them in literally.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kvo/user/rtf.h"
#include "kvo/win/codepage.h"
#include "kvo/win/cstring.h"

namespace report_rtf_check {

[[noreturn]] inline void fail() { __builtin_trap(); }

// An outside text as the document shows it: control characters as blanks
// (a line break or tab would move the value into another line or column),
// characters beyond Unicode as '?'.
inline std::wstring Shown(const wchar_t* text) {
    std::wstring out;
    for (const wchar_t* p = text; p && *p; ++p) {
        const auto c = static_cast<unsigned long>(*p);
        out += (c < 0x20 || c == 0x7F) ? L' ' : c > 0x10FFFF ? L'?' : *p;
    }
    return out;
}

// The document's visible lines, after the checks that it is plain ASCII
// (so a save through any code page keeps it whole) and that no escaped text
// closes a group the builder opened: the nesting never drops below the
// document's own group and ends closed.
inline std::vector<std::wstring> VisibleLines(const CString& doc) {
    const std::wstring raw(doc.GetString());
    int depth = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (static_cast<unsigned long>(raw[i]) >= 0x80) fail();
        if (raw[i] == L'\\') {
            ++i;
            continue;
        }
        if (raw[i] == L'{') ++depth;
        if (raw[i] == L'}' && --depth < 0) fail();
        if (depth == 0 && i + 1 < raw.size()) fail();  // text after the document's group
    }
    if (depth != 0) fail();
    const std::wstring shown = kvo::user::rtfToText(kvo::win::toAnsi(raw));
    std::vector<std::wstring> lines;
    size_t from = 0;
    for (size_t at; (at = shown.find(L"\r\n", from)) != std::wstring::npos; from = at + 2)
        lines.push_back(shown.substr(from, at - from));
    lines.push_back(shown.substr(from));
    return lines;
}

inline void RequireLine(const std::vector<std::wstring>& lines, const std::wstring& line) {
    if (std::find(lines.begin(), lines.end(), line) != lines.end()) return;
    // What was missing, for whoever reads the crash report.
    std::fprintf(stderr, "no line of the document shows:");
    for (wchar_t c : line) std::fprintf(stderr, " %lx", static_cast<unsigned long>(c));
    std::fprintf(stderr, "\n");
    fail();
}

// Some line starts with `head` and ends with `tail`.
inline void RequireLine(const std::vector<std::wstring>& lines, const std::wstring& head, const std::wstring& tail) {
    for (const std::wstring& l : lines)
        if (l.size() >= head.size() + tail.size() && l.compare(0, head.size(), head) == 0 &&
            l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
            return;
    fail();
}

}  // namespace report_rtf_check
