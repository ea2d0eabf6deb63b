// COrvexDADProtocol: the OrvexDAD device protocol, one wrapper per instrument
// command over the ASCII line transactions (units/AsciiLine), the
// identification and connection, the digital inputs on the modem lines, and
// the spectrum stream the detector sends by itself. The device embeds one;
// subdevice protocols, monitors and dialogs build one on their stack over the
// device for a few commands. Wrappers run on the calling thread (polling,
// method transfer, a window's); the runtime serialises their transactions.
// ParseStream runs on the receive thread.
//
// Contract of every wrapper: true only when the instrument answered within
// the time-out with the request's echo (and what the table asks behind it),
// not with its refusal (echo + "ERR") or "???ERR"; then the outputs are
// written. Otherwise false, outputs untouched; nothing is reported - the
// caller decides. In demo mode every wrapper answers true without a line.
//
// Command table (time-out in ms; h(i,w) a hexadecimal field of width w at
// reply index i):
//   SetStreaming  "#SAs" on / "#SAu" off      500   echo
//   ReadStatus    "#STr"                      300   h(3,2) state, h(5+2k,2) error byte k (lowest first)
//   SetLamp       "#LPwT" / "#LPwF"           300   echo; demo: stream state 9 (on) / 0 (off)
//   Autozero      "#ZRw"                      500   "ZRwT"
//   ReadDeviceReport "#CRr"                   500   the text behind the echo
//   SetScanWindow "#WSwX%03dY%03d"            500   echo
//   SetHalfWidth  "#HFw%02d"                  500   echo
//   ReadScan      "#SAr" (absorbance) / "#SIr" (intensity)  2000   a whole scan reply
//   identification "#DTr" "#MDr" "#SNr" "#SWr" "#LLr"       500   as ReadIdentification says
#pragma once

#include <atomic>

#include "AsciiLineProtocol.h"
#include "OrvexDADStream.h"
#include "OrvexDADStreamLines.h"
#include "kvo/win/cstring.h"

// What the connection learns of the instrument, for the read-only
// configuration.
struct OrvexDADIdentity {
    int model = 0;  // 0 "H" (200-800 nm), 1 "I" (200-400 nm)
    CString serialNumber;
    CString software;   // "%X.%02X" of the version word; empty when not given
    CString lampHours;  // "%.2lf" hours; empty when not given
};

// The lamp the run had, as the device keeps it for a restarted detector:
// as this station last asked it (1 on, 0 off: a method, a monitor switch;
// every COrvexDADProtocol::SetLamp), -1 before any; and as the status poll
// saw it during the run (-1 before a poll of this run saw it, and while a
// restarted detector shows its power-on lamp). Atomics: the poll, the
// station's and the monitor's threads write them.
struct COrvexDADLampRecord {
    std::atomic<int> asked{-1};
    std::atomic<int> inRun{-1};
    // As asked, else as a poll of the run saw it; -1 when neither tells.
    int OfRun() const {
        const int a = asked.load();
        return a >= 0 ? a : inRun.load();
    }
};

// What a device offers the OrvexDAD protocol objects built over it: its
// stream, its configurations and its subdevices.
class IOrvexDADDeviceSite {
public:
    virtual ~IOrvexDADDeviceSite() = default;
    virtual COrvexDADStream& GetOrvexDADStream() = 0;
    // The model index of the user configuration; -1 without one.
    virtual int GetConfiguredModel() = 0;
    // Stores the identity into the read-only configuration given (null: the
    // device's own); false without one or for one of another class, which
    // then stays unchanged.
    virtual bool StoreIdentity(CROConfig* config, const OrvexDADIdentity& identity) = 0;
    // The demo instrument: the read-only configuration's defaults and the
    // demo serial number.
    virtual bool StoreDemoIdentity(CROConfig* config) = 0;
    // One line's place for the channel detectors and the spectral detector:
    // each channel's value at its wavelength and the spectral slice, or a gap
    // (NaN) for a dropped line; `nowMs` is when the line came (StreamNowMs).
    // Receive thread; holds no stream lock.
    virtual void DeliverStreamPacket(const OrvexDADStreamPacket& packet, double nowMs) = 0;
    // The clock the stream's lines are timed on (ms).
    virtual double StreamNowMs();
    // The stream closes: a place the device still holds is written.
    virtual void FlushStreamPlaces() {}
    // The lamp the run had; null where the device keeps none.
    virtual COrvexDADLampRecord* GetLampRecord() { return nullptr; }
};

// The device type every OrvexDAD detector answers to "#DTr".
constexpr const char* ORVEXDAD_DEVICE_TYPE = "ULMARDAD";
// The wavelength range of each model (nm).
constexpr int ORVEXDAD_WL_MIN = 200;
int GetOrvexDADMaxWavelength(int model);

class COrvexDADProtocol : public CAsciiLineProtocol {
public:
    static constexpr DWORD kReplyTimeout = 500;
    static constexpr DWORD kShortTimeout = 300;  // status and lamp
    static constexpr DWORD kScanTimeout = 2000;

    explicit COrvexDADProtocol(CDevice* device);
    ~COrvexDADProtocol() override;

    // ---- commands (OrvexDADProtocol.cpp) -----------------------------------------------------
    bool SetStreaming(bool on);
    bool ReadStatus(int* state, DWORD* errors);
    bool SetLamp(bool on);
    bool Autozero();
    bool ReadDeviceReport(CString* text);
    bool SetScanWindow(int from, int to);
    bool SetHalfWidth(int n);
    // Kind ORVEXDAD_SCAN_ABSORBANCE or any other for intensity.
    bool ReadScan(int kind, CScanData* scan);
    // Sends of one spectral setting that gets no reply.
    static constexpr int kSettingAttempts = 3;
    // The scan window 250-350 nm, the half width 4, then the window of the
    // configured model, each sent again when it got no reply (kSettingAttempts
    // in all), once when the detector refused it, and the next sent in any
    // case. True when the instrument took all three; else false, `lost`
    // names the first that never got its answer and `refused` the first the
    // detector refused (each its command as sent; left alone where none).
    bool InitScanWindow(CString* lost = nullptr, CString* refused = nullptr);
    // InitScanWindow with the stream's flags following it: a setting without
    // its answer leaves the window pending (the status poll and a method sent
    // again set it again), a refused one does not (the detector that lacks it
    // would refuse it at every send). The first of each after a success is
    // told to the station, a warning naming the setting. False only while the
    // window is pending; demo mode: true.
    bool SetScanWindowOrTell();
    // The status poll's try of a window still pending: a window whose
    // setting got no reply goes again; a refused setting leaves nothing
    // pending (it was told once; the next connection sends it again), so no
    // poll or method sends it. Whether the window is in.
    bool RetryScanWindow();

    // ---- identification and connection (OrvexDADProtocolConnect.cpp) -----------------------
    // The stream off first (its answer ignored), then the device type (must
    // be ULMARDAD) and the model letter "H".."Z" as index 0.. (any other
    // character leaves `model` alone); then, each only when its output is
    // given, the serial number (required), the software version and the lamp
    // hours (both optional: emptied, and left empty when not answered).
    // Any output may be null.
    bool ReadIdentification(CString* deviceType, int* model, CString* serial, CString* software,
                            CString* lampHours);
    // The identity into the read-only configuration (null: the device's),
    // only when the instrument's model is the configured one. Demo mode: the
    // demo identity.
    bool Connect(CROConfig* config) override;
    // Bit 0 input 1 (CTS inactive), bit 1 input 2 (DSR inactive), through the
    // handshake serial pipe. Demo mode: true, the byte untouched.
    bool ReadDigitalInputs(BYTE* inputs) override;
    // The instrument keeps no user configuration: an empty exchange, false.
    // Demo mode: true.
    bool ReadUserConfig(CRWConfig* config) override;
    bool WriteUserConfig(CRWConfig* config) override;

    // ---- the spectrum stream (OrvexDADProtocolStream.cpp) -------------------------------------
    // Acquisition begins: the scan window is set and the stream wanted (the
    // status poll switches it on). Demo mode: the demo identity. True but
    // without a device that offers the stream.
    bool OpenStream(int argument) override;
    // Acquisition ends: the stream no longer wanted, and switched off (the
    // answer to that). Demo mode: true.
    bool CloseStream(int argument) override;
    // A line that answered no request: taken by the device's stream, its
    // place handed to the subdevices when due, a dropped line reported to the
    // station as a warning. True (demo mode: nothing done), false only
    // without a device that offers the stream.
    bool ParseStream(int pipeIndex) override;

protected:
    IOrvexDADDeviceSite* Site(const char* expression);

private:
    bool Command(const std::string& request, DWORD timeoutMs, const char* success = nullptr);
    bool ReadText(const char* request, CString* text);

    // The station is told what a line (or the one held before it) lost.
    void ReportStreamLine(COrvexDADStream& stream, const OrvexDADStreamPacket& packet);
    // A held dropped line that took its place: the gap there when it was due.
    void DeliverHeld(IOrvexDADDeviceSite& site, const OrvexDADStreamPacket& packet);

    OrvexDADStreamPacket m_Packet;  // the receive thread's, reused line by line
};
