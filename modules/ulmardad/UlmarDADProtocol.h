// CUlmarDADProtocol: the UlmarDAD device protocol over the ASCII line
// transactions of units/AsciiLine. It reads the identification, probes the
// D-channel functions and the Sendo variant, refreshes the read-only
// configuration, reads the two digital inputs on the serial line's modem
// lines, switches the absorbance stream on and off, and parses the stream
// lines the detector sends by itself. It also offers the line exchanges the
// channel protocol (CUlmarDAD_DetectorProtocol) builds its commands from.
//
// The device embeds one; the channel protocol, the monitor and the setup
// dialog build one on their stack over the device. Commands run on the
// calling thread (polling, the station's, a window's); the runtime
// serialises their transactions. ParseStream runs on the receive thread.
//
// Contract of every command: true only when the detector answered within the
// time-out with the request's echo, not with its refusal (echo + "ERR") or
// "???ERR"; then the outputs are written. Otherwise false, outputs untouched
// unless a command says it empties them; nothing is reported. In demo mode no
// line is sent.
//
// Command table (time-out in ms):
//   ReadIdentification  "#DTr" (600) "#MDr" "#SNr" "#SWr" "#LLr" "#XSr"   500
//   HasDChannelFunctions "#ODr"   echo (a refusal means: not there)        500
//   IsSendoVariant       "#XNr"   "XNrSENDODAD" (else no; nothing noted)   500
//   CloseStream          "#ABu"   echo                                     500
//   RequestStream        "#ABs"   nothing awaited                          0
#pragma once

#include <string>

#include "AsciiLineProtocol.h"
#include "kvo/win/cstring.h"

class CUlmarDADDevice;

class CUlmarDADProtocol : public CAsciiLineProtocol {
public:
    static constexpr DWORD kReplyTimeout = 500;
    static constexpr DWORD kDeviceTypeTimeout = 600;

    explicit CUlmarDADProtocol(CDevice* device);
    ~CUlmarDADProtocol() override;

    // ---- identification ---------------------------------------------------------------------
    // In this order, the first failure ending it: the device type (one the
    // module drives, trailing blanks removed), the model letter (index by the
    // model table), the serial number (trailing blanks removed); then, each
    // only when its output is given, emptied first and left empty when not
    // answered: firmware, lamp hours, display firmware. Any output may be
    // null.
    bool ReadIdentification(CString* deviceType, int* model, CString* serial, CString* firmware, CString* lampHours,
                            CString* displayFirmware);
    // Whether the detector has the D-channel functions: it answers "#ODr"
    // with its echo. A refusal ("ODrERR") means it does not have them.
    bool HasDChannelFunctions();
    bool IsSendoVariant();

    // The read-only configuration (null: the device's own) refreshed from
    // the instrument: serial number, model, firmware, lamp hours and display
    // firmware, only when the model read is the configured one. Demo mode:
    // the defaults with the demo serial number.
    bool Connect(CROConfig* config) override;
    // The detector keeps no user configuration: an empty exchange, false.
    // Demo mode: true.
    bool ReadUserConfig(CRWConfig* config) override;
    bool WriteUserConfig(CRWConfig* config) override;
    // Bit 0 CTS inactive, bit 1 DSR inactive. Demo mode: true, untouched.
    bool ReadDigitalInputs(BYTE* inputs) override;
    // The stream wanted (the status poll asks for it); no line. Demo: true.
    bool OpenStream(int argument) override;
    // The stream no longer wanted (even when the detector does not answer),
    // and "#ABu" sent. Demo mode: true.
    bool CloseStream(int argument) override;
    // A line with "ABs": the watchdog reloaded, and for each stream line it
    // holds each channel its value. An item cut off, damaged or missing (an
    // error line has none) gives its channel a gap (NaN) in that place, so
    // that its later points keep their time, and is counted on the device.
    // False for any other line.
    bool ParseStream(int pipeIndex) override;

    // ---- exchanges for the channel protocol ---------------------------------------------------
    // "#" + command + "\n" (a read, e.g. "STr"); accepted with the echo and
    // at least `minLength` bytes. The reply is LastReply().
    bool Read(const char* command, DWORD timeoutMs = kReplyTimeout, int minLength = 0);
    // `request` (a whole line); the reply must begin with `success` and not
    // be refused.
    bool Command(const std::string& request, const char* success, DWORD timeoutMs = kReplyTimeout);
    // A write the detector acknowledges by echoing it whole, line feed
    // included.
    bool WriteEchoed(const std::string& request);
    // `request` sent without waiting for a reply (the stream request).
    bool SendOnly(const std::string& request);

    CUlmarDADDevice* GetUlmarDADDevice() const;

    using CAsciiLineProtocol::Printf;

private:
    bool ReadText(const char* request, const char* echo, CString* text, DWORD timeoutMs = kReplyTimeout);
};
