/*
 * Turns a detector method into the rows of a printed table. PreparePrinting first collects
 * everything the report needs and gives up before a table exists if a required part is missing. It
 * then makes the table and adds the title row, the settings and, if the method has one, the
 * wavelength program. Values are turned to text by the small helpers at the top, most of which put
 * ": " in front so that a value cell follows its label cell. The configuration getters look the
 * records up anew on each call, so no pointer is kept between prints.
 */
#include "Ulvo_DetectorPrint.h"

#include "UlvoCommonDetectorMethod.h"
#include "UlvoMethodValues.h"
#include "UlvoROConfig.h"
#include "UlvoRWConfig.h"
#include "UlvoTexts.h"
#include "Ulvo_DetectorSpecificMethod.h"
#include "Units.h"
#include "kvobase.h"
#include "ulvo_audit_ids.h"
#include "ulvo_print_ids.h"
#include "ulvo_texts.h"

namespace {

constexpr int kUlvoTitleKey = 10000;
constexpr int kUlvoShare = -1;
// The beeper mask is read from bit 0 to bit 3; higher bits do not reach the report.
constexpr int kUlvoBeepBits = 4;
using UV = UlvoValueList;

// The arguments go unchecked into a printf-style format, so each must already have the type its
// conversion expects. That is why callers cast long fields to int for %d and pass GetString() for
// text.
template <class... A>
CString UlvoFormatted(LPCTSTR format, const A&... args) {
    CString text;
    text.Format(format, args...);
    return text;
}

CString UlvoText(UINT id) { return LoadUlvoString(id); }

// ": " and the value's text; a value outside its list shows its number.
CString UlvoChoiceValue(UV list, long value) {
    // An empty text is taken as the sign that the list has no such entry: a stored 7 without a
    // text prints as ": 7", so an unknown setting still shows in the report.
    const CString text = UlvoValueText(list, static_cast<int>(value));
    return text.IsEmpty() ? UlvoFormatted(L": %ld", value) : L": " + text;
}

CString UlvoYesNoValue(bool value) { return L": " + UlvoText(value ? IDS_ULVO_YES : IDS_ULVO_NO); }

// The set beeper bits' names joined by "+", "---" when none is set.
CString UlvoSoundValue(long mask) {
    CString names;
    // Mask 5 joins the names of bits 0 and 2 with one "+"; mask 16 has none of the four bits and
    // counts as nothing set.
    for (int bit = 0; bit < kUlvoBeepBits; ++bit) {
        if (!(mask & (1L << bit))) continue;
        if (!names.IsEmpty()) names += L"+";
        names += UlvoValueText(UV::BeepBits, bit);
    }
    return names.IsEmpty() ? CString(L"---") : L": " + names;
}

}  // namespace

// The cast gives null both without a configuration and for one of another type, so callers need a
// single test for the two cases.
CUlvoRWConfig* CUlvo_DetectorPrint::GetUlvoRWConfig() const { return dynamic_cast<CUlvoRWConfig*>(GetRWConfig()); }

CUlvoROConfig* CUlvo_DetectorPrint::GetUlvoROConfig() const { return dynamic_cast<CUlvoROConfig*>(GetROConfig()); }

CSubDeviceRWConfig* CUlvo_DetectorPrint::GetSubDeviceRWConfig() {
    CUlvoRWConfig* config = GetUlvoRWConfig();
    return config ? ChannelRecord(config->m_Ulvo_DetectorConfig) : nullptr;
}

CSubDeviceROConfig* CUlvo_DetectorPrint::GetSubDeviceROConfig() {
    CUlvoROConfig* config = GetUlvoROConfig();
    return config ? ChannelRecord(config->m_Ulvo_DetectorConfig) : nullptr;
}

void CUlvo_DetectorPrint::GetTitle(CString& title) {
    title.Empty();
    CString text;
    // A lookup that succeeds with an empty text counts as no name, so the title falls back to the
    // model name in both cases.
    if (GetPrintText(kUlvoTitleKey, text) && !text.IsEmpty()) title = text;
    if (title.IsEmpty()) title = UlvoText(IDS_ULVO_MODEL_NAME);
}

bool CUlvo_DetectorPrint::PreparePrinting(CPrintInfo* pInfo) {
    // The base class decides first; nothing of the method is looked up for a print it refuses or
    // with method printing switched off.
    if (!CSDKTablePrint::PreparePrinting(pInfo) || !m_bPrintMethod) return false;
    CSubDeviceRWConfig* detector = GetSubDeviceRWConfig();
    if (!detector) {
        KvoAssertFailed(kSource, 90, L"pSC");
        return false;
    }
    if (!GetUlvoRWConfig()) {
        KvoAssertFailed(kSource, 92, L"pRW");
        return false;
    }
    CBasePoolMethod* method = GetPrintSource();
    // A missing print source ends the print without an assertion, unlike the missing parts around
    // it.
    if (!method) return false;
    auto* common = dynamic_cast<CUlvoCommonDetectorMethod*>(method->GetCommon());
    if (!common) {
        KvoAssertFailed(kSource, 97, L"pC");
        return false;
    }
    auto* specific = dynamic_cast<CUlvo_DetectorSpecificMethod*>(method->GetSpecific());
    if (!specific) {
        KvoAssertFailed(kSource, 99, L"pS");
        return false;
    }
    // The table is made only after every required part is found, so none of the failures above
    // leaves a partly filled one behind. It must exist before the first AddRow.
    if (!MakeTable(kSource, 102)) return false;
    CString title;
    GetTitle(title);
    const CUlvoROConfig* ro = GetUlvoROConfig();
    const CString serial = ro ? ro->GetSerialNumber() : CString();
    const CString label = detector->m_strName;
    // The title text is itself a format and must take three strings in this order: title, detector
    // name, serial number. A translated text has to keep that order.
    AddRow({CPrintGridCell(kUlvoShare, FORMAT_TITLE,
                           UlvoFormatted(UlvoText(IDS_ULVO_PRN_TITLE).GetString(), title.GetString(),
                                         label.GetString(), serial.GetString()))});
    AddSettings(*common, *specific);
    // An empty program adds no rows at all, not even its title and column heads.
    if (common->m_WLTable.GetCount() > 0) AddProgram(*common, label, serial);
    return true;
}

// Gives the third pair of the fan row, so that the row shows only the setting the chosen mode
// uses. Any mode outside 1 to 3 gives an empty label and a dash value, which keeps the row at
// three pairs.
std::pair<CString, CString> CUlvo_DetectorPrint::FanPair(const CUlvoCommonDetectorMethod& c) {
    switch (c.m_nFanMode) {
    case 1:
        return {UlvoText(IDS_ULVO_PRN_FAN_VOLTAGE), UlvoFormatted(L": %.3lf V", c.m_dFanVoltage)};
    case 2:
        return {UlvoText(IDS_ULVO_PRN_FAN_SPEED), UlvoFormatted(L": %d RPM", int(c.m_nFanSpeed))};
    case 3: {
        // The method holds degrees Celsius; the report shows the user's unit.
        CSubDeviceRWConfig* detector = GetSubDeviceRWConfig();
        const long chosen = detector ? detector->m_Units.m_nUnits[CUserUnits::TEMPERATURE] : 0;
        const long unit = chosen == 0 ? long{CTemperature::tu_C} : chosen;
        // The conversion works on a copy, so the method keeps its Celsius value. The same unit
        // goes to the unit text below, which keeps number and unit in step.
        const double value = KvoConvertTemperature(c.m_dIlluminatorTemper, CTemperature::tu_C, unit);
        return {UlvoText(IDS_ULVO_PRN_ILLUM_TEMPER),
                UlvoFormatted(L": %.6lg %s", value, KvoTemperatureUnitText(unit).GetString())};
    }
    default:
        return {CString(), CString(L": ---")};
    }
}

// Each AddPairs call is one row of the report, so the order of the calls is the printed order.
// Only the wavelength comes from the specific part; everything else is read from the common one.
void CUlvo_DetectorPrint::AddSettings(const CUlvoCommonDetectorMethod& c, const CUlvo_DetectorSpecificMethod& s) {
    const CString inputLabel = UlvoText(IDS_ULVO_PRN_DIG_INPUT_MODE);
    const CString thresholdLabel = UlvoText(IDS_ULVO_PRN_THRESHOLD);
    // These formats round for display only: a rate of 2.5 or a wavelength of 253.7 loses its
    // decimals here, and the latter prints as 254 nm.
    AddPairs({{UlvoText(IDS_ULVO_PRN_WAVELENGTH), UlvoFormatted(L": %.0lf nm", s.m_dWavelength)},
              {UlvoText(IDS_ULVO_PRN_SAMPLING_RATE), UlvoFormatted(L": %.0lf Hz", c.m_dRate)},
              {UlvoText(IDS_ULVO_PRN_TIME_CONSTANT), UlvoFormatted(L": %.2lf s", c.m_dTimeConst)}});
    AddPairs({{UlvoText(IDS_ULVO_PRN_D2_LAMP), UlvoChoiceValue(UV::Lamp, c.m_nPriLamp)},
              {UlvoText(IDS_ULVO_PRN_W_LAMP), UlvoChoiceValue(UV::Lamp, c.m_nSecLamp)},
              {UlvoText(IDS_ULVO_PRN_NEGATIVE_RANGE), UlvoChoiceValue(UV::NegativeRange, c.m_nNegativeRange)}});
    AddPairs({{UlvoText(IDS_ULVO_PRN_AO_RANGE), UlvoChoiceValue(UV::ARange, c.m_nARange)},
              {UlvoText(IDS_ULVO_PRN_AO_RATIO), UlvoChoiceValue(UV::ARatio, c.m_nARatio)},
              {UlvoText(IDS_ULVO_PRN_AO_OFFSET), UlvoFormatted(L": %d mV", int(c.m_nAOffset))}});
    AddPairs({{UlvoText(IDS_ULVO_PRN_LEAKAGE_USE), UlvoChoiceValue(UV::LeakMode, c.m_nLeakMode)},
              {UlvoText(IDS_ULVO_PRN_REMOTE_KEYLOCK), UlvoChoiceValue(UV::KeyLock, c.m_nKeyLock)},
              {UlvoText(IDS_ULVO_PRN_START_AUTOZERO), UlvoYesNoValue(c.m_bStartAutozero)}});
    AddPairs({{UlvoText(IDS_ULVO_PRN_PREHEAT_TIME), UlvoFormatted(L": %d s", int(c.m_nLampsPreheatTime))},
              {UlvoText(IDS_ULVO_PRN_LAMP_USE), UlvoChoiceValue(UV::LampUse, c.m_nLampUse)},
              {UlvoText(IDS_ULVO_PRN_LAMP_TURN_MODE), UlvoChoiceValue(UV::OnOff, c.m_nLampsTurnMode)}});
    AddPairs({{UlvoText(IDS_ULVO_PRN_OPT_FILTER), UlvoChoiceValue(UV::OptFilterUse, c.m_nOptFilterUse)},
              {UlvoText(IDS_ULVO_PRN_FAN_MODE), UlvoChoiceValue(UV::FanMode, c.m_nFanMode)},
              FanPair(c)});
    AddPairs({{UlvoText(IDS_ULVO_PRN_BRIGHTNESS), UlvoChoiceValue(UV::Brightness, c.m_nBrightness)},
              {UlvoText(IDS_ULVO_PRN_ABS_UNIT), UlvoChoiceValue(UV::AbsUnits, c.m_nAbsUnits)},
              {UlvoText(IDS_ULVO_PRN_ABS_PRECISION), UlvoChoiceValue(UV::AbsPrecision, c.m_nAbsPrecision)}});
    // Both thresholds print whatever the output mode, as the instrument keeps both.
    AddPairs({{UlvoFormatted(UlvoText(IDS_ULVO_PRN_DIG_OUTPUT_MODE).GetString(), L'1'),
               UlvoChoiceValue(UV::DOutCfg, c.m_nDOutCfg)},
              {UlvoFormatted(thresholdLabel.GetString(), L'A'), UlvoFormatted(L": %d mAU", int(c.m_nThresholdA))},
              {UlvoFormatted(thresholdLabel.GetString(), L'B'), UlvoFormatted(L": %d mAU", int(c.m_nThresholdB))}});
    // The check box asks whether to skip the autozero, the report whether it is made.
    AddPairs({{UlvoFormatted(inputLabel.GetString(), L'1'), UlvoChoiceValue(UV::DInCfg, c.m_nDIn1Cfg)},
              {UlvoFormatted(inputLabel.GetString(), L'2'), UlvoChoiceValue(UV::DInCfg, c.m_nDIn2Cfg)},
              {UlvoText(IDS_ULVO_PRN_WL_CHG_AUTOZERO), UlvoYesNoValue(!c.m_bWlChgAutozero)}});
    // The last row holds a single pair, as the joined sound names can grow long.
    AddPairs({{UlvoText(IDS_ULVO_PRN_SOUND_SETTINGS), UlvoSoundValue(c.m_nBeepMask)}});
}

void CUlvo_DetectorPrint::AddProgram(const CUlvoCommonDetectorMethod& c, const CString& label,
                                     const CString& serial) {
    AddSpacer();
    // The title width of 260 is twice the column width of 130, so the title spans exactly the two
    // columns below it. The blank cells on both sides are the same in every program row, which
    // keeps the rows aligned; change the widths together.
    AddRow({{kUlvoShare, FORMAT_TEXT, L""},
            {kProgramTitleWidth, FORMAT_TITLE,
             UlvoFormatted(UlvoText(IDS_ULVO_PRN_PROGRAM_TITLE).GetString(), label.GetString(), serial.GetString())},
            {kUlvoShare, FORMAT_TEXT, L""}});
    AddRow({{kUlvoShare, FORMAT_TEXT, L""},
            {kProgramColumnWidth, FORMAT_FRAMED, UlvoText(IDS_ULVO_PRN_PROGRAM_TIME)},
            {kProgramColumnWidth, FORMAT_FRAMED, UlvoText(IDS_ULVO_PRN_PROGRAM_WAVELENGTH)},
            {kUlvoShare, FORMAT_TEXT, L""}});
    // Rows print in the order the table holds them, without sorting. A row at 1.5 with wavelength
    // 254 shows "1.50" and "254".
    for (int i = 0; i < c.m_WLTable.GetCount(); ++i) {
        const CWLItem& row = c.m_WLTable.GetRow(i);
        AddRow({{kUlvoShare, FORMAT_TEXT, L""},
                {kProgramColumnWidth, FORMAT_FRAMED, UlvoFormatted(L"%.2lf", row.m_dTime)},
                {kProgramColumnWidth, FORMAT_FRAMED, UlvoFormatted(L"%.0lf", row.m_dWavelength)},
                {kUlvoShare, FORMAT_TEXT, L""}});
    }
}
