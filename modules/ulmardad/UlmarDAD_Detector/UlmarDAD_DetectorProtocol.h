// CUlmarDAD_DetectorProtocol: how an UlmarDAD channel talks to the detector.
// On the polling thread it reads the status (device state, error word,
// readiness) and asks for the absorbance stream when the stream is wanted
// and has fallen silent; on the station's threads it connects the channel
// (identification, the two capability probes), reads and writes the method
// and sends the run-start autozero; on a window's thread (the monitor) it
// switches the lamp, runs an autozero and reads intensities, the device
// report, the wavelength and scan ranges and scans.
//
// It holds no state: every command goes through a CUlmarDADProtocol built
// on the stack over the device; what persists lives in the device, its
// configurations and the channel's state.
//
// Entry rules of every operation (ReadMethodFromInstrument has no master
// rule): an inactive channel fails (the poll answers 1); a channel that is
// not the master succeeds without a command (the poll answers 2), because
// the instrument has one rate, lamp and status for all channels; demo mode
// succeeds without a command, with the demo effects each operation names.
//
// Command table (time-out in ms; writes marked "echo" must be answered by
// the whole request without its "#"):
//   PollStatus   "#STr"; "#ABs" (0, then 25 ms)      500
//   method read  "#SFr" "#TCr" "#HFr" "#WLr" ["#ODr" "#OTr"]   500
//   method write "#SFw%02d" "#TCw%d" "#HFw%02d" "#WLw..." echo; "#LPr" "#LPwT/F"
//                (a method that keeps the lamp, given again in a run: the run's lamp);
//                ["#ODw%d" "#OTw%05d" not examined]   500
//   SetLamp "#LPwT/F"  Autozero "#ZRw" -> "ZRwT"  ReadReport "#CRr"   500
//   ReadIntensity "#ITr" 300   ReadWavelengthRange "#WRr"  ReadScanRange "#WSr"
//   SetScanRange "#WSwX%03.0fY%03.0f"   500   ReadScan "#SIr"/"#SAr" 2000
#pragma once

#include "DetectorProtocol.h"
#include "kvo/win/cstring.h"

struct CScanData;
class CUlmarDADDevice;
class CUlmarDAD_Detector;
class IUlmarDADMethodFields;

class CUlmarDAD_DetectorProtocol : public CDetectorProtocol {
public:
    static constexpr DWORD kIntensityTimeout = 300;
    static constexpr DWORD kScanTimeout = 2000;
    // The pause after a stream request, so that its first line is not taken
    // for the next command's reply.
    static constexpr DWORD kStreamRequestPauseMs = 25;

    explicit CUlmarDAD_DetectorProtocol(CSubDevice* subDevice);
    ~CUlmarDAD_DetectorProtocol() override;

    bool TestFormat(int) override { return true; }
    // The identification with all its outputs and the two probes into the
    // read-only configuration, when the model read is the configured one.
    // Otherwise the state value 0 and the read-only configuration at its
    // defaults. Demo mode: the defaults with the demo serial number.
    bool RefreshIdentification(bool master) override;
    // The autozero the method asks for (its answer does not stop the run).
    bool PrepareRun(bool master, CBasePoolMethod* method) override;
    // Nothing to ask of the detector: an empty exchange, false. Demo mode and
    // a channel that is not the master: true.
    bool QueryReady(bool master) override;
    // Rate, time constant, half width, this channel's wavelength and (with
    // the D-channel functions) D function and threshold, from the detector.
    bool ReadMethodFromInstrument(bool master, CBasePoolMethod* method) override;
    // The method to the detector, stopping at the first write it refuses.
    // Demo mode: a method that switches the lamp turns the demo lamp on.
    bool WriteMethodToInstrument(bool master, CBasePoolMethod* method) override;
    // A detector connected again in a run: its settings read back against
    // what the method write insists on (rate, time constant, half width,
    // every channel's wavelength, from the method the detector was given),
    // and its lamp against the lamp the run had (as this station last asked
    // it, else as the run's polls saw it). One that holds them kept its
    // state; one that holds others came back on its power-on settings. Not
    // compared: the D function and threshold (the write takes any answer to
    // them). Unknown when a read fails or no channel holds a method, with
    // the lamp dark where nothing tells the run's lamp, and outside a run
    // (the detector counts no time of its own, and its keys may change
    // anything there). The runtime asks the master channel, once per
    // connection, for the whole detector.
    long CheckRestart();
    bool SpareRequest1(int argument) override;
    bool SpareRequest2(int argument) override;
    bool ApplyDetectorValue(bool master, long value) override;
    // 1 inactive or the status could not be read; 2 done.
    long PollStatus(bool master, int context = 0) override;

    // ---- the monitor's commands (the channel's own master marking) -------------------------
    bool SetLamp(bool on);
    bool Autozero();
    // `count` gives the room in `values` and returns the items read.
    bool ReadIntensity(int* count, double* values);
    bool ReadReport(CString* text);
    bool ReadWavelengthRange(double* lower, double* upper);
    bool ReadScanRange(double* x, double* y);
    bool SetScanRange(double x, double y);
    // Intensity scan when `intensity` is nonzero, else absorbance.
    bool ReadScan(int intensity, CScanData* scan);

    // The scan as a text file: a header line naming the value column, then
    // "wavelength<TAB>value<TAB>flag" per sample, the flag empty or "over",
    // "under", "background". False when the file cannot be written.
    static bool SaveScanFile(const CScanData& scan, LPCTSTR path);

    CUlmarDAD_Detector* GetDetector() const;
    CUlmarDADDevice* GetUlmarDADDevice() const;

private:
    enum class Entry { Fail, Done, Demo, Go };
    Entry Enter(bool master) const;
    Entry EnterOwn() const;
    // The UlmarDAD fields of a pool method with both parts; each missing
    // piece reported.
    IUlmarDADMethodFields* FieldsOf(CBasePoolMethod* method) const;
    // The generic exchange of the operations the detector has no command
    // for.
    bool EmptyExchange(bool master);
};
