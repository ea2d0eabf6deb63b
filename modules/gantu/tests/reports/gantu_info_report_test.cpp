// The pump's device information report against a pump of the test's own:
// every line in its order with values worked out by hand from the scripted
// replies, the firmware gates of its sections, and what a read that fails
// or answers short does to its lines and to the report's result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "GantuReportProtocol.h"
#include "GantuValueTexts.h"
#include "gantu_wire_peer.h"
#include "kvo/base/assert.h"

namespace {

using namespace gantu_wire;
using InfoLines = std::vector<std::pair<std::wstring, std::wstring>>;

// Builds the pump's replies byte by byte, lets the report protocol turn them into lines and
// compares these with a list written out by hand. The Info functions make the records,
// ScriptWholePump hands them to the peer, and kWholePumpLines holds what the whole set must yield.
// Tests of partial failures change single replies and derive their expectation from that list by
// taking lines out or cutting out a section. A changed byte in a record therefore needs its line
// in the list changed too. Values of several bytes go high byte first.
Bytes InfoStatus() {
    Bytes b(36, 0);
    // The 32 bits of bytes 0 to 3 are errors 0 to 31 and the next four bytes errors 32 to 63, so
    // the line reads 32,2,0. The warnings stay zero and show as ---.
    b[3] = 0x05;                 // errors 0 and 2
    b[7] = 0x01;                 // error 32
    // 0x05DC is 1500, in thousandths of a ml/min.
    b[18] = 0x05, b[19] = 0xDC;  // 1.5 ml/min
    // Shares are in tenths of a percent: 0x0258 is 600, thus 60 %. D is left at zero and still
    // gets its line.
    b[20] = 0x02, b[21] = 0x58;  // A 60 %
    b[22] = 0x01, b[23] = 0x2C;  // B 30 %
    b[25] = 100;                 // C 10 %
    b[28] = 0x04, b[29] = 0xD2;  // 12.34 MPa
    b[31] = 25;                  // 2.5 V
    b[32] = 0xC0;                // running
    b[33] = 0x05;
    // This byte is the digital inputs line, the next one the digital outputs line, which the
    // report lists much earlier.
    b[34] = 0x01;
    return b;
}

// The size chooses the kind of pump: 27 bytes is the least record, 40 adds the leak sensors and
// the box detection. It must not be below 27, as byte 26 is written in either case. The times are
// seconds on the wire and hours in the report: 0x8CA0 is 36000 s, shown as 10.0000 h.
Bytes InfoDeviceDiag(size_t size) {
    Bytes b(size, 0);
    b[2] = 0x8C, b[3] = 0xA0;                            // 36000 s
    b[6] = 0x15, b[7] = 0x18;                            // 5400 s
    b[9] = 0x01, b[10] = 0xE2, b[11] = 0x40;             // 123456
    b[13] = 245, b[15] = 120, b[17] = 240, b[19] = 118;  // 24.5 V, 120 mA, 24.0 V, 11.8 V
    b[20] = 0x05, b[21] = 0xDC;                          // 1500 RPM
    b[26] = 1;
    // The leak voltages count tenths of a millivolt: 0x3039 is 12345, thus 1234.5 mV, and the 7 in
    // byte 33 gives 0.7 mV.
    if (size >= 40) {
        b[28] = 0x30, b[29] = 0x39;  // 1234.5 mV
        b[30] = 0x13, b[31] = 0x88;  // 500.0 mV
        b[33] = 7;
        b[36] = 0x01, b[37] = 0xD6;  // 470 Ohm
        b[39] = 2;
    }
    return b;
}

// Pressures are signed hundredths of a MPa: 0xFFCE is -50, thus -0.5 MPa. Motor current and shaft
// speed count tenths, so 0x01C7 (455) is 45.5 % and 0x04B5 (1205) is 120.5 RPM. The filter count
// fills the last two bytes, which a shorter record may lack.
Bytes InfoPumpDiag() {
    Bytes b(22, 0);
    b[0] = 0x04, b[1] = 0xD2;  // 12.34 MPa
    b[2] = 0xFF, b[3] = 0xCE;  // -0.5 MPa
    b[5] = 10;                 // 0.1 MPa
    b[8] = 0x01, b[9] = 0xC7;  // 45.5 %
    b[10] = 0x03, b[11] = 0xE8;
    b[12] = 0x04, b[13] = 0xB5;  // 120.5 RPM
    // A full turn is 65536 steps, so 16384 * 360 / 65536 = 90 degrees.
    b[14] = 0x40;                // 16384: 90 degrees
    b[17] = 30;
    b[18] = 1;
    b[21] = 7;
    return b;
}

// Eight revolution counts come first, then the eight running times of the same parts, each a
// 16-bit value. The counts are in thousands, so 1 to 8 show as 1000 to 8000, while the times 10 to
// 80 are plain hours. The size must be at least 32.
Bytes InfoParts(size_t size) {
    Bytes b(size, 0);
    for (int i = 0; i < 8; ++i)
        b[2 * i + 1] = static_cast<BYTE>(i + 1), b[16 + 2 * i + 1] = static_cast<BYTE>(10 * (i + 1));
    // The second check valves follow behind the first sixteen values, again counts before times: 9
    // and 11 show as 9000 and 11000, 90 and 110 as hours.
    if (size >= 40) b[33] = 9, b[35] = 11, b[37] = 90, b[39] = 110;
    return b;
}

// The texts are copied without a terminator; the zeros the record was filled with end them. A name
// must therefore stay shorter than 16 characters, or it would run into the unit number. The
// firmware is a number in hundredths whose minor part is shown without a leading zero: 564 reads
// 5.64, but 103 reads 1.3. The hardware number shows as four hex digits, 0x00AB as 00AB.
Bytes InfoBoard(const char* name, const char* unit, WORD firmware, WORD hardware) {
    Bytes b(60, 0);
    std::memcpy(b.data(), name, std::strlen(name));
    std::memcpy(b.data() + 16, unit, std::strlen(unit));
    b[44] = static_cast<BYTE>(firmware >> 8), b[45] = static_cast<BYTE>(firmware);
    b[50] = static_cast<BYTE>(hardware >> 8), b[51] = static_cast<BYTE>(hardware);
    return b;
}

Bytes InfoEthernet() {
    Bytes b(34, 0);
    b[0] = 1;
    b[2] = 1;
    // Address, netmask and gateway lie one after the other, four bytes each, in bytes 4 to 15.
    const BYTE addresses[] = {192, 168, 1, 50, 255, 255, 255, 0, 192, 168, 1, 1};
    std::memcpy(b.data() + 4, addresses, sizeof addresses);
    // The MAC address is text: 17 characters from byte 16, and the record's last byte stays zero
    // behind them.
    std::memcpy(b.data() + 16, "00:20:4A:AB:CD:EF", 17);
    return b;
}

// A pump of firmware 5.64 that answers every information command.
void ScriptWholePump(GantuPeer& peer) {
    peer.replies[0x120] = InfoStatus();
    // 0x09C4 is 2500, the set flow of 2.5 ml/min in thousandths; the pressures in the next two
    // replies are hundredths of a MPa, so 150 is 1.5 MPa and 0x0FA0 is 40 MPa.
    peer.replies[0x180] = {0, 0, 0x09, 0xC4};
    peer.replies[0x182] = {0, 150};
    peer.replies[0x184] = {0, 100, 0x0F, 0xA0};
    peer.replies[0x168] = {0, 250, 0x01, 0xF4, 0, 0, 0, 0, 1, 1, 2, 1, 1, 0, 0, 0};
    // The beep flags 0x05 have bits 0 and 2 set, which give Keyboard|Warnings.
    peer.replies[0x166] = {4, 0x05, 3, 1, 2, 0};
    peer.replies[0x170] = {1, 2, 3, 7};
    // Four 32-bit volumes in thousandths of a ml, A to D: 1000, 2500, 0 and 12345 show as 1, 2.5,
    // 0 and 12.345 ml.
    peer.replies[0x1A2] = {0, 0, 0x03, 0xE8, 0, 0, 0x09, 0xC4, 0, 0, 0, 0, 0, 0, 0x30, 0x39};
    peer.replies[0x160] = {0, 0, 0x13, 0x88, 0, 250, 3};
    peer.replies[0x1AA] = InfoDeviceDiag(40);
    peer.replies[0x1AC] = InfoPumpDiag();
    peer.replies[0x1AE] = InfoParts(40);
    peer.replies[0x144] = {0x09, 0xC4, 0x04, 0xD2};
    // The flow ratio is signed and in tenths of a percent: 0xFFF1 is -15, thus -1.5 %.
    peer.replies[0x146] = {0xFF, 0xF1};
    // Two angles, then two signed pressures. 0x2000 and 0x4000 are 45 and 90 degrees on the scale
    // of 65536 to a turn; 0x1000 is 4096 and 0xF000 is -4096, shown as 22.5 and -22.5 MPa.
    peer.replies[0x148] = {0x20, 0x00, 0x40, 0x00, 0x10, 0x00, 0xF0, 0x00};
    peer.replies[0x172] = {6, 1, 0, 3, 2, 0, 0, 0};
    // Two queued boards answer requests 0 and 1, and the request for a third is refused. The queue
    // is used up by one report, so a test that builds several has to script it again or expect the
    // boards' lines to be gone.
    peer.queued[0x012] = {InfoBoard("MAIN", "SN1-B0", 564, 0x0B20), InfoBoard("DISPLAY", "UN-D", 103, 0x00AB)};
    peer.replies[0x022] = InfoEthernet();
}

// A section heading is a line with an empty name and the heading as its value. Not every value
// comes from a reply: the model, the two specifications, the components, the gradient cycles and
// the limits stem from the configurations the fixture fills in.
const InfoLines kWholePumpLines = {
    {L"", L"Parameters"},
    {L"Model", L"GANTU-4"},
    {L"Components", L"A,B,C"},
    {L"Grad. cycles", L"4"},
    {L"Set flow", L"2.5 ml/min"},
    {L"Set pressure", L"1.5 MPa"},
    {L"Low press. limit", L"1 MPa"},
    {L"High press. limit", L"40 MPa"},
    {L"Concentration A", L"60 %"},
    {L"Concentration B", L"30 %"},
    {L"Concentration C", L"10 %"},
    {L"Concentration D", L"0 %"},
    {L"Mode", L"Constant Pressure"},
    {L"Compensation", L"Learned 1 (mem)"},
    {L"Pressure unit", L"bar"},
    {L"Max. pulsation", L"2.5 MPa"},
    {L"Solvent limit use", L"As Warning"},
    {L"Solvent limit", L"500 ml"},
    {L"Auto valve closing", L"On"},
    {L"Dig. outputs", L"0x01"},
    {L"Beep mode", L"Keyboard|Warnings"},
    {L"Remote keylock", L"Unlocked"},
    {L"Display brightness", L"4 (50%)"},
    {L"Leakage use", L"As Error"},
    {L"Log level", L"Detail"},
    {L"Config AIN", L"Flow"},
    {L"Config DIN1", L"Pump"},
    {L"Config DIN2", L"Program Start"},
    {L"Config DOUT", L"Leakage"},
    {L"Solvent volume A", L"1 ml"},
    {L"Solvent volume B", L"2.5 ml"},
    {L"Solvent volume C", L"0 ml"},
    {L"Solvent volume D", L"12.345 ml"},
    {L"Purge flow", L"5 ml/min"},
    {L"Purge pressure", L"2.5 MPa"},
    {L"Purge time", L"3 min"},
    {L"Status", L"Running"},
    {L"Errors", L"32,2,0"},
    {L"Warnings", L"---"},
    {L"Dig. inputs", L"0x05"},
    {L"Analog input", L"2.5 V"},
    {L"Flow", L"1.5 ml/min"},
    {L"Pressure", L"12.34 MPa"},
    {L"User specification", L"Column 7"},
    {L"Adv. specification", L"HP"},
    {L"", L"Device Diag Info"},
    {L"DeviceTime", L"10.0000 h"},
    {L"RunTime", L"1.5000 h"},
    {L"RevCount", L"123456"},
    {L"GradHoldVolt", L"24.50 V"},
    {L"dGradHoldCurr", L"120.00 mA"},
    {L"VBusVolt", L"24.00 V"},
    {L"FanVolt", L"11.80 V"},
    {L"FanSpeed0", L"1500 RPM"},
    {L"FanSpeed1", L"0 RPM"},
    {L"IsInjValve", L"1"},
    {L"Leak0SVoltage", L"1234.5 mV"},
    {L"Leak0RVoltage", L"500.0 mV"},
    {L"Leak1SVoltage", L"0.7 mV"},
    {L"Leak1RVoltage", L"0.0 mV"},
    {L"BoxDetectRes", L"470 Ohm"},
    {L"BoxType", L"2"},
    {L"", L"Pump Diag Info"},
    {L"PressureAvrgPerRev", L"12.34 MPa"},
    {L"PressureDiffPerRev", L"-0.5 MPa"},
    {L"PressureDiffAvrgPerRev", L"0.1 MPa"},
    {L"PressureDiffMinPerRev", L"0 MPa"},
    {L"MotorCurrentAvrgPerRev", L"45.5 %"},
    {L"MotorCurrentMaxPerRev", L"100.0 %"},
    {L"ShaftRpm", L"120.5 RPM"},
    {L"ShaftAngle", L"90.0 \u00B0"},
    {L"LearningTime", L"30 s"},
    {L"IsCompensationLearning", L"1"},
    {L"PressureDiffFilterCount", L"7"},
    {L"", L"Parts Info"},
    {L"RevSealLeftPumping", L"1000"},
    {L"RevSealLeftWashing", L"2000"},
    {L"RevSealRightPumping", L"3000"},
    {L"RevSealRightWashing", L"4000"},
    {L"RevCheckValveInlet", L"5000"},
    {L"RevCheckValveOutlet", L"6000"},
    {L"RevPistonLeft", L"7000"},
    {L"RevPistonRight", L"8000"},
    {L"TimeSealLeftPumping", L"10 h"},
    {L"TimeSealLeftWashing", L"20 h"},
    {L"TimeSealRightPumping", L"30 h"},
    {L"TimeSealRightWashing", L"40 h"},
    {L"TimeCheckValveInlet", L"50 h"},
    {L"TimeCheckValveOutlet", L"60 h"},
    {L"TimePistonLeft", L"70 h"},
    {L"TimePistonRight", L"80 h"},
    {L"RevCheckValveInlet2", L"9000"},
    {L"RevCheckValveOutlet2", L"11000"},
    {L"TimeCheckValveInlet2", L"90 h"},
    {L"TimeCheckValveOutlet2", L"110 h"},
    {L"", L"Limits Info"},
    {L"MaxFlow", L"10 ml/min"},
    {L"MinPrgFlow", L"1 ml/min"},
    {L"MaxPrgFlow", L"11 ml/min"},
    {L"MaxPressure", L"40 MPa"},
    {L"MinPrgPressure", L"0.1 MPa"},
    {L"MaxPrgPressure", L"2 MPa"},
    {L"MinCompPrLimit", L"0.1 MPa"},
    {L"MaxCompPrLimit", L"5 MPa"},
    {L"", L"Calibration Info"},
    {L"PrSensorOffset", L"2.5 mV"},
    {L"PrSensorRatio", L"12.34 MPa/mV"},
    {L"FlowRatio", L"-1.5 %"},
    {L"GradAngle5", L"45 \u00B0"},
    {L"GradAngle95", L"90 \u00B0"},
    {L"GradCalibPress5", L"22.5 MPa"},
    {L"GradCalibPress95", L"-22.5 MPa"},
    {L"", L"Valve Mapping info"},
    {L"ValveCount", L"6"},
    {L"ValveA", L"1"},
    {L"ValveB", L"0"},
    {L"ValveC", L"3"},
    {L"ValveD", L"2"},
    {L"", L"Boards info"},
    {L"MainBoard", L"MAIN"},
    {L"MainBoardHW", L"0B20"},
    {L"MainBoardFW", L"5.64"},
    {L"MainBoardUN", L"SN1-B0"},
    {L"DispBoard", L"DISPLAY"},
    {L"DispBoardHW", L"00AB"},
    {L"DispBoardFW", L"1.3"},
    {L"DispBoardUN", L"UN-D"},
    {L"", L"Ethernet info"},
    {L"Link", L"On"},
    {L"Conn", L"Established"},
    {L"TcpConn", L"DHCP"},
    {L"IP", L"192.168.1.50"},
    {L"Netmask", L"255.255.255.0"},
    {L"Gateway", L"192.168.1.1"},
    {L"MAC", L"00:20:4A:AB:CD:EF"},
};

class GantuInfoReportTest : public ::testing::Test {
protected:
    GantuInfoReportTest() : m_Scope(m_Module.State()) {
        m_Module.SetFirmware(L"5.64");
        GantuTestROConfig* ro = m_Module.RO();
        ro->SetDevName(L"GANTU-4");
        ro->SetUSpec(L"Column 7");
        ro->SetASpec(L"HP");
        // The values stand in the order of the lines under Limits Info, from MaxFlow 10 to
        // MaxCompPrLimit 5.
        ro->m_Limits = {10.0, 1.0, 11.0, 40.0, 0.1, 2.0, 0.1, 5.0};
        // Three channels make the components A,B,C, yet the share and the solvent volume of D are
        // still listed.
        m_Module.RW()->m_nChannelCount = 3;
        // The stored 3 shows as 4 in the report; a stored 0 would show as Auto.
        m_Module.RW()->m_nGradCycles = 3;
        ScriptWholePump(Peer());
    }

    GantuPeer& Peer() { return m_Module.Peer(); }
    // Makes a new protocol object for each report, so nothing is carried from one build to the
    // next inside it. The lines become pairs of standard strings, which the tests can compare as a
    // whole and search.
    InfoLines Build(bool* result = nullptr) {
        CGantuReportProtocol protocol(m_Module.Channel());
        InfoItemList list;
        const bool built = protocol.BuildInfoReport(list);
        if (result) *result = built;
        InfoLines lines;
        for (const InfoItem& item : list) lines.emplace_back(item.GetName().GetString(), item.GetValue().GetString());
        return lines;
    }
    // Works on its own copy, so kWholePumpLines stays whole. Names must match exactly:
    // RevCheckValveInlet does not take RevCheckValveInlet2 with it. An empty name would remove all
    // the headings.
    static InfoLines Without(InfoLines lines, std::initializer_list<const wchar_t*> names) {
        for (const wchar_t* name : names)
            lines.erase(std::remove_if(lines.begin(), lines.end(), [name](const auto& l) { return l.first == name; }),
                        lines.end());
        return lines;
    }
    // Gives the lines of a section without either heading. If the next heading is not found, the
    // section runs to the end of the list, which is how the last one is cut out with an empty
    // heading. A section that is absent gives an empty list; stepping past its heading would leave
    // the list's range.
    static InfoLines Between(const InfoLines& lines, const wchar_t* heading, const wchar_t* next) {
        auto first = std::find(lines.begin(), lines.end(), std::make_pair(std::wstring(), std::wstring(heading)));
        auto last = std::find(first, lines.end(), std::make_pair(std::wstring(), std::wstring(next)));
        return first == lines.end() ? InfoLines{} : InfoLines(first + 1, last);
    }

    GantuWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(GantuInfoReportTest, EveryLineOfAWholePumpInItsOrder) {
    bool result = false;
    const InfoLines lines = Build(&result);
    EXPECT_TRUE(result);
    // The lengths must agree before the loop indexes both lists; comparing line by line then names
    // the one that differs.
    ASSERT_EQ(lines.size(), kWholePumpLines.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], kWholePumpLines[i]) << "line " << i;
    // The Ethernet board is not fitted: its 0x012 was refused and adds nothing.
    EXPECT_EQ(m_Module.Sent(0x012), (std::vector<Bytes>{{0}, {1}, {2}}));
}

TEST_F(GantuInfoReportTest, FirmwareGatesItsSections) {
    struct Case {
        const wchar_t* firmware;
        bool pumpDiag, valveMap, ioRead;
    };
    // Each gate is tried just below and exactly at its firmware: 2.16 brings the pump diagnostics,
    // the parts and the reading of the I/O configuration, 5.64 the valve mapping.
    for (const Case& c : {Case{L"2.15", false, false, false}, Case{L"2.16", true, false, true},
                          Case{L"5.63", true, false, true}, Case{L"5.64", true, true, true}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.firmware)));
        m_Module.SetFirmware(c.firmware);
        // The counts of requests below are meant for one report, so those of the round before have
        // to go.
        Peer().seen.clear();
        // Without this the first round alone would have the fixture's two boards to show; now the
        // board requests are refused in every round.
        Peer().queued[0x012] = {};
        const InfoLines lines = Build();
        auto has = [&lines](const wchar_t* heading) {
            return std::find(lines.begin(), lines.end(), std::make_pair(std::wstring(), std::wstring(heading))) !=
                   lines.end();
        };
        EXPECT_EQ(has(L"Pump Diag Info"), c.pumpDiag);
        EXPECT_EQ(has(L"Parts Info"), c.pumpDiag);
        EXPECT_EQ(has(L"Valve Mapping info"), c.valveMap);
        EXPECT_EQ(m_Module.Sent(0x1AC).size(), c.pumpDiag ? 1u : 0u);
        EXPECT_EQ(m_Module.Sent(0x172).size(), c.valveMap ? 1u : 0u);
        // Below 2.16 the I/O lines show the fixed modes without asking.
        EXPECT_EQ(m_Module.Sent(0x170).size(), c.ioRead ? 1u : 0u);
        const InfoLines io = {{L"Config AIN", L"Off"},
                              {L"Config DIN1", L"Off"},
                              {L"Config DIN2", L"Off"},
                              {L"Config DOUT", L"Remote (On/Off)"}};
        if (!c.ioRead) {
            // The search wants the four lines next to each other and in this order, not merely
            // somewhere in the report.
            EXPECT_NE(std::search(lines.begin(), lines.end(), io.begin(), io.end()), lines.end());
        }
    }
}

TEST_F(GantuInfoReportTest, TheResultFollowsTheStatusAndTheDiagnosticsOnly) {
    struct Case {
        const char* name;
        WORD failing;
        const wchar_t* firmware;
        bool result;
    };
    const Case cases[] = {
        {"status refused", 0x120, L"5.64", false},
        {"device diagnostics refused", 0x1AA, L"5.64", false},
        {"pump diagnostics refused", 0x1AC, L"5.64", false},
        {"parts refused", 0x1AE, L"5.64", false},
        {"pump diagnostics refused by 2.15, which is not asked", 0x1AC, L"2.15", true},
        {"calibration refused", 0x144, L"5.64", true},
        {"Ethernet refused", 0x022, L"5.64", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the reply that the round before erased, so that one command fails at a time.
        ScriptWholePump(Peer());
        m_Module.SetFirmware(c.firmware);
        Peer().replies.erase(c.failing);
        // Starts as the opposite of what is expected, so the check cannot pass on the initial
        // value.
        bool result = !c.result;
        Build(&result);
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(GantuInfoReportTest, AFailedReadLeavesItsLinesOutAndTheRestIn) {
    Peer().replies.erase(0x120);
    // The failures differ in kind on purpose: a refused request, no reply at all and a reply with
    // a wrong checksum must all cost the same, the lines of that read.
    Peer().faults[0x1AA] = GantuPeer::Fault::Silent;
    Peer().faults[0x146] = GantuPeer::Fault::BadCrc;
    Peer().replies.erase(0x022);
    const InfoLines lines = Build();
    // No line says what the unread status would have said: no zero shares,
    // no "Ready" of a cleared record.
    InfoLines expected =
        Without(kWholePumpLines, {L"Concentration A", L"Concentration B", L"Concentration C", L"Concentration D",
                                  L"Dig. outputs", L"Status", L"Errors", L"Warnings", L"Dig. inputs", L"Analog input",
                                  L"Flow", L"Pressure", L"FlowRatio"});
    // Between leaves the headings out, so they remain in the expected list: a section whose read
    // failed still shows its heading, with nothing under it.
    const InfoLines deviceDiag = Between(kWholePumpLines, L"Device Diag Info", L"Pump Diag Info");
    const InfoLines ethernet = Between(kWholePumpLines, L"Ethernet info", L"");
    for (const auto& l : deviceDiag) expected.erase(std::find(expected.begin(), expected.end(), l));
    for (const auto& l : ethernet) expected.erase(std::find(expected.begin(), expected.end(), l));
    EXPECT_EQ(lines, expected);
}

TEST_F(GantuInfoReportTest, ShortRecordsShowWhatCameAndNoMore) {
    // An older pump: the device diagnostics end before the leak sensors,
    // the parts before the second check valves, the pump diagnostics one
    // byte into the filter count, and 0x148 without its two optional values.
    Peer().replies[0x1AA] = InfoDeviceDiag(27);
    Peer().replies[0x1AE] = InfoParts(32);
    Bytes pumpDiag = InfoPumpDiag();
    // Cuts off the low byte, which holds the 7. The line must vanish rather than show a value made
    // from half a number.
    pumpDiag.resize(21);
    Peer().replies[0x1AC] = pumpDiag;
    Peer().replies[0x148] = {0x20, 0x00, 0x40, 0x00};
    bool result = false;
    const InfoLines lines = Build(&result);
    EXPECT_TRUE(result);
    const InfoLines deviceDiag = Between(lines, L"Device Diag Info", L"Pump Diag Info");
    EXPECT_EQ(deviceDiag, Without(Between(kWholePumpLines, L"Device Diag Info", L"Pump Diag Info"),
                                  {L"Leak0SVoltage", L"Leak0RVoltage", L"Leak1SVoltage", L"Leak1RVoltage",
                                   L"BoxDetectRes", L"BoxType"}));
    const InfoLines pump = Between(lines, L"Pump Diag Info", L"Parts Info");
    EXPECT_EQ(pump, Without(Between(kWholePumpLines, L"Pump Diag Info", L"Parts Info"), {L"PressureDiffFilterCount"}));
    const InfoLines parts = Between(lines, L"Parts Info", L"Limits Info");
    // Unlike the device diagnostics, the parts keep all twenty lines when the record is short: the
    // second check valves show zero, two counts and then two times.
    ASSERT_EQ(parts.size(), 20u);
    for (size_t i = 16; i < 20; ++i) EXPECT_EQ(parts[i].second, i < 18 ? L"0" : L"0 h") << parts[i].first;
    const InfoLines calibration = Between(lines, L"Calibration Info", L"Valve Mapping info");
    // The pressures missing from the shortened 0x148 reply show as zero too, and their lines stay.
    EXPECT_EQ(calibration.back(), std::make_pair(std::wstring(L"GradCalibPress95"), std::wstring(L"0 MPa")));

    // One byte below each record's least is refused as short, not read past.
    for (WORD code : {WORD(0x1AA), WORD(0x1AC), WORD(0x1AE), WORD(0x022)}) {
        SCOPED_TRACE(code);
        ScriptWholePump(Peer());
        // The least lengths end with the last required field: byte 18 of the pump diagnostics, for
        // example, is the learning flag, hence 19.
        const size_t least = code == 0x1AA ? 27 : code == 0x1AC ? 19 : code == 0x1AE ? 32 : 34;
        Peer().replies[code].resize(least - 1);
        Build(&result);
        // The Ethernet record is the one of the four that does not count for the result, so its
        // refusal leaves the result true.
        EXPECT_EQ(result, code == 0x022);
    }
}

TEST_F(GantuInfoReportTest, PumpDiagnosticPressuresShowInTheStationsUnit) {
    CGantuReportProtocol protocol(m_Module.Channel());
    // The unit is set on the protocol object, so this test cannot use Build, which makes its own.
    // The scripted -0.5 MPa becomes -5 bar.
    protocol.SetPressureUnit(CPressure::pu_bar);
    InfoItemList list;
    ASSERT_TRUE(protocol.BuildInfoReport(list));
    auto at =
        std::find_if(list.begin(), list.end(), [](const InfoItem& i) { return i.GetName() == L"PressureDiffPerRev"; });
    ASSERT_NE(at, list.end());
    EXPECT_EQ(std::wstring(at->GetValue().GetString()), L"-5 bar");
}

TEST_F(GantuInfoReportTest, WithoutItsConfigurationsTheReportIsNotBuilt) {
    // Has to be in place before the report is asked for, to collect the assertion that the absent
    // configuration raises.
    kvo::base::AssertCapture capture;
    InfoItemList list;
    // A line put in beforehand shows that the refused report neither clears the list nor adds to
    // it.
    list.Add(L"kept", L"1");
    m_Module.Device()->SetRWConfig(nullptr);
    CGantuReportProtocol protocol(m_Module.Channel());
    EXPECT_FALSE(protocol.BuildInfoReport(list));
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"pRW!=0");
    // The configuration is checked before the pump is asked anything.
    EXPECT_TRUE(Peer().seen.empty());
}

// The cases lie at the edges of the lists: 2 is the last compensation with a name and 3 shows as
// 3, 7 and 8 do the same for the digital output, and a negative value shows as its number as well.
TEST(GantuValueTextsTest, AValueWithoutANameShowsAsItsNumber) {
    struct Case {
        GantuValueList list;
        int value;
        const wchar_t* text;
    };
    const Case cases[] = {
        {GantuValueList::Compensation, 2, L"Learned 1 (mem)"}, {GantuValueList::Compensation, 3, L"3"},
        {GantuValueList::DigitalOutputMode, 7, L"Leakage"},    {GantuValueList::DigitalOutputMode, 8, L"8"},
        {GantuValueList::Brightness, 7, L"8 (100%)"},          {GantuValueList::Brightness, -1, L"-1"},
        {GantuValueList::GradientCycles, 0, L"Auto"},          {GantuValueList::KeyLock, 255, L"255"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(GantuValueText(c.list, c.value).GetString()), c.text) << c.value;
    EXPECT_EQ(std::wstring(GantuBeepFlagsText(0x0F, L"|").GetString()), L"Keyboard|Errors|Warnings|Operations");
    // Flags differ from single values here: bits without a name are dropped, so 0xF0 gives an
    // empty text and not a number.
    EXPECT_EQ(std::wstring(GantuBeepFlagsText(0xF0, L"|").GetString()), L"");
}

}  // namespace
