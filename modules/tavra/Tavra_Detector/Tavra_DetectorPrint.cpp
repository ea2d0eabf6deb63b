/*
 * Turns a Detector method into the rows of its printed report. FillTable gives the same common
 * method to three steps in turn, and their order is the order on paper: optical channels,
 * settings, analog outputs, with a spacer between them. Raw integers become text either through
 * the shared value lists or through a printf format that also scales them. Two things come from
 * the configuration and not from the method: the number of channel rows and the temperature unit
 * of the fan setting.
 */
#include "Tavra_DetectorPrint.h"

#include "TavraCommonDetectorMethod.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "TavraValueTexts.h"
#include "Units.h"
#include "print_ids.h"

namespace {

constexpr int kLetterWidth = 60;
constexpr int kValueWidth = 100;
// Takes the width's place in the empty cells at both ends of a table row; the framed cells between
// them use the positive widths above.
constexpr int kShare = -1;
using V = TavraValueList;

// The arguments go on to CString::Format, which does not check them against the format: each must
// have the type its placeholder expects, hence the int and unsigned casts at the calls.
template <class... A>
CString Formatted(LPCTSTR format, const A&... args) {
    CString text;
    text.Format(format, args...);
    return text;
}

// A value cell's text: ": " and the value.
CString Value(const CString& text) { return L": " + text; }

// Lamp preset and brightness count from 1; 0 is shown as the first entry.
int FromOne(int value) { return value > 1 ? value - 1 : 0; }

// The set sound bits' names joined by "+", "---" when none is set.
CString SoundText(BYTE flags) {
    CString text;
    // Only bits 0 to 3 are looked at: flags of 5 give the names of entries 0 and 2 joined by "+",
    // while 16 still gives "---".
    for (int bit = 0; bit < 4; ++bit) {
        if (!(flags & (1u << bit))) continue;
        if (!text.IsEmpty()) text += L"+";
        text += TavraValueText(V::SoundBit, bit);
    }
    return text.IsEmpty() ? CString(L"---") : text;
}

}  // namespace

CSubDeviceRWConfig* CTavra_DetectorPrint::GetSubDeviceRWConfig() {
    CTavraRWConfig* config = GetTavraRWConfig();
    // FanPair counts on the null given here without a configuration and then falls back to
    // Celsius.
    return config ? ChannelRecord(config->m_Tavra_DetectorConfig) : nullptr;
}

CSubDeviceROConfig* CTavra_DetectorPrint::GetSubDeviceROConfig() {
    CTavraROConfig* config = GetTavraROConfig();
    return config ? ChannelRecord(config->m_Tavra_DetectorConfig) : nullptr;
}

CTavraPrint::Checks CTavra_DetectorPrint::GetChecks() const {
    return Checks{L"Tavra_Detector\\CTavra_DetectorPrint", 84, 86, 91, 95};
}

void CTavra_DetectorPrint::FillTable(const CTavraCommonDetectorMethod& common) {
    AddChannelTable(common);
    AddSpacer();
    AddSettings(common);
    AddSpacer();
    AddAnalogOutputs(common);
}

void CTavra_DetectorPrint::AddChannelTable(const CTavraCommonDetectorMethod& common) {
    // The heading and the data rows below repeat the same cells and widths, so a column added or
    // resized in one must change in the other too.
    AddRow({{kShare, FORMAT_TEXT, L""},
            {kLetterWidth, FORMAT_FRAMED, Text(IDS_TAVRA_PRN_CHANNEL)},
            {kValueWidth, FORMAT_FRAMED, Text(IDS_TAVRA_PRN_SAMPLE_WL)},
            {kValueWidth, FORMAT_FRAMED, Text(IDS_TAVRA_PRN_SAMPLE_BW)},
            {kValueWidth, FORMAT_FRAMED, Text(IDS_TAVRA_PRN_REF_WL)},
            {kValueWidth, FORMAT_FRAMED, Text(IDS_TAVRA_PRN_REF_BW)},
            {kValueWidth, FORMAT_FRAMED, Text(IDS_TAVRA_PRN_REF_USE)},
            {kShare, FORMAT_TEXT, L""}});
    const long channels = GetTavraRWConfig()->m_nChannels;
    // With three configured channels the rows are A, B and C; with none the heading stands alone.
    for (int i = 0; i < channels && i < kMaxChannels; ++i) {
        const TAVRA_CHANNEL_PARS& c = common.m_ChannelPars[i];
        AddRow({{kShare, FORMAT_TEXT, L""},
                {kLetterWidth, FORMAT_FRAMED, Formatted(L"%c", L'A' + i)},
                {kValueWidth, FORMAT_FRAMED, Formatted(L"%u", unsigned(c.wSampleWL))},
                {kValueWidth, FORMAT_FRAMED, Formatted(L"%u", unsigned(c.wSampleBW))},
                {kValueWidth, FORMAT_FRAMED, Formatted(L"%u", unsigned(c.wRefWL))},
                {kValueWidth, FORMAT_FRAMED, Formatted(L"%u", unsigned(c.wRefBW))},
                {kValueWidth, FORMAT_FRAMED, Text(c.dwRefUse ? IDS_TAVRA_PRN_YES : IDS_TAVRA_PRN_NO)},
                {kShare, FORMAT_TEXT, L""}});
    }
}

// Picks the one setting that belongs to the current fan mode, so values kept for the other modes
// are not printed.
std::pair<CString, CString> CTavra_DetectorPrint::FanPair(const CTavraCommonDetectorMethod& common) {
    const TAVRA_CONFIG_PARS& p = common.m_ConfigPars;
    switch (p.nFanMode) {
    case 1:
        // Stored in thousandths of a volt: 12500 prints as "12.500 V".
        return {Text(IDS_TAVRA_PRN_FAN_VOLTAGE), Formatted(L": %.3lf V", p.wFanVoltage / 1000.0)};
    case 2:
        return {Text(IDS_TAVRA_PRN_FAN_SPEED), Formatted(L": %d RPM", int(p.wFanSpeed))};
    case 3: {
        // The method keeps tenths of a degree Celsius; the report shows the
        // channel's user unit.
        CSubDeviceRWConfig* channel = GetSubDeviceRWConfig();
        // The braces make the Celsius constant a long, the type the unit is kept in here.
        const long unit = channel ? channel->m_Units.m_nUnits[CUserUnits::TEMPERATURE] : long{CTemperature::tu_C};
        // A stored 355 is 35.5 degrees before conversion; the %.6lg below drops trailing zeros, so
        // 400 in Celsius prints as 40.
        const double value = KvoConvertTemperature(p.wIlluminatorTemp / 10.0, CTemperature::tu_C, unit);
        return {Text(IDS_TAVRA_PRN_ILLUM_TEMP), Formatted(L": %.6lg %s", value, KvoTemperatureUnitText(unit))};
    }
    default:
        // Any other mode has no setting of its own; the empty label and dashes still fill the
        // middle column, so the display selection stays in the third.
        return {CString(), CString(L": ---")};
    }
}

// Each AddPairs call is one line of up to three label and value pairs. The values come from the
// configuration record, the mode record and, for the lamps and the autozero, the common method
// itself.
void CTavra_DetectorPrint::AddSettings(const CTavraCommonDetectorMethod& common) {
    const TAVRA_CONFIG_PARS& p = common.m_ConfigPars;
    const TAVRA_MODE_PARS& m = common.m_ModePars;
    // These loaded labels are format strings, completed below with a number. This one and the
    // input label receive a single character, so their translations need a character placeholder.
    const CString mathLabel = Text(IDS_TAVRA_PRN_MATH_FUNCTION);
    const CString inputLabel = Text(IDS_TAVRA_PRN_DIG_INPUT_MODE);
    // Receives the strings "S1" and "S2", so its text needs a string placeholder, unlike the two
    // labels above.
    const CString thresholdLabel = Text(IDS_TAVRA_PRN_THRESHOLD);
    // The time constant is kept in milliseconds: 50 prints as "0.05 s", and anything under 5
    // rounds to "0.00 s". The empty third pair leaves that column blank.
    AddPairs({{Text(IDS_TAVRA_PRN_SAMPLING_RATE), Formatted(L": %d Hz", int(p.wChannelRate))},
              {Text(IDS_TAVRA_PRN_TIME_CONSTANT), Formatted(L": %.2lf s", p.wTimeConstant / 1000.0)},
              {CString(), CString()}});
    AddPairs({{Text(IDS_TAVRA_PRN_D2_LAMP), Value(TavraValueText(V::LampAction, common.m_nPriLamp))},
              {Text(IDS_TAVRA_PRN_W_LAMP), Value(TavraValueText(V::LampAction, common.m_nSecLamp))},
              {Text(IDS_TAVRA_PRN_START_AUTOZERO),
               Value(Text(common.m_bStartAutozero ? IDS_TAVRA_PRN_YES : IDS_TAVRA_PRN_NO))}});
    // The preset is shifted to the list's zero-based index: 3 looks up entry 2, and both 0 and 1
    // look up entry 0.
    AddPairs({{Text(IDS_TAVRA_PRN_PREHEAT_TIME), Formatted(L": %d s", int(p.wPreheatTime))},
              {Text(IDS_TAVRA_PRN_LAMP_TURN_MODE), Value(TavraValueText(V::OffOn, m.nLampTurnMode))},
              {Text(IDS_TAVRA_PRN_LAMP_PRESET), Value(TavraValueText(V::LampSelection, FromOne(p.nLampPreset)))}});
    AddPairs({{Text(IDS_TAVRA_PRN_SPEED_MODE), Value(TavraValueText(V::SpeedMode, m.wSpeedMode))},
              {Formatted(mathLabel, L'1'), Value(TavraValueText(V::MathFunction1, p.nMathFunction1))},
              {Formatted(mathLabel, L'2'), Value(TavraValueText(V::MathFunction2, p.nMathFunction2))}});
    AddPairs({{Text(IDS_TAVRA_PRN_LEAKAGE_USE), Value(TavraValueText(V::LeakageUse, p.nLeakageMode))},
              {Text(IDS_TAVRA_PRN_REMOTE_KEYLOCK), Value(TavraValueText(V::KeyLock, p.nRemoteKeyLock))},
              {Text(IDS_TAVRA_PRN_NEGATIVE_RANGE), Value(TavraValueText(V::NegativeRange, m.nNegativeRange))}});
    // Inputs are numbered from 1 on paper but from 0 in the array.
    AddPairs({{Formatted(inputLabel, L'1'), Value(TavraValueText(V::InputMode, p.nDigitalInputMode[0]))},
              {Formatted(inputLabel, L'2'), Value(TavraValueText(V::InputMode, p.nDigitalInputMode[1]))},
              {Formatted(Text(IDS_TAVRA_PRN_DIG_OUTPUT_MODE), L'1'),
               Value(TavraValueText(V::OutputMode, p.nDigitalOutputMode))}});
    AddPairs({{Text(IDS_TAVRA_PRN_COMPARED_CHANNEL), Value(TavraValueText(V::Channel, p.nDigitalOutputChannel))},
              {Formatted(thresholdLabel, L"S1"), Formatted(L": %d mAU", int(p.nThresholdS1))},
              {Formatted(thresholdLabel, L"S2"), Formatted(L": %d mAU", int(p.nThresholdS2))}});
    AddPairs({{Text(IDS_TAVRA_PRN_FAN_MODE), Value(TavraValueText(V::FanMode, p.nFanMode))},
              FanPair(common),
              {Text(IDS_TAVRA_PRN_DISPLAY_SELECTION), Value(TavraValueText(V::DisplaySelection, p.nDisplayChannel))}});
    AddPairs({{Text(IDS_TAVRA_PRN_BRIGHTNESS), Value(TavraValueText(V::Brightness, FromOne(p.nDisplayBrightness)))},
              {Text(IDS_TAVRA_PRN_ABS_UNIT), Value(TavraValueText(V::AbsorbanceUnit, p.nDisplayUnit))},
              {Text(IDS_TAVRA_PRN_ABS_PRECISION), Value(TavraValueText(V::Precision, p.nDisplayPrecision))}});
    AddPairs({{Text(IDS_TAVRA_PRN_SOUND_SETTINGS), Value(SoundText(p.nSoundFlags))}});
}

// Cells here hold the bare text, without the ": " that Value puts before the settings.
void CTavra_DetectorPrint::AddAnalogOutputs(const CTavraCommonDetectorMethod& common) {
    AddRow({{kShare, FORMAT_TEXT, L""},
            {kLetterWidth, FORMAT_FRAMED, Text(IDS_TAVRA_PRN_CHANNEL)},
            {kValueWidth, FORMAT_FRAMED, Text(IDS_TAVRA_PRN_AO_SELECTION)},
            {kValueWidth, FORMAT_FRAMED, Text(IDS_TAVRA_PRN_RATIO)},
            {kValueWidth, FORMAT_FRAMED, Text(IDS_TAVRA_PRN_OFFSET)},
            {kShare, FORMAT_TEXT, L""}});
    // All four outputs are listed, however many optical channels are configured.
    for (int k = 0; k < 4; ++k) {
        // The offset is kept in thousandths, so 1500 prints as "1.500".
        const TAVRA_ANALOG_OUTPUT& output = common.m_ConfigPars.AnalogOutput[k];
        AddRow({{kShare, FORMAT_TEXT, L""},
                {kLetterWidth, FORMAT_FRAMED, Formatted(L"%c", L'1' + k)},
                {kValueWidth, FORMAT_FRAMED, TavraValueText(V::Channel, output.nChannel)},
                {kValueWidth, FORMAT_FRAMED, TavraValueText(V::Ratio, output.nRatio)},
                {kValueWidth, FORMAT_FRAMED, Formatted(L"%.3lf", output.nOffset / 1000.0)},
                {kShare, FORMAT_TEXT, L""}});
    }
}
