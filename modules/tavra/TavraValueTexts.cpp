/*
 * Looks up the printable text for an index stored in a method. ListOf picks the table for a value
 * list, GetTavraValueText checks the index against its length and then loads a string id from the
 * module or copies a fixed text, and TavraValueText falls back to the bare number. The tables are
 * constant, so a ValueList merely points into them and can be returned by value.
 */
#include "TavraValueTexts.h"

#include <iterator>

#include "TavraTexts.h"

namespace {

// A list of string ids or of fixed texts.
struct ValueList {
    // One of ids and texts is set and the other null; GetTavraValueText chooses by testing ids.
    // Both are null only in the empty list, whose count of 0 turns every index away first.
    const UINT* ids;
    const wchar_t* const* texts;
    int count;
};

// The length is deduced from the array, so adding an entry to a table widens its accepted range
// with no count to update.
template <std::size_t N>
constexpr ValueList Ids(const UINT (&ids)[N]) {
    return ValueList{ids, nullptr, static_cast<int>(N)};
}
template <std::size_t N>
constexpr ValueList Texts(const wchar_t* const (&texts)[N]) {
    return ValueList{nullptr, texts, static_cast<int>(N)};
}

constexpr UINT kLampActions[] = {3801, 3802, 3803};
constexpr UINT kSpeedModes[] = {3804, 3805, 3806};
constexpr UINT kMath1[] = {3807, 3808, 3809, 3810, 3811, 3812, 3813, 3814};
constexpr UINT kMath2[] = {3815, 3816, 3817, 3818, 3819, 3820};
// The position is the stored value, so the order matters; index 0 shares id 3771 with the first
// entry of kOffOn.
constexpr UINT kLeakage[] = {3771, 3821, 3822};
constexpr UINT kKeyLock[] = {3823, 3824, 3825};
constexpr UINT kNegativeRange[] = {3860, 3861, 3862};
constexpr UINT kOffOn[] = {3771, 3772};
constexpr UINT kLampSelection[] = {3826, 3827, 3828};
constexpr UINT kAbsorbanceUnits[] = {3833, 3834, 3835};
constexpr UINT kFanModes[] = {3836, 3837, 3838, 3839};
constexpr UINT kSoundBits[] = {3840, 3841, 3842, 3843};
constexpr UINT kInputModes[] = {3844, 3845, 3846, 3847};
constexpr UINT kOutputModes[] = {3848, 3849, 3850, 3851, 3852, 3853, 3854, 3855, 3856, 3857};

constexpr const wchar_t* kChannels[] = {L"A", L"B", L"C", L"D", L"E", L"F", L"G", L"H", L"M1", L"M2"};
// The first ten entries keep the order of kChannels, so index 8 is M1 in both.
constexpr const wchar_t* kDisplaySelections[] = {L"A", L"B", L"C",  L"D",  L"E",           L"F",
                                                 L"G", L"H", L"M1", L"M2", L"Spectrum ABS", L"Spectrum INT"};
constexpr const wchar_t* kBrightness[] = {L"1 (12.5%)", L"2 (25%)", L"3 (37.5%)", L"4 (50%)",
                                          L"5 (62.5%)", L"6 (75%)", L"7 (87.5%)", L"8 (100%)"};
constexpr const wchar_t* kPrecisions[] = {L"1.235", L"1.2346", L"1.23457"};
constexpr const wchar_t* kRatios[] = {L"0.2V/AU", L"0.5V/AU", L"1V/AU", L"2V/AU", L"5V/AU", L"10V/AU", L"---"};

ValueList ListOf(TavraValueList list) {
    switch (list) {
    case TavraValueList::LampAction: return Ids(kLampActions);
    case TavraValueList::SpeedMode: return Ids(kSpeedModes);
    case TavraValueList::MathFunction1: return Ids(kMath1);
    case TavraValueList::MathFunction2: return Ids(kMath2);
    case TavraValueList::LeakageUse: return Ids(kLeakage);
    case TavraValueList::KeyLock: return Ids(kKeyLock);
    case TavraValueList::NegativeRange: return Ids(kNegativeRange);
    case TavraValueList::OffOn: return Ids(kOffOn);
    case TavraValueList::LampSelection: return Ids(kLampSelection);
    case TavraValueList::AbsorbanceUnit: return Ids(kAbsorbanceUnits);
    case TavraValueList::FanMode: return Ids(kFanModes);
    case TavraValueList::SoundBit: return Ids(kSoundBits);
    case TavraValueList::InputMode: return Ids(kInputModes);
    case TavraValueList::OutputMode: return Ids(kOutputModes);
    case TavraValueList::Channel: return Texts(kChannels);
    case TavraValueList::DisplaySelection: return Texts(kDisplaySelections);
    case TavraValueList::Brightness: return Texts(kBrightness);
    case TavraValueList::Precision: return Texts(kPrecisions);
    case TavraValueList::Ratio: return Texts(kRatios);
    }
    return ValueList{nullptr, nullptr, 0};
}

}  // namespace

bool GetTavraValueText(TavraValueList list, int index, CString& text) {
    text.Empty();
    const ValueList values = ListOf(list);
    // Tested before either table is touched: for SpeedMode, 2 is the last index accepted, and 3 or
    // -1 returns false with text already emptied.
    if (index < 0 || index >= values.count) return false;
    if (values.ids)
        text = LoadModuleString(values.ids[index]);
    else
        text = values.texts[index];
    return true;
}

CString TavraValueText(TavraValueList list, int index) {
    CString text;
    // Index 7 of Ratio, one past its last entry, comes back as the text 7.
    if (!GetTavraValueText(list, index, text)) text.Format(L"%d", index);
    return text;
}
