// CGantuProtocol: the Gantu pump's device-level commands - identification
// with the OEM model rule, the user specification, the limits block, the
// gradient configuration, the valve map, the solvent volumes and the digital
// output.
//
// One wrapper per command (GantuExchange in GantuPipeProtocol.h): a wrapper
// answers false when the pump is silent, refuses (code 0x8000 or above), or
// answers with another code or too short; it raises nothing, reports nothing
// and leaves its outputs as they were. Outputs may be null (not wanted). The
// wrappers do not look at demo mode: the runtime's operations that will sit
// on them with the device's configurations do.
//
// The protocol keeps no state, so one built on the stack over the device
// behaves as the device's own. Called on the connecting thread, the polling
// thread and window threads; the runtime's send-and-wait serialises their
// exchanges.
#pragma once

#include "GantuWire.h"
#include "Protocol.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

// The station's text that names the OEM partner an edition is built for.
constexpr int GANTU_OEM_VENDOR_TEXT = 10001;

class CGantuROConfig;

class CGantuProtocol : public CIndivisibleDeviceProtocol {
public:
    explicit CGantuProtocol(CDevice* device);
    ~CGantuProtocol() override;

    // The user configuration's channel count and gradient cycles from and to
    // the pump (0x162/0x163; the device's configuration when none is given);
    // true in demo mode without a word sent.
    bool ReadUserConfig(CRWConfig* config) override;
    bool WriteUserConfig(CRWConfig* config) override;
    // Called by the link once the pipes are open: reads the read-only
    // configuration (ReadConfiguration, the device's own), then writes the
    // user configuration and raises the device's first-poll flag; the
    // connection stands only when the pump took the configuration (a pump
    // that does not identify is told by the channel's refresh).
    bool Connect(CROConfig* config) override;
    // The read-only configuration `config` (null: the device's own) from the
    // pump: the identity with both description texts (USpec, ASpec), the solvent volumes
    // (kept as they were when that read fails) and the limits block; the
    // answer is the limits read's. Demo mode: the defaults with the demo
    // serial number, true. A pump that does not identify changes nothing.
    bool ReadConfiguration(CROConfig* config);
    // The read-only configuration of demo mode: defaults with the demo serial
    // number (under the device's lock).
    static void SetDemoConfiguration(CDevice& device, CGantuROConfig& ro);
    // The identity read from the pump into `ro` (under the device's lock);
    // without `aSpec` the advanced description stays as it is.
    static void StoreIdentity(CDevice& device, CGantuROConfig& ro, const CString& name, const CString& model,
                              const CString& serial, const CString& firmware, const CString& firmwareDate,
                              const CString& uSpec, const CString* aSpec);

    // The firmware number of the device's read-only configuration, computed
    // afresh at every call; that of the default firmware text "5.00" while
    // the device has no identity to read it from.
    static LONG FirmwareNumber(CDevice* device);
    LONG FirmwareNumber() const { return FirmwareNumber(GetDevice()); }

    // 0x000, then 0x004 and 0x006 for the U-spec and A-spec texts that are
    // wanted (each empty when it cannot be read). False, nothing written,
    // when 0x000 fails or the model text does not begin with "GANT"; the
    // model text is the OEM partner's designation when the station's vendor
    // text names the partner and the model code carries its prefix.
    bool Identify(CString* model, CString* modelCode, CString* serial, CString* firmware, CString* firmwareDate,
                  CString* aSpec, CString* uSpec);
    // 0x007: at most 20 bytes of the text in the ANSI code page, zero-filled.
    bool WriteUserSpecification(LPCTSTR text);
    // 0x124 into the eight limits; a read that succeeds also sets the least
    // pressure difference (1.0 MPa) and the critical error level (32). The
    // valve count is 4 after every attempt and, from firmware 5.64 on, the
    // pump's own from its valve map, whether 0x124 succeeded or not.
    bool ReadLimits(PumpLimits* limits);
    // 0x162/0x163 in the user configuration's terms: channel count 1 to 4
    // and the cycles list index.
    bool ReadGradientConfig(int* channelCount, int* cyclesIndex);
    bool WriteGradientConfig(int channelCount, int cyclesIndex);
    // 0x172/0x173 (firmware 5.64 on; the wrappers do not check).
    bool ReadValveMap(BYTE* count, BYTE valves[GANTU_CHANNELS]);
    bool WriteValveMap(const BYTE valves[GANTU_CHANNELS]);
    // 0x1A2: the solvent volumes A to D in ml.
    bool ReadSolventVolumes(double volumes[GANTU_CHANNELS]);
    // The first word of the device diagnostics (0x1AA): the pump's device
    // time in seconds.
    bool ReadDeviceTime(DWORD* seconds);
    // 0x1A7; in demo mode the device's simulated output instead. The
    // device's output image follows an output the pump took.
    bool SetDigitalOutput(bool on);

    // The runtime's line operations behind the station's IDigIO: the pump
    // has one output (bit 0), which the station's write sends as 0x1A7;
    // reads answer the device's line images, which the status poll keeps
    // (inputs active high) and demo mode simulates.
    bool WriteDigitalOutputs(BYTE value) override { return SetDigitalOutput((value & 1) != 0); }
    bool ReadDigitalInputs(BYTE* inputs) override;
    bool ReadDigitalOutputs(BYTE* outputs) override;

    // The OEM model rule of the Gantu editions.
    static bool ApplyOemModelRule(const CString& vendor, const CString& modelCode, CString& model);
    // The search list's name of an instrument under the station's vendor
    // text (the partner's designation for its editions).
    static CString OemSearchName(const CString& name, const CString& vendor);

private:
    CString ReadSpecText(WORD code);
};
