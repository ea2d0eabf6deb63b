// What the pump tells about one of its solvent channels: the runtime's
// subdevice part and five identity texts (model, serial number, firmware and
// its date, advanced specification), empty until a pump fills them. Held by
// value in CGantuROConfig, one per channel; station and window threads.
#pragma once

#include "DataClass.h"

class CGantu_LCROConfig : public CSubDeviceROConfig {
public:
    CGantu_LCROConfig() = default;
    CGantu_LCROConfig(const CGantu_LCROConfig&) = default;
    CGantu_LCROConfig& operator=(const CGantu_LCROConfig& other) {
        CGantu_LCROConfig::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }

    LPCTSTR GetClassName() const override { return L"Gantu_LCROConfig"; }
    // Its own key inside the device configuration (see SubDeviceRecords.h).
    CString GetKeyName(int index) const override;
    using CSubDeviceROConfig::SetDefault;
    // The five texts emptied; the runtime's part stays.
    void SetDefault() override;
    // True only when the runtime's part and all five texts were there (every
    // key is attempted).
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another class is reported ("dynamic_cast<const CGantu_LCROConfig *>(& a)")
    // and nothing is copied / it is unequal.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    CString m_strModel;
    CString m_strSerialNumber;
    CString m_strFirmware;
    CString m_strFwDate;
    CString m_strASpec;
};
