// What the instrument tells about one Tavra Detector channel: the runtime's
// subdevice part only.
#pragma once

#include "DataClass.h"
#include "TavraRecordKey.h"

class CTavra_DetectorROConfig : public CSubDeviceROConfig {
public:
    CTavra_DetectorROConfig() = default;
    CTavra_DetectorROConfig(const CTavra_DetectorROConfig&) = default;
    CTavra_DetectorROConfig& operator=(const CTavra_DetectorROConfig& other) {
        CSubDeviceROConfig::operator=(other);
        return *this;
    }
    ~CTavra_DetectorROConfig() override;

    LPCTSTR GetClassName() const override { return L"Tavra_DetectorROConfig"; }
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
