// CGantuROConfig: the Gantu device's read-only configuration - what the pump
// says about itself when the module connects: the identity texts, the limits
// block, the solvent volumes A to D, the units the pump's user works in, and
// one read-only record per solvent channel.
//
// Made by the module's factory (SetDefault before any stored tree is loaded)
// and owned by the device. Filled by the identification refresh on the
// connecting thread; read by the pages, the monitor, the reports and the
// hardware dialog on the station's and window threads, under the device
// lock.
#pragma once

#include <utility>
#include <vector>

#include "DataClass.h"
#include "GantuReportProtocol.h"
#include "GantuWire.h"
#include "Gantu_LC/Gantu_LCROConfig.h"
#include "PumpStatus.h"
#include "ROConfigIdentity.h"

class CGantuROConfig : public CROConfig, public CROConfigIdentity, public IGantuROReportConfig {
public:
    enum { LC_RECORDS = GANTU_CHANNELS };

    CGantuROConfig();
    CGantuROConfig(const CGantuROConfig&) = default;
    CGantuROConfig& operator=(const CGantuROConfig& other) {
        CGantuROConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CGantuROConfig() override;

    LPCTSTR GetClassName() const override { return L"GantuROConfig"; }
    // The default pump: "Gantor" "QX7", firmware 5.00 of 1.1.2017, no serial
    // number, the default limits, empty solvents, units code 2, four channel
    // records. Demo mode and a failed identification come back to this.
    void SetDefault() override;
    // Every key is attempted; true only when all were there.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another class is reported and nothing is copied / it is unequal.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    // Solvent volume of channel A (0) to D (3) in ml; another index is
    // reported ("nIndex < 4") and reads 0 / is not stored.
    double GetSolventVolume(int index) const;
    void SetSolventVolume(int index, double ml);

    // The limits block, as the information report lists it.
    PumpLimits GetReportLimits() const override { return m_Limits; }

    PumpLimits m_Limits;
    double m_dSolventVolume[GANTU_CHANNELS] = {};
    long m_nFlowUnit = 2;
    long m_nPressUnit = 2;
    std::vector<CGantu_LCROConfig> m_Gantu_LCConfig;
};

// What the hardware configuration dialog shows of `config`, by control id:
// connection, model (the demo's name in demo mode), firmware, serial number,
// the largest flow and pressure in the user's units, the valves, the
// U-spec text and the four solvent lines "A 1.500 ml".
std::vector<std::pair<int, CString>> GantuHardwareTexts(const CGantuROConfig& config, const CString& connection,
                                                        bool demo);
