// CUlmarDADRWConfig: the user's configuration of one UlmarDAD detector - its
// model (the index into the model table of UlmarDADModels.h, which fixes the
// channels, the baud rate and the wavelength range), one user record per
// channel (four; their names among them) and the serial line.
//
// The station hands it over as a key tree; the factory creates and loads it,
// the device builds and binds its channels from it, the setup dialog edits a
// copy. Station and window threads; the runtime reads the pipe settings when
// it opens the pipe.
#pragma once

#include <vector>

#include "DataClass.h"
#include "SerialPipeConfig.h"
#include "UlmarDADModels.h"
#include "UlmarDAD_DetectorRWConfig.h"

class CUlmarDADRWConfig : public CRWConfig {
public:
    enum { CHANNEL_RECORDS = 4 };

    CUlmarDADRWConfig();
    CUlmarDADRWConfig(const CUlmarDADRWConfig&) = default;
    CUlmarDADRWConfig& operator=(const CUlmarDADRWConfig& other) {
        CUlmarDADRWConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CUlmarDADRWConfig() override;

    LPCTSTR GetClassName() const override { return L"ULMARDADRWConfig"; }
    // Model 0, four channel records, the serial line at the model's baud
    // rate, 8 data bits, no parity, one stop bit.
    void SetDefault() override;
    // Every part is attempted; true only when all were read.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another class is reported and nothing is copied / it is unequal.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    int GetPipeConfigCount() const override { return 1; }
    // Pipe 0: the serial line; any other index is reported and null.
    CPipeConfig* GetPipeConfig(int nPipe) const override;

    // The model table for this configuration's model.
    int GetChannelCount() const { return UlmarDADChannelCount(m_nModel); }

    long m_nModel = 0;
    std::vector<CUlmarDAD_DetectorRWConfig> m_UlmarDAD_DetectorConfig;
    CSerialPipeConfig m_SerialPipeConfig;
};
