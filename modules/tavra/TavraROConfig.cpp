#include "TavraROConfig.h"

#include "SubDeviceRecords.h"
#include "TavraTexts.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"CTavraROConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CTavraROConfig *>(&a)";

struct TextField {
    LPCTSTR key;
    CString CTavraROConfig::*field;
};
constexpr TextField kTexts[] = {
    {L"DBDevName", &CTavraROConfig::m_strDevName},   {L"DBModel", &CTavraROConfig::m_strModel},
    {L"DBSerialNumber", &CTavraROConfig::m_strSerialNumber}, {L"DBFW", &CTavraROConfig::m_strFW},
    {L"DBFWDate", &CTavraROConfig::m_strFWDate},      {L"DBASpec", &CTavraROConfig::m_strASpec},
    {L"DBUSpec", &CTavraROConfig::m_strUSpec},
};
constexpr LPCTSTR kD2Time = L"DBD2Time";
constexpr LPCTSTR kWTime = L"DBWTime";
constexpr LPCTSTR kBaudRate = L"BaudRate";

}  // namespace

CTavraROConfig::CTavraROConfig() = default;

CTavraROConfig::~CTavraROConfig() = default;

void CTavraROConfig::SetDemoDefaults() {
    m_strDevName = L"Velmor";
    m_strModel = L"QX7";
    m_strSerialNumber.Empty();
    m_strFW = L"2.00";
    m_strFWDate = L"17.9.2018";
    m_strASpec.Empty();
    m_strUSpec.Empty();
    m_nD2Time = 0;
    m_nWTime = 0;
    m_Capabilities.WLmin_sam = 200;
    m_Capabilities.WLmax_sam = 800;
    m_Capabilities.IsSecLamp = true;
    m_Capabilities.CritErrorLevel = 52;
    m_nBaudRate = 115200;
}

void CTavraROConfig::SetDefault() {
    SetDemoDefaults();
    ResetSubDeviceRecords(m_Tavra_DetectorConfig, DETECTOR_RECORDS);
    ResetSubDeviceRecords(m_Tavra_MathDetectorConfig, MATH_RECORDS);
    ResetSubDeviceRecords(m_Tavra_PDADetectorConfig, PDA_RECORDS);
}

bool CTavraROConfig::Save(CKeyNode* node) {
    if (!CDataClass::Save(node)) return false;
    for (const auto& t : kTexts) node->SetValue(t.key, this->*t.field, 0);
    // The lamp times change while the instrument runs: the marks tell the
    // station that these keys change without the user changing anything.
    if (CKeyNode* key = node->SetValue(kD2Time, m_nD2Time, 0)) key->SetMark(true);
    if (CKeyNode* key = node->SetValue(kWTime, m_nWTime, 0)) key->SetMark(true);
    node->SetValue(kBaudRate, m_nBaudRate, 0);
    m_Capabilities.Save(node);
    SaveSubDeviceRecords(m_Tavra_DetectorConfig, node);
    SaveSubDeviceRecords(m_Tavra_MathDetectorConfig, node);
    SaveSubDeviceRecords(m_Tavra_PDADetectorConfig, node);
    return true;
}

bool CTavraROConfig::Load(CKeyNode* node) {
    if (!CDataClass::Load(node)) return false;
    bool ok = true;
    for (const auto& t : kTexts) ok = node->GetValue(t.key, this->*t.field) && ok;
    ok = node->GetValue(kD2Time, m_nD2Time) && ok;
    ok = node->GetValue(kWTime, m_nWTime) && ok;
    ok = node->GetValue(kBaudRate, m_nBaudRate) && ok;
    ok = m_Capabilities.Load(node) && ok;
    ok = LoadSubDeviceRecords(m_Tavra_DetectorConfig, node) && ok;
    ok = LoadSubDeviceRecords(m_Tavra_MathDetectorConfig, node) && ok;
    ok = LoadSubDeviceRecords(m_Tavra_PDADetectorConfig, node) && ok;
    return ok;
}

CDataClass& CTavraROConfig::operator=(const CDataClass& a) {
    auto* other = dynamic_cast<const CTavraROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, 273, kCast);
        return *this;
    }
    if (other == this) return *this;
    for (const auto& t : kTexts) this->*t.field = other->*t.field;
    m_nD2Time = other->m_nD2Time;
    m_nWTime = other->m_nWTime;
    m_Capabilities = other->m_Capabilities;
    m_nBaudRate = other->m_nBaudRate;
    AssignSubDeviceRecords(m_Tavra_DetectorConfig, other->m_Tavra_DetectorConfig);
    AssignSubDeviceRecords(m_Tavra_MathDetectorConfig, other->m_Tavra_MathDetectorConfig);
    AssignSubDeviceRecords(m_Tavra_PDADetectorConfig, other->m_Tavra_PDADetectorConfig);
    return *this;
}

bool CTavraROConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const CTavraROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, 391, kCast);
        return false;
    }
    for (const auto& t : kTexts)
        if (!StringsEqual(this->*t.field, other->*t.field)) return false;
    return m_nD2Time == other->m_nD2Time && m_nWTime == other->m_nWTime && m_nBaudRate == other->m_nBaudRate &&
           m_Capabilities == other->m_Capabilities &&
           EqualSubDeviceRecords(m_Tavra_DetectorConfig, other->m_Tavra_DetectorConfig) &&
           EqualSubDeviceRecords(m_Tavra_MathDetectorConfig, other->m_Tavra_MathDetectorConfig) &&
           EqualSubDeviceRecords(m_Tavra_PDADetectorConfig, other->m_Tavra_PDADetectorConfig);
}

LONG CTavraROConfig::GetFWNumber() const {
    // Digits only, points dropped; a text too long for a number stops
    // growing it rather than overflowing.
    LONG number = 0;
    bool any = false;
    for (int i = 0; i < m_strFW.GetLength(); ++i) {
        const wchar_t c = m_strFW[i];
        if (c == L'.') continue;
        if (c < L'0' || c > L'9') break;
        if (number > 99999999) break;
        number = number * 10 + (c - L'0');
        any = true;
    }
    return any ? number : 0;
}

DWORD CTavraROConfig::GetTime(int index) const {
    return index == 0 ? m_nD2Time : index == 1 ? m_nWTime : 0;
}

void CTavraROConfig::SetTime(int index, DWORD seconds) {
    if (index == 0)
        m_nD2Time = seconds;
    else if (index == 1)
        m_nWTime = seconds;
}

void CTavraROConfig::GetSampleWLRange(DWORD& minimum, DWORD& maximum) const {
    minimum = m_Capabilities.WLmin_sam;
    maximum = m_Capabilities.WLmax_sam;
}

CString CTavraROConfig::GetDeviceModelText() const { return m_strDevName + L"-" + m_strModel; }

CString CTavraROConfig::GetFirmwareText() const { return m_strFW + L" (" + m_strFWDate + L")"; }
