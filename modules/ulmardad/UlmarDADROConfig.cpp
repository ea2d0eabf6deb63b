/*
 * Holds what a detector reported about itself as plain fields plus one record per channel, and
 * saves, loads, copies and compares them. One table of member pointers drives these four
 * operations for the plain fields, while the channel records go beside it through the shared
 * sub-device helpers. The firmware texts are also turned into numbers to decide whether the
 * firmware counts as new. That decision, the model table and the stored flags together give the
 * limits for the channel method.
 */
#include "UlmarDADROConfig.h"

#include "AsciiLineFields.h"
#include "SubDeviceRecords.h"
#include "UlmarDADModels.h"
#include "kvobase.h"

namespace {

constexpr LPCTSTR kSource = L"CUlmarDADROConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CUlmarDADROConfig *>(& a)";
constexpr LPCTSTR kLampHoursKey = L"DBTreeLampHours";
// The node flag the runtime keeps on the lamp-hours key.
constexpr DWORD kLampHoursFlag = 1;

// The keys in the order they are saved; one table drives save, load, copy
// and compare.
struct Field {
    LPCTSTR key;
    // Tells which of the three member pointers below is set. The other two are null in each row,
    // so code must switch on the kind before it dereferences one.
    enum { TEXT, NUMBER, FLAG } kind;
    CString CUlmarDADROConfig::*text;
    long CUlmarDADROConfig::*number;
    bool CUlmarDADROConfig::*flag;
};
// A new persistent field needs a row here and a default in Reset; without the row it is silently
// left out of saving, loading, copying and comparing.
constexpr Field kFields[] = {
    {L"DBTreeMachineType", Field::NUMBER, nullptr, &CUlmarDADROConfig::m_nMachineType, nullptr},
    {L"DBTreeMachineName", Field::TEXT, &CUlmarDADROConfig::m_strMachineName, nullptr, nullptr},
    {L"DBTreeSerialNumber", Field::TEXT, &CUlmarDADROConfig::m_strSerialNumber, nullptr, nullptr},
    {L"DBTreeSoftwareVer", Field::TEXT, &CUlmarDADROConfig::m_strSoftwareVer, nullptr, nullptr},
    {kLampHoursKey, Field::TEXT, &CUlmarDADROConfig::m_strLampHours, nullptr, nullptr},
    {L"DBTreeDFCE", Field::FLAG, nullptr, nullptr, &CUlmarDADROConfig::m_bDChannelFunctions},
    {L"DBTreeSendo", Field::FLAG, nullptr, nullptr, &CUlmarDADROConfig::m_bSendo},
    {L"DBTreeIFirmware", Field::TEXT, &CUlmarDADROConfig::m_strDisplayFirmware, nullptr, nullptr},
    {L"DBTreeIBaudrate", Field::NUMBER, nullptr, &CUlmarDADROConfig::m_nBaudRate, nullptr},
};

}  // namespace

CUlmarDADROConfig::CUlmarDADROConfig() { CUlmarDADROConfig::SetDefault(); }

CUlmarDADROConfig::~CUlmarDADROConfig() = default;

void CUlmarDADROConfig::Reset() {
    m_strMachineName = L"ULMARDAD";
    m_strSerialNumber.Empty();
    m_strSoftwareVer = L"1.15";
    m_strLampHours = L"0.00";
    m_strDisplayFirmware.Empty();
    m_nMachineType = 0;
    m_bDChannelFunctions = true;
    m_bSendo = false;
    m_nBaudRate = 38400;
}

void CUlmarDADROConfig::SetDefault() {
    ResetSubDeviceRecords(m_UlmarDAD_DetectorConfig, CHANNEL_RECORDS);
    Reset();
}

bool CUlmarDADROConfig::Save(CKeyNode* node) {
    if (!CDataClass::Save(node)) return false;
    SaveSubDeviceRecords(m_UlmarDAD_DetectorConfig, node);
    for (const Field& f : kFields) {
        // This compares pointers, not texts: the row holds kLampHoursKey itself, so it alone gets
        // the flag. The same literal written out in the row might have another address and lose
        // it.
        const DWORD flags = f.key == kLampHoursKey ? kLampHoursFlag : 0;
        switch (f.kind) {
        case Field::TEXT: node->SetValue(f.key, this->*f.text, flags); break;
        case Field::NUMBER: node->SetValue(f.key, this->*f.number, flags); break;
        case Field::FLAG: node->SetValue(f.key, this->*f.flag, flags); break;
        }
    }
    return true;
}

bool CUlmarDADROConfig::Load(CKeyNode* node) {
    if (!CDataClass::Load(node)) return false;
    bool ok = LoadSubDeviceRecords(m_UlmarDAD_DetectorConfig, node);
    // The read stands to the left of "&& ok" so that it still runs after an earlier key has
    // failed; the other way round, the first missing key would leave the later fields unread.
    for (const Field& f : kFields) {
        switch (f.kind) {
        case Field::TEXT: ok = node->GetValue(f.key, &(this->*f.text)) && ok; break;
        case Field::NUMBER: ok = node->GetValue(f.key, &(this->*f.number)) && ok; break;
        case Field::FLAG: ok = node->GetValue(f.key, &(this->*f.flag)) && ok; break;
        }
    }
    return ok;
}

CDataClass& CUlmarDADROConfig::operator=(const CDataClass& a) {
    auto* other = dynamic_cast<const CUlmarDADROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    if (other == this) return *this;
    for (const Field& f : kFields) {
        switch (f.kind) {
        case Field::TEXT: this->*f.text = other->*f.text; break;
        case Field::NUMBER: this->*f.number = other->*f.number; break;
        case Field::FLAG: this->*f.flag = other->*f.flag; break;
        }
    }
    AssignSubDeviceRecords(m_UlmarDAD_DetectorConfig, other->m_UlmarDAD_DetectorConfig);
    return *this;
}

bool CUlmarDADROConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const CUlmarDADROConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    // Stops at the first field that differs; the channel records are compared only when the plain
    // fields all match.
    for (const Field& f : kFields) {
        const bool same = f.kind == Field::TEXT     ? this->*f.text == other->*f.text
                          : f.kind == Field::NUMBER ? this->*f.number == other->*f.number
                                                    : this->*f.flag == other->*f.flag;
        if (!same) return false;
    }
    return EqualSubDeviceRecords(m_UlmarDAD_DetectorConfig, other->m_UlmarDAD_DetectorConfig);
}

// Takes out each dot, not just the first, and leading blanks, then reads the rest as hex digits:
// "1.15" becomes "115", which is 0x115 or 277.
unsigned CUlmarDADROConfig::FirmwareNumber(const CString& text) {
    CString digits = text;
    digits.Remove(L'.');
    digits.TrimLeft();
    return ParseHexFieldW(digits.GetString(), digits.GetLength());
}

bool CUlmarDADROConfig::IsNewFirmware() const {
    const unsigned display = FirmwareNumber(m_strDisplayFirmware);
    // The bound is decimal while the number was read as hex: 299 is 0x12B, so a display "1.15"
    // (277) is used and "1.30" (304) falls back to the firmware. An empty display text counts as 0
    // and is used too, which makes a Sendo detector without one not new.
    const unsigned number = m_bSendo && display <= 299 ? display : FirmwareNumber(m_strSoftwareVer);
    // Only the last two hex digits count: "1.15" leaves 0x15 or 21 and is not new, "1.55" leaves
    // 0x55 or 85 and is.
    return number % 256 > 84;
}

// Worked out from the fields at each call and not cached, so a caller that keeps the result does
// not see a later connect or Reset.
UlmarDADMethodLimits CUlmarDADROConfig::GetMethodLimits() const {
    UlmarDADMethodLimits limits;
    limits.shortestWavelength = UlmarDADShortestWavelength(m_nMachineType);
    limits.longestWavelength = UlmarDADLongestWavelength(m_nMachineType, m_strMachineName);
    limits.allTimeConstants = IsNewFirmware() || IsQorDevice();
    limits.dChannelFunctions = m_bDChannelFunctions;
    limits.typeText = m_strMachineName;
    limits.serialNumber = m_strSerialNumber;
    return limits;
}
