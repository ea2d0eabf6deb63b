// The Ulvo simulator's answers, driven without a wire on an instrument clock
// the test sets: exact reply frames, the state machine, the data points with
// their sequence numbers and signal, the scan and the logs as a host pages them.
#include "kvo/sim/ulvo_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kvo/sim/tavra_signals.h"
#include "ulvo_test_util.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;
using namespace ulvo;
using testing::ulvoField;
using testing::hexBytes;
using testing::ulvoJoin;

// High byte first, as on the wire: 254 becomes 00 FE. The second cast keeps the low eight bits.
Bytes u16(std::uint16_t v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
// The argument of the paged reads: the index to start from, then how many values or records are
// wanted.
Bytes u16pair(std::uint16_t a, std::uint16_t b) { return ulvoJoin({u16(a), u16(b)}); }

// The instrument at power-on time t0 and a host that numbers its requests.
struct UlvoBench {
  explicit UlvoBench(Options options = {}) : model(std::move(options), t0) {}

  // The whole reply frame; checks that it echoes the request's number.
  Bytes frame(std::uint16_t code, ByteView payload, Clock::duration at, bool instrumentError = false) {
    // The number is taken before the counter moves on, so the reply is compared with the request
    // just sent.
    const std::uint16_t seq = next++;
    // Times are offsets from power-on and reach the model with the request, so a test moves the
    // instrument through minutes without sleeping.
    auto reply = model.answer(codec.build(kHostSync, seq, code, payload), t0 + at, instrumentError);
    // gtest's ASSERT macros work only in functions returning void, so a missing reply throws
    // instead.
    if (!reply) throw std::runtime_error("no reply");
    EXPECT_EQ(frameSequence(*reply), seq);
    EXPECT_TRUE(codec.intact(*reply));
    return *reply;
  }
  // The reply's payload; `code` gets the reply's command or error code.
  Bytes ask(std::uint16_t command, ByteView payload = {}, Clock::duration at = 1s, std::uint16_t* code = nullptr) {
    const Bytes f = frame(command, payload, at);
    if (code) *code = frameCode(f);
    const ByteView p = framePayload(f);
    // The payload is a view into the local frame, so it is copied before the frame goes away.
    return Bytes(p.begin(), p.end());
  }
  // For tests that care only whether a command was accepted: an accepted one returns its own code,
  // a refused one a code from 0x8001 up.
  std::uint16_t codeOf(std::uint16_t command, ByteView payload = {}, Clock::duration at = 1s) {
    std::uint16_t code = 0;
    ask(command, payload, at, &code);
    return code;
  }
  Bytes status(Clock::duration at) { return ask(kReadStatus, {}, at); }

  // Must stay declared above the model: members are initialised in declaration order, and the
  // model's constructor takes this time.
  Clock::time_point t0 = Clock::now();
  UlvoModel model;
  FrameCodec codec;
  std::uint16_t next = 0x0FFE;  // crosses 0xFFFF -> 0 in long tests
};

// The rows share one instrument and run in order, so a row that writes sets up the read-back after
// it; moving one can break its neighbours. A refusal carries the refused command as payload. Its
// code is 0x8001 for an unknown command, 0x8002 for a wrong length, 0x8003 for a value out of
// range and 0x8004 for a part that is not fitted.
TEST(UlvoSim, RepliesWithExactFrames) {
  UlvoBench bench;
  struct Case {
    const char* name;
    std::uint16_t command;
    Bytes request;
    std::uint16_t replyCode;
    Bytes replyPayload;
  } cases[] = {
      {"identification", kReadIdentification, {}, kReadIdentification,
       ulvoJoin({ulvoField("Ulvo UV-VIS", 16), ulvoField("U200", 4), ulvoField("SIM00001", 16),
                 hexBytes("00 75 07 E0 01 01"), Bytes(8, 0)})},
      {"A-specification", kReadASpec, {}, kReadASpec, ulvoField("UV-VIS 190-800 nm", 20)},
      {"user specification written", kWriteUSpec, ulvoField("Column oven bay 3 ABCD", 20), kWriteUSpec, {}},
      {"user specification read", kReadUSpec, {}, kReadUSpec, ulvoField("Column oven bay 3 ABCD", 20)},
      {"hardware", kReadHardware, {}, kReadHardware,
       ulvoJoin({hexBytes("00 BE 03 20"), Bytes(24, 0), hexBytes("01 01 01 01 01 00 01 01 01 01 01 01 00 00"),
                 Bytes(6, 0)})},
      {"detector item", kReadItemDetector, {}, kReadItemDetector, hexBytes("03 E8 0A 00 00 00 03 E8 07 D0")},
      {"detector item written", kReadItemDetector + 1, hexBytes("01 F4 05 01 01 00 FF 9C 00 64"),
       kReadItemDetector + 1, {}},
      {"detector item read back", kReadItemDetector, {}, kReadItemDetector, hexBytes("01 F4 05 01 01 00 FF 9C 00 64")},
      {"a rate of 3 Hz is refused", kReadItemDetector + 1, hexBytes("01 F4 03 00 00 00 00 00 00 00"), 0x8003,
       u16(kReadItemDetector + 1)},
      {"an item of 9 bytes is refused", kReadItemDetector + 1, hexBytes("01 F4 05 00 00 00 00 00 00"), 0x8002,
       u16(kReadItemDetector + 1)},
      {"lamp item", kReadItemLamps, {}, kReadItemLamps, hexBytes("00 0A 01 00 00 00 00 00")},
      {"lamp preset 4 is refused", kReadItemLamps + 1, hexBytes("00 0A 04 00 00 00 00 00"), 0x8003,
       u16(kReadItemLamps + 1)},
      {"display item", kReadItemDisplay, {}, kReadItemDisplay, hexBytes("04 02 03 00")},
      {"fan item", kReadItemFans, {}, kReadItemFans, hexBytes("2E E0 0F A0 01 90 02 00")},
      {"analog item", kReadItemAnalog, {}, kReadItemAnalog, hexBytes("00 06 00 00")},
      {"in/out item", kReadItemInOut, {}, kReadItemInOut, hexBytes("0F 01 00 00 00 00 00 01")},
      {"lamp states", kReadLamps, {}, kReadLamps, hexBytes("01 01")},
      {"wavelength", kReadWavelength, {}, kReadWavelength, u16(254)},
      {"wavelength set", kSetWavelength, u16(250), kSetWavelength, {}},
      {"wavelength read back", kReadWavelength, {}, kReadWavelength, u16(250)},
      {"wavelength beyond the range", kSetWavelength, u16(1000), 0x8003, u16(kSetWavelength)},
      {"digital output", kSetDigitalOutput, {1}, kSetDigitalOutput, {}},
      {"main board", kReadBoard, {0}, kReadBoard,
       ulvoJoin({ulvoField("MAIN", 16), ulvoField("SIM00001-B0", 28), hexBytes("75 00 00 00 00 00 10 0A"),
                 Bytes(8, 0)})},
      {"no fifth board", kReadBoard, {4}, 0x8004, u16(kReadBoard)},
      {"Ethernet", kReadEthernet, {}, kReadEthernet,
       ulvoJoin({hexBytes("01 00 00 00 7F 00 00 01 FF FF FF 00 7F 00 00 01"), ulvoField("00-20-4A-5C-00-01", 18)})},
      {"cooling", kServiceCooling, {}, kServiceCooling, hexBytes("01 81 0F AA 0F 96")},
      {"cell", kServiceCell, {}, kServiceCell, hexBytes("03 00 00 00 00 00 00 00")},
      {"acknowledge", kAcknowledgeErrors, {}, kAcknowledgeErrors, {}},
      {"unknown command", 0x7777, {}, 0x8001, u16(0x7777)},
      {"status with a payload", kReadStatus, {0}, 0x8002, u16(kReadStatus)},
  };
  for (const auto& c : cases) {
    // Read before frame() advances it, because the expected reply must carry the same number.
    const std::uint16_t seq = bench.next;
    const Bytes reply = bench.frame(c.command, c.request, 1s);
    EXPECT_EQ(reply, bench.codec.build(kDeviceSync, seq, c.replyCode, c.replyPayload)) << c.name;
  }
  // The text written has 22 characters and the field holds 20, so the last two are gone.
  EXPECT_EQ(bench.model.userSpec(), "Column oven bay 3 AB");
  EXPECT_TRUE(bench.model.digitalOutput());  // remote output by default
}

TEST(UlvoSim, OlderFirmwareKeepsNoWavelengthChangeAutozero) {
  Options old;
  old.identity.firmware = 109;
  UlvoBench bench(old);
  // The write is accepted although byte 4 asks for the autozero; the older firmware just stores 0
  // there, as the read-back shows.
  EXPECT_EQ(bench.codeOf(kReadItemDetector + 1, hexBytes("03 E8 0A 00 01 00 03 E8 07 D0")), kReadItemDetector + 1);
  EXPECT_EQ(bench.ask(kReadItemDetector)[4], 0);
}

TEST(UlvoSim, StatusFollowsTheStateMachineLampsAndErrors) {
  Options o;
  // Two phases of 100 ms put the three samples at 50, 150 and 250 ms in the middle of start-up,
  // calibration and ready, away from the borders.
  o.startup = 100ms;
  o.calibrate = 100ms;
  UlvoBench bench(o);
  struct Step {
    Clock::duration at;
    std::uint8_t state;
  } powerUp[] = {{50ms, kStartingUp}, {150ms, kCalibrating}, {250ms, kReady}};
  for (const auto& s : powerUp) EXPECT_EQ(bench.status(s.at)[0], s.state);

  Bytes st = bench.status(10s);
  EXPECT_EQ(st.size(), kStatusSize);
  // Byte 0 is the state, and bytes 2 and 3 are the D2 and W lamps: 1 is lit, 0 is off, 2 and 3 are
  // the changes to on and to off.
  EXPECT_EQ(ulvoJoin({Bytes(st.begin(), st.begin() + 4)}), hexBytes("08 05 01 01"));
  EXPECT_EQ(get32(st, 4), 10u);        // both lamps lit since power-on
  EXPECT_EQ(get32(st, 8), 10u);
  EXPECT_EQ(get16(st, 16), 254);       // wavelength
  EXPECT_EQ(get16(st, 18), 1000);      // time constant, ms
  EXPECT_EQ(st[20], 10);               // rate
  EXPECT_EQ(get32(st, 48), 10u);       // device time
  EXPECT_GT(getF32(st, 52), 0.0f);     // reference energy while lit

  // Lamps off: Deinit, then idle; their times stop.
  EXPECT_EQ(bench.codeOf(kSetLamps, hexBytes("00 00"), 20s), kSetLamps);
  st = bench.status(20s + 50ms);
  // State 3 stands here for Deinit and further down for Init; byte 1 tells them apart, 8 here
  // against 2 there.
  EXPECT_EQ(ulvoJoin({Bytes(st.begin(), st.begin() + 4)}), hexBytes("03 08 03 03"));
  st = bench.status(30s);
  EXPECT_EQ(ulvoJoin({Bytes(st.begin(), st.begin() + 4)}), hexBytes("02 03 00 00"));
  // The lamps were switched off at 20 s, so ten seconds later their time still reads 20.
  EXPECT_EQ(get32(st, 4), 20u);
  EXPECT_EQ(getF32(st, 52), 0.0f);
  EXPECT_EQ(bench.codeOf(kAutozero, {}, 30s), 0x8005);  // not ready with the lamps off

  // D2 on: Init, then ready; autozero, wavelength change and a forced test state.
  bench.ask(kSetLamps, hexBytes("01 00"), 40s);
  st = bench.status(40s + 100ms);
  // Only D2 was asked for, so the W lamp's byte stays 0 while the D2 byte shows it starting.
  EXPECT_EQ(ulvoJoin({Bytes(st.begin(), st.begin() + 4)}), hexBytes("03 02 02 00"));
  EXPECT_EQ(bench.status(41s)[0], kReady);
  EXPECT_EQ(bench.codeOf(kAutozero, {}, 41s), kAutozero);
  EXPECT_EQ(bench.status(41s + 100ms)[0], kAutozeroing);
  // 0x8005 is the refusal for a wrong state: a second autozero is not queued behind the running
  // one.
  EXPECT_EQ(bench.codeOf(kAutozero, {}, 41s + 100ms), 0x8005);
  bench.ask(kSetWavelength, u16(300), 42s);
  EXPECT_EQ(bench.status(42s + 50ms)[0], kSettingWavelength);
  EXPECT_EQ(bench.status(43s)[0], kReady);
  // A forced state hides the computed one until it is cleared with nullopt, which has to happen
  // before the checks that follow.
  bench.model.forceState(17);
  EXPECT_EQ(bench.status(43s)[0], 17);
  bench.model.forceState(std::nullopt);

  // Errors latch until acknowledged; one whose cause lasts survives the acknowledgement.
  bench.model.setError(3, true, bench.t0 + 44s);
  bench.model.setError(12, true, bench.t0 + 44s);
  // Raised and cleared at the same instant, before any status was read: the bit must be latched
  // all the same.
  bench.model.setError(12, false, bench.t0 + 44s);
  bench.model.setWarning(18, true, bench.t0 + 44s);
  st = bench.status(44s);
  // Bits 3 and 12 give 0x1008. The acknowledgement takes away bit 12, whose cause is gone, and
  // leaves 0x0008.
  EXPECT_EQ(get64(st, 28), (1u << 3) | (1u << 12));
  EXPECT_EQ(get64(st, 36), 1u << 18);
  bench.ask(kAcknowledgeErrors, {}, 45s);
  st = bench.status(45s);
  EXPECT_EQ(get64(st, 28), 1u << 3);
  EXPECT_EQ(get64(st, 36), 1u << 18);  // warnings go when their cause does
  bench.model.setError(3, false, bench.t0 + 45s);
  // Clearing the cause of error 3 is not enough by itself; it takes this second acknowledgement to
  // release the latch.
  bench.ask(kAcknowledgeErrors, {}, 45s);
  EXPECT_EQ(get64(bench.status(45s), 28), 0u);

  // Digital inputs read as set bits while active.
  bench.model.setInput(1, true, bench.t0 + 46s);
  // Input 1 is the second input, hence bit 1 and the value 0x02.
  EXPECT_EQ(bench.status(46s)[26], 0x02);
}

TEST(UlvoSim, InputConfiguredForAutozeroStartsOne) {
  UlvoBench bench;
  // Differs from the default item only in byte 5, which goes from 0 to 1 and makes input 0 start
  // an autozero.
  bench.ask(kReadItemInOut + 1, hexBytes("0F 01 00 00 00 01 00 01"), 1s);
  bench.model.setInput(0, true, bench.t0 + 2s);
  EXPECT_EQ(bench.model.autozeroCount(), 1u);
  EXPECT_EQ(bench.status(2s + 10ms)[0], kAutozeroing);
}

// Points k of one stretch at constant rate and wavelength: sequence, value.
void expectPoints(const Bytes& block, std::uint64_t firstK, std::size_t n, double nm, double t0Seconds,
                  double rateHz, std::uint64_t rateBase) {
  // An 8-byte head and one 4-byte float per point. The fatal check comes first because the reads
  // below rely on the length.
  ASSERT_EQ(block.size(), 8 + 4 * n);
  // The wire carries only the low 16 bits of the point's number.
  EXPECT_EQ(get16(block, 0), static_cast<std::uint16_t>(firstK));
  EXPECT_EQ(block[2], 6);
  EXPECT_EQ(block[3], 4);
  EXPECT_EQ(get16(block, 4), n);
  EXPECT_EQ(get16(block, 6), 1);
  for (std::size_t i = 0; i < n; ++i) {
    // rateBase is the first point of the stretch and t0Seconds its signal time. With base 31, 3.1
    // s and 20 Hz, point 33 lies at 3.1 + 2 / 20 = 3.2 s.
    const double t = t0Seconds + static_cast<double>(firstK + i - rateBase) / rateHz;
    // Compared exactly, so the model has to compute the time and narrow to float the same way as
    // here.
    EXPECT_EQ(getF32(block, 8 + 4 * i), static_cast<float>(tavra::absorbanceAu(nm, t))) << "point " << firstK + i;
  }
}

TEST(UlvoSim, DataPointsAreNumberedAndCarryTheKnownSignal) {
  UlvoBench bench;
  // 10 Hz from power-on: by 2.05 s points 0..20 were taken, at k / 10 s.
  expectPoints(bench.ask(kReadData, u16(200), 2050ms), 0, 21, 254, 0.0, 10, 0);
  // The host asks for fewer: it gets the oldest, the rest wait.
  expectPoints(bench.ask(kReadData, u16(2), 2350ms), 21, 2, 254, 0.0, 10, 0);
  // Points 0 to 23 exist by 2.35 s; 21 and 22 went out in the block before, which leaves one.
  expectPoints(bench.ask(kReadData, u16(200), 2350ms), 23, 1, 254, 0.0, 10, 0);
  // A wavelength change applies from the next point on.
  bench.ask(kSetWavelength, u16(280), 2350ms);
  // Point 24 is due at 2.4 s, after the change, and point 30 at 3.0 s: seven points, all at 280
  // nm.
  expectPoints(bench.ask(kReadData, u16(200), 3050ms), 24, 7, 280, 0.0, 10, 0);
  // 20 Hz from 3.05 s: point 31 continues the signal at 3.1 s, then every 50 ms.
  bench.ask(kReadItemDetector + 1, hexBytes("03 E8 14 00 00 00 03 E8 07 D0"), 3050ms);
  // The count shows that point 31 is taken at the change itself, at 3.05 s, though its signal time
  // is 3.1 s. Twenty more at 50 ms reach 4.05 s, so 31 to 51 make 21 points.
  expectPoints(bench.ask(kReadData, u16(200), 4050ms), 31, 21, 280, 3.1, 20, 31);
  // Nothing new: an empty block that names the next point.
  const Bytes empty = bench.ask(kReadData, u16(200), 4050ms);
  // The points ended at 51, so the head names 52, with a count of 0 and no values after it.
  EXPECT_EQ(empty, ulvoJoin({u16(52), hexBytes("06 04 00 00 00 01")}));
}

TEST(UlvoSim, SequenceNumbersWrapAndAFullBufferLosesTheOldest) {
  Options o;
  o.bufferPoints = 500;
  UlvoBench bench(o);
  bench.ask(kReadItemDetector + 1, hexBytes("03 E8 64 00 00 00 03 E8 07 D0"), 0s);  // 100 Hz
  // Point 0 at 10 Hz, then 100 Hz: by 656.5 s 65652 points were taken, the buffer kept the last 500.
  constexpr auto kAt = 656500ms;
  // Point 0 and the first point at 100 Hz both fall at 0 s, then 656.5 s x 100 Hz adds 65650 more:
  // 65652.
  constexpr std::uint32_t kTaken = 65652;
  const Bytes first = bench.ask(kReadData, u16(200), kAt);
  // 65652 - 500 = 65152 points were pushed out before the host read any; the oldest one left is
  // number 65152.
  EXPECT_EQ(bench.model.pointsLost(), kTaken - 500u);
  EXPECT_EQ(get16(first, 0), static_cast<std::uint16_t>(kTaken - 500));
  EXPECT_EQ(get16(first, 4), 200);
  // Kept in 32 bits so that it does not wrap with the wire's numbers and can be compared with the
  // full count at the end.
  std::uint32_t expected = kTaken - 500 + 200;
  for (int i = 0; i < 2; ++i) {
    const Bytes b = bench.ask(kReadData, u16(200), kAt);
    // The first block here starts at 65352 and passes 65535 inside; the next starts at 65552,
    // which the wire shows as 16. It brings the last 100 points.
    EXPECT_EQ(get16(b, 0), static_cast<std::uint16_t>(expected));  // across 65535 -> 0
    expected += get16(b, 4);
  }
  EXPECT_EQ(expected, kTaken);
  EXPECT_EQ(bench.model.pointsBuffered(), 0u);
}

TEST(UlvoSim, SpecialPointsComeAsRequested) {
  Options o;
  o.specialEvery = 4;
  UlvoBench bench(o);
  const Bytes b = bench.ask(kReadData, u16(200), 1150ms);  // points 0..11
  ASSERT_EQ(get16(b, 4), 12);
  // With specialEvery at 4, points 3, 7 and 11 are NaN, plus and minus infinity in turn. NaN
  // equals nothing, itself included, hence isnan.
  EXPECT_TRUE(std::isnan(getF32(b, 8 + 4 * 3)));
  EXPECT_EQ(getF32(b, 8 + 4 * 7), std::numeric_limits<float>::infinity());
  EXPECT_EQ(getF32(b, 8 + 4 * 11), -std::numeric_limits<float>::infinity());
  // The point after a special one is normal again and keeps its own time, 4 / 10 s.
  EXPECT_EQ(getF32(b, 8 + 4 * 4), static_cast<float>(tavra::absorbanceAu(254, 0.4)));
}

TEST(UlvoSim, ScanIsPagedInBlocksOfWholePoints) {
  UlvoBench bench;
  EXPECT_EQ(bench.codeOf(kStartScan, u16(0), 1s), 0x8003);
  EXPECT_EQ(bench.codeOf(kReadScanData, u16pair(0, 200), 1s), 0x8005);  // no result yet
  EXPECT_EQ(bench.codeOf(kStartScan, u16(kEnergyScan), 1s), kStartScan);
  EXPECT_EQ(bench.status(1200ms)[0], kScanning);
  EXPECT_EQ(bench.ask(kReadScanStatus, {}, 1200ms), hexBytes("00 00 00 BE 03 20 00 01 00 00 00 00"));
  // Once the scan is done the last four bytes give the number of values: 0x04C6 is 1222, two
  // channels for each of the 611 points from 190 to 800 nm.
  EXPECT_EQ(bench.ask(kReadScanStatus, {}, 2s), hexBytes("00 01 00 BE 03 20 00 01 00 00 04 C6"));
  // An index counts values, two per point, so an odd one would start between the channels of a
  // point and is refused.
  EXPECT_EQ(bench.codeOf(kReadScanData, u16pair(1, 200), 2s), 0x8003);  // not on a point

  // The host's loop: from index 0, 200 values a block, until a block brings fewer.
  std::uint16_t index = 0;
  std::vector<double> nm;
  std::vector<float> ref, sam;
  int blocks = 0;
  for (;;) {
    const Bytes b = bench.ask(kReadScanData, u16pair(index, 200), 2s);
    ++blocks;
    ASSERT_GE(b.size(), 16u);
    EXPECT_EQ(ulvoJoin({Bytes(b.begin(), b.begin() + 14)}), ulvoJoin({hexBytes("00 02 00 BE 03 20 00 01 06 04 00 02"),
                                                                       u16(index)}));
    const std::uint16_t v = get16(b, 14);
    ASSERT_EQ(b.size(), 16u + 4 * v);
    // A block holds the first channel for all its points, then the second for the same points.
    // With 200 values p is 100: ref starts at byte 16 and sam at byte 16 + 400.
    const std::uint16_t p = v / 2;
    for (std::uint16_t i = 0; i < p; ++i) {
      // Two values make one point and points are 1 nm apart, so index 200 starts at 190 + 100 =
      // 290 nm.
      nm.push_back(190.0 + index / 2 + i);
      ref.push_back(getF32(b, 16 + 4 * i));
      sam.push_back(getF32(b, 16 + 4 * (p + i)));
    }
    index = static_cast<std::uint16_t>(index + v);
    // Six blocks of 200 make 1200 values and the seventh brings the other 22, which ends the loop.
    if (v < 200) break;
  }
  EXPECT_EQ(blocks, 7);  // 611 points x 2 channels = 1222 values
  ASSERT_EQ(nm.size(), 611u);
  EXPECT_EQ(nm.back(), 800.0);
  for (std::size_t i = 0; i < nm.size(); ++i) {
    EXPECT_EQ(ref[i], scanValue(kEnergyScan, 0, nm[i])) << nm[i];
    EXPECT_EQ(sam[i], scanValue(kEnergyScan, 1, nm[i])) << nm[i];
  }
  bench.ask(kSetLamps, hexBytes("00 00"), 3s);
  EXPECT_EQ(bench.codeOf(kStartScan, u16(1), 4s), 0x8005);  // no scan without light
}

TEST(UlvoSim, LogsArePagedAsTheHostReadsThem) {
  UlvoBench bench;  // 20 error records sent 8 a chunk, 10 events 4 a chunk
  struct Log {
    // goOnFrom is the smallest chunk after which the host asks again. For errors the chunk of 4 is
    // below 8 and ends the reading; for events a chunk of 2 still leads to one more request, which
    // returns 0 records.
    std::uint16_t command, wanted, recordSize, goOnFrom;
    std::vector<std::uint16_t> chunks;
  } logs[] = {{kReadErrorLog, 100, kErrorRecordSize, 8, {8, 8, 4}},
              {kReadEventLog, 32, kEventRecordSize, 2, {4, 4, 2, 0}}};
  for (const auto& log : logs) {
    std::uint16_t index = 0;
    std::vector<std::uint16_t> chunks;
    for (;;) {
      const Bytes c = bench.ask(log.command, u16pair(index, log.wanted), 1s);
      ASSERT_GE(c.size(), 4u);
      EXPECT_EQ(get16(c, 0), index);
      const std::uint16_t n = get16(c, 2);
      ASSERT_EQ(c.size(), 4u + n * log.recordSize);
      // Each record starts with its number, counted from 1, so the one at index 8 carries 9. This
      // catches records skipped or repeated between chunks.
      for (std::uint16_t i = 0; i < n; ++i) EXPECT_EQ(get16(c, 4 + i * log.recordSize), index + i + 1);
      chunks.push_back(n);
      index = static_cast<std::uint16_t>(index + n);
      if (n < log.goOnFrom) break;
    }
    EXPECT_EQ(chunks, log.chunks) << log.command;
  }
  // An error raised later is appended with its mask and the state.
  bench.model.setError(21, true, bench.t0 + 5s);
  // The 20 records from the start hold indexes 0 to 19, so the new one is alone from index 20 on.
  const Bytes c = bench.ask(kReadErrorLog, u16pair(20, 100), 5s);
  ASSERT_EQ(get16(c, 2), 1);
  // Records follow the 4-byte chunk head; within one, the state is at byte 2, the time in seconds
  // at 4 and the error mask at 8.
  EXPECT_EQ(get64(c, 4 + 8), std::uint64_t{1} << 21);
  EXPECT_EQ(c[4 + 2], kReady);
  EXPECT_EQ(get32(c, 4 + 4), 5u);
}

TEST(UlvoSim, ServiceBlocksHaveTheirLengthsAndLiveLampTimes) {
  UlvoBench bench;
  const std::pair<std::uint16_t, std::size_t> blocks[] = {{kServicePower, 28},  {kServiceMotors, 40},
                                                          {kServiceOptics, 16}, {kServiceLamps, 72},
                                                          {kServiceCooling, 6}, {kServiceExAnal, 16},
                                                          {kServiceAutozero, 28}, {kServiceCell, 8}};
  for (const auto& [code, size] : blocks) EXPECT_EQ(bench.ask(code, {}, 100s).size(), size) << code;
  const Bytes lamps = bench.ask(kServiceLamps, {}, 100s);
  // The service block and the status must report the same D2 time when asked at the same moment.
  EXPECT_EQ(get32(lamps, 60), get32(bench.status(100s), 4));
  EXPECT_EQ(get16(bench.ask(kServicePower, {}, 1s), 0), 2400);
}

TEST(UlvoSim, InstrumentErrorSwitchRefusesAllButTheStatus) {
  UlvoBench bench;
  const Bytes refused = bench.frame(kReadWavelength, {}, 1s, true);
  EXPECT_EQ(frameCode(refused), 0x8006);
  // The status is still answered so that a host can learn of the error; it shows as bit 52.
  const Bytes st = bench.frame(kReadStatus, {}, 1s, true);
  EXPECT_EQ(frameCode(st), kReadStatus);
  EXPECT_EQ(get64(framePayload(st), 28), std::uint64_t{1} << 52);
  // Unlike an error raised with setError, this bit does not latch: it is gone without an
  // acknowledgement.
  EXPECT_EQ(get64(bench.status(2s), 28), 0u);  // gone with the switch
}

TEST(UlvoSim, SettingsShapeTheInstrument) {
  UlvoModel m;
  // All of these land on the one model, and the requests at the end check most of them in the
  // replies.
  const std::pair<const char*, const char*> good[] = {
      {"name", "Ulvo 2"}, {"w-lamp", "0"}, {"xport", "0"}, {"lamps", "d2"}, {"error", "12"}, {"error-log", "3"},
      {"ip", "127.0.3.9"}, {"max-wl", "700"}, {"special-every", "5"}};
  for (const auto& [k, v] : good) EXPECT_NO_THROW(m.setOption(k, v)) << k;
  // Each value lies just outside what its setting takes: the name is longer than its 16-byte
  // field, and 64 is past the last bit of a 64-bit mask. The last entry is an unknown setting.
  const std::pair<const char*, const char*> bad[] = {{"name", "Ulvo with a long name"}, {"w-lamp", "2"},
                                                     {"lamps", "many"}, {"error", "64"}, {"ip", "1.2.3"},
                                                     {"buffer-points", "0"}, {"colour", "red"}};
  // A refused setting must leave the earlier value in place: the checks below still find the name
  // Ulvo 2, D2 alone and error 12.
  for (const auto& [k, v] : bad) EXPECT_THROW(m.setOption(k, v), std::invalid_argument) << k << "=" << v;
  FrameCodec codec;
  const auto t = Clock::now() + 1s;
  auto ask = [&](std::uint16_t code, ByteView payload = {}) {
    const Bytes f = *m.answer(codec.build(kHostSync, 1, code, payload), t);
    return std::make_pair(frameCode(f), Bytes(framePayload(f).begin(), framePayload(f).end()));
  };
  // With xport at 0 the Ethernet block counts as not fitted, the same refusal as for the missing W
  // lamp.
  EXPECT_EQ(ask(kReadEthernet).first, 0x8004);
  EXPECT_EQ(ask(kSetLamps, hexBytes("01 01")).first, 0x8004);  // no W lamp
  EXPECT_EQ(ask(kReadLamps).second, hexBytes("01 00"));
  EXPECT_EQ(get64(ask(kReadStatus).second, 28), std::uint64_t{1} << 12);
  // The upper end of the wavelength range is at byte 2 of the hardware block, so max-wl replaces
  // the usual 800 there.
  EXPECT_EQ(get16(ask(kReadHardware).second, 2), 700);
  EXPECT_EQ(testing::fieldText(ask(kReadIdentification).second, 0, 16), "Ulvo 2");
}

}  // namespace
}  // namespace kvo::sim
