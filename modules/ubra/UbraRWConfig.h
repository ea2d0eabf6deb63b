// CUbraRWConfig: the user configuration of one Ubra pump - whether the
// station shows the monitor of an auxiliary pump, whether the pump keeps
// running when the instrument window closes, the name of its digital input,
// the pump subdevice's user record, and the serial line it is reached over
// (19200 baud, 8 data bits, no parity, one stop bit by default).
//
// The station hands it over as a key tree; the factory creates and loads it,
// the device binds the pump's record, the setup dialog edits the device's
// own under the device lock. Station and window threads; the runtime reads
// the serial settings when it opens the pipe, the device protocol the
// keep-running setting when it closes.
#pragma once

#include <vector>

#include "DataClass.h"
#include "SerialPipeConfig.h"
#include "Ubra_LC/Ubra_LCRWConfig.h"

class CUbraRWConfig : public CRWConfig, public IUbraLCRecords {
public:
    static constexpr long kBaudRate = 19200;

    CUbraRWConfig();
    CUbraRWConfig(const CUbraRWConfig&) = default;
    CUbraRWConfig& operator=(const CUbraRWConfig& other) {
        CUbraRWConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CUbraRWConfig() override;

    LPCTSTR GetClassName() const override { return L"UbraRWConfig"; }
    // The monitor on, the pump stopped on closing, "Digital Input 1", one
    // pump record, the serial defaults.
    void SetDefault() override;
    // The base part first (its failure fails the load at once); every other
    // key is attempted, and the load is whole only when all were there.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another class is reported and nothing more is copied / it is unequal.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;
    int GetPipeConfigCount() const override { return 1; }
    // Pipe 0 is the serial line; any other index is reported and null.
    CPipeConfig* GetPipeConfig(int nPipe) const override;
    // The pump record the method print shows; null for an index not held.
    CUbra_LCRWConfig* GetUbraLCRecord(int index) override;

    BYTE m_bAuxMonitor = 1;
    BYTE m_bKeepLCRunningOnInstrumentClose = 0;
    CString m_strDigitalInput;
    std::vector<CUbra_LCRWConfig> m_Ubra_LCConfig;
    CSerialPipeConfig m_SerialPipeConfig;

private:
    void SetSerialDefaults();
};
