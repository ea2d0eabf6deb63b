/*
 * Talks to the detector in request and reply exchanges and keeps the device's record in step with
 * them. Connect comes first: it stores the identity and the firmware number, and that number
 * decides which layout ReadConfigPars and WriteConfigPars use. OpenStream then subscribes to
 * status frames only, ResumeDataStreams adds the data streams once the instrument is ready, and
 * CloseStream switches them all off. These three go through Subscribe, which notes the last
 * subscription in the record. Locks are held while values are copied, not while a reply is
 * awaited.
 */
#include "TavraProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CtrlApp.h"
#include "DetectorState.h"
#include "HiResTimer.h"
#include "Pipe.h"
#include "SubDevice.h"
#include "TavraBytes.h"
#include "TavraCapabilities.h"
#include "TavraClassIds.h"
#include "TavraDevice.h"
#include "TavraFormat.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "TavraTexts.h"
#include "afxmt.h"
#include "kvobase.h"
#include "kvo/sdk/device_link.h"

namespace {

// A module string, or `fallback` when the module's table lacks it.
CString ModuleString(UINT id, LPCTSTR fallback) {
    CString text;
    if (!text.LoadString(id) || text.IsEmpty()) text = fallback;
    return text;
}

constexpr UINT IDS_DEMO_SERIAL = 3020;

}  // namespace

CTavraProtocol::CTavraProtocol(CDevice* device) : CIndivisibleDeviceProtocol(device) {}

CTavraProtocol::~CTavraProtocol() = default;

CTavraDevice* CTavraProtocol::GetTavraDevice() const { return dynamic_cast<CTavraDevice*>(GetDevice()); }

CTavraRWConfig* CTavraProtocol::GetRWConfig() const {
    // The result is null without a device or when its configuration is of another class, so
    // callers test it. It is a bare pointer into shared data: hold the device's lock while reading
    // its fields, as ResumeDataStreams does.
    CDevice* device = GetDevice();
    return device ? dynamic_cast<CTavraRWConfig*>(device->GetRWConfig()) : nullptr;
}

CTavraROConfig* CTavraProtocol::GetROConfig() const {
    CDevice* device = GetDevice();
    return device ? dynamic_cast<CTavraROConfig*>(device->GetROConfig()) : nullptr;
}

// ---- exchanges ---------------------------------------------------------------------------

bool CTavraProtocol::Exchange(WORD code, const void* payload, WORD payloadLen, void* reply, WORD replyLen) {
    CTavraFormat format(this);
    format.PutCommand(code, payload, payloadLen);
    if (!SendAndWait(0, TAVRA_REPLY_TIMEOUT_MS, 0)) return false;
    if (replyLen == 0) return format.ReadReplyHeader();
    // The reply lands in a local buffer first, so one that fails halfway never reaches the
    // caller's memory. With a null reply pointer the answer is still read and checked, then
    // dropped.
    std::vector<BYTE> buffer(replyLen, 0);
    if (!format.ReadReply(code, buffer.data(), replyLen)) return false;
    if (reply) std::memcpy(reply, buffer.data(), replyLen);
    return true;
}

bool CTavraProtocol::ReadSpecText(WORD code, CString* text) {
    BYTE field[TAVRA_SPEC_TEXT_SIZE] = {};
    // A failed exchange gives an empty text and still counts as success, so an instrument that
    // does not answer this command can be identified all the same.
    if (Exchange(code, nullptr, 0, field, sizeof field))
        *text = tavra_bytes::TextAt(field, sizeof field);
    else
        text->Empty();
    return true;
}

bool CTavraProtocol::ReadIdentification(CString* devName, CString* model, CString* serial, CString* firmware,
                                        CString* firmwareDate, CString* aSpec, CString* uSpec) {
    BYTE id[TAVRA_IDENT_SIZE] = {};
    // Set inside the block below, which ends the life of the format object before ReadSpecText
    // builds another one over the same protocol.
    bool result;
    {
        CTavraFormat format(this);
        format.PutCommand(TAVRA_CMD_IDENTIFICATION, nullptr, 0);
        if (!SendAndWait(0, TAVRA_REPLY_TIMEOUT_MS, 0)) return false;
        result = format.ReadReply(TAVRA_CMD_IDENTIFICATION, id, sizeof id);
    }
    if (result) {
        // The whole frame is decoded before the first output is assigned, so a frame that does not
        // decode changes none of the identity texts.
        const std::optional<TAVRA_IDENTIFICATION> decoded = DecodeIdentificationFrame(id, sizeof id);
        if (!decoded) return false;
        if (model) *model = decoded->Model;
        if (devName) *devName = decoded->DevName;
        if (serial) *serial = decoded->Serial;
        if (firmware) *firmware = decoded->Firmware;
        if (firmwareDate) *firmwareDate = decoded->FirmwareDate;
    }
    if (aSpec) ReadSpecText(TAVRA_CMD_READ_ASPEC, aSpec);
    if (uSpec) ReadSpecText(TAVRA_CMD_READ_USPEC, uSpec);
    return result;
}

bool CTavraProtocol::WriteUserSpec(LPCTSTR text) {
    BYTE field[TAVRA_SPEC_TEXT_SIZE] = {};
    // A null text is sent as an empty one, which clears the field. Five characters go out followed
    // by 15 zero bytes; of 25 characters the first 20 go out, with no zero byte after them.
    const CStringA narrow(text ? text : _T(""));
    const int length = std::min(narrow.GetLength(), TAVRA_SPEC_TEXT_SIZE);
    std::memcpy(field, narrow.GetString(), static_cast<size_t>(length));
    return Exchange(TAVRA_CMD_WRITE_USPEC, field, sizeof field, nullptr, 0);
}

bool CTavraProtocol::ReadInfoRecord(WORD index, BYTE* record60) {
    // The index travels low byte first: 0x0102 is sent as 02 01 00 00.
    const BYTE request[4] = {static_cast<BYTE>(index), static_cast<BYTE>(index >> 8), 0, 0};
    return Exchange(TAVRA_CMD_INFO_RECORD, request, sizeof request, record60, TAVRA_INFO_RECORD_SIZE);
}

bool CTavraProtocol::ClearErrors() { return Exchange(TAVRA_CMD_CLEAR_ERRORS, nullptr, 0, nullptr, 0); }

bool CTavraProtocol::SendKeepAlive() { return Exchange(TAVRA_CMD_KEEP_ALIVE, nullptr, 0, nullptr, 0); }

bool CTavraProtocol::ReadCapabilities(CTavraCapabilities* capabilities) {
    BYTE raw[TAVRA_CAPABILITIES_SIZE] = {};
    if (!Exchange(TAVRA_CMD_CAPABILITIES, nullptr, 0, raw, sizeof raw)) return false;
    // Without an output block the call still shows whether the instrument answers the command.
    if (!capabilities) return true;
    const std::optional<CTavraCapabilities> decoded = DecodeCapabilitiesFrame(raw, sizeof raw, *capabilities);
    if (!decoded) return false;
    *capabilities = *decoded;
    return true;
}

bool CTavraProtocol::ReadSpectrumPars(void* record16) {
    return Exchange(TAVRA_CMD_READ_SPECTRUM, nullptr, 0, record16, TAVRA_SPECTRUM_PARS_SIZE);
}

bool CTavraProtocol::WriteSpectrumPars(const void* record16) {
    // The record's size is fixed, so a null pointer would announce 16 bytes that are not there.
    // The reading wrappers do accept null, because Exchange then drops the reply.
    if (!record16) return false;
    return Exchange(TAVRA_CMD_WRITE_SPECTRUM, record16, TAVRA_SPECTRUM_PARS_SIZE, nullptr, 0);
}

bool CTavraProtocol::ReadChannelsPars(void* record96) {
    return Exchange(TAVRA_CMD_READ_CHANNELS, nullptr, 0, record96, TAVRA_CHANNELS_PARS_SIZE);
}

bool CTavraProtocol::WriteChannelsPars(const void* record96) {
    if (!record96) return false;
    return Exchange(TAVRA_CMD_WRITE_CHANNELS, record96, TAVRA_CHANNELS_PARS_SIZE, nullptr, 0);
}

bool CTavraProtocol::ReadModePars(void* record4) {
    return Exchange(TAVRA_CMD_READ_MODE, nullptr, 0, record4, TAVRA_MODE_PARS_SIZE);
}

bool CTavraProtocol::WriteModePars(const void* record4) {
    if (!record4) return false;
    return Exchange(TAVRA_CMD_WRITE_MODE, record4, TAVRA_MODE_PARS_SIZE, nullptr, 0);
}

void CTavraProtocol::ConfigFromOld(const BYTE* old52, BYTE* record56) {
    // The records differ around the rate. Old bytes 16-17 fill both 16-17 and 18-19 of the new
    // record, bytes 20-21 have no old counterpart and become zero, and the rest moves up by four,
    // so old byte 26 lands at 30. The buffers must hold 52 and 56 bytes and must not overlap.
    std::memcpy(record56, old52, 18);           // 0-17
    std::memcpy(record56 + 18, old52 + 16, 2);  // the one rate serves both places
    record56[20] = record56[21] = 0;
    std::memcpy(record56 + 22, old52 + 18, 34);  // 22-55 from 18-51
}

void CTavraProtocol::ConfigToOld(const BYTE* record56, BYTE* old52) {
    // The old record has room for one rate, and it is taken from bytes 18-19. Bytes 16-17 and
    // 20-21 are dropped, so a record written to old firmware and read back has its second rate in
    // both places and zeros at 20-21. An old record converted up and down again comes back
    // unchanged.
    std::memcpy(old52, record56, 16);
    std::memcpy(old52 + 16, record56 + 18, 2);
    std::memcpy(old52 + 18, record56 + 22, 34);
}

bool CTavraProtocol::ReadConfigPars(void* record56) {
    CTavraDevice* device = GetTavraDevice();
    // Firmware number 103 takes the 52-byte path, 104 the 56-byte one. The number is the one
    // Connect stored; without a device the 56-byte layout is assumed.
    if (device && device->GetFirmwareNumber() < TAVRA_CONFIG_FIRMWARE) {
        BYTE old[TAVRA_OLD_CONFIG_PARS_SIZE] = {};
        if (!Exchange(TAVRA_CMD_READ_CONFIG, nullptr, 0, old, sizeof old)) return false;
        if (record56) ConfigFromOld(old, static_cast<BYTE*>(record56));
        return true;
    }
    return Exchange(TAVRA_CMD_READ_CONFIG, nullptr, 0, record56, TAVRA_CONFIG_PARS_SIZE);
}

bool CTavraProtocol::WriteConfigPars(const void* record56) {
    if (!record56) return false;
    CTavraDevice* device = GetTavraDevice();
    if (device && device->GetFirmwareNumber() < TAVRA_CONFIG_FIRMWARE) {
        BYTE old[TAVRA_OLD_CONFIG_PARS_SIZE] = {};
        // Converted into a local copy, so the caller's record keeps its 56-byte form.
        ConfigToOld(static_cast<const BYTE*>(record56), old);
        return Exchange(TAVRA_CMD_WRITE_CONFIG, old, sizeof old, nullptr, 0);
    }
    return Exchange(TAVRA_CMD_WRITE_CONFIG, record56, TAVRA_CONFIG_PARS_SIZE, nullptr, 0);
}

bool CTavraProtocol::ReadLampStates(BYTE* states4) {
    return Exchange(TAVRA_CMD_READ_LAMPS, nullptr, 0, states4, TAVRA_LAMP_STATES_SIZE);
}

bool CTavraProtocol::SetLamps(BYTE flags) {
    if (IsDemoMode()) {
        CTavraDevice* device = GetTavraDevice();
        if (!device) return false;
        // The demo moves the state along with the lamps, since no status frame will do it. Flags 3
        // light both lamps and give state 6; flags 0 give state 2. The former state is saved
        // before it is overwritten.
        device->WithAllData([flags](TAVRA_ALL_DATA& all) {
            all.StatusHeader[TAVRA_SH_D2_LAMP] = flags & 1;
            all.StatusHeader[TAVRA_SH_W_LAMP] = (flags >> 1) & 1;
            all.StatusHeader[TAVRA_SH_PREV_STATE] = all.StatusHeader[TAVRA_SH_STATE];
            all.StatusHeader[TAVRA_SH_STATE] = (flags & 3) ? 6 : 2;  // "Ready" / "Lamp is off"
        });
        return true;
    }
    // Each lamp has its own byte in the request: flags 2 are sent as 0, 1, 0, 0.
    const BYTE request[4] = {static_cast<BYTE>(flags & 1), static_cast<BYTE>((flags >> 1) & 1), 0, 0};
    if (!Exchange(TAVRA_CMD_SET_LAMPS, request, sizeof request, nullptr, 0)) return false;
    // Noted only once the instrument has accepted the command, so a refused request does not
    // change what the device believes was asked.
    if (CTavraDevice* device = GetTavraDevice()) device->SetLampsAsked(flags & 3);
    return true;
}

// True means that the command was answered, not that the autozero has finished.
bool CTavraProtocol::StartAutozero() { return Exchange(TAVRA_CMD_AUTOZERO, nullptr, 0, nullptr, 0); }

bool CTavraProtocol::WriteSubscription(BYTE status, BYTE spectra, BYTE channels) {
    const BYTE request[4] = {status, spectra, channels, 0};
    return Exchange(TAVRA_CMD_SUBSCRIPTION, request, sizeof request, nullptr, 0);
}

bool CTavraProtocol::Subscribe(BYTE status, BYTE spectra, BYTE channels) {
    CTavraDevice* device = GetTavraDevice();
    const BYTE wanted[3] = {status, spectra, channels};
    // Zero stands for no running connection sequence, and then the command is always sent. Within
    // sequence 7 a second request for 1, 0, 0 returns at once; the same request in sequence 8 is
    // sent again.
    const std::uint64_t sequence = device ? kvo::sdk::runningConnectionSequence(device) : 0;
    if (sequence != 0 && device->WithAllData([&](const TAVRA_ALL_DATA& all) {
            return all.SubscribedInSequence == sequence && std::memcmp(all.Subscribed, wanted, sizeof wanted) == 0;
        }))
        return true;
    // A data stream switched on again went on numbering from where it was
    // switched off: what it did not measure meanwhile is told by the time
    // since its last frame, as after a new link.
    if (device)
        device->WithAllData([&](TAVRA_ALL_DATA& all) {
            // One that failed may or may not have switched them off.
            const bool known = all.SubscribedInSequence == sequence;
            // Flagged before the command goes out, so that the first frame of the resumed stream
            // already finds the mark. Going from 1, 0, 0 to 1, 1, 1 flags both clocks; going from
            // 1, 1, 1 to 1, 0, 1 in the same sequence flags neither, as the channel stream never
            // stopped.
            if (spectra && !(known && all.Subscribed[1])) all.SpectrumClock.Restarted = 1;
            if (channels && !(known && all.Subscribed[2])) all.ChannelClock.Restarted = 1;
        });
    // Sent between two separate visits to the record, because the wait for the reply can last a
    // second and would otherwise keep others from the record.
    const bool ok = WriteSubscription(status, spectra, channels);
    if (!device) return ok;
    const double now = GetHiResTimeMs();
    device->WithAllData([&](TAVRA_ALL_DATA& all) {
        if (!ok) {
            // The instrument may or may not have taken it.
            all.SubscribedInSequence = 0;
            return;
        }
        all.LastKeepAliveTime = now;
        std::memcpy(all.Subscribed, wanted, sizeof wanted);
        all.SubscribedInSequence = sequence;
        // Remembers how many status frames had been counted by now, so later ones can be told from
        // those before this subscription.
        all.StatusCountAtSubscription = all.StatusFrameCount;
    });
    return ok;
}

bool CTavraProtocol::ResumeDataStreams() {
    CTavraDevice* device = GetTavraDevice();
    if (!device) return false;
    const BYTE state = device->WithAllData([](const TAVRA_ALL_DATA& all) { return all.StatusHeader[TAVRA_SH_STATE]; });
    // The setup dialog may be writing the user configuration on the window
    // thread: its spectra switch is read under the device's lock.
    bool spectra = false;
    {
        // The lock ends with this block, before Subscribe starts its exchange, so the window
        // thread is not held up by a slow reply.
        CSingleLock lock(device->GetLock(), TRUE);
        const CTavraRWConfig* rw = GetRWConfig();
        spectra = rw && rw->m_bEnablePDA;
    }
    // When the state is not ready nothing is sent. Without a user configuration the spectra stay
    // off and the channels are still switched on.
    return IsStateReady(state) && Subscribe(1, spectra ? 1 : 0, 1);
}

// ---- operations the runtime calls ----------------------------------------------------------

bool CTavraProtocol::Connect(CROConfig* config) {
    CTavraDevice* device = GetTavraDevice();
    // A configuration passed in but of another class does not fall back to the device's own; it
    // ends in the assertion below.
    CTavraROConfig* ro = config ? dynamic_cast<CTavraROConfig*>(config) : GetROConfig();
    if (!device || !ro) {
        KvoAssertFailed(__FILE__, __LINE__, "pD && pRO");
        return false;
    }
    // The demo identity is filled in without any exchange, and the capabilities are left as they
    // are.
    if (IsDemoMode()) {
        CSingleLock lock(device->GetLock(), TRUE);
        ro->SetDemoDefaults();
        ro->SetSerialNumber(ModuleString(IDS_DEMO_SERIAL, _T("DemoSN")));
        return true;
    }
    MarkStreamsRestarted(device);
    CString texts[7];
    if (!ReadIdentification(&texts[0], &texts[1], &texts[2], &texts[3], &texts[4], &texts[5], &texts[6]))
        return false;
    {
        // The texts were read without the lock and are stored together under it, so a reader
        // holding the lock does not see a mix of old and new identity.
        CSingleLock lock(device->GetLock(), TRUE);
        ro->SetDevName(texts[0]);
        ro->SetModel(texts[1]);
        ro->SetSerialNumber(texts[2]);
        ro->SetFW(texts[3]);
        ro->SetFWDate(texts[4]);
        ro->SetASpec(texts[5]);
        ro->SetUSpec(texts[6]);
        // The baud rate comes from the user configuration's serial settings, not from the
        // instrument.
        if (CTavraRWConfig* rw = GetRWConfig()) ro->m_nBaudRate = rw->m_SerialPipeConfig.m_nBaudRate;
        // Has to be set before the configuration record is exchanged, since it selects between the
        // 52-byte and 56-byte layouts.
        device->SetFirmwareNumber(ro->GetFWNumber());
    }
    // Read into a copy: the block changes only as a whole.
    CTavraCapabilities capabilities = ro->m_Capabilities;
    // A failure here fails the connection, although the identity stored above remains.
    if (!ReadCapabilities(&capabilities)) return false;
    CSingleLock lock(device->GetLock(), TRUE);
    ro->m_Capabilities = capabilities;
    // The device's own identification within a connection sequence: the
    // channels' refreshes of the same sequence take it as it is.
    if (ro == GetROConfig()) device->SetIdentifiedInSequence(kvo::sdk::runningConnectionSequence(device));
    return true;
}

bool CTavraProtocol::ReadDigitalInputs(BYTE* inputs) {
    if (!IsDemoMode()) return false;  // the instrument's inputs arrive as edges of its status frames
    // The demo loops the simulated output back, so inputs and outputs read the same value.
    CTavraDevice* device = GetTavraDevice();
    if (!device || !inputs) return false;
    *inputs = device->GetSimulatedOutput();
    return true;
}

bool CTavraProtocol::ReadDigitalOutputs(BYTE* outputs) {
    CTavraDevice* device = GetTavraDevice();
    if (!device || !outputs) return false;
    // With a real instrument the answer is bit 0 from the last status header, without an exchange,
    // so a value just written shows up only once a status frame brings it.
    if (IsDemoMode())
        *outputs = device->GetSimulatedOutput();
    else
        *outputs = device->WithAllData(
            [](const TAVRA_ALL_DATA& all) { return static_cast<BYTE>(all.StatusHeader[TAVRA_SH_OUTPUT] & 1); });
    return true;
}

bool CTavraProtocol::WriteDigitalOutputs(BYTE value) {
    if (IsDemoMode()) {
        CTavraDevice* device = GetTavraDevice();
        if (!device) return false;
        device->SetSimulatedOutput(value);
        return true;
    }
    // The instrument gets bit 0 only, so a value of 3 is sent as 1, while the demo is handed the
    // whole value.
    const BYTE request[4] = {static_cast<BYTE>(value & 1), 0, 0, 0};
    return Exchange(TAVRA_CMD_DIGITAL_OUTPUT, request, sizeof request, nullptr, 0);
}

bool CTavraProtocol::UnsupportedOperation(int) {
    if (IsDemoMode()) return true;
    CTavraFormat format(this);
    SendAndWait(0, TAVRA_REPLY_TIMEOUT_MS, 0);
    return false;
}

bool CTavraProtocol::OpenStream(int) {
    if (IsDemoMode()) return true;
    CTavraDevice* device = GetTavraDevice();
    if (!device) return false;
    const double now = GetHiResTimeMs();
    // Prepared before subscribing, so the first status frame meets a record already set for it.
    device->WithAllData([now](TAVRA_ALL_DATA& all) {
        all.LastKeepAliveTime = now;
        all.FirstStatus = 1;
    });
    const bool ok = Subscribe(1, 0, 0);
    const double then = GetHiResTimeMs();
    // Taken after the exchange, so that the time spent waiting for its reply does not count as
    // silence of the status stream.
    device->WithAllData([then](TAVRA_ALL_DATA& all) { all.LastStatusTime = then; });
    // A subscribed instrument sends its status several times a second: when
    // nothing at all comes for seconds, it has gone silent behind an open
    // connection, and the runtime tells the user and connects again.
    if (ok) device->ExpectFramesEvery(kStatusSilenceUnitMs);
    return ok;
}

bool CTavraProtocol::CloseStream(int) {
    if (IsDemoMode()) return true;
    // The expectation is withdrawn before the frames are switched off; otherwise the silence that
    // follows would be taken for a lost instrument.
    if (CTavraDevice* device = GetTavraDevice()) device->ExpectFramesEvery(0);
    return Subscribe(0, 0, 0);
}
