/*
 * Builds the method report of a pump channel as a table of label and value rows. PreparePrinting
 * drives it: it finds the method, has ReadPumpFacts copy the configuration values under the device
 * lock, creates the table, then adds the title, the auxiliary rows and the setting rows in that
 * order. The row functions work only from the method and those copies, so they need no lock.
 * Values carry their own leading colon, as AddRowOf passes label and value on unchanged.
 */
#include "Gantu_LCPrint.h"

#include "Device.h"
#include "GantuROConfig.h"
#include "GantuRWConfig.h"
#include "GantuValueTexts.h"
#include "Gantu_LCSpecificMethod.h"
#include "ModuleText.h"
#include "kvobase.h"
#include "gantu_config.h"
#include "gantu_pages_ids.h"

namespace {

constexpr int kGantuPrintTitleKey = 10000;
constexpr int kGantuPrintShare = -1;
using GPV = GantuValueList;

CString GantuPrintText(UINT id) { return LoadModuleText(id, L""); }

// The value serves as an index into the list, so the method must store its choices in the order
// the list names them.
CString GantuPrintChoice(GPV list, long value) { return L": " + GantuValueText(list, static_cast<int>(value)); }

}  // namespace

CGantuRWConfig* CGantu_LCPrint::GetGantuRWConfig() const { return dynamic_cast<CGantuRWConfig*>(GetRWConfig()); }

CGantuROConfig* CGantu_LCPrint::GetGantuROConfig() const { return dynamic_cast<CGantuROConfig*>(GetROConfig()); }

// Looks the channel record up anew on each call and returns a pointer into the configuration, so a
// caller should hold the device lock while using it.
CSubDeviceRWConfig* CGantu_LCPrint::GetSubDeviceRWConfig() {
    CGantuRWConfig* config = GetGantuRWConfig();
    return config ? ChannelRecord(config->m_Gantu_LCConfig) : nullptr;
}

CSubDeviceROConfig* CGantu_LCPrint::GetSubDeviceROConfig() {
    CGantuROConfig* config = GetGantuROConfig();
    return config ? ChannelRecord(config->m_Gantu_LCConfig) : nullptr;
}

CString CGantu_LCPrint::GetPrintName() const {
    CString name;
    // A name that is found but empty counts as none, so the title does not start with a gap.
    if (GetPrintText(kGantuPrintTitleKey, name) && !name.IsEmpty()) return name;
    return GantuPrintText(IDS_GANTU_MODEL_NAME);
}

bool CGantu_LCPrint::ReadPumpFacts(PumpFacts& facts) {
    CDevice* device = GetPrintDevice();
    if (!device) {
        KvoAssertFailed(kSource, __LINE__, L"pRW");
        return false;
    }
    // Taken before the first configuration is fetched, so that the checks and the copies below see
    // the same state.
    CSingleLock lock(&device->GetDeviceLock(), TRUE);
    const CGantuRWConfig* rw = GetGantuRWConfig();
    if (!rw) {
        KvoAssertFailed(kSource, __LINE__, L"pRW");
        return false;
    }
    // Nothing is copied from the channel's record; its absence alone refuses the report.
    if (!GetSubDeviceRWConfig()) {
        KvoAssertFailed(kSource, __LINE__, L"pSC");
        return false;
    }
    const CGantuROConfig* ro = GetGantuROConfig();
    if (!ro) {
        KvoAssertFailed(kSource, __LINE__, L"GetROConfig()");
        return false;
    }
    facts.pumpName = ro->GetDevName();
    facts.serial = ro->GetSerialNumber();
    facts.firmware = GantuFirmwareNumber(ro->GetFW());
    facts.channels = rw->GetChannelCount();
    facts.auxPump = rw->m_bAuxPump != 0;
    // Everything needed is copied by now, so the lock ends before the device is asked for its
    // name, which is needed only when the configuration holds none.
    lock.Unlock();
    if (facts.pumpName.IsEmpty()) device->GetDeviceName(facts.pumpName);
    return true;
}

bool CGantu_LCPrint::PreparePrinting(CPrintInfo* pInfo) {
    // Without a method the print is none of a method's: nothing to report.
    if (!CLCTablePrint::PreparePrinting(pInfo) || !m_bPrintMethod || !GetPrintSource()) return false;
    const auto* specific = dynamic_cast<const CGantu_LCSpecificMethod*>(GetPrintSource()->GetSpecific());
    if (!specific) {
        KvoAssertFailed(kSource, __LINE__, L"pS");
        return false;
    }
    PumpFacts facts;
    // Comes before MakeTable so that a missing configuration fails without leaving a table behind.
    if (!ReadPumpFacts(facts)) return false;
    if (!MakeTable(kSource, __LINE__)) return false;

    CString name = GetPrintName();
    if (facts.auxPump) name += L" " + GantuPrintText(IDS_GANTU_PRN_AUXILIARY);
    CString title;
    // The title text comes from the module's resources and must hold three string placeholders, in
    // the order print name, pump name, serial number.
    title.Format(GantuPrintText(IDS_GANTU_PRN_TITLE).GetString(), name.GetString(), facts.pumpName.GetString(),
                 facts.serial.GetString());
    AddRow({CPrintGridCell(kGantuPrintShare, FORMAT_TITLE, title)});
    if (facts.auxPump) AddAuxiliaryRows(*specific, facts.channels);
    AddSettingRows(*specific, facts.firmware);
    return true;
}

void CGantu_LCPrint::AddRowOf(UINT labelId, const CString& value) { AddPairs({{GantuPrintText(labelId), value}}); }

void CGantu_LCPrint::AddAuxiliaryRows(const CGantu_LCSpecificMethod& s, int channels) {
    // The auxiliary pump holds either a pressure or a flow, so one of the two start values is
    // printed and the other left out.
    if (s.m_nAuxPumpMode == CGantu_LCSpecificMethod::AUX_CONSTANT_PRESSURE)
        AddRowOf(IDS_GANTU_PRN_CONSTANT_PRESSURE, L": " + FormatPressure(s.m_dAuxInitPressure));
    else
        AddRowOf(IDS_GANTU_PRN_TOTAL_FLOW, L": " + FormatFlow(s.m_dAuxInitFlow));
    CString label;
    // The last letter follows from the channel count: 4 channels give 'A' + 3, printed as "A-D".
    // The count must be at least 1 and no larger than the method's solvent array.
    label.Format(L"%s %c-%c", GantuPrintText(IDS_GANTU_PRN_SOLVENTS).GetString(), L'A',
                 static_cast<wchar_t>(L'A' + channels - 1));
    CString shares = L":";
    for (int i = 0; i < channels; ++i) {
        CString share;
        // The doubled percent sign prints one, so four equal shares read ": 25.0% 25.0% 25.0%
        // 25.0%".
        share.Format(L" %.1lf%%", s.m_dAuxSolvent[i]);
        shares += share;
    }
    AddPairs({{label, shares}});
    AddRowOf(IDS_GANTU_PRN_LOW_LIMIT, L": " + FormatPressure(s.m_dAuxLowPLimit));
    AddRowOf(IDS_GANTU_PRN_HIGH_LIMIT, L": " + FormatPressure(s.m_dAuxHighPLimit));
}

void CGantu_LCPrint::AddSettingRows(const CGantu_LCSpecificMethod& s, long firmware) {
    AddRowOf(IDS_GANTU_PRN_COMPENSATION, GantuPrintChoice(GPV::Compensation, s.m_nCompensation));
    AddRowOf(IDS_GANTU_PRN_MAX_PULSATION, L": " + FormatPressure(s.m_dMaxPulsation));
    AddRowOf(IDS_GANTU_PRN_LEAKAGE_USE, GantuPrintChoice(GPV::Use, s.m_nLeakageUse));
    AddRowOf(IDS_GANTU_PRN_KEY_LOCK, GantuPrintChoice(GPV::KeyLock, s.m_nRemoteKeyLock));
    // The solvent limits travel with the long pump settings.
    if (firmware >= GANTU_FW_LONG_PUMP_SETTINGS) {
        AddRowOf(IDS_GANTU_PRN_SOLVENT_USE, GantuPrintChoice(GPV::Use, s.m_nSolventUse));
        CString limit;
        // Up to six significant digits without trailing zeros, so 1500.0 prints as "1500". The
        // unit is fixed and does not follow the user's units.
        limit.Format(L": %.6g %s", s.m_dSolventsLimit, L"ml");
        AddRowOf(IDS_GANTU_PRN_SOLVENTS_LIMIT, limit);
    }
    if (firmware >= GANTU_FW_IO_CONFIG) {
        AddRowOf(IDS_GANTU_PRN_DIN1_MODE, GantuPrintChoice(GPV::DigitalInputMode, s.m_nDIn1Cfg));
        AddRowOf(IDS_GANTU_PRN_DIN2_MODE, GantuPrintChoice(GPV::DigitalInputMode, s.m_nDIn2Cfg));
        AddRowOf(IDS_GANTU_PRN_AIN1_MODE, GantuPrintChoice(GPV::AnalogInputMode, s.m_nAIn1Cfg));
        AddRowOf(IDS_GANTU_PRN_DOUT_MODE, GantuPrintChoice(GPV::DigitalOutputMode, s.m_nDOutCfg));
    }
    AddRowOf(IDS_GANTU_PRN_BRIGHTNESS, GantuPrintChoice(GPV::Brightness, s.m_nBrightness));
    AddRowOf(IDS_GANTU_PRN_LOG_LEVEL, GantuPrintChoice(GPV::LogLevel, s.m_nLogLevel));
    AddRowOf(IDS_GANTU_PRN_PRESS_UNIT, GantuPrintChoice(GPV::PressureUnit, s.m_nPressUnit));
    // Unlike the firmware checks above, this one keeps the row and replaces only its value.
    AddRowOf(IDS_GANTU_PRN_AUTO_VALVE_CLOSING, firmware < GANTU_FW_AUTO_VALVE_CLOSING
                                                   ? CString(L": ---")
                                                   : GantuPrintChoice(GPV::OffOn, s.m_byAutoGrValveClosing));
    CString valves;
    const long* v = s.m_nValveIndex;
    // The number is the stored zero-based valve index and the letter the same index counted from
    // A, so indices 0, 1, 2, 5 print as "A=0(A), B=1(B), C=2(C), D=5(F)". The casts match the
    // variable arguments to %d and %c.
    valves.Format(L": A=%d(%c), B=%d(%c), C=%d(%c), D=%d(%c)", int(v[0]), wchar_t(L'A' + v[0]), int(v[1]),
                  wchar_t(L'A' + v[1]), int(v[2]), wchar_t(L'A' + v[2]), int(v[3]), wchar_t(L'A' + v[3]));
    AddRowOf(IDS_GANTU_PRN_VALVE_MAPPING, valves);
    // The beep mode is a set of flags rather than one choice, so it goes through its own text
    // function instead of a value list.
    AddRowOf(IDS_GANTU_PRN_SOUND, L": " + GantuBeepFlagsText(static_cast<int>(s.m_nBeepMode), L"+"));
}
