/*
 * Sets, loads, saves, copies and compares the pump's user settings, driven by one table of numbers
 * and one walk over the input and output names, so these operations cover the same fields. The
 * channel records depend on two plain settings: their number follows m_nLCCount and a new record's
 * name comes from m_strPumpName. SetDefault and Load therefore fill the plain settings first and
 * the records after them. GetPipeConfig hands out one of the two connection records, chosen by the
 * interface.
 */
#include "GantuRWConfig.h"

#include <algorithm>

#include "ConfigKeys.h"
#include "SubDeviceRecords.h"
#include "kvobase.h"
#include "gantu_config.h"

namespace {

constexpr LPCTSTR kSource = L"CGantuRWConfig";
constexpr LPCTSTR kCast = L"dynamic_cast<const CGantuRWConfig *>(& a)";
constexpr LPCTSTR kPumpNameKey = L"DB_PumpName";
constexpr LPCTSTR kDefaultPumpName = L"Gantu";

// The numbers with their keys and defaults: one table for defaults, load,
// save, copy and comparison.
struct NumberField {
    LPCTSTR key;
    // A pointer to member lets one row serve two objects: this->*f.value and other->*f.value are
    // the same setting of two configurations. It fits only members of type long, so the on/off
    // settings in the table are long as well.
    long CGantuRWConfig::*value;
    long byDefault;
};
constexpr NumberField kNumbers[] = {
    {L"DB_Interface", &CGantuRWConfig::m_nInterface, CGantuRWConfig::INTERFACE_LAN},
    {L"DB_LCCount", &CGantuRWConfig::m_nLCCount, CGantuRWConfig::MAX_CHANNELS},
    {L"DB_GradCycles", &CGantuRWConfig::m_nGradCycles, 0},
    {L"DB_AuxPump", &CGantuRWConfig::m_bAuxPump, 0},
    {L"DB_AuxMonitor", &CGantuRWConfig::m_bAuxMonitor, 1},
    {L"KeepLCRunningOnInstrumentClose", &CGantuRWConfig::m_bKeepRunningOnClose, 0},
};

// Calls visit(key, default format id, number, mine, theirs) for each name of
// the digital inputs and the output: their keys count from 0, their default
// texts from 1.
template <class Self, class Other, class Visit>
void forEachName(Self& self, Other& other, Visit&& visit) {
    // Self and Other are deduced separately, so operator== can pass two const objects while Load
    // passes one it may write to. Callers that need a single object pass it twice and leave the
    // last argument unnamed.
    for (int i = 0; i < CGantuRWConfig::DIGITAL_INPUTS; ++i)
        visit(NumberedConfigKey(L"DigitalInput%i", i), IDS_GANTU_DIGITAL_INPUT, i + 1, self.m_strDigitalInput[i],
              other.m_strDigitalInput[i]);
    for (int i = 0; i < CGantuRWConfig::DIGITAL_OUTPUTS; ++i)
        visit(NumberedConfigKey(L"DigitalOutput%i", i), IDS_GANTU_DIGITAL_OUTPUT, i + 1, self.m_strDigitalOutput[i],
              other.m_strDigitalOutput[i]);
}

}  // namespace

// The member initialisers leave the names and the channel records empty; this call fills them. It
// names the class because a constructor does not dispatch to a derived override.
CGantuRWConfig::CGantuRWConfig() { CGantuRWConfig::SetDefault(); }

CGantuRWConfig::~CGantuRWConfig() = default;

void CGantuRWConfig::SetDefault() {
    CRWConfig::SetDefault();
    for (const NumberField& f : kNumbers) this->*f.value = f.byDefault;
    m_strPumpName = kDefaultPumpName;
    forEachName(*this, *this, [](const CString&, UINT format, int number, CString& name, const CString&) {
        name = NumberedConfigText(format, number);
    });
    // Emptied first so that FitChannelRecords counts each record as new; one left in place would
    // keep its old settings and name.
    m_Gantu_LCConfig.clear();
    FitChannelRecords();
    m_SerialPipeConfig.SetDefault();
    // These values go on top of the record's general defaults, so they have to follow its
    // SetDefault.
    m_SerialPipeConfig.m_nBaudRate = kBaudRate;
    m_SerialPipeConfig.m_nDataBits = 8;
    m_SerialPipeConfig.m_nParity = 0;
    m_SerialPipeConfig.m_nStopBits = 0;
    m_TCPPipeConfig.SetDefault();
    m_TCPPipeConfig.SetAddress(192, 168, 91, 60, kTcpPort);
}

int CGantuRWConfig::GetChannelCount() const {
    // A stored count of 0 gives 1 and 9 gives 4, while m_nLCCount itself stays as it was.
    return static_cast<int>(std::clamp<long>(m_nLCCount, 1, MAX_CHANNELS));
}

void CGantuRWConfig::FitChannelRecords() {
    const size_t had = m_Gantu_LCConfig.size();
    const size_t count = static_cast<size_t>(GetChannelCount());
    m_Gantu_LCConfig.resize(count);
    // Only records beyond the old size are touched. Going from 4 channels to 2 drops the last two
    // with their settings; going on to 3 keeps the first two and adds a third at its defaults.
    for (size_t i = had; i < count; ++i) {
        m_Gantu_LCConfig[i].SetDefault(static_cast<int>(i));
        m_Gantu_LCConfig[i].m_strName = CGantu_LCRWConfig::ChannelName(m_strPumpName, static_cast<int>(i));
    }
}

// Renames the existing records too, which FitChannelRecords leaves alone, so a changed pump name
// reaches each channel.
void CGantuRWConfig::NameChannels() {
    FitChannelRecords();
    for (size_t i = 0; i < m_Gantu_LCConfig.size(); ++i)
        m_Gantu_LCConfig[i].m_strName = CGantu_LCRWConfig::ChannelName(m_strPumpName, static_cast<int>(i));
}

bool CGantuRWConfig::Save(CKeyNode* node) {
    if (!node || !CRWConfig::Save(node)) return false;
    // The channel count is written as it stands, without the clamp GetChannelCount applies.
    for (const NumberField& f : kNumbers) node->SetValue(f.key, this->*f.value, 0);
    node->SetValue(kPumpNameKey, m_strPumpName, 0);
    forEachName(*this, *this, [&](const CString& key, UINT, int, const CString& name, const CString&) {
        node->SetValue(key, name, 0);
    });
    SaveSubDeviceRecords(m_Gantu_LCConfig, node);
    m_SerialPipeConfig.SaveChild(SubDeviceRecordKeyName(m_SerialPipeConfig, 0), node);
    m_TCPPipeConfig.SaveChild(SubDeviceRecordKeyName(m_TCPPipeConfig, 0), node);
    return true;
}

bool CGantuRWConfig::Load(CKeyNode* node) {
    if (!CRWConfig::Load(node)) return false;
    bool ok = true;
    // The read stands before "&& ok" on purpose: with ok in front, the first missing key would
    // stop all later reads.
    for (const NumberField& f : kNumbers) ok = node->GetValue(f.key, &(this->*f.value)) && ok;
    ok = node->GetValue(kPumpNameKey, m_strPumpName) && ok;
    forEachName(*this, *this, [&](const CString& key, UINT, int, CString& name, const CString&) {
        ok = node->GetValue(key, name) && ok;
    });
    // As many channel records as the pump has channels, whatever the tree
    // held before.
    m_Gantu_LCConfig.clear();
    // Needs the count and the pump's name read above. With DB_LCCount at 3, three records are made
    // and named here, and the stored ones are then read over them.
    FitChannelRecords();
    ok = LoadSubDeviceRecords(m_Gantu_LCConfig, node) && ok;
    ok = m_SerialPipeConfig.LoadChild(SubDeviceRecordKeyName(m_SerialPipeConfig, 0), node) && ok;
    ok = m_TCPPipeConfig.LoadChild(SubDeviceRecordKeyName(m_TCPPipeConfig, 0), node) && ok;
    return ok;
}

CDataClass& CGantuRWConfig::operator=(const CDataClass& a) {
    auto* other = dynamic_cast<const CGantuRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return *this;
    }
    if (other == this) return *this;
    // The base keeps only the group number; copied here directly, because
    // the base's own copy goes through a saved tree of the whole object.
    m_nGroup = other->m_nGroup;
    for (const NumberField& f : kNumbers) this->*f.value = other->*f.value;
    m_strPumpName = other->m_strPumpName;
    forEachName(*this, *other, [](const CString&, UINT, int, CString& mine, const CString& theirs) { mine = theirs; });
    AssignSubDeviceRecords(m_Gantu_LCConfig, other->m_Gantu_LCConfig);
    m_SerialPipeConfig = other->m_SerialPipeConfig;
    m_TCPPipeConfig = other->m_TCPPipeConfig;
    return *this;
}

bool CGantuRWConfig::operator==(const CDataClass& a) const {
    auto* other = dynamic_cast<const CGantuRWConfig*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, __LINE__, kCast);
        return false;
    }
    if (m_nGroup != other->m_nGroup || !ConfigTextsEqual(m_strPumpName, other->m_strPumpName)) return false;
    for (const NumberField& f : kNumbers)
        if (this->*f.value != other->*f.value) return false;
    // A visit cannot end the walk early, so the result is gathered here; after the first
    // difference the remaining texts are no longer compared.
    bool namesEqual = true;
    forEachName(*this, *other, [&](const CString&, UINT, int, const CString& mine, const CString& theirs) {
        namesEqual = namesEqual && ConfigTextsEqual(mine, theirs);
    });
    return namesEqual && EqualSubDeviceRecords(m_Gantu_LCConfig, other->m_Gantu_LCConfig) &&
           m_SerialPipeConfig == static_cast<const CDataClass&>(other->m_SerialPipeConfig) &&
           m_TCPPipeConfig == static_cast<const CDataClass&>(other->m_TCPPipeConfig);
}

CPipeConfig* CGantuRWConfig::GetPipeConfig(int nPipe) const {
    if (nPipe != 0) {
        KvoAssertFailed(kSource, __LINE__, L"nPipe >= 0 && nPipe < 1");
        return nullptr;
    }
    // The runtime builds the device's pipe from it and may adjust it.
    auto* self = const_cast<CGantuRWConfig*>(this);
    // An interface value other than INTERFACE_LAN, even one outside the enum, ends at the serial
    // settings. The pointer leads to this object's own member, so it is valid only as long as the
    // configuration, and changes made through it change the configuration.
    if (m_nInterface == INTERFACE_LAN) return &self->m_TCPPipeConfig;
    return &self->m_SerialPipeConfig;
}
