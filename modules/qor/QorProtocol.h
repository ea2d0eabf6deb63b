// CQorProtocol: the Qor device protocol, one wrapper per instrument command
// over the ASCII line transactions (units/AsciiLine). The device embeds one;
// subdevice protocols, monitors and dialogs build one on their stack over the
// device for a few commands. Wrappers run on the calling thread (polling
// thread, method transfer on the station's, monitor commands on a window's);
// the runtime serialises their transactions.
//
// Contract of every wrapper: true only when the instrument accepted the
// command and (reads) the reply was long enough, with its letter tags in
// place and every numeric field whole (blanks, a sign, digits, trailing
// blanks or the line's end: a stray character means a damaged line, never a
// value); otherwise false, and
// neither the outputs nor the device record change. Time-out 400 ms unless the table says otherwise.
//
// Command table (d(i,w) decimal and h(i,w) hexadecimal field at reply index
// i, width w; the reply length counts the line feed):
//   SF  "#SFr"  6: d(3,2) Hz            "#SFw%02d"      sample rate
//   TC  "#TCr"  5: d(3,1)               "#TCw%d"        time-constant index
//   BW  "#BWr"  6: d(3,2) nm            "#BWw%02d"      bandwidth
//   AL  "#ALr"  5: d(3,1)               "#ALw1"/"#ALw0" automatic lamp
//   OD  "#ODr"  5: d(3,1)               "#ODw%d"        D-channel function
//   OT  "#OTr"  9: d(3,5) 0.01 mAU      "#OTw%05d"      D threshold (value x 100 + 0.5)
//   WL  "#WLr"  4n+4: "A"+k at 3+4k, d(4+4k,3)   "#WLw" + "%c%03d" per channel
//   WR  "#WRr" 12: "L" at 3 d(4,3), "U" at 7 d(8,3)  wavelength limits
//   WS                                  "#WSwX%03dY%03d" wavelength window
//   BM  "#BMr"  6: h(3,2)               "#BMw%02X"      beep mask        (series 18)
//   NR, LM, RK  5: d(3,1)               "#..w%d"        negative range, leak mode, key lock (series 18)
//   DS  "#DSr"  9: "B" at 3 d(4,1), "W" at 5 d(6,1)  "#DSwB%dW%dR0" brightness + 1, channels (series 18)
//   AG  "#AGr" 12: "A".."D" at 3+2k, d(4+2k,1)  "#AGwA%dB%dC%dD%d" ratios (series 18)
//   AO  "#AOr" 24: "A".."D" at 3+5k, d(4+5k,4)  "#AOwA%+04d..." offsets in mV (series 18)
//   FG  "#FGr" 10: "I" at 3 h(4,2), "O" at 6 h(7,2)  "#FGwI%X%XO%X%X" (in2, in1, out2, out1)
//   FT  "#FTr" 16: "A" at 3 d(4,5), "B" at 9 d(10,5) "#FTwA%+05dB%+05d" thresholds
//   FS  "#FSw%02X" outputs (0x40 output 1, 0x80 output 2)      LP "#LPwT"/"#LPwF" lamp
//   ZR  "#ZRw" -> "ZRwT"   HC "#HCw" (2000 ms)   BE "#BEw"   MF "#MFwT"/"#MFwF"   SR "#SRw1"
//   EM  "#EMw" -> "EMwT"   GM "#GMw" -> "GMwT"   AX "#AXs" / AB "#ABu" data lines
//   MS  "#MSwS1A0I0Q2" / "#MSwS0A0I0Q0" spectra (series 18); SA "#SAs" (not waited for) / "#SAu" (others)
// Identification (DT, MD, SN, SW, EX, AS, XN) and lamp hours (LL, LN) as
// ReadIdentification and ReadLampHours say.
#pragma once

#include <mutex>

#include "StreamClock.h"

#include "AsciiLineProtocol.h"
#include "QorDeviceRecord.h"
#include "kvo/win/cstring.h"

// One analog output's settings: the ratio and the offset in mV.
struct QorAnalogOutput {
    int ratio = 0;
    int offset = 0;
};
// The analog outputs A, B, C and D; each read or write carries one half.
struct AnalogOutputSettings {
    QorAnalogOutput outputs[4];
};

// What the connection learns of the instrument, for the read-only
// configuration (texts as the identification gives them, the lamp in hours,
// the wavelength range in nm within 200 to 800, the option flags ROF_HTD,
// ROF_ETH, ROF_AOM, ROF_LSEN, ROF_DISP; `hasOptions` when a status record
// gave them).
struct QorInstrumentFacts {
    CString devName, model, serialNumber, firmware, oemName, aSpec, vfdName, lampId;
    double lampHours = 0.0;
    int wlMin = 200, wlMax = 800;
    bool hasOptions = false;
    BYTE optionByte = 0;
};

class CQorProtocol : public CAsciiLineProtocol {
public:
    static constexpr DWORD kReplyTimeout = 400;
    static constexpr DWORD kHCTimeout = 2000;
    static constexpr DWORD kEmptyTransactionTimeout = 500;
    static constexpr int kAutozeroRetries = 5;
    static constexpr int kMaxChannels = 4;

    explicit CQorProtocol(CDevice* device);
    ~CQorProtocol() override;

    // ---- identification ----------------------------------------------------------------
    // Null pointers skip their command (the device type is always asked).
    // Device type, model code and serial number are required; firmware,
    // extended name, ASpec and display name are emptied and stay empty when
    // the instrument does not give them. Demo mode: the demo identity.
    bool ReadIdentification(CString* devName, CString* model, CString* serialNumber, CString* firmware,
                            CString* oemName, CString* aSpec, CString* vfdName);
    // Lamp hours ("#LLr") and, when asked, the lamp's identification
    // ("#LNr", optional). No demo branch: callers skip it in demo mode.
    bool ReadLampHours(double* hours, CString* lampId);

    // The connection's reading of the instrument: identification, model
    // classes and channel count into the device record, the sample rate
    // (its failure ignored), lamp hours and identifier, the wavelength range
    // clamped to 200 to 800 nm, and on series-18 instruments the option
    // flags of a status record (with a display, the extended name is the
    // display's name). False when the identification, the lamp or the range
    // failed; `facts` is then not to be used (the model flags may be new).
    bool ReadInstrument(QorInstrumentFacts& facts);
    // The connection (QorProtocolConnect.cpp): the instrument read into the
    // read-only configuration given (a CQorROConfig) or, for null, the
    // device's own; the demo instrument in demo mode; nothing while the
    // instrument streams. False without a device, for another class of
    // configuration, and when the reading failed (the configuration is then
    // unchanged).
    bool Connect(CROConfig* config) override;
    // The model classes of the device type and model code into the record.
    static void ClassifyModel(CQorDeviceRecord& record, LPCTSTR devName, LPCTSTR model);

    // ---- method settings -------------------------------------------------------------------
    bool ReadSampleRate(int* hz);
    bool WriteSampleRate(int hz);
    bool ReadTimeConstant(int* index);
    bool WriteTimeConstant(int index);
    bool ReadBandWidth(int* nm);
    bool WriteBandWidth(int nm);
    bool ReadAutoLampMode(bool* on);
    bool WriteAutoLampMode(bool on);
    bool ReadDFunction(int* function);
    bool WriteDFunction(int function);
    bool ReadDThreshold(double* mAU);
    bool WriteDThreshold(double mAU);
    bool ReadWavelengths(int count, int* nm);
    bool WriteWavelengths(int count, const int* nm);
    bool ReadWavelengthRange(int* lower, int* upper);
    // The instrument's range cut to the 200 to 800 nm the module measures;
    // false (the limits cut) when nothing of it lies there.
    static bool ClampToMeasuredRange(int& lower, int& upper);
    bool WriteWavelengthWindow(int from, int to);
    bool ReadBeepMask(int* mask);
    bool WriteBeepMask(int mask);
    bool ReadNegativeRange(int* value);
    bool WriteNegativeRange(int value);
    bool ReadLeakMode(int* value);
    bool WriteLeakMode(int value);
    bool ReadRemoteKeyLock(int* value);
    bool WriteRemoteKeyLock(int value);
    bool ReadDisplay(int* channelSelection, int* brightness);
    bool WriteDisplay(int channelSelection, int brightness);
    bool ReadAnalogRatios(AnalogOutputSettings* settings);
    bool WriteAnalogRatios(const AnalogOutputSettings* settings);
    bool ReadAnalogOffsets(AnalogOutputSettings* settings);
    bool WriteAnalogOffsets(const AnalogOutputSettings* settings);
    bool ReadDigitalConfig(int* in1, int* in2, int* out1, int* out2);
    bool WriteDigitalConfig(int in1, int in2, int out1, int out2);
    bool ReadOutputThresholds(int* a, int* b);
    bool WriteOutputThresholds(int a, int b);

    // ---- actions -------------------------------------------------------------------------------
    // Demo mode: the state becomes Idle (off), or Cont. scan / Meas. mode by
    // whether spectra are enabled (on).
    bool SetLamp(bool on);
    bool Autozero();
    // The autozero a user or a method asked for: a refusal or no answer is
    // told to the station as a warning (the baseline stays where it was).
    bool AutozeroOrWarn();
    bool SendHC();
    bool SendBE();
    bool WriteMF(bool on);
    bool WriteSR();
    // On: MF on, then "EMwT" and "GMwT" both needed. Off: MF off (its result
    // does not count) and an autozero; a failed autozero leaves the polling
    // kAutozeroRetries tries. Off always answers true.
    bool SetScanMode(bool on);
    // The data lines on ("AXs") or off ("ABu"); on notes now as the time of
    // the last line, so that the stall watch starts afresh.
    bool SetDataStream(bool on);
    // The spectra on or off; on sets the state to Cont. scan and notes the
    // time. Other than series 18, "on" is only sent.
    bool SetSpectraStream(bool on);
    bool SetStream(bool on, bool spectra);

    // ---- digital inputs and outputs -----------------------------------------------------------
    // Bit 0 input 1 (CTS inactive), bit 1 input 2 (DSR inactive), through the
    // handshake serial pipe; only when the user configuration uses them.
    // Demo mode: true, the byte as the caller set it.
    bool ReadDigitalInputs(BYTE* inputs) override;
    // Output 1 in bit 0, output 2 in bit 1, from the last status record
    // (series 18 only); demo mode: the simulated byte.
    bool ReadDigitalOutputs(BYTE* outputs) override;
    bool WriteDigitalOutputs(BYTE outputs) override;

    // ---- status ----------------------------------------------------------------------------------
    // Decodes a status record of 96 digits into the device record and reports
    // digital input changes to the device (none for the first record after a
    // connection, which seeds the input and output bytes).
    bool ParseStatusRecord(const char* text);
    bool ApplyStatusRecord(const QorStatusRecord& status);
    // The status command: series 18 "#SYr%X" with the next page type (which
    // advances only after an accepted record), the others "#SXr" (state and
    // a 32-bit error word). False leaves the outputs and the page alone.
    bool ReadStatus(int* state, CBitMask64* errors);

    // ---- the data stream (QorProtocolStream.cpp) ------------------------------------------------
    // A line that answered no request, on the receive thread: decoded into
    // the stream state (CQorStream) and written to the active Detector
    // channels and the PDA, a gap where a line was lost; each loss is told
    // to the station as a warning. False for what is no stream line.
    bool ParseStream(int pipeIndex) override;
    // Both streams off, the connection, scan mode off, the extended protocol
    // on and the wavelength window; then set up for streaming (the Detector
    // poll switches the stream on). Demo mode: the connection only.
    bool OpenStream(int argument) override;
    bool CloseStream(int argument) override;

    // ---- the two user-configuration operations -------------------------------------------------
    // Demo mode: true. Otherwise an empty exchange, and false: the
    // instrument keeps no user configuration.
    bool ReadUserConfig(CRWConfig* config) override;
    bool WriteUserConfig(CRWConfig* config) override;

    // Writes one place (and the gap places before it) to the active
    // channels and the PDA, as a data line does; the demo poll's readings
    // take the same way.
    void DeliverStream(const QorStreamOutput& out);
    // Writes what the stream clock still holds (a line that ended a silence)
    // with the gaps it owes; the stream's close and the run's end call it.
    void FlushStreamPlaces();
    // The stream clock's time (ms); tests move it.
    void SetStreamClock(double (*nowMs)()) { m_pStreamNowMs = nowMs; }

protected:
    // The record of the device; null (reported as `expression`) without one.
    CQorDeviceRecord* Record(const char* expression);
    bool IsSeries18();

private:
    void ReportStreamLosses(const QorStreamOutput& out);
    void TraceLine(int pipeIndex, LPCTSTR text);

    // Gap places of a silence the stream clock counted, on every active
    // channel and the PDA, and the warning that tells them.
    void WriteSilenceGaps(unsigned places);
    void ReportSilence(const StreamClockStep& step);
    // A channel owes the detector its method after a restart
    // (CSubDevice::IsRestoreOwed): its stream is not the method's.
    bool RestoreOwed();

    QorStreamOutput m_StreamOut;  // the receive thread's, reused line by line
    // The places of the data lines in time: taken on the receive thread,
    // flushed on the thread that closes the stream; the lock covers the
    // clock and the writes it orders, so places never interleave.
    std::mutex m_PlacesLock;
    CStreamPlaces<QorStreamOutput> m_Places;
    int m_nSilenceSpectrumPoints = 0;  // the length of a silence's gap spectrum
    double (*m_pStreamNowMs)() = nullptr;
    bool ReadDigit(const char* command, int* value);
    bool WriteNumber(const char* command, const char* format, int value);
    bool ReadText(const char* command, CString* text);
    bool ReadAnalogHalf(const char* command, int minLength, int stride, int width, bool offsets,
                        AnalogOutputSettings* settings);
    bool EmptyTransaction();
};
