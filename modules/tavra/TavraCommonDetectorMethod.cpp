/*
 * Keeps the instrument-wide part of a method: sets its defaults, copies and compares it, and moves
 * it to and from a key node. Save writes the parameter records as raw bytes, so their memory
 * layout is also the stored format. Load therefore checks sizes, converts the older configuration
 * layout and repairs values before they are used. The copy, comparison, save, load and default
 * steps each start with the base class's part and then treat the same set of Tavra members, so a
 * new member has to be added to all of them.
 */
#include "TavraCommonDetectorMethod.h"

#include <cstring>
#include <vector>

#include "TavraMethodValues.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kCast = L"dynamic_cast<const CTavraCommonDetectorMethod *>(&a)";
constexpr LPCTSTR kSource = L"CTavraCommonMethods";

constexpr LPCTSTR kDriverVer = L"DB_DriverVer";
constexpr LPCTSTR kModePars = L"DB_ModePars";
constexpr LPCTSTR kConfigPars = L"DB_ConfigPars";
constexpr LPCTSTR kChannelsPars = L"DB_ChannelsPars";
constexpr LPCTSTR kSpectrumPars = L"DB_SpetrumPars";  // spelled so in every stored method
constexpr LPCTSTR kPriLamp = L"DB_PriLamp";
constexpr LPCTSTR kSecLamp = L"DB_SecLamp";
constexpr LPCTSTR kStartAutozero = L"DB_StartAutozero";

// A stored record of exactly `size` bytes or more (only its first `size`
// count). A shorter one cannot be told apart from a damaged one: it is
// refused and the member keeps its value.
template <class Record>
bool readRecord(const CKeyNode* node, LPCTSTR key, Record& record) {
    const long size = node->GetValueSize(key);
    if (size < static_cast<long>(sizeof(Record))) return false;
    return node->GetValue(key, &record, sizeof(Record));
}

// The configuration record: 56 bytes of the current layout, or 52 (or a
// longer record whose fields only the old layout explains) of the old one.
bool readConfigPars(const CKeyNode* node, TAVRA_CONFIG_PARS& pars) {
    std::vector<BYTE> bytes;
    if (!node->GetValue(kConfigPars, &bytes)) return false;
    if (bytes.size() < TAVRA_CONFIG_PARS_OLD_SIZE) return false;
    TAVRA_CONFIG_PARS stored{};
    // A size of 56 or more does not settle the layout: the record is copied as the current one
    // first, and only its contents then tell whether it must be converted from the old one. From
    // 52 to 55 bytes it can only be the old layout.
    if (bytes.size() >= sizeof stored) {
        std::memcpy(&stored, bytes.data(), sizeof stored);
        if (IsOldConfigParsLayout(stored)) TavraConfigParsFromOld(bytes.data(), stored);
    } else {
        TavraConfigParsFromOld(bytes.data(), stored);
    }
    // Conversion and repair work on the local copy, so a record refused above leaves the caller's
    // parameters untouched.
    RepairConfigPars(stored);
    pars = stored;
    return true;
}
// A lamp request; a number that is no request leaves the lamp as it is
// rather than switching it by accident.
bool readLampRequest(const CKeyNode* node, LPCTSTR key, LONG& request) {
    if (!node->GetValue(key, request)) return false;
    // A stored 3 or -1 becomes 0 (keep) and still counts as read, so it does not make Load return
    // false; only a missing key does.
    if (request < CTavraCommonDetectorMethod::LAMP_KEEP || request > CTavraCommonDetectorMethod::LAMP_OFF)
        request = CTavraCommonDetectorMethod::LAMP_KEEP;
    return true;
}
}  // namespace

// The qualified name fixes which version runs: virtual calls in a constructor do not reach a
// derived class's override.
CTavraCommonDetectorMethod::CTavraCommonDetectorMethod() { CTavraCommonDetectorMethod::SetDefault(); }

CTavraCommonDetectorMethod::~CTavraCommonDetectorMethod() = default;

void CTavraCommonDetectorMethod::SetDefault() {
    CCommonDetectorMethod::SetDefault();
    SetDefaultModePars(m_ModePars);
    SetDefaultConfigPars(m_ConfigPars);
    SetDefaultChannelPars(m_ChannelPars);
    SetDefaultSpectrumPars(m_SpectrumPars);
    m_nPriLamp = LAMP_KEEP;
    m_nSecLamp = LAMP_KEEP;
    m_bStartAutozero = false;
}

CCommonMethod& CTavraCommonDetectorMethod::operator=(const CCommonMethod& a) {
    CCommonDetectorMethod::operator=(a);
    auto* t = dynamic_cast<const CTavraCommonDetectorMethod*>(&a);
    if (!t) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    // Copying onto itself must stop here, because memcpy is undefined for overlapping memory.
    if (t == this) return *this;
    m_ModePars = t->m_ModePars;
    m_ConfigPars = t->m_ConfigPars;
    // Arrays cannot be assigned, so the channel records are copied as one block, unlike the single
    // records around them.
    std::memcpy(m_ChannelPars, t->m_ChannelPars, sizeof m_ChannelPars);
    m_SpectrumPars = t->m_SpectrumPars;
    m_nPriLamp = t->m_nPriLamp;
    m_nSecLamp = t->m_nSecLamp;
    m_bStartAutozero = t->m_bStartAutozero;
    return *this;
}

bool CTavraCommonDetectorMethod::operator==(const CCommonMethod& a) const {
    if (!CCommonDetectorMethod::operator==(a)) return false;
    auto* t = dynamic_cast<const CTavraCommonDetectorMethod*>(&a);
    if (!t) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    return std::memcmp(&m_ModePars, &t->m_ModePars, sizeof m_ModePars) == 0 &&
           std::memcmp(&m_ConfigPars, &t->m_ConfigPars, sizeof m_ConfigPars) == 0 &&
           std::memcmp(m_ChannelPars, t->m_ChannelPars, sizeof m_ChannelPars) == 0 &&
           std::memcmp(&m_SpectrumPars, &t->m_SpectrumPars, sizeof m_SpectrumPars) == 0 &&
           m_nPriLamp == t->m_nPriLamp && m_nSecLamp == t->m_nSecLamp && m_bStartAutozero == t->m_bStartAutozero;
}

void CTavraCommonDetectorMethod::Save(CKeyNode* node) {
    if (!node) return;
    CCommonDetectorMethod::Save(node);
    node->SetValue(kDriverVer, kDriverVersion, 0);
    node->SetValue(kModePars, &m_ModePars, sizeof m_ModePars, 0);
    node->SetValue(kConfigPars, &m_ConfigPars, sizeof m_ConfigPars, 0);
    node->SetValue(kChannelsPars, m_ChannelPars, sizeof m_ChannelPars, 0);
    node->SetValue(kSpectrumPars, &m_SpectrumPars, sizeof m_SpectrumPars, 0);
    node->SetValue(kPriLamp, m_nPriLamp, 0);
    node->SetValue(kSecLamp, m_nSecLamp, 0);
    node->SetValue(kStartAutozero, static_cast<long>(m_bStartAutozero ? 1 : 0), 0);
}

bool CTavraCommonDetectorMethod::Load(CKeyNode* node) {
    // When the base part fails, no Tavra key is read and the Tavra members keep their values. Past
    // this point a failure only clears ok and the remaining keys are still tried.
    if (!CCommonDetectorMethod::Load(node)) return false;
    bool ok = true;
    // The mode record is repaired only when it was really read; a refused one leaves the member
    // alone.
    if (readRecord(node, kModePars, m_ModePars))
        RepairModePars(m_ModePars);
    else
        ok = false;
    ok = readConfigPars(node, m_ConfigPars) && ok;
    ok = readRecord(node, kChannelsPars, m_ChannelPars) && ok;
    ok = readRecord(node, kSpectrumPars, m_SpectrumPars) && ok;
    ok = readLampRequest(node, kPriLamp, m_nPriLamp) && ok;
    ok = readLampRequest(node, kSecLamp, m_nSecLamp) && ok;
    // Read into a local so that a missing key does not change the flag; any nonzero number counts
    // as true.
    long autozero = 0;
    if (node->GetValue(kStartAutozero, &autozero))
        m_bStartAutozero = autozero != 0;
    else
        ok = false;
    return ok;
}

// Looked up from the current speed mode on each call, so a pointer obtained earlier does not
// follow a later change of the mode.
const double* CTavraCommonDetectorMethod::GetRateList() const { return GetTavraRateList(m_ModePars.wSpeedMode); }

const double* CTavraCommonDetectorMethod::GetTimeConstantList() const {
    return GetTavraTimeConstantList(m_ModePars.wSpeedMode);
}
