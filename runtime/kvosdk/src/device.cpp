/*
 * Holds the state of one instrument between the station and its link: an ordered set of channels
 * it owns, the current configurations, cached digital lines, texts and the error sink. ApplyConfig
 * compares new settings with the current ones, and only a difference stops communication, swaps
 * the settings, fits the channels to them and starts again. m_Lock guards the channel set and the
 * configurations; errors, texts, digital line names and pins have locks of their own. Users pin a
 * device, and the unpin that empties the list deletes it if that was asked for. An indivisible
 * device passes a start code to all its channels.
 */
#include "Device.h"

#include <algorithm>
#include <cstdarg>

#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "Protocol.h"
#include "SubDevice.h"
#include "kvo/sdk/device_link.h"
#include "kvo/sdk/messages.h"
#include "kvobase.h"

namespace kvo::sdk {
// The device's side of its link (device_link_forwarding.cpp).
std::unique_ptr<LinkHost> makeDeviceHost(CDevice& device);
}  // namespace kvo::sdk

namespace {
constexpr int kDigIOLines = 8;
bool validLine(long index) { return index >= 0 && index < kDigIOLines; }
}  // namespace

// ---- CSubDeviceSet ------------------------------------------------------------------------

CSubDeviceSet::~CSubDeviceSet() { RemoveAll(); }

// Takes ownership, as RemoveAt deletes the object. Returns the new position, or -1 for null. With
// kinds A, B, A already in the set, another A gets channel number 2 and position 3.
int CSubDeviceSet::Add(CSubDevice* subDevice) {
    if (!KVO_ASSERT(subDevice != nullptr)) return -1;
    // Channel numbers count within a kind, in the order of addition.
    long channel = 0;
    const GUID* kind = subDevice->GetCLSID();
    for (CSubDevice* s : m_Items) {
        const GUID* k = s->GetCLSID();
        // A subdevice without a kind matches nothing, so its number stays 0.
        if (kind && k && IsEqualGUID(*kind, *k)) ++channel;
    }
    subDevice->SetChannelNo(channel);
    m_Items.push_back(subDevice);
    return static_cast<int>(m_Items.size()) - 1;
}

// Null outside the set; CIndivisibleDevice::Start relies on this to end its walk.
CSubDevice* CSubDeviceSet::GetAt(int index) const {
    if (index < 0 || index >= static_cast<int>(m_Items.size())) return nullptr;
    return m_Items[static_cast<std::size_t>(index)];
}

// Pointers obtained earlier from GetAt or GetSubDevice dangle after this. The channel numbers of
// the remaining subdevices are not recomputed, which is why MatchConfiguredCount removes from the
// end.
void CSubDeviceSet::RemoveAt(int index) {
    if (index < 0 || index >= static_cast<int>(m_Items.size())) return;
    CSubDevice* s = m_Items[static_cast<std::size_t>(index)];
    if (s) s->StopWorkers();
    // Out of the vector before the delete, so nothing that runs in the subdevice's destructor can
    // find it in the set.
    m_Items.erase(m_Items.begin() + index);
    delete s;
}

void CSubDeviceSet::RemoveLast() {
    if (!m_Items.empty()) RemoveAt(static_cast<int>(m_Items.size()) - 1);
}

// During RemoveAll each subdevice gets StopWorkers here and once more from RemoveAt, so it has to
// accept the call twice.
void CSubDeviceSet::StopAllWorkers() {
    for (CSubDevice* s : m_Items)
        if (s) s->StopWorkers();
}

void CSubDeviceSet::RemoveAll() {
    // Newest first: a later subdevice may refer to an earlier one (the
    // master), never the other way round.
    // Workers go before any subdevice does.
    StopAllWorkers();
    while (!m_Items.empty()) RemoveLast();
}

// ---- CDevice: set-up ---------------------------------------------------------------------

CDevice::CDevice()
    : m_pApp(GetCtrlApp()),
      m_pModuleState(AfxGetModuleState()),
      m_pLinkHost(kvo::sdk::makeDeviceHost(*this)),
      m_pLink(std::make_unique<kvo::sdk::DeviceLink>(this, *m_pLinkHost)) {}

CDevice::~CDevice() {
    // The link's threads call into subdevices and configurations: they stop
    // first.
    m_pLink.reset();
    // Done by hand: the set's own destructor would run only after this body, when the shared parts
    // and configurations deleted below were already gone.
    m_SubDeviceSet.RemoveAll();
    // Pools release their shared parts as their subdevices go; what is
    // left has no pool any more.
    for (CCommonMethod*& slot : m_SharedCommon) {
        delete slot;
        slot = nullptr;
    }
    delete m_pScratchCommon;
    delete m_pRWConfig;
    delete m_pROConfig;
}

// Configurations that exist already are kept, so a second call changes only the number and the
// cycle. Without an application or a factory, none are made.
void CDevice::Init(long devNo) {
    m_nDevNo = devNo;
    m_nCycle = kDefaultCycle;
    IControlModuleFactory* factory = GetFactory();
    if (!factory) return;
    if (!m_pRWConfig) m_pRWConfig = factory->CreateRWConfig(nullptr);
    if (!m_pROConfig) m_pROConfig = factory->CreateROConfig(nullptr);
}

// Adds nothing by default; channels then come from MatchConfiguredCount or from the on-demand path
// of AddSubDevice.
void CDevice::CreateSubDevices() {}

void CDevice::EnsureSubDevices() {
    // Under the device lock: the station may register the device and add
    // channels to it from two threads at once.
    CSingleLock lock(&m_Lock, TRUE);
    if (m_bSubDevicesCreated) return;
    // Set before CreateSubDevices runs, so that a call from there back into EnsureSubDevices
    // returns at once instead of recursing; the lock would not stop it, being re-entrant on one
    // thread.
    m_bSubDevicesCreated = true;
    if (m_SubDeviceSet.GetCount() == 0) CreateSubDevices();
}

long CDevice::IsIndivisible() { return 0; }
bool CDevice::IsMonitor() { return false; }
// While this is null, RefreshInputs and RefreshOutputs fail, and SetOutput works in demo mode
// only.
CDeviceProtocol* CDevice::GetProtocol() { return nullptr; }
bool CDevice::LoadROConfig(CROConfig* config) { return config != nullptr; }
long CDevice::GetDevNoOffset(REFCLSID) { return 0; }
long CDevice::GetGroupType() { return 0; }

IControlModuleFactory* CDevice::GetFactory() const { return m_pApp ? m_pApp->GetFactory() : nullptr; }

// ---- subdevices ---------------------------------------------------------------------------

CSubDevice* CDevice::GetSubDevice(long channel, REFCLSID kind) const {
    // CSingleLock wants a non-const object, hence the cast. The lock ends with the method: it does
    // not keep the returned subdevice alive against a later RemoveAt.
    CSingleLock lock(const_cast<CCriticalSection*>(&m_Lock), TRUE);
    for (int i = 0; i < m_SubDeviceSet.GetCount(); ++i) {
        CSubDevice* s = m_SubDeviceSet.GetAt(i);
        const GUID* k = s->GetCLSID();
        if (k && IsEqualGUID(*k, kind) && s->GetChannelNo() == channel) return s;
    }
    return nullptr;
}

long CDevice::ChannelCount(const CLSID* kind) const {
    CSingleLock lock(const_cast<CCriticalSection*>(&m_Lock), TRUE);
    // Null and GUID_NULL both mean the whole set, including subdevices without a kind.
    if (!kind || IsEqualGUID(*kind, GUID_NULL)) return m_SubDeviceSet.GetCount();
    long n = 0;
    for (int i = 0; i < m_SubDeviceSet.GetCount(); ++i) {
        const GUID* k = m_SubDeviceSet.GetAt(i)->GetCLSID();
        if (k && IsEqualGUID(*k, *kind)) ++n;
    }
    return n;
}

// Gives the events to the first channel of the kind that has none, or to all such channels when
// m_bSecondForm is set. With two free channels and m_bSecondForm clear, the first two calls bind
// channels 0 and 1 and the third returns false: a kind that exists but is fully taken does not get
// another channel.
bool CDevice::AddSubDevice(REFCLSID kind, ICOMBaseEvents* events) {
    EnsureSubDevices();
    CSingleLock lock(&m_Lock, TRUE);
    bool bound = false;
    bool anyOfKind = false;
    for (int i = 0; i < m_SubDeviceSet.GetCount(); ++i) {
        CSubDevice* s = m_SubDeviceSet.GetAt(i);
        const GUID* k = s->GetCLSID();
        if (!k || !IsEqualGUID(*k, kind)) continue;
        anyOfKind = true;
        if (s->GetEvents()) continue;
        s->SetEvents(events);
        bound = true;
        if (!m_bSecondForm) return true;
    }
    if (bound || anyOfKind) return bound;
    // A device that makes its channels on demand: the first AddDev of a
    // kind it has none of makes one.
    IControlModuleFactory* factory = GetFactory();
    CSubDevice* s = factory ? factory->CreateSubDevice(this, kind) : nullptr;
    if (!s) return false;
    // Add gives the channel number 0, as the loop above found none of this kind.
    m_SubDeviceSet.Add(s);
    s->SetEvents(events);
    return true;
}

// ---- configuration --------------------------------------------------------------------------

bool CDevice::ApplyConfig(REFCLSID kind, ICOMBaseEvents* events, CKeyNode* node, bool) {
    IControlModuleFactory* factory = GetFactory();
    if (!factory || !node) return false;
    CRWConfig* config = factory->CreateRWConfig(node);
    if (!config) return false;
    {
        CSingleLock lock(&m_Lock, TRUE);
        // Equal settings must not interrupt communication, so the current object stays and the new
        // one is dropped. Past this point ApplyRWConfig takes over the ownership of config.
        if (m_pRWConfig && config->operator==(*m_pRWConfig)) {
            delete config;
            EnsureSubDevices();
            return true;
        }
    }
    return ApplyRWConfig(kind, events, config);
}

bool CDevice::ApplyConfig(REFCLSID kind, ICOMBaseEvents* events, CRWConfig* source, bool) {
    IControlModuleFactory* factory = GetFactory();
    if (!factory || !source) return false;
    CRWConfig* config = factory->CreateRWConfig(nullptr);
    if (!config) return false;
    // The caller keeps source; the device stores only this copy, made in an object from its own
    // factory.
    static_cast<CDataClass&>(*config) = *source;
    {
        CSingleLock lock(&m_Lock, TRUE);
        if (m_pRWConfig && config->operator==(*m_pRWConfig)) {
            delete config;
            EnsureSubDevices();
            return true;
        }
    }
    return ApplyRWConfig(kind, events, config);
}

// A negative count means that the configuration does not decide about the kind, and
// MatchConfiguredCount leaves its channels alone. Zero is different: it removes them all.
long CDevice::GetConfiguredChannelCount(REFCLSID) { return -1; }
// An override names kinds that the configuration may call for before any channel of them exists;
// ApplyRWConfig collects the kinds already present by itself.
void CDevice::GetConfiguredKinds(std::vector<GUID>&) {}
// Called under m_Lock when the channel counts have been matched, but before new channels receive
// their events.
void CDevice::BindSubDevices() {}

// The caller holds m_Lock, since the set is walked by index here. With four channels and two
// wanted, numbers 3 and 2 go and 0 and 1 stay; with two present and four wanted, Add numbers the
// new ones 2 and 3.
void CDevice::MatchConfiguredCount(REFCLSID kind) {
    const long wanted = GetConfiguredChannelCount(kind);
    if (wanted < 0) return;
    // Surplus channels go from the end so the remaining numbers stay.
    while (ChannelCount(&kind) > wanted) {
        for (int i = m_SubDeviceSet.GetCount() - 1; i >= 0; --i) {
            const GUID* k = m_SubDeviceSet.GetAt(i)->GetCLSID();
            if (k && IsEqualGUID(*k, kind)) {
                m_SubDeviceSet.RemoveAt(i);
                // The erase has shifted the positions, so the outer loop counts again and the
                // search restarts from the end.
                break;
            }
        }
    }
    IControlModuleFactory* factory = GetFactory();
    while (factory && ChannelCount(&kind) < wanted) {
        CSubDevice* s = factory->CreateSubDevice(this, kind);
        // Without this exit a factory that makes nothing would keep the loop running for ever; the
        // device goes on with fewer channels than configured.
        if (!s) break;
        m_SubDeviceSet.Add(s);
    }
}

bool CDevice::ApplyRWConfig(REFCLSID kind, ICOMBaseEvents* events, CRWConfig* config) {
    // Communication runs on the old settings until they are replaced.
    const bool wasRunning = IsRunning();
    // Must come before m_Lock is taken: stopping the link joins its polling thread, and a module's
    // Connect on that thread may be waiting for this very lock.
    if (wasRunning) StopCommunication();
    {
        CSingleLock lock(&m_Lock, TRUE);
        SetRWConfig(config);
        // After SetRWConfig, so that CreateSubDevices already finds the new settings in
        // m_pRWConfig.
        if (!m_bSubDevicesCreated) {
            m_bSubDevicesCreated = true;
            if (m_SubDeviceSet.GetCount() == 0) CreateSubDevices();
        }
        // Every kind follows the configuration, not only the one whose
        // object applied it: a channel the configuration no longer has must
        // not stay behind for the station to find.
        std::vector<GUID> kinds;
        GetConfiguredKinds(kinds);
        // Added even if neither the configuration nor the set names it, so that the first channels
        // of this kind can be made.
        kinds.push_back(kind);
        // The kinds are copied out before any matching, because MatchConfiguredCount adds to and
        // removes from the set walked here.
        for (int i = 0; i < m_SubDeviceSet.GetCount(); ++i)
            if (const GUID* k = m_SubDeviceSet.GetAt(i)->GetCLSID()) kinds.push_back(*k);
        std::vector<GUID> done;
        for (const GUID& k : kinds) {
            // Three channels of one kind give three equal entries in kinds; only the first leads
            // to a match.
            if (std::any_of(done.begin(), done.end(), [&](const GUID& d) { return IsEqualGUID(d, k); })) continue;
            done.push_back(k);
            MatchConfiguredCount(k);
        }
        BindSubDevices();
        // New channels of the kind get the station's events.
        if (events) {
            for (int i = 0; i < m_SubDeviceSet.GetCount(); ++i) {
                CSubDevice* s = m_SubDeviceSet.GetAt(i);
                const GUID* k = s->GetCLSID();
                if (k && IsEqualGUID(*k, kind) && !s->GetEvents()) s->SetEvents(events);
            }
        }
    }
    // After the lock is released, and only if it ran before: applying settings does not start
    // communication that was off.
    if (wasRunning) StartCommunication(0);
    return true;
}

bool CDevice::SaveConfig(int form, CKeyNode* node, bool newDevice) {
    // Keeps SetRWConfig and SetROConfig from deleting a configuration while it is being written.
    CSingleLock lock(&m_Lock, TRUE);
    return WriteConfigToTree(node, form, newDevice, m_pRWConfig, m_pROConfig);
}

// Takes ownership and deletes the previous object, so callers stop communication first.
// ApplyRWConfig calls with m_Lock already held, which a critical section allows on the same
// thread.
void CDevice::SetRWConfig(CRWConfig* config) {
    CSingleLock lock(&m_Lock, TRUE);
    // Setting the current object again must not delete it.
    if (config == m_pRWConfig) return;
    delete m_pRWConfig;
    m_pRWConfig = config;
}

void CDevice::SetROConfig(CROConfig* config) {
    CSingleLock lock(&m_Lock, TRUE);
    if (config == m_pROConfig) return;
    delete m_pROConfig;
    m_pROConfig = config;
}

int CDevice::GetPipeConfigCount() const { return m_pRWConfig ? m_pRWConfig->GetPipeConfigCount() : 0; }

bool CDevice::CanSetCommConfig() { return GetPipeConfigCount() > 0; }

// The station's settings for the device's pipes: "COMM"/"Pipe<n>" in the
// layout each pipe configuration saves. All load or nothing changes.
bool CDevice::SetCommConfig(CKeyNode* comCfg) {
    CKeyNode* comm = comCfg ? comCfg->FindChild(L"COMM") : nullptr;
    IControlModuleFactory* factory = GetFactory();
    if (!comm || !factory) return false;
    CRWConfig* config = factory->CreateRWConfig(nullptr);
    if (!config) return false;
    {
        CSingleLock lock(&m_Lock, TRUE);
        if (!m_pRWConfig) {
            delete config;
            return false;
        }
        // A full copy, so that settings other than those of the pipes survive the swap.
        static_cast<CDataClass&>(*config) = *m_pRWConfig;
    }
    bool any = false;
    for (int i = 0; i < config->GetPipeConfigCount(); ++i) {
        CString key;
        key.Format(L"Pipe%d", i);
        CPipeConfig* pipe = config->GetPipeConfig(i);
        // A pipe without a node of its own keeps its present settings; only a node that exists but
        // does not load makes the call fail.
        if (!pipe || !comm->FindChild(key)) continue;
        if (!pipe->LoadChild(key, comm)) {
            delete config;
            return false;
        }
        any = true;
    }
    // With no matching node the copy equals the current settings, and swapping it in would only
    // cost a reconnection.
    if (!any) {
        delete config;
        return false;
    }
    const bool wasRunning = IsRunning();
    if (wasRunning) StopCommunication();
    SetRWConfig(config);
    if (wasRunning) StartCommunication(0);
    return true;
}

// ---- station plumbing ------------------------------------------------------------------------

void CDevice::SetErrorSink(ICOMErrors* sink, long cookie) {
    std::lock_guard g(m_ErrorLock);
    m_pErrorSink = sink;
    m_nErrorCookie = sink ? cookie : 0;
}

// Sink and cookie are read under one lock, so the cookie of one registration is not paired with
// the sink of another.
ICOMErrors* CDevice::GetErrorSink(long* cookie) const {
    std::lock_guard g(m_ErrorLock);
    if (cookie) *cookie = m_nErrorCookie;
    return m_pErrorSink;
}

// Communication starts before the channel hears of the opening and stops only after it has handled
// the closing, so both handlers can still exchange with the instrument. Only the given channel
// gets the code.
bool CDevice::Start(CSubDevice* sub, long code) {
    if (!KVO_ASSERT(sub != nullptr)) return false;
    if (code == CONTROL_INSTRUMENT_OPENED) StartCommunication(0);
    // A run's preparation, start and end: a lost reply is asked again.
    const CRepeatLostReplies repeats;
    // While repeats is in scope, DeviceLink::sendAndWait may send an unanswered request up to 1 +
    // kReplyRepeats times; one flagged SAW_SEND_ONCE still goes once.
    const bool result = sub->Start(code);
    if (code == CONTROL_INSTRUMENT_CLOSING) StopCommunication();
    return result;
}

// The link asks its host for the new mode. If it is running it disconnects and starts again, since
// the choice between real and demo pipes is made when they are created.
void CDevice::OnDemoOn() { m_pLink->demoChanged(); }
void CDevice::OnDemoOff() { m_pLink->demoChanged(); }

// ---- texts --------------------------------------------------------------------------------------

bool CDevice::GetText(CSubDevice*, int id, CString& text) {
    // The content of text selects the direction: non-empty is stored under id, empty is looked up.
    // A caller that wants to read must therefore pass an empty string, as GetTitle does.
    std::lock_guard g(m_TextLock);
    if (!text.IsEmpty()) {
        // The station's Config hands its texts in this way.
        m_TextMap.SetAt(id, text);
        return true;
    }
    return m_TextMap.Lookup(id, text);
}

CString CDevice::GetTitle(int id) {
    CString text;
    GetText(nullptr, id, text);
    return text;
}

void CDevice::SetText(int id, LPCTSTR text) {
    std::lock_guard g(m_TextLock);
    m_TextMap.SetAt(id, text);
}

// Reads the same map as GetText and GetDeviceText, so ids, kinds and values share one number space
// and an entry set for one is seen by the others.
bool CDevice::GetInfoText(CSubDevice*, int kind, CString& text) {
    std::lock_guard g(m_TextLock);
    return m_TextMap.Lookup(kind, text);
}

bool CDevice::GetDeviceText(CSubDevice*, long value, CString& text) {
    // Looked up into a local, so text is assigned outside the lock and stays as it was when there
    // is no entry.
    CString kept;
    {
        std::lock_guard g(m_TextLock);
        if (!m_TextMap.Lookup(static_cast<int>(value), kept)) return false;
    }
    text = kept;
    return true;
}

bool CDevice::GetModelName(CString& text) {
    text.Empty();
    return false;
}

bool CDevice::GetDeviceName(CString& text) {
    text.Format(L"Device %ld", m_nDevNo);
    return true;
}

void CDevice::GetDeviceDescription(CString& text) { GetDeviceName(text); }

bool CDevice::IsFreshReadNeeded() { return IsRunning(); }

// A result of 1 leaves an exchange open until CloseForRead. The link's exchange holds a mutex, so
// both calls belong on the same thread. After 0 there is nothing to close.
long CDevice::OpenForRead() {
    if (!IsConnected()) return 0;
    BeginExchange();
    ++m_nOpenReads;
    return 1;
}

void CDevice::CloseForRead(int) {
    // An unmatched close is ignored; ending an exchange that was not begun would unlock a mutex
    // nobody holds.
    if (m_nOpenReads <= 0) return;
    --m_nOpenReads;
    EndExchange();
}

// ---- digital inputs and outputs ------------------------------------------------------------------

bool CDevice::GetOutputValue(long index, BYTE* value) {
    if (!value || !validLine(index)) return false;
    *value = static_cast<BYTE>(m_byOutputs.load() >> index & 1);
    return true;
}

bool CDevice::RefreshOutputs() {
    CDeviceProtocol* protocol = GetProtocol();
    BYTE b = 0;
    // A failed read leaves the cached outputs as they were.
    if (!protocol || !IsConnected() || !protocol->ReadDigitalOutputs(&b)) return false;
    m_byOutputs = b;
    return true;
}

bool CDevice::GetInputValue(long index, BYTE* value) {
    if (!value || !validLine(index)) return false;
    // A fresh read when the instrument can answer; the cache otherwise
    // (the instrument's changes also come in through OnInputChanged).
    RefreshInputs();
    *value = static_cast<BYTE>(m_byInputs.load() >> index & 1);
    // True even when the refresh failed; the value is then the last one cached.
    return true;
}

bool CDevice::RefreshInputs() {
    CDeviceProtocol* protocol = GetProtocol();
    BYTE b = 0;
    if (!protocol || !IsConnected() || !protocol->ReadDigitalInputs(&b)) return false;
    m_byInputs = b;
    return true;
}

namespace {
long countFromMask(BYTE mask) {
    long n = 0;
    for (int i = 0; i < 8; ++i)
        if (mask >> i & 1) n = i + 1;
    return n;
}
}  // namespace

void CDevice::GetInputCount(long* count) {
    if (!count) return;
    BYTE mask = 0;
    *count = GetInputMask(&mask) ? countFromMask(mask) : 0;
}

void CDevice::GetOutputCount(long* count, long* second) {
    if (second) *second = 0;
    if (!count) return;
    BYTE mask = 0;
    *count = GetOutputMask(&mask) ? countFromMask(mask) : 0;
}

// The false result makes GetInputCount report 0 lines; an override has to return true for its mask
// to count. GetOutputMask works the same way for GetOutputCount.
bool CDevice::GetInputMask(BYTE* mask) {
    if (mask) *mask = 0;
    return false;
}

bool CDevice::GetOutputMask(BYTE* mask) {
    if (mask) *mask = 0;
    return false;
}

long CDevice::GetDefaultInput() { return -1; }
long CDevice::GetDefaultOutput() { return -1; }

// The kind needs at least one channel at this moment. A later bind of another kind replaces this
// one without an unbind.
bool CDevice::BindDigIO(REFCLSID kind) {
    // Counted before m_DigIOLock is taken: ChannelCount takes m_Lock, and FindDigIOSubDevice
    // likewise lets go of one lock before it needs the other, so the two are not nested.
    if (ChannelCount(&kind) == 0) return false;
    std::lock_guard g(m_DigIOLock);
    m_DigIOKind = kind;
    m_bDigIOBound = true;
    return true;
}

bool CDevice::UnbindDigIO(REFCLSID kind) {
    std::lock_guard g(m_DigIOLock);
    // Only the kind bound now can unbind, so one that was replaced cannot undo its successor's
    // binding.
    if (!m_bDigIOBound || !IsEqualGUID(m_DigIOKind, kind)) return false;
    m_bDigIOBound = false;
    return true;
}

bool CDevice::GetInitValue(long index, BYTE* value) { return GetOutputValue(index, value); }

bool CDevice::SetDigIOFlag(BYTE flag) {
    m_byDigIOFlag = flag;
    return true;
}

bool CDevice::SetOutput(long index, BYTE value) {
    if (!validLine(index)) return false;
    const BYTE old = m_byOutputs.load();
    const BYTE next = value ? static_cast<BYTE>(old | 1u << index) : static_cast<BYTE>(old & ~(1u << index));
    if (!IsDemoMode()) {
        // An output that did not reach the instrument is not set.
        CDeviceProtocol* protocol = GetProtocol();
        if (!protocol || !IsConnected() || !protocol->WriteDigitalOutputs(next)) return false;
    }
    m_byOutputs = next;
    return true;
}

// The index is checked against kDigIOLines alone, so names must point to an array of at least that
// many strings.
bool CDevice::ReadLineName(const CString* names, long index, CString& name) const {
    if (!validLine(index)) return false;
    std::lock_guard g(m_DigIOLock);
    name = names[index];
    return true;
}

bool CDevice::WriteLineName(CString* names, long index, LPCTSTR name) {
    if (!validLine(index)) return false;
    std::lock_guard g(m_DigIOLock);
    names[index] = name ? name : L"";
    return true;
}

bool CDevice::GetOutputName(long index, CString& name) { return ReadLineName(m_strOutputNames, index, name); }
bool CDevice::SetOutputName(long index, LPCTSTR name) { return WriteLineName(m_strOutputNames, index, name); }
bool CDevice::GetInputName(long index, CString& name) { return ReadLineName(m_strInputNames, index, name); }
bool CDevice::SetInputName(long index, LPCTSTR name) { return WriteLineName(m_strInputNames, index, name); }

void CDevice::OnInputChanged(int index, bool state) { NotifyInputChanged(index, state ? 1 : 0); }

CSubDevice* CDevice::FindDigIOSubDevice() const {
    CLSID kind;
    {
        std::lock_guard g(m_DigIOLock);
        if (!m_bDigIOBound) return nullptr;
        kind = m_DigIOKind;
    }
    // Looked up afresh on each call, so a channel removed since the binding gives null instead of
    // a stale pointer.
    return GetSubDevice(0, kind);
}

void CDevice::NotifyInputChanged(int index, int state) {
    if (!validLine(index)) return;
    if (state)
        m_byInputs |= static_cast<BYTE>(1u << index);
    else
        m_byInputs &= static_cast<BYTE>(~(1u << index));
    // The cache is already up to date here; without a bound channel only the event is dropped. The
    // old state is not compared, so a repeated report fires again.
    CSubDevice* sub = FindDigIOSubDevice();
    if (!sub) return;
    sub->FireStart(1, index, state ? 1 : 0);
}

// ---- shared method parts ------------------------------------------------------------------------

CCommonMethod*& CDevice::GetSharedCommonMethod(int index) {
    // The result is a reference to the slot itself, so the caller can fill it. A bad index gets a
    // scratch slot instead, emptied on each such call so that it looks unused; this deletes
    // whatever an earlier bad call put there.
    if (!KVO_ASSERT(index >= 0 && index < kSharedCommonSlots)) {
        delete m_pScratchCommon;
        m_pScratchCommon = nullptr;
        return m_pScratchCommon;
    }
    return m_SharedCommon[index];
}

// ---- errors and messages ------------------------------------------------------------------------

void CDevice::ReportDeviceError(long severity, long code, LPCTSTR text, long channel) {
    long cookie = 0;
    ICOMErrors* sink = GetErrorSink(&cookie);
    const wchar_t* msg = text ? text : L"";
    // The sink runs without our locks: it may call back into the device.
    if (sink) sink->OnError(m_nDevNo, channel < 0 ? 0 : channel, severity, code, msg, cookie);
    kvo::sdk::logDeviceMessage(kvo::sdk::MessageKind::DeviceError, code, m_nDevNo, msg,
                               L"device " + std::to_wstring(m_nDevNo), severity);
}

void CDevice::ReportDeviceErrorF(long severity, long code, LPCTSTR format, ...) {
    CString text;
    // A null format still reports the severity and code, with an empty text.
    if (format) {
        va_list args;
        va_start(args, format);
        text.FormatV(format, args);
        va_end(args);
    }
    ReportDeviceError(severity, code, text);
}

// Goes to the log only; the error sink does not hear of it.
void CDevice::ReportDeviceMessage(long kind, LPCTSTR text) {
    kvo::sdk::logDeviceMessage(kvo::sdk::MessageKind::DeviceMessage, kind, m_nDevNo, text ? text : L"",
                               L"device " + std::to_wstring(m_nDevNo));
}

// ---- pinning ---------------------------------------------------------------------------------------

void CDevice::PinForThread() {
    std::lock_guard g(m_PinLock);
    // One entry per pin: a thread that pins twice is listed twice and has to unpin twice.
    m_Pins.push_back(std::this_thread::get_id());
}

// True tells the caller to delete the device: no pin is left and MarkDestroyWhenUnpinned has been
// called. Only one entry of the calling thread is removed.
bool CDevice::UnpinForThread() {
    std::lock_guard g(m_PinLock);
    auto it = std::find(m_Pins.begin(), m_Pins.end(), std::this_thread::get_id());
    if (it != m_Pins.end()) m_Pins.erase(it);
    // Signalled with the lock still held, so a waiter cannot return, and have the device deleted,
    // before the signal is done.
    m_PinChanged.notify_all();
    return m_Pins.empty() && m_bDestroyWhenUnpinned;
}

// Pins of the calling thread do not count, as waiting for them would never end. With pins A, A, B
// a call from A waits for B and returns 2; a result above 0 means the caller itself still uses the
// device.
int CDevice::WaitForOtherPins() {
    const auto me = std::this_thread::get_id();
    std::unique_lock g(m_PinLock);
    m_PinChanged.wait(g, [&] { return std::all_of(m_Pins.begin(), m_Pins.end(), [&](auto id) { return id == me; }); });
    return static_cast<int>(m_Pins.size());
}

// Deletes nothing by itself: the mark takes effect at the next unpin that leaves the list empty.
void CDevice::MarkDestroyWhenUnpinned() {
    std::lock_guard g(m_PinLock);
    m_bDestroyWhenUnpinned = true;
}

// ---- CDeviceRef --------------------------------------------------------------------------------------

CDeviceRef::CDeviceRef(long devNo) {
    // m_pDevice stays null without an application, so users have to check it. Pins are kept by
    // thread id, so the reference must be destroyed on the thread that made it.
    if (CCtrlApp* app = GetCtrlApp()) m_pDevice = app->FindAndPin(devNo);
}

CDeviceRef::~CDeviceRef() {
    if (m_pDevice && m_pDevice->UnpinForThread()) delete m_pDevice;
}

// ---- CIndivisibleDevice ------------------------------------------------------------------------------

CIndivisibleDevice::CIndivisibleDevice() = default;
CIndivisibleDevice::~CIndivisibleDevice() = default;

void CIndivisibleDevice::Init(long devNo) { CDevice::Init(devNo); }

long CIndivisibleDevice::IsIndivisible() { return 1; }

// The code goes to all channels in the order of the set, whichever one sub is; sub is only checked
// for null. The result is that of position 0, the master: false, true, true gives false.
bool CIndivisibleDevice::Start(CSubDevice* sub, long code) {
    if (!KVO_ASSERT(sub != nullptr)) return false;
    if (code == CONTROL_INSTRUMENT_OPENED) StartCommunication(0);
    if (IsRunBoundary(code)) {
        // One instant for every channel: no frame is half delivered while
        // the marks go in, so the run's first and last rows are whole.
        std::lock_guard delivery(GetLink().deliveryLock());
        // Taken after the delivery lock, the order a frame handler also follows, since the link
        // holds the delivery lock while it calls OnUnsolicitedFrame. The reverse order here could
        // deadlock with it.
        CSingleLock lock(&m_Lock, TRUE);
        for (int i = 0; i < m_SubDeviceSet.GetCount(); ++i)
            if (CSubDevice* s = m_SubDeviceSet.GetAt(i)) s->MarkRunBoundary(code);
    }
    // The set is walked by position, re-read each step: a hook may not
    // remove channels, but a concurrent ApplyConfig may, under the lock.
    bool masterResult = false;
    bool any = false;
    for (int i = 0;; ++i) {
        CSubDevice* s;
        {
            CSingleLock lock(&m_Lock, TRUE);
            s = m_SubDeviceSet.GetAt(i);
        }
        if (!s) break;
        // Runs without m_Lock, so a channel that waits for the instrument does not hold up threads
        // that need the device.
        const bool r = s->Start(code);
        if (!any) masterResult = r;
        any = true;
    }
    if (code == CONTROL_INSTRUMENT_CLOSING) StopCommunication();
    // An empty set gives false.
    return any && masterResult;
}
