// The user's record of the Ubra pump subdevice: the runtime's part (index,
// name, user units) and AuxiliaryPump - the pump works as an auxiliary pump
// with a fixed initial flow and a high-pressure limit of its own instead of
// following the method's gradient. Held by value in CUbraRWConfig (one per
// pump); station and window threads.
#pragma once

#include "KindSubDeviceRWConfigT.h"
#include "ubra_texts.h"

class CUbra_LCRWConfig : public CKindSubDeviceRWConfig<CUbra_LCRWConfig> {
public:
    static constexpr LPCTSTR kClassName = L"Ubra_LCRWConfig";
    static constexpr LPCTSTR kSource = L"Ubra_LC\\CUbra_LCRWConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CUbra_LCRWConfig *>(& a)";
    static constexpr UINT kKindText = IDS_UBRA_MODEL_NAME;
    using Base = CKindSubDeviceRWConfig<CUbra_LCRWConfig>;
    using Base::SetDefault;

    void SetDefault() override;
    // The runtime's keys, then "AuxiliaryPump"; the load is whole only when
    // both were there.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    BYTE m_byAuxiliaryPump = 0;
};
