// The Gantu command set apart from the link: every request payload with its
// scale and rounding against hand-worked bytes, every reply decoder against a
// hand-built record, the firmware gates, and that a decoder refuses a reply
// one byte short (the reply copied to its exact size, so a read past it is
// caught) and leaves its outputs alone.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "GantuWire.h"

namespace {

using Bytes = std::vector<BYTE>;

// Pins the codec byte by byte, in both directions, without a device. Where a test walks a table,
// SCOPED_TRACE names the row, so a failure points to its case. Decoder tests often preset their
// outputs to values the reply cannot yield, which tells a field that was written from one left
// alone. In this payload case the encoder is a callable run only inside the loop, so whatever its
// lambda captures by reference must outlive the table.
struct GantuPayloadCase {
    const char* name;
    std::function<GantuBytes()> encode;
    Bytes expected;
};

TEST(GantuCodecTest, RequestPayloadsCarryTheirScalesAndRounding) {
    // Volumes are sent as 32-bit thousandths, high byte first: 1000.0 becomes 1000000 (0x0F4240),
    // 0.001 becomes 1 and 250.25 becomes 250250 (0x03D18A).
    const double volumes[4] = {1000.0, 0.001, 0.0, 250.25};
    // The four entries differ, so a swapped position would show in the expected bytes.
    const BYTE valves[4] = {2, 0, 3, 1};
    GantuPumpSettings settings;
    // Chosen to tell cutting from rounding: 1.999 times 100 is 199.9, which the six-byte record
    // carries as 199 (0xC7) and the sixteen-byte record as 200 (0xC8).
    settings.PulsationLimit = 1.999;
    settings.AuxPumpMode = 1;
    settings.PressureUnit = 2;
    settings.CompensationMode = 3;
    settings.SolventLimitUse = 1;
    // The limit is cut in whole units, so 500.9 is sent as 500 (0x01F4).
    settings.SolventLimit = 500.9;
    settings.AutoValveClosing = true;
    // Shares are sent in tenths of a percent, rounded: 60.04 gives 600 (0x0258) and 39.96 gives
    // 400 (0x0190), which still add up to 1000. Cutting would give 399 and lose a step.
    const double twoShares[2] = {60.04, 39.96};
    const double fourShares[4] = {25.0, 25.0, 25.0, 25.0};
    // Flow is sent in thousandths, so 1.5 is 1500 (0x05DC), and pressure in hundredths, so 2.5 is
    // 250 (0x00FA). For -0.5 the bytes FF CF are -49 and not -50: adding one half to -50 gives
    // -49.5, which is cut toward zero. In the gradient configuration the first byte is 0 for a
    // single channel and 1 otherwise, the mask has one bit per channel (three channels give 7) but
    // stays 3 for a single one, and a cycles index outside the list falls back to entry 0.
    const GantuPayloadCase cases[] = {
        {"flow 1.5", [] { return GantuEncodeFlow(1.5); }, {0x00, 0x00, 0x05, 0xDC}},
        {"flow 12.3456 rounds down", [] { return GantuEncodeFlow(12.3456); }, {0x00, 0x00, 0x30, 0x3A}},
        {"flow 0.0005 rounds up to 1", [] { return GantuEncodeFlow(0.0005); }, {0x00, 0x00, 0x00, 0x01}},
        {"flow 0.0004 rounds to 0", [] { return GantuEncodeFlow(0.0004); }, {0x00, 0x00, 0x00, 0x00}},
        {"two shares, the rest 0",
         [&] { return GantuEncodeComposition(2, twoShares); },
         {0x02, 0x58, 0x01, 0x90, 0x00, 0x00, 0x00, 0x00}},
        {"four shares",
         [&] { return GantuEncodeComposition(4, fourShares); },
         {0x00, 0xFA, 0x00, 0xFA, 0x00, 0xFA, 0x00, 0xFA}},
        {"no shares", [] { return GantuEncodeComposition(0, nullptr); }, Bytes(8, 0)},
        {"purge", [] { return GantuEncodePurge(5.0, 10.0, 3); }, {0x00, 0x00, 0x13, 0x88, 0x03, 0xE8, 0x03}},
        {"initial pressure 2.5", [] { return GantuEncodeInitPressure(2.5); }, {0x00, 0xFA}},
        {"initial pressure -0.5 truncates toward zero", [] { return GantuEncodeInitPressure(-0.5); }, {0xFF, 0xCF}},
        {"pressure limits, low first", [] { return GantuEncodePressureLimits(0.5, 40.0); }, {0x00, 0x32, 0x0F, 0xA0}},
        {"solvent volumes",
         [&] { return GantuEncodeSolventVolumes(volumes); },
         {0x00, 0x0F, 0x42, 0x40, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xD1, 0x8A}},
        {"output on", [] { return GantuEncodeDigitalOutput(true); }, {0x00, 0x01, 0x00, 0x00}},
        {"output off", [] { return GantuEncodeDigitalOutput(false); }, {0x00, 0x00, 0x00, 0x00}},
        {"panel, brightness + 1", [] { return GantuEncodePanel(3, 5, 1, 2, 1); }, {4, 5, 1, 2, 1, 0}},
        {"io configuration", [] { return GantuEncodeIoConfig(1, 2, 3, 4); }, {1, 2, 3, 4}},
        {"valve map with its count", [&] { return GantuEncodeValveMap(valves); }, {4, 2, 0, 3, 1, 0, 0, 0}},
        {"user specification cut to 20", [] { return GantuEncodeUserSpecification(L"Column oven left bench 7"); },
         Bytes{'C', 'o', 'l', 'u', 'm', 'n', ' ', 'o', 'v', 'e', 'n', ' ', 'l', 'e', 'f', 't', ' ', 'b', 'e', 'n'}},
        {"user specification padded", [] { return GantuEncodeUserSpecification(L"P1"); },
         Bytes{'P', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"pump settings 1.47: six bytes, pulsation cut",
         [&] { return GantuEncodePumpSettings(147, settings); },
         {0x00, 0xC7, 0x01, 0x02, 0x03, 0x00}},
        {"pump settings 1.48: sixteen bytes, pulsation rounded, limit cut",
         [&] { return GantuEncodePumpSettings(148, settings); },
         {0x00, 0xC8, 0x01, 0xF4, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0x01, 0x01, 0, 0, 0}},
        {"one channel: no gradient, mask 3", [] { return GantuEncodeGradientConfig(1, 2); }, {0, 3, 2}},
        {"three channels", [] { return GantuEncodeGradientConfig(3, 0); }, {1, 7, 0}},
        {"four channels, cycles entry 3 is 4", [] { return GantuEncodeGradientConfig(4, 3); }, {1, 0x0F, 4}},
        {"cycles index 4 takes entry 0", [] { return GantuEncodeGradientConfig(2, 4); }, {1, 3, 0}},
        {"negative cycles index takes entry 0", [] { return GantuEncodeGradientConfig(2, -1); }, {1, 3, 0}},
    };
    for (const GantuPayloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing whole vectors checks the length too, so a missing or surplus padding byte
        // fails the case.
        EXPECT_EQ(c.encode(), c.expected);
    }
}

// A is clamped to 0..100 first and keeps its value; B and then C get at most what is left, and in
// every row D ends up as 100 minus the other three. For 60, 50, 10, 0 that leaves 40 for B and
// nothing for C and D.
TEST(GantuCodecTest, SharesAreNormalisedToAWholeWithAHeld) {
    struct {
        const char* name;
        double in[4], out[4];
    } const cases[] = {
        {"whole already", {25, 25, 25, 25}, {25, 25, 25, 25}},
        {"the rest goes to D", {33.3, 33.3, 33.3, 0}, {33.3, 33.3, 33.3, 0.1}},
        {"a share past the whole is cut", {60, 50, 10, 0}, {60, 40, 0, 0}},
        {"A above 100 is clamped", {120, 10, 0, 0}, {100, 0, 0, 0}},
        {"A below 0 is clamped", {-5, 50, 0, 0}, {0, 50, 0, 50}},
        {"a negative share becomes 0", {50, -10, 20, 0}, {50, 0, 20, 30}},
        {"nothing at all", {0, 0, 0, 0}, {0, 0, 0, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The shares are normalised in place, so each constant row is copied first.
        double shares[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        GantuNormaliseShares(shares);
        // A tolerance is needed because 100 less three times 33.3 is not exactly 0.1 in binary.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(shares[i], c.out[i], 1e-9) << i;
    }
}

// Converting a NaN or an out-of-range double to an integer is undefined in C++, so the scaling
// must catch these values before the cast; the expected answer is 0.
TEST(GantuCodecTest, ScalingNeverConvertsWhatAnIntegerCannotHold) {
    EXPECT_EQ(GantuRoundU32(std::numeric_limits<double>::quiet_NaN(), 1000.0), 0u);
    EXPECT_EQ(GantuRoundU32(1e300, 1000.0), 0u);
    EXPECT_EQ(GantuRoundS16(-1e300, 100.0), 0);
    // Within range the cut to the field's width is the instrument's own.
    EXPECT_EQ(GantuRoundU16(700.0, 100.0), static_cast<WORD>(70000));
}

// A status record: errors 3 and 40, warning 31, 1.234 ml/min, 60/40 %,
// -1.25 MPa, 2.5 V, running, inputs 0b101, output on, program state 20.
Bytes StatusRecord() {
    // Multi-byte fields have their high byte first. Bytes 0 to 7 hold two error words: 0x08 sets
    // bit 3 of the first, and 0x100 sets bit 8 of the second, which is code 32 + 8 = 40. Warnings
    // follow at byte 8, flow at 16 (0x04D2 is 1234), shares at 20, pressure at 28 (0xFF83 is -125
    // as a signed word) and the analog input at 30 (25 tenths). The last four bytes are flags,
    // inputs, output and program state.
    return {0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x04, 0xD2, 0x02, 0x58, 0x01, 0x90, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x83, 0x00, 0x19, 0xC0, 0x05, 0x01, 20};
}

TEST(GantuCodecTest, StatusRecordDecodesEveryField) {
    const Bytes record = StatusRecord();
    PumpStatus s;
    // Preset so that the check further down can prove the decoder leaves this field alone.
    s.CompensationMode = 7;
    ASSERT_TRUE(GantuDecodeStatus(record.data(), static_cast<int>(record.size()), 367, s));
    EXPECT_EQ(s.Errors.GetWord(0), 0x08u);
    EXPECT_EQ(s.Errors.GetWord(1), 0x100u);
    EXPECT_EQ(s.Errors.HighestSetBit(), 40);
    EXPECT_EQ(s.Warnings.HighestSetBit(), 31);
    EXPECT_DOUBLE_EQ(s.TotalFlow, 1.234);
    EXPECT_DOUBLE_EQ(s.Shares[0], 60.0);
    EXPECT_DOUBLE_EQ(s.Shares[1], 40.0);
    EXPECT_DOUBLE_EQ(s.Shares[3], 0.0);
    EXPECT_DOUBLE_EQ(s.Pressure, -1.25);
    EXPECT_DOUBLE_EQ(s.AnalogInput, 2.5);
    EXPECT_EQ(s.Flags, 0xC0u);
    EXPECT_TRUE(s.IsRunning());
    EXPECT_EQ(s.DigitalInputs, 0x05);
    EXPECT_EQ(s.DigitalOutput, 0x01);
    EXPECT_EQ(s.ProgramState, 20);
    EXPECT_EQ(s.CompensationMode, 7u);  // not the record's
    // Firmware 3.66 does not send the program state.
    ASSERT_TRUE(GantuDecodeStatus(record.data(), static_cast<int>(record.size()), 366, s));
    // The same object still held 20 from the decode before, so 0 shows that the field is cleared
    // for older firmware and not merely skipped.
    EXPECT_EQ(s.ProgramState, 0);
}

TEST(GantuCodecTest, StatusFlagsAnswerTheirPredicates) {
    // The rows separate the bits: 0x40 counts as running only together with 0x80, 0x20 means
    // purging and takes readiness away even when 0x80 is set, and 0x08 stands for closed valves.
    struct {
        DWORD flags;
        bool purging, running, valvesClosed, ready;
    } const cases[] = {
        {0x80, false, false, false, true},  {0xC0, false, true, false, true},  {0xE0, true, true, false, false},
        {0x40, false, false, false, false}, {0x08, false, false, true, false}, {0xA0, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        PumpStatus s;
        s.Flags = c.flags;
        EXPECT_EQ(s.IsPurging(), c.purging);
        EXPECT_EQ(s.IsRunning(), c.running);
        EXPECT_EQ(s.AreValvesClosed(), c.valvesClosed);
        EXPECT_EQ(s.IsReady(), c.ready);
    }
    // A status that no reply has filled yet starts with 0x80, which the first row above reads as
    // ready.
    PumpStatus cleared;
    EXPECT_EQ(cleared.Flags, 0x80u);
}

TEST(GantuCodecTest, RepliesDecodeWithTheirScales) {
    // Three 32-bit flows in thousandths come first (0x2710 is 10.0), then five 16-bit pressures in
    // hundredths (0x0FA0 is 40.0). The two 0xEE bytes at the end complete the 24-byte record and
    // reach no checked field.
    const Bytes limitsRecord = {0x00, 0x00, 0x27, 0x10, 0x00, 0x00, 0x01, 0xF4, 0x00, 0x00, 0x27, 0x10,
                                0x0F, 0xA0, 0x00, 0x32, 0x03, 0xE8, 0x00, 0x64, 0x0D, 0xAC, 0xEE, 0xEE};
    PumpLimits limits;
    // This reply has no valve count, so a value set beforehand has to survive the decode.
    limits.MaxValves = 9;
    ASSERT_TRUE(GantuDecodeLimits(limitsRecord.data(), 24, limits));
    EXPECT_DOUBLE_EQ(limits.MaxFlow, 10.0);
    EXPECT_DOUBLE_EQ(limits.MinPurgeFlow, 0.5);
    EXPECT_DOUBLE_EQ(limits.MaxPurgeFlow, 10.0);
    EXPECT_DOUBLE_EQ(limits.MaxPressure, 40.0);
    EXPECT_DOUBLE_EQ(limits.MinPurgePressure, 0.5);
    EXPECT_DOUBLE_EQ(limits.MaxPurgePressure, 10.0);
    EXPECT_DOUBLE_EQ(limits.MinCompPress, 1.0);
    EXPECT_DOUBLE_EQ(limits.MaxCompPress, 35.0);
    EXPECT_EQ(limits.MaxValves, 9);  // not carried

    GantuPumpSettings s;
    // The 9s sit in positions that must not affect a checked field. The byte 0x05 shows that any
    // non-zero value, not just 1, switches automatic valve closing on.
    const Bytes longSettings = {0x00, 0xC8, 0x01, 0xF4, 9, 9, 9, 9, 0x01, 0x02, 0x03, 0x01, 0x05, 9, 9, 9};
    ASSERT_TRUE(GantuDecodePumpSettings(longSettings.data(), 16, 148, s));
    EXPECT_DOUBLE_EQ(s.PulsationLimit, 2.0);
    EXPECT_DOUBLE_EQ(s.SolventLimit, 500.0);
    EXPECT_EQ(s.AuxPumpMode, 1);
    EXPECT_EQ(s.PressureUnit, 2);
    EXPECT_EQ(s.CompensationMode, 3);
    EXPECT_EQ(s.SolventLimitUse, 1);
    EXPECT_TRUE(s.AutoValveClosing);
    // Decoded into the same object as the long record: the fields this short form lacks must
    // return to 0 and false, or the earlier limit of 500 would linger.
    const Bytes shortSettings = {0x00, 0xC7, 0x04, 0x05, 0x06, 0x09};
    ASSERT_TRUE(GantuDecodePumpSettings(shortSettings.data(), 6, 147, s));
    EXPECT_DOUBLE_EQ(s.PulsationLimit, 1.99);
    EXPECT_EQ(s.AuxPumpMode, 4);
    EXPECT_EQ(s.CompensationMode, 6);
    EXPECT_EQ(s.SolventLimitUse, 0);
    EXPECT_DOUBLE_EQ(s.SolventLimit, 0.0);
    EXPECT_FALSE(s.AutoValveClosing);

    int brightness = -9;
    BYTE beep = 0, lock = 0, log = 0, leak = 0;
    const Bytes panel = {4, 5, 1, 2, 1, 0};
    ASSERT_TRUE(GantuDecodePanel(panel.data(), 6, brightness, beep, lock, log, leak));
    // The wire value is one higher than the brightness index, so 4 reads back as 3, the reverse of
    // the encoder.
    EXPECT_EQ(brightness, 3);
    EXPECT_EQ(beep, 5);
    EXPECT_EQ(leak, 1);

    double offset = 0, ratio = 0;
    // The two words have different scales: 0x3039 is 12345 thousandths, and 0x012C is 300
    // hundredths.
    const Bytes sensor = {0x30, 0x39, 0x01, 0x2C};
    ASSERT_TRUE(GantuDecodeSensorCalibration(sensor.data(), 4, offset, ratio));
    EXPECT_DOUBLE_EQ(offset, 12.345);
    EXPECT_DOUBLE_EQ(ratio, 3.0);
    // The ratio is signed and in tenths: 0xFFF6 is -10, hence -1.0.
    const Bytes flowRatio = {0xFF, 0xF6};
    ASSERT_TRUE(GantuDecodeFlowRatio(flowRatio.data(), 2, ratio));
    EXPECT_DOUBLE_EQ(ratio, -1.0);

    double flow = 0, low = 0, high = 0, purgeFlow = 0, purgePressure = 0, init = 0;
    BYTE minutes = 0;
    const Bytes flowReply = {0x00, 0x01, 0xE2, 0x40};
    ASSERT_TRUE(GantuDecodeFlow(flowReply.data(), 4, flow));
    EXPECT_DOUBLE_EQ(flow, 123.456);
    const Bytes limitsReply = {0x00, 0x32, 0x0F, 0xA0};
    ASSERT_TRUE(GantuDecodePressureLimits(limitsReply.data(), 4, low, high));
    EXPECT_DOUBLE_EQ(low, 0.5);
    EXPECT_DOUBLE_EQ(high, 40.0);
    // These are the bytes the encoder test expects for the same purge, so the two directions are
    // held to one layout.
    const Bytes purge = {0x00, 0x00, 0x13, 0x88, 0x03, 0xE8, 0x03};
    ASSERT_TRUE(GantuDecodePurge(purge.data(), 7, purgeFlow, purgePressure, minutes));
    EXPECT_DOUBLE_EQ(purgeFlow, 5.0);
    EXPECT_DOUBLE_EQ(purgePressure, 10.0);
    EXPECT_EQ(minutes, 3);
    // Read as a signed word, 0xFF9C is -100 hundredths; an unsigned read would give 655.0.
    const Bytes initReply = {0xFF, 0x9C};
    ASSERT_TRUE(GantuDecodeInitPressure(initReply.data(), 2, init));
    EXPECT_DOUBLE_EQ(init, -1.0);
}

TEST(GantuCodecTest, GradientConfigurationReadsBackAsTheUserConfigurationHasIt) {
    // A first byte of 0 means one channel whatever the mask says. Otherwise the mask decides, and
    // 0 or 0x01 reads as four channels. The cycles byte is a value and not an index: 4 is found at
    // entry 3, while 3 is not in the list and gives entry 0.
    struct {
        const char* name;
        Bytes reply;
        int count, cycles;
    } const cases[] = {
        {"no gradient", {0, 3, 0}, 1, 0},
        {"mask 0x01 reads as four channels", {1, 0x01, 1}, 4, 1},
        {"mask 0 reads as four channels", {1, 0x00, 2}, 4, 2},
        {"three channels", {1, 0x07, 4}, 3, 3},
        {"two channels", {1, 0x03, 0}, 2, 0},
        {"cycles not in the list read as entry 0", {1, 0x0F, 3}, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither -1 is a valid result, so an output the decoder forgot to set would fail the
        // comparison.
        int count = -1, cycles = -1;
        ASSERT_TRUE(GantuDecodeGradientConfig(c.reply.data(), 3, count, cycles));
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(cycles, c.cycles);
    }
}

TEST(GantuCodecTest, GradientCalibrationTakesTheOptionalValuesTheReplyHolds) {
    // The first two words are signed and scaled by 360/65536: 0x0400 is 1024 and gives 5.625,
    // 0xF000 is -4096 and gives -22.5. The optional words are signed and taken unscaled, as 100
    // and -100.
    const Bytes full = {0x04, 0x00, 0xF0, 0x00, 0x00, 0x64, 0xFF, 0x9C};
    for (int length : {4, 6, 8}) {
        SCOPED_TRACE(length);
        // The reply is cut to its exact length, so reading an optional word that is not there
        // would run past the buffer.
        const Bytes reply(full.begin(), full.begin() + length);
        // The optional outputs start at -7, yet 0 is expected when their words are absent: the
        // decoder has to clear them, not leave them.
        double a5 = 0, a95 = 0, e1 = -7, e2 = -7;
        ASSERT_TRUE(GantuDecodeGradientCalibration(reply.data(), length, a5, a95, e1, e2));
        EXPECT_DOUBLE_EQ(a5, 5.625);
        EXPECT_DOUBLE_EQ(a95, -22.5);
        EXPECT_DOUBLE_EQ(e1, length >= 6 ? 100.0 : 0.0);
        EXPECT_DOUBLE_EQ(e2, length >= 8 ? -100.0 : 0.0);
    }
}

TEST(GantuCodecTest, BoardRecordTurnsItsThreeWordsToHostOrder) {
    // The filler 0x11 marks the bytes that must be copied unchanged. Only the words at 44, 46 and
    // 50 are turned, so byte 48 between them, checked below, shows that the swap does not run on
    // across the gap.
    Bytes reply(60, 0x11);
    reply[44] = 0x01, reply[45] = 0xF4;
    reply[46] = 0x00, reply[47] = 0x02;
    reply[50] = 0xAB, reply[51] = 0xCD;
    BYTE record[60] = {};
    ASSERT_TRUE(GantuDecodeBoardRecord(reply.data(), 60, record));
    WORD words[3];
    // memcpy reads each word in host order without assuming that the byte buffer is aligned for a
    // WORD.
    std::memcpy(&words[0], record + 44, 2);
    std::memcpy(&words[1], record + 46, 2);
    std::memcpy(&words[2], record + 50, 2);
    EXPECT_EQ(words[0], 500);
    EXPECT_EQ(words[1], 2);
    EXPECT_EQ(words[2], 0xABCD);
    EXPECT_EQ(record[0], 0x11);
    EXPECT_EQ(record[48], 0x11);
    EXPECT_EQ(record[59], 0x11);
}

TEST(GantuCodecTest, IdentificationNeedsTheModelPrefixAndTheWholeRecord) {
    Bytes record(50, 0);
    const char name[] = "GANTU LC-P1";
    // The terminator is not copied; the zero-filled record ends the name within its 16 bytes.
    std::memcpy(record.data(), name, sizeof name - 1);
    // The model fills its four bytes completely and the serial number follows at once, so the
    // decoder must stop at the field's width and not look for a zero.
    std::memcpy(record.data() + 16, "LX20", 4);
    std::memcpy(record.data() + 20, "SN-0042", 7);
    // The version is a number in hundredths: 0x0234 is 564 and reads as "5.64".
    record[36] = 0x02, record[37] = 0x34;  // 564
    record[38] = 0x07, record[39] = 0xE8;  // 2024
    record[40] = 5, record[41] = 17;
    const auto id = GantuDecodeIdentity(record.data(), 50);
    ASSERT_TRUE(id);
    EXPECT_EQ(std::wstring(id->DevName.GetString()), L"GANTU LC-P1");
    EXPECT_EQ(std::wstring(id->Model.GetString()), L"LX20");
    EXPECT_EQ(std::wstring(id->Serial.GetString()), L"SN-0042");
    EXPECT_EQ(std::wstring(id->Firmware.GetString()), L"5.64");
    EXPECT_EQ(std::wstring(id->FirmwareDate.GetString()), L"2024/5/17");
    // The fields filled above end at byte 41, but a 49-byte reply is still refused: the whole
    // record is required even where the tail holds nothing checked here.
    const Bytes cut(record.begin(), record.begin() + 49);
    EXPECT_FALSE(GantuDecodeIdentity(cut.data(), 49));
    record[3] = 'X';  // "GANX..."
    EXPECT_FALSE(GantuDecodeIdentity(record.data(), 50));
}

// Each decoder with the size of its record: one byte short it fails and
// leaves its outputs as they were.
TEST(GantuCodecTest, EveryDecoderRefusesAReplyOneByteShort) {
    // All decoders below share these outputs, which are checked once after the loop. A stray write
    // therefore fails the test but does not name the decoder that made it.
    double d[6] = {-7, -7, -7, -7, -7, -7};
    BYTE b[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    int i1 = -7, i2 = -7;
    PumpStatus status;
    status.Pressure = -7;
    PumpLimits limits;
    limits.MaxFlow = -7;
    GantuPumpSettings settings;
    settings.PulsationLimit = -7;
    BYTE board[60] = {};
    board[0] = 0xEE;
    // Each size is the smallest reply its decoder accepts. For the gradient calibration that is 4,
    // without the optional words; for the pump settings it depends on the firmware number passed
    // in.
    struct {
        const char* name;
        int size;
        std::function<bool(const BYTE*, int)> decode;
    } const decoders[] = {
        {"status", 36, [&](const BYTE* p, int n) { return GantuDecodeStatus(p, n, 500, status); }},
        {"limits", 24, [&](const BYTE* p, int n) { return GantuDecodeLimits(p, n, limits); }},
        {"flow", 4, [&](const BYTE* p, int n) { return GantuDecodeFlow(p, n, d[0]); }},
        {"initial pressure", 2, [&](const BYTE* p, int n) { return GantuDecodeInitPressure(p, n, d[0]); }},
        {"pressure limits", 4, [&](const BYTE* p, int n) { return GantuDecodePressureLimits(p, n, d[0], d[1]); }},
        {"purge", 7, [&](const BYTE* p, int n) { return GantuDecodePurge(p, n, d[0], d[1], b[0]); }},
        {"solvent volumes", 16, [&](const BYTE* p, int n) { return GantuDecodeSolventVolumes(p, n, d); }},
        {"panel", 6, [&](const BYTE* p, int n) { return GantuDecodePanel(p, n, i1, b[0], b[1], b[2], b[3]); }},
        {"pump settings 1.47", 6, [&](const BYTE* p, int n) { return GantuDecodePumpSettings(p, n, 147, settings); }},
        {"pump settings 1.48", 16, [&](const BYTE* p, int n) { return GantuDecodePumpSettings(p, n, 148, settings); }},
        {"io configuration", 4,
         [&](const BYTE* p, int n) { return GantuDecodeIoConfig(p, n, b[0], b[1], b[2], b[3]); }},
        {"valve map", 8, [&](const BYTE* p, int n) { return GantuDecodeValveMap(p, n, b[4], b); }},
        {"sensor calibration", 4, [&](const BYTE* p, int n) { return GantuDecodeSensorCalibration(p, n, d[0], d[1]); }},
        {"flow ratio", 2, [&](const BYTE* p, int n) { return GantuDecodeFlowRatio(p, n, d[0]); }},
        {"gradient calibration", 4,
         [&](const BYTE* p, int n) { return GantuDecodeGradientCalibration(p, n, d[0], d[1], d[2], d[3]); }},
        {"gradient configuration", 3, [&](const BYTE* p, int n) { return GantuDecodeGradientConfig(p, n, i1, i2); }},
        {"board record", 60, [&](const BYTE* p, int n) { return GantuDecodeBoardRecord(p, n, board); }},
        {"identification", 50, [&](const BYTE* p, int n) { return GantuDecodeIdentity(p, n).has_value(); }},
    };
    for (const auto& c : decoders) {
        SCOPED_TRACE(c.name);
        // The filler 0x5A differs from the preset outputs, so a field decoded from it would not go
        // unnoticed.
        const Bytes shortReply(static_cast<size_t>(c.size - 1), 0x5A);
        EXPECT_FALSE(c.decode(shortReply.data(), c.size - 1));
        // A null reply is refused even when its length claims a full record.
        EXPECT_FALSE(c.decode(nullptr, c.size));
    }
    for (double v : d) EXPECT_EQ(v, -7);
    for (BYTE v : b) EXPECT_EQ(v, 0xEE);
    EXPECT_EQ(i1, -7);
    EXPECT_EQ(i2, -7);
    EXPECT_EQ(status.Pressure, -7);
    EXPECT_EQ(limits.MaxFlow, -7);
    EXPECT_EQ(settings.PulsationLimit, -7);
    EXPECT_EQ(board[0], 0xEE);
    // Firmware 1.48 does not take the old six-byte record.
    const Bytes sixBytes(6, 0);
    EXPECT_FALSE(GantuDecodePumpSettings(sixBytes.data(), 6, 148, settings));
}

TEST(GantuCodecTest, FirmwareNumbersAndTheirGates) {
    // The number is the major part times 100 plus the two-digit minor part, so "10.02" gives 1002.
    // Text without a number gives 0, which lies below every firmware gate tested here.
    struct {
        const wchar_t* text;
        LONG number;
    } const numbers[] = {{L"5.00", 500}, {L"5.10", 510}, {L"10.02", 1002}, {L"1.47", 147}, {L"abc", 0}, {L"", 0}};
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.number);
        EXPECT_EQ(GantuFirmwareNumber(CString(n.text)), n.number);
    }
    // The command codes change at 148, the same firmware at which the settings record grows from
    // six to sixteen bytes. Code and layout must move together, or a pump would get one record
    // under the other's command.
    EXPECT_EQ(GantuPumpSettingsReadCode(147), GANTU_CMD_READ_PUMP_SETTINGS_OLD);
    EXPECT_EQ(GantuPumpSettingsWriteCode(147), GANTU_CMD_WRITE_PUMP_SETTINGS_OLD);
    EXPECT_EQ(GantuPumpSettingsReadCode(148), GANTU_CMD_READ_PUMP_SETTINGS);
    EXPECT_EQ(GantuPumpSettingsWriteCode(148), GANTU_CMD_WRITE_PUMP_SETTINGS);
    // The rows stand on both sides of each limit: the variant holds from 515 to 559 and again from
    // 565, not from 560 to 564. A true second argument turns it off, even at 565.
    struct {
        LONG firmware;
        bool keep, variant;
    } const runs[] = {{514, false, false}, {515, false, true}, {559, false, true}, {560, false, false},
                      {564, false, false}, {565, false, true}, {700, false, true}, {565, true, false}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.firmware);
        EXPECT_EQ(GantuRunKeepsVariant(r.firmware, r.keep), r.variant);
    }
}

}  // namespace
