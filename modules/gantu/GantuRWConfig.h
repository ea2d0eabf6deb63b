// CGantuRWConfig: the user configuration of one Gantu pump - how it is
// reached (serial line or LAN, with the settings of each), how many solvent
// channels it has and how its gradient cycles, the auxiliary pump and its
// monitor, the pump's name, whether it keeps running when the instrument
// window closes, the names of its three digital inputs and its output, and
// one user record per solvent channel.
//
// The station hands it over as a key tree; the factory creates and loads it,
// the device binds its records, the setup dialog edits the device's own
// under the device lock. Station and window threads; the runtime reads the
// pipe settings when it opens the pipe, the pump protocol the keep-running
// setting on the gradient runner.
#pragma once

#include <vector>

#include "DataClass.h"
#include "GantuReportProtocol.h"
#include "Gantu_LC/Gantu_LCRWConfig.h"
#include "SerialPipeConfig.h"

class CGantuRWConfig : public CRWConfig, public IGantuRWReportConfig {
public:
    enum { INTERFACE_SERIAL = 0, INTERFACE_LAN = 1 };
    enum { DIGITAL_INPUTS = 3, DIGITAL_OUTPUTS = 1, MAX_CHANNELS = 4, CYCLES_ENTRIES = 4 };
    static constexpr long kTcpPort = 10001;
    static constexpr long kBaudRate = 115200;

    CGantuRWConfig();
    CGantuRWConfig(const CGantuRWConfig&) = default;
    CGantuRWConfig& operator=(const CGantuRWConfig& other) {
        CGantuRWConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CGantuRWConfig() override;

    LPCTSTR GetClassName() const override { return L"GantuRWConfig"; }
    // LAN at 192.168.91.60:10001, serial 115200 baud with 8 data bits, four
    // channels named "Gantu - A" to "Gantu - D", automatic cycles, no
    // auxiliary pump (its monitor on), the pump stopped on closing, the
    // default input and output names.
    void SetDefault() override;
    // Every key is attempted; true only when all were there. The channel
    // records follow DB_LCCount (1 to 4), each new one named from the pump's
    // name and its letter before its stored record is read.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another class is reported ("dynamic_cast<const CGantuRWConfig *>(& a)")
    // and nothing is copied / it is unequal.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;
    int GetPipeConfigCount() const override { return 1; }
    // Pipe 0: the LAN settings when the interface is LAN, else the serial
    // settings; any other index is reported and null.
    CPipeConfig* GetPipeConfig(int nPipe) const override;

    // DB_LCCount channel records, named "<pump name> - <letter>" (the
    // setup dialog's OK).
    void NameChannels();
    // DB_LCCount clamped to the channels a pump can have.
    int GetChannelCount() const;

    // What the information report lists: the channel count as
    // GetChannelCount, the gradient cycles' list index (an index past the
    // list is the report's to name).
    int GetReportChannelCount() const override { return GetChannelCount(); }
    int GetReportGradCycles() const override { return static_cast<int>(m_nGradCycles); }

    long m_nInterface = INTERFACE_LAN;
    long m_nLCCount = MAX_CHANNELS;
    long m_nGradCycles = 0;
    long m_bAuxPump = 0;
    long m_bAuxMonitor = 1;
    long m_bKeepRunningOnClose = 0;
    CString m_strPumpName;
    CString m_strDigitalInput[DIGITAL_INPUTS];
    CString m_strDigitalOutput[DIGITAL_OUTPUTS];
    std::vector<CGantu_LCRWConfig> m_Gantu_LCConfig;
    CSerialPipeConfig m_SerialPipeConfig;
    CTCPPipeConfig m_TCPPipeConfig;

private:
    // m_Gantu_LCConfig resized to the channel count; records added are at
    // their defaults with the pump's name.
    void FitChannelRecords();
};
