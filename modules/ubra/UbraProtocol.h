// CUbraProtocol: the Ubra pump's device-level commands - identification,
// the hour and revolution counters, the fine-flow probe, the pump state at
// the device's own time-out, and the CS and MS settings - and the runtime's
// device operations on them: the read-only configuration's fill (Connect),
// the pump stopped and its settings cleared when the first connection opens
// and after a restart, not when the link alone came back (OpenStream), the
// pump stopped when it closes (CloseStream).
//
// Each command is one UbraTransact (UbraPipeProtocol.h): false when the pump
// is silent, refuses ("ERR", "???ERR") or answers anything but its echo and
// a whole number; outputs are then left alone. Outputs may be null.
//
// The device embeds one; the pump protocol and the setup dialog build one on
// the stack over the device. It keeps no state. Called on the connecting
// thread, the polling thread and window threads; the runtime's send-and-wait
// serialises their exchanges.
#pragma once

#include <atomic>

#include "Protocol.h"
#include "UbraWire.h"
#include "kvo/win/cstring.h"

class CUbraROConfig;

class CUbraProtocol : public CIndivisibleDeviceProtocol {
public:
    explicit CUbraProtocol(CDevice* device);
    ~CUbraProtocol() override;

    // "#IDr\n" (500 ms): model text, firmware and serial number; false for no
    // reply or one that names no Ubra model.
    bool ReadIdentification(CString* model, CString* firmware, CString* serial);
    // "#HDr\n" when `totalHours` is wanted, "#HMr\n" and "#HNr\n" when
    // `motorHours` is; false at the first exchange that fails.
    bool ReadCounters(double* totalHours, double* motorHours, DWORD* revolutions);
    // The operating seconds ("#HDr") this object last read; -1 none (also
    // when Connect's read failed).
    long LastTotalSeconds() const { return m_nTotalSeconds; }
    // "#FFr\n" (300 ms): true when the pump answers the fine set point with
    // its value; a refusal means the pump has no fine flow. `flow` (ml/min,
    // scaled by the device's model) when given.
    bool ReadFineFlowSupport(double* flow);
    // "STr" / "STw" at 300 ms; the code is written as given.
    bool ReadStateCode(long* code);
    bool WriteStateCode(long code);
    // Reads the pump state and writes idle (0) unless it is idle already.
    // False when the state could not be read: a pump that does not answer
    // may still be pumping, and nobody may take it for stopped.
    bool StopIfRunning();
    // "#CSw" with value x 100, "#MSw" with the value.
    bool WriteCSValue(double value);
    bool WriteMSValue(long value);

    // ---- the runtime's device operations ---------------------------------------------------
    // Fills `config` (null: the device's own) from the pump: identification,
    // model index, counters when they can be read, the fine-flow flag. Demo
    // mode: the defaults with the demo serial number. A failed
    // identification changes nothing and answers false.
    bool Connect(CROConfig* config) override;
    // The pump keeps no user configuration: demo mode true; otherwise the
    // first waits out one empty exchange, both answer false.
    bool ReadUserConfig(CRWConfig* config) override;
    bool WriteUserConfig(CRWConfig* config) override;
    // On the first opening: the pump stopped, CS and MS set to 0 - true
    // only when all three succeeded. At a reconnection the operating seconds
    // Connect read tell the pump's state against the pump's last connection
    // (CUbra_LC::JudgeOperatingSeconds): one that restarted is opened as at
    // first, one that kept its state is sent nothing, one that cannot tell
    // gets CS and MS without the stop. Demo mode: as Connect in demo mode.
    bool OpenStream(int argument) override;
    // On closing the pump is stopped, unless demo mode is on or the user
    // asked to keep it running; the close itself always succeeds.
    bool CloseStream(int argument) override;
    // The pump sends nothing unsolicited: a stray line is taken and dropped.
    bool ParseStream(int pipeIndex) override { return true; }

private:
    bool FillDemo(CUbraROConfig& config);
    // The pump's restart verdict on this connection's operating seconds.
    long ReconnectedPump();

private:
    long m_nTotalSeconds = -1;
    double m_dTotalSecondsMs = 0.0;  // the host's clock at that read
    std::atomic<bool> m_bOpened{false};
};
