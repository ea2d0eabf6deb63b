/*
 * Exchanges short ASCII requests and replies with the detector and hands the lines of its
 * absorbance stream to the device. Read, WriteEchoed and ReadText go through Command, which
 * refuses in demo mode; SendOnly and the display-name question call Exchange directly. Connect
 * identifies the instrument, compares it with the configured model and then fills the read-only
 * configuration. OpenStream and CloseStream switch the device's streaming mark, while ParseStream
 * turns each received frame into stream lines.
 */
#include "UlmarDADProtocol.h"

#include <cmath>

#include "CtrlApp.h"
#include "SerialPipeCTS_DSR.h"
#include "UlmarDADClassIds.h"
#include "UlmarDADDevice.h"
#include "UlmarDADLines.h"
#include "UlmarDADModels.h"
#include "UlmarDADROConfig.h"
#include "UlmarDADRWConfig.h"
#include "UlmarDAD_Detector.h"
#include "afxmt.h"
#include "kvobase.h"
#include "ulmardad_texts.h"

CUlmarDADProtocol::CUlmarDADProtocol(CDevice* device) : CAsciiLineProtocol(device, kReplyTimeout) {}
CUlmarDADProtocol::~CUlmarDADProtocol() = default;

CUlmarDADDevice* CUlmarDADProtocol::GetUlmarDADDevice() const { return dynamic_cast<CUlmarDADDevice*>(GetDevice()); }

// Demo mode counts as failure here, so a caller that should succeed in it has to test IsDemoMode
// before it gets this far.
bool CUlmarDADProtocol::Command(const std::string& request, const char* success, DWORD timeoutMs) {
    if (IsDemoMode()) return false;
    return Transact(request, success, timeoutMs);
}

// Takes the bare letters: "SNr" is sent as "#SNr" with a line feed and expects "SNr" back.
// minLength counts the whole reply, echo included, and a shorter reply is cleared so that it
// cannot be parsed as a complete one.
bool CUlmarDADProtocol::Read(const char* command, DWORD timeoutMs, int minLength) {
    const std::string echo(command);
    if (!Command("#" + echo + "\n", echo.c_str(), timeoutMs)) return false;
    if (static_cast<int>(m_Reply.size()) < minLength) {
        m_Reply.clear();
        return false;
    }
    return true;
}

// The expected answer is the request without its first character, so a request of fewer than two
// characters has nothing to compare and is refused.
bool CUlmarDADProtocol::WriteEchoed(const std::string& request) {
    if (request.size() < 2) return false;
    return Command(request, request.substr(1).c_str());
}

bool CUlmarDADProtocol::SendOnly(const std::string& request) {
    if (IsDemoMode()) return true;
    return Exchange(request, 0);
}

bool CUlmarDADProtocol::ReadText(const char* request, const char* echo, CString* text, DWORD timeoutMs) {
    if (!Command(request, echo, timeoutMs)) return false;
    // Three characters are the echo: "SNr1234" yields "1234". On failure the caller's text is left
    // unchanged.
    if (text) *text = LastReply().TextFrom(3);
    return true;
}

// Type, model and serial number are required, and the first failure ends the reading with earlier
// outputs already set. Firmware, lamp hours and display firmware are optional: each is emptied
// first and stays empty if its command fails, and a null pointer skips the exchange altogether.
bool CUlmarDADProtocol::ReadIdentification(CString* deviceType, int* model, CString* serial, CString* firmware,
                                           CString* lampHours, CString* displayFirmware) {
    CString type;
    if (!ReadText("#DTr\n", "DTr", &type, kDeviceTypeTimeout) || !IsUlmarDADDeviceType(type)) return false;
    if (deviceType) *deviceType = type;
    if (!Command("#MDr\n", "MDr")) return false;
    // No length is asked of the model reply: a bare echo reads as model "A",
    // which the configured model then decides on.
    const int index = UlmarDADModelFromLetter(LastReply().At(3));
    if (model) *model = index;
    CString serialText;
    if (!ReadText("#SNr\n", "SNr", &serialText)) return false;
    if (serial) *serial = serialText;
    if (firmware) {
        firmware->Empty();
        if (Command("#SWr\n", "SWr")) {
            // The same slice, all after the three-letter echo, is read as hexadecimal here but as
            // decimal for the display firmware below.
            const CAsciiLine reply = LastReply();
            *firmware = FormatUlmarDADFirmware(reply.Hex(3, reply.Length() - 3));
        }
    }
    if (lampHours) {
        lampHours->Empty();
        if (Command("#LLr\n", "LLr")) ParseUlmarDADLampHours(LastReply(), lampHours);
    }
    if (displayFirmware) {
        displayFirmware->Empty();
        if (Command("#XSr\n", "XSr")) {
            const CAsciiLine reply = LastReply();
            *displayFirmware = FormatUlmarDADDisplayFirmware(static_cast<unsigned>(reply.Dec(3, reply.Length() - 3)));
        }
    }
    return true;
}

// Only whether the command is answered counts; the content of the reply is not looked at.
bool CUlmarDADProtocol::HasDChannelFunctions() { return Command("#ODr\n", "ODr"); }

bool CUlmarDADProtocol::IsSendoVariant() {
    if (IsDemoMode()) return false;
    // A question, not a command: another display name, or the refusal of an
    // instrument without one, is the answer no and no failed exchange (the
    // station would take it for the failure of what it asks next).
    return Exchange("#XNr\n", kReplyTimeout) && LastReply().StartsWith("XNrSENDODAD");
}

bool CUlmarDADProtocol::Connect(CROConfig* config) {
    CUlmarDADDevice* device = GetUlmarDADDevice();
    // A configuration passed in takes precedence over the device's own; one of another type ends
    // the connection attempt before anything is sent.
    auto* ro = dynamic_cast<CUlmarDADROConfig*>(config ? config : (device ? device->GetROConfig() : nullptr));
    if (!ro) return false;
    if (IsDemoMode()) {
        // The station's thread reads these records under the device's lock.
        const auto fillDemo = [ro] {
            ro->Reset();
            ro->m_strSerialNumber.LoadString(IDS_ULMARDAD_DEMO_SERIAL);
        };
        if (device) {
            CSingleLock lock(device->GetLock(), TRUE);
            fillDemo();
        } else {
            fillDemo();
        }
        return true;
    }
    int model = 0;
    CString serial, firmware, lampHours, display;
    if (!ReadIdentification(nullptr, &model, &serial, &firmware, &lampHours, &display)) return false;
    // The model is checked before any field is written, so a mismatch leaves the stored
    // configuration as it was.
    if (!device || model != device->GetConfiguredModel()) return false;
    // Locked only after the exchanges, so other threads do not wait for the instrument's replies,
    // and the five fields change together.
    CSingleLock lock(device->GetLock(), TRUE);
    ro->m_strSerialNumber = serial;
    ro->m_nMachineType = model;
    ro->m_strSoftwareVer = firmware;
    ro->m_strLampHours = lampHours;
    ro->m_strDisplayFirmware = display;
    return true;
}

bool CUlmarDADProtocol::ReadUserConfig(CRWConfig*) {
    if (IsDemoMode()) return true;
    Exchange(std::string(), kReplyTimeout);
    return false;
}

bool CUlmarDADProtocol::WriteUserConfig(CRWConfig* config) { return ReadUserConfig(config); }

bool CUlmarDADProtocol::ReadDigitalInputs(BYTE* inputs) {
    if (IsDemoMode()) return true;
    return ReadDeviceModemInputs(GetDevice(), inputs);
}

bool CUlmarDADProtocol::OpenStream(int) {
    if (IsDemoMode()) return true;
    CUlmarDADDevice* device = GetUlmarDADDevice();
    if (!device) return false;
    // Nothing is sent to the instrument here; only the device's mark changes.
    device->SetStreaming(true);
    return true;
}

bool CUlmarDADProtocol::CloseStream(int) {
    if (IsDemoMode()) return true;
    // The device is tidied up before the command goes out, so streaming is off on this side even
    // if the instrument does not answer; the result tells only about the command.
    if (CUlmarDADDevice* device = GetUlmarDADDevice()) {
        device->SetStreaming(false);
        device->FlushStreamPlaces();
    }
    return Command("#ABu\n", "ABu");
}

bool CUlmarDADProtocol::ParseStream(int) {
    int length = 0;
    const BYTE* data = PrepareReceivedFrame(&length);
    if (!data) return false;
    CUlmarDADDevice* device = GetUlmarDADDevice();
    if (!device) return false;
    const long channels = device->ChannelCount(ULMARDAD_CLSID_DETECTOR);
    const std::vector<UlmarDADStreamLine> lines =
        ParseUlmarDADStream(CAsciiLine(data, length), static_cast<int>(channels));
    if (lines.empty()) return false;
    // Set back to its full count only by a frame with at least one usable line, so unreadable data
    // does not pass for a running stream.
    device->SetStreamWatchdog(CUlmarDADDevice::kStreamWatchdogPolls);
    for (const UlmarDADStreamLine& line : lines) device->TakeStreamLine(line);
    return true;
}
