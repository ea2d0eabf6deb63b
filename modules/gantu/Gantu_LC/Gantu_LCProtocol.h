// CGantu_LCProtocol: the Gantu pump channel's commands - status, run and
// stop, purge, flow, composition, the purge, panel, pump and I/O settings,
// pressure limits, the auxiliary pump's initial pressure, solvent volumes,
// and the calibration and board reads - over the runtime's pump protocol.
//
// One wrapper per command (GantuExchange): true when the exchange and the
// answer's check succeed; false, outputs untouched, when the pump is silent,
// refuses, or answers with another code or too short. Outputs may be null
// (not wanted). The firmware gates of the pump settings and the I/O
// configuration are applied here, from the device's firmware number
// (CGantuProtocol::FirmwareNumber); the wrappers do not look at demo mode.
//
// The runtime makes one per channel and deletes it; the monitor and dialogs
// build short-lived ones on the stack over the same channel. It keeps no
// state. Called on the polling thread, the gradient runner, the station's
// thread and window threads; the runtime's send-and-wait serialises their
// exchanges.
#pragma once

#include <vector>

#include "GantuWire.h"
#include "LCSubDevice.h"

class CGantu_LCMethod;
class CGantu_LCSpecificMethod;
class CGantu_LCState;

class CGantu_LCProtocol : public CLCProtocol {
public:
    explicit CGantu_LCProtocol(CSubDevice* subDevice);
    ~CGantu_LCProtocol() override;

    // ---- identification -----------------------------------------------------------------
    // The pump identified at connection into the device's read-only
    // configuration (name, model, serial number, firmware and date, U-spec
    // text, solvent volumes when they can be read, the limits
    // block) and its firmware into the channel's state. Demo mode: the
    // default configuration with the demo serial number, no I/O. An
    // identification that fails, or limits that cannot be read, leave the
    // configuration at its defaults and the state at 0; only the first is a
    // failure. A disabled channel answers false. The master then reads the
    // pump's device time for the device (CGantuDevice::NoteDeviceTime),
    // which tells a pump that restarted since the connection before.
    bool RefreshIdentification(bool master) override;

    // ---- the pump's run, on the runtime's pump protocol ----------------------------------
    // Only the master channel talks to the pump: with `master` false these
    // answer true at once; a disabled channel answers false (poll: 1).
    //
    // The status poll: 0x120 (and the pump settings for the compensation
    // mode) into the state, the ready flag from it, and a new error - one
    // whose code differs from the last poll's - reported to the station
    // with its severity and text; then the digital inputs (see
    // ReportInputEdges). 1 when nothing could be stored, 2 otherwise (not
    // the master, demo mode: 2 without I/O; in demo mode the master gives
    // the channels the simulated record's flow and pressure again).
    long PollStatus(bool master, int reserved = 0) override;
    // Nothing is sent: the pump keeps no gradient; the settings travel with
    // the method write. False without the method.
    bool AcceptMethod(bool master, CBasePoolMethod* method, CBasePoolMethod* aMethod) override;
    // The channels' set flows as total flow and composition: the shares
    // (rounded to 0.1 % and normalised to 100, A held) when the total is not
    // 0, a pending purge request (stop, purge settings, purge on) or the end
    // of a purge the pump reports, the flow, then run (total above 0) or
    // stop - only when everything before it succeeded. Demo mode: the state
    // takes the values as a running pump would report them, nothing is sent.
    bool ApplyFlowAndComposition(bool master) override;
    // Control state 2 stops the pump: every channel's set flow goes to 0 and
    // is applied. Other control states, and a channel being closed with the
    // pump kept running, leave it as it is.
    bool StopPump(bool master, long controlState);
    bool StopFlow(bool master, long kind) override { return StopPump(master, kind); }
    // The auxiliary pump's start: every channel's set flow from the current
    // method's initial flow and solvent shares, then applied. False without
    // a Gantu method (reported).
    bool StartAuxiliaryPump(bool master);
    bool StartFlow(bool master) override { return StartAuxiliaryPump(master); }

    // ---- the method the pump keeps (Gantu_LCProtocolMethod.cpp) ------------------------
    // The pump's settings into the method's specific part: pressure limits
    // (the auxiliary pump's, else the method's), pump, panel and I/O
    // settings, the valve map (fixed 0-3 before firmware 5.64), and for the
    // auxiliary pump its shares (from the last status), initial flow,
    // initial pressure and mode. Each read runs only while all before it
    // succeeded; a field whose read failed keeps its value. Demo mode or
    // `read` false: true without I/O.
    bool ReadMethodFromPump(bool master, CBasePoolMethod* method, long reserved, bool read) override;
    // Leaves the pump's program mode when it is in it; with `send`, writes
    // the pressure limits, pump settings, panel settings, then (when those
    // three succeeded) the I/O configuration, the initial pressure in
    // constant-pressure mode and the valve map (from 5.64, more than three
    // valves). True only when every write succeeded.
    bool WriteMethodToPump(bool master, CBasePoolMethod* method, long reserved, bool send) override;
    // The settings the method write gives the pump, read back and compared
    // with `method`'s as the wire carries them: the pressure limits, the pump
    // settings, the panel settings and (from firmware 2.16) the I/O
    // configuration. Reads stop at the first difference or failure.
    enum ESettingsOnPump { SETTINGS_UNREAD = 0, SETTINGS_SAME = 1, SETTINGS_DIFFER = 2 };
    ESettingsOnPump CompareMethodSettings(CBasePoolMethod* method);

    CGantu_LCState* GetGantuState() const;

    // The device's firmware number ("5.00" without a device to ask).
    LONG FirmwareNumber() const;

    // 0x120: everything but the compensation mode.
    bool ReadStatus(PumpStatus* status);
    // 0x123 with one control code (GANTU_CONTROL_*).
    bool SendControl(BYTE code);
    // Stop (2) when `run` is false, else run: 8 with `variant`, else 1.
    bool SendRunStop(bool run, bool variant);
    bool SendPurge(bool on);

    bool ReadFlow(double* mlPerMin);
    bool WriteFlow(double mlPerMin);
    // `count` shares (0 to 4) of A, B, ...; the channels beyond are sent as
    // 0. A count without shares, or outside 0 to 4, sends nothing.
    bool SetComposition(int count, const double* shares);

    bool ReadPurge(double* flow, double* pressure, BYTE* minutes);
    bool WritePurge(double flow, double pressure, BYTE minutes);

    // Brightness 0 to 7 (1 to 8 on the wire).
    bool ReadPanelSettings(int* brightness, BYTE* beep, BYTE* keyLock, BYTE* logLevel, BYTE* leakageUse);
    bool WritePanelSettings(int brightness, BYTE beep, BYTE keyLock, BYTE logLevel, BYTE leakageUse);

    bool ReadPressureLimits(double* lowMpa, double* highMpa);
    bool WritePressureLimits(double lowMpa, double highMpa);
    bool ReadInitPressure(double* mpa);
    bool WriteInitPressure(double mpa);

    // 0x164/0x165 below firmware 1.48, 0x168/0x169 from it on; below 1.48
    // the solvent-limit use, the solvent limit and the valve closing read
    // back as 0, 0.0 and false (and are not sent).
    bool ReadPumpSettings(double* pulsationLimit, BYTE* auxPumpMode, BYTE* pressureUnit, BYTE* compensationMode,
                          BYTE* solventLimitUse, double* solventLimit, bool* autoValveClosing);
    bool WritePumpSettings(double pulsationLimit, BYTE auxPumpMode, BYTE pressureUnit, BYTE compensationMode,
                           BYTE solventLimitUse, double solventLimit, bool autoValveClosing);

    // 0x170/0x171 from firmware 2.16 on. Below, the pump has no I/O
    // configuration: a read gives the fixed modes (0, 0, 0, 1) and a write
    // sends nothing; both succeed.
    bool ReadIoConfig(BYTE* analogMode, BYTE* input1Mode, BYTE* input2Mode, BYTE* outputMode);
    bool WriteIoConfig(BYTE analogMode, BYTE input1Mode, BYTE input2Mode, BYTE outputMode);

    // Solvent volumes A to D in ml; a null array is a caller's fault.
    bool ReadSolventVolumes(double volumes[GANTU_CHANNELS]);
    bool WriteSolventVolumes(const double volumes[GANTU_CHANNELS]);

    // 0x012 for board 0 (main), 1 (display) or 2 (Ethernet module): the
    // 60-byte record with its three words in host order.
    bool ReadBoardRecord(BYTE board, BYTE record[GANTU_BOARD_RECORD_SIZE]);
    // Pressure-sensor offset (mV) and ratio (MPa/mV).
    bool ReadSensorCalibration(double* offset, double* ratio);
    // Flow ratio (%).
    bool ReadFlowRatio(double* ratio);
    // The gradient valve's angles at 5 % and 95 % (degrees) and the two
    // values a longer answer carries (0 when it is shorter).
    bool ReadGradientCalibration(double* angle5, double* angle95, double* extra1, double* extra2);

protected:
    // The user configuration's KeepLCRunningOnInstrumentClose, which chooses
    // the run code with the firmware; off without a Gantu user
    // configuration.
    virtual bool KeepsRunningOnClose() const;
    // DB_AuxPump of the user configuration; off without a Gantu one.
    virtual bool UsesAuxiliaryPump() const;
    // The valve count of the read-only configuration's limits; 0 without a
    // Gantu one.
    virtual LONG MaxValves() const;

private:
    // The first record after a connection only seeds the device's input
    // and output images; later, each input whose bit changed since
    // `previousInputs` is told to the device (active when its bit is 0: the
    // inputs are active low) and the images follow the record.
    void ReportInputEdges(const PumpStatus& status, BYTE previousInputs);
    // Each channel's state takes its share of the record's total flow and
    // the pump's pressure, both measured; false, reported, when a channel
    // has no state.
    bool GiveChannelsFlowAndPressure(const PumpStatus& status) const;
    // The Gantu method and its specific part, each reported ("pMethod",
    // "pS", "pGradient") when missing; null then.
    CGantu_LCMethod* MethodParts(CBasePoolMethod* method, CGantu_LCSpecificMethod*& specific) const;

    // The pump's channels (this one first), at most four, in the order the
    // shares are sent.
    std::vector<CLCSubDevice*> Channels() const;

    template <class T>
    static void Put(T* out, const T& value) {
        if (out) *out = value;
    }
};
