/*
 * Talks to the detector in short text commands and carries the results into the channel's state,
 * the device's records and the method. Each exchange first passes a gate that sorts out inactive
 * channels, channels that leave the work to the master, and the demo mode, so that only a live
 * master reaches the line; reading the method makes its own checks instead. Writing a method sends
 * the instrument-wide settings, the wavelengths, the lamp and the scan window in turn, and
 * CheckRestart later compares the instrument with those same values. The device object keeps what
 * outlives a call: the stream watchdog and rate, the lamp asked for and the demo state.
 */
#include "UlmarDAD_DetectorProtocol.h"

#include <algorithm>
#include <string>

#include "CtrlApp.h"
#include "DADDetectorState.h"
#include "DADScan.h"
#include "ModuleText.h"
#include "PoolMethod.h"
#include "UlmarDADClassIds.h"
#include "UlmarDADDevice.h"
#include "UlmarDADLines.h"
#include "UlmarDADMethodFields.h"
#include "UlmarDADModels.h"
#include "UlmarDADProtocol.h"
#include "UlmarDADROConfig.h"
#include "UlmarDADRWConfig.h"
#include "UlmarDAD_Detector.h"
#include "afxmt.h"
#include "kvo/sdk/device_link.h"
#include "kvo/win/file.h"
#include "kvo/win/kernel.h"
#include "kvobase.h"
#include "ulmardad_texts.h"

namespace {

constexpr LPCTSTR kSource = L"UlmarDAD_Detector\\CUlmarDAD_DetectorProtocol";
// The scan window every method write opens with.
constexpr double kScanFrom = 250.0, kScanTo = 350.0;
// The threshold a reply without digits stands for, in hundredths of a mAU.
constexpr int kDefaultThresholdHundredths = 100;

// The UlmarDAD fields of a channel's method, or null; nothing reported.
IUlmarDADMethodFields* ChannelFields(CSubDevice* sub) {
    // A channel without a method is expected here; the runtime's accessor would
    // report it.
    return sub ? dynamic_cast<IUlmarDADMethodFields*>(sub->m_pMethod) : nullptr;
}

}  // namespace

CUlmarDAD_DetectorProtocol::CUlmarDAD_DetectorProtocol(CSubDevice* subDevice) : CDetectorProtocol(subDevice) {}
CUlmarDAD_DetectorProtocol::~CUlmarDAD_DetectorProtocol() = default;

CUlmarDAD_Detector* CUlmarDAD_DetectorProtocol::GetDetector() const {
    auto* detector = dynamic_cast<CUlmarDAD_Detector*>(GetSubDevice());
    if (!detector) KvoAssertFailed(kSource, __LINE__, L"p");
    return detector;
}

// Reports nothing when the device is missing or of another class; Enter turns the null into Fail.
CUlmarDADDevice* CUlmarDAD_DetectorProtocol::GetUlmarDADDevice() const {
    CSubDevice* sub = GetSubDevice();
    return sub ? dynamic_cast<CUlmarDADDevice*>(sub->GetDevice()) : nullptr;
}

// The gate before an exchange. Fail is tested first, so after any other result the subdevice and
// its device exist, and callers use both unchecked. Done means another channel does the work and
// counts as success; Demo and Go are given to a master only.
CUlmarDAD_DetectorProtocol::Entry CUlmarDAD_DetectorProtocol::Enter(bool master) const {
    CSubDevice* sub = GetSubDevice();
    if (!sub || !sub->IsActive() || !GetUlmarDADDevice()) return Entry::Fail;
    if (!master) return Entry::Done;
    return IsDemoMode() ? Entry::Demo : Entry::Go;
}

// Takes the master role from the subdevice itself, for commands whose caller does not pass it.
// Without a subdevice Enter answers Fail.
CUlmarDAD_DetectorProtocol::Entry CUlmarDAD_DetectorProtocol::EnterOwn() const {
    CSubDevice* sub = GetSubDevice();
    return Enter(sub && sub->IsMasterSubDevice());
}

// Checks that the method is complete before use and reports the first part found missing. A method
// that has its specific part but does not offer the UlmarDAD fields is reported as "pSpecific"
// too. The result points into the method and lives no longer than it.
IUlmarDADMethodFields* CUlmarDAD_DetectorProtocol::FieldsOf(CBasePoolMethod* method) const {
    if (!method) {
        KvoAssertFailed(kSource, __LINE__, L"pAMethod");
        return nullptr;
    }
    if (!method->GetCommon()) {
        KvoAssertFailed(kSource, __LINE__, L"pCommon");
        return nullptr;
    }
    auto* fields = dynamic_cast<IUlmarDADMethodFields*>(method);
    if (!method->GetSpecific() || !fields) {
        KvoAssertFailed(kSource, __LINE__, L"pSpecific");
        return nullptr;
    }
    return fields;
}

// Shared body of the four requests below, which have no command of their own.
bool CUlmarDAD_DetectorProtocol::EmptyExchange(bool master) {
    switch (Enter(master)) {
    case Entry::Fail: return false;
    case Entry::Done:
    case Entry::Demo: return true;
    case Entry::Go: break;
    }
    CUlmarDADProtocol line(GetUlmarDADDevice());
    line.Command(std::string(), "", CUlmarDADProtocol::kReplyTimeout);
    return false;
}

bool CUlmarDAD_DetectorProtocol::QueryReady(bool master) { return EmptyExchange(master); }
bool CUlmarDAD_DetectorProtocol::SpareRequest1(int) { return EmptyExchange(GetSubDevice() && GetSubDevice()->IsMasterSubDevice()); }
bool CUlmarDAD_DetectorProtocol::SpareRequest2(int) { return EmptyExchange(GetSubDevice() && GetSubDevice()->IsMasterSubDevice()); }
bool CUlmarDAD_DetectorProtocol::ApplyDetectorValue(bool master, long) { return EmptyExchange(master); }

// ---- the status poll ----------------------------------------------------------------------------------------

long CUlmarDAD_DetectorProtocol::PollStatus(bool master, int) {
    // The poll answers 1 when the channel cannot be entered or its status cannot be read or
    // parsed, otherwise 2. A channel that is not the master answers 2 without using the line.
    const Entry entry = Enter(master);
    if (entry == Entry::Fail) return 1;
    if (entry == Entry::Done) return 2;
    CUlmarDADDevice* device = GetUlmarDADDevice();
    // May be null; the poll then skips the state but still serves the lamp and the stream.
    auto* state = dynamic_cast<CDADDetectorState*>(GetSubDevice()->GetState());
    if (entry == Entry::Demo) {
        const int demo = device->GetDemoState();
        if (state) {
            state->SetDeviceState(demo);
            state->SetReady(demo == ULMARDAD_STATE_LAMP_ON);
        }
        return 2;
    }
    CUlmarDADProtocol line(device);
    UlmarDADStatus status;
    // A failed read or parse leaves before the state is touched, so the state keeps what the last
    // good poll stored.
    if (!line.Read("STr") || !ParseUlmarDADStatus(line.LastReply(), &status)) return 1;
    if (state) {
        // At this call the state still holds the error bits from before this poll, and
        // SetErrorBits replaces them two lines on; keep this order so that old and new bits are
        // both at hand here.
        ReportRaisedDADErrors(*state, status.errors, this);
        state->SetDeviceState(status.deviceState);
        state->SetErrorBits(status.errors);
        state->SetReady(IsUlmarDADReady(status));
    }
    // The lamp the run has, while the detector holds the run (a restarted
    // one owing its restore shows its power-on lamp).
    if (CSubDevice* sub = GetSubDevice(); sub->IsAnalysisRunning() && !sub->IsRestoreOwed())
        device->SetLampInRun(status.deviceState == ULMARDAD_STATE_LAMP_OFF ? 0 : 1);
    // Only a working detector streams; at any other state the watchdog
    // waits as it is.
    if (status.deviceState == ULMARDAD_STATE_LAMP_ON) {
        // The watchdog counts polls: each one lowers it by 1, and at 0 a device that should be
        // streaming is asked for the stream again. Set to 3, it passes three polls (3, 2, 1) and
        // the fourth sends the request, unless it was set anew meanwhile. The poll itself does not
        // wind it up again.
        const int watchdog = device->GetStreamWatchdog();
        if (device->IsStreaming() && watchdog == 0) {
            line.SendOnly("#ABs\n");
            ::Sleep(kStreamRequestPauseMs);
        } else if (watchdog > 0) {
            device->SetStreamWatchdog(watchdog - 1);
        }
    }
    return 2;
}

// ---- connect and run start ----------------------------------------------------------------------------------

bool CUlmarDAD_DetectorProtocol::RefreshIdentification(bool master) {
    const Entry entry = Enter(master);
    if (entry == Entry::Fail) return false;
    if (entry == Entry::Done) return true;
    CUlmarDADDevice* device = GetUlmarDADDevice();
    if (entry == Entry::Demo) {
        // The reset clears what an earlier connection left, so the demo serial number stands among
        // default values.
        CSingleLock lock(device->GetLock(), TRUE);
        if (CUlmarDADROConfig* ro = device->GetROConfig()) {
            ro->Reset();
            ro->m_strSerialNumber.LoadString(IDS_ULMARDAD_DEMO_SERIAL);
        }
        return true;
    }
    CString type, serial, firmware, lampHours, display;
    int model = 0;
    bool ok = false;
    {
        CUlmarDADProtocol line(device);
        // An instrument that answers properly but is another model than the configured one counts
        // as a failed identification.
        ok = line.ReadIdentification(&type, &model, &serial, &firmware, &lampHours, &display) &&
             model == device->GetConfiguredModel();
    }
    if (!ok) {
        // A failure also clears the stored identification, so nobody goes on reading the data of
        // the instrument that was there before.
        if (IState* state = GetSubDevice()->GetState()) state->SetState(0);
        CSingleLock lock(device->GetLock(), TRUE);
        if (CUlmarDADROConfig* ro = device->GetROConfig()) ro->Reset();
        return false;
    }
    // Both questions are asked before the lock is taken below, so that this method does not hold
    // up the device's other users during an exchange.
    const bool dChannel = CUlmarDADProtocol(device).HasDChannelFunctions();
    const bool sendo = CUlmarDADProtocol(device).IsSendoVariant();
    // Held to the end of the method, so a reader under the same lock sees the old identification
    // or the complete new one, not a mixture.
    CSingleLock lock(device->GetLock(), TRUE);
    CUlmarDADROConfig* ro = device->GetROConfig();
    if (!ro) return false;
    ro->m_nMachineType = model;
    ro->m_strMachineName = type;
    ro->m_strSerialNumber = serial;
    ro->m_strSoftwareVer = firmware;
    ro->m_strLampHours = lampHours;
    ro->m_bDChannelFunctions = dChannel;
    ro->m_bSendo = sendo;
    ro->m_strDisplayFirmware = display;
    // The baud rate comes from the station's own pipe settings, not from a reply.
    if (const CUlmarDADRWConfig* rw = device->GetRWConfig()) ro->m_nBaudRate = rw->m_SerialPipeConfig.m_nBaudRate;
    return true;
}

bool CUlmarDAD_DetectorProtocol::PrepareRun(bool master, CBasePoolMethod* method) {
    const Entry entry = Enter(master);
    if (entry == Entry::Fail) return false;
    if (entry == Entry::Done) return true;
    // The method is checked in the demo as well, so an incomplete one is refused there too. The
    // autozero is sent to a live instrument only, and its result does not change the answer.
    const IUlmarDADMethodFields* fields = FieldsOf(method);
    if (!fields) return false;
    if (entry == Entry::Go && fields->GetUlmarDADFields().Autozero) Autozero();
    return true;
}

// ---- the method ---------------------------------------------------------------------------------------------

bool CUlmarDAD_DetectorProtocol::ReadMethodFromInstrument(bool, CBasePoolMethod* method) {
    // Works for any channel, master or not, since each takes its own wavelength from the reply.
    // Values collect in a local copy that is stored at the very end, so a failure on the way
    // leaves the method as it was.
    IUlmarDADMethodFields* fields = FieldsOf(method);
    if (!fields) return false;
    CSubDevice* sub = GetSubDevice();
    CUlmarDADDevice* device = GetUlmarDADDevice();
    if (!sub || !sub->IsActive() || !device) return false;
    // The demo has nothing to read and keeps the method's present values.
    if (IsDemoMode()) return true;

    CUlmarDADProtocol line(device);
    int rate = 0, timeConstant = 0, halfWidth = 0;
    if (!line.Read("SFr") || !ReadUlmarDADNumber(line.LastReply(), &rate)) return false;
    if (!line.Read("TCr") || !ReadUlmarDADNumber(line.LastReply(), &timeConstant)) return false;
    if (!line.Read("HFr") || !ReadUlmarDADNumber(line.LastReply(), &halfWidth)) return false;
    const long channel = sub->GetChannelNo();
    // Starting from the present fields keeps those the instrument does not report here, such as
    // the absorbance.
    ULMARDAD_METHOD_FIELDS read = fields->GetUlmarDADFields();
    int wavelengths[ULMARDAD_MAX_CHANNELS] = {};
    // Preset with the method's own wavelength, so a channel the reply does not name keeps it.
    for (int& w : wavelengths) w = static_cast<int>(read.Wavelength);
    if (!line.Read("WLr")) return false;
    ParseUlmarDADWavelengths(line.LastReply(), UlmarDADChannelCount(device->GetConfiguredModel()), wavelengths);
    // The channel number is about to index the array, so it must lie within it.
    if (channel < 0 || channel >= ULMARDAD_MAX_CHANNELS) return false;

    read.Rate = rate;
    read.TimeConstant = timeConstant;
    read.HalfWidth = halfWidth;
    read.Wavelength = wavelengths[channel];
    bool dChannel = false;
    {
        // Locked for the one flag only and released before the next exchange.
        CSingleLock lock(device->GetLock(), TRUE);
        const CUlmarDADROConfig* ro = device->GetROConfig();
        dChannel = ro && ro->m_bDChannelFunctions;
    }
    if (dChannel) {
        int value = 0;
        // These two are optional: without a usable answer the method keeps its function and the
        // read goes on.
        if (line.Read("ODr") && ReadUlmarDADNumber(line.LastReply(), &value)) read.DFunction = value;
        if (line.Read("OTr")) {
            // The instrument gives the threshold in hundredths of a mAU: 250 becomes 2.50, and a
            // reply without a number leaves the preset 100, which is 1.00.
            int hundredths = kDefaultThresholdHundredths;
            ReadUlmarDADNumber(line.LastReply(), &hundredths);
            read.DThreshold = hundredths * 0.01;
        }
    } else {
        // Neutral values for an instrument without the functions, so none linger from a method
        // made for another.
        read.DFunction = 0;
        read.DThreshold = 1.0;
    }
    fields->SetUlmarDADFields(read);
    return true;
}

bool CUlmarDAD_DetectorProtocol::WriteMethodToInstrument(bool master, CBasePoolMethod* method) {
    const Entry entry = Enter(master);
    if (entry == Entry::Fail) return false;
    if (entry == Entry::Done) return true;
    const IUlmarDADMethodFields* fields = FieldsOf(method);
    if (!fields) return false;
    const ULMARDAD_METHOD_FIELDS common = fields->GetUlmarDADFields();
    if (entry == Entry::Demo) {
        // The demo applies just the lamp; a method that keeps the lamp leaves it as it is.
        if (common.LampState == ULMARDAD_LAMP_ON || common.LampState == ULMARDAD_LAMP_OFF)
            SetLamp(common.LampState == ULMARDAD_LAMP_ON);
        return true;
    }
    CUlmarDADDevice* device = GetUlmarDADDevice();
    // In a run the method goes again only to a detector that lost it: a
    // method that keeps the lamp gives the lamp the run had (a restarted
    // detector shows its power-on lamp, not the run's).
    const int runLamp = GetSubDevice()->IsAnalysisRunning() ? device->GetLampOfRun() : -1;
    LONG lampState = common.LampState;
    if (lampState != ULMARDAD_LAMP_ON && lampState != ULMARDAD_LAMP_OFF && runLamp >= 0)
        lampState = runLamp ? ULMARDAD_LAMP_ON : ULMARDAD_LAMP_OFF;
    // False when the method keeps the lamp and no run lamp is known (runLamp is -1); the lamp is
    // then neither read nor switched. With runLamp 1 the same method asks for the lamp on.
    const bool switchLamp = lampState == ULMARDAD_LAMP_ON || lampState == ULMARDAD_LAMP_OFF;
    CUlmarDADProtocol line(device);
    // The rate is cut to a whole number and padded to two digits, so 5.0 goes out as "#SFw05".
    // CheckRestart cuts it the same way before comparing.
    if (!line.WriteEchoed(CUlmarDADProtocol::Printf("#SFw%02d\n", static_cast<int>(common.Rate)))) return false;
    // Set once the instrument has confirmed the rate, so a refused write does not change the rate
    // the device works with.
    device->SetStreamRate(static_cast<int>(common.Rate));
    if (!line.WriteEchoed(CUlmarDADProtocol::Printf("#TCw%d\n", static_cast<int>(common.TimeConstant)))) return false;
    SetScanRange(kScanFrom, kScanTo);
    if (!line.WriteEchoed(CUlmarDADProtocol::Printf("#HFw%02d\n", static_cast<int>(common.HalfWidth)))) return false;

    const int model = device->GetConfiguredModel();
    const int channels = UlmarDADChannelCount(model);
    // The station may have fewer detector channels than the instrument; channelFields answers null
    // for those beyond this number.
    const long subdevices = device->ChannelCount(ULMARDAD_CLSID_DETECTOR);
    bool fixed = false, dChannel = false;
    CString deviceType;
    {
        CSingleLock lock(device->GetLock(), TRUE);
        if (const CUlmarDADROConfig* ro = device->GetROConfig()) {
            fixed = ro->HasFixedWavelengths();
            dChannel = ro->m_bDChannelFunctions;
            deviceType = ro->m_strMachineName;
        }
    }
    auto channelFields = [&](int i) {
        return i < subdevices ? ChannelFields(device->GetSubDevice(i, ULMARDAD_CLSID_DETECTOR)) : nullptr;
    };
    if (fixed) {
        // The instrument's wavelengths are its own: the methods take them.
        if (!line.Read("WLr")) return false;
        int wavelengths[ULMARDAD_MAX_CHANNELS] = {};
        for (int i = 0; i < ULMARDAD_MAX_CHANNELS; ++i)
            if (IUlmarDADMethodFields* f = channelFields(i)) wavelengths[i] = static_cast<int>(f->GetUlmarDADFields().Wavelength);
        // The array is preset from the methods, and just the first `read` channels are written
        // back.
        const int read = ParseUlmarDADWavelengths(line.LastReply(), channels, wavelengths);
        for (int i = 0; i < read; ++i)
            if (IUlmarDADMethodFields* f = channelFields(i)) {
                // The whole structure is fetched and returned so that the channel's other fields
                // stay as they are.
                ULMARDAD_METHOD_FIELDS own = f->GetUlmarDADFields();
                own.Wavelength = wavelengths[i];
                f->SetUlmarDADFields(own);
            }
    } else {
        // One request names each channel of the instrument by letter: two channels at 254 and 280
        // nm give "#WLwA254B280". A channel without a method sends ULMARDAD_NO_WAVELENGTH, which
        // CheckRestart expects in the same place.
        std::string request = "#WLw";
        for (int i = 0; i < channels; ++i) {
            const IUlmarDADMethodFields* f = channelFields(i);
            const int nm = f ? static_cast<int>(f->GetUlmarDADFields().Wavelength) : ULMARDAD_NO_WAVELENGTH;
            request += CUlmarDADProtocol::Printf("%c%03d", 'A' + i, nm);
        }
        if (!line.WriteEchoed(request + "\n")) return false;
    }

    if (switchLamp) {
        if (!line.Read("LPr")) return false;
        // The character after the three-letter command tells the lamp: "LPrT" is lit, "LPrF" dark.
        // Anything else fails the write, since the lamp's state is then unknown.
        const char now = line.LastReply().At(3);
        if (now != 'T' && now != 'F') return false;
        const LONG current = now == 'T' ? ULMARDAD_LAMP_ON : ULMARDAD_LAMP_OFF;
        // The command goes out only when the lamp differs from what is wanted.
        if (current != lampState && !line.Command(lampState == ULMARDAD_LAMP_ON ? "#LPwT\n" : "#LPwF\n", "LPw")) {
            // Told at the reconnection, not at each retry after it: the run
            // has no light until the lamp is lit.
            if (lampState == ULMARDAD_LAMP_ON && runLamp == 1 && kvo::sdk::runningConnectionSequence(device) != 0)
                device->ReportDeviceError(5, IDS_ULMARDAD_LAMP_NOT_LIT_AGAIN,
                                          LoadModuleText(IDS_ULMARDAD_LAMP_NOT_LIT_AGAIN));
            return false;
        }
        // Noted even if no switching was needed, because it records what was asked for, not what
        // changed.
        device->SetLampAsked(lampState == ULMARDAD_LAMP_ON);
    }

    double lower = 0.0, upper = 0.0;
    // An instrument that does not tell its range gets the limits of its model, so the scan window
    // set at the start is widened in either case.
    if (!ReadWavelengthRange(&lower, &upper)) {
        lower = UlmarDADShortestWavelength(model);
        upper = UlmarDADLongestWavelength(model, deviceType);
    }
    SetScanRange(lower, upper);

    if (dChannel) {
        // The detector answers these, but what it answers changes nothing.
        line.Command(CUlmarDADProtocol::Printf("#ODw%d\n", static_cast<int>(common.DFunction)), "ODw");
        // Sent in hundredths with five digits; the added 0.5 rounds, so 2.35 goes out as 00235
        // even if its product falls just short of 235.
        line.Command(CUlmarDADProtocol::Printf("#OTw%05d\n", static_cast<int>(common.DThreshold * 100.0 + 0.5)), "OTw");
    }
    return true;
}

// Decides whether the instrument lost its method during a run, by comparing settings first and the
// lamp last. A differing setting means a restart; a value that cannot be read means unknown, since
// a silent line proves nothing.
long CUlmarDAD_DetectorProtocol::CheckRestart() {
    CSubDevice* sub = GetSubDevice();
    CUlmarDADDevice* device = GetUlmarDADDevice();
    if (!sub || !device) return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    if (IsDemoMode()) return CSubDevice::INSTRUMENT_KEPT_STATE;
    // The detector keeps no count of its own time to tell a power-on by:
    // outside a run its settings and lamp are the operator's to change at
    // its keys, and a difference is no sign of a restart.
    if (!sub->GetInstrumentChannel()->IsAnalysisRunning()) return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    const long subdevices = device->ChannelCount(ULMARDAD_CLSID_DETECTOR);
    auto channelFields = [&](int i) {
        return i < subdevices ? ChannelFields(device->GetSubDevice(i, ULMARDAD_CLSID_DETECTOR)) : nullptr;
    };
    // The instrument-wide settings are compared with this one method; the wavelengths further down
    // with each channel's own.
    const auto* master = dynamic_cast<const IUlmarDADMethodFields*>(sub->GetInstrumentMethod());
    if (!master) return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    const ULMARDAD_METHOD_FIELDS common = master->GetUlmarDADFields();
    bool fixed = false;
    {
        CSingleLock lock(device->GetLock(), TRUE);
        if (const CUlmarDADROConfig* ro = device->GetROConfig()) fixed = ro->HasFixedWavelengths();
    }
    CUlmarDADProtocol line(device);
    auto readNumber = [&](const char* command, int* value) {
        return line.Read(command) && ReadUlmarDADNumber(line.LastReply(), value);
    };
    int rate = 0, timeConstant = 0, halfWidth = 0;
    if (!readNumber("SFr", &rate) || !readNumber("TCr", &timeConstant) || !readNumber("HFr", &halfWidth))
        return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    // The method's values are cut to whole numbers as the write sends them; comparing the
    // fractions would show a restart that did not happen.
    bool same = rate == static_cast<int>(common.Rate) && timeConstant == static_cast<int>(common.TimeConstant) &&
                halfWidth == static_cast<int>(common.HalfWidth);
    // Wavelengths the instrument fixes itself are the methods' after every write.
    if (!fixed) {
        const int channels = UlmarDADChannelCount(device->GetConfiguredModel());
        int wavelengths[ULMARDAD_MAX_CHANNELS] = {};
        // A reply with fewer wavelengths than channels leaves zeros in the array, which must not
        // pass for a difference.
        if (!line.Read("WLr") || ParseUlmarDADWavelengths(line.LastReply(), channels, wavelengths) < channels)
            return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
        for (int i = 0; i < channels && i < ULMARDAD_MAX_CHANNELS; ++i) {
            const IUlmarDADMethodFields* f = channelFields(i);
            // Must stay in step with the request in WriteMethodToInstrument, including the
            // substitute for a channel without a method.
            const int nm = f ? static_cast<int>(f->GetUlmarDADFields().Wavelength) : ULMARDAD_NO_WAVELENGTH;
            same = same && wavelengths[i] == nm;
        }
    }
    // Only what the write insists on tells: the D function and threshold
    // go whatever the detector answers (one clamps the threshold to its own
    // range and reads that back).
    if (!same) return CSubDevice::INSTRUMENT_RESTARTED;
    // The lamp the run had: as this station last asked it (a method, a
    // monitor switch), else as the run's polls saw it. Without either a dark
    // lamp cannot tell: the run measures with it lit.
    if (!line.Read("LPr")) return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    const char lit = line.LastReply().At(3);
    if (lit != 'T' && lit != 'F') return CSubDevice::INSTRUMENT_RESTART_UNKNOWN;
    const bool dark = lit == 'F';
    const int lamp = device->GetLampOfRun();
    // With a known run lamp, agreement decides: 0 and dark is kept, 1 and dark is a restart, 0 and
    // lit is a restart too.
    if (lamp >= 0) return dark == (lamp == 0) ? CSubDevice::INSTRUMENT_KEPT_STATE : CSubDevice::INSTRUMENT_RESTARTED;
    return dark ? CSubDevice::INSTRUMENT_RESTART_UNKNOWN : CSubDevice::INSTRUMENT_KEPT_STATE;
}

// ---- the monitor's commands ---------------------------------------------------------------------------------

bool CUlmarDAD_DetectorProtocol::SetLamp(bool on) {
    // Called by the monitor and by a method write in the demo. The device notes the wish only
    // after the instrument has accepted the command, so a failed switch does not alter what
    // CheckRestart compares with.
    const Entry entry = EnterOwn();
    if (entry == Entry::Fail) return false;
    if (entry == Entry::Done) return true;
    CUlmarDADDevice* device = GetUlmarDADDevice();
    if (entry == Entry::Demo) {
        device->SetDemoState(on ? ULMARDAD_STATE_LAMP_ON : ULMARDAD_STATE_LAMP_OFF);
        return true;
    }
    if (!CUlmarDADProtocol(device).Command(on ? "#LPwT\n" : "#LPwF\n", "LPw")) return false;
    device->SetLampAsked(on);
    return true;
}

bool CUlmarDAD_DetectorProtocol::Autozero() {
    const Entry entry = EnterOwn();
    // Anything but Go ends here, and Done and Demo count as success with nothing sent. The readers
    // below do the same, so their true can come with outputs left untouched.
    if (entry != Entry::Go) return entry != Entry::Fail;
    return CUlmarDADProtocol(GetUlmarDADDevice()).Command("#ZRw\n", "ZRwT");
}

bool CUlmarDAD_DetectorProtocol::ReadIntensity(int* count, double* values) {
    const Entry entry = EnterOwn();
    if (entry != Entry::Go) return entry != Entry::Fail;
    // On entry count is the room in `values`; after a good read it is the number of values parsed.
    // A live read refuses null pointers and a room of 0 or less.
    if (!count || !values || *count <= 0) return false;
    CUlmarDADProtocol line(GetUlmarDADDevice());
    if (!line.Read("ITr", kIntensityTimeout)) return false;
    *count = ParseUlmarDADIntensities(line.LastReply(), *count, values);
    return true;
}

bool CUlmarDAD_DetectorProtocol::ReadReport(CString* text) {
    const Entry entry = EnterOwn();
    if (entry != Entry::Go) return entry != Entry::Fail;
    CUlmarDADProtocol line(GetUlmarDADDevice());
    if (!line.Read("CRr")) return false;
    // The text follows the three-letter command; a null `text` reads the report and drops it.
    if (text) *text = line.LastReply().TextFrom(3);
    return true;
}

bool CUlmarDAD_DetectorProtocol::ReadWavelengthRange(double* lower, double* upper) {
    const Entry entry = EnterOwn();
    if (entry != Entry::Go) return entry != Entry::Fail;
    CUlmarDADProtocol line(GetUlmarDADDevice());
    // The range comes back as two numbers marked L and U, the scan window in ReadScanRange as two
    // marked X and Y.
    return line.Read("WRr") && ParseUlmarDADRange(line.LastReply(), 'L', 'U', lower, upper);
}

bool CUlmarDAD_DetectorProtocol::ReadScanRange(double* x, double* y) {
    const Entry entry = EnterOwn();
    if (entry != Entry::Go) return entry != Entry::Fail;
    CUlmarDADProtocol line(GetUlmarDADDevice());
    return line.Read("WSr") && ParseUlmarDADRange(line.LastReply(), 'X', 'Y', x, y);
}

bool CUlmarDAD_DetectorProtocol::SetScanRange(double x, double y) {
    const Entry entry = EnterOwn();
    if (entry != Entry::Go) return entry != Entry::Fail;
    // Both ends are rounded to whole nanometres and padded to three digits: 250 and 350 give
    // "#WSwX250Y350".
    return CUlmarDADProtocol(GetUlmarDADDevice()).Command(CUlmarDADProtocol::Printf("#WSwX%03.0fY%03.0f\n", x, y), "WSw");
}

bool CUlmarDAD_DetectorProtocol::ReadScan(int intensity, CScanData* scan) {
    const Entry entry = EnterOwn();
    if (entry != Entry::Go) return entry != Entry::Fail;
    CUlmarDADProtocol line(GetUlmarDADDevice());
    // The request, the awaited reply and the kind given to the parser all follow `intensity` and
    // must change together.
    if (!line.Command(intensity ? "#SIr\n" : "#SAr\n", intensity ? "SIr" : "SAr", kScanTimeout)) return false;
    // The named copy keeps the bytes behind Data() alive while they are parsed.
    const CAsciiLine reply = line.LastReply();
    return ParseDADScanReply(reinterpret_cast<const BYTE*>(reply.Data()), reply.Length(),
                             intensity ? DAD_SCAN_INTENSITY : DAD_SCAN_ABSORBANCE, scan);
}

bool CUlmarDAD_DetectorProtocol::SaveScanFile(const CScanData& scan, LPCTSTR path) {
    static constexpr LPCTSTR kFlags[] = {L"", L"over", L"under", L"background"};
    CStdioFile file;
    // A null path is refused before the open; an existing file is overwritten.
    if (!path || !file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeText)) return false;
    CString line;
    line.Format(L"Wavelength [nm]\t%s\tError\n", scan.m_nKind ? L"Intensity [%]" : L"Absorbance [mV]");
    file.WriteString(line);
    // The shortest of the three lists sets the number of rows, so lists of unequal length are not
    // read past their end.
    const size_t samples = std::min({scan.m_Wavelength.size(), scan.m_Value.size(), scan.m_Flag.size()});
    for (size_t i = 0; i < samples; ++i) {
        // A flag from 0 to 3 picks its word, with 0 giving none, and any other number leaves the
        // column empty. A sample at 254 nm with value 0.5 and flag 1 gives 254, 0.500000000000 and
        // "over", separated by tabs.
        const int flag = scan.m_Flag[i];
        line.Format(L"%.0lf\t%.12lf\t%s\n", scan.m_Wavelength[i], scan.m_Value[i],
                    flag >= 0 && flag <= 3 ? kFlags[flag] : L"");
        file.WriteString(line);
    }
    file.Close();
    return true;
}
