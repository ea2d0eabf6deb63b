// The collector's device information report against a collector of the
// test's own: every section in its order with values worked out by hand from
// the scripted replies, and what a command that fails or answers short does
// to its section.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DeviceInfoReport.h"
#include "PemraROConfig.h"
#include "PemraReportProtocol.h"
#include "kvo/base/assert.h"
#include "pemra_wire_peer.h"

namespace {

using namespace pemra_wire;
using InfoLines = std::vector<std::pair<std::wstring, std::wstring>>;

// Builds the diagnostic record, with multi-byte numbers most significant byte first: 0x5D 0xC0 is
// 24000 mV and appears as 24.000 V. The highest byte written is 51, so a size below 52 would write
// past the buffer; 55 gives a record one byte short with all its values still in place.
Bytes infoDiagnostics(size_t size = 56) {
    Bytes b(size, 0);
    b[0] = 0x5D, b[1] = 0xC0;  // 24000 mV
    b[2] = 41;
    // The four sensor voltages are two-byte values from byte 8 on. The first is 0x0100 = 256 mV
    // and the fourth, ending at byte 15, is 4 mV; the two between stay 0, so a mix-up of their
    // order shows in the report.
    b[8] = 0x01;                 // 256 mV
    b[15] = 0x04;                // 4 mV
    b[20] = 0x2E, b[21] = 0xE0;  // 12000 mV
    b[23] = 250;
    b[24] = 0x02;                              // Y closed
    b[33] = 0x40, b[34] = 0x16, b[35] = 0x60;  // X: 0x401660 = 4200032 steps
    b[42] = 0x03, b[43] = 0x47;                // Y: 0x0347 = 839 steps
    b[47] = 9;
    b[50] = 0x0E, b[51] = 0x10;  // 3600 s
    return b;
}

// One reply serves the main, display and power boards and the Ethernet module, which is why the
// report repeats the same texts. Unlike the diagnostic record, its numbers have the least
// significant byte first: 0x34 0x12 is shown as 1234. The zeros after the five copied characters
// end the unit text.
Bytes infoBoard() {
    Bytes b(60, 0);
    std::memcpy(b.data() + 16, "UN-77", 5);
    b[44] = 115;  // firmware 1.15, least significant byte first
    b[50] = 0x34, b[51] = 0x12;
    return b;
}

// The MAC text fills bytes 16 to 32, so 33 is the smallest size this can build. At that size every
// address is still complete and just the closing zero is missing, so a refusal of it can come from
// the length alone.
Bytes infoEthernet(size_t size = 34) {
    Bytes b(size, 0);
    b[0] = 1;
    b[2] = 2;
    const BYTE addresses[] = {192, 168, 91, 20, 255, 255, 255, 0, 192, 168, 91, 1};
    std::memcpy(b.data() + 4, addresses, sizeof addresses);
    std::memcpy(b.data() + 16, "00:20:4A:12:34:56", 17);
    return b;
}

// Every information command answered.
void scriptWholeCollector(PemraPeer& peer) {
    // Scaled values arrive as whole numbers: 25 is shown as 2.5 ml/min, 15 as 1.5 s, 0x012C = 300
    // as 30.0 s and 12 as 1.2 ml.
    peer.replies[0x0140] = {0, 0, 0, 25};
    peer.replies[0x0142] = {0, 7};
    peer.replies[0x0144] = {0, 0, 0, 15};
    peer.replies[0x0146] = {0, 0, 0x01, 0x2C};
    peer.replies[0x0148] = {80};
    peer.replies[0x0156] = {0, 12};
    peer.replies[0x0182] = {0, 100, 0, 50, 0, 20, 0, 10};
    peer.replies[0x0184] = {4, 5, 1, 1, 2, 0, 0, 0};
    peer.replies[0x0186] = {2, 5, 8, 0};
    // Positions are signed 32-bit numbers, most significant byte first: 0xFFFFFFF6 is -10 steps.
    // The next reply gives 0x00010000 = 65536 and 0x1000 = 4096.
    peer.replies[0x0258] = {0xFF, 0xFF, 0xFF, 0xF6, 0x00, 0x00, 0x00, 0x05};
    peer.replies[0x025A] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00};
    peer.replies[0x0201] = PemraFloats({1.5f, -2.25f});
    peer.replies[0x025C] = PemraFloats({0.5f, 3.0f});
    peer.replies[0x025E] = PemraFloats({12.75f});
    peer.replies[0x0260] = PemraFloats({400.0f, 410.5f});
    peer.replies[0x0250] = PemraFloats({1.0f, 2.0f});
    peer.replies[0x0252] = PemraFloats({100.0f, 80.0f});
    peer.replies[0x0254] = PemraFloats({500.0f, 400.0f});
    peer.replies[0x0256] = PemraFloats({600.0f, 450.5f});
    peer.replies[0x02E0] = infoDiagnostics();
    // Two basic racks and one custom rack. The three rack replies queued next must keep that
    // order, since the report numbers the basic ones from 0 and the custom one from 100. Volume
    // and height are in tenths: 210 and 650 become 21ml and 65mm.
    peer.replies[0x0301] = {2, 1};
    peer.queued[0x0302] = {PemraGridRack("RK8", 6, 8, 80, 1000), PemraGridRack("RK21", 6, 6, 210, 650),
                           PemraGridRack("MINE", 4, 5, 150, 700)};
    peer.replies[0x0012] = infoBoard();
    peer.replies[0x0022] = infoEthernet();
}

// Scripts the replies on the peer, and puts on the device itself what the report takes from there:
// the last status, the error masks and the read-only configuration. Fill turns the resulting items
// into plain string pairs, so a test can compare whole lines.
class PemraInfoReportTest : public ::testing::Test {
protected:
    PemraInfoReportTest() : m_Scope(m_Module.State()) {
        // Worked values of the status section: X 1234 and Y -56 are tenths of a millimetre, giving
        // 123.4 and -5.6; 5400 s is 1.500 h; analog input 1500 is 1.5 V; rack 2 with position 3
        // reads B3. Reserved45 is what the Mode line shows.
        PEMRA_STATUS s;
        s.State = 3, s.PrevState = 1, s.Tube = 12, s.Rack = 2, s.Position = 3;
        s.X = 1234, s.Y = -56, s.Valve = 1, s.ValveFlags = 0x10, s.AnalogIn = 1500;
        s.DigIn = 0x05, s.DigOut = 0x01, s.XAxis = 2, s.YAxis = 0, s.DeviceTime = 5400;
        s.Plotter = 7, s.Reserved45 = 5;
        Device()->SetStatus(s);
        // Bits 3 and 20 are listed from the highest down, as "20,3". The empty warning mask gives
        // dashes.
        Device()->SetMasks(CBitMask64((1u << 3) | (1u << 20), 0), CBitMask64());
        auto* ro = dynamic_cast<CPemraROConfig*>(Device()->GetROConfig());
        // These two racks decide the limits in the parameters section: 6x8 + 6x6 = 48 + 36 = 84
        // tubes, and the smaller tube volume, 8 ml against 21 ml, is the maximum volume.
        ro->SetRack(0, 1);
        ro->SetRack(1, 2);
        ro->SetUSpec(L"Bench 4");
        // An empty specification still gets its line, with an empty value.
        ro->SetASpec(L"");
    }
    PemraPeer& Peer() { return m_Module.Peer(); }
    CPemraDevice* Device() { return m_Module.Device(); }
    CPemraReportProtocol Protocol() { return CPemraReportProtocol(m_Module.Device()); }

    // Each call sends the information requests again, so replies changed between two calls take
    // effect in the second.
    InfoLines Fill() {
        InfoItemList list;
        EXPECT_TRUE(Protocol().FillDeviceInfo(list));
        InfoLines lines;
        for (const InfoItem& item : list) lines.emplace_back(item.GetName().GetString(), item.GetValue().GetString());
        return lines;
    }
    // The lines from heading `from` up to the next heading.
    static InfoLines Section(const InfoLines& lines, const std::wstring& from) {
        InfoLines part;
        bool in = false;
        for (const auto& line : lines) {
            // A heading is an item without a name whose value is the title. The status lines stand
            // before the first heading and cannot be fetched this way. A heading that is absent
            // and one with no lines under it both return an empty result.
            if (line.first.empty()) {
                if (in) break;
                in = line.second == from;
                continue;
            }
            if (in) part.push_back(line);
        }
        return part;
    }

    // Must be declared before m_Scope, whose constructor takes the module's state from it. Members
    // are destroyed in reverse order, so the scope also ends while the module still exists.
    PemraWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(PemraInfoReportTest, EverySectionInOrderWithTheCollectorsValues) {
    scriptWholeCollector(Peer());
    const InfoLines expected = {
        {L"Status", StateText(3).GetString()},
        {L"Previous status", StateText(1).GetString()},
        {L"Errors", L"20,3"},
        {L"Warnings", L"---"},
        {L"Plotter state", L"7"},
        {L"Mode", L"5"},
        {L"CW valve", L"On"},
        {L"Tube position", L"12 (B3)"},
        {L"XY position", L"x=123.4 mm, y=-5.6 mm"},
        {L"Dig. inputs", L"0x05"},
        {L"Dig. output", L"0x01"},
        {L"Analog input", L"1.5 V"},
        {L"Valves", L"0x10"},
        {L"X-axis state", L"2"},
        {L"Y-axis state", L"0"},
        {L"User specification", L"Bench 4"},
        {L"Adv. specification", L""},
        {L"Device time", L"1.500 h"},
        {L"", L"Parameters"},
        {L"Rack A", L"RK8 (6x8, 8ml)"},
        {L"Rack B", L"RK21 (6x6, 21ml)"},
        {L"Max. tubes", L"84"},
        {L"Max. volume", L"8.0 ml"},
        {L"Flow", L"2.5 ml/min"},
        {L"First tube", L"7"},
        {L"Begin delay", L"1.5 s"},
        {L"End delay", L"30.0 s"},
        {L"Tube volume", L"80 %"},
        {L"Dead volume", L"1.2 ml"},
        {L"Start level", L"100 mV"},
        {L"Stop level", L"50 mV"},
        {L"Start slope", L"20 mV/min"},
        {L"Stop slope", L"10 mV/min"},
        {L"Disp. brightness", L"4 (50%)"},
        {L"Leakage use", L"As error"},
        {L"Remote keylock", L"Allow RUN/CW"},
        {L"Sound", L"Keyboard|Warnings"},
        {L"Autonext", L"Yes"},
        {L"DIn1Cfg", L"Next"},
        {L"DIn2Cfg", L"Start/restart by pulse"},
        {L"DOutCfg", L"On when DIN2 is low"},
        {L"", L"Calib Info"},
        {L"Min. position", L"x=-10 stp, y=5 stp"},
        {L"Max. position", L"x=65536 stp, y=4096 stp"},
        {L"Ref. position", L"x=1.5 mm, y=-2.25 mm"},
        {L"Home position", L"x=0.5 mm, y=3 mm"},
        {L"Rack gap", L"x=12.75 mm"},
        {L"CoefMM", L"x=400, y=410.5"},
        {L"Min. speed", L"x=1 mm/s, y=2 mm/s"},
        {L"Max. speed", L"x=100 mm/s, y=80 mm/s"},
        {L"Acceleration", L"x=500 mm/s^2, y=400 mm/s^2"},
        {L"Deceleration", L"x=600 mm/s^2, y=450.5 mm/s^2"},
        {L"", L"Diag Info"},
        {L"PS voltage", L"24.000 V"},
        {L"Temperature", L"41 \u00B0C"},
        {L"LeakSenLowSVolt", L"0.256 V"},
        {L"LeakSenHighSVolt", L"0.000 V"},
        {L"LeakSenLowRVolt", L"0.000 V"},
        {L"LeakSenHighRVolt", L"0.004 V"},
        {L"Valves voltage", L"12.000 V"},
        {L"Valves current", L"250 mA"},
        {L"OptoSwitch", L"x-open, y-close"},
        {L"StatMotorX", L"10.500 m"},  // 4200032 steps / 400 = 10500.08 mm, whole mm
        {L"StatMotorY", L"0.002 m"},   // 839 / 410.5 = 2.04 mm
        {L"StatCW", L"9"},
        {L"RunTime", L"1.000 h"},
        {L"", L"Racks Info"},
        {L"Basic Count", L"2"},
        {L"Rack 0", L"RK8 (6x8, 8ml, 100mm)"},
        {L"Rack 1", L"RK21 (6x6, 21ml, 65mm)"},
        {L"Custom Count", L"1"},
        {L"Rack 100", L"MINE (4x5, 15ml, 70mm)"},
        {L"", L"Boards info"},
        {L"MainBoardHW", L"1234"},
        {L"MainBoardFW", L"1.15"},
        {L"MainBoardUN", L"UN-77"},
        {L"DispBoardHW", L"1234"},
        {L"DispBoardFW", L"1.15"},
        {L"DispBoardUN", L"UN-77"},
        {L"PowerBoardHW", L"1234"},
        {L"PowerBoardFW", L"1.15"},
        {L"EthModuleFW", L"1.15"},
        {L"", L"Ethernet info"},
        {L"Link", L"Up"},
        {L"Conn", L"Established"},
        {L"NetState", L"AutoIP"},
        {L"IP", L"192.168.91.20"},
        {L"Netmask", L"255.255.255.0"},
        {L"Gateway", L"192.168.91.1"},
        {L"MAC", L"00:20:4A:12:34:56"},
    };
    const InfoLines lines = Fill();
    // Stops the test on a length mismatch, since the loop below indexes both lists by the same
    // counter.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
    // The report asks no status: it shows what the last poll stored.
    for (const PemraSeenRequest& r : Peer().seen) EXPECT_NE(r.code, 0x0100);

    // The report's document carries the lines.
    DeviceInfoReport report(L"Pemra96-QX7", L"SN1", L"1.15", L"TCP", L"KvoVakuPemra");
    ASSERT_TRUE(Protocol().BuildDeviceInfoReport(&report));
    const CString rtf = report.ToRtf(nullptr);
    EXPECT_NE(rtf.Find(L"Tube position"), -1);
    EXPECT_NE(rtf.Find(L"12 (B3)"), -1);
    EXPECT_NE(rtf.Find(L"Ethernet info"), -1);
}

// Breaks several commands in one pass, because each section treats a failure in its own way:
// parameter groups are left out, calibration and diagnostics keep their lines with dashes, and the
// Ethernet section keeps nothing but its heading.
TEST_F(PemraInfoReportTest, FailedOrShortRepliesLeaveSectionsOutOrShowDashes) {
    scriptWholeCollector(Peer());
    // One refused command drops the whole group of six lines from Flow to Dead volume, although
    // the other five commands of the group are answered.
    Peer().faults[0x0146] = PemraPeer::Fault::Refuse;  // settings: left out
    Peer().faults[0x0182] = PemraPeer::Fault::Silent;  // thresholds: left out
    Peer().replies[0x0184].pop_back();                 // panel 7 bytes: left out
    // Seven bytes cannot hold two four-byte floats. The position, rack gap and coefficient lines
    // stand or fall together, so the values already received for them are not shown either.
    Peer().replies[0x0260].resize(7);                  // calibration breaks at its last command: dashes
    Peer().replies[0x02E0] = infoDiagnostics(55);      // diagnostic record short: dashes
    Peer().replies[0x0022] = infoEthernet(33);         // Ethernet record short: no line
    const InfoLines lines = Fill();

    const InfoLines parameters = Section(lines, L"Parameters");
    // A complete section has 4 + 6 + 4 + 5 + 3 = 22 lines. Without the settings (6), thresholds
    // (4) and panel (5), 7 remain.
    ASSERT_EQ(parameters.size(), 7u);  // racks (4), then only the I/O record
    EXPECT_EQ(parameters[3].first, L"Max. volume");
    EXPECT_EQ(parameters[4].first, L"DIn1Cfg");

    const InfoLines calib = Section(lines, L"Calib Info");
    ASSERT_EQ(calib.size(), 10u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(calib[i].second, L"---") << calib[i].first.c_str();
    // The speeds and accelerations are read apart from the first six lines and keep their values.
    EXPECT_EQ(calib[6], (std::pair<std::wstring, std::wstring>{L"Min. speed", L"x=1 mm/s, y=2 mm/s"}));

    const InfoLines diag = Section(lines, L"Diag Info");
    ASSERT_EQ(diag.size(), 13u);
    for (const auto& line : diag) EXPECT_EQ(line.second, L"---") << line.first.c_str();

    // The empty section alone could also mean a missing heading, so the last line is checked to be
    // that heading.
    EXPECT_TRUE(Section(lines, L"Ethernet info").empty());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), (std::pair<std::wstring, std::wstring>{L"", L"Ethernet info"}));
}

// The travel in metres is steps divided by steps per millimetre, then by 1000. Neither 0 nor -1 is
// a usable divisor, so both axes show dashes, while the section keeps its 13 lines. A refused
// command is a different case from a bad value and gets the default coefficient instead.
TEST_F(PemraInfoReportTest, CoefficientThatCannotDivideShowsTheTravelUnknown) {
    scriptWholeCollector(Peer());
    Peer().replies[0x0260] = PemraFloats({0.0f, -1.0f});
    const InfoLines diag = Section(Fill(), L"Diag Info");
    ASSERT_EQ(diag.size(), 13u);
    EXPECT_EQ(diag[9], (std::pair<std::wstring, std::wstring>{L"StatMotorX", L"---"}));
    EXPECT_EQ(diag[10], (std::pair<std::wstring, std::wstring>{L"StatMotorY", L"---"}));

    // A collector that does not give its coefficients: 420 steps/mm.
    Peer().faults[0x0260] = PemraPeer::Fault::Refuse;
    const InfoLines fallback = Section(Fill(), L"Diag Info");
    ASSERT_EQ(fallback.size(), 13u);
    EXPECT_EQ(fallback[9], (std::pair<std::wstring, std::wstring>{L"StatMotorX", L"10.000 m"}));  // 4200032 / 420
}

// One row feeds three independent formatters: tube, rack and position go to the status lines,
// beepMask to the panel lines, and the last two bytes to the Ethernet record. The four texts are
// what each must give.
struct PemraInfoLineCase {
    const char* name;
    WORD tube;
    BYTE rack, position, beepMask, ethernetLink, addressMode;
    const wchar_t* tubeText;
    const wchar_t* sound;
    const wchar_t* link;
    const wchar_t* netState;
};

class PemraInfoLineTable : public ::testing::TestWithParam<PemraInfoLineCase> {};

// Calls the line builders directly, with no request to the peer. The list is cleared before each
// builder because the checks use fixed indexes counted from its first line.
TEST_P(PemraInfoLineTable, StatusPanelAndEthernetTexts) {
    const PemraInfoLineCase& c = GetParam();
    InfoItemList list;
    PEMRA_STATUS s;
    s.Tube = c.tube, s.Rack = c.rack, s.Position = c.position;
    AddPemraStatusLines(s, CBitMask64(), CBitMask64(), L"", L"", list);
    EXPECT_EQ(list[7].GetName(), L"Tube position");
    EXPECT_EQ(list[7].GetValue(), c.tubeText);

    list.Clear();
    PEMRA_PANEL panel;
    panel.BeepMask = c.beepMask;
    AddPemraPanelLines(panel, list);
    EXPECT_EQ(list[3].GetName(), L"Sound");
    EXPECT_EQ(list[3].GetValue(), c.sound);

    list.Clear();
    // Starts from the valid record and replaces the two bytes under test, so the length and the
    // addresses stay acceptable.
    Bytes record = infoEthernet();
    record[0] = c.ethernetLink, record[2] = c.addressMode;
    ASSERT_TRUE(AddPemraEthernetLines(record.data(), static_cast<int>(record.size()), list));
    EXPECT_EQ(list[0].GetValue(), c.link);
    EXPECT_EQ(list[2].GetValue(), c.netState);
}

// Tube 0 reads Home even with a rack and position set. Mask 0xF0 has none of the four sound flags
// and gives an empty text here, where the printed method report shows dashes. Any of the nonzero
// link values used reads Up, and address mode 9 reads DHCP just as 1 does.
INSTANTIATE_TEST_SUITE_P(
    Cases, PemraInfoLineTable,
    ::testing::Values(PemraInfoLineCase{"Home", 0, 2, 3, 0, 0, 0, L"Home", L"", L"Down", L"Static"},
                      PemraInfoLineCase{"B3", 12, 2, 3, 5, 1, 2, L"12 (B3)", L"Keyboard|Warnings", L"Up", L"AutoIP"},
                      PemraInfoLineCase{"A48AllSounds", 48, 1, 48, 0x0F, 1, 1, L"48 (A48)",
                                        L"Keyboard|Errors|Warnings|Operations", L"Up", L"DHCP"},
                      PemraInfoLineCase{"HighBitsIgnored", 1, 1, 1, 0xF0, 7, 9, L"1 (A1)", L"", L"Up", L"DHCP"}),
    [](const ::testing::TestParamInfo<PemraInfoLineCase>& info) { return std::string(info.param.name); });

// The protocol is made without a device, so it has no configuration to read. The item added
// beforehand shows that the refusal comes before the list is touched, and the empty request log
// that it comes before anything is sent.
TEST_F(PemraInfoReportTest, WithoutItsConfigurationsTheReportStaysAsItWas) {
    kvo::base::AssertCapture capture;
    InfoItemList list;
    list.Add(L"kept", L"1");
    CPemraReportProtocol orphan(nullptr);
    EXPECT_FALSE(orphan.FillDeviceInfo(list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(Peer().seen.empty());
    const std::vector<kvo::base::AssertReport> reports = capture.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].expression, L"pRO!=0");
    // The report carries the name CPemraProtocol, although the object called is a
    // CPemraReportProtocol.
    EXPECT_EQ(reports[0].source, L"CPemraProtocol");
}

}  // namespace
