/*
 * Carries the commands that concern the pump as a device: identification, limits, gradient setup,
 * valve map, solvent volumes and digital lines. A command to the pump is one GantuExchange
 * followed, for a read, by decoding into locals. Connect ties them together: it reads the
 * read-only configuration, writes the user's settings and marks the next poll as the first. The
 * order inside ReadConfiguration matters, because FirmwareNumber takes the version from the
 * configuration that Identify's results have just filled. The configuration is shared with other
 * threads, so it is filled there under the device lock, but the exchanges run outside it.
 */
#include "GantuProtocol.h"

#include "CtrlApp.h"
#include "Device.h"
#include "GantuDevice.h"
#include "GantuDeviceInfoReport.h"
#include "GantuPipeProtocol.h"
#include "GantuROConfig.h"
#include "GantuRWConfig.h"
#include "ROConfigIdentity.h"
#include "SyncFrame.h"
#include "kvobase.h"
#include "gantu_config.h"

namespace {

constexpr LPCTSTR kSource = L"GantuProtocol.cpp";
constexpr LPCTSTR kDefaultFirmware = L"5.00";

// The OEM partner of the Gantu editions: the same partner as the detectors',
// whose pump editions go by their own designation.
constexpr SYNC_OEM_PARTNER kOemPartner = {L"Lumetrix", L"LX", L"Lumetrix LC-1"};

// What a limits read that succeeded sets beside the pump's eight values.
constexpr double kMinPressDifference = 1.0;
constexpr LONG kCritErrorLevel = 32;

}  // namespace

CGantuProtocol::CGantuProtocol(CDevice* device) : CIndivisibleDeviceProtocol(device) {}

CGantuProtocol::~CGantuProtocol() = default;

// Without a device or an identity the version counts as 5.00. That is below 5.64, where the valve
// map begins, so a pump not yet identified is not asked for its map.
LONG CGantuProtocol::FirmwareNumber(CDevice* device) {
    const auto* identity = device ? dynamic_cast<const CROConfigIdentity*>(device->GetROConfig()) : nullptr;
    return GantuFirmwareNumber(identity ? identity->GetFW() : CString(kDefaultFirmware));
}

bool CGantuProtocol::ApplyOemModelRule(const CString& vendor, const CString& modelCode, CString& model) {
    return SyncApplyOemModelRule(kOemPartner, vendor, modelCode, model);
}

CString CGantuProtocol::OemSearchName(const CString& name, const CString& vendor) {
    return SyncOemSearchName(kOemPartner, name, vendor);
}

// A failed read gives an empty string and no error, so a missing specification does not make
// Identify fail.
CString CGantuProtocol::ReadSpecText(WORD code) {
    BYTE field[GANTU_SPEC_TEXT_SIZE] = {};
    return GantuExchange(*this, code, nullptr, 0, field, sizeof field) ? SyncTextAt(field, sizeof field) : CString();
}

// Each output may be null, and none is touched unless the identification itself was read and
// decoded.
bool CGantuProtocol::Identify(CString* model, CString* modelCode, CString* serial, CString* firmware,
                              CString* firmwareDate, CString* aSpec, CString* uSpec) {
    BYTE reply[GANTU_IDENT_SIZE] = {};
    if (!GantuExchange(*this, GANTU_CMD_IDENTIFICATION, nullptr, 0, reply, sizeof reply)) return false;
    std::optional<SYNC_IDENTITY> id = GantuDecodeIdentity(reply, sizeof reply);
    if (!id) return false;
    // The rule may replace the decoded device name by the partner's, so it has to run before the
    // name is copied out.
    if (CDevice* device = GetDevice())
        ApplyOemModelRule(device->GetTitle(GANTU_OEM_VENDOR_TEXT), id->Model, id->DevName);
    // The names cross here: model receives DevName and modelCode receives Model. ReadConfiguration
    // passes its name and model variables in that order.
    if (model) *model = id->DevName;
    if (modelCode) *modelCode = id->Model;
    if (serial) *serial = id->Serial;
    if (firmware) *firmware = id->Firmware;
    if (firmwareDate) *firmwareDate = id->FirmwareDate;
    // Each specification costs an exchange of its own, made only when the caller asks for it.
    if (aSpec) *aSpec = ReadSpecText(GANTU_CMD_READ_ASPEC);
    if (uSpec) *uSpec = ReadSpecText(GANTU_CMD_READ_USPEC);
    return true;
}

bool CGantuProtocol::WriteUserSpecification(LPCTSTR text) {
    return GantuExchange(*this, GANTU_CMD_WRITE_USPEC, GantuEncodeUserSpecification(text));
}

// Returns whether the limits themselves were read; a failed valve map read does not change the
// result.
bool CGantuProtocol::ReadLimits(PumpLimits* limits) {
    BYTE reply[GANTU_LIMITS_SIZE] = {};
    // Starts from the caller's values, so fields that are not set below keep what they had. With
    // null it starts from the defaults and the result is dropped.
    PumpLimits read = limits ? *limits : PumpLimits{};
    const bool ok = GantuExchange(*this, GANTU_CMD_LIMITS, nullptr, 0, reply, sizeof reply) &&
                    GantuDecodeLimits(reply, sizeof reply, read);
    if (ok) {
        read.MinPressDifference = kMinPressDifference;
        read.CritErrorLevel = kCritErrorLevel;
    }
    // The fixed count is the default; newer firmware replaces it by the pump's own when the map
    // can be read.
    read.MaxValves = GANTU_VALVE_MAP_COUNT;
    if (FirmwareNumber() >= GANTU_FW_VALVE_MAP) {
        BYTE count = 0, valves[GANTU_CHANNELS] = {};
        if (ReadValveMap(&count, valves)) read.MaxValves = count;
    }
    // Written back even after a failed read, because MaxValves has been settled either way.
    if (limits) *limits = read;
    return ok;
}

bool CGantuProtocol::ReadGradientConfig(int* channelCount, int* cyclesIndex) {
    BYTE reply[GANTU_GRADIENT_CONFIG_SIZE] = {};
    if (!GantuExchange(*this, GANTU_CMD_READ_GRADIENT_CONFIG, nullptr, 0, reply, sizeof reply)) return false;
    int count = 0, cycles = 0;
    if (!GantuDecodeGradientConfig(reply, sizeof reply, count, cycles)) return false;
    if (channelCount) *channelCount = count;
    if (cyclesIndex) *cyclesIndex = cycles;
    return true;
}

bool CGantuProtocol::WriteGradientConfig(int channelCount, int cyclesIndex) {
    return GantuExchange(*this, GANTU_CMD_WRITE_GRADIENT_CONFIG, GantuEncodeGradientConfig(channelCount, cyclesIndex));
}

bool CGantuProtocol::ReadValveMap(BYTE* count, BYTE valves[GANTU_CHANNELS]) {
    BYTE reply[GANTU_VALVE_MAP_SIZE] = {};
    if (!GantuExchange(*this, GANTU_CMD_READ_VALVE_MAP, nullptr, 0, reply, sizeof reply)) return false;
    // Decoded into locals first, so a reply that is refused leaves the caller's count and valves
    // as they were.
    BYTE n = 0, map[GANTU_CHANNELS] = {};
    if (!GantuDecodeValveMap(reply, sizeof reply, n, map)) return false;
    if (count) *count = n;
    if (valves)
        for (int i = 0; i < GANTU_CHANNELS; ++i) valves[i] = map[i];
    return true;
}

bool CGantuProtocol::WriteValveMap(const BYTE valves[GANTU_CHANNELS]) {
    if (!valves) {
        KvoAssertFailed(kSource, __LINE__, L"pValves");
        return false;
    }
    return GantuExchange(*this, GANTU_CMD_WRITE_VALVE_MAP, GantuEncodeValveMap(valves));
}

bool CGantuProtocol::ReadSolventVolumes(double volumes[GANTU_CHANNELS]) {
    return GantuReadSolventVolumes(*this, volumes);
}

bool CGantuProtocol::ReadDeviceTime(DWORD* seconds) {
    BYTE reply[GANTU_DEVICE_DIAG_MAX] = {};
    if (!GantuExchange(*this, GANTU_CMD_DEVICE_DIAG, nullptr, 0, reply, GANTU_DEVICE_DIAG_MIN, GANTU_DEVICE_DIAG_MAX))
        return false;
    // The first four bytes are the time, highest byte first: 00 00 0E 10 gives 3600 seconds, one
    // hour. Widening to DWORD before the shift keeps a high first byte from running into the sign
    // bit of an int.
    if (seconds) *seconds = DWORD{reply[0]} << 24 | DWORD{reply[1]} << 16 | DWORD{reply[2]} << 8 | reply[3];
    return true;
}

// The device's image of the output changes only after the pump has accepted the command; in demo
// mode the exchange is skipped and the image alone changes. ReadDigitalOutputs answers from that
// image.
bool CGantuProtocol::SetDigitalOutput(bool on) {
    if (!IsDemoMode() && !GantuExchange(*this, GANTU_CMD_DIGITAL_OUTPUT, GantuEncodeDigitalOutput(on))) return false;
    if (auto* device = dynamic_cast<CGantuDevice*>(GetDevice())) device->SetSimulatedOutput(on ? 1 : 0);
    return true;
}

// No exchange takes place in either mode: the answer is the image held by the device.
bool CGantuProtocol::ReadDigitalInputs(BYTE* inputs) {
    auto* device = dynamic_cast<CGantuDevice*>(GetDevice());
    if (!device) return false;
    if (inputs) *inputs = device->GetSimulatedInputs();
    return true;
}

bool CGantuProtocol::ReadDigitalOutputs(BYTE* outputs) {
    auto* device = dynamic_cast<CGantuDevice*>(GetDevice());
    if (!device) return false;
    if (outputs) *outputs = device->GetSimulatedOutput();
    return true;
}

// A given configuration takes precedence over the device's. One of another class fails the cast
// and gives false before any exchange. Demo mode reports success and leaves the configuration as
// it is.
bool CGantuProtocol::ReadUserConfig(CRWConfig* given) {
    if (IsDemoMode()) return true;
    auto* config = dynamic_cast<CGantuRWConfig*>(given ? given : (GetDevice() ? GetDevice()->GetRWConfig() : nullptr));
    int channels = 0, cycles = 0;
    if (!config || !ReadGradientConfig(&channels, &cycles)) return false;
    config->m_nLCCount = channels;
    config->m_nGradCycles = cycles;
    return true;
}

// Chooses the configuration as ReadUserConfig does, and in demo mode likewise succeeds without an
// exchange.
bool CGantuProtocol::WriteUserConfig(CRWConfig* given) {
    if (IsDemoMode()) return true;
    auto* config = dynamic_cast<CGantuRWConfig*>(given ? given : (GetDevice() ? GetDevice()->GetRWConfig() : nullptr));
    return config && WriteGradientConfig(static_cast<int>(config->m_nLCCount), static_cast<int>(config->m_nGradCycles));
}

void CGantuProtocol::SetDemoConfiguration(CDevice& device, CGantuROConfig& ro) {
    CString demoSerial;
    demoSerial.LoadString(IDS_GANTU_DEMO_SERIAL);
    CSingleLock lock(device.GetLock(), TRUE);
    // The defaults come first, since set afterwards they could overwrite the demo serial number.
    ro.SetDefault();
    ro.SetSerialNumber(demoSerial);
}

void CGantuProtocol::StoreIdentity(CDevice& device, CGantuROConfig& ro, const CString& name, const CString& model,
                                   const CString& serial, const CString& firmware, const CString& firmwareDate,
                                   const CString& uSpec, const CString* aSpec) {
    // One lock spans all the fields, so a reader that takes it can't see the new name beside the
    // old serial number.
    CSingleLock lock(device.GetLock(), TRUE);
    ro.SetDevName(name);
    ro.SetModel(model);
    ro.SetSerialNumber(serial);
    ro.SetFW(firmware);
    ro.SetFWDate(firmwareDate);
    // Null means the caller has no such text; the stored one then stays.
    if (aSpec) ro.SetASpec(*aSpec);
    ro.SetUSpec(uSpec);
}

// A failed identification ends the method before anything is stored. After that the steps stand
// alone: volumes that can't be read are skipped silently, and only the limits decide the result.
bool CGantuProtocol::ReadConfiguration(CROConfig* given) {
    CDevice* device = GetDevice();
    auto* ro = dynamic_cast<CGantuROConfig*>(given ? given : (device ? device->GetROConfig() : nullptr));
    if (!device || !ro) {
        KvoAssertFailed(kSource, __LINE__, L"pRO");
        return false;
    }
    if (IsDemoMode()) {
        SetDemoConfiguration(*device, *ro);
        return true;
    }
    // The exchanges run without the device lock, which windows take to read
    // the configuration; the results go in under it.
    CString name, model, serial, firmware, firmwareDate, aSpec, uSpec;
    if (!Identify(&name, &model, &serial, &firmware, &firmwareDate, &aSpec, &uSpec)) return false;
    StoreIdentity(*device, *ro, name, model, serial, firmware, firmwareDate, uSpec, &aSpec);
    double volumes[GANTU_CHANNELS] = {};
    if (ReadSolventVolumes(volumes)) {
        CSingleLock lock(device->GetLock(), TRUE);
        for (int i = 0; i < GANTU_CHANNELS; ++i) ro->SetSolventVolume(i, volumes[i]);
    }
    // After the firmware is in the configuration: it gates the valve map.
    PumpLimits limits;
    {
        CSingleLock lock(device->GetLock(), TRUE);
        // The current limits are the starting point for ReadLimits, which is why they are copied
        // out under the lock first.
        limits = ro->m_Limits;
    }
    const bool limitsRead = ReadLimits(&limits);
    CSingleLock lock(device->GetLock(), TRUE);
    // Stored even when the read failed, since ReadLimits has still determined the number of
    // valves.
    ro->m_Limits = limits;
    return limitsRead;
}

// The argument is ignored and the device's own configurations are used. Outside demo mode the
// result is that of writing the user's settings: a failed read of the configuration does not fail
// the connection, and the first-poll mark is set whether or not the write succeeded.
bool CGantuProtocol::Connect(CROConfig*) {
    // The read-only configuration is read at every connection; in demo mode
    // that is all.
    ReadConfiguration(nullptr);
    if (IsDemoMode()) return true;
    // The pump takes the user's channel count and gradient cycles first.
    const bool written = WriteUserConfig(nullptr);
    // The first status after a connection seeds the input and output
    // images; only later changes are edges.
    if (auto* device = dynamic_cast<CGantuDevice*>(GetDevice())) device->SetFirstPoll(true);
    return written;
}
