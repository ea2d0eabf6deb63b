#include "TavraMethodAudit.h"

#include <iterator>

#include "TavraCommonDetectorMethod.h"
#include "Units.h"

namespace {

// Values are named from lists: string-table entries or fixed texts. A value
// past the end of its list is named by an empty text (the lists are also the
// pages' choices, so a stored method holds none).
struct NameList {
    const UINT* ids = nullptr;
    const wchar_t* const* texts = nullptr;
    int count = 0;

    CString Name(int index) const {
        CString text;
        if (index < 0 || index >= count) return text;
        if (ids) text.LoadString(ids[index]);
        else text = texts[index];
        return text;
    }
};

template <std::size_t N>
constexpr NameList Strings(const UINT (&ids)[N]) {
    return NameList{ids, nullptr, static_cast<int>(N)};
}
template <std::size_t N>
constexpr NameList Texts(const wchar_t* const (&texts)[N]) {
    return NameList{nullptr, texts, static_cast<int>(N)};
}

constexpr UINT kLampActions[] = {3801, 3802, 3803};
constexpr UINT kSpeedModes[] = {3804, 3805, 3806};
constexpr UINT kMath1[] = {3807, 3808, 3809, 3810, 3811, 3812, 3813, 3814};
constexpr UINT kMath2[] = {3815, 3816, 3817, 3818, 3819, 3820};
constexpr UINT kLeakage[] = {3771, 3821, 3822};
constexpr UINT kKeyLock[] = {3823, 3824, 3825};
constexpr UINT kNegativeRange[] = {3860, 3861, 3862};
constexpr UINT kLampPreset[] = {3826, 3827, 3828};
constexpr UINT kInputModes[] = {3844, 3845, 3846, 3847};
constexpr UINT kOutputModes[] = {3848, 3849, 3850, 3851, 3852, 3853, 3854, 3855, 3856, 3857};
constexpr UINT kFanModes[] = {3836, 3837, 3838, 3839};
constexpr UINT kDisplayUnits[] = {3833, 3834, 3835};
constexpr UINT kSoundFlags[] = {3840, 3841, 3842, 3843};

constexpr const wchar_t* kChannels[] = {L"A", L"B", L"C", L"D", L"E", L"F", L"G", L"H", L"M1", L"M2"};
constexpr const wchar_t* kDisplayChannels[] = {L"A",  L"B",  L"C",  L"D",  L"E",  L"F",
                                               L"G",  L"H",  L"M1", L"M2", L"Spectrum ABS", L"Spectrum INT"};
constexpr const wchar_t* kRatios[] = {L"0.2V/AU", L"0.5V/AU", L"1V/AU", L"2V/AU", L"5V/AU", L"10V/AU"};
constexpr const wchar_t* kBrightness[] = {L"1 (12.5%)", L"2 (25%)",   L"3 (37.5%)", L"4 (50%)",
                                          L"5 (62.5%)", L"6 (75%)", L"7 (87.5%)", L"8 (100%)"};
constexpr const wchar_t* kPrecisions[] = {L"1.235", L"1.2346", L"1.23457"};

constexpr UINT kYes = 3773;
constexpr UINT kNo = 3774;

// Lamp preset and brightness count from 1; 0 is shown as the first entry.
int FromOne(int value) { return value > 1 ? value - 1 : 0; }

class Writer {
public:
    explicit Writer(const TavraAuditSink& sink) : m_sink(sink) {}

    template <class... A>
    void Write(UINT id, const A&... args) {
        CString text;
        text.Format(id, args...);
        m_sink(id, text);
    }

    // An unsigned 16-bit value with its unit.
    template <class T>
    void Number(UINT id, T oldValue, T newValue, const wchar_t* unit) {
        if (oldValue != newValue) Write(id, static_cast<unsigned>(oldValue), static_cast<unsigned>(newValue), unit);
    }
    // A value stored in thousandths (ms, mV) written in whole units.
    template <class T>
    void Milli(UINT id, T oldValue, T newValue, const wchar_t* unit) {
        if (oldValue != newValue) Write(id, oldValue / 1000.0, newValue / 1000.0, unit);
    }
    void YesNo(UINT id, bool oldValue, bool newValue) {
        if (oldValue != newValue) Write(id, YesNoText(oldValue).GetString(), YesNoText(newValue).GetString());
    }
    void Named(UINT id, const NameList& list, int oldIndex, int newIndex) {
        if (oldIndex != newIndex) Write(id, list.Name(oldIndex).GetString(), list.Name(newIndex).GetString());
    }
    // The same with a leading argument naming which setting of several.
    template <class P>
    void Named(UINT id, P which, const NameList& list, int oldIndex, int newIndex) {
        if (oldIndex != newIndex) Write(id, which, list.Name(oldIndex).GetString(), list.Name(newIndex).GetString());
    }

private:
    static CString YesNoText(bool value) {
        CString text;
        text.LoadString(value ? kYes : kNo);
        return text;
    }

    const TavraAuditSink& m_sink;
};

}  // namespace

void AuditDetectorMethodChange(const CTavraCommonDetectorMethod& oldMethod,
                               const CTavraCommonDetectorMethod& newMethod, const CUserUnits* units,
                               const TavraAuditSink& sink) {
    Writer w(sink);
    const TAVRA_CONFIG_PARS& o = oldMethod.m_ConfigPars;
    const TAVRA_CONFIG_PARS& n = newMethod.m_ConfigPars;

    w.Number(3600, o.wChannelRate, n.wChannelRate, L"Hz");
    w.Milli(3601, o.wTimeConstant, n.wTimeConstant, L"s");
    for (int i = 0; i < TAVRA_CHANNEL_COUNT; ++i) {
        const TAVRA_CHANNEL_PARS& oc = oldMethod.m_ChannelPars[i];
        const TAVRA_CHANNEL_PARS& nc = newMethod.m_ChannelPars[i];
        const wchar_t letter = static_cast<wchar_t>(L'A' + i);
        if (oc.wSampleWL != nc.wSampleWL) w.Write(3602, letter, unsigned{oc.wSampleWL}, unsigned{nc.wSampleWL}, L"nm");
        if (oc.wSampleBW != nc.wSampleBW) w.Write(3603, letter, unsigned{oc.wSampleBW}, unsigned{nc.wSampleBW}, L"nm");
        if (oc.wRefWL != nc.wRefWL) w.Write(3604, letter, unsigned{oc.wRefWL}, unsigned{nc.wRefWL}, L"nm");
        if (oc.wRefBW != nc.wRefBW) w.Write(3605, letter, unsigned{oc.wRefBW}, unsigned{nc.wRefBW}, L"nm");
        if ((oc.dwRefUse != 0) != (nc.dwRefUse != 0)) {
            CString oldText, newText;
            oldText.LoadString(oc.dwRefUse ? kYes : kNo);
            newText.LoadString(nc.dwRefUse ? kYes : kNo);
            w.Write(3606, letter, oldText.GetString(), newText.GetString());
        }
    }
    w.YesNo(3607, oldMethod.m_bStartAutozero, newMethod.m_bStartAutozero);
    w.Named(3608, Strings(kLampActions), oldMethod.m_nPriLamp, newMethod.m_nPriLamp);
    w.Named(3609, Strings(kLampActions), oldMethod.m_nSecLamp, newMethod.m_nSecLamp);
    w.Named(3610, Strings(kSpeedModes), oldMethod.m_ModePars.wSpeedMode, newMethod.m_ModePars.wSpeedMode);
    w.Named(3611, L"1", Strings(kMath1), o.nMathFunction1, n.nMathFunction1);
    w.Named(3611, L"2", Strings(kMath2), o.nMathFunction2, n.nMathFunction2);
    w.Named(3612, Strings(kLeakage), o.nLeakageMode, n.nLeakageMode);
    w.Named(3613, Strings(kKeyLock), o.nRemoteKeyLock, n.nRemoteKeyLock);
    w.Named(3614, Strings(kNegativeRange), oldMethod.m_ModePars.nNegativeRange, newMethod.m_ModePars.nNegativeRange);
    w.Number(3615, o.wPreheatTime, n.wPreheatTime, L"s");
    w.YesNo(3616, oldMethod.m_ModePars.nLampTurnMode != 0, newMethod.m_ModePars.nLampTurnMode != 0);
    w.Named(3617, Strings(kLampPreset), FromOne(o.nLampPreset), FromOne(n.nLampPreset));
    w.Named(3618, L'1', Strings(kInputModes), o.nDigitalInputMode[0], n.nDigitalInputMode[0]);
    w.Named(3618, L'2', Strings(kInputModes), o.nDigitalInputMode[1], n.nDigitalInputMode[1]);
    w.Named(3619, L'1', Texts(kChannels), o.nDigitalOutputChannel, n.nDigitalOutputChannel);
    w.Named(3620, L'1', Strings(kOutputModes), o.nDigitalOutputMode, n.nDigitalOutputMode);
    if (o.nThresholdS1 != n.nThresholdS1) w.Write(3621, L"S1", int{o.nThresholdS1}, int{n.nThresholdS1}, L"mAU");
    if (o.nThresholdS2 != n.nThresholdS2) w.Write(3621, L"S2", int{o.nThresholdS2}, int{n.nThresholdS2}, L"mAU");
    for (int i = 0; i < 4; ++i) {
        const TAVRA_ANALOG_OUTPUT& oa = o.AnalogOutput[i];
        const TAVRA_ANALOG_OUTPUT& na = n.AnalogOutput[i];
        const wchar_t number = static_cast<wchar_t>(L'1' + i);
        w.Named(3622, number, Texts(kChannels), oa.nChannel, na.nChannel);
        w.Named(3623, number, Texts(kRatios), oa.nRatio, na.nRatio);
        if (oa.nOffset != na.nOffset) w.Write(3624, number, oa.nOffset / 1000.0, na.nOffset / 1000.0, L"V");
    }
    w.Named(3625, Strings(kFanModes), o.nFanMode, n.nFanMode);
    w.Milli(3626, o.wFanVoltage, n.wFanVoltage, L"V");
    if (o.wFanSpeed != n.wFanSpeed) w.Write(3627, unsigned{o.wFanSpeed}, unsigned{n.wFanSpeed}, L"RPM");
    if (o.wIlluminatorTemp != n.wIlluminatorTemp) {
        CString unit;
        KvoUserUnitText(unit, units, KVO_QUANTITY_TEMPERATURE);
        w.Write(3628, KvoConvertToUserUnit(o.wIlluminatorTemp / 10.0, KVO_QUANTITY_TEMPERATURE, units),
                KvoConvertToUserUnit(n.wIlluminatorTemp / 10.0, KVO_QUANTITY_TEMPERATURE, units), unit.GetString());
    }
    w.Named(3629, Texts(kDisplayChannels), o.nDisplayChannel, n.nDisplayChannel);
    w.Named(3630, Texts(kBrightness), FromOne(o.nDisplayBrightness), FromOne(n.nDisplayBrightness));
    w.Named(3631, Strings(kDisplayUnits), o.nDisplayUnit, n.nDisplayUnit);
    w.Named(3632, Texts(kPrecisions), o.nDisplayPrecision, n.nDisplayPrecision);
    for (int bit = 0; bit < static_cast<int>(std::size(kSoundFlags)); ++bit) {
        const bool was = (o.nSoundFlags >> bit) & 1;
        const bool is = (n.nSoundFlags >> bit) & 1;
        if (was != is) w.Write(is ? 3633 : 3634, Strings(kSoundFlags).Name(bit).GetString());
    }
}

void AuditMathDetectorMethodChange(const CCommonDetectorMethod& oldMethod, const CCommonDetectorMethod& newMethod,
                                   const TavraAuditSink& sink) {
    if (oldMethod.m_dRate != newMethod.m_dRate)
        Writer(sink).Write(3022, oldMethod.m_dRate, newMethod.m_dRate, L"Hz");
}
