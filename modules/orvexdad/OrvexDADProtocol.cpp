/*
 * Sends the detector's commands as short ASCII lines and turns the replies into a yes or no, plus
 * decoded values where there are some. The wrappers answer at once in demo mode; otherwise they go
 * through Command, which works out the expected echo and runs the base class's transaction. The
 * spectral settings form a second layer: InitScanWindow sends them in order, SetScanWindowOrTell
 * records the outcome in the device's stream and warns the station, and RetryScanWindow repeats
 * that while a window is pending. The stream, the lamp record and the configured model belong to
 * the device and are reached through Site.
 */
#include "OrvexDADProtocol.h"

#include <functional>
#include <string>

#include "CtrlApp.h"
#include "Device.h"
#include "afxwin.h"
#include "kvobase.h"
#include "orvexdad_stream.h"

namespace {

// A spectral setting the detector did not take is a warning: the run goes
// on with spectra short of it.
constexpr long kScanWindowSeverity = 5;

// The instrument's lamp as the stream state shows it.
constexpr int kDemoStateMeasuring = 9;
constexpr int kDemoStateLampOff = 0;

}  // namespace

// Only index 1 gives 400; an unknown model, such as the -1 of a device without a configuration,
// gets the wide 800.
int GetOrvexDADMaxWavelength(int model) { return model == 1 ? 400 : 800; }

COrvexDADProtocol::COrvexDADProtocol(CDevice* device) : CAsciiLineProtocol(device, kReplyTimeout) {}

COrvexDADProtocol::~COrvexDADProtocol() = default;

// Null when the device does not offer the interface. A null `expression` makes that silent, for
// callers that can go on without the site.
IOrvexDADDeviceSite* COrvexDADProtocol::Site(const char* expression) {
    auto* site = dynamic_cast<IOrvexDADDeviceSite*>(GetDevice());
    if (!site && expression) KvoAssertFailed(__FILE__, __LINE__, expression);
    return site;
}

bool COrvexDADProtocol::Command(const std::string& request, DWORD timeoutMs, const char* success) {
    // The echo is the three letters behind the '#': "#STr\n" expects "STr". `success` replaces it
    // where the echo alone does not prove the command was carried out.
    const std::string echo = request.size() >= 4 ? request.substr(1, 3) : std::string();
    return Transact(request, success ? success : echo.c_str(), timeoutMs);
}

bool COrvexDADProtocol::SetStreaming(bool on) {
    if (IsDemoMode()) return true;
    if (!Command(on ? "#SAs\n" : "#SAu\n", kReplyTimeout)) return false;
    // The switch-on time is noted only after the echo, on the same clock that times the stream's
    // lines.
    if (on)
        if (IOrvexDADDeviceSite* site = Site(nullptr)) site->GetOrvexDADStream().NoteSwitchedOn(site->StreamNowMs());
    return true;
}

bool COrvexDADProtocol::ReadStatus(int* state, DWORD* errors) {
    if (IsDemoMode()) return true;
    if (!Command("#STr\n", kShortTimeout)) return false;
    // A status that is not whole is no status: the poll must not take a
    // damaged field for the instrument's state or its errors.
    const CAsciiLine reply = LastReply();
    // Behind the echo "STr", "0901000080" reads as state 9 and error bytes 01, 00, 00, 80, giving
    // errors 0x80000001. The bytes are unsigned so that the top one can be shifted by 24 without
    // overflowing a sign bit.
    unsigned value = 0, bytes[4] = {};
    if (!reply.ReadHex(3, 2, &value)) return false;
    for (int k = 0; k < 4; ++k)
        if (!reply.ReadHex(5 + 2 * k, 2, &bytes[k])) return false;
    if (state) *state = static_cast<int>(value);
    if (errors) *errors = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
    return true;
}

bool COrvexDADProtocol::SetLamp(bool on) {
    if (IsDemoMode()) {
        if (IOrvexDADDeviceSite* site = Site(nullptr))
            site->GetOrvexDADStream().SetState(on ? kDemoStateMeasuring : kDemoStateLampOff);
        return true;
    }
    if (!Command(on ? "#LPwT\n" : "#LPwF\n", kShortTimeout)) return false;
    // Recorded only once the instrument has echoed, so a failed command does not change the lamp
    // state that a restarted detector is judged by.
    if (IOrvexDADDeviceSite* site = Site(nullptr))
        if (COrvexDADLampRecord* lamp = site->GetLampRecord()) lamp->asked = on ? 1 : 0;
    return true;
}

bool COrvexDADProtocol::Autozero() {
    if (IsDemoMode()) return true;
    return Command("#ZRw\n", kReplyTimeout, "ZRwT");
}

bool COrvexDADProtocol::ReadText(const char* request, CString* text) {
    if (!Command(request, kReplyTimeout)) return false;
    if (text) *text = LastReply().TextFrom(3);
    return true;
}

bool COrvexDADProtocol::ReadDeviceReport(CString* text) {
    if (IsDemoMode()) return true;
    return ReadText("#CRr\n", text);
}

bool COrvexDADProtocol::SetScanWindow(int from, int to) {
    if (IsDemoMode()) return true;
    return Command(Printf("#WSwX%03dY%03d\n", from, to), kReplyTimeout);
}

bool COrvexDADProtocol::SetHalfWidth(int n) {
    if (IsDemoMode()) return true;
    return Command(Printf("#HFw%02d\n", n), kReplyTimeout);
}

bool COrvexDADProtocol::ReadScan(int kind, CScanData* scan) {
    if (IsDemoMode()) return true;
    const bool absorbance = kind == ORVEXDAD_SCAN_ABSORBANCE;
    if (!Command(absorbance ? "#SAr\n" : "#SIr\n", kScanTimeout)) return false;
    // Decoded into a local first: a reply that does not parse leaves the caller's scan as it was.
    CScanData decoded;
    const CAsciiLine reply = LastReply();
    if (!ParseScanReply(reinterpret_cast<const BYTE*>(reply.Data()), reply.Length(), kind, &decoded)) return false;
    if (scan) *scan = std::move(decoded);
    return true;
}

bool COrvexDADProtocol::InitScanWindow(CString* lost, CString* refused) {
    IOrvexDADDeviceSite* site = Site(nullptr);
    const int model = site ? site->GetConfiguredModel() : 0;
    struct Setting {
        std::string request;
        std::function<bool()> send;
    };
    const int top = GetOrvexDADMaxWavelength(model);
    // Each request text is what the messages name, without the line feed; its numbers must match
    // those in the call beside it. The model's full window comes last, so it is the last window
    // asked for.
    const Setting settings[] = {
        {Printf("#WSwX%03dY%03d", 250, 350), [&] { return SetScanWindow(250, 350); }},
        {Printf("#HFw%02d", 4), [&] { return SetHalfWidth(4); }},
        {Printf("#WSwX%03dY%03d", ORVEXDAD_WL_MIN, top), [&] { return SetScanWindow(ORVEXDAD_WL_MIN, top); }},
    };
    bool all = true, anyLost = false, anyRefused = false;
    for (const Setting& setting : settings) {
        bool taken = false;
        // A lost reply goes again; a refusal would only be refused again.
        for (int attempt = 0; attempt < kSettingAttempts; ++attempt)
            if ((taken = setting.send()) || LastRefused()) break;
        if (taken) continue;
        all = false;
        // Judged by the last attempt: no reply followed by a refusal counts as refused, three
        // times no reply as lost. Read here, before the next setting's transaction.
        const bool wasRefused = LastRefused();
        bool& named = wasRefused ? anyRefused : anyLost;
        if (CString* text = wasRefused ? refused : lost; text && !named) *text = CString(setting.request.c_str());
        named = true;
    }
    return all;
}

bool COrvexDADProtocol::RetryScanWindow() {
    IOrvexDADDeviceSite* site = Site(nullptr);
    if (!site) return false;
    // Only a window a lost reply left pending goes again: a refused setting
    // leaves nothing pending, so the poll never sends it again.
    if (!site->GetOrvexDADStream().IsScanWindowPending()) return true;
    return SetScanWindowOrTell();
}

bool COrvexDADProtocol::SetScanWindowOrTell() {
    if (IsDemoMode()) return true;
    IOrvexDADDeviceSite* site = Site(nullptr);
    CString lost, refused;
    const bool taken = InitScanWindow(&lost, &refused);
    if (!site) return lost.IsEmpty();
    COrvexDADStream& stream = site->GetOrvexDADStream();
    // The old flags are read before they are overwritten, because the warnings below depend on the
    // change.
    const bool wasPending = stream.IsScanWindowPending();
    const bool wasRefused = stream.IsScanWindowRefused();
    // The refused flag is cleared only when all three settings were taken. A round that merely
    // loses a reply keeps it, so the same refusal is not told again afterwards.
    stream.SetScanWindowPending(!lost.IsEmpty());
    if (!refused.IsEmpty())
        stream.SetScanWindowRefused(true);
    else if (taken)
        stream.SetScanWindowRefused(false);
    // The refusal's text has no place for the count of sends.
    auto tell = [&](UINT id, const CString& setting) {
        CString format, text;
        format.LoadString(AfxGetInstanceHandle(), id);
        text.Format(format, setting.GetString(), kSettingAttempts);
        GetDevice()->ReportDeviceError(kScanWindowSeverity, id, text);
    };
    if (!lost.IsEmpty() && !wasPending) tell(IDS_ORVEXDAD_WINDOW_LOST, lost);
    if (!refused.IsEmpty() && !wasRefused) tell(IDS_ORVEXDAD_WINDOW_REFUSED, refused);
    // A refusal alone still gives true, since sending again would not help.
    return lost.IsEmpty();
}
