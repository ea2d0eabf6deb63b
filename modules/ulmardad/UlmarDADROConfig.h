// CUlmarDADROConfig: what the UlmarDAD detector said about itself at the
// last connect - device type text, model index, serial number, firmware,
// lamp hours, display firmware, whether it has the D-channel functions and
// is the Sendo variant, the baud rate it answered at - and one read-only
// record per channel (four).
//
// It answers the channel method's limits (IUlmarDADROMethodLimits) from
// those fields and the model table.
//
// Made by the factory and owned by the device. The connect step fills it on
// the polling thread; the method check, the pages, the print and the
// dialogs read it on the station's and window threads, under the device
// lock.
#pragma once

#include <vector>

#include "DataClass.h"
#include "UlmarDAD_DetectorMethodLimits.h"
#include "UlmarDAD_DetectorROConfig.h"

class CUlmarDADROConfig : public CROConfig, public IUlmarDADROMethodLimits {
public:
    enum { CHANNEL_RECORDS = 4 };

    CUlmarDADROConfig();
    CUlmarDADROConfig(const CUlmarDADROConfig&) = default;
    CUlmarDADROConfig& operator=(const CUlmarDADROConfig& other) {
        CUlmarDADROConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CUlmarDADROConfig() override;

    LPCTSTR GetClassName() const override { return L"ULMARDADROConfig"; }
    // Four channel records at the defaults of their indexes, then Reset.
    void SetDefault() override;
    // The instrument not identified (demo mode and a failed connect come back
    // to it): "ULMARDAD", model 0, no serial number, firmware "1.15", lamp
    // hours "0.00", no display firmware, D-channel functions, not Sendo,
    // 38400 baud. The channel records stay.
    void Reset();
    // Channel records first, then the keys; "DBTreeLampHours" is marked 1.
    bool Save(CKeyNode* node) override;
    // Every key is attempted; true only when all keys and records were read.
    bool Load(CKeyNode* node) override;
    // Another class is reported and nothing is copied / it is unequal.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    // The firmware text (or the display firmware's) without its "." read as
    // a hexadecimal number ("1.15" is 0x115); 0 for an empty text.
    static unsigned FirmwareNumber(const CString& text);
    // The display firmware when the Sendo flag is set and its number is 299
    // or less, else the firmware; new when that number's low byte is above 84.
    bool IsNewFirmware() const;
    bool IsQorDevice() const { return m_strMachineName.Left(3) == L"QOR"; }
    bool HasFixedWavelengths() const { return m_strMachineName.Left(6) == L"QORFIX"; }

    // The model's wavelength range (a Qor model ends at the number its type
    // text carries), all seven time constants for new firmware or a QOR
    // device, the D-channel flag, the type text and the serial number.
    UlmarDADMethodLimits GetMethodLimits() const override;

    CString m_strMachineName;
    CString m_strSerialNumber;
    CString m_strSoftwareVer;
    CString m_strLampHours;
    CString m_strDisplayFirmware;
    long m_nMachineType = 0;
    bool m_bDChannelFunctions = true;
    bool m_bSendo = false;
    long m_nBaudRate = 38400;
    std::vector<CUlmarDAD_DetectorROConfig> m_UlmarDAD_DetectorConfig;
};
