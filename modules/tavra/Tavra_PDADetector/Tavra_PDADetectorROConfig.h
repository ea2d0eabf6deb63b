// What the instrument tells about one Tavra PDADetector channel: the runtime's
// subdevice part only.
#pragma once

#include "DataClass.h"
#include "TavraRecordKey.h"

class CTavra_PDADetectorROConfig : public CSubDeviceROConfig {
public:
    CTavra_PDADetectorROConfig() = default;
    CTavra_PDADetectorROConfig(const CTavra_PDADetectorROConfig&) = default;
    CTavra_PDADetectorROConfig& operator=(const CTavra_PDADetectorROConfig& other) {
        CSubDeviceROConfig::operator=(other);
        return *this;
    }
    ~CTavra_PDADetectorROConfig() override;

    LPCTSTR GetClassName() const override { return L"Tavra_PDADetectorROConfig"; }
    // The record keeps what the instrument or the stored tree gave it.
    void SetDefault() override {}
    // Its own key inside the device configuration (see TavraRecordKey.h).
    CString GetKeyName(int index) const override { return TavraRecordKeyName(*this, index); }
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another class is reported; the runtime's part is copied all the same.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;
};
