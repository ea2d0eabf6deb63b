// The part of a Tavra method that belongs to the instrument as a whole:
// the parameter records the instrument keeps (mode, configuration, channels,
// spectrum), the lamp requests and the autozero at start. The Detector,
// MathDetector and PDADetector pool methods of one device share one of it,
// so a setting changed through one subdevice is the setting of all three.
#pragma once

#include "CommonDetectorMethod.h"
#include "TavraPars.h"

class CTavraCommonDetectorMethod : public CCommonDetectorMethod {
public:
    // Lamp requests (m_nPriLamp, m_nSecLamp).
    enum { LAMP_KEEP = 0, LAMP_ON = 1, LAMP_OFF = 2 };
    // Written as "DB_DriverVer"; read back for nothing but kept in the tree.
    static constexpr long kDriverVersion = 206;

    CTavraCommonDetectorMethod();
    CTavraCommonDetectorMethod(const CTavraCommonDetectorMethod&) = default;
    CTavraCommonDetectorMethod& operator=(const CTavraCommonDetectorMethod& other) {
        CTavraCommonDetectorMethod::operator=(static_cast<const CCommonMethod&>(other));
        return *this;
    }
    ~CTavraCommonDetectorMethod() override;

    void SetDefault() override;
    // Another class of common part: reported, only the base rate is copied.
    CCommonMethod& operator=(const CCommonMethod& other) override;
    // The records byte for byte (reserved fields too), the lamps and the
    // autozero flag; another class is reported and unequal.
    bool operator==(const CCommonMethod& other) const override;
    void Save(CKeyNode* node) override;
    // True only when the rate and every Tavra key were there and usable. A
    // missing key leaves its member as it was; values out of range are
    // repaired (a lamp request that is none keeps the lamp), a configuration
    // record of the 52-byte layout is converted, a record too short to be
    // one is refused.
    bool Load(CKeyNode* node) override;

    WORD GetSpeedMode() const { return m_ModePars.wSpeedMode; }
    // The allowed sample rates and time constants (s) of the method's speed
    // mode, each list ended by 0.
    const double* GetRateList() const;
    const double* GetTimeConstantList() const;

    TAVRA_MODE_PARS m_ModePars{};
    TAVRA_CONFIG_PARS m_ConfigPars{};
    TAVRA_CHANNEL_PARS m_ChannelPars[TAVRA_CHANNEL_COUNT]{};
    TAVRA_SPECTRUM_PARS m_SpectrumPars{};
    LONG m_nPriLamp = LAMP_KEEP;  // D2 lamp request
    LONG m_nSecLamp = LAMP_KEEP;  // W lamp request
    bool m_bStartAutozero = false;
};
