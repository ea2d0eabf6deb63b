// CUlvoROConfig: the Ulvo device's read-only configuration - what the
// instrument says about itself when the module connects (identity texts,
// firmware, lamp operating times), its hardware record and the read-only
// record of its one detector channel. The user never edits it; the station
// keeps it as a key tree.
//
// Made by the module's factory (SetDefault before any stored tree is loaded)
// and owned by the device. Filled by the identification on the connecting
// thread, its lamp times refreshed by the status poll, read by the method
// checks, the information report and the hardware dialog.
#pragma once

#include <utility>
#include <vector>

#include "DataClass.h"
#include "ROConfigIdentity.h"
#include "UlvoHWConfig.h"
#include "Ulvo_Detector/Ulvo_DetectorROConfig.h"
#include "ulvo_roconfig_ids.h"

class CUlvoROConfig : public CROConfig, public CROConfigIdentity {
public:
    enum { DETECTOR_RECORDS = 1 };

    CUlvoROConfig();
    CUlvoROConfig(const CUlvoROConfig&) = default;
    CUlvoROConfig& operator=(const CUlvoROConfig& other) {
        CUlvoROConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CUlvoROConfig() override;

    LPCTSTR GetClassName() const override { return L"UlvoROConfig"; }
    // The identity of the demo instrument, both lamps, and exactly one
    // detector record.
    void SetDefault() override;
    // Every key is attempted; true only when all were there.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another class is reported and nothing is copied / it is unequal. The
    // fitted lamps are not copied; the hardware record takes no part in the
    // comparison (only what the user sees as the instrument's identity).
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    // The identity texts, times and hardware record of SetDefault; the
    // channel records stay (a failed identification puts these back).
    void SetIdentityDefaults();

    CUlvoHWConfig m_HWConfig;
    std::vector<CUlvo_DetectorROConfig> m_Ulvo_DetectorConfig;
};

// What the hardware configuration dialog shows of `config`, by item of
// ulvo_roconfig_ids.h in the dialog's order: the model (the demo's name in
// demo mode), the connection text as given, firmware, serial number,
// wavelength range, fitted lamps and their hours, leak sensor, optical
// filters, heated cell, user's specification. Its words come from the
// current module's string table.
std::vector<std::pair<int, CString>> UlvoHardwareTexts(const CUlvoROConfig& config, const CString& connection,
                                                       bool demo);
