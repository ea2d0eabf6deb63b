// The user's settings of one Tavra MathDetector channel: the runtime's subdevice
// part (index, name) and the channel's units, kept in the child "Units".
#pragma once

#include "DataClass.h"
#include "TavraRecordKey.h"
#include "Tavra_MathDetectorUnits.h"

class CTavra_MathDetectorRWConfig : public CSubDeviceRWConfig {
public:
    CTavra_MathDetectorRWConfig();
    CTavra_MathDetectorRWConfig(const CTavra_MathDetectorRWConfig&) = default;
    CTavra_MathDetectorRWConfig& operator=(const CTavra_MathDetectorRWConfig& other) {
        CTavra_MathDetectorRWConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CTavra_MathDetectorRWConfig() override;

    LPCTSTR GetClassName() const override { return L"Tavra_MathDetectorRWConfig"; }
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

    CTavra_MathDetectorUnits m_TavraUnits;
};
