/*
 * Represents one Tavra detector: it creates and names the subdevices from the two configurations,
 * holds the shared record of live data, and answers for the digital lines and the descriptive
 * texts. The configurations decide how many Detector, MathDetector and PDADetector channels there
 * are, and no count may exceed the records both of them hold. Two locks divide the state:
 * m_RecordLock guards the live data and the active errors and warnings, while m_Lock is taken
 * around names and configuration texts. Identification goes through the protocol, and m_bROValid
 * remembers whether it succeeded since the pipe was last opened.
 */
#include "TavraDevice.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "ControlModuleFactory.h"
#include "HiResTimer.h"
#include "SubDevice.h"
#include "SubDeviceRecords.h"
#include "TavraClassIds.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "TavraValueTexts.h"
#include "afxmt.h"
#include "kvobase.h"

namespace {

constexpr UINT IDS_MODEL_NAME = 2150;
constexpr UINT IDS_ERROR = 2536;
constexpr UINT IDS_INFO_FORMAT = 3010;
constexpr UINT IDS_INFO_SERIAL = 3011;
constexpr UINT IDS_INFO_CHANNEL = 3013;

// A module string, or `fallback` when the module's table lacks it.
CString ModuleString(UINT id, LPCTSTR fallback) {
    // A string that loads but is empty counts as missing too, so callers get the fallback instead
    // of a blank text.
    CString text;
    if (!text.LoadString(id) || text.IsEmpty()) text = fallback;
    return text;
}

}  // namespace

CTavraDevice::CTavraDevice() : m_Protocol(this) {}

CTavraDevice::~CTavraDevice() = default;

void CTavraDevice::ResetAllData() {
    const double now = GetHiResTimeMs();
    std::lock_guard<std::recursive_mutex> lock(m_RecordLock);
    // Everything starts from zero bytes, so the record must stay a plain structure; a member with
    // a constructor or owned memory would be broken here. The lines below set the fields whose
    // start value is not zero.
    std::memset(&m_AllData, 0, sizeof m_AllData);
    m_AllData.LastRateTime = now;
    m_AllData.ChannelRate = 10.0;
    m_AllData.SpectrumRate = 10.0;
    m_AllData.StatusHeader[TAVRA_SH_STATE] = 2;  // "Lamp is off"
    m_AllData.StatusHeader[TAVRA_SH_PREV_STATE] = 2;
    for (LONG& wavelength : m_AllData.DetectorWL) wavelength = 254;
}

void CTavraDevice::Init(long devNo) {
    // The base goes first, so the cycle time, record and firmware number set below stand whatever
    // it initialised.
    CIndivisibleDevice::Init(devNo);
    m_nCycle = 200;
    ResetAllData();
    m_nFirmware.store(TAVRA_CONFIG_FIRMWARE);
}

// Null both when there is no configuration and when it is of another class, so callers check the
// result before they use it.
CTavraRWConfig* CTavraDevice::GetRWConfig() const { return dynamic_cast<CTavraRWConfig*>(m_pRWConfig); }

CTavraROConfig* CTavraDevice::GetROConfig() const { return dynamic_cast<CTavraROConfig*>(m_pROConfig); }

// ---- subdevices ------------------------------------------------------------------------------

long CTavraDevice::GetConfiguredChannelCount(REFCLSID kind) {
    // Minus one means that the count is unknown, for a missing configuration or a foreign kind;
    // zero means that the kind is known but has no channels.
    CTavraRWConfig* rw = GetRWConfig();
    CTavraROConfig* ro = GetROConfig();
    if (!rw || !ro) return -1;
    // Never more channels than both configurations hold records for.
    auto bounded = [](long wanted, size_t rwRecords, size_t roRecords) {
        // The smaller record count is the ceiling. Wanting 8 with 8 and 6 records gives 6, and a
        // negative wish gives 0.
        const long records = static_cast<long>(rwRecords < roRecords ? rwRecords : roRecords);
        return wanted < 0 ? 0 : (wanted > records ? records : wanted);
    };
    if (IsEqualGUID(kind, TAVRA_CLSID_DETECTOR))
        return bounded(rw->m_nChannels, rw->m_Tavra_DetectorConfig.size(), ro->m_Tavra_DetectorConfig.size());
    if (IsEqualGUID(kind, TAVRA_CLSID_MATHDETECTOR))
        return bounded(rw->m_nMathChannels, rw->m_Tavra_MathDetectorConfig.size(),
                       ro->m_Tavra_MathDetectorConfig.size());
    if (IsEqualGUID(kind, TAVRA_CLSID_PDADETECTOR))
        return bounded(rw->m_bEnablePDA ? 1 : 0, rw->m_Tavra_PDADetectorConfig.size(),
                       ro->m_Tavra_PDADetectorConfig.size());
    return -1;
}

void CTavraDevice::CreateSubDevices() {
    // Creation is meant for an empty set only; a second call is reported and changes nothing, so
    // subdevices are not doubled.
    if (m_SubDeviceSet.GetCount() != 0) {
        KvoAssertFailed(__FILE__, __LINE__, "m_SubDeviceSet.GetCount() == 0");
        return;
    }
    CTavraRWConfig* pRWconfig = GetRWConfig();
    CTavraROConfig* pROconfig = GetROConfig();
    if (!pRWconfig) {
        KvoAssertFailed(__FILE__, __LINE__, "pRWconfig");
        return;
    }
    if (!pROconfig) {
        KvoAssertFailed(__FILE__, __LINE__, "pROconfig");
        return;
    }
    IControlModuleFactory* factory = GetFactory();
    if (!factory) {
        KvoAssertFailed(__FILE__, __LINE__, "pFactory");
        return;
    }

    // Creates `n` subdevices of one kind by channel number; false when a
    // channel number came out wrong (nothing further is created then). A
    // count above the records is cut to them: a subdevice must never look
    // past its configuration.
    auto createKind = [&](REFCLSID kind, long n, size_t rwRecords, size_t roRecords, const char* sizesDiffer,
                          const char* tooMany) {
        // Differing sizes are reported but do not stop the creation; the smaller one limits it.
        if (rwRecords != roRecords) KvoAssertFailed(__FILE__, __LINE__, sizesDiffer);
        const size_t records = std::min(rwRecords, roRecords);
        if (n > static_cast<long>(records)) {
            KvoAssertFailed(__FILE__, __LINE__, tooMany);
            n = static_cast<long>(records);
        }
        for (long i = 0; i < n; ++i) {
            // Channels are created in ascending order because the check below expects the n-th
            // subdevice of a kind to carry number n, counted from 0.
            CSubDevice* sub = factory->CreateSubDevice(this, kind);
            if (!sub) {
                KvoAssertFailed(__FILE__, __LINE__, "pSubDevice");
                // Getting no subdevice ends this kind only: returning true lets the && chain below
                // go on to the next kind.
                return true;
            }
            // Added before its number is checked, so a subdevice with a wrong number is in the set
            // as well and is still reached by BindSubDevices.
            m_SubDeviceSet.Add(sub);
            if (i != sub->GetChannelNo()) {
                KvoAssertFailed(__FILE__, __LINE__, "i == nChannelNo");
                return false;
            }
        }
        return true;
    };

    // Reported only. With a count of 0 the loop creates no Detector, and the other kinds still
    // follow.
    if (pRWconfig->m_nChannels <= 0) KvoAssertFailed(__FILE__, __LINE__, "n>0");
    // The && chain fixes the order Detector, MathDetector, PDADetector and stops at the first kind
    // whose numbering failed.
    const bool created =
        createKind(TAVRA_CLSID_DETECTOR, pRWconfig->m_nChannels, pRWconfig->m_Tavra_DetectorConfig.size(),
                   pROconfig->m_Tavra_DetectorConfig.size(),
                   "pRWconfig->m_Tavra_DetectorConfig.size() == pROconfig->m_Tavra_DetectorConfig.size()",
                   "n<=GetROConfig()->m_Tavra_DetectorConfig.size()") &&
        createKind(TAVRA_CLSID_MATHDETECTOR, pRWconfig->m_nMathChannels, pRWconfig->m_Tavra_MathDetectorConfig.size(),
                   pROconfig->m_Tavra_MathDetectorConfig.size(),
                   "pRWconfig->m_Tavra_MathDetectorConfig.size() == pROconfig->m_Tavra_MathDetectorConfig.size()",
                   "n<=GetROConfig()->m_Tavra_MathDetectorConfig.size()") &&
        createKind(TAVRA_CLSID_PDADETECTOR, pRWconfig->m_bEnablePDA ? 1 : 0, pRWconfig->m_Tavra_PDADetectorConfig.size(),
                   pROconfig->m_Tavra_PDADetectorConfig.size(),
                   "pRWconfig->m_Tavra_PDADetectorConfig.size() == pROconfig->m_Tavra_PDADetectorConfig.size()",
                   "n<=GetROConfig()->m_Tavra_PDADetectorConfig.size()");
    // Bound to their records however far the creation came.
    BindSubDevices();
    // After a failed numbering the pipe check and the stop of communication below are skipped.
    if (!created) return;

    if (GetPipesCount() != 0) KvoAssertFailed(__FILE__, __LINE__, "GetPipesCount() == 0");
    // Callers hold the device lock here, and starting communication takes
    // the link's lock before the device's: only a running link is stopped,
    // so a stopped one (the usual case) is never locked in that order.
    if (IsRunning()) StopCommunication();
}

void CTavraDevice::GetConfiguredKinds(std::vector<GUID>& kinds) {
    // Appends to the caller's list without clearing it. All three kinds are named even when one
    // has no channels; how many there are is for GetConfiguredChannelCount to say.
    kinds.insert(kinds.end(), {TAVRA_CLSID_DETECTOR, TAVRA_CLSID_MATHDETECTOR, TAVRA_CLSID_PDADETECTOR});
}

void CTavraDevice::BindSubDevices() {
    CSingleLock lock(&m_Lock, TRUE);
    CTavraRWConfig* rw = GetRWConfig();
    if (!rw) return;
    for (int i = 0; i < m_SubDeviceSet.GetCount(); ++i) {
        CSubDevice* sub = m_SubDeviceSet.GetAt(i);
        // The kind selects which record list is searched, so a subdevice without a class
        // identifier cannot be matched and is passed over.
        const GUID* kind = sub ? sub->GetCLSID() : nullptr;
        if (!kind) continue;
        const long channel = sub->GetChannelNo();
        CString name;
        bool found = false;
        if (IsEqualGUID(*kind, TAVRA_CLSID_DETECTOR))
            found = SubDeviceRecordName(rw->m_Tavra_DetectorConfig, channel, name);
        else if (IsEqualGUID(*kind, TAVRA_CLSID_MATHDETECTOR)) {
            // Channel 0 asks for list entry 8 and channel 1 for entry 9.
            found = SubDeviceRecordName(rw->m_Tavra_MathDetectorConfig, channel, name);
            // Its record names none by default: the channel's own text,
            // "M1" or "M2", as the instrument's lists call it.
            if (found && name.IsEmpty()) name = TavraValueText(TavraValueList::Channel, 8 + static_cast<int>(channel));
        }
        else if (IsEqualGUID(*kind, TAVRA_CLSID_PDADETECTOR))
            found = SubDeviceRecordName(rw->m_Tavra_PDADetectorConfig, channel, name);
        // Without a matching record the subdevice keeps the name it had.
        if (found) sub->SetName(name);
    }
}

// ---- connection ------------------------------------------------------------------------------

bool CTavraDevice::OpenPipe() {
    // Cleared before the pipe opens, so that an identification from an earlier connection is not
    // taken for the instrument now attached; GetSerialText then reads it again.
    m_bROValid.store(false);
    return CIndivisibleDevice::OpenPipe();
}

bool CTavraDevice::LoadROConfig(CROConfig* config) {
    // The runtime's part accepts the configuration; reading it is the
    // protocol's identification.
    const bool result = CIndivisibleDevice::LoadROConfig(config) && m_Protocol.Connect(config);
    // Only a load into the device's own configuration says something about m_pROConfig. Loading
    // into another object leaves the flag as it was, while a failed load of the own one clears it.
    if (config && config == m_pROConfig) m_bROValid.store(result);
    return result;
}

// ---- the record ------------------------------------------------------------------------------

TAVRA_ALL_DATA CTavraDevice::GetAllData() const {
    // The return value is copied before the lock is released, so the caller gets one consistent
    // state and can work on it without holding up the writers.
    std::lock_guard<std::recursive_mutex> lock(m_RecordLock);
    return m_AllData;
}

// Fills a record the caller already has, under the same lock, which avoids a temporary of this
// large structure.
void CTavraDevice::GetAllData(TAVRA_ALL_DATA& copy) const {
    std::lock_guard<std::recursive_mutex> lock(m_RecordLock);
    copy = m_AllData;
}

CBitMask64 CTavraDevice::GetActiveErrors() const {
    std::lock_guard<std::recursive_mutex> lock(m_RecordLock);
    return m_ActiveErrors;
}

CBitMask64 CTavraDevice::GetActiveWarnings() const {
    std::lock_guard<std::recursive_mutex> lock(m_RecordLock);
    return m_ActiveWarnings;
}

// Replaces the whole mask rather than adding to it; a caller that wants to keep the earlier bits
// has to include them.
void CTavraDevice::SetActiveErrors(const CBitMask64& errors) {
    std::lock_guard<std::recursive_mutex> lock(m_RecordLock);
    m_ActiveErrors = errors;
}

void CTavraDevice::SetActiveWarnings(const CBitMask64& warnings) {
    std::lock_guard<std::recursive_mutex> lock(m_RecordLock);
    m_ActiveWarnings = warnings;
}

// ---- digital inputs and outputs ----------------------------------------------------------------

bool CTavraDevice::GetInputMask(BYTE* mask) {
    if (!mask) return false;
    *mask = 3;  // inputs 0 and 1
    return true;
}

bool CTavraDevice::GetOutputMask(BYTE* mask) {
    if (!mask) return false;
    *mask = 1;  // output 0
    return true;
}

// The pointer leads into the live configuration, so callers hold m_Lock for as long as they use
// it, as ReadLineName and WriteLineName do. The indexes accepted match the masks above: inputs 0
// and 1 (mask 3), output 0 (mask 1). Any other index gives null.
CString* CTavraDevice::LineName(bool input, long index) {
    CTavraRWConfig* pConfig = GetRWConfig();
    if (!pConfig) {
        KvoAssertFailed(__FILE__, __LINE__, "pConfig");
        return nullptr;
    }
    if (input) return index == 0 || index == 1 ? &pConfig->m_strDigitalInput[index] : nullptr;
    return index == 0 ? &pConfig->m_strDigitalOutput[0] : nullptr;
}

bool CTavraDevice::ReadLineName(bool input, long index, CString& name) {
    CSingleLock lock(&m_Lock, TRUE);
    CString* stored = LineName(input, index);
    if (!stored) return false;
    // The text is copied out under the lock; name is left unchanged when the line does not exist.
    name = *stored;
    return true;
}

// A null name is stored as an empty text. False means that there is no such line or no
// configuration.
bool CTavraDevice::WriteLineName(bool input, long index, LPCTSTR name) {
    CSingleLock lock(&m_Lock, TRUE);
    CString* stored = LineName(input, index);
    if (!stored) return false;
    *stored = name ? name : _T("");
    return true;
}

bool CTavraDevice::GetOutputName(long index, CString& name) { return ReadLineName(false, index, name); }
bool CTavraDevice::SetOutputName(long index, LPCTSTR name) { return WriteLineName(false, index, name); }
bool CTavraDevice::GetInputName(long index, CString& name) { return ReadLineName(true, index, name); }
bool CTavraDevice::SetInputName(long index, LPCTSTR name) { return WriteLineName(true, index, name); }

void CTavraDevice::OnInputChanged(int index, bool state) {
    // Changes on lines outside the input mask are dropped here and notify nobody.
    if (index == 0 || index == 1) NotifyInputChanged(index, state ? 1 : 0);
}

// ---- texts -----------------------------------------------------------------------------------

void CTavraDevice::AppendFormat(CString& text, LPCTSTR separator, LPCTSTR format, ...) {
    // Formatted into a separate string first, so text is not altered while arguments that may
    // point into it are still being read. The separator is added only when there is something to
    // separate.
    CString formatted;
    va_list args;
    va_start(args, format);
    formatted.FormatV(format, args);
    va_end(args);
    if (text.IsEmpty()) {
        text = formatted;
    } else {
        text += separator;
        text += formatted;
    }
}

// Succeeds on every path: the configured title if there is one, else the module's string, else the
// built-in name.
bool CTavraDevice::GetModelName(CString& text) {
    // Asked with an empty text: a non-empty one would be taken as the
    // station handing its title in.
    CString title;
    if (GetText(nullptr, 10000, title) && !title.IsEmpty())
        text = title;
    else
        text = ModuleString(IDS_MODEL_NAME, _T("Tavra"));
    return true;
}

CString CTavraDevice::GetSerialText() {
    const CString error = ModuleString(IDS_ERROR, _T("Error"));
    // With no fresh read needed, the stored configuration answers without opening a read session:
    // the test serial number first, then the instrument's own, then the error text.
    if (!IsFreshReadNeeded()) {
        CSingleLock lock(&m_Lock, TRUE);
        CTavraRWConfig* rw = GetRWConfig();
        CTavraROConfig* ro = GetROConfig();
        if (rw && !rw->m_strTestSN.IsEmpty()) return rw->m_strTestSN;
        if (ro && !ro->m_strSerialNumber.IsEmpty()) return ro->m_strSerialNumber;
        return error;
    }
    // A failed open is closed as well, with the same argument as after a successful one.
    if (OpenForRead() == 0) {
        CloseForRead(0);
        return error;
    }
    CString serial = error;
    CTavraROConfig* ro = GetROConfig();
    // An identification that is still valid for this connection is reused; otherwise the
    // instrument is asked now. If that fails, the error text set above stays.
    if (ro && (m_bROValid.load() || LoadROConfig(ro))) {
        // Taken only for the copy, after LoadROConfig has returned, so this lock is not held here
        // during the exchange with the instrument.
        CSingleLock lock(&m_Lock, TRUE);
        serial = ro->m_strSerialNumber;
    }
    // The read session holds the device's exchanges; it ends on every path.
    CloseForRead(0);
    return serial;
}

// The kind number selects the text. Kinds not listed here go to the base class.
bool CTavraDevice::GetInfoText(CSubDevice* sub, int kind, CString& text) {
    switch (kind) {
        case 2: {
            const CString name = sub ? sub->GetName() : CString();
            // There is nothing to put the serial number behind, so the base class answers instead.
            if (name.IsEmpty()) return CIndivisibleDevice::GetInfoText(sub, kind, text);
            text = name;
            // A name "UV" with serial "123" gives "UV (SN 123)". A failed lookup returns the error
            // text, which is not empty and so appears in the brackets; only an empty stored serial
            // drops them.
            const CString serial = GetSerialText();
            if (!serial.IsEmpty()) text += _T(" (SN ") + serial + _T(")");
            return true;
        }
        case 5:
        case 6:
        case 7:
        case 10:
        case 11:
        case 12: {
            GetModelName(text);
            // The %s needs a plain character pointer, since a string object must not be passed
            // through variable arguments; hence GetString here and in the formats below.
            if (sub) AppendFormat(text, _T(" "), _T("%s"), sub->GetName().GetString());
            return true;
        }
        case 14:
        case 15:
            text = GetSerialText();
            return true;
        case 118: {
            // The inner block ends the lock before GetSerialText is called, which may open a read
            // session and talk to the instrument.
            CString device;
            {
                CSingleLock lock(&m_Lock, TRUE);
                if (CTavraROConfig* ro = GetROConfig())
                    device = ro->m_strDevName + _T("-") + ro->m_strModel;
                else
                    device = ModuleString(IDS_MODEL_NAME, _T("Tavra"));
            }
            // Both parts start empty and, in the built-in formats, bring their own leading comma,
            // so a missing one leaves no gap. Device "A-B", serial "123" and channel number 0 give
            // "A-B, SN 123, Channel 1"; channels are counted from 0 inside and from 1 in the text.
            CString serialPart, channelPart;
            const CString serial = GetSerialText();
            if (!serial.IsEmpty())
                serialPart.Format(ModuleString(IDS_INFO_SERIAL, _T(", SN %s")), serial.GetString());
            // Without a subdevice there is no channel to name.
            if (sub)
                channelPart.Format(ModuleString(IDS_INFO_CHANNEL, _T(", Channel %i")),
                                   static_cast<int>(sub->GetChannelNo() + 1));
            text.Format(ModuleString(IDS_INFO_FORMAT, _T("%s%s%s")), device.GetString(), serialPart.GetString(),
                        channelPart.GetString());
            return true;
        }
        case 10021:
        case 10037:
            // Refused outright, without asking the base class, and text stays as the caller passed
            // it.
            return false;
        default:
            return CIndivisibleDevice::GetInfoText(sub, kind, text);
    }
}
