// The user's settings of the Tavra PDADetector: the runtime's subdevice
// part only. Its default name is the PDA kind's text: the station shows a
// channel by its name and takes an empty one for a fault.
#pragma once

#include "DataClass.h"
#include "TavraRecordKey.h"

class CTavra_PDADetectorRWConfig : public CSubDeviceRWConfig {
public:
    CTavra_PDADetectorRWConfig();
    CTavra_PDADetectorRWConfig(const CTavra_PDADetectorRWConfig&) = default;
    CTavra_PDADetectorRWConfig& operator=(const CTavra_PDADetectorRWConfig& other) {
        CTavra_PDADetectorRWConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }
    ~CTavra_PDADetectorRWConfig() override;

    LPCTSTR GetClassName() const override { return L"Tavra_PDADetectorRWConfig"; }
    // Its own key inside the device configuration (see TavraRecordKey.h).
    CString GetKeyName(int index) const override { return TavraRecordKeyName(*this, index); }
    using CSubDeviceRWConfig::SetDefault;
    void SetDefault() override;
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // The text of the subdevice kind, as the setup dialog lists it.
    CString GetTypeText() const;
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;
};
