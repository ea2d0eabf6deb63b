// The Ulvo device information report: every service block, board and the
// Ethernet record decoded as the instrument sends them (the simulator's
// records, and scripted bytes for the corner values), the parameters from
// the method items and the status, and which failures leave out what.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DeviceInfoReport.h"
#include "kvo/base/assert.h"
#include "ulvo_reports_fixture.h"

namespace {

using namespace ulvo_reports;

// ---- decoding of the blocks, apart from the link ------------------------------------------

struct UlvoBlockCase {
    // gtest appends this name to the test name, so it must be unique within the table and made of
    // letters, digits and underscores only.
    const char* name;
    WORD code;
    // The whole length of the block's reply. The decoder refuses a shorter one, so a wrong size
    // here fails the case before its field is looked at.
    size_t size;
    size_t at;  // bytes written at this offset
    // Written as they stand on the wire, high byte first. The rest of the reply stays zero, and at
    // plus the byte count must not exceed size, because the copy is not checked.
    std::vector<BYTE> bytes;
    const wchar_t* label;
    const wchar_t* expected;
};

// Adds nothing to the gtest base: the decoder is a free function over bytes, so these cases need
// neither the module nor a simulator.
class UlvoServiceBlockDecode : public ::testing::TestWithParam<UlvoBlockCase> {};

// Plants one field in an otherwise zero reply, decodes the whole block and looks at that one line.
// An offset or width that is off by a byte therefore shows up as a wrong text.
TEST_P(UlvoServiceBlockDecode, ShowsTheFieldAsTheInstrumentMeantIt) {
    const UlvoBlockCase& c = GetParam();
    Bytes reply(c.size, 0);
    std::memcpy(reply.data() + c.at, c.bytes.data(), c.bytes.size());
    InfoItemList list;
    ASSERT_TRUE(AddUlvoServiceLines(c.code, reply.data(), static_cast<int>(reply.size()), list));
    EXPECT_EQ(UlvoLine(list, c.label), c.expected);
}

// Worked values: 0xFF06 is -250 as a signed word, in hundredths -2.50 V. 0x44242000 is the IEEE
// float 656.5. 0x1C20 is 7200 s, so 2.0000 h. 0x0181 is 385 tenths, so 38.5 degrees. The lamp name
// fills its 20 bytes without a terminating zero, and the X behind it belongs to the next field and
// must not appear. 0xFC has its two low bits clear and still reads Short, so the upper six bits do
// not count. Codes outside a table give a fallback text and keep the line.
INSTANTIATE_TEST_SUITE_P(
    Corners, UlvoServiceBlockDecode,
    ::testing::Values(
        UlvoBlockCase{"NegativeVoltage", 0x0140, 28, 0, {0xFF, 0x06}, L"Vps", L"-2.50 V"},
        UlvoBlockCase{"CurrentSigned", 0x0140, 28, 26, {0xFF, 0xFF}, L"Ifa", L"-1 mA"},
        UlvoBlockCase{"StepsUnsigned32", 0x0142, 40, 4, {0xFF, 0xFF, 0xFF, 0xFF}, L"Steps_max", L"4294967295"},
        UlvoBlockCase{"RealFloat", 0x0142, 40, 36, {0x44, 0x24, 0x20, 0x00}, L"Real_656", L"656.500000"},
        UlvoBlockCase{"DriverFault", 0x0144, 16, 8, {0x85}, L"MF_stat", L"Driver Fault"},
        UlvoBlockCase{"GuardStop", 0x0144, 16, 9, {0x02}, L"MW_stat", L"Guard Stop"},
        UlvoBlockCase{"PhotoShortLowBits", 0x0144, 16, 14, {0xFC}, L"Phit3_stat", L"Short"},
        UlvoBlockCase{"LampHours", 0x0146, 72, 60, {0x00, 0x00, 0x1C, 0x20}, L"D2_sec", L"2.0000 h"},
        UlvoBlockCase{
            "LampNameFillsField",
            0x0146,
            72,
            20,
            {'W', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'X'},
            L"W_name",
            L"W123456789ABCDEFGHIJ"},
        UlvoBlockCase{"Temperature", 0x0148, 6, 0, {0x01, 0x81}, L"Temp", L"38.5 \u00B0C"},
        UlvoBlockCase{"GainCode3", 0x014A, 16, 13, {0x10}, L"Dac_gain", L"3x"},
        UlvoBlockCase{"GainCodeUnknown", 0x014A, 16, 13, {0x20}, L"Dac_gain", L"0x"},
        UlvoBlockCase{"Leds", 0x014A, 16, 12, {0x0A}, L"SLeds", L"0Ah"},
        UlvoBlockCase{"AbsBackground", 0x014C, 28, 24, {0xBF, 0x80, 0x00, 0x00}, L"Abs_bcg", L"-1.000000"},
        UlvoBlockCase{"CellKnown", 0x014D, 8, 0, {4}, L"Cell_ID", L"PC0.1"},
        UlvoBlockCase{"CellBeyondTable", 0x014D, 8, 0, {15}, L"Cell_ID", L"Other"}),
    [](const ::testing::TestParamInfo<UlvoBlockCase>& info) { return std::string(info.param.name); });

// The decoders answer false and leave the list untouched, so a caller can go on with the same list
// after a refused reply.
TEST(UlvoServiceBlockDecodeBounds, AShortReplyOrAnUnknownBlockAddsNothing) {
    for (const ULVO_SERVICE_BLOCK& block : UlvoServiceBlocks()) {
        // One byte too few is the nearest length that must be refused. The filler is non-zero, so
        // fields decoded by mistake would not look like an empty reply.
        Bytes reply(block.length - 1u, 0x11);
        InfoItemList list;
        EXPECT_FALSE(AddUlvoServiceLines(block.code, reply.data(), static_cast<int>(reply.size()), list))
            << std::hex << block.code;
        EXPECT_TRUE(list.empty());
    }
    Bytes reply(100, 0);
    InfoItemList list;
    // 100 bytes are more than any block size in the cases above, so the refusal comes from the
    // unknown code and not from the length.
    EXPECT_FALSE(AddUlvoServiceLines(0x0141, reply.data(), 100, list));
    // The boards and the Ethernet record have their own decoders with their own length limits,
    // each tried here with one byte less than its size.
    EXPECT_FALSE(AddUlvoBoardLines(0, reply.data(), ULVO_BOARD_SIZE - 1, list));
    EXPECT_FALSE(AddUlvoEthernetLines(reply.data(), ULVO_ETHERNET_SIZE - 1, list));
    EXPECT_TRUE(list.empty());
}

// Unlike the service blocks, a board record carries its words low byte first. The first argument
// picks the board, which decides the label prefix and how many lines are added.
TEST(UlvoBoardLines, FirmwareUnpaddedAndNumbersLeastSignificantByteFirst) {
    Bytes reply(ULVO_BOARD_SIZE, 0);
    std::memcpy(reply.data() + 16, "UN-0042", 7);
    // The version is split at the hundred: 105 / 100 is 1 and 105 % 100 is 5, shown without a
    // leading zero as 1.5 and not 1.05.
    reply[44] = 105 & 0xFF, reply[45] = 0;  // 105 -> "1.5"
    // The hardware number is shown in hexadecimal: the bytes give 0x1234, which in decimal would
    // read 4660.
    reply[50] = 0x34, reply[51] = 0x12;     // -> "1234"
    InfoItemList list;
    ASSERT_TRUE(AddUlvoBoardLines(0, reply.data(), ULVO_BOARD_SIZE, list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(UlvoLine(list, L"MainBoardHW"), L"1234");
    EXPECT_EQ(UlvoLine(list, L"MainBoardFW"), L"1.5");
    EXPECT_EQ(UlvoLine(list, L"MainBoardUN"), L"UN-0042");

    // 1234 is 0x04D2, so the low byte 0xD2 comes first and 0x04 second. A minor part of two digits
    // shows whole, as 12.34.
    reply[44] = 1234 & 0xFF, reply[45] = 1234 >> 8;
    // Cleared so that the next count covers the lines of one board only.
    list.Clear();
    ASSERT_TRUE(AddUlvoBoardLines(2, reply.data(), ULVO_BOARD_SIZE, list));
    ASSERT_EQ(list.size(), 2u);  // the power board has no unique number
    EXPECT_EQ(UlvoLine(list, L"PowerBoardFW"), L"12.34");
    list.Clear();
    // The same record read as the Ethernet module yields its firmware alone, although the hardware
    // number and the unique number are still in the bytes.
    ASSERT_TRUE(AddUlvoBoardLines(3, reply.data(), ULVO_BOARD_SIZE, list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(UlvoLine(list, L"EthModuleFW"), L"12.34");
}

// The record mixes forms: flags and the address mode in single bytes, three binary addresses from
// offset 4, and the MAC address as plain text from offset 16.
TEST(UlvoEthernetLines, LinkAndAddressModeAndAddresses) {
    Bytes reply(ULVO_ETHERNET_SIZE, 0);
    reply[0] = 0;  // no link
    reply[2] = 2;
    // Four bytes each for the address, the netmask and the gateway, in the order in which they are
    // written, so the first byte is the first number of the dotted text.
    const BYTE addresses[12] = {10, 1, 2, 250, 255, 255, 0, 0, 10, 1, 0, 1};
    std::memcpy(reply.data() + 4, addresses, sizeof addresses);
    std::memcpy(reply.data() + 16, "00:20:4A:01:02:03", 17);
    InfoItemList list;
    ASSERT_TRUE(AddUlvoEthernetLines(reply.data(), ULVO_ETHERNET_SIZE, list));
    EXPECT_EQ(UlvoLine(list, L"Link"), L"Off");
    EXPECT_EQ(UlvoLine(list, L"Conn"), L"Off");
    EXPECT_EQ(UlvoLine(list, L"TcpConn"), L"AutoIP");
    EXPECT_EQ(UlvoLine(list, L"IP"), L"10.1.2.250");
    EXPECT_EQ(UlvoLine(list, L"Netmask"), L"255.255.0.0");
    EXPECT_EQ(UlvoLine(list, L"Gateway"), L"10.1.0.1");
    EXPECT_EQ(UlvoLine(list, L"MAC"), L"00:20:4A:01:02:03");
    // Byte 1 stays zero in both halves of the test, so the change of Conn from Off to Established
    // follows from the link byte alone.
    reply[0] = 1;
    reply[2] = 7;  // no such mode
    list.Clear();
    ASSERT_TRUE(AddUlvoEthernetLines(reply.data(), ULVO_ETHERNET_SIZE, list));
    EXPECT_EQ(UlvoLine(list, L"Link"), L"On");
    EXPECT_EQ(UlvoLine(list, L"Conn"), L"Established");
    // An unknown mode keeps its line with an empty value. A line left out would read <missing>
    // here.
    EXPECT_EQ(UlvoLine(list, L"TcpConn"), L"");
}

// Fills the parameter record by hand, so no exchange takes part. Items left empty stand for items
// that the instrument did not give.
TEST(UlvoParameterLines, ItemsStatusAndTheirTexts) {
    ULVO_INFO_PARAMETERS p;
    p.model = L"U200";
    p.firmware = 109;
    p.status.m_dWavelength = 254.4;
    p.status.m_nState = 8;
    p.status.m_nD2Lamp = 4;
    p.status.m_nWLamp = 9;  // outside the table
    // Bits 3 and 40 lie in different 32-bit halves of the mask. The text below lists them from the
    // highest down, as 40,3.
    p.status.m_Errors.Set(3);
    p.status.m_Errors.Set(40);
    p.status.m_nDigIn = 0x02;
    p.status.m_nDigOut = 1;
    p.status.m_bReferenceValid = true;
    p.status.m_dReference = 12.5;
    p.absorbance = -0.25;
    // The time constant is the big-endian word 0x01F4, 500 thousandths of a second. The thresholds
    // at bytes 6 and 8 are signed: 0xFF9C is -100.
    p.items[ULVO_ITEM_RATE] = {0x01, 0xF4, 10, 1, 1, 0, 0xFF, 0x9C, 0x07, 0xD0};  // 0.5 s, 10 Hz, -100, 2000
    // The first byte is the beep mask: 5 sets bits 0 and 2, which gives the two names joined by a
    // bar.
    p.items[ULVO_ITEM_IO] = {5, 2, 1, 0, 0, 1, 0, 3};
    p.items[ULVO_ITEM_PANEL] = {8, 1, 3, 0};
    InfoItemList list;
    AddUlvoParameterLines(p, list);
    ASSERT_FALSE(list.empty());
    // A heading is an item of the same list that carries its text in the value, so the section
    // title is read with GetValue.
    EXPECT_TRUE(list.front().IsHeader());
    EXPECT_EQ(std::wstring(list.front().GetValue().GetString()), L"Parameters");
    EXPECT_EQ(UlvoLine(list, L"Model"), L"U200");
    // The wavelength is shown in whole nanometres, so 254.4 loses its fraction.
    EXPECT_EQ(UlvoLine(list, L"Wavelength"), L"254 nm");
    EXPECT_EQ(UlvoLine(list, L"Sample rate"), L"10 Hz");
    EXPECT_EQ(UlvoLine(list, L"Time constant"), L"0.5 s");
    EXPECT_EQ(UlvoLine(list, L"Negative range"), L"Higher (-0.8AU)");
    EXPECT_EQ(UlvoLine(list, L"WL. change autozero"), L"No");  // firmware 1.09 keeps no such setting
    EXPECT_EQ(UlvoLine(list, L"Threshold A"), L"-100 mAU");
    EXPECT_EQ(UlvoLine(list, L"Threshold B"), L"2000 mAU");
    EXPECT_EQ(UlvoLine(list, L"Beep mode"), L"Keyboard|Warnings");
    EXPECT_EQ(UlvoLine(list, L"Leakage use"), L"As error");
    EXPECT_EQ(UlvoLine(list, L"Remote keylock"), L"Allow AUTOZERO");
    EXPECT_EQ(UlvoLine(list, L"Config DIN1"), L"Make Autozero");
    EXPECT_EQ(UlvoLine(list, L"Config DOUT"), L"On >ThB");
    EXPECT_EQ(UlvoLine(list, L"Brightness"), L"8 (100%)");
    EXPECT_EQ(UlvoLine(list, L"ABS units"), L"mAU");
    EXPECT_EQ(UlvoLine(list, L"ABS precision"), L"1.234567");
    // Items that were not read leave their lines out.
    EXPECT_EQ(UlvoLine(list, L"Preheat time"), L"<missing>");
    EXPECT_EQ(UlvoLine(list, L"Fan mode"), L"<missing>");
    EXPECT_EQ(UlvoLine(list, L"Analog output range"), L"<missing>");
    EXPECT_EQ(UlvoLine(list, L"Status"), L"Ready");
    EXPECT_EQ(UlvoLine(list, L"D2 lamp"), L"Unstable");
    // A lamp state outside the table leaves the value empty but keeps the line.
    EXPECT_EQ(UlvoLine(list, L"W lamp"), L"");
    EXPECT_EQ(UlvoLine(list, L"Errors"), L"40,3");
    EXPECT_EQ(UlvoLine(list, L"Warnings"), L"---");
    EXPECT_EQ(UlvoLine(list, L"Dig. inputs"), L"0x02");
    EXPECT_EQ(UlvoLine(list, L"Dig. output"), L"ACO Close");
    EXPECT_EQ(UlvoLine(list, L"Absorbance"), L"-0.250000 mAU");
    EXPECT_EQ(UlvoLine(list, L"Reference"), L"12.5000 %");
    // Only the reference was marked valid above. The sample was left at its default and shows
    // dashes in place of a number.
    EXPECT_EQ(UlvoLine(list, L"Sample"), L"---");

    // 1.09 and 1.10 lie on either side of the firmware that has the autozero setting. The rate
    // item is unchanged, so the version alone turns No into Yes.
    p.firmware = 110;
    p.items[ULVO_ITEM_IO][0] = 0;
    list.Clear();
    AddUlvoParameterLines(p, list);
    EXPECT_EQ(UlvoLine(list, L"WL. change autozero"), L"Yes");
    // With no bit set in the mask the line stays and its value is empty.
    EXPECT_EQ(UlvoLine(list, L"Beep mode"), L"");
}

// ---- the whole report against the simulator ---------------------------------------------------

class UlvoInfoReportSim : public UlvoReportsTest {
protected:
    // The 1.5 handed over here is the absorbance that the report later shows as 1.500000 mAU.
    UlvoInfoReportSim() {
        m_State.SetStatus(CUlvoStatus{});
        m_Protocol.SetDetector(&m_Detector, &m_State, 1.5);
    }
    // Declared before the protocol, which is given the addresses of the detector and the state:
    // members are destroyed in reverse order, so both outlive it.
    UlvoReportsDetector m_Detector;
    CUlvo_DetectorState m_State;
    CUlvoReportProtocol m_Protocol{Device()};
    DeviceInfoReport m_Report{L"Ulvo", L"SIM00001", L"1.17", L"Test", L"KvoVakuUlvo"};
};

// Compares the headings as one list, so a section that is added, dropped or moved fails the test.
// The values are then looked up within their section.
TEST_F(UlvoInfoReportSim, EverySectionInOrderWithTheInstrumentsValues) {
    // A line from before the build must be gone afterwards, since the report starts from an empty
    // list.
    m_Report.m_Items.Add(L"stale", L"line");
    ASSERT_TRUE(m_Protocol.BuildDeviceInfoReport(&m_Report));
    const InfoItemList& list = m_Report.m_Items;
    std::vector<std::wstring> headings;
    for (const InfoItem& item : list)
        if (item.IsHeader()) headings.push_back(item.GetValue().GetString());
    EXPECT_EQ(headings,
              (std::vector<std::wstring>{L"Parameters", L"Power Info", L"Motors Info", L"Optical Calibration Info",
                                         L"Lamps Info", L"Cooling Info", L"ExAnal Info", L"Autozero Info", L"Cell Info",
                                         L"Other", L"Boards info", L"Ethernet info"}));
    EXPECT_EQ(UlvoLine(list, L"stale"), L"<missing>");
    EXPECT_EQ(UlvoLine(list, L"Model", L"Parameters"), L"Ulvo UV-VIS-U200");
    EXPECT_EQ(UlvoLine(list, L"Adv. specification", L"Parameters"), L"UV-VIS 190-800 nm");
    EXPECT_EQ(UlvoLine(list, L"Absorbance", L"Parameters"), L"1.500000 mAU");
    // The simulator's factory settings of the method items.
    EXPECT_NE(UlvoLine(list, L"Sample rate", L"Parameters"), L"<missing>");
    EXPECT_NE(UlvoLine(list, L"Config DOUT", L"Parameters"), L"<missing>");
    // The simulator's service records (sim/src/ulvo_records.cpp).
    EXPECT_EQ(UlvoLine(list, L"Vps", L"Power Info"), L"24.00 V");
    EXPECT_EQ(UlvoLine(list, L"Van", L"Power Info"), L"-15.00 V");
    EXPECT_EQ(UlvoLine(list, L"Iad", L"Power Info"), L"42 mA");
    EXPECT_EQ(UlvoLine(list, L"Ifa", L"Power Info"), L"85 mA");
    EXPECT_EQ(UlvoLine(list, L"Steps_656", L"Motors Info"), L"55010");
    EXPECT_EQ(UlvoLine(list, L"Signal_max", L"Motors Info"), L"61000");
    EXPECT_EQ(UlvoLine(list, L"CCoef", L"Motors Info"), L"0.125000");
    EXPECT_EQ(UlvoLine(list, L"MF_stat", L"Optical Calibration Info"), L"Stop");
    EXPECT_EQ(UlvoLine(list, L"MW_stat", L"Optical Calibration Info"), L"Run");
    EXPECT_EQ(UlvoLine(list, L"Drive_curr", L"Optical Calibration Info"), L"350 mA");
    EXPECT_EQ(UlvoLine(list, L"Phit2_stat", L"Optical Calibration Info"), L"Shade");
    EXPECT_EQ(UlvoLine(list, L"D2_name", L"Lamps Info"), L"D2 L2D2-30W");
    EXPECT_EQ(UlvoLine(list, L"D2_uid", L"Lamps Info"), L"D2-77120");
    EXPECT_EQ(UlvoLine(list, L"Sta0", L"Lamps Info"), L"1");
    EXPECT_EQ(UlvoLine(list, L"Temp", L"Cooling Info"), L"38.5 \u00B0C");
    EXPECT_EQ(UlvoLine(list, L"Fan2_speed", L"Cooling Info"), L"3990 RPM");
    EXPECT_EQ(UlvoLine(list, L"Ref", L"ExAnal Info"), L"812345");
    EXPECT_EQ(UlvoLine(list, L"SLeds", L"ExAnal Info"), L"5Ah");
    EXPECT_EQ(UlvoLine(list, L"Dac_gain", L"ExAnal Info"), L"3x");
    EXPECT_EQ(UlvoLine(list, L"Gain_sam", L"Autozero Info"), L"1.500000");
    EXPECT_EQ(UlvoLine(list, L"Light_sam", L"Autozero Info"), L"790000");
    EXPECT_EQ(UlvoLine(list, L"Abs_bcg", L"Autozero Info"), L"0.012500");
    EXPECT_EQ(UlvoLine(list, L"Cell_ID", L"Cell Info"), L"AC10");
    // Checked for presence only, as are the board firmwares and Conn below.
    EXPECT_NE(UlvoLine(list, L"DeviceTime", L"Other"), L"<missing>");
    EXPECT_NE(UlvoLine(list, L"MainBoardFW", L"Boards info"), L"<missing>");
    EXPECT_NE(UlvoLine(list, L"EthModuleFW", L"Boards info"), L"<missing>");
    EXPECT_EQ(UlvoLine(list, L"IP", L"Ethernet info"), L"127.0.0.1");
    EXPECT_NE(UlvoLine(list, L"Conn", L"Ethernet info"), L"<missing>");
}

// Parameters, boards and Ethernet may fail without harm to the result, while one failed service
// block makes it false.
TEST_F(UlvoInfoReportSim, OnlyTheServiceBlocksDecideTheAnswer) {
    // The fixture has already connected through the simulator, so the stored identity is there.
    // From here on a request is answered from the replies map.
    UseScript();
    // Zeros of the full length are enough, because the decoders refuse by length and code, not by
    // content.
    for (const ULVO_SERVICE_BLOCK& block : UlvoServiceBlocks()) Peer().replies[block.code] = Bytes(block.length, 0);
    Peer().replies[ULVO_ITEM_RATE] = Bytes(10, 0);
    // No 0x0102 item, no board, no Ethernet module: their lines go, the
    // answer stays true.
    ASSERT_TRUE(m_Protocol.BuildDeviceInfoReport(&m_Report));
    EXPECT_EQ(UlvoLine(m_Report.m_Items, L"Lamp preset"), L"<missing>");
    EXPECT_EQ(UlvoLine(m_Report.m_Items, L"Filter"), L"<missing>");
    EXPECT_NE(UlvoLine(m_Report.m_Items, L"Sample rate"), L"<missing>");
    EXPECT_EQ(UlvoLine(m_Report.m_Items, L"MainBoardFW"), L"<missing>");
    EXPECT_EQ(UlvoLine(m_Report.m_Items, L"Link"), L"<missing>");

    // A service block that does not come keeps its heading and fails the report.
    Peer().replies.erase(ULVO_CMD_OPTICS_INFO);
    ASSERT_FALSE(m_Protocol.BuildDeviceInfoReport(&m_Report));
    EXPECT_EQ(UlvoLine(m_Report.m_Items, L"MF_pos"), L"<missing>");
    // A block behind the failed one is still read, so the failure does not cut the report short.
    // Its zero bytes decode to 0.0.
    EXPECT_EQ(UlvoLine(m_Report.m_Items, L"Temp", L"Cooling Info"), L"0.0 \u00B0C");
    size_t opticsHeading = 0;
    for (const InfoItem& item : m_Report.m_Items)
        if (item.IsHeader() && item.GetValue() == L"Optical Calibration Info") ++opticsHeading;
    // Exactly one: the heading stays without its lines, and the second build on the same report
    // does not add to the first.
    EXPECT_EQ(opticsHeading, 1u);
}

// The pointers are checked before the list is cleared and before anything is sent, so a refused
// build leaves the report and the link untouched.
TEST_F(UlvoInfoReportSim, WithoutTheDetectorTheReportStaysAsItWas) {
    // Set up before the refused builds, so that it collects the assertions they raise.
    kvo::base::AssertCapture capture;
    m_Report.m_Items.Add(L"kept", L"1");
    m_Protocol.SetDetector(nullptr, &m_State, 0.0);
    EXPECT_FALSE(m_Protocol.BuildDeviceInfoReport(&m_Report));
    m_Protocol.SetDetector(&m_Detector, nullptr, 0.0);
    EXPECT_FALSE(m_Protocol.BuildDeviceInfoReport(&m_Report));
    ASSERT_EQ(m_Report.m_Items.size(), 1u);
    // The fixture emptied this record after connecting, so a request found here could only come
    // from the two builds.
    EXPECT_TRUE(Peer().seen.empty());
    const std::vector<kvo::base::AssertReport> reports = capture.reports();
    // One assertion for each build: the first names the detector pointer, the second the state
    // pointer.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].expression, L"pSD!=0");
    // The line number belongs to the expected report, so an assertion that gives another number
    // fails here.
    EXPECT_EQ(reports[0].line, 2812);
    EXPECT_EQ(reports[1].expression, L"pS!=0");
}

}  // namespace
