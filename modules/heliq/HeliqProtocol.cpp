/*
 * Speaks to the instrument at device level: identity, specifications, temperature range and
 * digital output, with HeliqExchange carrying each command. Connect ties the reads together,
 * collecting the answers in locals and then storing them in the read-only configuration under the
 * device lock. In demo mode, Connect and the output functions send nothing and work from the
 * configuration and the device's output image instead.
 */
#include "HeliqProtocol.h"

#include "CtrlApp.h"
#include "Device.h"
#include "HeliqDevice.h"
#include "HeliqPipeProtocol.h"
#include "HeliqROConfig.h"
#include "SyncFrame.h"
#include "heliq_texts.h"

namespace {

// The OEM partner of the Heliq editions: the same partner as the other
// instruments on this wire, whose column ovens go by their own designation.
constexpr SYNC_OEM_PARTNER kOemPartner = {L"Lumetrix", L"LX", L"Lumetrix CO-1"};

}  // namespace

CHeliqProtocol::CHeliqProtocol(CDevice* device) : CIndivisibleDeviceProtocol(device) {}

CHeliqProtocol::~CHeliqProtocol() = default;

bool CHeliqProtocol::ApplyOemModelRule(const CString& vendor, const CString& modelCode, CString& model) {
    return SyncApplyOemModelRule(kOemPartner, vendor, modelCode, model);
}

// A failed exchange gives an empty string, and Identify succeeds regardless, so a specification
// that could not be read does not spoil the identity.
CString CHeliqProtocol::ReadSpecText(WORD code) {
    BYTE field[HELIQ_SPEC_TEXT_SIZE] = {};
    return HeliqExchange(*this, code, nullptr, 0, field, sizeof field) ? SyncTextAt(field, sizeof field) : CString();
}

// Every output pointer may be null. For aSpec and uSpec a null also saves an exchange, since each
// text is a command of its own.
bool CHeliqProtocol::Identify(CString* model, CString* modelCode, CString* serial, CString* firmware,
                              CString* firmwareDate, CString* aSpec, CString* uSpec) {
    BYTE reply[HELIQ_IDENT_SIZE] = {};
    if (!HeliqExchange(*this, HELIQ_CMD_IDENTIFICATION, nullptr, 0, reply, sizeof reply)) return false;
    std::optional<SYNC_IDENTITY> id = HeliqDecodeIdentity(reply, sizeof reply);
    if (!id) return false;
    // The rule may change DevName, so it runs before the values are copied out. Without a device
    // there is no vendor title, and the name stays as decoded.
    if (CDevice* device = GetDevice())
        ApplyOemModelRule(device->GetTitle(HELIQ_OEM_VENDOR_TEXT), id->Model, id->DevName);
    if (model) *model = id->DevName;
    if (modelCode) *modelCode = id->Model;
    if (serial) *serial = id->Serial;
    if (firmware) *firmware = id->Firmware;
    if (firmwareDate) *firmwareDate = id->FirmwareDate;
    if (aSpec) *aSpec = ReadSpecText(HELIQ_CMD_READ_ASPEC);
    if (uSpec) *uSpec = ReadSpecText(HELIQ_CMD_READ_USPEC);
    return true;
}

bool CHeliqProtocol::WriteUserSpecification(LPCTSTR text) {
    return HeliqExchange(*this, HELIQ_CMD_WRITE_USPEC, HeliqEncodeUserSpecification(text));
}

// The answer is decoded into a local, so the caller's range is untouched on failure. A null range
// still performs and checks the exchange.
bool CHeliqProtocol::ReadTemperatureRange(HELIQ_TEMPERATURE_RANGE* range) {
    BYTE reply[HELIQ_TEMPERATURE_RANGE_SIZE] = {};
    HELIQ_TEMPERATURE_RANGE read;
    if (!HeliqExchange(*this, HELIQ_CMD_TEMPERATURE_RANGE, nullptr, 0, reply, sizeof reply) ||
        !HeliqDecodeTemperatureRange(reply, sizeof reply, read))
        return false;
    if (range) *range = read;
    return true;
}

bool CHeliqProtocol::SetDigitalOutput(bool on) {
    if (IsDemoMode()) {
        // The demo output is kept in the device, where DemoDigitalImage reads it back.
        if (auto* device = dynamic_cast<CHeliqDevice*>(GetDevice())) device->SetOutputImage(on ? 1 : 0);
        return true;
    }
    return HeliqExchange(*this, HELIQ_CMD_DIGITAL_OUTPUT, HeliqEncodeDigitalOutput(on));
}

bool CHeliqProtocol::Connect(CROConfig* config) {
    CDevice* device = GetDevice();
    // A configuration passed in takes precedence over the device's own. If there is neither, or it
    // is of another class, Connect fails before any exchange.
    auto* ro = dynamic_cast<CHeliqROConfig*>(config ? config : device ? device->GetROConfig() : nullptr);
    if (!ro) return false;
    // Windows read the device's configuration under the device lock; the
    // exchanges run without it, the results go in under it.
    auto underDeviceLock = [device](auto&& fill) {
        // Without a device there is no lock to take, and the values go straight in.
        if (!device) return fill();
        CSingleLock hold(device->GetLock(), TRUE);
        fill();
    };
    if (IsDemoMode()) {
        CString demoSerial;
        demoSerial.LoadString(IDS_HELIQ_DEMO_SERIAL);
        // The serial number is set after Reset, so that the reset cannot undo it.
        underDeviceLock([&] {
            ro->Reset();
            ro->SetSerialNumber(demoSerial);
        });
        return true;
    }
    CString name, model, serial, firmware, firmwareDate, aSpec, uSpec;
    if (!Identify(&name, &model, &serial, &firmware, &firmwareDate, &aSpec, &uSpec)) return false;
    HELIQ_TEMPERATURE_RANGE range;
    // A failed range read does not discard the identity: the texts are still stored and m_Range
    // keeps its former value, but Connect returns false.
    const bool rangeRead = ReadTemperatureRange(&range);
    underDeviceLock([&] {
        ro->SetDevName(name);
        ro->SetModel(model);
        ro->SetSerialNumber(serial);
        ro->SetFW(firmware);
        ro->SetFWDate(firmwareDate);
        ro->SetASpec(aSpec);
        ro->SetUSpec(uSpec);
        if (rangeRead) ro->m_Range = range;
    });
    return rangeRead;
}

// Outside demo mode it returns false and leaves the value alone. In demo mode it serves both
// digital reads from the same image, with 0 when the device is not a CHeliqDevice.
bool CHeliqProtocol::DemoDigitalImage(BYTE* value) {
    if (!IsDemoMode()) return false;
    auto* device = dynamic_cast<CHeliqDevice*>(GetDevice());
    if (value) *value = device ? device->GetOutputImage() : 0;
    return true;
}

bool CHeliqProtocol::ReadUserConfig(CRWConfig*) { return IsDemoMode(); }

bool CHeliqProtocol::WriteUserConfig(CRWConfig*) { return IsDemoMode(); }

bool CHeliqProtocol::OpenStream(int) {
    // Demo mode leaves here, before the first-poll flag is touched.
    if (IsDemoMode()) return true;
    const bool written = WriteUserConfig(nullptr);
    if (auto* device = dynamic_cast<CHeliqDevice*>(GetDevice())) device->SetFirstPoll(true);
    return written;
}

bool CHeliqProtocol::ReadDigitalInputs(BYTE* inputs) { return DemoDigitalImage(inputs); }

bool CHeliqProtocol::ReadDigitalOutputs(BYTE* outputs) { return DemoDigitalImage(outputs); }
