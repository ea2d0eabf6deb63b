// The user configuration of one OrvexDAD instrument: its model, how many of
// its four absorbance channels are used, whether the spectral (PDA)
// subdevice and its 3D monitor are on, one user record per channel and for
// the PDA subdevice (their names among them), and the serial line. The
// instrument is always reached over the handshake serial line at 57600 baud,
// whatever a stored or copied configuration says; the line starts as 8N1 and
// keeps the framing the station stored.
//
// The station hands it over as a key tree; the factory creates and loads
// it, the device binds its records to the subdevices, the setup dialog
// edits a copy. Station and window threads; the runtime reads the pipe
// settings when it opens the pipe.
#pragma once

#include <cstddef>
#include <vector>

#include "DataClass.h"
#include "OrvexDAD_DetectorRWConfig.h"
#include "OrvexDAD_PDADetectorRWConfig.h"
#include "SerialPipeConfig.h"

class COrvexDADROConfig;

class COrvexDADRWConfig : public CRWConfig {
public:
    enum { DETECTOR_RECORDS = 4, PDA_RECORDS = 1 };
    // Model numbers (the read-only configuration's machine types alike).
    enum { MODEL_800 = 0, MODEL_400 = 1, MODELS = 2 };
    static constexpr long kBaudRate = 57600;
    static constexpr long kMinWavelength = 200;  // nm, every model

    COrvexDADRWConfig();
    COrvexDADRWConfig(const COrvexDADRWConfig&) = default;
    COrvexDADRWConfig& operator=(const COrvexDADRWConfig& other) {
        COrvexDADRWConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~COrvexDADRWConfig() override;

    LPCTSTR GetClassName() const override { return L"ORVEXDADRWConfig"; }
    void SetDefault() override;
    // Every key is attempted; true only when all were there and the stored
    // channel count lies within 1..4 and the channel records. A count outside
    // is brought into that range (and the load fails), because the device
    // makes and binds one channel per counted record. The line's rate is set
    // to 57600 again; its stored framing stays.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another class is reported and nothing more is copied / it is unequal.
    // A copy runs at 57600 whatever the source's rate; the framing is copied.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;
    int GetPipeConfigCount() const override { return 1; }
    // Pipe 0: the serial line; any other index is reported and null.
    CPipeConfig* GetPipeConfig(int nPipe) const override;

    // 57600 for every model.
    static long GetDefaultBaudRate(long model);
    // 200 nm up to 400 nm for model 1, up to 800 nm for any other number.
    static void GetWavelengthRange(long model, long& minimum, long& maximum);
    void GetWavelengthRange(long& minimum, long& maximum) const { GetWavelengthRange(m_nModel, minimum, maximum); }
    // The model's name for 0 and 1, empty for 2, the name of model 0 for any
    // other number.
    static CString GetModelName(long model);

    // How many channels the device makes and binds: the stored count within
    // 1..4, the channel records of this configuration and those of `ro` (when
    // given); 0 when either holds no channel record.
    long GetBoundChannelCount(const COrvexDADROConfig* ro) const;

    long m_nModel = MODEL_800;
    long m_nChannels = DETECTOR_RECORDS;
    bool m_bEnablePDA = true;
    bool m_bEnableMonPDA = true;
    std::vector<COrvexDAD_DetectorRWConfig> m_OrvexDAD_DetectorConfig;
    std::vector<COrvexDAD_PDADetectorRWConfig> m_OrvexDAD_PDADetectorConfig;
    CSerialPipeConfig m_SerialPipeConfig;
};
