/*
 * Builds an in-memory control module for tests and records what its pumps are asked to do.
 * KindsModule sets up the application, has KindsFactory create the one device, and registers it;
 * the same factory creates subdevices, protocols and pool methods by kind. RecordingLCProtocol
 * logs stops and applied flows under a mutex, while atomics track overlapping calls. PumpPool
 * instances attached to the same device slot share one reference-counted gradient.
 */
#include "kinds_fixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kvo::sdk::test {

// ---- pump pool ------------------------------------------------------------------------------------

PumpPool::~PumpPool() { AttachToDevice(-1, nullptr); }

// Moves this pool from its old slot to a new one; every path returns true. An index of -1, one
// past the last slot, or a missing device leaves the pool detached. The slot is a reference into
// the device, so clearing it after the last Release lets the next attach create a fresh gradient
// instead of finding a deleted one.
bool PumpPool::AttachToDevice(int index, CSubDevice* subDevice) {
    CSingleLock lock(&m_Lock, TRUE);
    if (subDevice == m_pSubDevice && index == m_nDeviceIndex) return true;
    if (m_nDeviceIndex >= 0 && m_pSubDevice && m_pSubDevice->m_pDevice) {
        CCommonMethod*& slot = m_pSubDevice->m_pDevice->GetSharedCommonMethod(m_nDeviceIndex);
        if (slot && slot->Release() <= 0) {
            delete slot;
            slot = nullptr;
        }
    }
    // The old slot is looked up through m_nDeviceIndex and m_pSubDevice, so its reference has to
    // be given back before this point.
    Reset();
    if (index < 0 || index >= CDevice::kSharedCommonSlots || !subDevice || !subDevice->m_pDevice) return true;
    CCommonMethod*& slot = subDevice->m_pDevice->GetSharedCommonMethod(index);
    if (!slot) slot = new CPumpGradient;
    slot->AddRef();
    m_nDeviceIndex = index;
    m_pSubDevice = subDevice;
    return true;
}

// Falls back to the pool's own gradient while detached or when the slot is empty, so the result is
// never null.
CCommonMethod* PumpPool::GetCommon() const {
    CSingleLock lock(&m_Lock, TRUE);
    if (m_nDeviceIndex >= 0 && m_pSubDevice && m_pSubDevice->m_pDevice)
        if (CCommonMethod* shared = m_pSubDevice->m_pDevice->GetSharedCommonMethod(m_nDeviceIndex)) return shared;
    return &m_Gradient;
}

// ---- recording pump protocol ---------------------------------------------------------------------

bool RecordingLCProtocol::AcceptMethod(bool, CBasePoolMethod*, CBasePoolMethod*) {
    ++m_nAccepts;
    return true;
}

// Logs every kind, but only kind 2 acts: it zeroes the set flow of all channels and applies that,
// so such a stop also shows up in applies() unless the apply fails.
bool RecordingLCProtocol::StopFlow(bool master, long kind) {
    {
        std::lock_guard g(m_Lock);
        m_Stops.push_back(kind);
    }
    if (kind != 2) return true;
    auto* lc = dynamic_cast<CLCSubDevice*>(GetSubDevice());
    if (!lc) return false;
    for (CLCSubDevice* channel : lc->GetChannelSubDevices()) channel->m_dSetFlow = 0.0;
    return ApplyFlowAndComposition(master);
}

bool RecordingLCProtocol::ApplyFlowAndComposition(bool master) {
    const int inFlight = ++m_nInFlight;
    // Raises the peak without losing a concurrent update: a failed exchange reloads seen. With a
    // peak of 1 and a second caller inside, inFlight is 2 and the peak becomes 2.
    int seen = m_nMaxInFlight.load();
    while (inFlight > seen && !m_nMaxInFlight.compare_exchange_weak(seen, inFlight)) {
    }
    // The sleep comes after the call is counted, so overlapping callers are seen in the peak.
    if (const int delay = m_nApplyDelayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // A forced failure uses up one of the requested failures and must still lower m_nInFlight, or
    // later peaks would read too high.
    if (m_nFailApplies.load() > 0) {
        --m_nFailApplies;
        --m_nInFlight;
        return false;
    }
    Apply apply;
    apply.master = master;
    if (auto* test = dynamic_cast<TestLC*>(GetSubDevice())) apply.pass = test->passes();
    if (auto* lc = dynamic_cast<CLCSubDevice*>(GetSubDevice()))
        for (CLCSubDevice* channel : lc->GetChannelSubDevices()) apply.flows.push_back(channel->m_dSetFlow);
    {
        std::lock_guard g(m_Lock);
        m_Applies.push_back(std::move(apply));
    }
    --m_nInFlight;
    return true;
}

std::vector<RecordingLCProtocol::Apply> RecordingLCProtocol::applies() const {
    std::lock_guard g(m_Lock);
    return m_Applies;
}

std::vector<long> RecordingLCProtocol::stops() const {
    std::lock_guard g(m_Lock);
    return m_Stops;
}

// ---- device and factory ------------------------------------------------------------------------------

void KindsDevice::CreateSubDevices() {
    IControlModuleFactory* factory = GetFactory();
    for (long i = 0; i < m_nPumps; ++i) m_SubDeviceSet.Add(factory->CreateSubDevice(this, CLSID_KindsLC));
    for (const GUID* kind : {&CLSID_KindsFRC, &CLSID_KindsThermostat, &CLSID_KindsAux, &CLSID_KindsDetector})
        m_SubDeviceSet.Add(factory->CreateSubDevice(this, *kind));
}

CDevice* KindsFactory::CreateDevice(long devNo) {
    auto* device = new KindsDevice(m_nPumps);
    device->Init(devNo);
    return device;
}

CSubDevice* KindsFactory::CreateSubDevice(CDevice* device, REFCLSID kind) {
    CSubDevice* sub = nullptr;
    if (kind == CLSID_KindsLC)
        sub = new TestLC;
    else if (kind == CLSID_KindsFRC)
        sub = new TestFRC;
    else if (kind == CLSID_KindsThermostat)
        sub = new TestThermostat;
    else if (kind == CLSID_KindsAux)
        sub = new TestAux;
    else if (kind == CLSID_KindsDetector)
        sub = new TestDetector;
    if (sub) sub->Init(device);
    return sub;
}

ISubDeviceProtocol* KindsFactory::CreateSubDeviceProtocol(CSubDevice* sub) {
    if (dynamic_cast<CLCSubDevice*>(sub)) return new RecordingLCProtocol(sub);
    if (dynamic_cast<CFRCSubDevice*>(sub)) return new CFRCProtocol(sub);
    if (dynamic_cast<CThermostatSubDevice*>(sub)) return new CThermostatProtocol(sub);
    if (dynamic_cast<CAuxiliarySubDevice*>(sub)) return new CAuxiliaryProtocol(sub);
    return nullptr;
}

// A null node yields a pool with its default gradient; a node that fails to load yields null, and
// the half-built pool is freed here.
CBasePoolMethod* KindsFactory::CreatePoolMethod(REFCLSID kind, CKeyNode* node) {
    if (kind != CLSID_KindsLC) return new FakePool;
    auto* pool = new PumpPool;
    if (node && !pool->m_Gradient.Load(node)) {
        delete pool;
        return nullptr;
    }
    return pool;
}

// ---- module ------------------------------------------------------------------------------------

KindsModule::KindsModule(long pumps) {
    // Makes this module's state current for the scope, so the application object is set up under
    // it and not under the test program's.
    AFX_MANAGE_STATE(&state);
    factory.m_nPumps = pumps;
    app = new CCtrlApp(L"kinds");
    app->SetFactory(&factory);
    app->InitInstance();
    CDevice* d = factory.CreateDevice(1);
    // A refused device is still owned here and is deleted; device then stays null and the
    // accessors below return null.
    if (RegisterDevice(d) != 0) {
        delete d;
        return;
    }
    device = static_cast<KindsDevice*>(d);
}

KindsModule::~KindsModule() {
    AFX_MANAGE_STATE(&state);
    app->ExitInstance();
    delete app;
}

TestLC* KindsModule::pump(long channel) const {
    return device ? dynamic_cast<TestLC*>(device->GetSubDevice(channel, CLSID_KindsLC)) : nullptr;
}
TestFRC* KindsModule::frc() const {
    return device ? dynamic_cast<TestFRC*>(device->GetSubDevice(0, CLSID_KindsFRC)) : nullptr;
}
TestThermostat* KindsModule::thermostat() const {
    return device ? dynamic_cast<TestThermostat*>(device->GetSubDevice(0, CLSID_KindsThermostat)) : nullptr;
}
TestAux* KindsModule::aux() const {
    return device ? dynamic_cast<TestAux*>(device->GetSubDevice(0, CLSID_KindsAux)) : nullptr;
}
TestDetector* KindsModule::detector() const {
    return device ? dynamic_cast<TestDetector*>(device->GetSubDevice(0, CLSID_KindsDetector)) : nullptr;
}

CPumpGradientRow row(double time, double flow, double a, double b, double c, double d) {
    return CPumpGradientRow{time, flow, {a, b, c, d}};
}

}  // namespace kvo::sdk::test
