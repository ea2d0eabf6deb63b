// The user configuration of the Tavra device: how the instrument is reached
// (serial line or LAN), how many channels of each kind are used, the names
// of the channels and digital lines, and the user records per channel.
#pragma once

#include <vector>

#include "DataClass.h"
#include "Tavra_DetectorRWConfig.h"
#include "Tavra_MathDetectorRWConfig.h"
#include "SerialPipeConfig.h"
#include "Tavra_PDADetectorRWConfig.h"

class CTavraRWConfig : public CRWConfig {
public:
    enum { INTERFACE_SERIAL = 0, INTERFACE_LAN = 1 };
    enum { DETECTOR_RECORDS = 8, MATH_RECORDS = 2, PDA_RECORDS = 1 };
    // The instrument listens on this port and speaks 8N1 on its serial line,
    // whatever a stored configuration says.
    static constexpr long kTcpPort = 10001;

    CTavraRWConfig();
    CTavraRWConfig(const CTavraRWConfig&) = default;
    CTavraRWConfig& operator=(const CTavraRWConfig& other) {
        CTavraRWConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CTavraRWConfig() override;

    LPCTSTR GetClassName() const override { return L"TavraRWConfig"; }
    void SetDefault() override;
    // Every key is attempted; true only when all were there. The serial
    // framing is forced to 8N1 and the LAN port to 10001; the channel counts
    // are kept within the records (1..8 Detector, 0..2 MathDetector).
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;
    int GetPipeConfigCount() const override { return 1; }
    // Pipe 0: the LAN settings when the interface is LAN, else the serial
    // settings; any other index is reported and null.
    CPipeConfig* GetPipeConfig(int index) const override;

    bool IsLan() const { return m_nInterface == INTERFACE_LAN; }

    LONG m_nInterface = INTERFACE_LAN;
    CString m_strDigitalInput[2];
    CString m_strDigitalOutput[1];
    LONG m_nModel = 0;
    LONG m_nChannels = 4;
    LONG m_nMathChannels = 0;
    bool m_bEnablePDA = true;
    bool m_bEnableMonPDA = true;
    bool m_bStopLamps = false;
    // The serial number the setup dialog's last connection test found; never
    // stored, but compared, so a test that finds another instrument counts
    // as a change.
    CString m_strTestSN;
    std::vector<CTavra_DetectorRWConfig> m_Tavra_DetectorConfig;
    std::vector<CTavra_MathDetectorRWConfig> m_Tavra_MathDetectorConfig;
    std::vector<CTavra_PDADetectorRWConfig> m_Tavra_PDADetectorConfig;
    CSerialPipeConfig m_SerialPipeConfig;
    CTCPPipeConfig m_TCPPipeConfig;
};
