// The serial-line settings of the Tavra device. The runtime's serial
// configuration leaves its class name to the module; the name is also the
// child key the settings are stored under ("CSerialPipeConfig 0").
#pragma once

#include "DataClass.h"

class CTavraSerialPipeConfig : public CBaseSerialPipeConfig {
public:
    CTavraSerialPipeConfig() = default;
    CTavraSerialPipeConfig(const CTavraSerialPipeConfig&) = default;
    CTavraSerialPipeConfig& operator=(const CTavraSerialPipeConfig& other) {
        CBaseSerialPipeConfig::operator=(other);
        return *this;
    }
    using CBaseSerialPipeConfig::operator=;
    LPCTSTR GetClassName() const override { return L"CSerialPipeConfig"; }
};
