/*
 * Turns bit masks into ascending lists of the set bits' numbers, and such lists into text. The
 * 64-bit and 32-bit formatters share one joiner but differ in direction: the first writes the
 * highest code first, the second the lowest.
 */
#include "BitMaskList.h"

namespace {

// The codes of `list` joined by ",", from its end or from its start.
CString JoinCodes(const CCodeIndexList& list, bool highestFirst, int maxCount) {
    if (list.empty()) return CString(L"---");
    CString text;
    const int n = static_cast<int>(list.size());
    for (int written = 0; written < n; ++written) {
        // A negative maxCount sets no limit. The mark appears only when codes are left over: 3, 7,
        // 12 from the end with maxCount 2 give "12,7,...", with 3 "12,7,3".
        if (maxCount >= 0 && written == maxCount) {
            text += L",...";
            break;
        }
        if (!text.IsEmpty()) text += L',';
        text.AppendFormat(L"%d", list[static_cast<size_t>(highestFirst ? n - 1 - written : written)]);
    }
    return text;
}

}  // namespace

int BitMaskToIndexList(const CBitMask64& mask, CCodeIndexList& list) {
    list.clear();
    for (int code = 0; code < 64; ++code)
        if (mask.IsSet(code)) list.push_back(code);
    return static_cast<int>(list.size());
}

int BitMaskToIndexList32(DWORD mask, CCodeIndexList& list) {
    list.clear();
    for (int code = 0; code < 32; ++code)
        if ((mask >> code) & 1u) list.push_back(code);
    return static_cast<int>(list.size());
}

CString FormatBitMaskList(const CBitMask64& mask, int maxCount) {
    CCodeIndexList list;
    BitMaskToIndexList(mask, list);
    return JoinCodes(list, true, maxCount);
}

CString FormatBitMaskList32(DWORD mask, int maxCount) {
    CCodeIndexList list;
    BitMaskToIndexList32(mask, list);
    return JoinCodes(list, false, maxCount);
}

CString FormatCodeLines(const CCodeIndexList& list, const std::function<CString(int)>& text, const CString& none) {
    if (list.empty()) return none;
    CString lines;
    // Backwards over an ascending list, so the highest code gets the top line.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const int code = static_cast<int>(*it);
        CString line;
        // The temporary returned by `text` lives until Format returns, so its pointer stays valid;
        // an empty function leaves the text blank, as in "007: ".
        line.Format(L"%03d: %s\r\n", code, text ? text(code).GetString() : L"");
        lines += line;
    }
    return lines;
}
