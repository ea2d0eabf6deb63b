#include "SubDevice.h"

#include <winuser.h>

#include "Buffers.h"
#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "Protocol.h"
#include "State.h"
#include "kvo/sdk/device_link.h"
#include "kvo/sdk/messages.h"
#include "kvo/user/user.h"
#include "kvo/win/kernel.h"
#include "kvobase.h"

namespace {
// One lock for every "is a notice still pending, else post one" step: a
// window may be bound to several subdevices whose notifiers run on
// different threads, and two of them must not both see "none pending".
// Posting never waits for the window's thread, so holding it is short.
// Static storage, not the heap: this library is unloaded with the last
// module that uses it, and a block held only by its static data would be
// lost then. A mutex needs no destruction, so static destructors elsewhere
// may still take it.
std::mutex& noticeLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

CSubDevice::CSubDevice() = default;

CSubDevice::~CSubDevice() {
    // The protocol may refer to the subdevice's parts; it goes first. The
    // pools detach from the device's shared parts in their destructors.
    delete m_pProtocol;
    m_pProtocol = nullptr;
    delete m_pNextMethod;
    m_pNextMethod = nullptr;
    delete m_pMethod;
    m_pMethod = nullptr;
    delete m_pBuffer;
    m_pBuffer = nullptr;
    delete m_pState;
    m_pState = nullptr;
}

void CSubDevice::Init(CDevice* device) {
    m_pDevice = device;
    IControlModuleFactory* factory = device ? device->GetFactory() : nullptr;
    const GUID* kind = GetCLSID();
    if (!KVO_ASSERT(factory != nullptr) || !kind) return;
    if (!m_pState) m_pState = factory->CreateState(*kind);
    if (!m_pBuffer && UsesDataBuffer()) m_pBuffer = factory->CreateDataBuffer(*kind);
    if (!m_pMethod) {
        m_pMethod = factory->CreatePoolMethod(*kind, nullptr);
        if (m_pMethod) m_pMethod->AttachToDevice(GetSharedCommonIndex(), this);
    }
    if (!m_pProtocol) m_pProtocol = factory->CreateSubDeviceProtocol(this);
}

void CSubDevice::SetChannelNo(long channel) {
    m_nChannel = channel;
    for (CBasePoolMethod* method : {m_pMethod, m_pNextMethod})
        if (method) method->AttachToDevice(GetSharedCommonIndex(), this);
}

CDevice* CSubDevice::GetDevice() const {
    KVO_ASSERT(m_pDevice != 0);
    return m_pDevice;
}

CBasePoolMethod* CSubDevice::GetMethod() const {
    KVO_ASSERT(m_pMethod != 0);
    return m_pMethod;
}

CSubDeviceRWConfig* CSubDevice::GetSubDeviceRWConfig() { return nullptr; }
CSubDeviceROConfig* CSubDevice::GetSubDeviceROConfig() { return nullptr; }
int CSubDevice::GetSharedCommonIndex() const { return 0; }

// ---- identity ----------------------------------------------------------------------------------

long CSubDevice::GetKind() const { return KIND_SUBDEVICE; }

void CSubDevice::GetType(CString& text) { text = L"Subdevice"; }

void CSubDevice::GetShortType(CString& text) { GetType(text); }

CString CSubDevice::GetName() const {
    std::lock_guard g(m_NameLock);
    return m_strName;
}

void CSubDevice::SetName(LPCTSTR name) {
    std::lock_guard g(m_NameLock);
    m_strName = name ? name : L"";
}

bool CSubDevice::IsMasterSubDevice() const {
    return m_pDevice && m_pDevice->IsIndivisible() && m_pDevice->GetSubDeviceAt(0) == this;
}

bool CSubDevice::IsActive() { return GetEvents() != nullptr; }
bool CSubDevice::IsEnabled() { return true; }
bool CSubDevice::QueryFlag(long) { return false; }

bool CSubDevice::IsDemo() const {
    // The module's state is current on every thread that reaches here
    // (COM entries and the runtime's threads enter it).
    return IsDemoMode();
}

long CSubDevice::GetDevNoForEvents() const {
    if (!m_pDevice) return 0;
    const GUID* kind = GetCLSID();
    return kind ? m_pDevice->GetDevNo(*kind) : m_pDevice->GetDevNo();
}

// ---- methods ---------------------------------------------------------------------------------------

bool CSubDevice::SetMethod(CKeyNode* node, long count) {
    if (!IsValidSetMethod(count) || !node || !m_pDevice) return false;
    IControlModuleFactory* factory = m_pDevice->GetFactory();
    const GUID* kind = GetCLSID();
    if (!factory || !kind) return false;
    // Loaded into a scratch pool first, so that a node the module cannot
    // load leaves the method in force untouched.
    std::unique_ptr<CBasePoolMethod> loaded(factory->CreatePoolMethod(*kind, node));
    if (!loaded) return false;
    CBasePoolMethod*& target = count < 0 ? m_pMethod : m_pNextMethod;
    if (!target) {
        target = factory->CreatePoolMethod(*kind, nullptr);
        if (!target) return false;
        target->AttachToDevice(GetSharedCommonIndex(), this);
    }
    if (!target->TakeLoaded(*loaded, node)) return false;
    NotifyStateChanged();
    return true;
}

bool CSubDevice::GetMethod(CKeyNode* node) {
    if (!node) return false;
    CBasePoolMethod* method = GetMethod();
    return method && method->Save(node);
}

bool CSubDevice::TransferMethod(CBasePoolMethod* method, bool toInstrument) {
    TransferScope transfer(*this);
    if (!method) method = m_pMethod;
    if (!KVO_ASSERT(method != nullptr)) return false;
    // In demo mode the method still goes to the protocol: the modules'
    // protocols test demo mode themselves and drive their simulated
    // instrument with it (lamps, rates, spectrum range). Without a protocol
    // there is nothing to simulate.
    if (!m_pProtocol) return IsDemo();
    const auto use = UseProtocol();
    if (toInstrument) {
        const bool sent = m_pProtocol->WriteMethodToInstrument(IsMasterSubDevice(), method);
        if (sent && method == m_pMethod) {
            m_bMethodOnInstrument = true;
            m_bMethodAwaitsRun = true;
            m_bRestoreOwed = false;
        }
        if (sent) m_bSignIsOwnWrite = true;
        return sent;
    }
    const bool ok = m_pProtocol->ReadMethodFromInstrument(IsMasterSubDevice(), method);
    if (ok) NotifyStateChanged();
    return ok;
}

bool CSubDevice::SendMethod(CBasePoolMethod* method, bool) { return TransferMethod(method, true); }

bool CSubDevice::LoadMethod(CBasePoolMethod* method, bool) { return TransferMethod(method, false); }

// The method the instrument had before: sent again as it stands.
bool CSubDevice::OldMethod(CBasePoolMethod* method, bool flag) { return SendMethod(method, flag); }

bool CSubDevice::OldMethod(LPCTSTR) { return true; }

double CSubDevice::GetMethodLength() {
    if (m_nTransfers.load() > 0) return METHOD_IN_PROCESS;
    const double length = m_dRunLength.load();
    if (length > 0.0 && length < kMaxRunLength) return length;
    return METHOD_FINISHED;
}

void CSubDevice::SetRunLengthTime(double minutes) { m_dRunLength.store(minutes); }

double CSubDevice::GetRunTime() const {
    if (!m_bRunning.load()) return 0.0;
    // Unsigned difference: right across the 32-bit tick wrap.
    const DWORD elapsed = GetTickCount() - m_dwRunStartTick.load();
    return static_cast<double>(elapsed) / 60000.0;
}

// ---- an instrument connected again ---------------------------------------------------------------

CSubDevice* CSubDevice::GetInstrumentChannel() const {
    if (m_pDevice && m_pDevice->IsIndivisible())
        if (CSubDevice* master = m_pDevice->GetSubDeviceAt(0)) return master;
    return const_cast<CSubDevice*>(this);
}

CBasePoolMethod* CSubDevice::GetInstrumentMethod() const { return GetInstrumentChannel()->m_pMethod; }

long CSubDevice::InstrumentRestart() {
    CSubDevice* instrument = GetInstrumentChannel();
    const std::uint64_t sequence = kvo::sdk::runningConnectionSequence(m_pDevice);
    if (sequence != 0 && instrument->m_nRestartSequence == sequence) return instrument->m_nRestartAnswer;
    const long answer = instrument->CheckInstrumentRestart();
    if (sequence != 0) {
        instrument->m_nRestartAnswer = answer;
        instrument->m_nRestartSequence = sequence;
    }
    return answer;
}

CSubDevice::Restored CSubDevice::RestoreStateOnInstrument(const Restored* master) {
    // A new connection: a sign from here on is judged against this
    // connection's verdict, not a write of the last one.
    m_bSignIsOwnWrite = false;
    if (m_bRunEnding.load()) return {};
    const bool running = m_bRunning.load() || RunCommandsStillDue();
    if (!running && !m_bMethodAwaitsRun.load()) return {};
    const long restart = m_bStateNotDelivered.load() ? INSTRUMENT_RESTARTED : InstrumentRestart();
    if (restart == INSTRUMENT_KEPT_STATE) {
        m_bRestoreOwed = false;
        return {};
    }
    // Outside a run an instrument that may only have lost its link is left
    // as it is: what it holds is what the operator last gave it.
    if (restart != INSTRUMENT_RESTARTED && !running) return {};
    return SendStateAgain(running, master);
}

CSubDevice::Restored CSubDevice::RetryStateOnInstrument(const Restored* master) {
    if (!m_bRestoreOwed.load() || m_bRunEnding.load()) return {};
    const bool running = m_bRunning.load() || RunCommandsStillDue();
    if (!running && !m_bMethodAwaitsRun.load()) {
        m_bRestoreOwed = false;
        return {};
    }
    return SendStateAgain(running, master);
}

long CSubDevice::CombineRestartEvidence(std::initializer_list<long> verdicts) {
    long verdict = INSTRUMENT_KEPT_STATE;
    for (const long v : verdicts) {
        if (v == INSTRUMENT_RESTARTED) return INSTRUMENT_RESTARTED;
        if (v != INSTRUMENT_KEPT_STATE) verdict = INSTRUMENT_RESTART_UNKNOWN;
    }
    return verdict;
}

void CSubDevice::ReportRunStartStepLost(const wchar_t* step) {
    if (!step) return;
    if (!m_bRunning.load()) {
        m_pLostRunStartStep = step;
        return;
    }
    if (!m_pDevice) return;
    CString text;
    text.Format(L"The run start's %s did not reach %s: the run goes on without it", step, GetName().GetString());
    m_pDevice->ReportDeviceError(kvo::sdk::DeviceLink::kWarningSeverity, kvo::sdk::DeviceLink::kCodeStateNotSentAgain,
                                 text, m_nChannel);
}

template <class Each>
void CSubDevice::ForInstrumentChannels(Each&& each) {
    if (m_pDevice && m_pDevice->IsIndivisible()) {
        for (int i = 0; i < m_pDevice->GetSubDeviceCount(); ++i)
            if (CSubDevice* sub = m_pDevice->GetSubDeviceAt(i)) each(sub);
    } else {
        each(this);
    }
}

void CSubDevice::NoteRestartSeen() {
    ForInstrumentChannels([](CSubDevice* sub) {
        if (sub->m_bSignIsOwnWrite.exchange(false)) return;
        if ((sub->HasStateOnInstrument() || sub->RunCommandsStillDue()) && !sub->m_bRunEnding.load())
            sub->m_bRestoreOwed = true;
    });
}

void CSubDevice::NoteNoRestartSeen() {
    ForInstrumentChannels([](CSubDevice* sub) { sub->m_bSignIsOwnWrite = false; });
}

void CSubDevice::RunStartStepFailed(const wchar_t* step) {
    if (!m_pDevice) return;
    using Kind = kvo::sdk::FailedExchange::Kind;
    const Kind kind = kvo::sdk::lastFailedExchange(m_pDevice->GetDevNo()).kind;
    if (kind == Kind::NoReply || kind == Kind::LinkLost) ReportRunStartStepLost(step);
}

CSubDevice::Restored CSubDevice::SendStateAgain(bool running, const Restored* master) {
    Restored done;
    struct Restoring {
        std::atomic<bool>& flag;
        explicit Restoring(std::atomic<bool>& f) : flag(f) { flag = true; }
        ~Restoring() { flag = false; }
    } restoring(m_bRestoring);
    if (m_bMethodOnInstrument.load() && m_pProtocol && m_pMethod) {
        TransferScope transfer(*this);
        // Not waiting for the protocol's use: its holder is a station
        // thread (or a pump's runner) parked in an exchange until this
        // sequence ends, and waiting for it would stall both. Taken when
        // free, so that no transfer starting now interleaves.
        const auto use = TryUseProtocol();
        done.methodSent = true;
        done.methodOk = m_pProtocol->WriteMethodToInstrument(IsMasterSubDevice(), m_pMethod);
        // The instrument's method went whole with the master's.
        if (master && master->methodSent) done.methodOk = done.methodOk && master->methodOk;
    }
    if (running) {
        done.runResumed = true;
        done.runOk = ResumeRunOnInstrument();
        done.leftOut = RunStartStepNotResumed();
    }
    // Until the instrument takes both, it measures on its power-on settings.
    m_bRestoreOwed = !done.methodOk || !done.runOk;
    if (!m_bRestoreOwed.load()) {
        m_bStateNotDelivered = false;
        // The restored instrument's first data show the power-on it follows.
        m_bSignIsOwnWrite = true;
    }
    return done;
}

// ---- station plumbing ----------------------------------------------------------------------------

bool CSubDevice::TestConnection() {
    if (IsDemo()) return true;
    if (m_pProtocol) {
        const auto use = UseProtocol();
        return m_pProtocol->RefreshIdentification(IsMasterSubDevice());
    }
    return m_pDevice && m_pDevice->IsConnected();
}

long CSubDevice::CheckMethod(long, CMethod* method, const MethodCheckData&, CString&, CString&) {
    return method ? 1 : 0;
}

bool CSubDevice::CheckConfig(CKeyNode* node, long, CString& errors) {
    IControlModuleFactory* factory = m_pDevice ? m_pDevice->GetFactory() : nullptr;
    if (!node || !factory) return false;
    std::unique_ptr<CRWConfig> config(factory->CreateRWConfig(node));
    if (!config) {
        errors += L"The configuration cannot be read.\n";
        return false;
    }
    return VerifyRWConfig(config.get(), errors);
}

bool CSubDevice::VerifyRWConfig(CRWConfig* config, CString&) { return config != nullptr; }

// ---- hooks -----------------------------------------------------------------------------------------

bool CSubDevice::Start(long code) {
    switch (code) {
    case CONTROL_INSTRUMENT_CLOSING:
        return OnInstrumentClose();
    case CONTROL_RUN_START:
        m_dwRunStartTick = GetTickCount();
        m_bRunning = true;
        OnRunStart();
        if (const wchar_t* lost = m_pLostRunStartStep.exchange(nullptr)) ReportRunStartStepLost(lost);
        break;
    case CONTROL_RUN_END:
    case CONTROL_RUN_STOP:
    case CONTROL_RUN_ABORT:
    case CONTROL_RUN_CANCEL: {
        // The run's end on the instrument and the end of what the channel
        // owes it are one step: a retry of the method and run on the
        // polling thread (which holds the protocol's use) cannot come
        // between them and set the flow or method again after the stop,
        // and a reconnection meanwhile sends nothing of the ending run.
        const auto use = UseProtocol();
        struct Ending {
            std::atomic<bool>& flag;
            ~Ending() { flag = false; }
        } ending{m_bRunEnding};
        m_bRunEnding = true;
        if (code == CONTROL_RUN_END)
            OnRunEnd();
        else if (code == CONTROL_RUN_STOP)
            OnRunStop();
        else if (code == CONTROL_RUN_ABORT)
            OnRunAbort();
        else
            OnRunCancel();
        EndRunState();
        break;
    }
    case CONTROL_SEQUENCE_START:
        OnSequenceStart();
        break;
    case CONTROL_SEQUENCE_END:
        OnSequenceEnd();
        break;
    default:
        break;
    }
    return true;
}

// After a run nothing of it is due on the instrument; the method still held
// goes again only once it is sent for the next run, or that run starts.
void CSubDevice::EndRunState() {
    m_bRunning = false;
    m_bMethodAwaitsRun = false;
    m_bRestoreOwed = false;
    m_bStateNotDelivered = false;
    m_pLostRunStartStep = nullptr;
}

bool CSubDevice::OnInstrumentClose() { return true; }
void CSubDevice::OnRunStart() { NotifyStateChanged(); }
void CSubDevice::OnRunEnd() { NotifyStateChanged(); }
void CSubDevice::OnRunStop() { NotifyStateChanged(); }
void CSubDevice::OnRunAbort() { NotifyStateChanged(); }
void CSubDevice::OnRunCancel() { NotifyStateChanged(); }
void CSubDevice::OnSequenceStart() {}
void CSubDevice::OnSequenceEnd() {}
void CSubDevice::RefreshDetectorState() {}

void CSubDevice::GetDeviceDescription(CString& text) {
    if (m_pDevice)
        m_pDevice->GetDeviceDescription(text);
    else
        text.Empty();
}

// ---- events ------------------------------------------------------------------------------------------

void CSubDevice::FireEvent(long type, long id, long occurrence, double time, LPCTSTR remark, long flags,
                           long colour) {
    if (ICOMBaseEvents* e = GetEvents())
        e->OnEvent(GetDevNoForEvents(), m_nChannel, type, id, occurrence, time, remark ? remark : L"", flags,
                   colour, GetCookie());
}

void CSubDevice::NotifySignalData(long id, long count) {
    if (ICOMBaseEvents* e = GetEvents()) e->OnAuxiliarySignal(GetDevNoForEvents(), m_nChannel, id, count, GetCookie());
}

void CSubDevice::FireStateChanged(long param) {
    if (ICOMBaseEvents* e = GetEvents()) e->OnStateChanged(GetDevNoForEvents(), m_nChannel, param, GetCookie());
}

void CSubDevice::FireStart(long type, long pin, long value) {
    if (ICOMBaseEvents* e = GetEvents()) e->OnStart(GetDevNoForEvents(), m_nChannel, type, pin, value, GetCookie());
}

void CSubDevice::FireData(long count) {
    if (auto* e = dynamic_cast<ICOMDetectorEvents*>(GetEvents()))
        e->OnData(GetDevNoForEvents(), m_nChannel, count, GetCookie());
}

void CSubDevice::ReportMessage(long kind, long, long, UINT stringId) {
    CString text;
    if (!text.LoadString(stringId)) text.Format(L"Message %u", stringId);
    kvo::sdk::logDeviceMessage(kvo::sdk::MessageKind::SubDeviceEvent, static_cast<long>(stringId),
                               m_pDevice ? m_pDevice->GetDevNo() : -1, text.str(),
                               L"channel " + std::to_wstring(m_nChannel), kind);
}

void CSubDevice::WriteAuditMessage(LPCTSTR text, long, long kind) {
    kvo::sdk::logDeviceMessage(kvo::sdk::MessageKind::Audit, kind, m_pDevice ? m_pDevice->GetDevNo() : -1,
                               text ? text : L"", L"channel " + std::to_wstring(m_nChannel));
}

// ---- bound controls ----------------------------------------------------------------------------------

void CSubDevice::AttachProperty(HWND window, void* control, int kind) {
    if (!window) return;
    std::lock_guard g(m_ControlLock);
    for (BoundControl& c : m_Controls) {
        if (c.control == control && c.kind == kind) {
            c.window = window;
            return;
        }
    }
    m_Controls.push_back(BoundControl{window, control, kind});
}

void CSubDevice::DetachProperty(void* control, int kind) {
    std::lock_guard g(m_ControlLock);
    std::erase_if(m_Controls, [&](const BoundControl& c) { return c.control == control && c.kind == kind; });
}

int CSubDevice::GetAttachedCount() const {
    std::lock_guard g(m_ControlLock);
    return static_cast<int>(m_Controls.size());
}

void CSubDevice::NotifyStateChanged(WPARAM w) {
    std::vector<HWND> windows;
    {
        std::lock_guard g(m_ControlLock);
        for (const BoundControl& c : m_Controls) windows.push_back(c.window);
    }
    std::lock_guard g(noticeLock());
    for (HWND hwnd : windows) {
        if (kvo::user::isMessageQueued(hwnd, WM_KVO_STATE_CHANGED)) continue;
        PostMessage(hwnd, WM_KVO_STATE_CHANGED, w, 0);
    }
}

// ---- information pages -----------------------------------------------------------------------------

bool CSubDevice::IsInfoAvailable(long) { return false; }

bool CSubDevice::SetInfoHandle(long value) {
    m_nInfoHandle.store(value);
    return true;
}

bool CSubDevice::PrepareEvents() { return false; }
long CSubDevice::GetEventCount() { return 0; }

bool CSubDevice::GetEventInfo(long, long*, CString& name) {
    name.Empty();
    return false;
}

bool CSubDevice::PrepareTables() { return false; }
long CSubDevice::GetTableCount() { return 0; }

bool CSubDevice::GetColumnInfo(long, long, long& valueType, long*, long*, long*, long*, CString& name,
                               CString& tooltip) {
    valueType = 0;
    name.Empty();
    tooltip.Empty();
    return false;
}

bool CSubDevice::GetTableInfo(long, long*, CString& name, CString& description, long* rows, long* cols) {
    name.Empty();
    description.Empty();
    if (rows) *rows = 0;
    if (cols) *cols = 0;
    return false;
}

bool CSubDevice::GetCellValue(long, long, long, CString& value, long& style) {
    value.Empty();
    style = 0;
    return false;
}

bool CSubDevice::PrepareSignals() { return false; }
long CSubDevice::GetSignalCount() { return 0; }

bool CSubDevice::GetSignalInfo(long, long*, long& signalType, CString& name, CString& baseUnits, bool& scalable,
                               double*) {
    signalType = 0;
    name.Empty();
    baseUnits.Empty();
    scalable = false;
    return false;
}

bool CSubDevice::GetSignalData(long, long* count, double*, double*) {
    if (count) *count = 0;
    return false;
}

bool CSubDevice::TestItem1(long) { return false; }
bool CSubDevice::DescribeItem1(long, LPCTSTR, LPCTSTR, LPCTSTR, bool, double, double, double, double) { return false; }
bool CSubDevice::ApplyItem1(long, long, long) { return false; }
bool CSubDevice::TestItem3(long) { return false; }
bool CSubDevice::DescribeItem3(long, LPCTSTR, LPCTSTR, LPCTSTR, bool, double, double, double, double, long, long,
                               double) {
    return false;
}
bool CSubDevice::ApplyItem3(long, long, long) { return false; }
bool CSubDevice::TestItem4(long) { return false; }
bool CSubDevice::DescribeItem4(long, LPCTSTR, LPCTSTR, LPCTSTR, bool, double, double, double, double, double,
                               double) {
    return false;
}
bool CSubDevice::ApplyItem4(long, double, long, long, long) { return false; }
bool CSubDevice::TestItem2(long) { return false; }
bool CSubDevice::DescribeItem2(long, long, LPCTSTR, LPCTSTR, LPCTSTR, bool, double) { return false; }
bool CSubDevice::ApplyItem2(long, long, long, long) { return false; }

CDetectorState* CSubDevice::GetDetectorState() const {
    return m_pState ? m_pState->GetDetectorStateView() : nullptr;
}

// ---- data ----------------------------------------------------------------------------------------------

bool CSubDevice::WriteData(int, const double*) { return false; }

bool CSubDevice::GetData(double*, long& count) {
    count = 0;
    return false;
}

long CSubDevice::JudgeInstrumentSeconds(const InstrumentSeconds& before, const InstrumentSeconds& now) {
    // Whole seconds on both reads, and an instrument's clock slower or faster
    // than the host's by up to a thousandth.
    constexpr double kRoundingSeconds = 2.0, kDriftPerSecond = 0.001;
    if (before.seconds < 0 || now.seconds < 0) return INSTRUMENT_RESTART_UNKNOWN;
    const double counted = static_cast<double>(now.seconds - before.seconds);
    const double passed = (now.ms - before.ms) / 1000.0;
    // Behind the host's clock (it stood still while off, or counts from a
    // new power-on) or ahead of it (a power-on count of another origin): not
    // the count that ran through the outage.
    const double slack = kRoundingSeconds + kDriftPerSecond * passed;
    if (counted < 0.0 || counted + slack < passed || counted > passed + slack) return INSTRUMENT_RESTARTED;
    return INSTRUMENT_KEPT_STATE;
}
