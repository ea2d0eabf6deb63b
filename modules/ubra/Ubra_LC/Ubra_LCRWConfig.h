// The user's record of the Ubra pump subdevice: the runtime's part (index,
// name, user units) and whether the pump serves as an auxiliary pump (its
// flow then stays at the method's initial flow instead of following the
// gradient). Held by value in the device's user configuration (one entry by
// default); station and window threads.
#pragma once

#include "KindSubDeviceRWConfigT.h"
#include "ubra_texts.h"

class CUbra_LCRWConfig : public CKindSubDeviceRWConfig<CUbra_LCRWConfig> {
    using Base = CKindSubDeviceRWConfig<CUbra_LCRWConfig>;

public:
    static constexpr LPCTSTR kClassName = L"Ubra_LCRWConfig";
    static constexpr LPCTSTR kSource = L"Ubra_LC\\CUbra_LCRWConfig";
    static constexpr LPCTSTR kCast = L"dynamic_cast<const CUbra_LCRWConfig *>(& a)";
    static constexpr UINT kKindText = IDS_UBRA_MODEL_NAME;
    static constexpr LPCTSTR kAuxiliaryPumpKey = L"AuxiliaryPump";

    CUbra_LCRWConfig() { CUbra_LCRWConfig::SetDefault(); }
    CUbra_LCRWConfig(const CUbra_LCRWConfig&) = default;
    CUbra_LCRWConfig& operator=(const CUbra_LCRWConfig&) = default;

    using Base::SetDefault;
    void SetDefault() override;
    // The runtime's keys, then "AuxiliaryPump"; a missing key fails the load.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // The runtime's part; the option only from another Ubra record (another
    // class is reported).
    CDataClass& operator=(const CDataClass& a) override;
    bool operator==(const CDataClass& a) const override;
    using CDataClass::operator!=;

    BYTE m_byAuxiliaryPump = 0;
};

// The device's user configuration answers it with its pump records, so that
// the method print finds the printed pump's record without naming the
// device's configuration class.
class IUbraLCRecords {
public:
    virtual ~IUbraLCRecords() = default;
    // Null for an index the configuration does not hold.
    virtual CUbra_LCRWConfig* GetUbraLCRecord(int index) = 0;
};
