// CHeliqRWConfig: the user configuration of one Heliq thermostat - how it is
// reached (serial line or LAN, with the settings of each), whether it keeps
// its temperature control on when the instrument window closes, the names of
// its two digital inputs and its output, and the thermostat's user record.
//
// The station hands it over as a key tree; the factory creates and loads it,
// the device binds its record, the setup dialog edits the device's own under
// the device lock. Station and window threads; the runtime reads the pipe
// settings when it opens the pipe, the subdevice the keep-running flag when
// the instrument closes.
#pragma once

#include <vector>

#include "DataClass.h"
#include "Heliq_Thermostat/Heliq_ThermostatRWConfig.h"
#include "SerialPipeConfig.h"

class CHeliqRWConfig : public CRWConfig {
public:
    enum { INTERFACE_SERIAL = 0, INTERFACE_LAN = 1 };
    enum { DIGITAL_INPUTS = 2, DIGITAL_OUTPUTS = 1 };
    // The thermostat speaks only at these, whatever a stored tree says.
    static constexpr long kTcpPort = 10001;
    static constexpr long kBaudRate = 115200;

    CHeliqRWConfig();
    CHeliqRWConfig(const CHeliqRWConfig&) = default;
    CHeliqRWConfig& operator=(const CHeliqRWConfig& other) {
        CHeliqRWConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CHeliqRWConfig() override;

    LPCTSTR GetClassName() const override { return L"HeliqRWConfig"; }
    // LAN at 192.168.91.70:10001, serial 115200 baud with 8 data bits, the
    // control switched off on closing, the default input and output names,
    // one thermostat record.
    void SetDefault() override;
    // Every key is attempted; true only when all were there. An interface
    // of 2 or more loads as the serial line; the baud rate and the port are
    // the thermostat's fixed ones after every load.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another class is reported ("dynamic_cast<const CHeliqRWConfig *>(& a)")
    // and nothing is copied / it is unequal.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;
    int GetPipeConfigCount() const override { return 1; }
    // Pipe 0: the LAN settings when the interface is LAN, else the serial
    // settings; any other index is reported and null.
    CPipeConfig* GetPipeConfig(int nPipe) const override;

    long m_nInterface = INTERFACE_LAN;
    long m_bKeepRunning = 0;
    CString m_strDigitalInput[DIGITAL_INPUTS];
    CString m_strDigitalOutput[DIGITAL_OUTPUTS];
    std::vector<CHeliq_ThermostatRWConfig> m_Heliq_ThermostatConfig;
    CSerialPipeConfig m_SerialPipeConfig;
    CTCPPipeConfig m_TCPPipeConfig;

private:
    void FixPipeSettings();
};
