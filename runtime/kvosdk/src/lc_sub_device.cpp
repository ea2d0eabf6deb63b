#include "LCSubDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "SDKException.h"
#include "State.h"
#include "kvo/sdk/messages.h"
#include "kvo/win/kernel.h"
#include "kvobase.h"

namespace {
// How soon the runner tries again an apply that found the protocol in use.
constexpr DWORD kBusyRetryMs = 10;
}  // namespace

// ---- CLCProtocol -------------------------------------------------------------------------------

CLCProtocol::CLCProtocol(CSubDevice* subDevice) : CKindProtocolBase(subDevice) {}
CLCProtocol::~CLCProtocol() = default;

bool CLCProtocol::PrepareRun(bool master, CBasePoolMethod* method) { return AcceptMethod(master, method, method); }
bool CLCProtocol::ReadMethodFromInstrument(bool master, CBasePoolMethod* method) {
    return ReadMethodFromPump(master, method, 0, true);
}
bool CLCProtocol::WriteMethodToInstrument(bool master, CBasePoolMethod* method) {
    return WriteMethodToPump(master, method, 0, true);
}
bool CLCProtocol::AcceptMethod(bool, CBasePoolMethod*, CBasePoolMethod*) { return true; }
bool CLCProtocol::StopFlow(bool, long) { return true; }
bool CLCProtocol::ApplyFlowAndComposition(bool) { return true; }
bool CLCProtocol::StartFlow(bool master) { return ApplyFlowAndComposition(master); }
bool CLCProtocol::ReadMethodFromPump(bool, CBasePoolMethod*, long, bool) { return true; }
bool CLCProtocol::WriteMethodToPump(bool, CBasePoolMethod*, long, bool) { return true; }

// ---- CLCSubDevice: methods ----------------------------------------------------------------------

void CLCSubDevice::Init(CDevice* device) {
    CSubDevice::Init(device);
    IControlModuleFactory* factory = device ? device->GetFactory() : nullptr;
    const GUID* kind = GetCLSID();
    if (m_pNextMethod || !factory || !kind) return;
    m_pNextMethod = factory->CreatePoolMethod(*kind, nullptr);
    if (m_pNextMethod) m_pNextMethod->AttachToDevice(GetSharedCommonIndex(), this);
}

CLCSubDevice::CLCSubDevice() = default;

CLCSubDevice::~CLCSubDevice() { StopGradient(); }

CPumpGradient* CLCSubDevice::GetGradient() const {
    return m_pMethod ? dynamic_cast<CPumpGradient*>(m_pMethod->GetCommon()) : nullptr;
}

double CLCSubDevice::GetMethodLength() {
    const double base = CSubDevice::GetMethodLength();
    if (base == METHOD_IN_PROCESS) return base;
    const CPumpGradient* gradient = GetGradient();
    if (!gradient || gradient->GetRowCount() == 0) return METHOD_FINISHED;
    return gradient->GetLength();
}

double CLCSubDevice::GetActiveLength() { return GetMethodLength(); }

bool CLCSubDevice::SendMethod(CBasePoolMethod* method, bool flag) {
    const bool sent = CSubDevice::SendMethod(method, flag);
    if (!sent || !IsGradientMaster()) return sent;
    return ActivateMethod(method, flag);
}

bool CLCSubDevice::ActivateMethod(CBasePoolMethod* method, bool) {
    if (!method) method = m_pMethod;
    ILCProtocol* lc = GetLCProtocol();
    if (!KVO_ASSERT(method != nullptr) || !lc) return false;
    const bool master = IsMasterSubDevice();
    {
        const auto use = UseProtocol();
        if (!lc->AcceptMethod(master, method, method)) return false;
    }
    if (!IsAuxiliaryPumpUsed()) SetSetPointsAt(0.0);
    std::lock_guard apply(m_ApplyLock);
    return ApplyLocked(true);
}

int CLCSubDevice::GetSolventIndex() { return static_cast<int>(GetChannelNo()); }
void CLCSubDevice::OnNoSpecificMethod() {}
bool CLCSubDevice::CanLoadGradient() { return true; }

// ---- flow and pressure ---------------------------------------------------------------------------

double CLCSubDevice::GetPressure(bool& measured) {
    if (auto* values = dynamic_cast<ILCStateValues*>(m_pState)) {
        measured = values->IsPressureReal();
        return values->GetPressure();
    }
    measured = false;
    return 0.0;
}

double CLCSubDevice::GetFlow(bool& measured) {
    if (auto* values = dynamic_cast<ILCStateValues*>(m_pState)) {
        measured = values->IsFlowReal();
        return values->GetFlow();
    }
    measured = false;
    return m_dSetFlow.load();
}

// ---- auxiliary pump --------------------------------------------------------------------------------

bool CLCSubDevice::IsAuxiliaryPumpUsed() { return false; }

bool CLCSubDevice::SetAuxiliaryPumpFlow(double flow) {
    if (!std::isfinite(flow) || flow < 0.0) return false;
    m_dAuxiliaryFlow.store(flow);
    if (IsAuxiliaryPumpUsed()) m_dSetFlow.store(flow);
    return true;
}

bool CLCSubDevice::SetAuxiliaryPump(bool on) {
    m_bAuxiliaryOn.store(on);
    ILCProtocol* lc = GetLCProtocol();
    if (!lc || !m_pDevice || !(IsDemo() || m_pDevice->IsRunning())) return false;
    const bool master = IsMasterSubDevice();
    if (!on) {
        const auto use = UseProtocol();
        return lc->StopFlow(master, 2);
    }
    std::lock_guard apply(m_ApplyLock);
    ++m_nApplies;
    const auto use = UseProtocol();
    return lc->StartFlow(master);
}

// ---- run control -------------------------------------------------------------------------------------

bool CLCSubDevice::Start(long code) {
    bool ok = CSubDevice::Start(code);
    if (!IsGradientMaster()) return ok;
    switch (code) {
    case CONTROL_INIT_RUN:
    case CONTROL_NEXT_INJECTION:
        ok = ActivateMethod(nullptr, false) && ok;
        break;
    case CONTROL_RUN_START:
        if (!IsAuxiliaryPumpUsed()) ok = StartGradient() && ok;
        break;
    case CONTROL_RUN_END:
    case CONTROL_RUN_STOP:
    case CONTROL_RUN_CANCEL:
        StopGradient();
        break;
    case CONTROL_RUN_ABORT:
        StopGradient();
        if (ILCProtocol* lc = GetLCProtocol()) {
            const auto use = UseProtocol();
            ok = lc->StopFlow(IsMasterSubDevice(), 2) && ok;
        }
        break;
    default:
        break;
    }
    return ok;
}

bool CLCSubDevice::ResumeRunOnInstrument() {
    if (!IsGradientMaster()) return true;
    // Pending in any case: an apply that cannot go now (a station thread
    // holds what it needs, parked until this reconnection is over) goes at
    // the runner's next pass. Marked with the apply lock held when it is
    // free, so that the runner does not take over the apply told here.
    std::unique_lock apply(m_ApplyLock, std::try_to_lock);
    for (CLCSubDevice* channel : GetChannelSubDevices())
        channel->m_dAppliedFlow.store(std::numeric_limits<double>::quiet_NaN());
    if (!apply.owns_lock()) return true;
    // The device lock is waited for a moment (the runner's pass holds it
    // briefly), not without bound: a station thread that holds it may be
    // parked until this reconnection is over.
    bool attempted = false;
    const bool applied = ApplyLocked(false, &attempted, kResumeDeviceLockMs);
    return applied || !attempted;
}

bool CLCSubDevice::OnInstrumentClose() {
    StopGradient();
    bool ok = CSubDevice::OnInstrumentClose();
    if (IsGradientMaster())
        if (ILCProtocol* lc = GetLCProtocol()) {
            const auto use = UseProtocol();
            ok = lc->StopFlow(IsMasterSubDevice(), 2) && ok;
        }
    return ok;
}

void CLCSubDevice::StopWorkers() { StopGradient(); }

// ---- the gradient runner -----------------------------------------------------------------------------

bool CLCSubDevice::IsGradientMaster() const {
    if (!m_pDevice) return false;
    return !m_pDevice->IsIndivisible() || IsMasterSubDevice();
}

std::vector<CLCSubDevice*> CLCSubDevice::GetChannelSubDevices() const {
    std::vector<CLCSubDevice*> channels{const_cast<CLCSubDevice*>(this)};
    if (!m_pDevice || !m_pDevice->IsIndivisible()) return channels;
    const GUID* kind = GetCLSID();
    for (int i = 0; i < m_pDevice->GetSubDeviceCount(); ++i) {
        auto* lc = dynamic_cast<CLCSubDevice*>(m_pDevice->GetSubDeviceAt(i));
        if (!lc || lc == this) continue;
        const GUID* k = lc->GetCLSID();
        if (kind && k && IsEqualGUID(*kind, *k)) channels.push_back(lc);
    }
    return channels;
}

ILCProtocol* CLCSubDevice::GetLCProtocol() const { return dynamic_cast<ILCProtocol*>(m_pProtocol); }

double CLCSubDevice::GetGradientTime() { return GetRunTime(); }

bool CLCSubDevice::SetSetPointsAt(double minutes) {
    const CPumpGradient* gradient = GetGradient();
    double total = 0.0, percent[CPumpGradient::kSolvents] = {};
    if (!gradient || !gradient->Evaluate(minutes, total, percent)) return false;
    if (!m_pDevice) return false;
    CSingleLock lock(m_pDevice->GetLock(), TRUE);
    for (CLCSubDevice* channel : GetChannelSubDevices()) {
        const int solvent = channel->GetSolventIndex();
        const bool known = solvent >= 0 && solvent < CPumpGradient::kSolvents;
        channel->m_dSetFlow.store(known ? total * percent[solvent] / 100.0 : 0.0);
    }
    return true;
}

bool CLCSubDevice::ApplySetPoints() {
    std::lock_guard apply(m_ApplyLock);
    return ApplyLocked(true);
}

bool CLCSubDevice::ApplyLocked(bool mayWait, bool* attempted, DWORD deviceLockWaitMs, bool* inUse) {
    if (attempted) *attempted = false;
    if (inUse) *inUse = false;
    ILCProtocol* lc = GetLCProtocol();
    // Nothing to apply through: no holder to wait for either.
    if (!lc || !m_pDevice) return false;
    {
        // The runner must not wait for the device lock (see RunnerTick).
        CSingleLock lock(m_pDevice->GetLock());
        if (!lock.Lock(mayWait ? INFINITE : deviceLockWaitMs)) {
            if (inUse) *inUse = true;
            return false;
        }
        for (CLCSubDevice* channel : GetChannelSubDevices())
            channel->m_dAppliedFlow.store(channel->m_dSetFlow.load());
    }
    ++m_nApplies;
    // A set point the pump may not have taken stays pending: else a failed
    // apply (a link down for a moment) would leave the pump on the old one
    // for as long as the table holds still. The master's own record is
    // enough for the runner to see it.
    bool applied = false;
    try {
        // The channel's protocol object is shared with the status poll (and
        // a transfer from the station): they take turns on its buffers. The
        // runner does not wait for it (a transfer holding it may wait for
        // the apply lock the runner holds): it applies at its next pass.
        // Only an apply that reached the pump counts as tried: one that met
        // the protocol in use (on a slow line the status poll holds it most
        // of each period) goes again at the runner's next pass, not on the
        // pending schedule, or a pump connected again would get no set
        // point while the table moves.
        auto use = mayWait ? UseProtocol() : TryUseProtocol();
        if (!use.owns_lock()) {
            if (inUse) *inUse = true;
            m_dAppliedFlow.store(std::numeric_limits<double>::quiet_NaN());
            return false;
        }
        if (attempted) *attempted = true;
        applied = lc->ApplyFlowAndComposition(IsMasterSubDevice());
    } catch (...) {
        m_dAppliedFlow.store(std::numeric_limits<double>::quiet_NaN());
        throw;
    }
    if (!applied) m_dAppliedFlow.store(std::numeric_limits<double>::quiet_NaN());
    return applied;
}

bool CLCSubDevice::StartGradient() {
    std::unique_lock g(m_RunnerLock);
    if (m_hRunner && !m_bRunnerStop) return true;
    if (HANDLE ended = m_hRunner) {
        // A runner that stopped itself (its run ended on its own thread) is
        // joined before the next one starts.
        if (m_dwRunnerThread.load() == GetCurrentThreadId()) return false;
        m_hRunner = nullptr;
        g.unlock();
        WaitForSingleObject(ended, INFINITE);
        CloseHandle(ended);
        g.lock();
        if (m_hRunner) return true;
    }
    m_bRunnerStop = false;
    m_hRunner = KvoStartNamedThread(L"GradientRunner", __FILE__, __LINE__, &CLCSubDevice::RunnerProc, this);
    return m_hRunner != nullptr;
}

void CLCSubDevice::StopGradient() {
    HANDLE runner = nullptr;
    {
        std::lock_guard g(m_RunnerLock);
        m_bRunnerStop = true;
        m_RunnerWake.notify_all();
        // The runner itself may end the run (a protocol that aborts): it is
        // told to stop and is joined by whoever stops it next.
        if (m_dwRunnerThread.load() == GetCurrentThreadId()) return;
        runner = m_hRunner;
        m_hRunner = nullptr;
    }
    if (!runner) return;
    WaitForSingleObject(runner, INFINITE);
    CloseHandle(runner);
}

bool CLCSubDevice::IsGradientRunning() const {
    std::lock_guard g(m_RunnerLock);
    return m_hRunner != nullptr && !m_bRunnerStop;
}

DWORD WINAPI CLCSubDevice::RunnerProc(LPVOID self) {
    static_cast<CLCSubDevice*>(self)->RunGradient();
    return 0;
}

void CLCSubDevice::RunGradient() {
    m_dwRunnerThread.store(GetCurrentThreadId());
    // The runner does not wait for a reconnection: inside an apply it may
    // hold the pump's own command lock, which the reconnection needs to give
    // the pump its method back. An apply that meets one stays pending.
    const CNoWaitForConnection noWait;
    DWORD lastApply = GetTickCount();
    // The last due apply did not reach the pump: the protocol (or the
    // device lock) was in use. It goes at the next pass, and that comes
    // soon: the status poll frees the protocol only between its exchanges,
    // and on a slow line (an exchange of 150 ms in a 200 ms cycle) a pass a
    // full period later mostly finds it held again. Its flow is recorded as
    // not applied (NaN), which the tick alone leaves to the pending
    // schedule: a set point only a second after the last one that went,
    // while the table moves. An apply with nothing to go through (no
    // protocol or device) is no such case: it waits for the next period.
    bool busy = false;
    for (;;) {
        {
            std::unique_lock lock(m_RunnerLock);
            const DWORD periodMs = m_dwRunnerPeriod.load();
            const auto period = std::chrono::milliseconds(busy ? std::min(periodMs, kBusyRetryMs) : periodMs);
            if (m_RunnerWake.wait_for(lock, period, [this] { return m_bRunnerStop; })) break;
        }
        try {
            const bool retry = busy;
            busy = false;
            if (!RunnerTick(lastApply) && !retry) continue;
            // At most one apply in flight: when another is running (a
            // station call), the change stays pending for the next tick.
            std::unique_lock apply(m_ApplyLock, std::try_to_lock);
            bool attempted = false, inUse = false;
            if (apply.owns_lock()) ApplyLocked(false, &attempted, 0, &inUse);
            busy = inUse;
            if (attempted) lastApply = GetTickCount();
        } catch (CSDKException* e) {
            e->ReportInfo();
            e->Delete();
        } catch (CException* e) {
            e->Delete();
        } catch (const std::exception& e) {
            const std::string what = e.what();
            kvo::sdk::logDeviceMessage(kvo::sdk::MessageKind::ExceptionInfo, 0, m_pDevice ? m_pDevice->GetDevNo() : -1,
                                       std::wstring(what.begin(), what.end()), L"gradient runner");
        }
    }
    m_dwRunnerThread.store(0);
}

bool CLCSubDevice::RunnerTick(DWORD& lastApplyTick) {
    const CPumpGradient* gradient = GetGradient();
    double total = 0.0, percent[CPumpGradient::kSolvents] = {};
    if (!gradient || !gradient->Evaluate(GetGradientTime(), total, percent)) return false;
    bool moved = false, pending = false;
    {
        // The channel set may change under a configuration change; that
        // holds the device lock, and waiting for it here could deadlock
        // with its stopping this runner: the tick is skipped instead.
        if (!m_pDevice) return false;
        CSingleLock lock(m_pDevice->GetLock());
        if (!lock.Lock(0)) return false;
        for (CLCSubDevice* channel : GetChannelSubDevices()) {
            const int solvent = channel->GetSolventIndex();
            const bool known = solvent >= 0 && solvent < CPumpGradient::kSolvents;
            const double flow = known ? total * percent[solvent] / 100.0 : 0.0;
            channel->m_dSetFlow.store(flow);
            const double applied = channel->m_dAppliedFlow.load();
            const double change = std::fabs(flow - applied);
            if (change > kApplyThreshold) moved = true;
            // Not applied (NaN): tried again on the pending schedule.
            if (change > 0.0 || std::isnan(applied)) pending = true;
        }
    }
    if (moved) return true;
    // Unsigned difference: right across the 32-bit tick wrap.
    return pending && GetTickCount() - lastApplyTick >= kPendingApplyMs;
}
