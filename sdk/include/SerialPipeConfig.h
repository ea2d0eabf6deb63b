// The serial-line settings of a module's device. The runtime's serial
// configuration leaves its class name to the module; the name is also the
// child key the settings are stored under ("CSerialPipeConfig 0"). Owned by
// the device's user configuration; read on the station's and window threads.
#pragma once

#include "DataClass.h"

class CSerialPipeConfig : public CBaseSerialPipeConfig {
public:
    CSerialPipeConfig() = default;
    CSerialPipeConfig(const CSerialPipeConfig&) = default;
    CSerialPipeConfig& operator=(const CSerialPipeConfig& other) {
        CBaseSerialPipeConfig::operator=(other);
        return *this;
    }
    using CBaseSerialPipeConfig::operator=;
    LPCTSTR GetClassName() const override { return L"CSerialPipeConfig"; }
};
