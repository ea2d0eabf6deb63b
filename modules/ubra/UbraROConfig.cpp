/*
 * Holds the pump's identity and counters and drives saving, loading, copying and comparing from
 * one table of member pointers, kFields, so the four cannot disagree about which fields exist. In
 * each of them the pump records go through the shared record helpers first, then the table is
 * walked row by row. Defaults are written by hand in SetDefault, which the constructor also runs.
 * ReadModelOf is the locked way in for callers that hold only a device.
 */
#include "UbraROConfig.h"

#include "ConfigKeys.h"
#include "Device.h"
#include "EqualWithin.h"
#include "SubDeviceRecords.h"
#include "UbraModelTable.h"
#include "kvobase.h"

namespace {

constexpr LPCTSTR kSource = L"CUbraROConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CUbraROConfig *>(& a)";
constexpr double kHoursDelta = 1e-6;
constexpr size_t kPumpRecords = 1;

// The fields in the order they are saved and loaded; one kind of member
// per row. The counters are marked in the tree.
struct Field {
    LPCTSTR key;
    CString CUbraROConfig::*text;
    long CUbraROConfig::*whole;
    double CUbraROConfig::*real;
    DWORD CUbraROConfig::*count;
    bool marked;
};
// Exactly one of the four member pointers in a row may be set. LoadField and FieldEqual take the
// count pointer without a test once the other three are null, so a row with none would dereference
// a null member pointer. A new member needs a row here, or it is neither saved, loaded, copied nor
// compared, and a line of its own in SetDefault.
const Field kFields[] = {
    {L"RO_SerialNumber", &CUbraROConfig::m_strSerialNumber, nullptr, nullptr, nullptr, false},
    {L"RO_Firmware", &CUbraROConfig::m_strFW, nullptr, nullptr, nullptr, false},
    {L"RO_DevName", &CUbraROConfig::m_strDevName, nullptr, nullptr, nullptr, false},
    {L"RO_Model", nullptr, &CUbraROConfig::m_nModel, nullptr, nullptr, false},
    {L"RO_TotalHours", nullptr, nullptr, &CUbraROConfig::m_dTotalHours, nullptr, true},
    {L"RO_MotorHours", nullptr, nullptr, &CUbraROConfig::m_dMotorHours, nullptr, true},
    {L"RO_TotalRevolutions", nullptr, nullptr, nullptr, &CUbraROConfig::m_nTotalRevolutions, true},
    {L"RO_FineFlow", nullptr, &CUbraROConfig::m_nFineFlow, nullptr, nullptr, false},
};

void SaveField(const CUbraROConfig& c, const Field& f, CKeyNode* node) {
    CKeyNode* key = nullptr;
    if (f.text) key = node->SetValue(f.key, c.*f.text, 0);
    if (f.whole) key = node->SetValue(f.key, c.*f.whole, 0);
    if (f.real) key = node->SetValue(f.key, c.*f.real, 0);
    // The tree stores a signed long, so a count above 2147483647 is written negative: 3000000000
    // is stored as -1294967296, and the cast back in LoadField gives 3000000000 again.
    if (f.count) key = node->SetValue(f.key, static_cast<long>(c.*f.count), 0);
    if (key && f.marked) key->SetMark(true);
}

bool LoadField(CUbraROConfig& c, const Field& f, CKeyNode* node) {
    if (f.text) return node->GetValue(f.key, &(c.*f.text));
    if (f.whole) return node->GetValue(f.key, &(c.*f.whole));
    if (f.real) return node->GetValue(f.key, &(c.*f.real));
    // Read into a local first, so a missing key leaves the counter as it was.
    long value = 0;
    if (!node->GetValue(f.key, &value)) return false;
    c.*f.count = static_cast<DWORD>(value);
    return true;
}

void CopyField(CUbraROConfig& c, const CUbraROConfig& o, const Field& f) {
    if (f.text) c.*f.text = o.*f.text;
    if (f.whole) c.*f.whole = o.*f.whole;
    if (f.real) c.*f.real = o.*f.real;
    if (f.count) c.*f.count = o.*f.count;
}

bool FieldEqual(const CUbraROConfig& c, const CUbraROConfig& o, const Field& f) {
    if (f.text) return ConfigTextsEqual(c.*f.text, o.*f.text);
    if (f.whole) return c.*f.whole == o.*f.whole;
    // Hours are compared with a tolerance: 12.5 and 12.5000004 count as equal, 12.5 and 12.50001
    // do not.
    if (f.real) return IsEqualWithin(c.*f.real, o.*f.real, kHoursDelta);
    return c.*f.count == o.*f.count;
}

}  // namespace

CUbraROConfig::CUbraROConfig() {
    // The pump has no lamps: its identity keeps no lamp times.
    m_bLampTimes = false;
    CUbraROConfig::SetDefault();
}

CUbraROConfig::~CUbraROConfig() = default;

void CUbraROConfig::SetDefault() {
    ResetSubDeviceRecords(m_Ubra_LCConfig, kPumpRecords);
    m_strSerialNumber.Empty();
    m_strFW = L"1.00";
    m_strDevName = L"UBRAS050";
    m_nModel = 0;
    m_dTotalHours = 0.0;
    m_dMotorHours = 0.0;
    m_nTotalRevolutions = 0;
    m_nFineFlow = 0;
}

void CUbraROConfig::ReadModelOf(CDevice* device, long* model, bool* fine) {
    *model = 0;
    *fine = false;
    if (!device) return;
    // Held across both reads, so the model and the fine-flow flag belong to the same filling of
    // the configuration.
    CSingleLock lock(device->GetLock(), TRUE);
    if (const auto* ro = dynamic_cast<const CUbraROConfig*>(device->GetROConfig())) {
        *model = ro->GetModel();
        *fine = ro->HasFineFlow();
    }
}

// Sets the name and the index together so that they agree; Load takes them from two separate keys
// instead.
void CUbraROConfig::SetModelText(const CString& model) {
    m_strDevName = model;
    m_nModel = ModelIndexFromText(model);
}

bool CUbraROConfig::Save(CKeyNode* node) {
    if (!node || !CDataClass::Save(node)) return false;
    SaveSubDeviceRecords(m_Ubra_LCConfig, node);
    for (const Field& f : kFields) SaveField(*this, f, node);
    return true;
}

bool CUbraROConfig::Load(CKeyNode* node) {
    if (!node || !CDataClass::Load(node)) return false;
    bool ok = LoadSubDeviceRecords(m_Ubra_LCConfig, node);
    // LoadField stands left of && so that it runs even when ok is already false; swapped, the
    // first missing key would leave all later fields unread.
    for (const Field& f : kFields) ok = LoadField(*this, f, node) && ok;
    return ok;
}

CDataClass& CUbraROConfig::operator=(const CDataClass& a) {
    auto* other = dynamic_cast<const CUbraROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    if (other == this) return *this;
    AssignSubDeviceRecords(m_Ubra_LCConfig, other->m_Ubra_LCConfig);
    for (const Field& f : kFields) CopyField(*this, *other, f);
    return *this;
}

bool CUbraROConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const CUbraROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    if (!EqualSubDeviceRecords(m_Ubra_LCConfig, other->m_Ubra_LCConfig)) return false;
    for (const Field& f : kFields)
        if (!FieldEqual(*this, *other, f)) return false;
    return true;
}
