// CPemra_FRC: the Pemra fraction-collector subdevice. The station drives it
// through the collector host calls, the run and sequence notifications and
// the monitor panel's manual buttons; while a run is active its collection
// worker goes through the method's fraction table against the run time and
// the detector signals, opens and closes fractions, changes tubes, and
// queues each decision as a collector event that is sent once the liquid
// has passed the dead volume.
//
// Made by the module's factory through the device's CreateSubDevices; the
// device owns it. Host calls and notifications come on the station's and the
// runtime's threads, the manual operations on the user-interface thread, the
// subdevice protocol reads the tube, mode and end-of-rack flag on the
// polling thread, and the worker runs on its own thread. What those threads
// share is atomic or behind the locks of its own structure (event queue,
// filters, outputs, result rows); the open fraction's times and name are
// written by the station's StartCollecting and StopCollecting and by the
// worker's cycle alike, under the collect lock.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "FRCSubDevice.h"
#include "PemraClassIds.h"
#include "PumpGradient.h"
#include "Pemra_FRCCondition.h"
#include "Pemra_FRCEvents.h"
#include "Pemra_FRCMethod.h"
#include "Pemra_FRCResultTable.h"
#include "Pemra_FRCSignals.h"
#include "Pemra_FRCWorker.h"
#include "pemra_texts.h"

class CPemra_FRCState;
class CPemraDevice;
struct PEMRA_STATUS;

class CPemra_FRC : public CFRCSubDevice, public IPemra_FRCSignalHost {
public:
    static constexpr LPCTSTR kSource = L"Pemra_FRC\\CPemra_FRC";
    enum eManualMode { MANUAL_METHOD = 0, MANUAL_COLLECT_ALL = 1, MANUAL_WASTE_ALL = 2 };
    // Mark identifiers and flags as the station takes them.
    enum : long { MARK_SIMPLE = 1, MARK_INTERVAL = 2, MARK_DELAY = 3 };
    static constexpr long kFractionColour = 0x49A2FF;
    static constexpr long kDelayColour = 0xFF0000;
    static constexpr long kOwnEventTypes = 3;
    // The code of the end-of-rack report: its text's string id.
    static constexpr long kEndOfRackCode = IDS_PEMRA_REMARK_END_OF_RACK;

    CPemra_FRC();
    // Stops the worker and waits for it: nothing of the subdevice goes while
    // the worker still uses it.
    ~CPemra_FRC() override;

    const GUID* GetCLSID() const override { return &PEMRA_CLSID_FRC; }

    // ---- host calls ---------------------------------------------------------------------
    bool StartCollecting() override;
    bool StopCollecting() override;
    bool SetVial(long vial) override;
    bool CheckVial(long vial) override;
    // With the reason in `errors` when the tube is not in racks A and B.
    bool CheckVial(long vial, CString& errors);
    // False when the runtime refuses the LC method, there is none, or its
    // gradient table is there but cannot be read; a method without a
    // gradient table is taken (with no gradient to follow).
    bool SetLCMethod(CKeyNode* method) override;
    // The runtime's check, then the collector's own over the racks, tubes,
    // flow, dead volume, fraction rows and input modes, with the firmware
    // of the read-only configuration and the gradient of the LC method last
    // set; one message per failed check.
    long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                     CString& methodErrors) override;
    // The collector's record of the device's user configuration (its flow
    // unit); null without one.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;

    // ---- run notifications --------------------------------------------------------------
    void OnRunStart() override;
    void OnRunStop() override;
    void OnRunEnd() override;
    void OnRunAbort() override;
    void OnSequenceStart() override;
    void OnSequenceEnd() override;
    // Sends what has fallen due; a method in process while events wait.
    double GetMethodLength() override;

    // ---- mark types ---------------------------------------------------------------------------
    bool PrepareEvents() override;
    long GetEventCount() override;
    using CFRCSubDevice::GetEventInfo;
    bool GetEventInfo(long index, long* eventId, CString& name) override;

    // ---- the station's result-table queries (the result table answers) ----------------------
    long GetTableCount() override { return m_ResultTable.GetTableCount(); }
    bool GetTableInfo(long index, long* tableId, CString& name, CString& description, long* rows,
                      long* cols) override;
    bool GetColumnInfo(long tableId, long col, long& valueType, long* defaultWidth, long* decimalPlaces,
                       long* hidden, long* disabled, CString& name, CString& tooltip) override;
    bool GetCellValue(long tableId, long row, long col, CString& value, long& style) override;

    // ---- signal inputs: the first item group (clear, define, samples) ----------------------
    bool TestItem1(long value) override;
    bool DescribeItem1(long id, LPCTSTR text1, LPCTSTR text2, LPCTSTR text3, bool flag, double d1, double d2,
                       double d3, double d4) override;
    // The samples come as a moveable global-memory handle in `samples` (a
    // LONG holds no address here) with `count` doubles in it. The block is
    // outside input: a handle that is not live, or one smaller than `count`
    // doubles, refuses the call and filters nothing.
    bool ApplyItem1(long id, long samples, long count) override;

    // ---- the value, group-3 and group-4 inputs -------------------------------------------
    // Cleared and described as the station enumerates them; their data are
    // taken for an input described before and not used further (the
    // collection follows the signal inputs alone).
    bool TestItem2(long value) override;
    bool DescribeItem2(long id, long value, LPCTSTR text1, LPCTSTR text2, LPCTSTR text3, bool flag,
                       double d1) override;
    bool ApplyItem2(long id, long unused, long values, long count) override;
    bool TestItem3(long value) override;
    bool DescribeItem3(long id, LPCTSTR text1, LPCTSTR text2, LPCTSTR text3, bool flag, double d1, double d2,
                       double d3, double d4, long l1, long l2, double d5) override;
    bool ApplyItem3(long id, long arg2, long arg3) override;
    bool TestItem4(long value) override;
    bool DescribeItem4(long id, LPCTSTR text1, LPCTSTR text2, LPCTSTR text3, bool flag, double d1, double d2,
                       double d3, double d4, double d5, double d6) override;
    bool ApplyItem4(long id, double value, long arg2, long arg3, long arg4) override;

    // ---- output signals (level and slope of signal 0) ------------------------------------
    bool PrepareSignals() override;
    long GetSignalCount() override { return m_Signals.GetSignalCount(); }
    bool GetSignalInfo(long index, long* signalId, long& signalType, CString& name, CString& baseUnits,
                       bool& scalable, double* coefToBase) override;
    bool GetSignalData(long id, long* count, double* time, double* value) override;

    // ---- manual operations --------------------------------------------------------------
    void MethodResume();
    void CollectAll();
    void WasteAll();
    // The worker acts on it in its next cycle (the panel's button has
    // recorded the operator's action already).
    void RequestNextTube() { m_bNextRequested.store(true); }
    void ResetTubePosition();
    int GetTube() const { return static_cast<int>(m_nTube.load()); }
    double GetTubeVolume() const { return m_dTubeVolume.load(); }
    double GetFlow() const { return m_dFlow.load(); }
    int GetManualMode() const { return m_nManualMode.load(); }
    bool CanCollect() const { return !m_bEndOfRack.load(); }
    bool IsEndOfRack() const { return m_bEndOfRack.load(); }

    // ---- worker -------------------------------------------------------------------------
    bool StartWorker();
    // Stops the worker and waits for it (a command the collector does not
    // answer is tried no more, and the open fraction closes at the stop's run
    // time); then, when `sendStopNow` or nothing is queued, gives up what is
    // still queued (GiveUpHeldEvents), sends the valve to waste and StopRun
    // unless the collector is away or not heard, and releases every row;
    // else leaves the queue to GetMethodLength.
    bool StopCollection(bool sendStopNow);
    bool IsWorkerRunning() const { return m_Worker.IsRunning(); }
    // Queues an event and notes the window of the part it opens or ends
    // (its due time), which the part's volume is measured against.
    void QueueEvent(const FRCEvent& event);
    // Sends the events due now in queue order (one sender at a time); a
    // refused command is reported to the station, and the result rows say
    // where the fractions it concerned really went. Answers the events left.
    int SendDueEvents();
    // The collector's link is lost and not back yet while communication
    // runs: due events wait for it.
    bool IsCollectorAway();
    // The run minutes the queued events fall due by: the run clock, carried
    // on past a soft stop by the timer.
    double SendClock() const;
    void KeepRunClock();
    int GetQueuedEventCount() const { return m_Events.GetCount(); }

    // The collector method of the current run (null without one).
    CPemra_FRCMethod* GetCollectionMethod() const { return GetFRCMethod(); }
    CPemra_FRCSignals& Signals() { return m_Signals; }
    CPemra_FRCResultTable& ResultTable() { return m_ResultTable; }

    // ---- IPemra_FRCSignalHost -----------------------------------------------------------
    bool SetSignalInput(const CFRCInputDescriptor& descriptor) override;
    bool HasSignalInput(long id) const override;
    void RemoveSignalInputs() override;
    // The run time the collection works by (minutes).
    double GetRunTime() const override { return Now(); }
    bool IsMasterSubDevice() const override { return CSubDevice::IsMasterSubDevice(); }
    CString GetName() const override { return CSubDevice::GetName(); }
    void FireAuxiliarySignal(long id, long count) override { CSubDevice::FireAuxiliarySignal(id, count); }

protected:
    // The collector method of the current run; null without one.
    virtual CPemra_FRCMethod* GetFRCMethod() const;
    CPemra_FRCState* GetFRCState() const;
    // The clocks the collection runs by: run minutes and a millisecond
    // timer for the delay mark's refresh.
    virtual double Now() const { return CSubDevice::GetRunTime(); }
    virtual double TimerMs() const;
    // A collector connected again in the run is taken back into it as the
    // run start took it: remote, started, at the tube of the collection,
    // the valve open over a fraction.
    bool ResumeRunOnInstrument() override;
    // Whether the collector restarted (CSubDevice::EInstrumentRestart): the
    // device time of a status read now against the one the last poll
    // noted (CPemraDevice::JudgeDeviceTime). Unknown when the status cannot
    // be read or no poll noted one; kept in demo mode.
    long CheckInstrumentRestart() override;
    // Valve and tube commands of the ended run are still queued.
    bool RunCommandsStillDue() override { return m_Events.GetCount() > 0; }
    long JudgeRestart(CPemraProtocol& protocol, PEMRA_STATUS& status, CPemraDevice* device);
    // A subclass that overrides the clocks or the method stops the worker
    // in its own destructor, before its overrides go.
    void JoinWorker() { m_Worker.Stop(); }
    // Tubes of racks A and B of the method, or of the read-only
    // configuration for CheckVial; 0 when unknown.
    int LastTube() const;

private:
    // The runtime's descriptor maps of the station's other input groups.
    static constexpr int kValueInputs = INPUTS_ANALOG;
    static constexpr int kGroup3Inputs = INPUTS_DIGITAL;
    static constexpr int kGroup4Inputs = INPUTS_OTHER;
    static CFRCInputDescriptor InputDescriptor(long id, LPCTSTR text1, LPCTSTR text2, LPCTSTR text3, bool flag,
                                               const double* values, int count);
    bool HasInput(int map, long id) const;

    // What one run's worker keeps from cycle to cycle.
    struct Cycle {
        size_t row = 0;
        bool newRow = true;
        double maxVolume = 0.0;
        double lastMarkerMs = 0.0;
        double flow = 0.0;
        double delay = 0.0;
        CPemra_FRCCondition condition;
    };

    void WorkerCycle();
    void WorkerLast();
    bool Decide(const CPemra_FRCMethod& method, double now, CString& name, bool& rowTaken);
    void CloseFraction();
    void TubeFull(const CString& name);
    void NextTubeRequested(bool collect, double now, const CString& name);
    bool AccumulateVolume(double flow);
    void FireDelayMark(bool withTime, double time);
    void ReportAction(UINT id);
    // The last tube is used: no further collection, and the station hears
    // it once, as a warning of the collector with the end-of-rack code and
    // the tube, since what the method would still collect goes to waste.
    void ReachEndOfRack(int tube);
    double FlowAt(const CPemra_FRCMethod& method, double now) const;
    // Sends one event and follows what the collector did: the tube under
    // the needle, the valve, which part of a fraction each tube holds. A
    // valve is never opened over a tube that holds another part; a part
    // that reached no tube, or one that something else ran into, is settled
    // so in its result row. False when the collector did not take the
    // command (the caller reports it).
    bool SendEvent(CPemraProtocol& protocol, const FRCEvent& event);
    // A collect whose command went out without an answer, asked when the
    // collector answers again: carried out when its status shows the valve
    // open where this collection had it closed, and then followed as a
    // collect taken at the needle's tube, seen open from that status.
    bool CollectCarriedOut(CPemraProtocol& protocol, const FRCEvent& event);
    // The valve opened for `event`'s part over `tube`, seen so at run time
    // `seen`. Under the placement lock.
    void ValveOpened(const FRCEvent& event, int tube, double seen);
    enum class Fate { Collected, NotCollected, Mixed };
    // A part whose window closed before the event that would have opened
    // it could go (held for the collector, or behind commands that took
    // the time): not collected, and told why.
    void WindowClosed(CDevice* device, const FRCEvent& event);

    // ---- what the valve was seen doing (under the placement lock) -----------------------
    // A part's volume counts only the time its valve was seen open at its
    // tube within its window; the time its window lost while the collector
    // was not heard (silent, away, restarted) or the run was abandoned
    // marks it partly collected.
    struct PartSeen {
        double from = -1.0, to = -1.0;  // its window: the due times of the events that open and end it
        std::vector<std::pair<double, double>> open;  // seen open at its tube, run minutes
        double openSince = -1.0;                      // seen open since, and not closed yet
        int tube = 0;
        bool notCollected = false;  // settled elsewhere: nothing of it reached a tube
        bool mixed = false;         // settled elsewhere: its tube took what else ran into it
        bool finished = false;      // its row has its share and text
        // The valve was taken from it before its end (a restart, the run
        // abandoned): the rest of its window is lost from here (-1: not).
        double cutFrom = -1.0;
        int cutWhy = 0;
    };
    enum class Unheard { Silent, Away, Restarted, Abandoned };
    struct UnseenSpan {
        double from = 0.0, to = 0.0;
        Unheard why = Unheard::Silent;
    };
    // The run minutes at which the collector last answered anything.
    double LastHeard() const;
    void SeenOpen(int portion, double at);
    // The open part's valve is seen no longer from `at` on.
    void SeenEnd(double at);
    // The collector is not heard from `from` on (its open part's valve is
    // seen no longer); a span already going on keeps its start and takes the
    // graver reason.
    void StartUnseen(double from, Unheard why);
    // Heard again at `at` with the valve `valveOpen`: the span ends, and an
    // open valve is seen open again over the needle's tube.
    void EndUnseen(double at, bool valveOpen);
    // The valve was taken from `part` at `from` for good.
    void CutPart(PartSeen& part, double from, Unheard why);
    // Called as the queue's `away`: whether the collector is away or did
    // not answer (`unanswered`), or a reconnection found it restarted; the
    // span it is not heard begins at the last answer before.
    bool NoteUnheard(bool unanswered);
    // Called as the queue's `back`: reads the valve once; judges a collect
    // sent unanswered by it and ends the unseen span (the queue's verdicts).
    int Back(CPemraProtocol& protocol, const FRCEvent* sentUnanswered);
    // The rows of the parts up to `portion` (every part: -1) get the share
    // of their window seen and their text, and join the table.
    void ReleaseLocked(int portion);
    void ReleaseAllRows();
    void FinishPart(int portion, PartSeen& part, double now);
    static UINT UnheardText(Unheard why);

    // The run's end gives up on the events still queued: a part they would
    // have opened is not collected, and told; a part whose valve is open
    // counts what was seen of it (a collector away: up to its last answer;
    // one that is there: until the valve goes to waste now, the rest of
    // its window told as abandoned). Answers how many there were.
    int GiveUpHeldEvents();
    void SettlePortion(int portion, int tube, Fate fate);
    // The text of a tube with its marks: "(mixed)", "(partly collected)".
    CString PlaceText(int tube, bool mixed, bool partly) const;
    // "<tube> (<rack position>)" text of the result table; "?" without a
    // read-only configuration.
    CString TubeText(int tube) const;
    // The remark of the open fraction's marks: "Tube <n> (<rack position>)"
    // and " - <fraction name>" when it has one (the tube left out before the
    // collector has one). The start mark says it too, so that the station's
    // log names the fraction and its tube where it begins, not only where it
    // ends.
    CString FractionRemark(long tube) const;
    void Assert(bool ok, int line, LPCTSTR expression) const;

    std::atomic<bool> m_bSequenceRunning{false};
    std::atomic<bool> m_bCollecting{false};
    std::atomic<long> m_nTube{-1};
    // Numbers the parts of fractions of a run (a part per tube); the open
    // one is m_nPortion.
    int m_nPortions = 0;
    int m_nPortion = -1;
    // Guards the open fraction: start, stop and volume times and its name.
    // Recursive: the worker's tube changes close and open fractions through
    // the host calls.
    std::recursive_mutex m_CollectLock;
    double m_dStartTime = -1.0;
    double m_dLastStopTime = -1.0;
    std::atomic<double> m_dTubeVolume{0.0};
    double m_dVolumeTime = 0.0;
    double m_dStopTime = 0.0;
    CString m_strFractionName;
    std::atomic<int> m_nColorIndex{0};
    std::atomic<int> m_nManualMode{MANUAL_METHOD};
    std::atomic<bool> m_bNextRequested{false};
    std::atomic<bool> m_bEndOfRack{false};
    std::atomic<long> m_nDelayEventType{-1}, m_nSimpleEventType{-1}, m_nIntervalEventType{-1};
    std::atomic<double> m_dFlow{0.0};
    // The runtime's run clock stops at a soft stop (it answers 0 once the
    // run ended), while the events queued before it still fall due a dead
    // volume later: the run minutes and the timer at the stop carry the
    // clock on for GetMethodLength. -1 while a run goes or after an abort.
    std::atomic<double> m_dSoftStopAt{-1.0};
    std::atomic<double> m_dSoftStopAtMs{0.0};

    // What the collector's commands left, for the senders (under the
    // placement lock): the tube under the needle (-1 unknown), the valve,
    // the part it lets through, and the part each tube holds.
    std::mutex m_PlacementLock;
    int m_nNeedle = -1;
    bool m_bValveOpen = false;
    int m_nOpenPortion = -1;
    std::map<int, int> m_TubeHolds;
    // What the valve was seen doing for each part of the run, the spans the
    // collector was not heard, one still going on (from -1: none), and the
    // part the queued events leave open (queued by the worker).
    std::map<int, PartSeen> m_Parts;
    std::vector<UnseenSpan> m_Unseen;
    UnseenSpan m_Unheard{-1.0, -1.0, Unheard::Silent};
    int m_nQueuedOpen = -1;
    // The run minutes of the collector's last answer while its link was
    // up, as the last send saw it (-1 none yet): a reconnection's own
    // exchanges do not count as seeing the run's valve.
    double m_dHeardUp = -1.0;
    // A reconnection found the collector restarted; the senders have not
    // taken it in yet.
    std::atomic<bool> m_bRestartFound{false};
    // A stop is ending the worker: a collector not heard is asked nothing
    // more meanwhile, and the open fraction closes at the stop's run time
    // (-1: no stop going on), not when the worker is free again.
    std::atomic<bool> m_bStopping{false};
    std::atomic<double> m_dStopAt{-1.0};
    // The run time a fraction closes at: now, or the stop's time.
    double ClosingTime() const;

    mutable std::mutex m_GradientLock;
    CPumpGradient m_LCMethod;
    bool m_bLCGradient = false;  // m_LCMethod holds the last LC method's gradient (under the gradient lock)
    CPemra_FRCEventQueue m_Events;
    CPemra_FRCSignals m_Signals{*this};
    CPemra_FRCResultTable m_ResultTable{m_nFRCResultTable};
    Cycle m_Cycle;
    CPemra_FRCWorker m_Worker;  // last: stopped first when the subdevice goes
};
