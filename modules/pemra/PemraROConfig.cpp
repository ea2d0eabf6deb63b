/*
 * Keeps what the collector reports about itself, together with the rack types in places A and B,
 * and stores, copies and compares it. Identity fields and subdevice records go through shared
 * helpers, while the two rack types are handled here, so a new stored field has to be added to the
 * defaults, saving, loading, assignment and comparison alike. The last function turns a
 * configuration into the texts of the hardware dialog.
 */
#include "PemraROConfig.h"

#include "PemraRacks.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"
#include "pemra_config.h"

namespace {
constexpr LPCTSTR kSource = L"CPemraROConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CPemraROConfig *>(&a)";
constexpr LPCTSTR kRackA = L"DBRackA";
constexpr LPCTSTR kRackB = L"DBRackB";
constexpr int kAssignLine = 121, kCompareLine = 139;
}  // namespace

CPemraROConfig::CPemraROConfig() {
    // The collector has no lamps: its identity keeps no lamp times.
    m_bLampTimes = false;
    // The qualified name says that this class's own defaults run: an override in a derived class
    // is not reached from a constructor.
    CPemraROConfig::SetDefault();
}

CPemraROConfig::~CPemraROConfig() = default;

// Leaves m_RackTypes alone, so a list already read from the collector survives a reset to the
// defaults.
void CPemraROConfig::SetDefault() {
    m_strDevName = L"Pemra96";
    m_strModel = L"QX7";
    m_strSerialNumber.Empty();
    m_strFW = L"1.15";
    m_strFWDate = L"1.1.2018";
    m_strASpec.Empty();
    m_strUSpec.Empty();
    m_nRackA = PEMRA_RACK_RK8;
    m_nRackB = PEMRA_RACK_RK8;
    ResetSubDeviceRecords(m_Pemra_FRCConfig, FRC_RECORDS);
}

bool CPemraROConfig::Save(CKeyNode* node) {
    if (!node || !CDataClass::Save(node)) return false;
    SaveIdentity(node);
    node->SetValue(kRackA, static_cast<long>(m_nRackA), 0);
    node->SetValue(kRackB, static_cast<long>(m_nRackB), 0);
    SaveSubDeviceRecords(m_Pemra_FRCConfig, node);
    return true;
}

bool CPemraROConfig::Load(CKeyNode* node) {
    if (!CDataClass::Load(node)) return false;
    bool ok = LoadIdentity(node);
    // The read stands left of && so that it runs even after an earlier key was missing. Written
    // the other way round, one missing key would skip the rest.
    ok = node->GetValue(kRackA, &m_nRackA) && ok;
    ok = node->GetValue(kRackB, &m_nRackB) && ok;
    ok = LoadSubDeviceRecords(m_Pemra_FRCConfig, node) && ok;
    return ok;
}

CDataClass& CPemraROConfig::operator=(const CDataClass& a) {
    // Casting the address gives null for another class, where casting the reference would throw.
    // The copy assignment in the header ends up here too.
    auto* other = dynamic_cast<const CPemraROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, kAssignLine, kCast);
        return *this;
    }
    if (other == this) return *this;
    // m_RackTypes is left out on purpose: the target keeps its own list. The defaulted copy
    // constructor, in contrast, does copy it.
    AssignIdentity(*other);
    m_nRackA = other->m_nRackA;
    m_nRackB = other->m_nRackB;
    AssignSubDeviceRecords(m_Pemra_FRCConfig, other->m_Pemra_FRCConfig);
    return *this;
}

bool CPemraROConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const CPemraROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, kCompareLine, kCast);
        return false;
    }
    return IdentityEqual(*other) && m_nRackA == other->m_nRackA && m_nRackB == other->m_nRackB &&
           EqualSubDeviceRecords(m_Pemra_FRCConfig, other->m_Pemra_FRCConfig);
}

// An unknown place reads 0, while SetRack ignores it without a report.
int CPemraROConfig::GetRack(int place) const { return place == 0 ? m_nRackA : place == 1 ? m_nRackB : 0; }

void CPemraROConfig::SetRack(int place, int type) {
    if (place == 0) m_nRackA = type;
    if (place == 1) m_nRackB = type;
}

// Only the model text depends on demo mode; firmware, serial number, racks and the other texts
// come from the configuration in both modes.
std::vector<std::pair<int, CString>> PemraHardwareTexts(const CPemraROConfig& config, const CString& connection,
                                                        bool demo) {
    CString model;
    if (demo)
        model.LoadString(IDS_PEMRA_HW_DEMO_MODEL);
    else
        model = config.GetDeviceModelText();
    CString tubes, volume;
    tubes.Format(L"%d", TotalTubes(config.m_nRackA, config.m_nRackB));
    // One decimal is shown, so a volume of 15 reads "15.0 ml".
    volume.Format(L"%.1lf ml", MinTubeVolume(config.m_nRackA, config.m_nRackB));
    return {
        {IDC_PEMRA_HW_CONNECTION, connection},
        {IDC_PEMRA_HW_MODEL, model},
        {IDC_PEMRA_HW_FIRMWARE, config.GetFirmwareText()},
        {IDC_PEMRA_HW_SERIAL, config.GetSerialNumber()},
        {IDC_PEMRA_HW_RACK_A, RackTypeText(config.m_nRackA)},
        {IDC_PEMRA_HW_RACK_B, RackTypeText(config.m_nRackB)},
        {IDC_PEMRA_HW_TUBES, tubes},
        {IDC_PEMRA_HW_VOLUME, volume},
        {IDC_PEMRA_HW_USER_SPEC, config.GetUSpec()},
    };
}
