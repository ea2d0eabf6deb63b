/*
 * Fills, stores, restores, copies and compares what the instrument reports about itself, together
 * with three vectors of subdevice records. The vectors are empty after construction and get their
 * sizes from SetDefault, so it has to run before Load for records to be read. Save and Load work
 * key by key in step, and operator= and operator== cover the same parts: identity, capabilities,
 * baud rate and records.
 */
#include "TavraROConfig.h"

#include "SubDeviceRecords.h"
#include "TavraTexts.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"CTavraROConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CTavraROConfig *>(&a)";

constexpr LPCTSTR kBaudRate = L"BaudRate";

}  // namespace

CTavraROConfig::CTavraROConfig() = default;

CTavraROConfig::~CTavraROConfig() = default;

// Touches only the device-wide values; the record vectors keep their size and contents, and
// capability fields not named here keep their values.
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
    SaveIdentity(node);
    node->SetValue(kBaudRate, m_nBaudRate, 0);
    m_Capabilities.Save(node);
    SaveSubDeviceRecords(m_Tavra_DetectorConfig, node);
    SaveSubDeviceRecords(m_Tavra_MathDetectorConfig, node);
    SaveSubDeviceRecords(m_Tavra_PDADetectorConfig, node);
    return true;
}

bool CTavraROConfig::Load(CKeyNode* node) {
    if (!CDataClass::Load(node)) return false;
    bool ok = LoadIdentity(node);
    // Each call stands left of && so that it runs even after an earlier failure; with ok on the
    // left, one missing key would skip all the later ones.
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
    // Copying onto itself ends here, before the record vectors would be passed as both source and
    // target.
    if (other == this) return *this;
    AssignIdentity(*other);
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
    // Stops at the first difference, so the records are compared only when identity, baud rate and
    // capabilities agree.
    return IdentityEqual(*other) && m_nBaudRate == other->m_nBaudRate &&
           m_Capabilities == other->m_Capabilities &&
           EqualSubDeviceRecords(m_Tavra_DetectorConfig, other->m_Tavra_DetectorConfig) &&
           EqualSubDeviceRecords(m_Tavra_MathDetectorConfig, other->m_Tavra_MathDetectorConfig) &&
           EqualSubDeviceRecords(m_Tavra_PDADetectorConfig, other->m_Tavra_PDADetectorConfig);
}

void CTavraROConfig::GetSampleWLRange(DWORD& minimum, DWORD& maximum) const {
    minimum = m_Capabilities.WLmin_sam;
    maximum = m_Capabilities.WLmax_sam;
}
