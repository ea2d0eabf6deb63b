// CPemraROConfig: the Pemra device's read-only configuration - what the
// collector says about itself when the module connects (identity texts,
// firmware and its date, the A-spec and U-spec texts), the rack types standing
// in places A and B, the rack types the collector defines (not stored) and
// the read-only record of its collector subdevice.
//
// Made by the module's factory (SetDefault before any stored tree is loaded)
// and owned by the device. Filled by the identification on the connecting
// thread; read by the monitor panel, the print, the hardware dialog and the
// method checks on the station's and window threads.
#pragma once

#include <utility>
#include <vector>

#include "DataClass.h"
#include "Pemra_FRC/Pemra_FRCROConfig.h"
#include "ROConfigIdentity.h"
#include "RackRecord.h"

class CPemraROConfig : public CROConfig, public CROConfigIdentity {
public:
    enum { RACK_PLACES = 2, FRC_RECORDS = 1 };

    CPemraROConfig();
    CPemraROConfig(const CPemraROConfig&) = default;
    CPemraROConfig& operator=(const CPemraROConfig& other) {
        CPemraROConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CPemraROConfig() override;

    LPCTSTR GetClassName() const override { return L"PemraROConfig"; }
    // The demo collector's identity, rack type 1 in both places, one
    // collector record.
    void SetDefault() override;
    // Every key is attempted; true only when all were there.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another class is reported and nothing is copied / it is unequal. The
    // list of rack types the collector defines is neither copied nor
    // compared: it is read afresh at every connection.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    // Place 0 is rack A, 1 rack B; other places read 0 and are not stored.
    int GetRack(int place) const;
    void SetRack(int place, int type);

    int m_nRackA = 1;
    int m_nRackB = 1;
    std::vector<RackRecord> m_RackTypes;
    std::vector<CPemra_FRCROConfig> m_Pemra_FRCConfig;
};

// What the hardware configuration dialog shows of `config`, by control id in
// the dialog's order: connection, model (the demo's name in demo mode),
// firmware, serial number, racks A and B, the tubes of both, the smallest
// tube volume of the racks present, the user's specification.
std::vector<std::pair<int, CString>> PemraHardwareTexts(const CPemraROConfig& config, const CString& connection,
                                                        bool demo);
