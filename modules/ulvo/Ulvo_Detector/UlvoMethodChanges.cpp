/*
 * Compares two versions of a detector method setting by setting and passes the sink one finished
 * line of text for each difference it finds. The entry function wraps the sink in a writer, which
 * loads the line's template by id, fills in the old and new values and calls the sink at once, so
 * lines arrive in the order of the comparisons here. Choices and flags are compared inside the
 * writer; numbers are compared before it is called, since they need a tolerance or a unit.
 */
#include "UlvoMethodChanges.h"

#include <algorithm>
#include <cmath>

#include "UlvoCommonDetectorMethod.h"
#include "UlvoMethodValues.h"
#include "UlvoTexts.h"
#include "Ulvo_DetectorSpecificMethod.h"
#include "Units.h"
#include "ulvo_audit_ids.h"
#include "ulvo_texts.h"

namespace {

// Keeps floating-point noise out of the log: 254.0 against 254.0000001 counts as equal, a
// difference of 0.01 is reported.
constexpr double kUlvoAuditTolerance = 1e-6;
constexpr int kUlvoAuditBeepBits = 4;

bool UlvoAuditDiffers(double a, double b) { return std::fabs(a - b) >= kUlvoAuditTolerance; }

// A choice value's text; one outside its list shows its number, so the log
// never names a setting the method does not hold.
CString UlvoAuditChoice(UlvoValueList list, long value) {
    CString text = UlvoValueText(list, static_cast<int>(value));
    if (text.IsEmpty()) text.Format(L"%ld", value);
    return text;
}

CString UlvoAuditYesNo(bool value) { return LoadUlvoString(value ? IDS_ULVO_YES : IDS_ULVO_NO); }

// Holds the sink by reference only, so a writer must not outlive the sink it was built on; here it
// lives for one comparison run.
class UlvoChangeWriter {
public:
    explicit UlvoChangeWriter(const UlvoMethodChangeSink& sink) : m_sink(sink) {}

    // The arguments go into a printf-style template from the string table, so their number, order
    // and types must match that string's placeholders; change the two together. Texts are passed
    // as GetString() pointers, which stay valid because the temporaries behind them live until the
    // whole call has ended.
    template <class... A>
    void Write(UINT id, const A&... args) {
        CString text;
        text.Format(LoadUlvoString(id).GetString(), args...);
        m_sink(id, text);
    }
    void Choice(UINT id, UlvoValueList list, long from, long to) {
        // The stored values are compared, not their texts, so two settings that happened to share
        // a text would still give a line.
        if (from != to) Write(id, UlvoAuditChoice(list, from).GetString(), UlvoAuditChoice(list, to).GetString());
    }
    void Flag(UINT id, bool from, bool to) {
        if (from != to) Write(id, UlvoAuditYesNo(from).GetString(), UlvoAuditYesNo(to).GetString());
    }

private:
    const UlvoMethodChangeSink& m_sink;
};

// Rows are compared by position, not matched by time. Inserting (2; 260) between (0; 254) and (5;
// 280) therefore reports row 2 as changed from (5; 280) to (2; 260) and row 3 as added, not one
// inserted row.
void RecordUlvoProgramChanges(const CWLTable& from, const CWLTable& to, UlvoChangeWriter& w) {
    const int oldCount = from.GetCount();
    const int newCount = to.GetCount();
    for (int i = 0; i < std::max(oldCount, newCount); ++i) {
        // The loop runs to the longer table's count, so GetRow is also asked for rows past the end
        // of the shorter one and must return a usable row there; the text made from such a row is
        // not written.
        const CWLItem& was = from.GetRow(i);
        const CWLItem& is = to.GetRow(i);
        const CString wasText = FormatUlvoWLRow(was.m_dTime, was.m_dWavelength);
        const CString isText = FormatUlvoWLRow(is.m_dTime, is.m_dWavelength);
        if (i < oldCount && i < newCount) {
            // Row numbers in the log start at 1.
            if (!(was == is)) w.Write(IDS_ULVO_CHG_WL_ROW_CHANGED, i + 1, wasText.GetString(), isText.GetString());
        } else if (i < newCount) {
            w.Write(IDS_ULVO_CHG_WL_ROW_ADDED, i + 1, isText.GetString());
        } else {
            w.Write(IDS_ULVO_CHG_WL_ROW_REMOVED, i + 1, wasText.GetString());
        }
    }
}

}  // namespace

CString FormatUlvoWLRow(double minutes, double wavelength) {
    CString text;
    // Gives for example "(2.50 min; 254 nm)".
    text.Format(L"(%.2lf min; %.0lf nm)", minutes, wavelength);
    return text;
}

void RecordUlvoMethodChanges(const UlvoAuditedMethod& from, const UlvoAuditedMethod& to, long temperatureUnit,
                             const UlvoMethodChangeSink& sink) {
    using V = UlvoValueList;
    UlvoChangeWriter w(sink);
    const CUlvoCommonDetectorMethod& a = from.common;
    const CUlvoCommonDetectorMethod& b = to.common;
    // The wavelength is the one setting taken from the specific part of the method; the
    // comparisons after it use the common part.
    if (UlvoAuditDiffers(from.specific.m_dWavelength, to.specific.m_dWavelength))
        w.Write(IDS_ULVO_CHG_WAVELENGTH, from.specific.m_dWavelength, to.specific.m_dWavelength, L"nm");
    w.Choice(IDS_ULVO_CHG_PRI_LAMP, V::Lamp, a.m_nPriLamp, b.m_nPriLamp);
    w.Choice(IDS_ULVO_CHG_SEC_LAMP, V::Lamp, a.m_nSecLamp, b.m_nSecLamp);
    if (UlvoAuditDiffers(a.m_dRate, b.m_dRate)) w.Write(IDS_ULVO_CHG_RATE, a.m_dRate, b.m_dRate, L"Hz");
    if (UlvoAuditDiffers(a.m_dTimeConst, b.m_dTimeConst))
        w.Write(IDS_ULVO_CHG_TIME_CONST, a.m_dTimeConst, b.m_dTimeConst, L"s");
    // Both thresholds share one template; the letter tells the reader which of them changed.
    if (a.m_nThresholdA != b.m_nThresholdA)
        w.Write(IDS_ULVO_CHG_THRESHOLD, L'A', int(a.m_nThresholdA), int(b.m_nThresholdA));
    if (a.m_nThresholdB != b.m_nThresholdB)
        w.Write(IDS_ULVO_CHG_THRESHOLD, L'B', int(a.m_nThresholdB), int(b.m_nThresholdB));
    if (a.m_nLampsPreheatTime != b.m_nLampsPreheatTime)
        w.Write(IDS_ULVO_CHG_PREHEAT, int(a.m_nLampsPreheatTime), int(b.m_nLampsPreheatTime), L"s");
    w.Choice(IDS_ULVO_CHG_LAMP_USE, V::LampUse, a.m_nLampUse, b.m_nLampUse);
    w.Choice(IDS_ULVO_CHG_LAMP_TURN_MODE, V::OnOff, a.m_nLampsTurnMode, b.m_nLampsTurnMode);
    w.Choice(IDS_ULVO_CHG_OPT_FILTER, V::OptFilterUse, a.m_nOptFilterUse, b.m_nOptFilterUse);
    w.Choice(IDS_ULVO_CHG_BRIGHTNESS, V::Brightness, a.m_nBrightness, b.m_nBrightness);
    w.Choice(IDS_ULVO_CHG_ABS_UNITS, V::AbsUnits, a.m_nAbsUnits, b.m_nAbsUnits);
    w.Choice(IDS_ULVO_CHG_ABS_PRECISION, V::AbsPrecision, a.m_nAbsPrecision, b.m_nAbsPrecision);
    w.Choice(IDS_ULVO_CHG_FAN_MODE, V::FanMode, a.m_nFanMode, b.m_nFanMode);
    if (a.m_nFanSpeed != b.m_nFanSpeed) w.Write(IDS_ULVO_CHG_FAN_SPEED, int(a.m_nFanSpeed), int(b.m_nFanSpeed), L"RPM");
    if (UlvoAuditDiffers(a.m_dFanVoltage, b.m_dFanVoltage))
        w.Write(IDS_ULVO_CHG_FAN_VOLTAGE, a.m_dFanVoltage, b.m_dFanVoltage, L"V");
    // Compared in the stored unit, Celsius, and converted only for display, so the chosen unit
    // cannot decide whether a line appears.
    if (UlvoAuditDiffers(a.m_dIlluminatorTemper, b.m_dIlluminatorTemper)) {
        // A unit of 0 means none was chosen and falls back to Celsius.
        const long unit = temperatureUnit == 0 ? long{CTemperature::tu_C} : temperatureUnit;
        w.Write(IDS_ULVO_CHG_ILLUM_TEMPER, KvoConvertTemperature(a.m_dIlluminatorTemper, CTemperature::tu_C, unit),
                KvoConvertTemperature(b.m_dIlluminatorTemper, CTemperature::tu_C, unit),
                KvoTemperatureUnitText(unit).GetString());
    }
    w.Choice(IDS_ULVO_CHG_A_RANGE, V::ARange, a.m_nARange, b.m_nARange);
    w.Choice(IDS_ULVO_CHG_A_RATIO, V::ARatio, a.m_nARatio, b.m_nARatio);
    if (a.m_nAOffset != b.m_nAOffset) w.Write(IDS_ULVO_CHG_A_OFFSET, int(a.m_nAOffset), int(b.m_nAOffset), L"mV");
    // Each beep bit gets its own line. Going from mask 0101 to 0110 writes two: bit 0 cleared and
    // bit 1 set; bit 2 is set in both and stays silent.
    for (int bit = 0; bit < kUlvoAuditBeepBits; ++bit) {
        const bool was = (a.m_nBeepMask >> bit) & 1;
        const bool is = (b.m_nBeepMask >> bit) & 1;
        if (was != is)
            w.Write(is ? IDS_ULVO_CHG_BEEP_SET : IDS_ULVO_CHG_BEEP_CLEARED,
                    UlvoValueText(V::BeepBits, bit).GetString());
    }
    w.Choice(IDS_ULVO_CHG_LEAK_MODE, V::LeakMode, a.m_nLeakMode, b.m_nLeakMode);
    w.Choice(IDS_ULVO_CHG_KEY_LOCK, V::KeyLock, a.m_nKeyLock, b.m_nKeyLock);
    w.Choice(IDS_ULVO_CHG_NEGATIVE_RANGE, V::NegativeRange, a.m_nNegativeRange, b.m_nNegativeRange);
    // Not done through Choice, because that would look up every value in the list of digital input
    // modes and could name a mode for an analog value; only 0 may take its text from there.
    if (a.m_nAInCfg != b.m_nAInCfg) {
        // The analog input knows one setting, "None", the first of the input modes.
        auto text = [](long value) {
            if (value == 0) return UlvoAuditChoice(V::DInCfg, 0);
            CString number;
            number.Format(L"%ld", value);
            return number;
        };
        w.Write(IDS_ULVO_CHG_AIN_CFG, text(a.m_nAInCfg).GetString(), text(b.m_nAInCfg).GetString());
    }
    // The two digital inputs share one template, with the input's number as first argument.
    if (a.m_nDIn1Cfg != b.m_nDIn1Cfg)
        w.Write(IDS_ULVO_CHG_DIN_CFG, 1, UlvoAuditChoice(V::DInCfg, a.m_nDIn1Cfg).GetString(),
                UlvoAuditChoice(V::DInCfg, b.m_nDIn1Cfg).GetString());
    if (a.m_nDIn2Cfg != b.m_nDIn2Cfg)
        w.Write(IDS_ULVO_CHG_DIN_CFG, 2, UlvoAuditChoice(V::DInCfg, a.m_nDIn2Cfg).GetString(),
                UlvoAuditChoice(V::DInCfg, b.m_nDIn2Cfg).GetString());
    w.Choice(IDS_ULVO_CHG_DOUT_CFG, V::DOutCfg, a.m_nDOutCfg, b.m_nDOutCfg);
    w.Flag(IDS_ULVO_CHG_START_AUTOZERO, a.m_bStartAutozero, b.m_bStartAutozero);
    RecordUlvoProgramChanges(a.m_WLTable, b.m_WLTable, w);
    w.Flag(IDS_ULVO_CHG_WL_CHG_AUTOZERO, a.m_bWlChgAutozero, b.m_bWlChgAutozero);
}
