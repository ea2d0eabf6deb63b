/*
 * Maps a list and a value to the text shown for that value. The function listOf describes each
 * list once, as a run of string ids or as a table of literals, and both public functions read that
 * description, so the count and the accepted values agree.
 */
#include "UlvoMethodValues.h"

#include "UlvoTexts.h"
#include "ulvo_texts.h"

namespace {

// A list: the string ids firstId, firstId + 1, ... (entry 0 may have an id
// of its own, zeroId), or the instrument's literal labels.
struct ListSpec {
    // The ids from firstId on must be consecutive, since an entry's id is found by adding to it.
    // The count includes entry 0 even when zeroId supplies it.
    UINT firstId;
    int count;
    const LPCTSTR* labels = nullptr;
    UINT zeroId = 0;
};

constexpr LPCTSTR kBrightness[] = {L"1 (12.5%)", L"2 (25%)",  L"3 (37.5%)", L"4 (50%)",
                                   L"5 (62.5%)", L"6 (75%)", L"7 (87.5%)", L"8 (100%)"};
constexpr LPCTSTR kAbsPrecision[] = {L"1.235", L"1.2346", L"1.23457", L"1.234567"};
constexpr LPCTSTR kARange[] = {L"1V", L"2V", L"3V", L"4V"};
constexpr LPCTSTR kARatio[] = {L"0.2V/AU", L"0.5V/AU", L"1V/AU", L"2V/AU", L"5V/AU", L"10V/AU", L"---"};

// N is deduced from the array, so the count follows when a label is added to the table.
template <size_t N>
constexpr ListSpec labels(const LPCTSTR (&texts)[N]) {
    return {0, static_cast<int>(N), texts};
}

ListSpec listOf(UlvoValueList list) {
    switch (list) {
        case UlvoValueList::Lamp: return {IDS_ULVO_LAMP_KEEP, 3};
        case UlvoValueList::NegativeRange: return {IDS_ULVO_NEGATIVE_RANGE_FIRST, 2};
        case UlvoValueList::LampUse: return {IDS_ULVO_LAMP_USE_FIRST, 3};
        case UlvoValueList::OnOff: return {IDS_ULVO_OFF, 2};
        case UlvoValueList::OptFilterUse: return {IDS_ULVO_OPT_FILTER_FIRST, 4};
        case UlvoValueList::Brightness: return labels(kBrightness);
        case UlvoValueList::AbsUnits: return {IDS_ULVO_ABS_UNITS_FIRST, 3};
        case UlvoValueList::AbsPrecision: return labels(kAbsPrecision);
        case UlvoValueList::FanMode: return {IDS_ULVO_FAN_MODE_FIRST, 4};
        case UlvoValueList::ARange: return labels(kARange);
        case UlvoValueList::ARatio: return labels(kARatio);
        case UlvoValueList::LeakMode: return {IDS_ULVO_LEAK_WARNING, 3, nullptr, IDS_ULVO_OFF};
        case UlvoValueList::KeyLock: return {IDS_ULVO_KEYLOCK_FIRST, 3};
        case UlvoValueList::DInCfg: return {IDS_ULVO_DIN_FIRST, 2};
        case UlvoValueList::DOutCfg: return {IDS_ULVO_DOUT_FIRST, 10};
        case UlvoValueList::BeepBits: return {IDS_ULVO_BEEP_FIRST, 4};
    }
    // A value without a case gets count 0, so UlvoValueText answers it with an empty text.
    return {0, 0};
}

}  // namespace

int UlvoValueCount(UlvoValueList list) { return listOf(list).count; }

CString UlvoValueText(UlvoValueList list, int value) {
    const ListSpec spec = listOf(list);
    if (value < 0 || value >= spec.count) return CString();
    if (spec.labels) return CString(spec.labels[value]);
    // With zeroId set the run starts at value 1: for LeakMode, 0 gives IDS_ULVO_OFF, 1 gives
    // IDS_ULVO_LEAK_WARNING and 2 the id after it.
    if (spec.zeroId) return LoadUlvoString(value == 0 ? spec.zeroId : spec.firstId + static_cast<UINT>(value - 1));
    return LoadUlvoString(spec.firstId + static_cast<UINT>(value));
}
