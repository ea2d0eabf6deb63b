// CNerio_FRC: the Nerio collector subdevice. The module does not command
// the collector; it learns from the input box when the collector recycles
// (input 2) and collects a fraction (input 3) and turns those edges into
// the station's events and the event table "Fraction Collector Event
// Table" (one row per closed recycle interval or fraction), numbers the
// tubes with the collector type's wrap, colours the fractions, marks the
// fraction delay (dead volume / flow rate) and offers the input-3 voltage as
// an auxiliary signal.
//
// Made by the module's factory when the device builds its subdevices; the
// device owns it. The edges arrive on the runtime's receive thread, the
// station's collector calls and table queries on its own threads, the
// status poll (delay mark, samples) on the polling thread and the monitor's
// demo buttons on the window thread. The recycle and fraction bookkeeping
// (counters, flags, open windows, tube) is kept behind one lock of its own
// and every operation decides under it; the events it decided are sent to
// the station after the lock is released. The rows are a locked list of
// their own, the signal samples are behind the signal lock, and the event
// type indexes and flow rate are atomic.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "FRCResultRows.h"
#include "FRCSubDevice.h"
#include "NerioClassIds.h"
#include "NerioEventRow.h"

class CNerio_FRCMethod;
class CNerio_FRCState;
class CNerioRWConfig;

class CNerio_FRC : public CFRCSubDevice {
public:
    static constexpr LPCTSTR kSource = L"Nerio_FRC\\CNerio_FRC";
    static constexpr long kOwnEventTypes = 2;
    static constexpr long kColumnCount = 6;
    static constexpr long kPaletteSize = 23;
    static constexpr long kRecycleColour = 0x8080FA;  // without a method
    static constexpr long kDelayColour = 0xC80000;    // RGB(0, 0, 200)
    // The flags the station takes with each kind of event.
    static constexpr long kRecycleFlags = 0x233;
    static constexpr long kFractionFlags = 0x213;
    static constexpr long kDelayShownFlags = 0x53;
    static constexpr long kDelayWithdrawnFlags = 0x93;
    // Event ids within a type.
    enum : long { EVENT_START = 0, EVENT_STOP = 1, EVENT_DELAY = 2 };
    // The station's event ids of the own event types.
    static constexpr long kDelayEventId = 2;
    static constexpr long kRecycleEventId = 1;
    static constexpr double kDefaultFlowRate = 10.0;

    CNerio_FRC();
    ~CNerio_FRC() override;

    const GUID* GetCLSID() const override { return &NERIO_CLSID_FRC; }
    // The records of this channel in the device's configurations; null when
    // the configurations have none for it.
    CSubDeviceRWConfig* GetSubDeviceRWConfig() override;
    CSubDeviceROConfig* GetSubDeviceROConfig() override;
    // The first subdevice of its device speaks for the box (its signal).
    bool IsCollectorMaster() const;

    // Palette entry (count modulo 23) of the fraction colours.
    static long FractionColour(long fractionCount);

    // ---- collector operations -------------------------------------------------------
    // Opens a fraction on the current tube when the runtime's collector
    // opens one; sends the fraction-start event.
    bool StartCollecting() override;
    // Closes the fraction when the runtime's collector closes one: a
    // fraction opened in this run at a positive run time becomes a row and a
    // stop event, and the tube advances (wrapping by the collector type).
    bool StopCollecting() override;
    bool CheckVial(long) override { return true; }
    // False without a described recycle type, for a second start or a stop
    // without start; nothing is sent then.
    bool StartRecycle();
    bool StopRecycle();
    // With `on` a delay mark at `time` (each call); without it one
    // withdrawal of a shown mark. Only once the delay type was described.
    void UpdateFractionDelay(bool on, double time);
    bool GetCollectionFlow(double& flow) override;
    double GetFlowRate() const { return m_dFlowRate.load(); }
    void SetFlowRate(double flow) { m_dFlowRate.store(flow); }

    // ---- run notifications ---------------------------------------------------------
    void OnRunStart() override;
    // Each closes an open recycle interval and an open fraction, then the
    // run no longer keeps the collector busy.
    void OnRunEnd() override;
    void OnRunStop() override;
    void OnRunAbort() override;
    double GetMethodLength() override { return 0.0; }
    // The collector delivers no data points: the runtime asks no buffer.
    bool UsesDataBuffer() const override { return false; }
    // The runtime's check, then the flow rate (0.1 to 300 ml/min, in the
    // user's flow unit) and the dead volume (0 to 1000 ml).
    long CheckMethod(long flags, CMethod* method, const MethodCheckData& data, CString& errors,
                     CString& methodErrors) override;

    // ---- events and the event table -----------------------------------------------------
    bool PrepareEvents() override;
    long GetEventCount() override;
    using CFRCSubDevice::GetEventInfo;
    bool GetEventInfo(long index, long* eventId, CString& name) override;
    long GetTableCount() override { return 1; }
    bool GetTableInfo(long index, long* tableId, CString& name, CString& description, long* rows,
                      long* cols) override;
    bool GetColumnInfo(long tableId, long col, long& valueType, long* defaultWidth, long* decimalPlaces,
                       long* hidden, long* disabled, CString& name, CString& tooltip) override;
    bool GetCellValue(long tableId, long row, long col, CString& value, long& style) override;
    int GetEventRowCount() const { return m_Rows.GetCount(); }
    bool GetEventRow(int index, CMyFRCResultTableRow& row) const { return m_Rows.GetRow(index, row); }

    // ---- the input-3 voltage signal ----------------------------------------------------
    bool PrepareSignals() override;
    long GetSignalCount() override;
    bool GetSignalInfo(long index, long* signalId, long& signalType, CString& name, CString& baseUnits,
                       bool& scalable, double* coefToBase) override;
    bool GetSignalData(long id, long* count, double* time, double* value) override;
    void ClearSignalData();
    // One sample (mV) at the run time; false while the signal is not
    // described. The station is told after the sample is stored.
    bool AddSample(double millivolts);

    // ---- what the monitor and tests read ------------------------------------------------
    void GetStatusText(CString& text);
    long GetTube() const;
    long GetFractionCount() const;
    long GetRecycleCount() const;
    bool IsRecycling() const;
    bool IsFractionOpen() const;

    // The run minutes the collector stamps its events with.
    double GetRunMinutes() const { return Now(); }

    // The collector method in force; null without one.
    virtual CNerio_FRCMethod* GetFRCMethod() const;
    CNerio_FRCState* GetFRCState() const;

protected:
    // Run minutes the events and rows are stamped with.
    virtual double Now() const { return GetRunTime(); }

private:
    struct Event {
        long type, id, occurrence;
        double time;
        CString remark;
        long flags, colour;
    };
    void Fire(const std::vector<Event>& events);
    long RecycleColour() const;
    long CollectorType() const;
    void AddEventRow(const CString& name, double start, double stop, long tube, double volume);
    // Closes what is open and ends the run's busy flag (the run-ending
    // steps); the events are sent before it returns.
    void EndRun();
    void Assert(bool ok, int line, LPCTSTR expression) const;

    std::atomic<double> m_dFlowRate{kDefaultFlowRate};
    std::atomic<long> m_nDelayEventType{-1};
    std::atomic<bool> m_bDelayShown{false};
    std::atomic<long> m_nRecycleEventType{-1};

    mutable std::mutex m_CollectLock;  // the members below up to the rows
    long m_nRecycleCount = 0;
    bool m_bRecycling = false;
    double m_dRecycleStart = 0.0;
    long m_nFractionCount = 0;
    bool m_bFractionOpen = false;
    long m_nTube = 1;
    double m_dFractionStart = 0.0;

    CFRCResultRows<CMyFRCResultTableRow> m_Rows;

    mutable std::mutex m_SignalLock;
    std::vector<double> m_SignalTimes;
    std::vector<double> m_SignalValues;
    std::atomic<long> m_nSignalId{-1};
};
