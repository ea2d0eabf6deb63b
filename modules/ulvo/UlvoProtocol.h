// CUlvoProtocol: the protocol of the whole Ulvo instrument - identification
// with the OEM model rule, the specification texts, the hardware record, the
// lamp times and the digital output - and the operations the runtime calls on
// a device's protocol.
//
// One wrapper per command: each builds a CUlvoFormat, sends the request,
// waits up to ULVO_REPLY_TIMEOUT_MS and reads the reply; a failed command
// answers false, raises nothing and leaves its outputs untouched. In demo
// mode no command reaches an instrument: the operations that have a demo
// branch work on the simulated output kept in the device (CUlvoOutputState)
// or fill the read-only configuration's defaults.
//
// The device holds one; dialogs and the subdevice build short-lived ones on
// the stack over the same device. The protocol keeps no state of its own.
// Called on the station's thread, the connecting thread and window threads.
#pragma once

#include <optional>

#include "Protocol.h"
#include "SyncFrame.h"
#include "SyncFrameIdentity.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CUlvoOutputState;
class CUlvoROConfig;
struct CUlvoHWConfig;

constexpr DWORD ULVO_REPLY_TIMEOUT_MS = 500;

// Command codes.
enum : WORD {
    ULVO_CMD_IDENTIFICATION = 0x0000,
    ULVO_CMD_READ_ASPEC = 0x0004,
    ULVO_CMD_READ_USPEC = 0x0006,
    ULVO_CMD_WRITE_USPEC = 0x0007,
    ULVO_CMD_STATUS = 0x0080,
    ULVO_CMD_HARDWARE = 0x0082,
    ULVO_CMD_DIGITAL_OUTPUT = 0x0129,
};

// Sizes of the records the commands carry.
constexpr int ULVO_IDENT_SIZE = SYNC_IDENT_SIZE;
constexpr int ULVO_SPEC_TEXT_SIZE = 20;
constexpr int ULVO_HARDWARE_SIZE = 48;
constexpr int ULVO_STATUS_SIZE = 52;

// The station's text that names the OEM partner an edition is built for.
constexpr int ULVO_OEM_VENDOR_TEXT = 10001;

// The identity texts of an identification reply.
using ULVO_IDENTITY = SYNC_IDENTITY;

class CUlvoProtocol : public CIndivisibleDeviceProtocol {
public:
    explicit CUlvoProtocol(CDevice* device);
    ~CUlvoProtocol() override;

    CUlvoROConfig* GetROConfig() const;
    // The device's output state, null when the device keeps none.
    CUlvoOutputState* GetOutputState() const;

    // ---- operations the runtime calls --------------------------------------------------
    // Identification, hardware record and lamp times into `config` (null:
    // the device's own). Demo mode: the defaults with the demo serial number.
    bool Connect(CROConfig* config) override;
    bool ReadUserConfig(CRWConfig* config) override { return true; }
    bool WriteUserConfig(CRWConfig* config) override { return true; }
    // The Ulvo instrument sends nothing by itself.
    bool OnUnsolicitedFrame(int pipeIndex) override { return true; }
    // Demo mode: the simulated output. The instrument has no command for
    // its inputs or outputs (the status record carries them): false, at
    // once, rather than a wait that cannot be answered.
    bool ReadDigitalInputs(BYTE* inputs) override;
    bool ReadDigitalOutputs(BYTE* outputs) override;
    // SetDigitalOutput.
    bool WriteDigitalOutputs(BYTE value) override { return SetDigitalOutput(value); }
    bool UnsupportedOperation(int argument) override;
    // Start of communication: the next status poll takes the instrument's
    // output over. Demo mode: true and nothing else.
    bool OpenStream(int argument) override;
    // The instrument has no stream to stop: demo mode true, else false.
    bool CloseStream(int argument) override;

    // ---- command wrappers ------------------------------------------------------------
    // Any output may be null (not wanted). False, nothing written, when the
    // instrument does not answer, refuses, or is no Ulvo detector; the
    // specification texts are empty when they cannot be read and do not fail
    // the identification.
    bool ReadIdentification(CString* devName, CString* model, CString* serial, CString* firmware,
                            CString* firmwareDate, CString* aSpec, CString* uSpec);
    // The hardware record; unchanged on failure.
    bool ReadCapabilities(CUlvoHWConfig* record);
    // Operating times of the deuterium and the tungsten lamp, in seconds.
    bool ReadLampTimes(DWORD* first, DWORD* second);
    // At most 20 bytes of the text in the ANSI code page, zero-filled. The
    // same in demo mode: there the link decides.
    bool SetUserSpecification(LPCTSTR text);
    // Bit 0 of `value`. Demo mode: stored as the simulated output.
    bool SetDigitalOutput(BYTE value);

    // ---- decoding, apart from the link --------------------------------------------------
    // The identification reply's texts; empty when the device name does not
    // begin with "Ulvo". `reply` holds ULVO_IDENT_SIZE bytes.
    static std::optional<ULVO_IDENTITY> DecodeIdentification(const BYTE* reply);
    // The hardware reply (ULVO_HARDWARE_SIZE bytes) over `record`: every
    // field the reply carries, both lamps fitted, the critical error level of
    // a hardware read. The fields it does not carry keep their values.
    static void DecodeHardware(const BYTE* reply, CUlvoHWConfig& record);
    // The OEM model rule: the partner's model designation in place of the
    // device name, when the station's vendor text names the partner (any
    // letter case) and the model begins with the partner's serial prefix.
    static bool ApplyOemModelRule(const CString& vendor, const CString& model, CString& devName);
    // Whether the station's vendor text names the OEM partner (any letter
    // case); the setup dialog then keeps the partner's caption and names.
    static bool IsOemVendor(const CString& vendor);
    // A found instrument's name as the search list shows it: under the
    // partner's vendor text, a name whose second- and third-last characters
    // are the partner's serial prefix shows as the partner's model
    // designation and the name's last four characters.
    static CString OemSearchName(const CString& name, const CString& vendor);

private:
    // One exchange: the request, then the reply read into `reply` (exactly
    // `replyLen` bytes, only when all came; none: only the header is checked).
    bool Exchange(WORD code, const void* payload, WORD payloadLen, void* reply, WORD replyLen);
    CString ReadSpecText(WORD code);
};
