// CPemra_FRCSignals: the collector subdevice's signal side. The station
// describes its detector signals and feeds their samples in; each signal
// is filtered (CPemra_FRCSignalFilters) for the fraction conditions, and
// the level and slope of signal 0 go back to the station as two output
// signals it can draw beside the chromatogram.
//
// The subdevice owns it and forwards the station's signal-input and
// output-signal calls to it; what it needs of the subdevice (descriptor
// store, run time, master flag, name, the new-data notification) comes
// through IPemra_FRCSignalHost. Threads: the station's calling threads
// (descriptions, samples, reads) and the collection worker (levels, filter
// lengths); the filters and each output have their own lock, and no
// operation holds two of them at once.
#pragma once

#include "FRCSubDevice.h"
#include "Pemra_FRCMethod.h"
#include "Pemra_FRCOutputSignal.h"
#include "Pemra_FRCSignalFilters.h"

class IPemra_FRCSignalHost {
public:
    virtual ~IPemra_FRCSignalHost() = default;
    virtual bool SetSignalInput(const CFRCInputDescriptor& descriptor) = 0;
    virtual bool HasSignalInput(long id) const = 0;
    virtual void RemoveSignalInputs() = 0;
    virtual double GetRunTime() const = 0;
    virtual bool IsMasterSubDevice() const = 0;
    virtual CString GetName() const = 0;
    virtual void FireAuxiliarySignal(long id, long count) = 0;
};

class CPemra_FRCSignals {
public:
    // The station's value kind of both outputs.
    static constexpr long kSignalType = 5;
    // Both outputs are in mV of the input signal; their base unit is V.
    static constexpr double kCoefficientToBase = 0.001;

    explicit CPemra_FRCSignals(IPemra_FRCSignalHost& host) : m_Host(host) {}

    CPemra_FRCSignalFilters& Filters() { return m_Filters; }

    // ---- signal inputs --------------------------------------------------------------
    bool ClearSignalInputs();
    // Keeps the description and starts the signal's filter anew; with the
    // filter length of the first row of `method` that refers to this
    // signal by name. False without a method, without signal names or
    // without such a row (the description stays).
    bool DefineSignalInput(const CFRCInputDescriptor& descriptor, const CPemra_FRCMethod* method);
    // The samples through the signal's filter; those of signal 0 add a
    // point to each output at the current run time. False for a signal the
    // station has not described.
    bool PutSignalData(long id, const double* samples, long count);

    // ---- output signals ----------------------------------------------------------------
    void PrepareSignals();
    long GetSignalCount() const;
    // The first call after PrepareSignals describes the level output, the
    // second the slope output; later calls answer false.
    bool GetSignalInfo(long index, long* signalId, long& signalType, CString& name, CString& baseUnits,
                       bool& scalable, double* coefToBase);
    bool GetSignalData(long id, long* count, double* times, double* values);
    void ClearAuxiliaryData();
    bool AppendLevel(double time, double value);
    bool AppendSlope(double time, double value);
    CPemra_FRCOutputSignal& Level() { return m_Level; }
    CPemra_FRCOutputSignal& Slope() { return m_Slope; }

private:
    CPemra_FRCOutputSignal* OutputById(long id);

    IPemra_FRCSignalHost& m_Host;
    CPemra_FRCSignalFilters m_Filters;
    CPemra_FRCOutputSignal m_Level;
    CPemra_FRCOutputSignal m_Slope;
};
