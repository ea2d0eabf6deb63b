/*
 * Splits the instrument's value text into labelled items, sorts them under group headings and
 * prints the list as RTF. ParseQorDeviceValues cuts the text at semicolons and hands the pieces to
 * AddItem, which also merges or marks repeated labels; headings are appended last and a stable
 * sort moves them into place. ToRtf then prints the sorted list and, when it met an error history
 * or log item on the way, decodes that item's value at the end. The parser keeps no state beyond
 * the list it is given, which it clears first.
 */
#include "QorDeviceInfoReport.h"

#include <algorithm>

#include "AsciiLineFields.h"
#include "BitMask64.h"
#include "QorStatus.h"
#include "QorTexts.h"
#include "ReportRtf.h"

namespace {

// While the list holds fewer items than this, every item is General: the
// instrument opens its table with its identity, whatever letters it gives.
constexpr size_t kLeadingGeneralItems = 7;

DWORD GroupOfLetter(wchar_t letter) {
    switch (letter) {
    case L'G': return QOR_INFO_GENERAL;
    case L'F': return QOR_INFO_CONFIGURATION;
    case L'P': return QOR_INFO_PARAMETER;
    case L'C': return QOR_INFO_CALIBRATION;
    case L'L': return QOR_INFO_LIMIT;
    case L'I': return QOR_INFO_INFORMATION;
    case L'M': return QOR_INFO_MEASURED;
    case L'S': return QOR_INFO_SYSTEM;
    default: return QOR_INFO_OTHER;
    }
}

DWORD MemoryOfLetter(wchar_t letter) {
    switch (letter) {
    case L'C': return QOR_INFO_MEM_CODE;
    case L'F': return QOR_INFO_MEM_FRAM;
    case L'R': return QOR_INFO_MEM_RAM;
    default: return QOR_INFO_MEM_OTHER;
    }
}

// One "MG_Label:Value" item into the list (see ParseQorDeviceValues).
// Answers whether it fell into Other values.
bool AddItem(const CString& item, QorInfoItemList& list) {
    // Item 0 is the memory letter, 1 the group letter, 2 the underscore. Past the leading items,
    // "FP_Gain:12" gives label "Gain", value "12" and flags 0x20004 (Fram and Parameter).
    if (item.GetLength() < 3 || item[2] != L'_') return false;
    DWORD group = GroupOfLetter(item[1]);
    // The size counts listed items, so a rejected or merged piece does not use up one of the
    // leading places.
    if (list.size() < kLeadingGeneralItems) group = QOR_INFO_GENERAL;
    DWORD flags = group | MemoryOfLetter(item[0]);
    const CString body = item.Mid(3);
    // The first colon splits, so a value may itself hold colons; without one the whole body is the
    // label and the value is empty.
    const int colon = body.Find(L':');
    const CString label = colon >= 0 ? body.Left(colon) : body;
    const CString value = colon >= 0 ? body.Mid(colon + 1) : CString();

    // The scan does not stop at the first match: a label may already be listed with several
    // values, and the new item must be compared with them all. On an equal value the flags are
    // joined, so a value held in both Code and Fram prints as "Code,Fram".
    bool merged = false;
    for (QorInfoItem& listed : list) {
        if (listed.m_strLabel != label) continue;
        if (listed.m_strValue == value) {
            listed.m_dwFlags |= flags;
            merged = true;
        } else {
            listed.m_dwFlags |= QOR_INFO_DIFFERENT;
            flags |= QOR_INFO_DIFFERENT;
        }
    }
    if (merged) return false;
    list.emplace_back(label, value, flags);
    return group == QOR_INFO_OTHER;
}

}  // namespace

// Groups compare by flag value, so the numeric order of the group bits is the printed order. Two
// items of one group compare equal, which leaves their order to the sort.
bool QorInfoItem::Less(const QorInfoItem& other) const {
    if (GetGroup() != other.GetGroup()) return GetGroup() < other.GetGroup();
    return IsHeader() && !other.IsHeader();
}

CString QorInfoItem::ToRtf() const {
    CString rtf;
    if (IsHeader()) {
        rtf.Format(L"{\\b %s}\\par\n", RtfEscape(m_strValue).GetString());
        return rtf;
    }
    CString memory;
    const struct {
        DWORD bit;
        LPCTSTR text;
    } memories[] = {{QOR_INFO_MEM_CODE, L"Code"}, {QOR_INFO_MEM_FRAM, L"Fram"}, {QOR_INFO_MEM_RAM, L"Ram"}};
    for (const auto& m : memories) {
        if (!(m_dwFlags & m.bit)) continue;
        if (!memory.IsEmpty()) memory += L",";
        memory += m.text;
    }
    // No named memory bit is set when the letter was not C, F or R.
    if (memory.IsEmpty()) memory = L"?";
    rtf.Format(L"{%s%s: \\tab %s \\tab (%s)}\\par\n", (m_dwFlags & QOR_INFO_DIFFERENT) ? L"\\cf1\\b " : L"",
               RtfEscape(m_strLabel).GetString(), RtfEscape(m_strValue).GetString(), memory.GetString());
    return rtf;
}

void ParseQorDeviceValues(const CString& text, bool series18, QorInfoItemList& list) {
    list.clear();
    bool other = false;
    // The bound includes the length itself, so an empty text or a trailing semicolon yields one
    // empty piece, which AddItem rejects. With "A;B" start runs 0, 2, then 4, past the length of
    // 3.
    for (int start = 0; start <= text.GetLength();) {
        int end = text.Find(L';', start);
        if (end < 0) end = text.GetLength();
        other |= AddItem(text.Mid(start, end - start), list);
        start = end + 1;
    }
    // An empty list gets no headings, so that the report can recognise it and print its no-data
    // line.
    if (list.empty()) return;
    const struct {
        LPCTSTR text;
        DWORD group;
        bool shown;
    } headings[] = {{L"General", QOR_INFO_GENERAL, true},
                    {L"Configuration", QOR_INFO_CONFIGURATION, series18},
                    {L"Parameter", QOR_INFO_PARAMETER, true},
                    {L"Calibration values", QOR_INFO_CALIBRATION, true},
                    {L"Limit values", QOR_INFO_LIMIT, true},
                    {L"Information values", QOR_INFO_INFORMATION, true},
                    {L"Measured values", QOR_INFO_MEASURED, true},
                    {L"System value", QOR_INFO_SYSTEM, true},
                    {L"Other values", QOR_INFO_OTHER, other}};
    for (const auto& h : headings)
        if (h.shown) list.push_back(QorInfoItem::Heading(h.text, h.group));
    // The sort must be stable: items within a group keep the order in which the instrument sent
    // them.
    std::stable_sort(list.begin(), list.end(), [](const QorInfoItem& a, const QorInfoItem& b) { return a.Less(b); });
}

// Marks come with at least two values of one label, so the smallest non-zero count is 2.
int QorDeviceInfoReport::CountDifferent() const {
    return static_cast<int>(std::count_if(m_Items.begin(), m_Items.end(), [](const QorInfoItem& item) {
        return (item.m_dwFlags & QOR_INFO_DIFFERENT) != 0;
    }));
}

namespace {

// Two hex digits at `pos` of the history text; a text that ends early reads
// as far as it goes.
unsigned HexByteAt(const CString& text, int pos) {
    if (pos >= text.GetLength()) return 0;
    return ParseHexFieldW(text.Mid(pos, 2).GetString(), 2);
}

// "x" + status (2 digits) + the error word (8 digits, lowest byte first).
bool AppendHistoryEntry(const CString& text, int at, int number, CString& out) {
    // `at` is the position just after the "x". For "x0501000000" the status is 5 and the word is
    // 1, so bit 0 prints as "error 1: ERR0 bit0".
    const unsigned status = HexByteAt(text, at);
    BYTE bytes[4];
    DWORD word = 0;
    for (int k = 0; k < 4; ++k) {
        bytes[k] = static_cast<BYTE>(HexByteAt(text, at + 2 + 2 * k));
        word |= DWORD(bytes[k]) << (8 * k);
    }
    // An entry without error bits prints nothing, though the caller has already counted its
    // number.
    if (word == 0) return false;
    out.AppendFormat(L"%d) 0x%02X%02X%02X%02X%02X\\par \n", number, status, bytes[0], bytes[1], bytes[2], bytes[3]);
    out.AppendFormat(L"   - status %d: %s\\par\n", static_cast<int>(status),
                     RtfEscape(GetQorStateText(static_cast<int>(status))).GetString());
    for (int bit = 0; bit < 32; ++bit)
        if (word >> bit & 1u)
            out.AppendFormat(L"   - error %d: ERR%d bit%d: %s\\par\n", bit + 1, bit / 8, bit % 8,
                             RtfEscape(GetOldErrorText(bit)).GetString());
    return true;
}

// "x" + 32 upper-case hex digits: device time (seconds, big-endian), the
// previous and the new state, two spare bytes, the 64-bit error mask.
bool AppendLogEntry(const CString& text, int at, int number, CString& out) {
    BYTE bytes[16];
    if (!HexToBytesW(text.GetString() + at, bytes, 16)) return false;
    // Example: bytes 00 00 15 18 are 5400 seconds, printed as 1.5000 h.
    const DWORD seconds = DWORD(bytes[0]) << 24 | DWORD(bytes[1]) << 16 | DWORD(bytes[2]) << 8 | bytes[3];
    CBitMask64 mask;
    mask.FromBytes(bytes + 8, 8);
    // An empty mask is a valid entry with nothing to print; answering true lets the decoding go on
    // to the next one.
    if (mask.IsEmpty()) return true;
    out.AppendFormat(L"%d) %s\\par \n", number, text.Mid(at, 32).GetString());
    out.AppendFormat(L"   - dev. time: %.4lf h\\par\n", seconds / 3600.0);
    out.AppendFormat(L"   - prev. state %d: %s\\par\n", bytes[4], RtfEscape(GetQorStateText(bytes[4])).GetString());
    out.AppendFormat(L"   - state %d: %s\\par\n", bytes[5], RtfEscape(GetQorStateText(bytes[5])).GetString());
    for (int bit = 0; bit < 64; ++bit)
        if (mask.IsSet(bit))
            out.AppendFormat(L"   - error %d: %s\\par\n", bit, RtfEscape(GetErrorBitText(bit)).GetString());
    return true;
}

}  // namespace

CString DecodeQorErrorHistory(const CString& text, bool logForm) {
    CString out;
    bool counted = false;
    int number = 0;
    // Hex digits contain no "x", so searching on from the next character lands on the following
    // entry.
    for (int x = text.Find(L'x'); x >= 0; x = text.Find(L'x', x + 1)) {
        ++number;
        if (logForm) {
            // A log entry that is not 32 whole digits ends the decoding.
            if (!AppendLogEntry(text, x + 1, number, out)) break;
            counted = true;
        } else {
            counted |= AppendHistoryEntry(text, x + 1, number, out);
        }
    }
    if (!counted) out += L"   - No errors\\par\n";
    return out;
}

CString QorDeviceInfoReport::ToRtf(LPCTSTR title) const {
    CString doc = RtfDocumentStart(title, L"Device Info List", 20);
    const int different = CountDifferent();
    // A count of exactly 2 means a single label with two values; the autozero hint is added in
    // that case alone.
    if (different != 0)
        doc.AppendFormat(L"{\\b\\i Different Items:}\\tab {\\cf1\\b %d%s}\\par\n", different,
                         different == 2 ? L" - run autozero" : L"");
    doc += L"\\par\n\\pard\\tx2300\\tx5000\\tx11000\n";
    if (m_Items.empty()) {
        doc += RtfNoDataLine();
        doc += L"}";
        return doc;
    }
    // Points into m_Items, which this const method leaves unchanged. If several history or log
    // items are listed, the last one is decoded.
    const QorInfoItem* history = nullptr;
    for (size_t i = 0; i < m_Items.size(); ++i) {
        const QorInfoItem& item = m_Items[i];
        if (i > 0 && item.IsHeader()) doc += L"\\par ";
        doc += item.ToRtf();
        if (item.m_strLabel == L"ERRORS_HISTORY" || item.m_strLabel == L"ERRORS_LOG") history = &item;
    }
    if (history && !history->m_strValue.IsEmpty()) {
        doc.AppendFormat(L"\\par{\\b\\i %s}\\par\n", L"Decode error history");
        doc += DecodeQorErrorHistory(history->m_strValue, history->m_strLabel == L"ERRORS_LOG");
    }
    doc += L"}";
    return doc;
}
