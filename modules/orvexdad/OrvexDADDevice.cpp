/*
 * Splits the detector's one spectrum stream into channel values, spectra and gaps, and creates,
 * names and describes the channels from the user and read-only configurations. A delivered packet
 * goes through the stream clock in m_Places, which calls back WriteGaps for skipped places and
 * WritePlace for the others, and NoteSilence then counts and reports what was skipped. Creation,
 * naming and counting of channels share the kKinds table. m_Lock guards the configurations, while
 * m_PlacesLock keeps the clock and the writes it orders in one sequence. Init has to run before
 * packets are delivered, since it restarts the clock and switches on the placing of slow lines.
 */
#include "OrvexDADDevice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "DeviceSerialNumber.h"
#include "FactorySubDevices.h"
#include "HiResTimer.h"
#include "OrvexDADClassIds.h"
#include "OrvexDADROConfig.h"
#include "OrvexDADRWConfig.h"
#include "OrvexDAD_Detector/OrvexDAD_Detector.h"
#include "OrvexDAD_PDADetector/OrvexDAD_PDADetector.h"
#include "SubDevice.h"
#include "SubDeviceRecords.h"
#include "afxmt.h"
#include "afxwin.h"
#include "kvobase.h"
#include "kvo/sdk/device_link.h"
#include "orvexdad_config_ids.h"
#include "orvexdad_device.h"

namespace {

// A gap is written as NaN, so it cannot be taken for a measured zero. NaN compares unequal even to
// itself, so a test for it needs std::isnan.
constexpr double kGap = std::numeric_limits<double>::quiet_NaN();
// Severity of a warning in the station's error events.
constexpr long kSeverityWarning = 5;

CString LoadDeviceString(UINT id) {
    CString text;
    text.LoadString(AfxGetInstanceHandle(), id);
    return text;
}

// The OrvexDAD kinds in the order the device creates them.
struct OrvexDADKind {
    const GUID* clsid;
    // How many channels of the kind to create. The user configuration decides, and a row may also
    // consult the read-only one to bound the number.
    long (*count)(const COrvexDADRWConfig&, const COrvexDADROConfig&);
    size_t (*rwRecords)(const COrvexDADRWConfig&);
    size_t (*roRecords)(const COrvexDADROConfig&);
    bool (*name)(const COrvexDADRWConfig&, long channel, CString& name);
    const char* sizesDiffer;
    const char* tooMany;
};

// The lambdas capture nothing, which lets them convert to the plain function pointers of the row.
// The detector row bounds its count by the read-only records; the PDA row yields 1 or 0 from
// m_bEnablePDA alone, so that kind has channel 0 or no channel.
const OrvexDADKind kKinds[] = {
    {&ORVEXDAD_CLSID_DETECTOR,
     [](const COrvexDADRWConfig& rw, const COrvexDADROConfig& ro) { return rw.GetBoundChannelCount(&ro); },
     [](const COrvexDADRWConfig& rw) { return rw.m_OrvexDAD_DetectorConfig.size(); },
     [](const COrvexDADROConfig& ro) { return ro.m_OrvexDAD_DetectorConfig.size(); },
     [](const COrvexDADRWConfig& rw, long channel, CString& name) {
         return SubDeviceRecordName(rw.m_OrvexDAD_DetectorConfig, channel, name);
     },
     "pRWconfig->m_OrvexDAD_DetectorConfig.size() == pROconfig->m_OrvexDAD_DetectorConfig.size()",
     "n<=GetROConfig()->m_OrvexDAD_DetectorConfig.size()"},
    {&ORVEXDAD_CLSID_PDADETECTOR,
     [](const COrvexDADRWConfig& rw, const COrvexDADROConfig&) { return rw.m_bEnablePDA ? 1L : 0L; },
     [](const COrvexDADRWConfig& rw) { return rw.m_OrvexDAD_PDADetectorConfig.size(); },
     [](const COrvexDADROConfig& ro) { return ro.m_OrvexDAD_PDADetectorConfig.size(); },
     [](const COrvexDADRWConfig& rw, long channel, CString& name) {
         return SubDeviceRecordName(rw.m_OrvexDAD_PDADetectorConfig, channel, name);
     },
     "pRWconfig->m_OrvexDAD_PDADetectorConfig.size() == pROconfig->m_OrvexDAD_PDADetectorConfig.size()",
     "n<=GetROConfig()->m_OrvexDAD_PDADetectorConfig.size()"},
};

}  // namespace

// m_Lamp and m_Stream are declared before m_Protocol and already exist when the protocol receives
// this pointer; m_Places is declared after it and does not exist yet.
COrvexDADDevice::COrvexDADDevice() : m_Protocol(this) {}
COrvexDADDevice::~COrvexDADDevice() = default;

void COrvexDADDevice::Init(long devNo) {
    CIndivisibleDevice::Init(devNo);
    m_nCycle = 400;
    m_bIdentified = false;
    m_nIdentifiedInSequence = 0;
    m_Stream.Reset();
    {
        // Restart and the slow-line setting happen under the places lock, so a delivery or flush
        // on another thread sees the clock either before or after the whole reset.
        std::lock_guard<std::mutex> lock(m_PlacesLock);
        m_Places.Restart();
        // The detector measures five spectra a second but cannot send a
        // wide one that often: a slower line is the spectrum of its own
        // time, and the places it skipped are gaps.
        m_Places.Clock().SetPlaceSlowLines(true);
        m_bSlowPaceTold = false;
    }
    m_nSilenceGaps = 0;
    m_nPaceGaps = 0;
}

// Null when no configuration is attached or it is of another class, so callers test the result
// before using it.
COrvexDADRWConfig* COrvexDADDevice::GetRWConfig() const { return dynamic_cast<COrvexDADRWConfig*>(m_pRWConfig); }

COrvexDADROConfig* COrvexDADDevice::GetROConfig() const { return dynamic_cast<COrvexDADROConfig*>(m_pROConfig); }

void COrvexDADDevice::GetWavelengthRange(long& minimum, long& maximum) const {
    // The MODEL_800 range is filled in first and stays as the answer when there is no user
    // configuration to overwrite it.
    COrvexDADRWConfig::GetWavelengthRange(COrvexDADRWConfig::MODEL_800, minimum, maximum);
    if (COrvexDADRWConfig* rw = GetRWConfig()) rw->GetWavelengthRange(minimum, maximum);
}

void COrvexDADDevice::CreateSubDevices() {
    COrvexDADRWConfig* rw = GetRWConfig();
    COrvexDADROConfig* ro = GetROConfig();
    IControlModuleFactory* factory = RecordBoundChannelFactory(*this, rw, ro, "GetRWConfig()", "GetROConfig()", __FILE__);
    if (!factory) return;
    // A count of zero or less is asserted but does not end the creation: the spectral channel may
    // still be enabled.
    if (rw->m_nChannels <= 0) KvoAssertFailed(__FILE__, __LINE__, "n>0");
    // A count beyond the records both configurations hold is cut to them.
    auto createChannels = [&] {
        // The first kind that fails ends the loop, so later kinds are not attempted.
        for (const OrvexDADKind& kind : kKinds)
            if (!AddRecordBoundChannels(*this, *factory, *kind.clsid,
                                        {kind.count(*rw, *ro), kind.rwRecords(*rw), kind.roRecords(*ro),
                                         kind.sizesDiffer, kind.tooMany},
                                        "i==nChannelNo", __FILE__))
                return false;
        return true;
    };
    const bool created = createChannels();
    // Runs even after a failed creation, so that the channels which did come into being still get
    // their names.
    BindSubDevices();
    if (!created) return;
    if (GetPipesCount() != 0) KvoAssertFailed(__FILE__, __LINE__, "GetPipesCount() == 0");
    if (IsRunning()) StopCommunication();
}

void COrvexDADDevice::BindSubDevices() {
    CSingleLock lock(&m_Lock, TRUE);
    COrvexDADRWConfig* rw = GetRWConfig();
    if (!rw) return;
    // The station shows channels by name: each takes its user record's.
    for (int i = 0; i < m_SubDeviceSet.GetCount(); ++i) {
        CSubDevice* sub = m_SubDeviceSet.GetAt(i);
        const GUID* clsid = sub ? sub->GetCLSID() : nullptr;
        if (!clsid) continue;
        for (const OrvexDADKind& kind : kKinds) {
            CString name;
            // The kind is compared first, so the channel number is looked up only in the records
            // of its own kind. A channel whose lookup fails keeps the name it had.
            if (IsEqualGUID(*clsid, *kind.clsid) && kind.name(*rw, sub->GetChannelNo(), name)) sub->SetName(name);
        }
    }
}

// Here -1 means that a configuration is absent or the kind is unknown, and 0 means a known kind
// without channels. The clamp keeps the two apart: a count of -1 from a row comes back as 0.
long COrvexDADDevice::GetConfiguredChannelCount(REFCLSID kind) {
    CSingleLock lock(&m_Lock, TRUE);
    COrvexDADRWConfig* rw = GetRWConfig();
    COrvexDADROConfig* ro = GetROConfig();
    if (!rw || !ro) return -1;
    for (const OrvexDADKind& k : kKinds)
        if (IsEqualGUID(kind, *k.clsid)) return std::max(k.count(*rw, *ro), 0L);
    return -1;
}

void COrvexDADDevice::GetConfiguredKinds(std::vector<GUID>& kinds) {
    for (const OrvexDADKind& kind : kKinds) kinds.push_back(*kind.clsid);
}

bool COrvexDADDevice::LoadROConfig(CROConfig* config) {
    // Null stands for the device's own configuration. Its flag is cleared before the read, so
    // another thread does not rely on the previous identification while the new one is running.
    // Loading a separate copy leaves the flag alone.
    if (config == nullptr || config == m_pROConfig) m_bIdentified = false;
    const bool ok = CIndivisibleDevice::LoadROConfig(config);
    if (config == nullptr || config == m_pROConfig) m_bIdentified = ok;
    return ok;
}

bool COrvexDADDevice::GetInputMask(BYTE* mask) {
    // The mask 3 is binary 11, one bit for each of the two inputs.
    if (!mask) return false;
    *mask = 3;
    return true;
}

int COrvexDADDevice::GetConfiguredModel() {
    CSingleLock lock(&m_Lock, TRUE);
    COrvexDADRWConfig* rw = GetRWConfig();
    return rw ? static_cast<int>(rw->m_nModel) : -1;
}

bool COrvexDADDevice::StoreIdentity(CROConfig* config, const OrvexDADIdentity& identity) {
    CSingleLock lock(&m_Lock, TRUE);
    auto* ro = dynamic_cast<COrvexDADROConfig*>(config ? config : m_pROConfig);
    if (!ro) return false;
    ro->SetSerialNumber(identity.serialNumber);
    ro->SetMachineType(identity.model);
    ro->SetSoftwareVersion(identity.software);
    ro->SetLampHours(identity.lampHours);
    // Only an identity stored in the device's own configuration marks the connection sequence;
    // filling a separate copy must not make the channels skip their refresh. The mark comes last,
    // when the identity fields are already set.
    if (ro == m_pROConfig) m_nIdentifiedInSequence.store(kvo::sdk::runningConnectionSequence(this));
    return true;
}

bool COrvexDADDevice::StoreDemoIdentity(CROConfig* config) {
    CSingleLock lock(&m_Lock, TRUE);
    auto* ro = dynamic_cast<COrvexDADROConfig*>(config ? config : m_pROConfig);
    if (!ro) return false;
    // The defaults come first, because setting them afterwards could overwrite the demo serial
    // number.
    ro->SetDefault();
    ro->SetSerialNumber(LoadDeviceString(IDS_ORVEXDAD_DEMO_SERIAL));
    return true;
}

void COrvexDADDevice::WriteGaps(unsigned places) {
    // Stops at the first missing or disabled detector, the same rule WritePlace follows, so gaps
    // and values reach the same channels. With places = 3 each of them gets three NaN samples and
    // the spectral channel three gap spectra.
    for (long i = 0;; ++i) {
        auto* detector = dynamic_cast<COrvexDAD_Detector*>(GetSubDevice(i, ORVEXDAD_CLSID_DETECTOR));
        if (!detector || !detector->IsEnabled()) break;
        const std::vector<double> column(places, kGap);
        for (const double& value : column) detector->AppendSamples(1, &value, false, true);
    }
    if (auto* pda = dynamic_cast<COrvexDAD_PDADetector*>(GetSubDevice(0, ORVEXDAD_CLSID_PDADETECTOR)))
        for (unsigned i = 0; i < places; ++i) pda->WriteGapSpectrum();
}

double COrvexDADDevice::StreamNowMs() { return m_pNowMs ? m_pNowMs() : GetHiResTimeMs(); }

bool COrvexDADDevice::IsStreamSilent() {
    // A negative time means that nothing has been noted since the reset, which counts as silent.
    // Otherwise the limit follows the rate: at 5 places a second the period handed to
    // StreamClockSilenceMs is 200 ms.
    const double last = m_Stream.GetQuietSinceMs();
    return last < 0.0 ||
           StreamNowMs() - last > StreamClockSilenceMs(1000.0 / GetOrvexDADRate(m_Stream.GetRateMode()));
}

void COrvexDADDevice::DeliverStreamPacket(const OrvexDADStreamPacket& packet, double nowMs) {
    // Held through both callbacks and NoteSilence, so a flush from the closing thread cannot write
    // between a gap and the value after it. The mutex is not recursive: nothing called from here
    // may deliver or flush again.
    std::lock_guard<std::mutex> lock(m_PlacesLock);
    // Set anew for each packet, because the rate mode can change while the stream runs.
    m_Places.Clock().SetPeriodMs(1000.0 / GetOrvexDADRate(m_Stream.GetRateMode()));
    NoteSilence(m_Places.Take(
        nowMs, packet, [this](unsigned places) { WriteGaps(places); },
        [this](const OrvexDADStreamPacket& place) { WritePlace(place); }));
}

void COrvexDADDevice::FlushStreamPlaces() {
    std::lock_guard<std::mutex> lock(m_PlacesLock);
    // The period is not set here, so the flush works with the one the last delivery left in the
    // clock.
    NoteSilence(m_Places.Flush([this](unsigned places) { WriteGaps(places); },
                               [this](const OrvexDADStreamPacket& place) { WritePlace(place); }));
}

void COrvexDADDevice::NoteSilence(const StreamClockStep& step) {
    // A slow pace is told once when it begins (again after the stream kept
    // its rate), not at each line.
    const double paceMs = m_Places.Clock().GetPaceMs(), periodMs = m_Places.Clock().GetPeriodMs();
    if (step.PaceGaps > 0) {
        m_nPaceGaps += step.PaceGaps;
        if (!m_bSlowPaceTold) {
            m_bSlowPaceTold = true;
            CString text;
            text.Format(LoadDeviceString(IDS_ORVEXDAD_SLOW_PACE), static_cast<unsigned>(std::lround(paceMs)),
                        static_cast<unsigned>(std::lround(periodMs)));
            ReportDeviceError(kSeverityWarning, IDS_ORVEXDAD_SLOW_PACE, text);
        }
    } else if (paceMs <= periodMs) {
        // Rearms the warning only when the pace is back within the period. At a pace of 250 ms
        // against a period of 200 ms, a step without pace gaps leaves the flag set, so the same
        // slow stretch is not told twice.
        m_bSlowPaceTold = false;
    }
    // Gaps() includes the pace gaps, which were counted above. With 5 gaps of which 2 are due to
    // pace, 3 are counted and reported as silence.
    const unsigned places = step.Gaps() - step.PaceGaps;
    if (places == 0) return;
    m_nSilenceGaps += places;
    CString text;
    text.Format(LoadDeviceString(IDS_ORVEXDAD_SILENCE_GAP), places);
    ReportDeviceError(kSeverityWarning, IDS_ORVEXDAD_SILENCE_GAP, text);
}

void COrvexDADDevice::WritePlace(const OrvexDADStreamPacket& packet) {
    // A dropped line still takes up its place in time; skipping it would move every later value
    // one place forward.
    if (packet.gap) {
        WriteGaps(1);
        return;
    }
    // The channels as the station numbers them, up to the first missing or
    // disabled one; the last one of the line announces it.
    std::vector<COrvexDAD_Detector*> channels;
    for (long i = 0; i < ChannelCount(ORVEXDAD_CLSID_DETECTOR); ++i) {
        auto* detector = dynamic_cast<COrvexDAD_Detector*>(GetSubDevice(i, ORVEXDAD_CLSID_DETECTOR));
        if (!detector || !detector->IsEnabled()) break;
        channels.push_back(detector);
    }
    auto* pda = dynamic_cast<COrvexDAD_PDADetector*>(GetSubDevice(0, ORVEXDAD_CLSID_PDADETECTOR));
    // The second argument is true for just one channel, and only without a spectral channel: of
    // four channels, the one with i = 3. With a spectral channel all get false, and the spectrum
    // written after them completes the line.
    for (size_t i = 0; i < channels.size(); ++i)
        channels[i]->TakeValue(GetChannelValue(packet.scan, channels[i]->GetWavelength()),
                               !pda && i + 1 == channels.size());
    if (pda) pda->WriteSpectrum(packet.scan);
}

CString COrvexDADDevice::GetSerialText() {
    CString serial;
    if (!IsFreshReadNeeded()) {
        CSingleLock lock(&m_Lock, TRUE);
        if (COrvexDADROConfig* ro = GetROConfig()) serial = ro->GetSerialNumber();
        return serial;
    }
    // The instrument is read only if the line opens and it has not been identified yet. m_Lock is
    // not taken around this, only around fetching the stored number afterwards.
    if (OpenForRead() != 0 && (m_bIdentified.load() || LoadROConfig(m_pROConfig))) {
        CSingleLock lock(&m_Lock, TRUE);
        if (COrvexDADROConfig* ro = GetROConfig()) serial = ro->GetSerialNumber();
        if (serial.IsEmpty()) serial = LoadDeviceString(IDS_ORVEXDAD_SERIAL_ERROR);
    } else {
        serial = LoadDeviceString(IDS_ORVEXDAD_SERIAL_ERROR);
    }
    // Reached after a failed open or read as well, so each OpenForRead here is paired with a
    // close.
    CloseForRead(0);
    return serial;
}

bool COrvexDADDevice::GetInfoText(CSubDevice* sub, int kind, CString& text) {
    switch (kind) {
        case 0:
        case 1:
        case 2: {
            // The channel's title names the instrument it belongs to.
            const CString name = sub ? sub->GetName() : CString();
            if (name.IsEmpty()) return CIndivisibleDevice::GetInfoText(sub, kind, text);
            text = TitleWithSerialNumber(name, GetSerialText());
            return true;
        }
        case 14:
        case 15:
            text = GetSerialText();
            return true;
        case 16:
            text = LoadDeviceString(IDS_ORVEXDAD_NAME) + L" DID";
            return true;
        case 118: {
            CString name;
            {
                // The block ends the lock before GetSerialText is called, which may open the line
                // and wait for the instrument.
                CSingleLock lock(&m_Lock, TRUE);
                COrvexDADROConfig* ro = GetROConfig();
                name = ro && GetRWConfig() ? COrvexDADRWConfig::GetModelName(ro->GetMachineType())
                                           : LoadDeviceString(IDS_ORVEXDAD_NAME);
            }
            CString serialPart, channelPart, disabledPart;
            const CString serial = GetSerialText();
            // Parts that do not apply stay empty and still fill their position in the final
            // format, which takes four strings.
            if (!serial.IsEmpty()) serialPart.Format(LoadDeviceString(IDS_ORVEXDAD_INFO_SERIAL), serial.GetString());
            if (sub) {
                // Channel numbers start at 0 internally and at 1 in the text, so channel 0 is
                // shown as 1.
                channelPart.Format(LoadDeviceString(IDS_ORVEXDAD_INFO_CHANNEL),
                                   static_cast<int>(sub->GetChannelNo() + 1));
                if (!sub->IsEnabled()) disabledPart = LoadDeviceString(IDS_ORVEXDAD_INFO_DISABLED);
            }
            text.Format(LoadDeviceString(IDS_ORVEXDAD_INFO_FORMAT), name.GetString(), serialPart.GetString(),
                        channelPart.GetString(), disabledPart.GetString());
            return true;
        }
        case 10021:
        case 10037:
            return false;
        default:
            return CIndivisibleDevice::GetInfoText(sub, kind, text);
    }
}
