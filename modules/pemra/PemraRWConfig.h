// CPemraRWConfig: the user configuration of one Pemra collector - how it is
// reached (serial line or LAN, with the settings of each), the names of its
// three digital inputs and its output, the model, the collector subdevice's
// own record (the first one's name is the instrument's label) and the serial
// number the setup dialog's last connection test read (not stored).
//
// The station hands it over as a key tree; the factory creates and loads it,
// the device binds its records, the setup dialog edits a copy. Station and
// window threads; the runtime reads the pipe settings when it opens the pipe.
#pragma once

#include <vector>

#include "DataClass.h"
#include "Pemra_FRC/Pemra_FRCRWConfig.h"
#include "SerialPipeConfig.h"

class CPemraRWConfig : public CRWConfig {
public:
    enum { INTERFACE_SERIAL = 0, INTERFACE_LAN = 1 };
    enum { DIGITAL_INPUTS = 3, DIGITAL_OUTPUTS = 1, FRC_RECORDS = 1 };
    // The collector listens on this port and speaks 8N1 on its serial line,
    // whatever a stored configuration says.
    static constexpr long kTcpPort = 10001;
    static constexpr long kBaudRate = 115200;

    CPemraRWConfig();
    CPemraRWConfig(const CPemraRWConfig&) = default;
    CPemraRWConfig& operator=(const CPemraRWConfig& other) {
        CPemraRWConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CPemraRWConfig() override;

    LPCTSTR GetClassName() const override { return L"PemraRWConfig"; }
    // LAN at 192.168.91.50:10001, serial 115200 8N1, the default names, one
    // collector record, model 0, no serial number.
    void SetDefault() override;
    // Every key is attempted; true only when all were there. An interface of
    // 2 or more loads as the serial line; the serial line is forced to 8N1
    // (the baud rate stays as stored) and the LAN port to 10001.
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
    long m_nModel = 0;
    CString m_strSerialNumber;
    CString m_strDigitalInput[DIGITAL_INPUTS];
    CString m_strDigitalOutput[DIGITAL_OUTPUTS];
    std::vector<CPemra_FRCRWConfig> m_Pemra_FRCConfig;
    CSerialPipeConfig m_SerialPipeConfig;
    CTCPPipeConfig m_TCPPipeConfig;
};
