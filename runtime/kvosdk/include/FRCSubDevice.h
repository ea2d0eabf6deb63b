// Fraction collectors.
//
// The runtime describes one event type of its own, "Fraction", first: the
// index the station gives it is the collection event type, and modules add
// their own event types after it. StartCollecting opens a fraction (numbered
// in order, its start noted as run time); StopCollecting closes it into a
// result row (fraction, vial, start, stop, volume, name).
//
// The result rows are written by whoever closes a fraction (a module's
// worker thread, the receive thread) and read by the station's table
// queries on its own thread, so the list is kept behind a lock and readers
// get copies.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "KindProtocol.h"
#include "SubDevice.h"

// One closed fraction.
struct KVO_API CFRCResultTableRow {
    long m_nNumber = 0;       // the fraction's number, from 1
    long m_nVial = 0;         // the vial it went into
    double m_dStart = 0.0;    // run time, minutes
    double m_dStop = 0.0;
    double m_dVolume = 0.0;   // ml; 0 when the flow is not known
    CString m_strName;
};

// What the station tells about one of its signal inputs (by station id).
struct KVO_API CFRCInputDescriptor {
    long m_nID = 0;
    CString m_strName;
    CString m_strUnits;
    CString m_strDescription;
    bool m_bFlag = false;
    double m_dValue[4] = {};
};

class KVO_API IFRCProtocol {
public:
    virtual ~IFRCProtocol() = default;
    virtual bool CheckAvailable(int argument) = 0;
    virtual bool CheckReady() = 0;
    virtual bool CheckConnected() = 0;
};

// The base of the fraction-collector protocols: the three checks and the
// subdevice view's operations answer whether the subdevice is active.
class KVO_API CFRCProtocol : public CKindProtocolBase, public IFRCProtocol {
public:
    explicit CFRCProtocol(CSubDevice* subDevice);
    ~CFRCProtocol() override;

    bool RefreshIdentification(bool master) override;
    bool PrepareRun(bool master, CBasePoolMethod* method) override;
    bool QueryReady(bool master) override;
    bool ReadMethodFromInstrument(bool master, CBasePoolMethod* method) override;
    bool WriteMethodToInstrument(bool master, CBasePoolMethod* method) override;

    bool CheckAvailable(int argument) override;
    bool CheckReady() override;
    bool CheckConnected() override;

protected:
    bool IsSubDeviceActive() const;
};

class KVO_API CFRCSubDevice : public CSubDevice {
public:
    // The four input-descriptor maps.
    enum { INPUTS_SIGNAL = 0, INPUTS_DIGITAL, INPUTS_ANALOG, INPUTS_OTHER, INPUT_MAPS };
    // The runtime's own event types.
    static constexpr long kBaseEventCount = 1;

    CFRCSubDevice();
    ~CFRCSubDevice() override;

    long GetKind() const override { return KIND_FRC; }

    // ---- the collector's operations (in this order) ----------------------------
    // False when a fraction is already open.
    virtual bool StartCollecting();
    // False when no fraction is open; else appends its result row.
    virtual bool StopCollecting();
    // The vial the next fraction goes into (the base stores it).
    virtual bool SetVial(long vial);
    // The LC method the collection follows (the base keeps nothing).
    virtual bool SetLCMethod(CKeyNode* method);
    virtual bool CheckVial(long vial);

    // ---- collection state --------------------------------------------------------
    bool IsCollecting() const { return m_bCollecting.load(); }
    long GetVial() const { return m_nVial.load(); }
    // The running fraction number: the number of the open fraction, or of
    // the last one closed (0 before the first).
    long GetFractionNumber() const { return m_nFractionNumber.load(); }
    // The collection flow (ml/min) the volumes are computed from; the base
    // knows none.
    virtual bool GetCollectionFlow(double& flow);
    // The name the next closed fraction gets ("Fraction <n>" when empty).
    void SetFractionName(LPCTSTR name);

    // ---- result rows ------------------------------------------------------------------
    int GetResultRowCount() const;
    bool GetResultRow(int index, CFRCResultTableRow& row) const;
    std::vector<CFRCResultTableRow> GetResultRows() const;
    void AddResultRow(const CFRCResultTableRow& row);
    void RemoveAllResultRows();

    // ---- events and tables the station enumerates --------------------------------------
    // The event types are described anew: the collection type is unknown
    // until GetEventInfo names it.
    bool PrepareEvents() override;
    long GetEventCount() override;
    // Index 0 is "Fraction"; its index becomes the collection event type.
    // Modules answer their own indexes from kBaseEventCount on.
    virtual bool GetEventInfo(long index, CString& name, CString& description);
    // The station's enumeration: the first call after PrepareEvents takes
    // "Fraction" (event id kFractionEventId) whatever its index, so that a
    // module may describe its own types before or after the runtime's; the
    // index becomes the collection event type. Later calls answer false.
    using CSubDevice::GetEventInfo;
    bool GetEventInfo(long index, long* eventId, CString& name) override;
    static constexpr long kFractionEventId = 0;
    long GetCollectEventType() const { return m_nCollectEventType.load(); }
    // The table enumeration starts anew: the result table is not described.
    bool PrepareTables() override;
    long GetFRCResultTable() const { return m_nFRCResultTable.load(); }
    void SetFRCResultTable(long id) { m_nFRCResultTable.store(id); }
    // Fires a collection event (the station's OnEvent) with the collection
    // type and the running fraction number.
    void FireCollectionEvent(long id, double time, LPCTSTR remark, long flags, long colour);

    // ---- input descriptors ------------------------------------------------------------
    bool SetInputDescriptor(int map, const CFRCInputDescriptor& descriptor);
    bool FindInputDescriptor(int map, long id, CFRCInputDescriptor& descriptor) const;
    void RemoveInputDescriptors(int map);
    // Copies of a map's descriptors in identifier order (empty for no map):
    // the method pages list the station's signals by them.
    std::vector<CFRCInputDescriptor> GetInputDescriptors(int map) const;

    std::atomic<long> m_nFRCResultTable{-1};

protected:
    std::atomic<long> m_nCollectEventType{-1};
    std::atomic<long> m_nFractionNumber{0};

private:
    mutable std::mutex m_Lock;  // collection state, rows and descriptors
    std::atomic<bool> m_bCollecting{false};
    std::atomic<long> m_nVial{0};
    double m_dStartTime = 0.0;
    CString m_strFractionName;
    std::vector<CFRCResultTableRow> m_Rows;
    std::map<long, CFRCInputDescriptor> m_Inputs[INPUT_MAPS];
};
