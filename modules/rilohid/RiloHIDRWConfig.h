// CRiloHIDRWConfig: the user configuration of one RiloHID box - which box
// (the USB HID settings, "USBHIDPipeConfig 0"), the names of its three
// inputs, their debounce times, the thresholds that turn the analog input
// into input 3, and the four signal subdevices' records.
//
// The station hands it over as a key tree; the factory creates and loads it,
// the device builds its subdevices from it and takes the thresholds and
// filter times then, the runtime reads the HID settings when it opens the
// pipe, the setup dialog edits the device's own. Station and window threads;
// the device reads it under its lock.
#pragma once

#include <vector>

#include "DataClass.h"
#include "HIDInputSettings.h"
#include "RiloHID_SignalAuxiliary/RiloHID_SignalAuxiliaryRWConfig.h"
#include "USBHIDPipeConfig.h"

class CRiloHIDRWConfig : public CRWConfig, public CHIDInputSettings {
public:
    enum { INPUTS = kInputs, SIGNALS = 4 };

    CRiloHIDRWConfig();
    CRiloHIDRWConfig(const CRiloHIDRWConfig&) = default;
    CRiloHIDRWConfig& operator=(const CRiloHIDRWConfig& other) {
        CRiloHIDRWConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CRiloHIDRWConfig() override;

    LPCTSTR GetClassName() const override { return L"RILOHIDRWConfig"; }
    // "Digital Input 1" to "3", 40 ms filters, 800/600 mV, four records, the
    // box's ids and product string with any serial number.
    void SetDefault() override;
    // Nothing more is read when the runtime's part cannot be loaded; every
    // other key is attempted, true only when all were there.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another class is reported; only the runtime's part is copied then /
    // it is unequal.
    CDataClass& operator=(const CDataClass& other) override;
    // Names exactly, thresholds and filter times within 1e-6.
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;
    int GetPipeConfigCount() const override { return 1; }
    // The HID settings for pipe 0; any other index is reported and null.
    CPipeConfig* GetPipeConfig(int nPipe) const override;

    std::vector<CRiloHID_SignalAuxiliaryRWConfig> m_RILOHID_SignalAuxiliaryConfig;
    CUSBHIDPipeConfig m_USBHIDPipeConfig;
};
