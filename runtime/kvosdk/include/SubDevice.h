// Subdevices: one channel of a device (a detector channel, a spectral
// channel, a pump head ...). A subdevice owns its method pool, its state,
// its data buffer and its protocol, all made by the module factory for its
// kind. Its channel number is its index among the device's subdevices of
// the same kind, given when it is added to the device.
//
// The station reaches a subdevice on its own threads, the runtime on its
// receive and poll threads. Events go to the station on the calling thread
// with no runtime lock held; bound controls are told by a posted 0x0900,
// at most one pending per window, so that no runtime thread ever waits for
// a window thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "ControlCodes.h"
#include "DataClass.h"
#include "Device.h"
#include "Protocol.h"
#include "kvo/win/cstring.h"
#include "kvo/win/guid.h"
#include "kvo/win/types.h"

class IState;
class CDetectorState;
class CBaseFIFOBuffer;
class ISubDeviceProtocol;

// The message that tells a bound control to refresh from its subdevice.
constexpr UINT WM_KVO_STATE_CHANGED = 0x0900;

// Watches the station's calls on a subdevice (tests and audit). Each
// operation is called first, before the subdevice's own work.
class KVO_API ISubDeviceCallObserver {
public:
    virtual ~ISubDeviceCallObserver() = default;
    virtual void OnSendMethod(long reserved, long flag) = 0;
    virtual void OnSetMethod(long reserved, long count) = 0;
    virtual void OnLoadMethod(long reserved, long flag) = 0;
    virtual void OnTestConnect() = 0;
    virtual void OnGetMethodLength() = 0;
    virtual void OnGetEventCount() = 0;
    virtual void OnGetTableCount() = 0;
    virtual void OnGetSignalCount() = 0;
    virtual void OnSetInstrument() = 0;
};

// What the station's extended method check passes along.
struct KVO_API MethodCheckData {
    long Flags = 0;
    long InV = 0, SV = 0, EV = 0, InjRep = 0, OutV = 0;
    double Volume = 0.0, Normalization = 0.0;
    CString VolumeUnits;
    CKeyNode* GlobalData = nullptr;
    long FinishedInjections = 0;
    // The two further values of the call (the fourth double carries the
    // new auxiliary-pump flow of a pump's flow-change check).
    double R4 = 0.0, R5 = 0.0;
};

class KVO_API CSubDevice {
public:
    static constexpr double METHOD_IN_PROCESS = -1.0;
    static constexpr double METHOD_FINISHED = 0.0;
    // Run lengths the station may give lie in (0, kMaxRunLength).
    static constexpr double kMaxRunLength = 9999.9;
    // Kinds answered by GetKind.
    enum { KIND_SUBDEVICE = 0, KIND_DETECTOR = 3, KIND_PDA = 4, KIND_LC = 5, KIND_THERMOSTAT = 6, KIND_FRC = 7,
           KIND_AUXILIARY = 8 };
    // Control kinds of AttachProperty.
    enum { CONTROL_PROPERTY = 0, CONTROL_MONITOR = 1 };

    CSubDevice();
    virtual ~CSubDevice();
    CSubDevice(const CSubDevice&) = delete;
    CSubDevice& operator=(const CSubDevice&) = delete;

    // Binds the subdevice to its device and makes its parts through the
    // factory of the device's application: state, data buffer, method pool
    // (attached to the device's shared common slot GetSharedCommonIndex()),
    // protocol.
    virtual void Init(CDevice* device);

    CDevice* GetDevice() const;
    CBasePoolMethod* GetMethod() const;
    CBasePoolMethod* GetNextMethod() const { return m_pNextMethod; }
    IState* GetState() const { return m_pState; }
    CBaseFIFOBuffer* GetDataBuffer() const { return m_pBuffer; }
    ISubDeviceProtocol* GetProtocol() const { return m_pProtocol; }
    // The user configuration of this subdevice, as the module keeps it in
    // its device configuration; the base has none.
    virtual CSubDeviceRWConfig* GetSubDeviceRWConfig();
    virtual CSubDeviceROConfig* GetSubDeviceROConfig();
    // The index of the device's shared common method slot this kind uses.
    virtual int GetSharedCommonIndex() const;

    // ---- identity ------------------------------------------------------------------
    virtual const GUID* GetCLSID() const = 0;
    virtual long GetKind() const;
    virtual void GetType(CString& text);
    virtual void GetShortType(CString& text);
    CString GetName() const;
    void SetName(LPCTSTR name);
    long GetChannelNo() const { return m_nChannel; }
    // Numbered when the device adds it, after Init bound its methods: the
    // methods are bound again so that what they take of the subdevice (a
    // pump method's solvent) follows the number.
    void SetChannelNo(long channel);
    // The first subdevice of an indivisible device speaks for it.
    bool IsMasterSubDevice() const;
    virtual bool IsActive();
    virtual bool IsEnabled();
    virtual bool QueryFlag(long code);
    bool IsAnalysisRunning() const { return m_bRunning.load(); }

    // ---- methods -------------------------------------------------------------------
    // Loads the station's method into the current (count < 0) or the next
    // (count > 0) method; the old method stays when the node cannot be
    // loaded. Other counts are refused.
    virtual bool SetMethod(CKeyNode* node, long count);
    // Writes the current method into the node.
    virtual bool GetMethod(CKeyNode* node);
    // Sends the method (the current one for null) to the instrument
    // through the protocol; in demo mode nothing is sent and the answer is
    // true.
    virtual bool SendMethod(CBasePoolMethod* method, bool flag);
    // Reads the instrument's method into `method` (the current one for
    // null).
    virtual bool LoadMethod(CBasePoolMethod* method, bool flag);
    virtual bool OldMethod(CBasePoolMethod* method, bool flag);
    // The station names the method that ran before (a pump's ILC::OldMethod).
    // Nothing in the runtime needs the name, so the base takes it and keeps
    // nothing; a module that records it overrides.
    virtual bool OldMethod(LPCTSTR name);
    // METHOD_IN_PROCESS while a transfer runs, the run length set by the
    // station when it is usable, else METHOD_FINISHED.
    virtual double GetMethodLength();
    void SetRunLengthTime(double minutes);
    double GetRunLengthTime() const { return m_dRunLength.load(); }
    // Minutes since the run started (0 before).
    double GetRunTime() const;

    // ---- station plumbing ------------------------------------------------------------
    void SetCookie(long cookie) { m_nCookie.store(cookie); }
    long GetCookie() const { return m_nCookie.load(); }
    void SetInstrument(long value) { m_nInstrumentValue.store(value); }
    void SetInstrumentValue(long value) { SetInstrument(value); }
    long GetInstrument() const { return m_nInstrumentValue.load(); }
    void SetInstrumentData(BYTE* data) { m_pInstrumentData.store(data); }
    BYTE* GetInstrumentData() const { return m_pInstrumentData.load(); }
    ICOMBaseEvents* GetEvents() const { return m_pEvents.load(); }
    void SetEvents(ICOMBaseEvents* events) { m_pEvents.store(events); }
    // Whether the instrument answers (the protocol's identification); in
    // demo mode true.
    virtual bool TestConnection();
    // 1 = the method is fine; the base loads nothing more and accepts any
    // method (0 for none).
    virtual long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                             CString& methodErrors);
    // Whether the node holds a user configuration the module can load.
    bool CheckConfig(CKeyNode* node, long flags, CString& errors);
    virtual bool VerifyRWConfig(CRWConfig* config, CString& errors);

    // ---- hooks called by the runtime -------------------------------------------------
    // Dispatches a run-control code to the hooks below; true unless a hook
    // refused.
    virtual bool Start(long code);
    // The data side of a run start or end, for every channel of an
    // indivisible device at one instant (before Start, while no frame is
    // being delivered): the point-buffer kinds write their run mark here.
    virtual void MarkRunBoundary(long code) {}
    virtual bool OnInstrumentClose();
    virtual void OnRunStart();
    virtual void OnRunEnd();
    virtual void OnRunStop();
    virtual void OnRunAbort();
    virtual void OnRunCancel();
    virtual void OnSequenceStart();
    virtual void OnSequenceEnd();
    virtual void RefreshDetectorState();
    virtual void GetDeviceDescription(CString& text);

    // ---- an instrument connected again -----------------------------------------------
    // An instrument that was powered off and on comes back on its power-on
    // settings. What the channel gave it: the held method, sent for a run
    // to come or going, and a run that is going.
    bool HasStateOnInstrument() const { return m_bRunning.load() || m_bMethodAwaitsRun.load(); }
    // What a reconnected instrument shows of the settings it had: it came
    // back on its power-on settings (its identification, uptime, point
    // numbering or status says so, or a setting read back differs from the
    // held method's), it kept them (the link alone was gone), or its
    // replies cannot tell.
    enum EInstrumentRestart : long {
        INSTRUMENT_RESTART_UNKNOWN = 0,
        INSTRUMENT_RESTARTED = 1,
        INSTRUMENT_KEPT_STATE = 2,
    };
    // An instrument's count of its own seconds (uptime, device time,
    // operating seconds), read with the host's clock in ms; -1: no reading.
    struct InstrumentSeconds {
        long long seconds = -1;
        double ms = 0.0;
    };
    // Two readings of such a count at two connections: one that went back,
    // or moved away from the host's clock (behind or ahead) by more than the
    // whole seconds both reads round off and a clock's drift, counts from a
    // new power-on.
    static long JudgeInstrumentSeconds(const InstrumentSeconds& before, const InstrumentSeconds& now);
    // The verdict of several pieces of evidence: any sign of a restart is a
    // restart whatever the others show; the state was kept only when every
    // piece shows it; anything else cannot tell.
    static long CombineRestartEvidence(std::initializer_list<long> verdicts);
    struct Restored {
        bool methodSent = false;  // the held method was sent again ...
        bool methodOk = true;     // ... and the instrument took it
        bool runResumed = false;  // the run was resumed (ResumeRunOnInstrument) ...
        bool runOk = true;        // ... and the instrument took that
        // What the run's start did that the resumption does not do again
        // (RunStartStepNotResumed); null for nothing.
        const wchar_t* leftOut = nullptr;
    };
    // After a reconnection, on the polling thread inside the connection
    // sequence (station threads wait for it): the held method again, then
    // the run resumed, for an instrument that lost them. One that kept its
    // state is sent nothing: a method write would undo what an operator
    // changed at the monitor since (a lamp or the heating switched off), and
    // some instruments take it as a new acquisition and empty their buffer.
    // Where the instrument cannot tell, they go again during a run only.
    // Nothing for a channel that gave the instrument nothing.
    // `master` is what the master channel of an indivisible device did in
    // the same round (null for the master itself and for a device whose
    // channels are instruments of their own): the instrument's method goes
    // whole with the master's, so a channel whose own transfer sends nothing
    // took its method only when the master's went.
    Restored RestoreStateOnInstrument(const Restored* master = nullptr);
    // The instrument restarted and has not taken the held method (or the
    // run's resumption) again yet: what it measures now is measured on its
    // power-on settings. Set by a restore that failed; cleared by one that
    // went, by a method sent, a reconnection to an instrument that kept its
    // state, and the run's end.
    bool IsRestoreOwed() const { return m_bRestoreOwed.load(); }
    // What the channel sent the instrument for the run did not reach it
    // (the link was down as it went): the next reconnection gives the
    // instrument the held method and the run again whatever its answers
    // show of a restart, since it never held them. Until a restore goes
    // through, or the run ends.
    void NoteStateNotDelivered() { m_bStateNotDelivered = true; }
    // While a restore is owed, on the polling thread at the reconnection
    // period (the protocol's use held): the held method and the run again,
    // as RestoreStateOnInstrument sends them to a restarted instrument.
    // Nothing when none is owed.
    Restored RetryStateOnInstrument(const Restored* master = nullptr);
    // A step of the run's start that never reached the instrument (the
    // autozero the method asks at the start went unanswered): the run goes
    // on without it, and the station is told during the run (at its start
    // when it comes before), counted as a run the instrument does not hold
    // whole. `step` names it ("autozero").
    void ReportRunStartStepLost(const wchar_t* step);
    // A run-start step's command just failed: reported as lost
    // (ReportRunStartStepLost) when the device's last failed exchange got no
    // reply or lost the link; a refusal is the module's to tell.
    void RunStartStepFailed(const wchar_t* step);
    // A sign that the instrument restarted, seen after the reconnection
    // judged it (its counters in the first status after it, a numbering of
    // its data that started over): the held method and the run (outside a
    // run the held method that waits for its run) are owed again, sent at
    // the reconnection period as a failed restore is retried
    // (RetryStateOnInstrument), for every channel of an indivisible
    // instrument. Nothing for a channel that gave the instrument nothing.
    // The first sign after a method write of this station that went (a
    // restore's, or a transfer's) is that write's own and owes nothing: a
    // restore follows the power-on the sign shows, and some instruments
    // number their data anew from any method write. Only where the
    // reconnection judged the instrument kept (or saw it restarted before
    // any write went) does a sign owe the restore.
    void NoteRestartSeen();
    // The instrument's data or status, judged for such a sign since the last
    // method write, showed none: a sign after it is a restart of its own.
    void NoteNoRestartSeen();
    // The channel's method write now gives a restarted instrument back what
    // it had (RestoreStateOnInstrument, RetryStateOnInstrument), not a new
    // method: where the method keeps the instrument's own state (a lamp
    // "keep"), the module gives it the state the run had before the loss,
    // not the power-on state it shows.
    bool IsRestoringState() const { return m_bRestoring.load(); }
    // The channel that speaks for the instrument: the master channel of an
    // indivisible device (whichever channel asks), this channel otherwise.
    CSubDevice* GetInstrumentChannel() const;
    // The held method the instrument was given as a whole: that channel's
    // (null without one). What a module compares a read-back with.
    CBasePoolMethod* GetInstrumentMethod() const;
    // Its common part as the module's class; null when it is not one.
    template <class Common>
    const Common* GetInstrumentCommon() const {
        CBasePoolMethod* method = GetInstrumentMethod();
        return method ? dynamic_cast<const Common*>(method->GetCommon()) : nullptr;
    }
    // Stops and joins the subdevice's own worker threads (a pump's gradient
    // runner); the device calls it on every subdevice before any of them
    // is deleted, since a worker may reach the other channels.
    virtual void StopWorkers() {}
    // Whether the kind delivers data through a buffer of the factory's
    // (detectors, collectors); kinds without a data stream (pumps,
    // thermostats) are not asked for one.
    virtual bool UsesDataBuffer() const { return true; }

    // ---- events to the station (calling thread, no lock held) ----------------------
    void FireEvent(long type, long id, long occurrence, double time, LPCTSTR remark, long flags, long colour);
    void NotifySignalData(long id, long count);
    void FireAuxiliarySignal(long id, long count) { NotifySignalData(id, count); }
    void FireStateChanged(long param);
    void FireStart(long type, long pin, long value);
    void FireData(long count);
    // An operator message (string id) to the runtime's message log.
    void ReportMessage(long kind, long reserved1, long reserved2, UINT stringId);
    // A line of the audit trail for this channel (a user's change, a manual
    // action during a run); `kind` is 3 for the modules' change lines.
    void WriteAuditMessage(LPCTSTR text, long reserved = 0, long kind = 3);

    // ---- bound controls ----------------------------------------------------------------
    void AttachProperty(HWND window, void* control, int kind);
    void DetachProperty(void* control, int kind);
    // Posts 0x0900 (w, 0) to every bound window that has none pending.
    void NotifyStateChanged(WPARAM w = 0);
    int GetAttachedCount() const;

    // ---- information pages ---------------------------------------------------------
    // What the station may ask a channel beyond its data: events it reports,
    // tables it keeps, extra signals it records, and four groups of items
    // the station describes and then applies. The base has none of them:
    // counts are 0, every description and item call answers false, and the
    // texts and styles a description hands back are empty / 0, so that a
    // station reading them after a refusal sees nothing stale. A module
    // overrides what its instrument offers.
    virtual bool IsInfoAvailable(long kind);
    // The station's handle for the information pages; the base keeps it
    // (GetInfoHandle) and answers true. Called under the device lock.
    virtual bool SetInfoHandle(long value);
    virtual bool PrepareEvents();
    virtual long GetEventCount();
    virtual bool GetEventInfo(long index, long* eventId, CString& name);
    virtual bool PrepareTables();
    virtual long GetTableCount();
    virtual bool GetColumnInfo(long tableId, long col, long& valueType, long* defaultWidth, long* decimalPlaces,
                               long* hidden, long* disabled, CString& name, CString& tooltip);
    virtual bool GetTableInfo(long index, long* tableId, CString& name, CString& description, long* rows,
                              long* cols);
    virtual bool GetCellValue(long tableId, long row, long col, CString& value, long& style);
    virtual bool PrepareSignals();
    virtual long GetSignalCount();
    virtual bool GetSignalInfo(long index, long* signalId, long& signalType, CString& name, CString& baseUnits,
                               bool& scalable, double* coefToBase);
    virtual bool GetSignalData(long id, long* count, double* time, double* value);
    // The item groups, declared in the order 1, 3, 4, 2. Texts may be null.
    // The apply calls run under the device lock.
    virtual bool TestItem1(long value);
    virtual bool DescribeItem1(long id, LPCTSTR text1, LPCTSTR text2, LPCTSTR text3, bool flag, double d1, double d2,
                               double d3, double d4);
    virtual bool ApplyItem1(long arg1, long arg2, long arg3);
    virtual bool TestItem3(long value);
    virtual bool DescribeItem3(long id, LPCTSTR text1, LPCTSTR text2, LPCTSTR text3, bool flag, double d1, double d2,
                               double d3, double d4, long l1, long l2, double d5);
    virtual bool ApplyItem3(long arg1, long arg2, long arg3);
    virtual bool TestItem4(long value);
    virtual bool DescribeItem4(long id, LPCTSTR text1, LPCTSTR text2, LPCTSTR text3, bool flag, double d1, double d2,
                               double d3, double d4, double d5, double d6);
    virtual bool ApplyItem4(long arg1, double value, long arg2, long arg3, long arg4);
    virtual bool TestItem2(long value);
    virtual bool DescribeItem2(long id, long value, LPCTSTR text1, LPCTSTR text2, LPCTSTR text3, bool flag,
                               double d1);
    virtual bool ApplyItem2(long arg1, long arg2, long arg3, long arg4);
    long GetInfoHandle() const { return m_nInfoHandle.load(); }

    // The channel's state as the framework's detector state, or null when
    // the state is of another kind (or there is none).
    CDetectorState* GetDetectorState() const;

    // ---- data --------------------------------------------------------------------
    // Appends values to the data buffer (kind-dependent); the base has no
    // data.
    virtual bool WriteData(int count, const double* values);
    virtual bool GetData(double* data, long& count);

    CDevice* m_pDevice = nullptr;
    CBasePoolMethod* m_pMethod = nullptr;
    CBasePoolMethod* m_pNextMethod = nullptr;
    IState* m_pState = nullptr;
    ISubDeviceCallObserver* m_pCallObserver = nullptr;
    CBaseFIFOBuffer* m_pBuffer = nullptr;
    ISubDeviceProtocol* m_pProtocol = nullptr;
    // The protocol object composes each request in a buffer of its own, so
    // the polling thread's status poll and a method transfer or link test
    // on the station's thread take turns on it: held for each such call.
    // Recursive: a module's poll may reach the subdevice's own operations.
    std::unique_lock<std::recursive_mutex> UseProtocol() { return std::unique_lock(m_ProtocolUse); }
    // As UseProtocol without waiting: the lock is not owned when another
    // thread uses the protocol object now.
    std::unique_lock<std::recursive_mutex> TryUseProtocol() { return std::unique_lock(m_ProtocolUse, std::try_to_lock); }

protected:
    // The transfer counter behind METHOD_IN_PROCESS; a transfer's lost
    // replies are asked again.
    class TransferScope {
    public:
        explicit TransferScope(CSubDevice& s) : m_s(s) { ++m_s.m_nTransfers; }
        ~TransferScope() { --m_s.m_nTransfers; }
        TransferScope(const TransferScope&) = delete;
        TransferScope& operator=(const TransferScope&) = delete;

    private:
        CSubDevice& m_s;
        CRepeatLostReplies m_Repeats;
    };
    bool IsDemo() const;
    long GetDevNoForEvents() const;
    // Sends (or reads) a method through the protocol, counted as a
    // transfer; nothing goes out in demo mode.
    bool TransferMethod(CBasePoolMethod* method, bool toInstrument);
    // A run is going and the instrument, connected again, has just been
    // sent the held method: it is brought back into the run as the run's
    // start brought it (a collector started at its current tube, a pump's
    // flow, a detector's stream). Polling thread, inside the connection
    // sequence; true when the instrument took it. The base has nothing to
    // send.
    virtual bool ResumeRunOnInstrument() { return true; }
    // What the run's start did on the instrument that a resumption in the
    // middle of the run must not do again (the autozero of the held method:
    // the baseline is not zeroed under a peak), told with the resumption;
    // null for nothing. Polling thread, inside the connection sequence.
    virtual const wchar_t* RunStartStepNotResumed() const { return nullptr; }
    // Whether commands of the ended run are still due on the instrument (a
    // collector's last valve and tube commands): a reconnection meanwhile
    // brings it back into the run as during it. The base has none.
    virtual bool RunCommandsStillDue() { return false; }
    // Whether the instrument, connected again and identified, restarted
    // (EInstrumentRestart). Polling thread, inside the connection sequence,
    // after RefreshIdentification. Asked of the channel that speaks for the
    // instrument (GetInstrumentChannel), once per connection sequence,
    // when a channel that gave the instrument its method or is in a run
    // wants to know; every channel of the instrument takes that answer.
    // The base cannot tell.
    virtual long CheckInstrumentRestart() { return INSTRUMENT_RESTART_UNKNOWN; }

    long m_nChannel = 0;
    std::atomic<bool> m_bRunning{false};

private:
    struct BoundControl {
        HWND window;
        void* control;
        int kind;
    };

    void EndRunState();
    // The held method and the run to an instrument that lost them; notes
    // whether a restore is still owed.
    Restored SendStateAgain(bool running, const Restored* master);
    // CheckInstrumentRestart of the instrument's channel, asked once per
    // connection sequence (each asking again would read the instrument's
    // settings back once per channel).
    long InstrumentRestart();
    // Each channel of the instrument this channel belongs to: every channel
    // of an indivisible device, this one otherwise.
    template <class Each>
    void ForInstrumentChannels(Each&& each);

    mutable std::mutex m_NameLock;
    CString m_strName;
    std::atomic<long> m_nCookie{0};
    std::atomic<long> m_nInstrumentValue{0};
    std::atomic<BYTE*> m_pInstrumentData{nullptr};
    std::atomic<ICOMBaseEvents*> m_pEvents{nullptr};
    std::atomic<long> m_nInfoHandle{0};
    std::atomic<int> m_nTransfers{0};
    // The held method went to the instrument; and it went since the last
    // run ended (the next run is to run it).
    std::atomic<bool> m_bMethodOnInstrument{false};
    std::atomic<bool> m_bRestoreOwed{false};
    std::atomic<bool> m_bStateNotDelivered{false};
    std::atomic<bool> m_bMethodAwaitsRun{false};
    // A method write of this station went since the instrument's data or
    // status were last judged for a restart (NoteRestartSeen).
    std::atomic<bool> m_bSignIsOwnWrite{false};
    std::atomic<bool> m_bRestoring{false};
    // A step of the coming run's start that never reached the instrument,
    // told when the run starts (null: none).
    std::atomic<const wchar_t*> m_pLostRunStartStep{nullptr};
    // A run's end, stop, abort or cancel is under way (its hook has begun,
    // the run's state is not yet cleared): nothing of the run goes again.
    std::atomic<bool> m_bRunEnding{false};
    // The answer of InstrumentRestart and the connection sequence it was
    // read in (0: none); the polling thread's alone.
    std::uint64_t m_nRestartSequence = 0;
    long m_nRestartAnswer = INSTRUMENT_RESTART_UNKNOWN;
    std::atomic<double> m_dRunLength{0.0};
    std::atomic<DWORD> m_dwRunStartTick{0};
    mutable std::mutex m_ControlLock;
    std::vector<BoundControl> m_Controls;
    std::recursive_mutex m_ProtocolUse;
};

// ---- detector kinds --------------------------------------------------------------

// Point-buffer detector channel: values go into the data buffer while the
// channel is active; the station reads them through GetData.
class KVO_API CPBDetectorSubDevice : public CSubDevice {
public:
    CPBDetectorSubDevice();
    ~CPBDetectorSubDevice() override;

    long GetKind() const override { return KIND_DETECTOR; }
    bool Start(long code) override;
    void MarkRunBoundary(long code) override;

    // Detector slots.
    virtual bool ApplyMethod();
    virtual bool GetRange(double& value);
    virtual bool SetRange(double value);
    virtual bool GetRate(double& value);
    virtual bool SetRate(double value);
    virtual bool GetBipolar(short& value);
    virtual bool SetBipolar(short value);
    virtual long GetDetectorType();
    virtual bool ReservedDetectorSlot();
    bool GetData(double* data, long& count) override;

    virtual bool GetBaseUnitX(CString& unit, CString& axisName, bool& scalable, double& coefToBase);
    virtual bool GetBaseUnitY(CString& unit, CString& axisName, bool& scalable, double& coefToBase);
    virtual void GetNearestRate(double& rate, long& index);
    virtual void GetNearestRange(double& range, long& index);
    virtual void OnPBStart();
    virtual void OnPBStop();
    // The run's start and stop marks in the data (NaN points), once each.
    virtual void WriteStartMarker();
    virtual void WriteStopMarker();
    bool IsStartMarkerWritten() const { return m_bStartMarker.load(); }

    // One value per call, only while the channel is active.
    bool WriteData(int count, const double* values) override;

    // The constant queries of the point-buffer views.
    virtual bool CanAutoZero() { return true; }
    virtual long GetSignalKind() { return 3; }
    virtual long GetMaxPoints() { return 10000; }
    // The time kept for the autostop test, and the test itself: true when
    // the kept time is not above 0 or does not exceed `time`.
    void SetKeptTime(double time) { m_dKeptTime.store(time); }
    double GetKeptTime() const { return m_dKeptTime.load(); }
    bool TestKeptTime(double time) const;

protected:
    // Appends to the data buffer while the channel is active.
    bool AppendData(int count, const double* values, bool newArray);

    std::atomic<bool> m_bStartMarker{false};
    // A data event went to the station and it has not read since.
    std::atomic<bool> m_bDataNoticePending{false};
    std::atomic<double> m_dKeptTime{0.0};
};

// Spectral channel on the point-buffer base: one spectrum per WriteData.
class KVO_API CPBPDADetectorSubDevice : public CPBDetectorSubDevice {
public:
    CPBPDADetectorSubDevice();
    ~CPBPDADetectorSubDevice() override;

    long GetKind() const override { return KIND_PDA; }
    void GetType(CString& text) override;
    void GetShortType(CString& text) override;
    // One spectrum (count points) as one array of the buffer.
    bool WriteData(int count, const double* scan) override;
    virtual bool CheckAutostop(double time);
    // The wavelength range of the spectra (nm) and the Z axis unit.
    virtual bool GetWavelengthRange(double& from, double& to, double& step);
    virtual bool GetBaseUnitZ(CString& unit, CString& axisName, bool& scalable, double& coefToBase);
};
