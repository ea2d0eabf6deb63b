// The Heliq command set apart from the link: every request payload with its
// scale and truncation against hand-worked bytes, every reply decoder against
// a hand-built record, and that a decoder refuses a reply one byte short (the
// reply copied to its exact size, so a read past it is caught) and leaves its
// outputs alone.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "HeliqWire.h"

namespace {

using Bytes = std::vector<BYTE>;

// The encoder is kept as a function, so it runs inside the loop under its own trace and a failure
// names the case.
struct HeliqPayloadCase {
    const char* name;
    std::function<HeliqBytes()> encode;
    Bytes expected;
};

TEST(HeliqCodecTest, RequestPayloadsCarryTheirScalesAndTruncation) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Temperatures are signed hundredths, high byte first: 37.559 gives 3755, 0x0EAB, and -25.0
    // gives -2500, 0xF63C. In the panel the last two values change places on the wire: {0, 0, 2,
    // 1, 2} has log level 1 and leak mode 2, and ends in 2 - 2 = 0 followed by 1. Brightness 0x1FF
    // plus 1 is 0x200, whose low byte is 0.
    const HeliqPayloadCase cases[] = {
        {"37.559 truncates to 3755", [] { return HeliqEncodeTemperature(37.559); }, {0x0E, 0xAB}},
        {"-0.009 truncates to 0", [] { return HeliqEncodeTemperature(-0.009); }, {0x00, 0x00}},
        {"-1.239 truncates toward zero to -123", [] { return HeliqEncodeTemperature(-1.239); }, {0xFF, 0x85}},
        {"-25.0", [] { return HeliqEncodeTemperature(-25.0); }, {0xF6, 0x3C}},
        // Hundredths whose product with 100 falls a hair short in binary.
        {"0.58 is 58, not 57", [] { return HeliqEncodeTemperature(0.58); }, {0x00, 0x3A}},
        {"1.15 is 115", [] { return HeliqEncodeTemperature(1.15); }, {0x00, 0x73}},
        {"4.35 is 435", [] { return HeliqEncodeTemperature(4.35); }, {0x01, 0xB3}},
        {"-1.15 is -115", [] { return HeliqEncodeTemperature(-1.15); }, {0xFF, 0x8D}},
        {"tolerance 1.0", [] { return HeliqEncodeTemperature(1.0); }, {0x00, 0x64}},
        {"not a number goes out as 0", [&] { return HeliqEncodeTemperature(nan); }, {0x00, 0x00}},
        {"infinity goes out as 0", [] { return HeliqEncodeTemperature(HUGE_VAL); }, {0x00, 0x00}},
        {"panel: brightness + 1, leakage 2 - mode",
         [] { return HeliqEncodePanel({3, 15, 1, 0, 1}); },
         {4, 15, 1, 1, 0}},
        {"panel: brightness step 0 goes out as 1, leakage as error as 0",
         [] { return HeliqEncodePanel({0, 0, 2, 1, 2}); },
         {1, 0, 2, 0, 1}},
        {"panel: only the low 8 bits", [] { return HeliqEncodePanel({0x1FF, 0x10F, 0, 0, 0}); }, {0x00, 0x0F, 0, 2, 0}},
        {"io configuration unchanged", [] { return HeliqEncodeIoConfig({1, 2, 0, 5}); }, {1, 2, 0, 5}},
        {"output on", [] { return HeliqEncodeDigitalOutput(true); }, {0, 1, 0, 0}},
        {"output off", [] { return HeliqEncodeDigitalOutput(false); }, {0, 0, 0, 0}},
        {"user specification padded", [] { return HeliqEncodeUserSpecification(L"Oven 2"); },
         Bytes{'O', 'v', 'e', 'n', ' ', '2', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const HeliqPayloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.encode(), c.expected);
    }
}

// A decoder run on an exact-size copy of `reply`, and on a copy one byte
// short, which it must refuse without touching its output.
template <class Out, class Decode>
Out DecodeExactAndShort(const Bytes& reply, Decode decode, const Out& untouched) {
    // The decoder reads from a vector of exactly the reply's length. The caller's `untouched` is
    // the starting value of the output, so a field the decoder skips keeps that value and stands
    // out in the checks.
    const Bytes exact(reply);
    Out out = untouched;
    EXPECT_TRUE(decode(exact.data(), static_cast<int>(exact.size()), out));
    // The reply must hold at least one byte, as end() - 1 is undefined for an empty vector.
    const Bytes shorter(reply.begin(), reply.end() - 1);
    Out kept = untouched;
    EXPECT_FALSE(decode(shorter.data(), static_cast<int>(shorter.size()), kept));
    // A null pointer must be refused even when the length given with it would be sufficient.
    EXPECT_FALSE(decode(nullptr, static_cast<int>(reply.size()), kept));
    return out;
}

// Builds the 24 bytes of a status reply: two error words, two warning words, then the single
// values. Words go high byte first, so 0x44 in byte 3 means errors 2 and 6, and 0x01 in byte 6 is
// bit 8 of the second word, error 32 + 8 = 40. Byte 17 holds 0xEE, a value that would show if a
// neighbouring field were read from the wrong place.
Bytes StatusReply(BYTE status, BYTE inputs, BYTE output, BYTE analogHi, BYTE analogLo, BYTE tempHi, BYTE tempLo) {
    return {0x00, 0x00, 0x00, 0x44, 0x00, 0x00, 0x01, 0x00,  // errors: 2, 6 | 40
            0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  // warnings: 0, 31
            status, 0xEE, inputs, output, analogHi, analogLo, tempHi, tempLo};
}

TEST(HeliqCodecTest, StatusReplyFillsTheWholeRecord) {
    ThermostatStatus untouched;
    // A starting temperature of 99.0 can't be mistaken for the decoded 80.0, so the field must
    // really have been written.
    untouched.Temperature = 99.0;
    const ThermostatStatus s = DecodeExactAndShort(StatusReply(0xC1, 0x02, 0x01, 0x01, 0x2C, 0x1F, 0x40),
                                                   HeliqDecodeStatus, untouched);
    EXPECT_EQ(s.ErrorMask.GetWord(0), 0x44u);
    EXPECT_EQ(s.ErrorMask.GetWord(1), 0x100u);
    // The highest bit counts across both words: bit 8 of word 1 is 40.
    EXPECT_EQ(s.ErrorMask.HighestSetBit(), 40);
    EXPECT_EQ(s.WarningMask.GetWord(0), 0x80000001u);
    EXPECT_EQ(s.WarningMask.GetWord(1), 0u);
    EXPECT_EQ(s.Status, 0xC1u);
    EXPECT_EQ(s.DigitalInputs, 0x02);
    EXPECT_EQ(s.DigitalOutput, 0x01);
    // The analog input is in tenths, the temperature in hundredths: 0x012C is 300 and gives 30.0,
    // while 0x1F40 is 8000 and gives 80.0.
    EXPECT_DOUBLE_EQ(s.AnalogInput, 30.0);
    EXPECT_DOUBLE_EQ(s.Temperature, 80.0);
}

// The temperature word is signed and the analog word is not. FFFF as analog input is 65535 tenths,
// 6553.5; read as signed it would come out as -0.1.
TEST(HeliqCodecTest, StatusWordsKeepTheirSigns) {
    const struct {
        const char* name;
        Bytes reply;
        double temperature, analog;
    } cases[] = {
        {"F6 3C is -25.00", StatusReply(0x80, 0, 0, 0, 0, 0xF6, 0x3C), -25.0, 0.0},
        {"1F 40 is 80.00", StatusReply(0x80, 0, 0, 0, 0, 0x1F, 0x40), 80.0, 0.0},
        {"analog FFFF is unsigned", StatusReply(0x80, 0, 0, 0xFF, 0xFF, 0x09, 0xC4), 25.0, 6553.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ThermostatStatus s = DecodeExactAndShort(c.reply, HeliqDecodeStatus, ThermostatStatus{});
        EXPECT_DOUBLE_EQ(s.Temperature, c.temperature);
        EXPECT_DOUBLE_EQ(s.AnalogInput, c.analog);
    }
}

TEST(HeliqCodecTest, TemperaturesRangeAndToleranceAreSignedHundredths) {
    // 0xFF85 is -123 and gives -1.23. The starting value 7.0 differs from both expected results,
    // so a decoder that returned true without writing would fail.
    EXPECT_DOUBLE_EQ(DecodeExactAndShort(Bytes{0xFF, 0x85}, HeliqDecodeTemperature, 7.0), -1.23);
    EXPECT_DOUBLE_EQ(DecodeExactAndShort(Bytes{0x00, 0x96}, HeliqDecodeTemperature, 7.0), 1.5);
    const HELIQ_TEMPERATURE_RANGE range =
        DecodeExactAndShort(Bytes{0xFC, 0x18, 0x27, 0x10}, HeliqDecodeTemperatureRange, HELIQ_TEMPERATURE_RANGE{});
    // 0xFC18 is -1000 and 0x2710 is 10000, the minimum first and then the maximum.
    EXPECT_DOUBLE_EQ(range.MinTemp, -10.0);
    EXPECT_DOUBLE_EQ(range.MaxTemp, 100.0);
}

TEST(HeliqCodecTest, PanelAndIoConfigurationReadAsTheMethodKeepsThem) {
    // Reverses the encoder: brightness byte 8 becomes step 7, and leakage byte 0 becomes mode 2 -
    // 0 = 2.
    const HELIQ_PANEL panel = DecodeExactAndShort(Bytes{8, 0x0B, 2, 0, 1}, HeliqDecodePanel, HELIQ_PANEL{});
    EXPECT_EQ(panel.Brightness, 7);
    EXPECT_EQ(panel.BeepMask, 0x0B);
    EXPECT_EQ(panel.KeyLock, 2);
    EXPECT_EQ(panel.LeakMode, 2);  // leakage byte 0
    EXPECT_EQ(panel.LogLevel, 1);
    const HELIQ_IO_CONFIG io = DecodeExactAndShort(Bytes{1, 2, 1, 4}, HeliqDecodeIoConfig, HELIQ_IO_CONFIG{});
    EXPECT_EQ(io.AnalogInput1, 1);
    EXPECT_EQ(io.DigitalInput1, 2);
    EXPECT_EQ(io.DigitalInput2, 1);
    EXPECT_EQ(io.DigitalOutput1, 4);
}

TEST(HeliqCodecTest, DiagnosticsGiveTheTwelveReportLines) {
    // Times are 32-bit seconds shown as hours with four decimals, so 7200 gives 2.0000. Voltages
    // are 16-bit tenths, so 0x00F0 is 240 and gives 24.00. Fan speeds are unsigned, which FFFF as
    // 65535 RPM proves.
    const Bytes reply = {0x00, 0x00, 0x1C, 0x20,  // 7200 s
                         0x00, 0x00, 0x0E, 0x10,  // 3600 s
                         0x00, 0xF0,              // 24.0 V
                         0x00, 0x2A,              // 42
                         0x00, 0x78, 0x00, 0x79,  // 12.0 V, 12.1 V
                         0x0B, 0xB8, 0x0B, 0xB9, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02};
    const HELIQ_DIAGNOSTICS d = DecodeExactAndShort(reply, HeliqDecodeDiagnostics, HELIQ_DIAGNOSTICS{});
    const auto lines = HeliqDiagnosticsLines(d);
    const std::vector<std::pair<CString, CString>> expected = {
        {L"DeviceTime", L"2.0000 h"},  {L"RunTime", L"1.0000 h"},     {L"VBusVolt", L"24.00 V"},
        {L"OutPowerRatio", L"42"},     {L"FanVolt0", L"12.00 V"},     {L"FanVolt1", L"12.10 V"},
        {L"FanSpeed0A", L"3000 RPM"},  {L"FanSpeed0B", L"3001 RPM"},  {L"FanSpeed1A", L"65535 RPM"},
        {L"FanSpeed1B", L"0 RPM"},     {L"FanSpeed1C", L"1 RPM"},     {L"FanSpeed1D", L"2 RPM"},
    };
    // Both the pairs and their order are compared, so moving a line in the report breaks this
    // test.
    EXPECT_EQ(lines, expected);
}

// Lays out an identification record: name from byte 0, at most 16 characters, model from 16,
// serial number from 20, firmware number in 36 and 37, then year, month and day. The buffer starts
// as zeros, which end each text that is shorter than its field. 0x07E0 is the year 2016.
Bytes IdentReply(const char* name) {
    Bytes b(HELIQ_IDENT_SIZE, 0);
    for (int i = 0; name[i] && i < 16; ++i) b[i] = static_cast<BYTE>(name[i]);
    b[16] = 'Q', b[17] = 'X', b[18] = '7';
    b[20] = '4', b[21] = '2';
    b[36] = 0x01, b[37] = 0x3B;  // 315
    b[38] = 0x07, b[39] = 0xE0, b[40] = 1, b[41] = 2;
    return b;
}

TEST(HeliqCodecTest, IdentificationNeedsTheHeliPrefixOverFourCharacters) {
    const Bytes good = IdentReply("HELIQ 300");
    const auto id = HeliqDecodeIdentity(good.data(), static_cast<int>(good.size()));
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->DevName, L"HELIQ 300");
    EXPECT_EQ(id->Model, L"QX7");
    EXPECT_EQ(id->Serial, L"42");
    // The firmware number 0x013B is 315, and its last two digits go behind the point.
    EXPECT_EQ(id->Firmware, L"3.15");
    EXPECT_EQ(id->FirmwareDate, L"2016/1/2");
    const Bytes shorter(good.begin(), good.end() - 1);
    EXPECT_FALSE(HeliqDecodeIdentity(shorter.data(), static_cast<int>(shorter.size())).has_value());
    // Each name breaks the rule in its own way: wrong case, only three characters, another name,
    // and the right letters but not at the start.
    for (const char* name : {"heliq", "HEL", "GANTU", "XHELI"}) {
        const Bytes other = IdentReply(name);
        EXPECT_FALSE(HeliqDecodeIdentity(other.data(), static_cast<int>(other.size())).has_value()) << name;
    }
}

// Gives versions as whole numbers that can be compared: "2.20" keeps its zero and becomes 220,
// just below 221. An empty version gives 0, lower than any real one.
TEST(HeliqCodecTest, FirmwareNumberDropsThePoints) {
    EXPECT_EQ(HeliqFirmwareNumber(L"3.15"), 315);
    EXPECT_EQ(HeliqFirmwareNumber(L"2.20"), 220);
    EXPECT_EQ(HeliqFirmwareNumber(L"2.21"), 221);
    EXPECT_EQ(HeliqFirmwareNumber(L""), 0);
}

}  // namespace
