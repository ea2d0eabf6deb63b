// The user configuration of one Ulvo instrument: how it is reached (serial
// line or LAN, with the settings of each), whether the lamps go off when the
// instrument window closes, the names of the two digital inputs and the
// digital output, and the detector subdevice's own record (its name and
// units). The station hands it over as a key tree; the factory creates and
// loads it, the device binds its record to the detector, the setup dialog
// edits a copy. Station and window threads; the runtime reads the pipe
// settings when it opens the pipe.
#pragma once

#include <vector>

#include "DataClass.h"
#include "SerialPipeConfig.h"
#include "Ulvo_DetectorRWConfig.h"

class CUlvoRWConfig : public CRWConfig {
public:
    enum { INTERFACE_SERIAL = 0, INTERFACE_LAN = 1 };
    enum { DIGITAL_INPUTS = 2, DIGITAL_OUTPUTS = 1, DETECTOR_RECORDS = 1 };
    // The instrument listens on this port and speaks 115200 8N1 on its
    // serial line, whatever a stored configuration says.
    static constexpr long kTcpPort = 10001;
    static constexpr long kBaudRate = 115200;

    CUlvoRWConfig();
    CUlvoRWConfig(const CUlvoRWConfig&) = default;
    CUlvoRWConfig& operator=(const CUlvoRWConfig& other) {
        CUlvoRWConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CUlvoRWConfig() override;

    LPCTSTR GetClassName() const override { return L"UlvoRWConfig"; }
    // LAN at 192.168.91.20, the lamps left on, the default names, one
    // detector record.
    void SetDefault() override;
    // Every key is attempted; true only when all were there. An interface of
    // 2 or more (no such interface) loads as the serial line; the serial line
    // is forced to 115200 8N1 and the LAN port to 10001.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another class is reported and nothing more is copied / it is unequal.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;
    int GetPipeConfigCount() const override { return 1; }
    // Pipe 0: the LAN settings when the interface is LAN, else the serial
    // settings; any other index is reported and null.
    CPipeConfig* GetPipeConfig(int nPipe) const override;

    long m_nInterface = INTERFACE_LAN;
    bool m_bStopLamps = false;
    CString m_strDigitalInput[DIGITAL_INPUTS];
    CString m_strDigitalOutput[DIGITAL_OUTPUTS];
    std::vector<CUlvo_DetectorRWConfig> m_Ulvo_DetectorConfig;
    CSerialPipeConfig m_SerialPipeConfig;
    CTCPPipeConfig m_TCPPipeConfig;
};
