// CRiloHIDROConfig: what the station keeps of the RiloHID box itself - the
// serial number and firmware its identification read, the machine type
// (saved and compared only) and the four signal subdevices' records.
//
// The factory creates it; the connection and FillROConfig fill it, the
// hardware dialog shows a copy. Station, window and polling threads; the
// device's lock guards its own.
#pragma once

#include <vector>

#include "DataClass.h"
#include "RiloHID_SignalAuxiliary/RiloHID_SignalAuxiliaryROConfig.h"

class CRiloHIDROConfig : public CROConfig {
public:
    enum { SIGNALS = 4 };

    CRiloHIDROConfig();
    CRiloHIDROConfig(const CRiloHIDROConfig&) = default;
    CRiloHIDROConfig& operator=(const CRiloHIDROConfig& other) {
        CRiloHIDROConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CRiloHIDROConfig() override;

    LPCTSTR GetClassName() const override { return L"RILOHIDROConfig"; }
    // Four records, machine type 0, no serial number or firmware.
    void SetDefault() override;
    // Nothing is read when the runtime's part cannot be loaded; true only
    // when every key was there (a missing key keeps its field).
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // The records take the source's count; another class is reported (and
    // unequal).
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    CString m_strSerialNumber;
    CString m_strFirmware;
    long m_nMachineType = 0;
    std::vector<CRiloHID_SignalAuxiliaryROConfig> m_RILOHID_SignalAuxiliaryConfig;
};
