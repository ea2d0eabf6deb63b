// CHeliqProtocol: the Heliq thermostat's device-level commands -
// identification with the OEM model rule, the U-spec text, the
// temperature range and the digital output - and the runtime's read of a
// read-only configuration (Connect), which runs them.
//
// One wrapper per command (HeliqExchange in HeliqPipeProtocol.h): a wrapper
// answers false when the thermostat is silent, refuses (code 0x8000 or
// above), or answers with another code or too short; it raises nothing,
// reports nothing and leaves its outputs as they were. Outputs may be null
// (not wanted). Only SetDigitalOutput and Connect look at demo mode: the
// other wrappers are the caller's to skip in it.
//
// The protocol keeps no state, so one built on the stack over the device
// behaves as the device's own. Called on the connecting thread, the polling
// thread and window threads; the runtime's send-and-wait serialises their
// exchanges.
#pragma once

#include "HeliqWire.h"
#include "Protocol.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CHeliqROConfig;

// The station's text that names the OEM partner an edition is built for.
constexpr int HELIQ_OEM_VENDOR_TEXT = 10001;

class CHeliqProtocol : public CIndivisibleDeviceProtocol {
public:
    explicit CHeliqProtocol(CDevice* device);
    ~CHeliqProtocol() override;

    // 0x000, then 0x004 and 0x006 for the A-spec and U-spec texts that are
    // wanted (each empty when it cannot be read). False, nothing written,
    // when 0x000 fails or the model text does not begin with "HELI"; the
    // model text is the OEM partner's designation when the station's vendor
    // text names the partner and the model code carries its marker.
    bool Identify(CString* model, CString* modelCode, CString* serial, CString* firmware, CString* firmwareDate,
                  CString* aSpec, CString* uSpec);
    // 0x007: at most 20 bytes of the text in the ANSI code page, zero-filled.
    bool WriteUserSpecification(LPCTSTR text);
    // 0x224.
    bool ReadTemperatureRange(HELIQ_TEMPERATURE_RANGE* range);
    // 0x2A3. Demo mode: the device's output image takes the value, nothing
    // is sent.
    bool SetDigitalOutput(bool on);
    // The runtime's output write (the station's digital outputs and the
    // monitor's output button): the thermostat has the one output, bit 0.
    bool WriteDigitalOutputs(BYTE value) override { return SetDigitalOutput((value & 1) != 0); }

    // The runtime's read of a read-only configuration (the device's own when
    // `config` is null): the identification with all seven texts, then the
    // temperature range; the result is the range's. A failed identification
    // leaves the configuration as it was and answers false. Demo mode: the
    // defaults with the demo serial number, no I/O.
    bool Connect(CROConfig* config) override;

    // The operations the thermostat has no command for: false outside demo
    // mode, true in it (the digital reads then give the output image).
    bool ReadUserConfig(CRWConfig* config) override;
    bool WriteUserConfig(CRWConfig* config) override;
    bool ReadDigitalInputs(BYTE* inputs) override;
    bool ReadDigitalOutputs(BYTE* outputs) override;
    // Called by the link after every connection: the user configuration's
    // write, then the device's first-poll flag, so that the next poll takes
    // the lines as they now stand (without edges against the record from
    // before) and the output image again. Answers the write's result; demo
    // mode: true, the flag left alone (no poll reads a demo thermostat).
    bool OpenStream(int argument) override;

    // The OEM model rule of the Heliq editions.
    static bool ApplyOemModelRule(const CString& vendor, const CString& modelCode, CString& model);

private:
    CString ReadSpecText(WORD code);
    bool DemoDigitalImage(BYTE* value);
};
