/*
 * Compares two versions of a detector method field by field and reports the differences to a sink,
 * each as a string id with its finished text. Writer words and sends an entry, and its helpers
 * also compare; where an entry needs other arguments, the audit function compares by itself.
 * Entries follow the order of the calls, and equal values produce none. Arguments must match the
 * format string of their id in number and type, because they pass through a variadic Format.
 */
#include "TavraMethodAudit.h"

#include "TavraCommonDetectorMethod.h"
#include "TavraValueTexts.h"
#include "Units.h"

namespace {

// Values are named by the lists the pages offer; a value outside its list is
// named by an empty text.
CString Name(TavraValueList list, int index) {
    CString text;
    GetTavraValueText(list, index, text);
    return text;
}

constexpr UINT kYes = 3773;
constexpr UINT kNo = 3774;
constexpr int kSoundBitCount = 4;

// Lamp preset and brightness count from 1; 0 is shown as the first entry.
int FromOne(int value) { return value > 1 ? value - 1 : 0; }

class Writer {
public:
    // Only a reference to the sink is kept, so the sink must outlive the Writer.
    explicit Writer(const TavraAuditSink& sink) : m_sink(sink) {}

    template <class... A>
    void Write(UINT id, const A&... args) {
        CString text;
        // The format string is loaded by id, so the same number selects the wording and labels the
        // entry for the sink.
        text.Format(id, args...);
        m_sink(id, text);
    }

    // An unsigned 16-bit value with its unit.
    template <class T>
    void Number(UINT id, T oldValue, T newValue, const wchar_t* unit) {
        // The casts give the variadic call one fixed argument type, whatever T is.
        if (oldValue != newValue) Write(id, static_cast<unsigned>(oldValue), static_cast<unsigned>(newValue), unit);
    }
    // A value stored in thousandths (ms, mV) written in whole units.
    template <class T>
    void Milli(UINT id, T oldValue, T newValue, const wchar_t* unit) {
        // Dividing by 1000.0 makes the arguments doubles: a change from 1500 to 2000 is passed as
        // 1.5 and 2.0.
        if (oldValue != newValue) Write(id, oldValue / 1000.0, newValue / 1000.0, unit);
    }
    void YesNo(UINT id, bool oldValue, bool newValue) {
        if (oldValue != newValue) Write(id, YesNoText(oldValue).GetString(), YesNoText(newValue).GetString());
    }
    void Named(UINT id, TavraValueList list, int oldIndex, int newIndex) {
        // The indexes are compared, not the names, so a change between two values outside the list
        // is still written, with both names empty. The temporary strings live until Write returns,
        // which keeps the GetString pointers valid.
        if (oldIndex != newIndex) Write(id, Name(list, oldIndex).GetString(), Name(list, newIndex).GetString());
    }
    // The same with a leading argument naming which setting of several.
    template <class P>
    void Named(UINT id, P which, TavraValueList list, int oldIndex, int newIndex) {
        if (oldIndex != newIndex) Write(id, which, Name(list, oldIndex).GetString(), Name(list, newIndex).GetString());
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

// Of all the entries only the illuminator temperature depends on units; the method editor passes
// null when it has no configuration record.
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
        // Compared as yes or no: going from 1 to 2 writes nothing, while 0 to 1 is written.
        if ((oc.dwRefUse != 0) != (nc.dwRefUse != 0)) {
            CString oldText, newText;
            oldText.LoadString(oc.dwRefUse ? kYes : kNo);
            newText.LoadString(nc.dwRefUse ? kYes : kNo);
            w.Write(3606, letter, oldText.GetString(), newText.GetString());
        }
    }
    w.YesNo(3607, oldMethod.m_bStartAutozero, newMethod.m_bStartAutozero);
    w.Named(3608, TavraValueList::LampAction, oldMethod.m_nPriLamp, newMethod.m_nPriLamp);
    w.Named(3609, TavraValueList::LampAction, oldMethod.m_nSecLamp, newMethod.m_nSecLamp);
    w.Named(3610, TavraValueList::SpeedMode, oldMethod.m_ModePars.wSpeedMode, newMethod.m_ModePars.wSpeedMode);
    // The leading number is a wide string here but a single wide character for the digital and
    // analog settings below; each has to fit the format text of its own id.
    w.Named(3611, L"1", TavraValueList::MathFunction1, o.nMathFunction1, n.nMathFunction1);
    w.Named(3611, L"2", TavraValueList::MathFunction2, o.nMathFunction2, n.nMathFunction2);
    w.Named(3612, TavraValueList::LeakageUse, o.nLeakageMode, n.nLeakageMode);
    w.Named(3613, TavraValueList::KeyLock, o.nRemoteKeyLock, n.nRemoteKeyLock);
    w.Named(3614, TavraValueList::NegativeRange, oldMethod.m_ModePars.nNegativeRange, newMethod.m_ModePars.nNegativeRange);
    w.Number(3615, o.wPreheatTime, n.wPreheatTime, L"s");
    w.YesNo(3616, oldMethod.m_ModePars.nLampTurnMode != 0, newMethod.m_ModePars.nLampTurnMode != 0);
    // FromOne is applied before the comparison, so presets 0 and 1 both become index 0 and a
    // change between them writes nothing; 1 to 3 is named as the first entry to the third.
    w.Named(3617, TavraValueList::LampSelection, FromOne(o.nLampPreset), FromOne(n.nLampPreset));
    w.Named(3618, L'1', TavraValueList::InputMode, o.nDigitalInputMode[0], n.nDigitalInputMode[0]);
    w.Named(3618, L'2', TavraValueList::InputMode, o.nDigitalInputMode[1], n.nDigitalInputMode[1]);
    w.Named(3619, L'1', TavraValueList::Channel, o.nDigitalOutputChannel, n.nDigitalOutputChannel);
    w.Named(3620, L'1', TavraValueList::OutputMode, o.nDigitalOutputMode, n.nDigitalOutputMode);
    if (o.nThresholdS1 != n.nThresholdS1) w.Write(3621, L"S1", int{o.nThresholdS1}, int{n.nThresholdS1}, L"mAU");
    if (o.nThresholdS2 != n.nThresholdS2) w.Write(3621, L"S2", int{o.nThresholdS2}, int{n.nThresholdS2}, L"mAU");
    for (int i = 0; i < 4; ++i) {
        const TAVRA_ANALOG_OUTPUT& oa = o.AnalogOutput[i];
        const TAVRA_ANALOG_OUTPUT& na = n.AnalogOutput[i];
        const wchar_t number = static_cast<wchar_t>(L'1' + i);
        w.Named(3622, number, TavraValueList::Channel, oa.nChannel, na.nChannel);
        w.Named(3623, number, TavraValueList::Ratio, oa.nRatio, na.nRatio);
        if (oa.nOffset != na.nOffset) w.Write(3624, number, oa.nOffset / 1000.0, na.nOffset / 1000.0, L"V");
    }
    w.Named(3625, TavraValueList::FanMode, o.nFanMode, n.nFanMode);
    w.Milli(3626, o.wFanVoltage, n.wFanVoltage, L"V");
    if (o.wFanSpeed != n.wFanSpeed) w.Write(3627, unsigned{o.wFanSpeed}, unsigned{n.wFanSpeed}, L"RPM");
    // The stored value is in tenths: 355 becomes 35.5 before conversion to the user's unit. The
    // stored numbers are what is compared, so whether an entry is written does not depend on the
    // unit.
    if (o.wIlluminatorTemp != n.wIlluminatorTemp) {
        CString unit;
        KvoUserUnitText(unit, units, KVO_QUANTITY_TEMPERATURE);
        w.Write(3628, KvoConvertToUserUnit(o.wIlluminatorTemp / 10.0, KVO_QUANTITY_TEMPERATURE, units),
                KvoConvertToUserUnit(n.wIlluminatorTemp / 10.0, KVO_QUANTITY_TEMPERATURE, units), unit.GetString());
    }
    w.Named(3629, TavraValueList::DisplaySelection, o.nDisplayChannel, n.nDisplayChannel);
    // A brightness of 8 becomes index 7, the last entry of the list; 0 and 1 share index 0.
    w.Named(3630, TavraValueList::Brightness, FromOne(o.nDisplayBrightness), FromOne(n.nDisplayBrightness));
    w.Named(3631, TavraValueList::AbsorbanceUnit, o.nDisplayUnit, n.nDisplayUnit);
    w.Named(3632, TavraValueList::Precision, o.nDisplayPrecision, n.nDisplayPrecision);
    // Each of the four bits gets its own entry: going from 5 to 6 clears bit 0 (id 3634) and sets
    // bit 1 (id 3633), while bit 2 stays silent. Higher bits are not looked at.
    for (int bit = 0; bit < kSoundBitCount; ++bit) {
        const bool was = (o.nSoundFlags >> bit) & 1;
        const bool is = (n.nSoundFlags >> bit) & 1;
        if (was != is) w.Write(is ? 3633 : 3634, Name(TavraValueList::SoundBit, bit).GetString());
    }
}

void AuditMathDetectorMethodChange(const CCommonDetectorMethod& oldMethod, const CCommonDetectorMethod& newMethod,
                                   const TavraAuditSink& sink) {
    // m_dRate is the one setting compared, as exact doubles; the temporary Writer lives just for
    // this one entry.
    if (oldMethod.m_dRate != newMethod.m_dRate)
        Writer(sink).Write(3022, oldMethod.m_dRate, newMethod.m_dRate, L"Hz");
}
