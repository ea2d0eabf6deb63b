// The Tavra information report against the simulator: identity and values
// the instrument reports, the status record's fields as the report decodes
// them, the sections read at the time of the call, and instrument texts
// that hold RTF characters.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ReportFileName.h"
#include "TavraDeviceReports.h"
#include "TavraROConfig.h"
#include "kvo/base/assert.h"
#include "kvo/user/rtf.h"
#include "reports_fixture.h"

namespace tavra_reports {
namespace {

// Builds the information report from a simulated instrument and compares the names, values and
// order of its items with what was put in. Option functions describe the instruments, and the
// shared fixture has connected the device before a test body runs. Report data comes two ways:
// from the status record, which the first test writes into the device by hand, and from sections
// requested from the instrument during the build. Read turns the items into lists that can be
// compared. Further tests cover a missing device, refused or damaged replies, and the limit on
// board records.
kvo::sim::tavra::Options Instrument() {
    kvo::sim::tavra::Options o;
    // Braces and backslashes are control characters in RTF, so a text passed on unescaped would
    // vanish or change the document. The serial number below also holds a slash, which matters for
    // the file name.
    o.identity.deviceName = "Ta{v}r\\a";
    o.identity.serial = "S/N{7}\\";
    o.identity.uspec = "user {text} \\par";
    // Hundredths of a version: 215 is expected back as "2.15" for board 0.
    o.identity.firmware = 215;
    o.boards = 4;
    o.ip = {127, 0, 0, 28};
    return o;
}

// Three views of one report. The map finds a value by name but keeps one value per name and no
// order; the order list keeps repeated names and positions.
struct Lines {
    std::vector<std::wstring> headings;
    std::map<std::wstring, std::wstring> values;
    std::vector<std::wstring> order;  // names and headings as they come
};

Lines Read(const DeviceInfoReport& report) {
    Lines lines;
    for (const InfoItem& item : report.m_Items) {
        if (item.IsHeader()) {
            lines.headings.push_back(item.GetValue().GetString());
            // Exactly one entry goes into the order list per item, heading or not, so a position
            // in it is also an index into m_Items. The check of the first Flags line relies on
            // this.
            lines.order.push_back(item.GetValue().GetString());
        } else {
            // A name that comes twice overwrites the earlier value, so the map ends with the last
            // one. Flags is such a name.
            lines.values[item.GetName().GetString()] = item.GetValue().GetString();
            lines.order.push_back(item.GetName().GetString());
        }
    }
    return lines;
}

// Copies the bytes with memcpy because the target offset in a byte page need not be aligned for a
// float.
void PutFloat(BYTE* at, float value) { std::memcpy(at, &value, sizeof value); }
// Stores the lowest byte first, whatever the host's byte order: 5400 is 0x1518 and becomes 18 15
// 00 00.
void PutDWord(BYTE* at, DWORD value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

class InfoReportTest : public ReportsSimTest {
protected:
    InfoReportTest() : ReportsSimTest("127.0.0.28", Instrument()) {}
};

TEST_F(InfoReportTest, CarriesTheInstrumentsIdentityRecordAndTheSectionsReadNow) {
    // A status record as the status frames leave it.
    m_pDevice->WithAllData([](TAVRA_ALL_DATA& all) {
        // The header bytes are codes that the report turns into words: state 6 is expected as
        // "Ready", previous state 3 as "Lamps updating", D2 lamp 4 as "Unstable". The W lamp's 9
        // has no text of its own and must come out as "Unknown".
        BYTE* h = all.StatusHeader;
        h[TAVRA_SH_STATE] = 6;
        h[TAVRA_SH_PREV_STATE] = 3;
        h[TAVRA_SH_D2_LAMP] = 4;
        h[TAVRA_SH_W_LAMP] = 9;
        h[TAVRA_SH_INPUTS] = 0x02;
        h[TAVRA_SH_OUTPUT] = 0x01;
        h[8] = 1;
        h[10] = 1;
        PutDWord(h + 28, 0x12);
        PutDWord(h + 32, 0xA0000001u);
        BYTE* p0 = all.StatusPages[0];
        // Clock fields run second, minute, hour, day, month, year, with the year counted from
        // 2000. These bytes give 13:04:05 on 17.9.2018.
        p0[0] = 5, p0[1] = 4, p0[2] = 13, p0[3] = 17, p0[4] = 9, p0[5] = 18;
        PutDWord(p0 + 8, 5400);
        PutDWord(p0 + 20, 7200);
        // The W lamp's age is shown in whole hours, so the extra 900 seconds, a quarter of an
        // hour, must drop out and leave "1234 h". The run time of 5400 s keeps its decimals as
        // "1.500 h".
        PutDWord(p0 + 28, 3600 * 1234 + 900);
        BYTE* p1 = all.StatusPages[1];
        PutDWord(p1, 36000);
        p1[4] = 3, p1[5] = 11;
        // A 16-bit count, low byte first: 0x0BB8 is 3000.
        p1[12] = 0xB8, p1[13] = 0x0B;  // fan 1: 3000 RPM
        PutFloat(all.StatusPages[2] + 24, 1.75f);   // analog input
        PutFloat(all.StatusPages[3] + 8, 35.04f);   // Tcell
        PutFloat(all.StatusPages[4] + 16, 123.456f);  // Vd2_anode, 4 significant digits
        PutFloat(all.StatusPages[6] + 4, 80.5f);    // reference B
        PutFloat(all.StatusPages[7] + 4, 40.25f);   // sample B
    });
    CBitMask64 errors;
    // Set in rising order but expected as "52,3", so the report lists the highest error number
    // first.
    errors.Set(3);
    errors.Set(52);
    m_pDevice->SetActiveErrors(errors);

    DeviceInfoReport report = CreateTavraInfoReport(m_pDevice);
    // Put in before the build to prove that the builder empties the list first. Without that, a
    // second build on the same report would append to the old lines.
    report.m_Items.Add(L"stale", L"from an earlier read");
    ASSERT_TRUE(Protocol().BuildDeviceInfoReport(&report));
    const Lines lines = Read(report);

    EXPECT_EQ(lines.headings, (std::vector<std::wstring>{L"Parameters", L"Time Info", L"Lamps Info", L"Power Info",
                                                          L"Intensity Info", L"Other", L"Limits Info",
                                                          L"Calibration info", L"Boards info", L"Ethernet info"}));
    EXPECT_EQ(lines.values.count(L"stale"), 0u) << "each build starts afresh";
    // Chosen lines, not the whole report. The values up to Grat are decoded from what the device
    // already holds; those after the next remark need a working exchange with the simulator.
    const std::map<std::wstring, std::wstring> expected = {
        {L"Model", L"Ta{v}r\\a-T600"},
        {L"Status", L"Ready"},
        {L"Previous status", L"Lamps updating"},
        {L"Errors", L"52,3"},
        {L"Warnings", L"---"},
        {L"Events", L"0x00000012"},
        {L"Dig. inputs", L"0x02"},
        {L"Dig. output", L"ACO Close"},
        {L"Analog input", L"1.8 V"},
        {L"User specification", L"user {text} \\par"},
        {L"Adv. specification", L"UV-VIS 190-900 nm"},
        {L"Subs. control", L"10001"},
        {L"RTC date", L"17.9.2018"},
        {L"RTC time", L"13:04:05"},
        {L"Age time", L"2.000 h"},
        {L"Run time", L"1.500 h"},
        {L"D2 lamp status", L"Unstable"},
        {L"W lamp status", L"Unknown"},
        {L"W lamp age time", L"1234 h"},
        {L"D2 lamp chip", L"10.000 h, spoff=3, ignit=11"},
        {L"Tcell", L"35.0 \x00B0" L"C"},
        {L"Vd2_anode", L"123.5 V"},
        {L"Vdd_+5.0", L"0.000 V"},
        {L"Fan1", L"3000 RPM"},
        {L"Sample/reference B", L"40.25 % / 80.50 %"},
        {L"Menu index", L"0"},
        {L"MT", L"complete"},
        {L"Tg_lamp", L"installed"},
        {L"Grat", L"standard (1200)"},
        // read from the instrument now
        {L"Oac1 (0V/1V)", L"101 / 13101"},
        {L"Low_wl", L"190 nm"},
        {L"Spec_ratio", L"0.7127"},
        {L"WL_pix_cnt", L"1024"},
        {L"Cell_idf", L"00C0FFEEh"},
        {L"Rtc_age_corr", L"-3"},
        {L"Dev_sn", L"S/N{7}\\"},
        {L"Dev_apec", L"UV-VIS 190-900 nm"},
        {L"Name0", L"Main board"},
        {L"FW0", L"2.15"},
        {L"FW3", L"5.15"},
        {L"Rev2", L"0102"},
        {L"NetLink", L"Up"},
        {L"NetState", L"Static"},
        {L"IP", L"127.0.0.28"},
        {L"Netmask", L"255.0.0.0"},
        {L"MAC", L"02:00:5E:10:00:01"},
        {L"Flags", L"0x00000001"},  // the network's; the status word's is checked below
    };
    for (const auto& [name, value] : expected) {
        // Uses find and not operator[], which would insert an empty value for a missing name and
        // blur the difference between an absent line and an empty one.
        auto it = lines.values.find(name);
        ASSERT_NE(it, lines.values.end()) << testing::PrintToString(name);
        EXPECT_EQ(it->second, value) << testing::PrintToString(name);
    }
    // 25 power values between the heading and the fans; 4 lines per board,
    // the fifth index refused.
    const auto at = [&](const wchar_t* name) {
        return std::find(lines.order.begin(), lines.order.end(), name) - lines.order.begin();
    };
    // A distance of 26 leaves 25 lines between the heading and Fan1.
    EXPECT_EQ(at(L"Fan1") - at(L"Power Info"), 26);
    // Four boards with four lines each make 16 lines, so the next heading is 17 places on.
    EXPECT_EQ(at(L"Ethernet info") - at(L"Boards info"), 17);
    EXPECT_EQ(lines.order.back(), L"Flags");
    // Flags occurs twice: find returns the first, from the status word, while the map above holds
    // the last, from the network section.
    EXPECT_EQ(std::wstring(report.m_Items[static_cast<size_t>(at(L"Flags"))].GetValue().GetString()), L"0xA0000001");
    // Four boards answered and a fifth request was refused, which is how the loop learns that
    // there are no more.
    EXPECT_EQ(m_Sim.count(kvo::sim::tavra::kReadInfoRecord), 5u);
}

TEST_F(InfoReportTest, TheDocumentShowsInstrumentTextsLiterallyAndTheSaveNameHasNoPath) {
    DeviceInfoReport report = CreateTavraInfoReport(m_pDevice);
    ASSERT_TRUE(Protocol().BuildDeviceInfoReport(&report));
    EXPECT_EQ(std::wstring(report.GetDeviceName().GetString()), L"Ta{v}r\\a-T600");
    EXPECT_EQ(std::wstring(report.GetSerialNumber().GetString()), L"S/N{7}\\");
    EXPECT_EQ(std::wstring(report.GetDriver().GetString()), L"KvoVakuTavra v2.6.0.0");
    // Goes through the whole output path: RTF is made, narrowed to ANSI and parsed back into plain
    // text. The braces and backslashes survive only if they were escaped on the way out.
    const std::wstring shown = kvo::user::rtfToText(kvo::win::toAnsi(report.ToRtf(nullptr).GetString()));
    for (const wchar_t* part : {L"Device Name:\tTa{v}r\\a-T600\r\n", L"Serial Number:\tS/N{7}\\\r\n",
                                L"User specification: \tuser {text} \\par \r\n", L"Model: \tTa{v}r\\a-T600 \r\n",
                                L"\r\n\r\nEthernet info\r\nNetLink: \tUp \r\n"})
        EXPECT_NE(shown.find(part), std::wstring::npos) << testing::PrintToString(std::wstring(part));
    // Both the device name and the serial number contain path separators here, so neither may
    // reach the file name unchanged, or it would point into another folder.
    const CString name = MakeReportFileName(report.GetDeviceName(), report.GetSerialNumber(), L"info", CTime(0));
    EXPECT_EQ(name.Find(L'/'), -1);
    EXPECT_EQ(name.Find(L'\\'), -1);
}

// The fixture's device stays connected, but this protocol object is made without one. The build
// must stop at the configuration check, before it empties the list, so the item added beforehand
// survives.
TEST_F(InfoReportTest, WithoutDeviceTheMissingConfigurationIsReportedAndTheReportLeftAlone) {
    DeviceInfoReport report = CreateTavraInfoReport(nullptr);
    report.m_Items.Add(L"kept", L"1");
    CTavraProtocol detached(nullptr);
    kvo::base::AssertCapture capture;
    EXPECT_FALSE(detached.BuildDeviceInfoReport(&report));
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"pRO!=0");
    ASSERT_EQ(report.m_Items.size(), 1u);
    EXPECT_EQ(m_Sim.count(kvo::sim::tavra::kReadCalibration), 0u) << "nothing was asked";
}

// One board and no network module, so both sections meet a refusal: the boards at index 1, the
// network at once.
kvo::sim::tavra::Options BareInstrument() {
    kvo::sim::tavra::Options o;
    o.ethernet = false;
    o.boards = 1;
    return o;
}

class BareInfoReportTest : public ReportsSimTest {
protected:
    BareInfoReportTest() : ReportsSimTest("127.0.0.29", BareInstrument()) {}
};

TEST_F(BareInfoReportTest, RefusedSectionsEndWithoutLinesAndTheReportStillSucceeds) {
    DeviceInfoReport report = CreateTavraInfoReport(m_pDevice);
    ASSERT_TRUE(Protocol().BuildDeviceInfoReport(&report));
    const Lines lines = Read(report);
    EXPECT_EQ(lines.order.back(), L"Ethernet info") << "no network module: the heading alone";
    const auto boards = std::find(lines.order.begin(), lines.order.end(), L"Boards info");
    // From the boards heading to the end: four lines for board 0, nothing for the refused index 1,
    // then the bare network heading.
    EXPECT_EQ(std::vector<std::wstring>(boards, lines.order.end()),
              (std::vector<std::wstring>{L"Boards info", L"Name0", L"Rev0", L"FW0", L"UN0", L"Ethernet info"}));

    // An instrument that stops answering: each section ends, none hangs.
    DamageRepliesAfter(0);
    // Reuses the report filled above. The lines of the first build must be gone, so what follows
    // the headings comes from this build alone.
    ASSERT_TRUE(Protocol().BuildDeviceInfoReport(&report));
    const Lines silent = Read(report);
    const auto calibration = std::find(silent.order.begin(), silent.order.end(), L"Calibration info");
    // With no usable reply, the three sections read from the instrument shrink to their headings,
    // yet the build still returns true.
    EXPECT_EQ(std::vector<std::wstring>(calibration, silent.order.end()),
              (std::vector<std::wstring>{L"Calibration info", L"Boards info", L"Ethernet info"}));
}

}  // namespace
}  // namespace tavra_reports

namespace tavra_reports {
namespace {

kvo::sim::tavra::Options ManyBoards() {
    kvo::sim::tavra::Options o;
    o.boards = 1000;  // an instrument that never refuses an index
    return o;
}

class ManyBoardsTest : public ReportsSimTest {
protected:
    ManyBoardsTest() : ReportsSimTest("127.0.0.31", ManyBoards()) {}
};

// No refusal ever ends the loop here, so its own limit must. Indexes 0 to 63 make 64 requests:
// UN63 is present and Name64 is not.
TEST_F(ManyBoardsTest, TheBoardLoopStopsAtSixtyFourRecords) {
    DeviceInfoReport report = CreateTavraInfoReport(m_pDevice);
    ASSERT_TRUE(Protocol().BuildDeviceInfoReport(&report));
    const Lines lines = Read(report);
    EXPECT_EQ(m_Sim.count(kvo::sim::tavra::kReadInfoRecord), 64u);
    EXPECT_EQ(lines.values.count(L"UN63"), 1u);
    EXPECT_EQ(lines.values.count(L"Name64"), 0u);
    EXPECT_EQ(lines.values.at(L"NetLink"), L"Up") << "the sections after it are still read";
}

}  // namespace
}  // namespace tavra_reports
