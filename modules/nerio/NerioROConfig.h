// CNerioROConfig: what the station keeps of the Nerio box itself - the
// serial number and firmware version its identification read, copies of the
// LC model and collector type of the user configuration taken at every
// successful identification, the machine type, and the collector
// subdevice's record.
//
// The factory creates it; the device and the collector's connection fill
// it, the hardware dialog shows a copy. Station, window and connecting
// threads; the device's lock guards its own.
#pragma once

#include <vector>

#include "DataClass.h"
#include "Nerio_FRC/Nerio_FRCROConfig.h"

class CNerioROConfig : public CROConfig {
public:
    enum { FRC_RECORDS = 1 };

    CNerioROConfig();
    CNerioROConfig(const CNerioROConfig&) = default;
    CNerioROConfig& operator=(const CNerioROConfig& other) {
        CNerioROConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CNerioROConfig() override;

    LPCTSTR GetClassName() const override { return L"NerioROConfig"; }
    // One collector record; machine type 0, no serial number or firmware,
    // LC model 1, collector type 2 (also what a failed identification
    // leaves).
    void SetDefault() override;
    // Nothing is read when the runtime's part cannot be loaded; true only
    // when every key was there (a missing key keeps its field).
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // The module's fields only; another class is reported (and unequal).
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    CString GetSerialNumber() const { return m_strSerialNumber; }
    CString GetFirmware() const { return m_strFirmware; }
    long GetLCModel() const { return m_nLCModel; }
    long GetFCType() const { return m_nFCType; }

    CString m_strSerialNumber;
    CString m_strFirmware;
    long m_nLCModel = 1;
    long m_nFCType = 2;
    long m_nMachineType = 0;
    std::vector<CNerio_FRCROConfig> m_Nerio_FRCConfig;
};
