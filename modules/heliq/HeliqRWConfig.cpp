/*
 * Holds the user's settings for one thermostat and decides which of the two pipe configurations
 * the runtime gets. Defaults, Save, Load, assignment and comparison walk the input and output
 * names through one helper, so keys and numbering cannot drift apart between them. The line
 * settings and the port are not the user's to choose: they are put back by FixPipeSettings after
 * the defaults are set and after a tree is read.
 */
#include "HeliqRWConfig.h"

#include "ConfigKeys.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"
#include "heliq_config.h"

namespace {

constexpr LPCTSTR kSource = L"CHeliqRWConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CHeliqRWConfig *>(& a)";
constexpr LPCTSTR kInterfaceKey = L"DB_Interface";
constexpr LPCTSTR kKeepRunningKey = L"DB_KeepRunning";
constexpr std::size_t kThermostats = 1;

// Calls visit(key, default format id, number, mine, theirs) for each name of
// the digital inputs and the output: their keys count from 0, their default
// texts from 1.
template <class Self, class Other, class Visit>
void forEachName(Self& self, Other& other, Visit&& visit) {
    // For i = 0 the key is "DigitalInput0" while the visitor gets number 1 for the default text.
    // Self and Other are deduced separately, so an assignment can pair a writable object with a
    // const one and a comparison two const ones; callers that need one object pass it twice.
    for (int i = 0; i < CHeliqRWConfig::DIGITAL_INPUTS; ++i)
        visit(NumberedConfigKey(L"DigitalInput%i", i), IDS_HELIQ_DIGITAL_INPUT, i + 1, self.m_strDigitalInput[i],
              other.m_strDigitalInput[i]);
    for (int i = 0; i < CHeliqRWConfig::DIGITAL_OUTPUTS; ++i)
        visit(NumberedConfigKey(L"DigitalOutput%i", i), IDS_HELIQ_DIGITAL_OUTPUT, i + 1, self.m_strDigitalOutput[i],
              other.m_strDigitalOutput[i]);
}

}  // namespace

CHeliqRWConfig::CHeliqRWConfig() { CHeliqRWConfig::SetDefault(); }

CHeliqRWConfig::~CHeliqRWConfig() = default;

// Overrides whatever the pipe configurations hold, but leaves the IP address alone: a tree stored
// with port 4001 ends up with port 10001 at its own address.
void CHeliqRWConfig::FixPipeSettings() {
    m_SerialPipeConfig.m_nBaudRate = kBaudRate;
    m_SerialPipeConfig.m_nParity = 0;
    m_SerialPipeConfig.m_nDataBits = 8;
    m_SerialPipeConfig.m_nStopBits = 0;
    m_TCPPipeConfig.SetPort(kTcpPort);
}

void CHeliqRWConfig::SetDefault() {
    CRWConfig::SetDefault();
    m_nInterface = INTERFACE_LAN;
    m_bKeepRunning = 0;
    forEachName(*this, *this, [](const CString&, UINT format, int number, CString& name, const CString&) {
        name = NumberedConfigText(format, number);
    });
    ResetSubDeviceRecords(m_Heliq_ThermostatConfig, kThermostats);
    m_SerialPipeConfig.SetDefault();
    m_TCPPipeConfig.SetDefault();
    m_TCPPipeConfig.SetAddress(192, 168, 91, 70, kTcpPort);
    // Has to come after both pipe defaults, which would otherwise replace the fixed values.
    FixPipeSettings();
}

bool CHeliqRWConfig::Save(CKeyNode* node) {
    if (!node || !CRWConfig::Save(node)) return false;
    node->SetValue(kInterfaceKey, m_nInterface, 0);
    // Stored as 0 or 1 whatever non-zero value the member holds.
    node->SetValue(kKeepRunningKey, m_bKeepRunning ? 1L : 0L, 0);
    forEachName(*this, *this, [&](const CString& key, UINT, int, const CString& name, const CString&) {
        node->SetValue(key, name, 0);
    });
    SaveSubDeviceRecords(m_Heliq_ThermostatConfig, node);
    // Load builds the child's key name with the same helper and index 0, so the two must change
    // together.
    m_SerialPipeConfig.SaveChild(SubDeviceRecordKeyName(m_SerialPipeConfig, 0), node);
    m_TCPPipeConfig.SaveChild(SubDeviceRecordKeyName(m_TCPPipeConfig, 0), node);
    return true;
}

bool CHeliqRWConfig::Load(CKeyNode* node) {
    if (!CRWConfig::Load(node)) return false;
    bool ok = node->GetValue(kInterfaceKey, &m_nInterface);
    // A stored 5 becomes the serial line without turning ok false: the key was there, only its
    // value is replaced.
    if (m_nInterface >= 2) m_nInterface = INTERFACE_SERIAL;
    ok = node->GetValue(kKeepRunningKey, &m_bKeepRunning) && ok;
    // The lambda captures ok by reference and reads before testing it, so one missing name does
    // not stop the others from being read.
    forEachName(*this, *this, [&](const CString& key, UINT, int, CString& name, const CString&) {
        ok = node->GetValue(key, name) && ok;
    });
    ok = LoadSubDeviceRecords(m_Heliq_ThermostatConfig, node) && ok;
    ok = m_SerialPipeConfig.LoadChild(SubDeviceRecordKeyName(m_SerialPipeConfig, 0), node) && ok;
    ok = m_TCPPipeConfig.LoadChild(SubDeviceRecordKeyName(m_TCPPipeConfig, 0), node) && ok;
    // Runs last because the two pipe loads above bring in the stored baud rate and port; a
    // differing stored value is replaced without counting as a failure.
    FixPipeSettings();
    return ok;
}

CDataClass& CHeliqRWConfig::operator=(const CDataClass& a) {
    auto* other = dynamic_cast<const CHeliqRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    // Ends a self-assignment before the records and pipe settings would be copied onto themselves.
    if (other == this) return *this;
    // The base keeps only the group number; copied here directly, because
    // the base's own copy goes through a saved tree of the whole object.
    m_nGroup = other->m_nGroup;
    m_nInterface = other->m_nInterface;
    m_bKeepRunning = other->m_bKeepRunning;
    forEachName(*this, *other, [](const CString&, UINT, int, CString& mine, const CString& theirs) { mine = theirs; });
    AssignSubDeviceRecords(m_Heliq_ThermostatConfig, other->m_Heliq_ThermostatConfig);
    m_SerialPipeConfig = other->m_SerialPipeConfig;
    m_TCPPipeConfig = other->m_TCPPipeConfig;
    return *this;
}

bool CHeliqRWConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const CHeliqRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    // The flag is compared as a truth value, so 1 and 2 count as equal.
    if (m_nGroup != other->m_nGroup || m_nInterface != other->m_nInterface ||
        (m_bKeepRunning != 0) != (other->m_bKeepRunning != 0))
        return false;
    bool namesEqual = true;
    forEachName(*this, *other, [&](const CString&, UINT, int, const CString& mine, const CString& theirs) {
        namesEqual = namesEqual && ConfigTextsEqual(mine, theirs);
    });
    // The casts to CDataClass select the comparison that takes the base class. The records and
    // pipes are compared only when the names already match.
    return namesEqual && EqualSubDeviceRecords(m_Heliq_ThermostatConfig, other->m_Heliq_ThermostatConfig) &&
           m_SerialPipeConfig == static_cast<const CDataClass&>(other->m_SerialPipeConfig) &&
           m_TCPPipeConfig == static_cast<const CDataClass&>(other->m_TCPPipeConfig);
}

// The result points into this object, so the caller must not delete it or keep it beyond the
// configuration's life. The choice is made at each call: after m_nInterface changes, the next call
// gives the other settings.
CPipeConfig* CHeliqRWConfig::GetPipeConfig(int nPipe) const {
    if (nPipe != 0) {
        KvoAssertFailed(kSource, __LINE__, L"nPipe >=0 && nPipe < 1");
        return nullptr;
    }
    // The runtime builds the device's pipe from it and may adjust it.
    auto* self = const_cast<CHeliqRWConfig*>(this);
    if (m_nInterface == INTERFACE_LAN) return &self->m_TCPPipeConfig;
    // Any interface value other than LAN ends here, including a negative one, which Load does not
    // replace.
    return &self->m_SerialPipeConfig;
}
