/*
 * Implements a small control module for the device-model tests, from framework state down to
 * method values. FakeModule builds the application around its factory; addDevice has that factory
 * make a device and then registers it, and the device's CreateSubDevices goes back to the same
 * factory for its channels, in the numbers its user configuration gives. Pools share a common part
 * through a counted slot in the device. Hooks append to the device's log, protocols keep counts
 * and last arguments, and event sinks store their calls, so a test reads the results from these
 * objects afterwards. The factory has to outlive its devices, which count their destruction in it.
 */
#include "model_fixture.h"

namespace kvo::sdk::test {

// ---- method parts ------------------------------------------------------------------------

CCommonMethod& FakeCommon::operator=(const CCommonMethod& other) {
    // A part of another type fails the cast and is ignored: the rate keeps its old value and the
    // caller gets no sign of it.
    if (auto* c = dynamic_cast<const FakeCommon*>(&other)) m_dRate = c->m_dRate;
    return *this;
}
bool FakeCommon::operator==(const CCommonMethod& other) const {
    // A part of another type compares unequal, whatever values it holds.
    auto* c = dynamic_cast<const FakeCommon*>(&other);
    return c && c->m_dRate == m_dRate;
}
void FakeCommon::Save(CKeyNode* node) {
    if (node) node->SetValue(L"Rate", m_dRate);
}
// False for a null node as well as for a failed read; the null test has to come first because the
// read goes through the node.
bool FakeCommon::Load(CKeyNode* node) { return node && node->GetValue(L"Rate", m_dRate); }

CSpecificMethod& FakeSpecific::operator=(const CSpecificMethod& other) {
    if (auto* c = dynamic_cast<const FakeSpecific*>(&other)) m_dRange = c->m_dRange;
    return *this;
}
bool FakeSpecific::operator==(const CSpecificMethod& other) const {
    auto* c = dynamic_cast<const FakeSpecific*>(&other);
    return c && c->m_dRange == m_dRange;
}
void FakeSpecific::Save(CKeyNode* node) {
    if (node) node->SetValue(L"Range", m_dRange);
}
bool FakeSpecific::Load(CKeyNode* node) { return node && node->GetValue(L"Range", m_dRange); }

// ---- pool ------------------------------------------------------------------------------------

FakePool::~FakePool() { AttachToDevice(-1, nullptr); }

void FakePool::Reset() { CBasePoolMethod::Reset(); }

// Gives up the old slot, resets the pool, then takes the new slot, all under m_Lock. The result is
// true on each path, also when no slot was taken, so a caller can't tell from it whether the
// common part is shared.
bool FakePool::AttachToDevice(int index, CSubDevice* subDevice) {
    CSingleLock lock(&m_Lock, TRUE);
    // Attaching again to the same place must not reach AddRef below, or the slot would carry a
    // reference that one later detach can't give back.
    if (subDevice == m_pSubDevice && index == m_nDeviceIndex) return true;
    if (m_nDeviceIndex >= 0 && m_nDeviceIndex < CDevice::kSharedCommonSlots && m_pSubDevice &&
        m_pSubDevice->m_pDevice) {
        // A reference to the device's own pointer, so that clearing it here empties the slot for
        // the other pools too.
        CCommonMethod*& slot = m_pSubDevice->m_pDevice->GetSharedCommonMethod(m_nDeviceIndex);
        // The pool whose Release brings the count to zero or below deletes the part. With two
        // pools on one index, the first to leave only lowers the count.
        if (slot && slot->Release() <= 0) {
            delete slot;
            slot = nullptr;
        }
    }
    Reset();
    // The cast to unsigned turns -1 into a huge number, so one comparison rejects negative and too
    // large indices alike. This is where the destructor's call with -1 and no subdevice ends.
    if (!m_bSharedCommon || static_cast<unsigned>(index) >= CDevice::kSharedCommonSlots || !subDevice ||
        !subDevice->m_pDevice)
        return true;
    CCommonMethod*& slot = subDevice->m_pDevice->GetSharedCommonMethod(index);
    // The first pool on an index creates the part with the default rate of 10.0; nothing is copied
    // from the pool's own m_Common.
    if (!slot) slot = new FakeCommon;
    slot->AddRef();
    m_nDeviceIndex = index;
    m_pSubDevice = subDevice;
    return true;
}

// Picks the part anew on each call, so a pointer got earlier may be stale after AttachToDevice. An
// empty slot falls through to the pool's own part.
CCommonMethod* FakePool::GetCommon() const {
    CSingleLock lock(&m_Lock, TRUE);
    if (m_bSharedCommon && m_nDeviceIndex >= 0 && m_nDeviceIndex < CDevice::kSharedCommonSlots && m_pSubDevice &&
        m_pSubDevice->m_pDevice) {
        if (CCommonMethod* shared = m_pSubDevice->m_pDevice->GetSharedCommonMethod(m_nDeviceIndex)) return shared;
    }
    return &m_Common;
}

CSpecificMethod* FakePool::GetSpecific() const { return &m_Specific; }

// ---- configurations --------------------------------------------------------------------------

void FakeRWConfig::SetDefault() {
    CRWConfig::SetDefault();
    m_nDetectors = 2;
    m_nPDAs = 1;
    m_strTitle.Empty();
    m_bStopLamps = false;
    m_dOffset = 0.0;
    m_Record.clear();
    m_Tcp.SetDefault();
    m_Tcp.SetAddress(127, 0, 0, 1, 10001);
}

// The two channel counts are required, while title, lamps, offset and record keep their present
// values when their keys are missing. A failed load can leave the object partly changed;
// CreateRWConfig deletes it in that case.
bool FakeRWConfig::Load(CKeyNode* node) {
    if (!CRWConfig::Load(node)) return false;
    bool ok = node->GetValue(L"Detectors", m_nDetectors);
    // The read stands before "&& ok" so that it still runs when the detector count was missing.
    ok = node->GetValue(L"PDAs", m_nPDAs) && ok;
    node->GetValue(L"Title", m_strTitle);
    node->GetValue(L"StopLamps", &m_bStopLamps);
    node->GetValue(L"Offset", m_dOffset);
    node->GetValue(L"Record", &m_Record);
    if (node->FindChild(L"Pipe0")) ok = m_Tcp.LoadChild(L"Pipe0", node) && ok;
    // Both bounds are inclusive: 8 detectors and 2 PDAs pass, 9 detectors make the load fail
    // although the fields were already read.
    return ok && m_nDetectors >= 0 && m_nDetectors <= 8 && m_nPDAs >= 0 && m_nPDAs <= 2;
}

bool FakeRWConfig::Save(CKeyNode* node) {
    if (!CRWConfig::Save(node)) return false;
    node->SetValue(L"Detectors", m_nDetectors);
    node->SetValue(L"PDAs", m_nPDAs);
    node->SetValue(L"Title", m_strTitle);
    node->SetValue(L"StopLamps", m_bStopLamps);
    node->SetValue(L"Offset", m_dOffset);
    node->SetValue(L"Record", m_Record);
    return m_Tcp.SaveChild(L"Pipe0", node);
}

CPipeConfig* FakeRWConfig::GetPipeConfig(int index) const { return index == 0 ? &m_Tcp : nullptr; }

bool FakeROConfig::Load(CKeyNode* node) {
    if (!CROConfig::Load(node)) return false;
    node->GetValue(L"Serial", m_strSerial);
    return true;
}

bool FakeROConfig::Save(CKeyNode* node) {
    if (!CROConfig::Save(node)) return false;
    node->SetValue(L"Serial", m_strSerial);
    return true;
}

// ---- protocol and events ---------------------------------------------------------------------

bool FakeSubProtocol::ReadMethodFromInstrument(bool master, CBasePoolMethod* method) {
    ++m_nReads;
    m_bLastMaster = master;
    m_pLastMethod = method;
    return m_bAnswer;
}

bool FakeSubProtocol::WriteMethodToInstrument(bool master, CBasePoolMethod* method) {
    ++m_nWrites;
    m_bLastMaster = master;
    m_pLastMethod = method;
    // Asks the subdevice for its method length in the middle of the transfer, which is the only
    // moment this value can be observed. Without m_pSub the field keeps its earlier value.
    if (m_pSub) m_dLengthDuringTransfer = m_pSub->GetMethodLength();
    return m_bAnswer;
}

void RecordingEvents::add(Call c) {
    std::lock_guard g(m_Lock);
    m_Calls.push_back(std::move(c));
}

// Returns a copy made under the lock, so a test can walk it while further events arrive.
std::vector<RecordingEvents::Call> RecordingEvents::calls() const {
    std::lock_guard g(m_Lock);
    return m_Calls;
}

// The numbers go into Call by position: severity 3 and error 4 become a = 3 and b = 4, with c = 0.
// A null message is stored as empty text, since a wstring can't be built from null.
void RecordingEvents::OnError(long devNo, long channelNo, long severity, long error, LPCTSTR msg, long cookie) {
    add({"error", devNo, channelNo, severity, error, 0, cookie, msg ? msg : L""});
}
void RecordingEvents::OnStart(long devNo, long channelNo, long type, long pin, long value, long cookie) {
    add({"start", devNo, channelNo, type, pin, value, cookie, {}});
}
// Time, flags and color are dropped; a test can't check them through the record.
void RecordingEvents::OnEvent(long devNo, long channelNo, long type, long id, long occurrence, double, LPCTSTR remark,
                              long, long, long cookie) {
    add({"event", devNo, channelNo, type, id, occurrence, cookie, remark ? remark : L""});
}
void RecordingEvents::OnAuxiliarySignal(long devNo, long channelNo, long signal, long count, long cookie) {
    add({"signal", devNo, channelNo, signal, count, 0, cookie, {}});
}
void RecordingEvents::OnStateChanged(long devNo, long channelNo, long param, long cookie) {
    add({"state", devNo, channelNo, param, 0, 0, cookie, {}});
}
void RecordingEvents::OnData(long devNo, long channelNo, long count, long cookie) {
    add({"data", devNo, channelNo, count, 0, 0, cookie, {}});
}

// ---- subdevices and device ----------------------------------------------------------------------

bool FakeDetector::OnInstrumentClose() {
    // Logged before the base class runs, so the entry precedes whatever the base call adds to the
    // log.
    if (m_pLog) m_pLog->push_back("close:" + std::to_string(GetChannelNo()));
    return CPBDetectorSubDevice::OnInstrumentClose();
}

void FakeDetector::OnRunStart() {
    if (m_pLog) m_pLog->push_back("det-run:" + std::to_string(GetChannelNo()));
    CPBDetectorSubDevice::OnRunStart();
}

void FakePDA::OnRunStart() {
    if (m_pLog) m_pLog->push_back("pda-run:" + std::to_string(GetChannelNo()));
    CPBPDADetectorSubDevice::OnRunStart();
}

FakeDevice::~FakeDevice() { ++m_Factory.m_nDevicesDestroyed; }

// Detectors are added before PDAs; the default configuration gives two detectors, then one PDA.
// Without a FakeRWConfig the device gets no channels.
void FakeDevice::CreateSubDevices() {
    FakeRWConfig* config = GetFakeConfig();
    const long detectors = config ? config->m_nDetectors : 0;
    const long pdas = config ? config->m_nPDAs : 0;
    for (long i = 0; i < detectors; ++i) m_SubDeviceSet.Add(m_Factory.CreateSubDevice(this, CLSID_FakeDetector));
    for (long i = 0; i < pdas; ++i) m_SubDeviceSet.Add(m_Factory.CreateSubDevice(this, CLSID_FakePDA));
}

// Here -1 stands for a missing configuration or a foreign kind, as opposed to 0, which is a
// configured count.
long FakeDevice::GetConfiguredChannelCount(REFCLSID kind) {
    FakeRWConfig* config = GetFakeConfig();
    if (!config) return -1;
    if (kind == CLSID_FakeDetector) return config->m_nDetectors;
    if (kind == CLSID_FakePDA) return config->m_nPDAs;
    return -1;
}

void FakeDevice::GetConfiguredKinds(std::vector<GUID>& kinds) {
    kinds.push_back(CLSID_FakeDetector);
    kinds.push_back(CLSID_FakePDA);
}

bool FakeDevice::GetInputMask(BYTE* mask) {
    *mask = 0x03;  // inputs 0 and 1
    return true;
}

bool FakeDevice::GetOutputMask(BYTE* mask) {
    *mask = 0x05;  // outputs 0 and 2
    return true;
}

bool FakeDevice::GetDeviceText(CSubDevice* sub, long value, CString& text) {
    if (value != 118) return CIndivisibleDevice::GetDeviceText(sub, value, text);
    CString who = L"device";
    if (sub) who.Format(L"channel %ld", sub->GetChannelNo());
    // Appends to what the caller passed in: "Lamp" asked for by channel 2 becomes "Lamp/channel
    // 2".
    text += L"/" + who;
    return true;
}

// ---- factory --------------------------------------------------------------------------------------

CDevice* FakeFactory::CreateDevice(long devNo) {
    auto* device = new FakeDevice(*this);
    device->Init(devNo);
    ++m_nDevicesMade;
    return device;
}

CSubDevice* FakeFactory::CreateSubDevice(CDevice* device, REFCLSID kind) {
    CSubDevice* sub = nullptr;
    auto* fake = dynamic_cast<FakeDevice*>(device);
    if (kind == CLSID_FakeDetector) {
        auto* d = new FakeDetector;
        // The log pointer is set before Init, so hooks that run from there on are recorded. It
        // stays null for a device of another type, and the hooks then skip logging.
        if (fake) d->m_pLog = &fake->m_Log;
        sub = d;
    } else if (kind == CLSID_FakePDA) {
        auto* p = new FakePDA;
        if (fake) p->m_pLog = &fake->m_Log;
        sub = p;
    } else {
        return nullptr;
    }
    sub->Init(device);
    return sub;
}

ISubDeviceProtocol* FakeFactory::CreateSubDeviceProtocol(CSubDevice* subDevice) {
    auto* p = new FakeSubProtocol;
    p->m_pSub = subDevice;
    // Copied once at creation: a later change of m_bProtocolAnswer reaches only protocols made
    // after it.
    p->m_bAnswer = m_bProtocolAnswer;
    return p;
}

CROConfig* FakeFactory::CreateROConfig(CKeyNode* node) {
    auto* c = new FakeROConfig;
    c->SetDefault();
    if (node && !c->Load(node)) {
        delete c;
        return nullptr;
    }
    return c;
}

// A null node yields the defaults, a node that doesn't load yields null. SetDefault comes first
// because optional keys missing from the node leave their fields untouched.
CRWConfig* FakeFactory::CreateRWConfig(CKeyNode* node) {
    auto* c = new FakeRWConfig;
    c->SetDefault();
    if (node && !c->Load(node)) {
        delete c;
        return nullptr;
    }
    return c;
}

// Follows the same rule as the configurations: defaults for a null node, null when loading fails,
// and also null for a kind that is neither detector nor PDA.
CBasePoolMethod* FakeFactory::CreatePoolMethod(REFCLSID kind, CKeyNode* node) {
    if (kind != CLSID_FakeDetector && kind != CLSID_FakePDA) return nullptr;
    auto* p = new FakePool;
    p->SetDefault();
    if (node && !p->Load(node)) {
        delete p;
        return nullptr;
    }
    return p;
}

IState* FakeFactory::CreateState(REFCLSID kind) {
    if (kind != CLSID_FakeDetector && kind != CLSID_FakePDA) return nullptr;
    return new FakeState;
}

CBaseFIFOBuffer* FakeFactory::CreateDataBuffer(REFCLSID kind) {
    if (kind == CLSID_FakeDetector) return RuntimeFactoryOperationA(kind);
    if (kind == CLSID_FakePDA) return new CFIFODataBuffer(1.0);
    return nullptr;
}

// ---- module -------------------------------------------------------------------------------------

FakeModule::FakeModule(const char* name) : factory(name) {
    // Makes this module's state the current one until the scope ends, so it has to stand before
    // the application is created.
    AFX_MANAGE_STATE(&state);
    // Widens the name character by character, which is right for plain ASCII names only.
    std::wstring wide(name, name + std::char_traits<char>::length(name));
    app = new CCtrlApp(wide.c_str());
    // The factory is in place before InitInstance, so the application can already reach it there.
    app->SetFactory(&factory);
    app->InitInstance();
}

FakeModule::~FakeModule() {
    AFX_MANAGE_STATE(&state);
    // The application goes while state and factory still exist, as members are destroyed only
    // after this body.
    app->ExitInstance();
    delete app;
}

FakeDevice* FakeModule::addDevice(long devNo) {
    AFX_MANAGE_STATE(&state);
    CDevice* device = app->GetFactory()->CreateDevice(devNo);
    // A nonzero result means the device was not registered, so it is still owned here and deleted.
    // Both factory counters have then gone up by one.
    if (RegisterDevice(device) != 0) {
        delete device;
        return nullptr;
    }
    // The static cast holds because this module's factory makes nothing but FakeDevice objects.
    return static_cast<FakeDevice*>(device);
}

}  // namespace kvo::sdk::test
