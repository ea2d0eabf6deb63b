// CTavraProtocol: the device information report - the service view of the
// instrument from its status record, its configuration, and three sections
// read from it at the time of the call (calibration, boards, network).
#include <cstring>

#include "BitMaskList.h"
#include "TavraBytes.h"
#include "TavraDevice.h"
#include "TavraFormat.h"
#include "TavraProtocol.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "TavraTexts.h"
#include "kvobase.h"
#include "reports_ids.h"

namespace {

using namespace tavra_bytes;

// Builds the service report in two stages. Status bytes and read-only configuration are first
// copied under their locks and formatted from the copies; then calibration, boards and network
// data are requested from the instrument during the call. Each of these sections has one method
// that reads the bytes and another that turns a byte buffer into lines and needs no instrument. A
// section that cannot be read leaves its heading without lines and does not fail the report.
constexpr int TAVRA_NET_INFO_SIZE = 32;
// The calibration fields fill this size exactly: the last text starts at byte 108 and is 20 bytes
// long.
constexpr int TAVRA_CALIBRATION_SIZE = 128;
// The instrument refuses an information record past its last board; a
// device that never does must not keep the report reading.
constexpr WORD TAVRA_MAX_BOARDS = 64;

// Dividing by a double keeps the fraction: 5400 seconds give 1.5 hours.
double Hours(DWORD seconds) { return seconds / 3600.0; }

// Codes of 6 and above share the text of code 5, so an unexpected byte cannot index past the
// table.
LPCTSTR LampStatusText(BYTE code) {
    static const LPCTSTR texts[] = {L"Off", L"On", L"Init", L"Deinit", L"Unstable", L"Unknown"};
    return code < 6 ? texts[code] : L"Unknown";
}

// The fallback is used when the loaded text is empty, so the report line still has a value.
CString ModuleText(UINT id, LPCTSTR fallback) {
    CString text = LoadModuleString(id);
    return text.IsEmpty() ? CString(fallback) : text;
}

// Formats and appends one line.
template <class... A>
void Line(DeviceInfoReport* report, LPCTSTR name, LPCTSTR format, const A&... args) {
    // The arguments go to a printf-style Format, so each must have the type its specifier expects,
    // such as a DWORD for %u or a double for %lf.
    CString value;
    value.Format(format, args...);
    report->m_Items.Add(name, value);
}

// The status header and the eight pages as the device last received them.
struct StatusCopy {
    // Both arrays must keep the sizes of the record's own, because the copy is made with the size
    // of these.
    BYTE header[TAVRA_STATUS_HEADER_SIZE];
    BYTE pages[TAVRA_STATUS_PAGES][TAVRA_STATUS_PAGE_SIZE];
};

// What the report shows of the read-only configuration.
struct IdentityCopy {
    // These are copies, so the lines can be formatted after the device lock is released.
    CString model, userSpec, advSpec;
    CTavraCapabilities capabilities;
};

// Formats the copied header and pages by fixed byte offsets. Header fields come from `h`, times
// and lamp hours mostly from page 0, and fans, menu and chip data from page 1.
void AddStatusLines(DeviceInfoReport* r, const StatusCopy& s, CTavraDevice* device, const IdentityCopy& ro) {
    const BYTE* h = s.header;
    const BYTE* p0 = s.pages[0];
    const BYTE* p1 = s.pages[1];
    r->m_Items.AddHeader(L"Parameters");
    r->m_Items.Add(L"Model", ro.model);
    r->m_Items.Add(L"Status", GetDeviceStateText(h[TAVRA_SH_STATE]));
    r->m_Items.Add(L"Previous status", GetDeviceStateText(h[TAVRA_SH_PREV_STATE]));
    // Errors and warnings are asked of the device now, not taken from the copy, so they can be
    // newer than the state shown above them.
    r->m_Items.Add(L"Errors", FormatBitMaskList(device->GetActiveErrors(), -1));
    r->m_Items.Add(L"Warnings", FormatBitMaskList(device->GetActiveWarnings(), -1));
    Line(r, L"Flags", L"0x%08X", DWordAt(h + 32));
    Line(r, L"Events", L"0x%08X", DWordAt(h + 28));
    Line(r, L"Dig. inputs", L"0x%02X", h[TAVRA_SH_INPUTS]);
    // Only bit 0 of the output byte decides the text; other bits are ignored.
    r->m_Items.Add(L"Dig. output", (h[TAVRA_SH_OUTPUT] & 1) ? ModuleText(IDS_TAVRA_ACO_CLOSE, L"ACO Close")
                                                            : ModuleText(IDS_TAVRA_ACO_OPEN, L"ACO Open"));
    // Byte 24 is the seventh four-byte real of page 2, the entry skipped in the power table below.
    Line(r, L"Analog input", L"%.2g V", static_cast<double>(FloatAt(s.pages[2] + 24)));
    r->m_Items.Add(L"User specification", ro.userSpec);
    r->m_Items.Add(L"Adv. specification", ro.advSpec);
    Line(r, L"Subs. control", L"%X", DWordAt(h + 8));

    r->m_Items.AddHeader(L"Time Info");
    // The year byte counts from 2000: 24 is shown as 2024.
    Line(r, L"RTC date", L"%u.%u.%u", p0[3], p0[4], p0[5] + 2000u);
    // The time is stored with the seconds first: bytes 5, 30, 14 are shown as 14:30:05.
    Line(r, L"RTC time", L"%u:%02u:%02u", p0[2], p0[1], p0[0]);
    Line(r, L"Age time", L"%.3lf h", Hours(DWordAt(p0 + 20)));
    Line(r, L"Run time", L"%.3lf h", Hours(DWordAt(p0 + 8)));

    r->m_Items.AddHeader(L"Lamps Info");
    r->m_Items.Add(L"D2 lamp status", LampStatusText(h[TAVRA_SH_D2_LAMP]));
    r->m_Items.Add(L"W lamp status", LampStatusText(h[TAVRA_SH_W_LAMP]));
    Line(r, L"D2 lamp run time", L"%.3lf h", Hours(DWordAt(p0 + 12)));
    Line(r, L"W lamp run time", L"%.3lf h", Hours(DWordAt(p0 + 16)));
    Line(r, L"D2 lamp age time", L"%.3lf h", Hours(DWordAt(p0 + 24)));
    Line(r, L"W lamp age time", L"%.4g h", Hours(DWordAt(p0 + 28)));
    Line(r, L"D2 lamp chip", L"%.3lf h, spoff=%u, ignit=%u", Hours(DWordAt(p1)), p1[4], p1[5]);

    // Pages 2 to 5 hold eight reals each; the seventh of page 2 is the
    // analog input, shown above.
    enum Kind { V, V4, A, C, SKIP };
    // The position in the table is the address: row r, column k is the real at byte 4 * k of page
    // 2 + r. Tcell, in row 1 and column 2, is read from page 3, byte 8. Removing an entry would
    // shift the names after it, so unused places are marked SKIP.
    const struct {
        LPCTSTR name;
        Kind kind;
    } power[4][8] = {
        {{L"Vdd_+5.0", V}, {L"Vana_-2.4", V}, {L"Vana_+4.2", V}, {L"Vana_+10", V}, {L"Vps_+30", V},
         {L"Vref_+1.21", V}, {nullptr, SKIP}, {L"Vitf_+5V", V}},
        {{L"Vmct_+5V", V}, {L"Icell", A}, {L"Tcell", C}, {L"Tlamp", C}, {L"Tambi", C}, {L"Tmcu", C},
         {L"Vleak_samp", V}, {L"Tleak_ref", C}},
        {{L"Vana_ps_+12", V4}, {L"Vana_ps_-12", V}, {L"Vana_ps_+5", V}, {L"Vd2_heat", V}, {L"Vd2_anode", V4},
         {L"Vtg_pwr", V4}, {L"Vmain_fan", V}, {L"Id2_anode", A}},
        {{L"Itg_pwr", A}, {L"Imain_fan", A}, {nullptr, SKIP}, {nullptr, SKIP}, {nullptr, SKIP}, {nullptr, SKIP},
         {nullptr, SKIP}, {nullptr, SKIP}},
    };
    // Indexed by Kind, so both lists must keep the same order. SKIP has no format here and has to
    // be filtered out before the lookup.
    static const LPCTSTR formats[] = {L"%.3lf V", L"%.4g V", L"%.3lf A", L"%.1lf \u00B0C"};
    r->m_Items.AddHeader(L"Power Info");
    for (int page = 0; page < 4; ++page)
        for (int k = 0; k < 8; ++k)
            if (power[page][k].kind != SKIP)
                Line(r, power[page][k].name, formats[power[page][k].kind],
                     static_cast<double>(FloatAt(s.pages[2 + page] + 4 * k)));
    // The fan speeds are four words in a row on page 1, at bytes 12, 14, 16 and 18.
    for (int fan = 0; fan < 4; ++fan) {
        CString name;
        name.Format(L"Fan%d", fan + 1);
        Line(r, name, L"%u RPM", WordAt(p1 + 12 + 2 * fan));
    }

    r->m_Items.AddHeader(L"Intensity Info");
    for (int k = 0; k < 8; ++k) {
        CString name;
        name.Format(L"Sample/reference %c", L'A' + k);
        // Page 7 holds the sample values and page 6 the reference values, so the higher page is
        // printed first. The eight reals of each page are lettered A to H.
        Line(r, name, L"%.2lf %% / %.2lf %%", static_cast<double>(FloatAt(s.pages[7] + 4 * k)),
             static_cast<double>(FloatAt(s.pages[6] + 4 * k)));
    }

    r->m_Items.AddHeader(L"Other");
    Line(r, L"Menu index", L"%u", WordAt(p1 + 6));
    Line(r, L"Dip switch", L"%u", p1[8]);
}

// Shows the limits and fitted options from the copied capabilities; it asks nothing of the
// instrument or the device.
void AddLimitLines(DeviceInfoReport* r, const CTavraCapabilities& c) {
    r->m_Items.AddHeader(L"Limits Info");
    // The table converts each limit to DWORD, which matches the %u in every format, so one loop
    // can print them all.
    const struct {
        LPCTSTR name;
        DWORD value;
        LPCTSTR format;
    } limits[] = {
        {L"WLmin_sam_c", c.WLmin_sam_c, L"%u nm"}, {L"WLmax_sam_c", c.WLmax_sam_c, L"%u nm"},
        {L"WLmin_ref_c", c.WLmin_ref_c, L"%u nm"}, {L"WLmax_ref_c", c.WLmax_ref_c, L"%u nm"},
        {L"BWmin_c", c.BWmin_c, L"%u"},            {L"BWmax_sam_c", c.BWmax_sam_c, L"%u"},
        {L"BWmax_ref_c", c.BWmax_ref_c, L"%u"},    {L"WLmin_sam", c.WLmin_sam, L"%u nm"},
        {L"WLmax_sam", c.WLmax_sam, L"%u nm"},     {L"WLmin_ref", c.WLmin_ref, L"%u nm"},
        {L"WLmax_ref", c.WLmax_ref, L"%u nm"},     {L"BWmin", c.BWmin, L"%u"},
        {L"BWmax_sam", c.BWmax_sam, L"%u"},        {L"BWmax_ref", c.BWmax_ref, L"%u"},
        {L"Pix_min", c.PXmin, L"%u"},              {L"Pix_max", c.PXmax, L"%u"},
    };
    for (const auto& l : limits) Line(r, l.name, l.format, l.value);
    const struct {
        LPCTSTR name;
        bool fitted;
    } options[] = {{L"Tg_lamp", c.IsSecLamp},
                   {L"Leak_sens", c.IsLeakSensor},
                   {L"Cell_reg", c.IsCellTempReg},
                   {L"Amb_reg", c.IsAmbientTempReg},
                   {L"CCM", c.IsCommModule}};
    for (const auto& o : options) r->m_Items.Add(o.name, o.fitted ? L"installed" : L"not installed");
    static const LPCTSTR displays[] = {L"not installed", L"complete", L"without keyboard"};
    // Display codes of 3 and above are shown as unknown, which keeps the index inside the three
    // texts.
    r->m_Items.Add(L"MT", c.Display < 3 ? displays[c.Display] : L"unknown");
    r->m_Items.Add(L"Grat", c.Grating == 0 ? L"standard (1200)" : L"unknown");
    r->m_Items.Add(L"Sigp", c.SigProcess == 0 ? L"standard" : L"unknown");
    Line(r, L"TC_range", L"%u", c.TimeConstRange);
    Line(r, L"SR_range", L"%u", c.SampleRateRange);
}

}  // namespace

// The old content of the report is cleared only after all objects are known to be present, so an
// early false leaves it unchanged. From there on the result is true, even if some sections stay
// empty.
bool CTavraProtocol::BuildDeviceInfoReport(DeviceInfoReport* report) {
    CTavraROConfig* ro = GetROConfig();
    CTavraRWConfig* rw = GetRWConfig();
    CTavraDevice* device = GetTavraDevice();
    if (!ro) {
        KvoAssertFailed(L"TavraProtocol", __LINE__, L"pRO!=0");
        return false;
    }
    if (!rw) {
        KvoAssertFailed(L"TavraProtocol", __LINE__, L"pRW!=0");
        return false;
    }
    if (!device) {
        KvoAssertFailed(L"TavraProtocol", __LINE__, L"pD!=0");
        return false;
    }
    if (!report) return false;
    report->m_Items.Clear();

    StatusCopy status{};
    // Header and pages are copied in one visit to the record, so no status frame can change them
    // between the two copies, and the lock is not held during the formatting.
    device->WithAllData([&status](const TAVRA_ALL_DATA& data) {
        std::memcpy(status.header, data.StatusHeader, sizeof status.header);
        std::memcpy(status.pages, data.StatusPages, sizeof status.pages);
    });
    // The RO record is rewritten while the link identifies the instrument:
    // copy it under the device lock.
    IdentityCopy identity;
    {
        // The lock ends with this block, so it is not held here during the instrument exchanges
        // further down.
        CSingleLock lock(device->GetLock(), TRUE);
        identity = {ro->GetDeviceModelText(), ro->GetUSpec(), ro->GetASpec(), ro->m_Capabilities};
    }
    AddStatusLines(report, status, device, identity);
    AddLimitLines(report, identity.capabilities);

    report->m_Items.AddHeader(L"Calibration info");
    // The result is ignored on purpose of the flow: a failed read adds no lines and the next
    // section is still tried.
    AddCalibrationInfo(report);
    report->m_Items.AddHeader(L"Boards info");
    AddBoardsInfo(report);
    report->m_Items.AddHeader(L"Ethernet info");
    AddEthernetInfo(report);
    return true;
}

bool CTavraProtocol::AddEthernetInfo(DeviceInfoReport* report) {
    BYTE net[TAVRA_NET_INFO_SIZE] = {};
    // The report is tested first, so a null one sends no command to the instrument.
    if (!report || !Exchange(TAVRA_CMD_NET_INFO, nullptr, 0, net, sizeof net)) return false;
    return AddEthernetLines(report, net, sizeof net);
}

// The length check at the top covers every offset used below; the last byte read is 23.
bool CTavraProtocol::AddEthernetLines(DeviceInfoReport* report, const BYTE* net, int length) {
    if (!report || !net || length < TAVRA_NET_INFO_SIZE) return false;
    report->m_Items.Add(L"NetLink", net[0] ? L"Up" : L"Down");
    static const LPCTSTR modes[] = {L"Static", L"DHCP", L"AutoIP"};
    // Modes 0 to 2 have a text; any higher code is shown as not established.
    report->m_Items.Add(L"NetState", net[1] < 3 ? modes[net[1]] : L"Not establish");
    const struct {
        LPCTSTR name;
        int offset;
    } addresses[] = {{L"IP", 4}, {L"Netmask", 8}, {L"Gateway", 12}};
    for (const auto& a : addresses)
        Line(report, a.name, L"%u.%u.%u.%u", net[a.offset], net[a.offset + 1], net[a.offset + 2], net[a.offset + 3]);
    Line(report, L"MAC", L"%02X:%02X:%02X:%02X:%02X:%02X", net[16], net[17], net[18], net[19], net[20], net[21]);
    // The flags are a 16-bit word straight after the last MAC byte, widened to match the format,
    // so the first four hex digits are zeros.
    Line(report, L"Flags", L"0x%08X", static_cast<DWORD>(WordAt(net + 22)));
    return true;
}

bool CTavraProtocol::AddCalibrationInfo(DeviceInfoReport* report) {
    // The buffer is zeroed first, so bytes the exchange does not write are shown as zero and not
    // as stack content.
    BYTE cal[TAVRA_CALIBRATION_SIZE] = {};
    if (!report || !Exchange(TAVRA_CMD_CALIBRATION, nullptr, 0, cal, sizeof cal)) return false;
    return AddCalibrationLines(report, cal, sizeof cal);
}

// Decodes the record by fixed offsets: four word pairs up to byte 15, six doubles from 16, four
// floats from 64, then the identifier, a signed correction and two texts. The single length check
// covers them all, so a field added past the end needs a larger size.
bool CTavraProtocol::AddCalibrationLines(DeviceInfoReport* report, const BYTE* cal, int length) {
    if (!report || !cal || length < TAVRA_CALIBRATION_SIZE) return false;
    for (int k = 0; k < 4; ++k) {
        CString name;
        name.Format(L"Oac%d (0V/1V)", k);
        // Each channel takes four bytes, the 0 V word first: for k = 2 the words are at bytes 8
        // and 10.
        Line(report, name, L"%u / %u", WordAt(cal + 4 * k), WordAt(cal + 4 * k + 2));
    }
    const struct {
        LPCTSTR name;
        int offset;
        LPCTSTR format;
    } reals[] = {{L"Low_wl", 16, L"%g nm"}, {L"High_wl", 24, L"%g nm"}, {L"Low_pix", 32, L"%g"},
                 {L"High_pix", 40, L"%g"},  {L"Spec_ratio", 48, L"%g"}, {L"Spec_offset", 56, L"%g"}};
    for (const auto& v : reals) Line(report, v.name, v.format, DoubleAt(cal + v.offset));
    const struct {
        LPCTSTR name;
        int offset;
    } floats[] = {{L"WL_pix_cnt", 64}, {L"Abs_coef", 68}, {L"Its_cval", 72}, {L"Pix_ave_offset", 76}};
    for (const auto& v : floats) Line(report, v.name, L"%g", static_cast<double>(FloatAt(cal + v.offset)));
    Line(report, L"Cell_idf", L"%08Xh", DWordAt(cal + 80));
    // The byte is read as signed, so FB in hex is shown as -5; as a plain BYTE it would be 251.
    Line(report, L"Rtc_age_corr", L"%d", static_cast<int>(static_cast<signed char>(cal[84])));
    report->m_Items.Add(L"Dev_sn", TextAt(cal + 100, 8));
    report->m_Items.Add(L"Dev_apec", TextAt(cal + 108, 20));
    return true;
}

// Reads records from index 0 until one is refused or the limit is reached. The first failed read
// ends the list whatever its cause, and the result is true even when no board was read.
bool CTavraProtocol::AddBoardsInfo(DeviceInfoReport* report) {
    if (!report) return false;
    BYTE record[TAVRA_INFO_RECORD_SIZE];
    for (WORD index = 0; index < TAVRA_MAX_BOARDS; ++index) {
        // The buffer is reused, so it is cleared each time to keep one board's bytes from showing
        // up under the next.
        std::memset(record, 0, sizeof record);
        if (!ReadInfoRecord(index, record)) break;
        AddBoardLines(report, index, record, sizeof record);
    }
    return true;
}

// The index is added to every name, giving Name0, Rev0, FW0 and UN0 for the first board, so the
// lines of different boards stay distinct.
bool CTavraProtocol::AddBoardLines(DeviceInfoReport* report, WORD index, const BYTE* record, int length) {
    if (!report || !record || length < TAVRA_INFO_RECORD_SIZE) return false;
    CString name;
    name.Format(L"Name%d", index);
    report->m_Items.Add(name, TextAt(record, 16));
    name.Format(L"Rev%d", index);
    Line(report, name, L"%04X", WordAt(record + 50));
    const WORD version = WordAt(record + 44);
    name.Format(L"FW%d", index);
    // The version word holds the major number times 100 plus the minor: 205 is shown as 2.05, with
    // the minor padded to two digits.
    Line(report, name, L"%u.%02u", version / 100u, version % 100u);
    name.Format(L"UN%d", index);
    // This text takes bytes 16 to 43 and ends right before the version word at 44.
    report->m_Items.Add(name, TextAt(record + 16, 28));
    return true;
}
