// Pump channels and the gradient runner.
//
// A pump device has one CLCSubDevice per solvent channel; each holds the
// flow set point of its channel (ml/min). The master channel drives the
// instrument: at run start it starts the gradient runner, a thread that
// every 100 ms evaluates the method's gradient at the run time, writes the
// set point of every channel (total flow x the channel's share / 100) and,
// when a set point moved by more than 0.0005 ml/min, or when 1 s has passed
// with a smaller change pending, asks the master's pump protocol to apply
// flow and composition. At run end the runner stops and the pump keeps the
// last set point; an abort stops the flow.
//
// Set points are written by the runner and read by the pump protocols on
// the station's and the polling threads: they are atomics, read through the
// member as a double.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "KindProtocol.h"
#include "PumpGradient.h"
#include "SubDevice.h"

// What the runtime asks of a pump channel's protocol. `master` is the
// caller's master flag: protocols of indivisible devices act only for the
// master and answer true otherwise.
class KVO_API ILCProtocol {
public:
    virtual ~ILCProtocol() = default;
    // A method is about to run (nothing needs to be sent for most pumps).
    virtual bool AcceptMethod(bool master, CBasePoolMethod* method, CBasePoolMethod* aMethod) = 0;
    // kind 2 stops the flow; other kinds mean "end of run, keep flowing".
    virtual bool StopFlow(bool master, long kind) = 0;
    // Whether the pump can report its flow (the runtime's own slot).
    virtual bool QueryFlow(bool master) { return true; }
    // Sends the channels' set points as total flow and composition.
    virtual bool ApplyFlowAndComposition(bool master) = 0;
    // Starts the flow (the auxiliary pump's start).
    virtual bool StartFlow(bool master) = 0;
    virtual bool ReadMethodFromPump(bool master, CBasePoolMethod* method, long reserved, bool read) = 0;
    virtual bool WriteMethodToPump(bool master, CBasePoolMethod* method, long reserved, bool write) = 0;
};

// The base of the pump protocols. The method transfers of the subdevice
// view go to the pump view; everything else answers true without I/O, so a
// module overrides only what its pump does.
class KVO_API CLCProtocol : public CKindProtocolBase, public ILCProtocol {
public:
    explicit CLCProtocol(CSubDevice* subDevice);
    ~CLCProtocol() override;

    bool PrepareRun(bool master, CBasePoolMethod* method) override;
    bool ReadMethodFromInstrument(bool master, CBasePoolMethod* method) override;
    bool WriteMethodToInstrument(bool master, CBasePoolMethod* method) override;

    bool AcceptMethod(bool master, CBasePoolMethod* method, CBasePoolMethod* aMethod) override;
    bool StopFlow(bool master, long kind) override;
    bool ApplyFlowAndComposition(bool master) override;
    // The default applies the set points.
    bool StartFlow(bool master) override;
    bool ReadMethodFromPump(bool master, CBasePoolMethod* method, long reserved, bool read) override;
    bool WriteMethodToPump(bool master, CBasePoolMethod* method, long reserved, bool write) override;
};

// The flow and pressure a pump state keeps (the pump layer's state offers
// this view so that the runtime can answer the station's queries).
class KVO_API ILCStateValues {
public:
    virtual ~ILCStateValues() = default;
    virtual bool IsPressureReal() = 0;
    virtual bool IsFlowReal() = 0;
    virtual double GetPressure() = 0;
    virtual double GetFlow() = 0;
};

class KVO_API CLCSubDevice : public CSubDevice {
public:
    // A pump has no data stream: no buffer is asked for.
    bool UsesDataBuffer() const override { return false; }
    // The device's shared common slot of the gradient.
    static constexpr int kGradientSlot = 3;
    static constexpr DWORD kRunnerPeriodMs = 100;
    // A set point that moved by more than this is applied at once.
    static constexpr double kApplyThreshold = 0.0005;
    // A smaller change waits at most this long.
    static constexpr DWORD kPendingApplyMs = 1000;
    // The longest a reconnection's resume waits for the device lock.
    static constexpr DWORD kResumeDeviceLockMs = 500;

    CLCSubDevice();
    ~CLCSubDevice() override;

    long GetKind() const override { return KIND_LC; }
    int GetSharedCommonIndex() const override { return kGradientSlot; }

    // ---- methods -------------------------------------------------------------------
    // A pump channel has its next method from the start, beside the current
    // one: the station's pump calls bind either to its solvent order before
    // a method loads into it.
    void Init(CDevice* device) override;
    CBasePoolMethod* GetCurrentMethod() const { return m_pMethod; }
    // The gradient of the current method (its common part), null without.
    CPumpGradient* GetGradient() const;
    // The last row's time while no transfer runs; METHOD_FINISHED without
    // rows.
    double GetMethodLength() override;
    virtual double GetActiveLength();
    // Writes the method to the pump, then (master) activates it.
    bool SendMethod(CBasePoolMethod* method, bool flag) override;
    // Hands the method (null: the current one) to the pump protocol, sets
    // every channel's set point from the gradient at 0 min and applies them.
    virtual bool ActivateMethod(CBasePoolMethod* method, bool flag);
    // The gradient column this channel delivers (its channel number).
    virtual int GetSolventIndex();
    // Called by the pump pool when a method node has no pump-specific part.
    virtual void OnNoSpecificMethod();
    virtual bool CanLoadGradient();

    // ---- flow and pressure -----------------------------------------------------------
    // The state's values when the state offers them (ILCStateValues), else
    // the set point (not measured) and 0 MPa (not measured).
    virtual double GetPressure(bool& measured);
    virtual double GetFlow(bool& measured);
    double GetSetFlow() const { return m_dSetFlow.load(); }
    void SetSetFlow(double flow) { m_dSetFlow.store(flow); }

    // ---- auxiliary pump ------------------------------------------------------------
    virtual bool IsAuxiliaryPumpUsed();
    // Stores the auxiliary flow (ml/min); a channel used as auxiliary pump
    // takes it as its set point. False for a negative or non-finite flow.
    virtual bool SetAuxiliaryPumpFlow(double flow);
    // Switches the auxiliary pump: on starts the flow, off stops it, when
    // the instrument is reachable (communication runs, or demo mode).
    virtual bool SetAuxiliaryPump(bool on);
    double GetAuxiliaryPumpFlow() const { return m_dAuxiliaryFlow.load(); }
    bool IsAuxiliaryPumpOn() const { return m_bAuxiliaryOn.load(); }

    // ---- run control -----------------------------------------------------------------
    // Run preparation activates the method; run start starts the runner;
    // run end, stop and cancel stop it holding the last set point; an abort
    // stops it and the flow (kind 2). Only the master acts.
    bool Start(long code) override;
    // Stops the runner and (master) the flow: StopFlow(master, 2), which the
    // module may decline (keep running on close).
    bool OnInstrumentClose() override;
    void StopWorkers() override;

    // ---- the gradient runner -----------------------------------------------------------
    // The channel that drives the pump: the master of an indivisible device,
    // every channel of a divisible one.
    bool IsGradientMaster() const;
    // The pump channels this channel drives (itself first), in set order.
    std::vector<CLCSubDevice*> GetChannelSubDevices() const;
    ILCProtocol* GetLCProtocol() const;
    // The time the gradient is evaluated at (minutes): the run time.
    virtual double GetGradientTime();
    // Starts / stops the runner (idempotent; stopping joins it, except on
    // the runner's own thread, where it only asks it to end).
    bool StartGradient();
    void StopGradient();
    bool IsGradientRunning() const;
    // Sets every channel's set point from the gradient at `minutes`;
    // false without a gradient.
    bool SetSetPointsAt(double minutes);
    // Applies the set points through the master's protocol, one apply at a
    // time.
    bool ApplySetPoints();
    // The runner's period (tests shorten it).
    void SetRunnerPeriod(DWORD ms) { m_dwRunnerPeriod.store(ms ? ms : 1); }
    int GetApplyCount() const { return m_nApplies.load(); }

    // The channel's flow set point (ml/min).
    std::atomic<double> m_dSetFlow{0.0};

protected:
    // The set point last handed to the pump.
    std::atomic<double> m_dAppliedFlow{0.0};
    // The master hands the restarted pump the run's flow and composition as
    // the run start did; the runner goes on from them.
    bool ResumeRunOnInstrument() override;

private:
    static DWORD WINAPI RunnerProc(LPVOID self);
    void RunGradient();
    // One evaluation: set points written; true when an apply is due.
    bool RunnerTick(DWORD& lastApplyTick);
    // Records the applied set points and applies them (the apply lock is
    // held); `attempted` tells whether the protocol was asked, `inUse`
    // whether the apply found the device lock or the protocol held by
    // another thread (not so when there is no protocol or device). Without
    // `mayWait` the device lock is waited for `deviceLockWaitMs` at most
    // and the protocol's use not at all.
    bool ApplyLocked(bool mayWait, bool* attempted = nullptr, DWORD deviceLockWaitMs = 0, bool* inUse = nullptr);

    std::atomic<double> m_dAuxiliaryFlow{0.0};
    std::atomic<bool> m_bAuxiliaryOn{false};
    std::atomic<DWORD> m_dwRunnerPeriod{kRunnerPeriodMs};
    std::atomic<int> m_nApplies{0};
    std::mutex m_ApplyLock;

    mutable std::mutex m_RunnerLock;  // guards the three below
    std::condition_variable m_RunnerWake;
    bool m_bRunnerStop = false;
    HANDLE m_hRunner = nullptr;
    std::atomic<DWORD> m_dwRunnerThread{0};
};
