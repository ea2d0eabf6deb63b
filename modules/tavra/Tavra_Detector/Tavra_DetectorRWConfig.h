// The user's settings of one Tavra Detector channel: the runtime's subdevice
// part (index, name) and the channel's units, kept in the child "Units".
#pragma once

#include "DataClass.h"
#include "TavraRecordKey.h"
#include "Tavra_DetectorUnits.h"

class CTavra_DetectorRWConfig : public CSubDeviceRWConfig {
public:
    CTavra_DetectorRWConfig();
    CTavra_DetectorRWConfig(const CTavra_DetectorRWConfig&) = default;
    CTavra_DetectorRWConfig& operator=(const CTavra_DetectorRWConfig& other) {
        CTavra_DetectorRWConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CTavra_DetectorRWConfig() override;

    LPCTSTR GetClassName() const override { return L"Tavra_DetectorRWConfig"; }
    void SetDefault() override;
    // The defaults of the channel at `index` (its name carries the letter).
    void SetDefault(int index) override;
    // Its own key inside the device configuration (see TavraRecordKey.h).
    CString GetKeyName(int index) const override { return TavraRecordKeyName(*this, index); }
    // False when the runtime's part fails or the "Units" child is missing
    // or incomplete.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // The text of the subdevice kind, as the setup dialog lists it.
    CString GetTypeText() const;
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    CTavra_DetectorUnits m_TavraUnits;
};
