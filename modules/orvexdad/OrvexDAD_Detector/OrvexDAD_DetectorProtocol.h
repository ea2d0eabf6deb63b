// COrvexDAD_DetectorProtocol: how the OrvexDAD absorbance channels talk to
// the instrument. On the runtime's polling thread it takes the status from
// the stream while lines arrive and asks for it while the stream is silent
// (switching a wanted stream on again); it transfers the method (the device's
// rate mode and time constant, the channels' wavelengths, the lamp), starts a
// run with the autozero the method asks for, refreshes the identification,
// and reads the device report and scans for the monitor's thread.
//
// It holds no state: every command goes through a COrvexDADProtocol built on
// the stack over the device; what persists lives in the device and its
// stream. Only the master channel (A) asks the instrument for its status: the
// others take channel A's, so that one poll round never switches the stream
// off more than once.
#pragma once

#include "DetectorProtocol.h"

struct CScanData;
class COrvexDADCommonDetectorMethod;
class COrvexDADDevice;
class COrvexDAD_Detector;
class CDADDetectorState;

class COrvexDAD_DetectorProtocol : public CDetectorProtocol {
public:
    // Instrument states the poll knows: measuring with the lamp on, and the
    // one in which a silent stream is switched on again.
    static constexpr int kStateMeasuring = 9;
    static constexpr int kStateStreamOff = 2;
    // The error bits that make the instrument not ready.
    static constexpr DWORD kNotReadyMask = 0xFDFFF1FF;

    explicit COrvexDAD_DetectorProtocol(CSubDevice* subDevice);
    ~COrvexDAD_DetectorProtocol() override;

    bool TestFormat(int) override { return true; }
    // Model and lamp hours again; the model must still be the configured
    // one, else the state says "no communication" and the read-only
    // configuration falls back to its defaults.
    bool RefreshIdentification(bool master) override;
    // The autozero the method asks for (its answer does not stop the run).
    bool PrepareRun(bool master, CBasePoolMethod* method) override;
    bool QueryReady(bool) override { return true; }
    // The method as the device runs it: rate, time constant, wavelengths.
    bool ReadMethodFromInstrument(bool master, CBasePoolMethod* method) override;
    bool WriteMethodToInstrument(bool master, CBasePoolMethod* method) override;
    bool SpareRequest1(int) override { return true; }
    bool SpareRequest2(int) override { return true; }
    bool ApplyDetectorValue(bool, long) override { return true; }
    // 1 inactive or the status could not be read; 2 done.
    long PollStatus(bool master, int reserved = 0) override;

    // For the monitor: the stream off around the read, on again in every
    // case. While the device is busy nothing is read (true).
    bool ReadDeviceReport(CString* text);
    bool ReadScan(int kind, CScanData* scan);

    COrvexDAD_Detector* GetDetector() const;
    COrvexDADDevice* GetOrvexDADDevice() const;
    CDADDetectorState* GetDADState() const;

private:
    // `read` with the stream off around it, on again in every case.
    template <class Read>
    bool WithStreamOff(Read&& read);
    bool IsBusy() const;
    bool IsActive() const;
    // The common part of a pool method, each missing part reported.
    COrvexDADCommonDetectorMethod* GetCommon(CBasePoolMethod* method, const char* pool, const char* common,
                                             const char* specific) const;
    // The state and the ready flag from a device state and error word.
    void SetStatus(int deviceState, DWORD errors, bool ready);
    void ReportRaisedErrors(DWORD errors);
};
