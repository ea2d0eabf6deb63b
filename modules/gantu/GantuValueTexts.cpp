/*
 * Turns setting values into display names through one table of lists, and the beep bit mask into a
 * joined text. The name and the count come from the same lists, so a caller that fills a choice
 * from the count gets a name for each index.
 */
#include "GantuValueTexts.h"

#include <array>
#include <vector>

namespace {

using TextList = std::vector<LPCTSTR>;

const TextList& Texts(GantuValueList list) {
    static const std::array<TextList, 13> kLists = {{
        {L"Constant Flow", L"Constant Pressure"},
        {L"Off", L"Learned 0 (tmp)", L"Learned 1 (mem)"},
        {L"MPa", L"bar", L"psi"},
        {L"Off", L"As Warning", L"As Error"},
        {L"Locked", L"Allow PUMP, PURGE", L"Allow PUMP, PURGE, FLOW", L"Unlocked"},
        {L"1 (12.5%)", L"2 (25%)", L"3 (37.5%)", L"4 (50%)", L"5 (62.5%)", L"6 (75%)", L"7 (87.5%)", L"8 (100%)"},
        {L"Normal", L"Detail"},
        {L"Off", L"Flow"},
        {L"Off", L"Safety Stop", L"Pump", L"Program Start"},
        {L"Off (open)", L"Remote (On/Off)", L"Error", L"Pump", L"Start", L"DIn1", L"DIn2", L"Leakage"},
        {L"Off", L"On"},
        {L"Auto", L"1", L"2", L"4"},
        {L"0 (A)", L"1 (B)", L"2 (C)", L"3 (D)", L"4 (E)", L"5 (F)"},
    }};
    // The enumerator is the index, so the lists must stand in the order of GantuValueList, and a
    // new enumerator needs its list at the same place.
    return kLists[static_cast<size_t>(list)];
}

constexpr LPCTSTR kBeepFlags[] = {L"Keyboard", L"Errors", L"Warnings", L"Operations"};

}  // namespace

CString GantuValueText(GantuValueList list, int value) {
    const TextList& texts = Texts(list);
    if (value >= 0 && value < static_cast<int>(texts.size())) return texts[static_cast<size_t>(value)];
    CString number;
    number.Format(L"%d", value);
    return number;
}

int GantuValueCount(GantuValueList list) { return static_cast<int>(Texts(list).size()); }

CString GantuBeepFlagsText(int flags, LPCTSTR separator) {
    CString text;
    // Flags 5 with the separator ", " give "Keyboard, Warnings"; bits above 3 are ignored.
    for (int bit = 0; bit < static_cast<int>(std::size(kBeepFlags)); ++bit) {
        if (!(flags & (1 << bit))) continue;
        if (!text.IsEmpty()) text += separator ? separator : L"";
        text += kBeepFlags[bit];
    }
    return text;
}
