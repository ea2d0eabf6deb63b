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
#include "TavraCapabilities.h"
#include "TavraClassIds.h"
#include "TavraDevice.h"
#include "TavraFormat.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "afxmt.h"
#include "kvobase.h"

namespace {

WORD Word(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

DWORD DWordAt(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

float FloatAt(const BYTE* p) {
    const DWORD bits = DWordAt(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A fixed-width text field of the instrument: up to the first zero byte, the
// whole field when it has none.
CString FieldText(const BYTE* field, int width) {
    const void* zero = std::memchr(field, 0, static_cast<size_t>(width));
    const int length = zero ? static_cast<int>(static_cast<const BYTE*>(zero) - field) : width;
    return CString(reinterpret_cast<const char*>(field), length);
}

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
    std::vector<BYTE> buffer(replyLen, 0);
    if (!format.ReadReply(code, buffer.data(), replyLen)) return false;
    if (reply) std::memcpy(reply, buffer.data(), replyLen);
    return true;
}

bool CTavraProtocol::ReadSpecText(WORD code, CString* text) {
    BYTE field[TAVRA_SPEC_TEXT_SIZE] = {};
    if (Exchange(code, nullptr, 0, field, sizeof field))
        *text = FieldText(field, sizeof field);
    else
        text->Empty();
    return true;
}

bool CTavraProtocol::ReadIdentification(CString* devName, CString* model, CString* serial, CString* firmware,
                                        CString* firmwareDate, CString* aSpec, CString* uSpec) {
    BYTE id[TAVRA_IDENT_SIZE] = {};
    bool result;
    {
        CTavraFormat format(this);
        format.PutCommand(TAVRA_CMD_IDENTIFICATION, nullptr, 0);
        if (!SendAndWait(0, TAVRA_REPLY_TIMEOUT_MS, 0)) return false;
        result = format.ReadReply(TAVRA_CMD_IDENTIFICATION, id, sizeof id);
    }
    if (result) {
        // Another family speaks the same frames but not the same commands.
        if (std::memcmp(id, "Pelko", 5) != 0) return false;
        if (model) *model = FieldText(id + 16, 4);
        if (devName) *devName = FieldText(id + 20, 16);
        if (serial) *serial = FieldText(id + 36, 8);
        if (firmware) {
            const WORD version = Word(id + 44);
            firmware->Format(_T("%d.%02d"), version / 100, version % 100);
        }
        if (firmwareDate) firmwareDate->Format(_T("%d/%d/%d"), Word(id + 46), id[48], id[49]);
    }
    if (aSpec) ReadSpecText(TAVRA_CMD_READ_ASPEC, aSpec);
    if (uSpec) ReadSpecText(TAVRA_CMD_READ_USPEC, uSpec);
    return result;
}

bool CTavraProtocol::WriteUserSpec(LPCTSTR text) {
    BYTE field[TAVRA_SPEC_TEXT_SIZE] = {};
    const CStringA narrow(text ? text : _T(""));
    const int length = std::min(narrow.GetLength(), TAVRA_SPEC_TEXT_SIZE);
    std::memcpy(field, narrow.GetString(), static_cast<size_t>(length));
    return Exchange(TAVRA_CMD_WRITE_USPEC, field, sizeof field, nullptr, 0);
}

bool CTavraProtocol::ReadInfoRecord(WORD index, BYTE* record60) {
    const BYTE request[4] = {static_cast<BYTE>(index), static_cast<BYTE>(index >> 8), 0, 0};
    return Exchange(TAVRA_CMD_INFO_RECORD, request, sizeof request, record60, TAVRA_INFO_RECORD_SIZE);
}

bool CTavraProtocol::ClearErrors() { return Exchange(TAVRA_CMD_CLEAR_ERRORS, nullptr, 0, nullptr, 0); }

bool CTavraProtocol::SendKeepAlive() { return Exchange(TAVRA_CMD_KEEP_ALIVE, nullptr, 0, nullptr, 0); }

bool CTavraProtocol::ReadCapabilities(CTavraCapabilities* capabilities) {
    BYTE raw[TAVRA_CAPABILITIES_SIZE] = {};
    if (!Exchange(TAVRA_CMD_CAPABILITIES, nullptr, 0, raw, sizeof raw)) return false;
    if (!capabilities) return true;
    DWORD* const limits[16] = {
        &capabilities->WLmin_sam_c, &capabilities->WLmax_sam_c, &capabilities->WLmin_ref_c,
        &capabilities->WLmax_ref_c, &capabilities->BWmin_c,     &capabilities->BWmax_sam_c,
        &capabilities->BWmax_ref_c, &capabilities->WLmin_sam,   &capabilities->WLmax_sam,
        &capabilities->WLmin_ref,   &capabilities->WLmax_ref,   &capabilities->BWmin,
        &capabilities->BWmax_sam,   &capabilities->BWmax_ref,   &capabilities->PXmin,
        &capabilities->PXmax};
    for (int i = 0; i < 16; ++i) *limits[i] = Word(raw + 2 * i);
    bool* const options[5] = {&capabilities->IsSecLamp, &capabilities->IsLeakSensor, &capabilities->IsCellTempReg,
                              &capabilities->IsAmbientTempReg, &capabilities->IsCommModule};
    for (int i = 0; i < 5; ++i) *options[i] = raw[60 + i] != 0;
    DWORD* const variants[5] = {&capabilities->Display, &capabilities->Grating, &capabilities->SigProcess,
                                &capabilities->TimeConstRange, &capabilities->SampleRateRange};
    for (int i = 0; i < 5; ++i) *variants[i] = raw[65 + i];
    capabilities->CritErrorLevel = 52;
    return true;
}

bool CTavraProtocol::ReadSpectrumPars(void* record16) {
    return Exchange(TAVRA_CMD_READ_SPECTRUM, nullptr, 0, record16, TAVRA_SPECTRUM_PARS_SIZE);
}

bool CTavraProtocol::WriteSpectrumPars(const void* record16) {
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
    std::memcpy(record56, old52, 18);           // 0-17
    std::memcpy(record56 + 18, old52 + 16, 2);  // the one rate serves both places
    record56[20] = record56[21] = 0;
    std::memcpy(record56 + 22, old52 + 18, 34);  // 22-55 from 18-51
}

void CTavraProtocol::ConfigToOld(const BYTE* record56, BYTE* old52) {
    std::memcpy(old52, record56, 16);
    std::memcpy(old52 + 16, record56 + 18, 2);
    std::memcpy(old52 + 18, record56 + 22, 34);
}

bool CTavraProtocol::ReadConfigPars(void* record56) {
    CTavraDevice* device = GetTavraDevice();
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
        device->WithAllData([flags](TAVRA_ALL_DATA& all) {
            all.StatusHeader[TAVRA_SH_D2_LAMP] = flags & 1;
            all.StatusHeader[TAVRA_SH_W_LAMP] = (flags >> 1) & 1;
            all.StatusHeader[TAVRA_SH_PREV_STATE] = all.StatusHeader[TAVRA_SH_STATE];
            all.StatusHeader[TAVRA_SH_STATE] = (flags & 3) ? 6 : 2;  // "Ready" / "Lamp is off"
        });
        return true;
    }
    const BYTE request[4] = {static_cast<BYTE>(flags & 1), static_cast<BYTE>((flags >> 1) & 1), 0, 0};
    return Exchange(TAVRA_CMD_SET_LAMPS, request, sizeof request, nullptr, 0);
}

bool CTavraProtocol::StartAutozero() { return Exchange(TAVRA_CMD_AUTOZERO, nullptr, 0, nullptr, 0); }

bool CTavraProtocol::WriteSubscription(BYTE status, BYTE spectra, BYTE channels) {
    const BYTE request[4] = {status, spectra, channels, 0};
    return Exchange(TAVRA_CMD_SUBSCRIPTION, request, sizeof request, nullptr, 0);
}

bool CTavraProtocol::Subscribe(BYTE status, BYTE spectra, BYTE channels) {
    const bool ok = WriteSubscription(status, spectra, channels);
    if (ok) {
        if (CTavraDevice* device = GetTavraDevice()) {
            const double now = GetHiResTimeMs();
            device->WithAllData([now](TAVRA_ALL_DATA& all) { all.LastKeepAliveTime = now; });
        }
    }
    return ok;
}

// ---- operations the runtime calls ----------------------------------------------------------

bool CTavraProtocol::Connect(CROConfig* config) {
    CTavraDevice* device = GetTavraDevice();
    CTavraROConfig* ro = config ? dynamic_cast<CTavraROConfig*>(config) : GetROConfig();
    if (!device || !ro) {
        KvoAssertFailed(__FILE__, __LINE__, "pD && pRO");
        return false;
    }
    if (IsDemoMode()) {
        CSingleLock lock(device->GetLock(), TRUE);
        ro->SetDemoDefaults();
        ro->SetSerialNumber(ModuleString(IDS_DEMO_SERIAL, _T("DemoSN")));
        return true;
    }
    CString texts[7];
    if (!ReadIdentification(&texts[0], &texts[1], &texts[2], &texts[3], &texts[4], &texts[5], &texts[6]))
        return false;
    {
        CSingleLock lock(device->GetLock(), TRUE);
        ro->SetDevName(texts[0]);
        ro->SetModel(texts[1]);
        ro->SetSerialNumber(texts[2]);
        ro->SetFW(texts[3]);
        ro->SetFWDate(texts[4]);
        ro->SetASpec(texts[5]);
        ro->SetUSpec(texts[6]);
        if (CTavraRWConfig* rw = GetRWConfig()) ro->m_nBaudRate = rw->m_SerialPipeConfig.m_nBaudRate;
        device->SetFirmwareNumber(ro->GetFWNumber());
    }
    // Read into a copy: the block changes only as a whole.
    CTavraCapabilities capabilities = ro->m_Capabilities;
    if (!ReadCapabilities(&capabilities)) return false;
    CSingleLock lock(device->GetLock(), TRUE);
    ro->m_Capabilities = capabilities;
    return true;
}

bool CTavraProtocol::ReadDigitalInputs(BYTE* inputs) {
    if (!IsDemoMode()) return false;  // the instrument's inputs arrive as edges of its status frames
    CTavraDevice* device = GetTavraDevice();
    if (!device || !inputs) return false;
    *inputs = device->GetSimulatedOutput();
    return true;
}

bool CTavraProtocol::ReadDigitalOutputs(BYTE* outputs) {
    CTavraDevice* device = GetTavraDevice();
    if (!device || !outputs) return false;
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
    device->WithAllData([now](TAVRA_ALL_DATA& all) {
        all.LastKeepAliveTime = now;
        all.FirstStatus = 1;
    });
    const bool ok = Subscribe(1, 0, 0);
    const double then = GetHiResTimeMs();
    device->WithAllData([then](TAVRA_ALL_DATA& all) { all.LastStatusTime = then; });
    return ok;
}

bool CTavraProtocol::CloseStream(int) {
    if (IsDemoMode()) return true;
    return Subscribe(0, 0, 0);
}

// ---- frames the instrument sends by itself ----------------------------------------------------

void CTavraProtocol::TraceLine(LPCTSTR text) {
    CDevice* device = GetDevice();
    CPipeProxy* proxy = device ? device->GetPipeProxy(0) : nullptr;
    if (IPipe* pipe = proxy ? proxy->GetPipe() : nullptr) pipe->Trace(text);
}

bool CTavraProtocol::OnUnsolicitedFrame(int) {
    CTavraDevice* device = GetTavraDevice();
    if (!device) {
        KvoAssertFailed(__FILE__, __LINE__, "pD");
        return false;
    }
    int length = 0;
    const BYTE* frame = PrepareReceivedFrame(&length);
    if (!frame || length < TAVRA_HEADER_SIZE) return true;
    // The payload length is the instrument's word; what arrived bounds it.
    const int payload = std::min<int>(Word(frame + 4), length - TAVRA_HEADER_SIZE);
    switch (Word(frame + 6)) {
        case TAVRA_FRAME_STATUS:
            OnStatusFrame(device, frame + TAVRA_HEADER_SIZE, payload);
            break;
        case TAVRA_FRAME_SPECTRUM:
            OnSpectrumFrame(device, frame + TAVRA_HEADER_SIZE, payload);
            break;
        case TAVRA_FRAME_CHANNELS:
            OnChannelDataFrame(device, frame + TAVRA_HEADER_SIZE, payload);
            break;
        default:
            break;
    }
    return true;
}

double CTavraProtocol::DecodeSample(DWORD raw, double previous, LONG* error, double scale) {
    if (!error) {
        KvoAssertFailed(__FILE__, __LINE__, "v_err");
        return 0;
    }
    if ((raw & 0x7F800000u) == 0x7F800000u) {
        *error = static_cast<LONG>(raw & 0xFFFF);
        return previous;
    }
    *error = 0;
    float value;
    std::memcpy(&value, &raw, sizeof value);
    return static_cast<double>(value) * scale;
}

bool CTavraProtocol::OnStatusFrame(CTavraDevice* device, const BYTE* payload, int length) {
    if (length < TAVRA_STATUS_MIN_PAYLOAD) return false;
    if (!device) {
        KvoAssertFailed(__FILE__, __LINE__, "pD");
        return false;
    }
    if (!payload) {
        KvoAssertFailed(__FILE__, __LINE__, "pst");
        return false;
    }
    const double now = GetHiResTimeMs();
    BYTE oldInputs = 0, newInputs = 0;
    const bool first = device->WithAllData([&](TAVRA_ALL_DATA& all) {
        oldInputs = all.StatusHeader[TAVRA_SH_INPUTS];
        std::memcpy(all.StatusHeader, payload, TAVRA_STATUS_HEADER_SIZE);
        if (payload[0] < TAVRA_STATUS_PAGES)
            std::memcpy(all.StatusPages[payload[0]], payload + TAVRA_STATUS_HEADER_SIZE, TAVRA_STATUS_PAGE_SIZE);
        all.LastStatusTime = now;
        ++all.StatusFrameCount;
        newInputs = all.StatusHeader[TAVRA_SH_INPUTS];
        const bool wasFirst = all.FirstStatus != 0;
        all.FirstStatus = 0;
        return wasFirst;
    });
    if (first) {
        // The stream just opened: take the instrument's output as it is and
        // report no edge against a stale input byte.
        device->SetSimulatedOutput(payload[TAVRA_SH_OUTPUT] & 1);
        return true;
    }
    // Outside the record lock: the notification reaches the station.
    for (int input = 0; input < 2; ++input) {
        const BYTE bit = static_cast<BYTE>(1u << input);
        if ((oldInputs ^ newInputs) & bit) device->OnInputChanged(input, (newInputs & bit) == 0);
    }
    return true;
}

bool CTavraProtocol::OnChannelDataFrame(CTavraDevice* device, const BYTE* payload, int length) {
    if (length < TAVRA_CHANNELS_MIN_PAYLOAD) return false;
    if (!device) {
        KvoAssertFailed(__FILE__, __LINE__, "pD");
        return false;
    }
    if (!payload) {
        KvoAssertFailed(__FILE__, __LINE__, "pch");
        return false;
    }
    const DWORD sequence = DWordAt(payload);
    const WORD period = Word(payload + 4);
    double detector[TAVRA_DETECTOR_CHANNELS];
    double math[TAVRA_MATH_CHANNELS];
    LONG gaps = -1;
    device->WithAllData([&](TAVRA_ALL_DATA& all) {
        if (sequence != all.ExpectedChannelSeq) gaps = ++all.ChannelGapCount;
        all.ExpectedChannelSeq = sequence;
        ++all.ChannelFrameCount;
        all.ChannelRate = 1000.0 / period;  // a period of 0 gives an infinite rate; readers show it
        for (int i = 0; i < TAVRA_DETECTOR_CHANNELS; ++i) {
            all.DetectorWL[i] = Word(payload + 8 + 2 * i);
            all.DetectorValue[i] = DecodeSample(DWordAt(payload + 28 + 4 * i), all.DetectorValue[i],
                                                &all.DetectorPointError[i], 1.0);
            detector[i] = all.DetectorValue[i];
        }
        for (int j = 0; j < TAVRA_MATH_CHANNELS; ++j) {
            all.MathFunction[j] = payload[24 + j];
            all.MathValue[j] =
                DecodeSample(DWordAt(payload + 60 + 4 * j), all.MathValue[j], &all.MathPointError[j], 1.0);
            math[j] = all.MathValue[j];
        }
        all.ExpectedChannelSeq = sequence + 1;
    });
    if (gaps >= 0) {
        CString line;
        line.Format(_T("*** Sync Ch. %u (%u) ***"), sequence, static_cast<DWORD>(gaps));
        TraceLine(line);
    }
    // The record holds eight detector and two math values; further channels
    // have nothing to receive.
    const long detectors = std::min<long>(device->ChannelCount(TAVRA_CLSID_DETECTOR), TAVRA_DETECTOR_CHANNELS);
    for (long i = 0; i < detectors; ++i) {
        CSubDevice* sub = device->GetSubDevice(i, TAVRA_CLSID_DETECTOR);
        if (sub && sub->IsActive()) sub->WriteData(1, &detector[i]);
    }
    const long maths = std::min<long>(device->ChannelCount(TAVRA_CLSID_MATHDETECTOR), TAVRA_MATH_CHANNELS);
    for (long j = 0; j < maths; ++j) {
        CSubDevice* sub = device->GetSubDevice(j, TAVRA_CLSID_MATHDETECTOR);
        if (sub && sub->IsActive()) sub->WriteData(1, &math[j]);
    }
    return true;
}

bool CTavraProtocol::OnSpectrumFrame(CTavraDevice* device, const BYTE* payload, int length) {
    if (length < TAVRA_SPECTRUM_MIN_PAYLOAD) return false;
    if (!device) {
        KvoAssertFailed(__FILE__, __LINE__, "pD");
        return false;
    }
    if (!payload) {
        KvoAssertFailed(__FILE__, __LINE__, "psp");
        return false;
    }
    // The point count comes from two floats of the instrument: computed and
    // range-checked in double, so a NaN or a huge span never reaches an
    // integer conversion or the 1000-point arrays.
    const double start = FloatAt(payload + 8);
    const double span = std::trunc(static_cast<double>(FloatAt(payload + 12)) - start) + 1.0;
    if (!std::isfinite(start) || !(span >= 1.0 && span <= TAVRA_MAX_SPECTRUM_POINTS)) return false;
    const int n = static_cast<int>(span);
    if (length < TAVRA_SPECTRUM_MIN_PAYLOAD + 4 * n) return false;

    const DWORD sequence = DWordAt(payload);
    const WORD period = Word(payload + 4);
    const BYTE unitMode = payload[6];
    const double scale = unitMode >= 4 ? 0.001 : 1.0;
    std::vector<double> values(static_cast<size_t>(n));
    LONG gaps = -1;
    device->WithAllData([&](TAVRA_ALL_DATA& all) {
        if (sequence != all.ExpectedSpectrumSeq) gaps = ++all.SpectrumGapCount;
        all.ExpectedSpectrumSeq = sequence;
        ++all.SpectrumFrameCount;
        all.SpectrumRate = 1000.0 / period;
        all.UnitMode = unitMode;
        all.PointCount = n;
        for (int i = 0; i < n; ++i) {
            all.Wavelength[i] = start + i;
            all.SpectrumValue[i] = DecodeSample(DWordAt(payload + 16 + 4 * i), all.SpectrumValue[i],
                                                &all.SpectrumPointError[i], scale);
            values[static_cast<size_t>(i)] = all.SpectrumValue[i];
        }
        all.ExpectedSpectrumSeq = sequence + 1;
    });
    if (gaps >= 0) {
        CString line;
        line.Format(_T("*** Sync Sp. %u (%u) ***"), sequence, static_cast<DWORD>(gaps));
        TraceLine(line);
    }
    CSubDevice* pda = device->GetSubDevice(0, TAVRA_CLSID_PDADETECTOR);
    if (pda && pda->IsActive()) {
        auto* state = dynamic_cast<CDetectorState*>(pda->GetState());
        if (state && state->IsDetectorFlag()) pda->WriteData(n, values.data());
    }
    return true;
}
