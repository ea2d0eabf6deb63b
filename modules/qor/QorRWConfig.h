// The user configuration of one Qor instrument: how it is reached (serial
// line or LAN), how many of its four absorbance channels are used, whether
// spectra are recorded and monitored, whether the lamps go off when the
// instrument window closes, whether the two digital inputs are read from the
// serial line's CTS and DSR, the inputs' names, the serial number the last
// connection test found, and one user record per Detector channel and per
// PDA subdevice. The station hands it over as a key tree; the factory creates
// and loads it, the device binds its records to the subdevices, the setup
// dialog edits a copy. Station and window threads; the runtime reads the
// pipe settings when it opens the pipe.
#pragma once

#include <vector>

#include "DataClass.h"
#include "Qor_DetectorRWConfig.h"
#include "Qor_PDADetectorRWConfig.h"
#include "SerialPipeConfig.h"

class CQorRWConfig : public CRWConfig {
public:
    enum { INTERFACE_SERIAL = 0, INTERFACE_LAN = 1 };
    enum { DETECTOR_RECORDS = 4, PDA_RECORDS = 1 };
    // The instrument listens on this port and speaks 8N1 on its serial line,
    // whatever a stored configuration says.
    static constexpr long kTcpPort = 10001;
    static constexpr long kDefaultBaudRate = 460800;

    CQorRWConfig();
    CQorRWConfig(const CQorRWConfig&) = default;
    CQorRWConfig& operator=(const CQorRWConfig& other) {
        CQorRWConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CQorRWConfig() override;

    LPCTSTR GetClassName() const override { return L"QorRWConfig"; }
    void SetDefault() override;
    // Every key is attempted; true only when all were there. The serial
    // framing is forced to 8N1 and the LAN port to 10001; the channel count
    // is kept within the Detector records (1..4).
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

    bool IsLan() const { return m_nInterface == INTERFACE_LAN; }

    CString m_strDigitalInput[2];
    long m_nInterface = INTERFACE_SERIAL;
    long m_nAvailChannels = 4;
    long m_nChannels = 4;
    bool m_bIsPDA = true;
    bool m_bEnablePDA = false;
    bool m_bEnableMonPDA = true;
    bool m_bStopLamps = false;
    bool m_bUseDID = false;
    CString m_strTestSN;
    std::vector<CQor_DetectorRWConfig> m_Qor_DetectorConfig;
    std::vector<CQor_PDADetectorRWConfig> m_Qor_PDADetectorConfig;
    CSerialPipeConfig m_SerialPipeConfig;
    CTCPPipeConfig m_TCPPipeConfig;
};
