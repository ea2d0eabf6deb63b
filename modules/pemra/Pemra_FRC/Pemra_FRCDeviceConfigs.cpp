/*
 * Looks up the print's device configurations anew on each call and picks the record at the print's
 * subdevice index. A missing configuration, one of another class or an index outside the records
 * gives a null record; without a read-only configuration the serial number is empty.
 */
#include "Pemra_FRCDeviceConfigs.h"

#include "Device.h"
#include "PemraROConfig.h"
#include "PemraRWConfig.h"
#include "SDKPrint.h"

namespace {

// The channel's record, or null for an index the configuration does not hold.
template <class Record>
Record* PemraChannelRecord(std::vector<Record>& records, int channel) {
    if (channel < 0 || static_cast<std::size_t>(channel) >= records.size()) return nullptr;
    // The pointer leads into the configuration's own vector, so it holds only while that
    // configuration lives and the vector is not reallocated.
    return &records[static_cast<std::size_t>(channel)];
}

}  // namespace

CPemraRWConfig* CPemra_FRCDeviceConfigs::DeviceRWConfig() const {
    return dynamic_cast<CPemraRWConfig*>(m_Print.GetRWConfig());
}

CPemraROConfig* CPemra_FRCDeviceConfigs::DeviceROConfig() const {
    return dynamic_cast<CPemraROConfig*>(m_Print.GetROConfig());
}

CSubDeviceRWConfig* CPemra_FRCDeviceConfigs::GetFRCRWConfig() {
    CPemraRWConfig* config = DeviceRWConfig();
    return config ? PemraChannelRecord(config->m_Pemra_FRCConfig, m_Print.m_nSubDeviceIndex) : nullptr;
}

CSubDeviceROConfig* CPemra_FRCDeviceConfigs::GetFRCROConfig() {
    CPemraROConfig* config = DeviceROConfig();
    return config ? PemraChannelRecord(config->m_Pemra_FRCConfig, m_Print.m_nSubDeviceIndex) : nullptr;
}

CString CPemra_FRCDeviceConfigs::GetSerialNumber() {
    const CPemraROConfig* config = DeviceROConfig();
    return config ? config->GetSerialNumber() : CString();
}

bool CPemra_FRCDeviceConfigs::HasDeviceRWConfig() { return DeviceRWConfig() != nullptr; }
