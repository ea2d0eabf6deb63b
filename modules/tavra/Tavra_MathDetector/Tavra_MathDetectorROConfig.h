// What the instrument tells about one Tavra MathDetector channel: the runtime's
// subdevice part only.
#pragma once

#include "DataClass.h"
#include "TavraRecordKey.h"

class CTavra_MathDetectorROConfig : public CSubDeviceROConfig {
public:
    CTavra_MathDetectorROConfig() = default;
    CTavra_MathDetectorROConfig(const CTavra_MathDetectorROConfig&) = default;
    CTavra_MathDetectorROConfig& operator=(const CTavra_MathDetectorROConfig& other) {
        CSubDeviceROConfig::operator=(other);
        return *this;
    }
    ~CTavra_MathDetectorROConfig() override;

    LPCTSTR GetClassName() const override { return L"Tavra_MathDetectorROConfig"; }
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
