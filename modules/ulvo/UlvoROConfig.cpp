/*
 * Carries the instrument's identity, its hardware record and its detector record together through
 * defaults, saving, loading, copying and comparing. The identity helpers handle the texts and lamp
 * times, the hardware record does its own saving and loading, and shared functions treat the
 * detector records as a list. A member added to the class has to be taken into each of these paths
 * it should follow. UlvoHardwareTexts turns a configuration into pairs of control id and text,
 * which the hardware dialog writes into its controls.
 */
#include "UlvoROConfig.h"

#include "SubDeviceRecords.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"CUlvoROConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CUlvoROConfig *>(& a)";
constexpr int kAssignLine = 193;
constexpr int kCompareLine = 283;

// " + " between two parts that are both there.
void AppendPart(CString& text, const CString& part) {
    if (!text.IsEmpty()) text += L" + ";
    text += part;
}

// Lamp times are kept in seconds and shown in hours with two decimals: 5400 becomes "1.50 h".
CString Hours(DWORD seconds) {
    CString text;
    text.Format(L"%.2lf h", static_cast<double>(seconds) / 3600.0);
    return text;
}

// Looks in the resources of the current module, so the caller must have switched to this module's
// state first, as the hardware dialog does. An id without a string gives an empty text.
CString ModuleText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

CString EnabledText(bool on) { return ModuleText(on ? IDS_ULVO_HW_ENABLED : IDS_ULVO_HW_DISABLED); }

}  // namespace

CUlvoROConfig::CUlvoROConfig() = default;

CUlvoROConfig::~CUlvoROConfig() = default;

void CUlvoROConfig::SetIdentityDefaults() {
    m_strDevName = L"Corvel";
    m_strModel = L"QX7";
    m_strSerialNumber.Empty();
    m_strFW = L"1.17";
    m_strFWDate = L"2016/1/1";
    m_strASpec.Empty();
    m_strUSpec.Empty();
    m_nD2Time = 0;
    m_nWTime = 0;
    m_HWConfig.SetDefault();
}

void CUlvoROConfig::SetDefault() {
    SetIdentityDefaults();
    ResetSubDeviceRecords(m_Ulvo_DetectorConfig, DETECTOR_RECORDS);
}

bool CUlvoROConfig::Save(CKeyNode* node) {
    if (!CDataClass::Save(node)) return false;
    SaveIdentity(node);
    m_HWConfig.Save(node);
    SaveSubDeviceRecords(m_Ulvo_DetectorConfig, node);
    return true;
}

bool CUlvoROConfig::Load(CKeyNode* node) {
    if (!CDataClass::Load(node)) return false;
    bool ok = LoadIdentity(node);
    // The call stands before "&& ok" on purpose: the other way round, a key missing from the
    // identity would keep the hardware record from being loaded at all. The detector records
    // follow the same pattern.
    ok = m_HWConfig.Load(node) && ok;
    ok = LoadSubDeviceRecords(m_Ulvo_DetectorConfig, node) && ok;
    return ok;
}

CDataClass& CUlvoROConfig::operator=(const CDataClass& a) {
    auto* other = dynamic_cast<const CUlvoROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, kAssignLine, kCast);
        return *this;
    }
    if (other == this) return *this;
    AssignIdentity(*other);
    // AssignStored is what keeps the fitted-lamp flags out of the copy, so a caller that needs
    // them has to fetch them from the device's own configuration.
    m_HWConfig.AssignStored(other->m_HWConfig);
    AssignSubDeviceRecords(m_Ulvo_DetectorConfig, other->m_Ulvo_DetectorConfig);
    return *this;
}

bool CUlvoROConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const CUlvoROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, kCompareLine, kCast);
        return false;
    }
    // Lists of different lengths are different configurations.
    return IdentityEqual(*other) && EqualSubDeviceRecords(m_Ulvo_DetectorConfig, other->m_Ulvo_DetectorConfig);
}

std::vector<std::pair<int, CString>> UlvoHardwareTexts(const CUlvoROConfig& config, const CString& connection,
                                                       bool demo) {
    const CUlvoHWConfig& hw = config.m_HWConfig;
    CString range;
    range.Format(L"%g\u2013%g", hw.MinWL, hw.MaxWL);
    CString lamps, times;
    // Lamps and times grow in step, so the hours stand in the order of the lamps. With both fitted
    // and times of 5400 and 900 seconds, the texts read "D2 + W" and "1.50 h + 0.25 h"; with no
    // lamp both stay empty.
    if (hw.IsD2Lamp) {
        AppendPart(lamps, L"D2");
        AppendPart(times, Hours(config.m_nD2Time));
    }
    if (hw.IsWLamp) {
        AppendPart(lamps, L"W");
        AppendPart(times, Hours(config.m_nWTime));
    }
    CString filters;
    const std::pair<bool, UINT> fitted[] = {{hw.IsOptFilterGray, IDS_ULVO_HW_FILTER_GRAY},
                                            {hw.IsOptFilterWhite, IDS_ULVO_HW_FILTER_WHITE},
                                            {hw.IsOptFilterYellow, IDS_ULVO_HW_FILTER_YELLOW}};
    for (const auto& [there, name] : fitted) {
        if (!there) continue;
        if (!filters.IsEmpty()) filters += L", ";
        filters += ModuleText(name);
    }
    return {
        {IDC_ULVO_HW_MODEL, demo ? ModuleText(IDS_ULVO_HW_DEMO_MODEL) : config.GetDeviceModelText()},
        {IDC_ULVO_HW_CONNECTION, connection},
        {IDC_ULVO_HW_FIRMWARE, config.GetFirmwareText()},
        {IDC_ULVO_HW_SERIAL, config.GetSerialNumber()},
        {IDC_ULVO_HW_WL_RANGE, range},
        {IDC_ULVO_HW_LAMPS, lamps},
        {IDC_ULVO_HW_LAMP_TIMES, times},
        {IDC_ULVO_HW_LEAK_SENSOR, EnabledText(hw.IsLeakSensor)},
        {IDC_ULVO_HW_FILTERS, filters},
        {IDC_ULVO_HW_HEATED_CELL, EnabledText(hw.IsCellTempReg)},
        {IDC_ULVO_HW_USER_SPEC, config.GetUSpec()},
    };
}
