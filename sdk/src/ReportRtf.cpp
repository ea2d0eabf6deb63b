/*
 * Produces the pieces of an RTF report as strings for a caller to join. The header has to come
 * first: it opens the document group and defines the fonts and colours that later pieces refer to.
 * Identity values and the reason for an incomplete report are escaped on the way in.
 */
#include "ReportRtf.h"

CString RtfEscape(LPCTSTR text) {
    CString out;
    if (!text) return out;
    for (const wchar_t* p = text; *p; ++p) {
        const auto c = static_cast<unsigned long>(*p);
        if (c == L'\\' || c == L'{' || c == L'}') {
            out += L'\\';
            out += *p;
        } else if (c < 0x20 || c == 0x7F) {
            out += L' ';
        } else if (c < 0x80) {
            out += *p;
        } else if (c <= 0xFFFF) {
            // \u takes a signed 16-bit number.
            out.AppendFormat(L"\\u%d?", static_cast<int>(static_cast<short>(static_cast<unsigned short>(c))));
        } else if (c <= 0x10FFFF) {
            // U+1F600 becomes the surrogates 0xD83D and 0xDE00, written as -10179 and -8704; the
            // `?` after each is what readers without Unicode show.
            const unsigned long v = c - 0x10000;
            const auto high = static_cast<unsigned short>(0xD800 + (v >> 10));
            const auto low = static_cast<unsigned short>(0xDC00 + (v & 0x3FF));
            out.AppendFormat(L"\\u%d?\\u%d?", static_cast<int>(static_cast<short>(high)),
                             static_cast<int>(static_cast<short>(low)));
        } else {
            out += L'?';
        }
    }
    return out;
}

// The outer brace stays open, so the caller must end the document with `}`.
CString RtfDocumentHeader() {
    return CString(
        L"{\\rtf1\\ansi\\ansicpg1250\\deff0\\deflang1029{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 Microsoft Sans "
        L"Serif;}{\\f1\\fmodern\\fprq1\\fcharset238 Courier New CE;}}\n"
        L"{\\colortbl ;\\red250\\green0\\blue0;\\red0\\green250\\blue0;\\red0\\green0\\blue250;\\red100\\green100\\blue100;}\n");
}

CString RtfIdentityLines(const CString& deviceName, const CString& serialNumber, const CString& firmwareVersion,
                         const CString& communication, const CString& driver) {
    const struct {
        LPCTSTR label;
        const CString& value;
    } lines[] = {{L"Device Name", deviceName},
                 {L"Serial Number", serialNumber},
                 {L"Firmware Version", firmwareVersion},
                 {L"Communication", communication},
                 {L"Driver", driver}};
    CString out;
    for (const auto& line : lines)
        out.AppendFormat(L"{\\b\\i %s:}\\tab %s\\par\n", line.label, RtfEscape(line.value).GetString());
    return out;
}

// `\cf1` picks the first colour after the empty default entry in the header's table, the red one.
CString RtfNoDataLine() { return CString(L"{\\fs18\\b\\cf1 No data!\\par}\n"); }

CString RtfIncompleteLine(const CString& reason) {
    if (reason.IsEmpty()) return CString();
    CString line;
    line.Format(L"{\\fs18\\b\\cf1 Incomplete: %s\\par}\n", RtfEscape(reason).GetString());
    return line;
}

CString RtfLogPageSetup() {
    return CString(L"\\paperw16838\\paperh11906\\margl1134\\margr1134\\margt1134\\margb1134\\landscape\n");
}

// `title`, `tabStops` and `columnHeads` go in unescaped, so they may hold RTF commands and must
// already be valid RTF. The left indent and the equal negative first-line indent make a wrapped
// last column continue under itself: with 5000, a paragraph starts at 0 and its further lines at
// 5000.
CString RtfLogTableHead(LPCTSTR title, size_t count, LPCTSTR tabStops, LPCTSTR columnHeads, int lastColumn) {
    CString head;
    head.Format(L"{\\qc\\fs20\\b\\par %s\\par\\par }\n\\fs18\n\\pard\\tx2300\n{\\b\\i Total Items:}\\tab %d\\par\n\\par\n"
                L"%s\n{\\ul\\b %s}\\par\n\\li%d\\fi-%d\n",
                title, static_cast<int>(count), tabStops, columnHeads, lastColumn, lastColumn);
    return head;
}
