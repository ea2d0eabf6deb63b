// The Gantu pump simulator answered frame by frame on a clock of the test's
// own: exact replies built from the byte layouts of the pump's records, the
// firmware gates, the status record with its scales, the pressure following
// the flow through the column, over-pressure, purge, the auxiliary pump's
// constant pressure, inputs and outputs, errors, the log paging and the
// action log.
#include "kvo/sim/gantu_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "ulvo_test_util.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;
using namespace gantu;
using testing::ulvoField;
using testing::ulvoJoin;

// A host of the pump on a clock that only moves when the test moves it.
struct GantuBench : testing::SyncWordBench<GantuModel> {
  explicit GantuBench(Options options = {}) : SyncWordBench(std::move(options)) {}
  std::uint16_t controlCode(std::uint8_t c) { return send(kControl, {c}); }
  Bytes status() {
    auto [code, p] = call(kReadStatus);
    EXPECT_EQ(code, kReadStatus);
    EXPECT_EQ(p.size(), kStatusSize);
    return p;
  }
};

Bytes be16(std::uint16_t v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
Bytes be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}
Bytes sharesOf(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
  return ulvoJoin({be16(a), be16(b), be16(c), be16(d)});
}

// Status fields at their offsets, read as the host reads them.
std::uint32_t statusFlow(const Bytes& s) { return ulvo::get32(s, 16); }
std::int16_t statusPressure(const Bytes& s) { return static_cast<std::int16_t>(ulvo::get16(s, 28)); }
std::uint64_t statusErrors(const Bytes& s) { return ulvo::get32(s, 0) | std::uint64_t{ulvo::get32(s, 4)} << 32; }
std::uint64_t statusWarnings(const Bytes& s) { return ulvo::get32(s, 8) | std::uint64_t{ulvo::get32(s, 12)} << 32; }

constexpr std::uint16_t kUnknown = 0x8001, kBadLength = 0x8002, kOutOfRange = 0x8003, kNotAvailable = 0x8004;

TEST(GantuModel, AnswersEachRequestWithItsExactReply) {
  struct Case {
    const char* what;
    std::uint16_t code;
    Bytes request;
    std::uint16_t replyCode;
    Bytes reply;
  };
  // 5.70 of 2021/3/15.
  const Bytes identification = ulvoJoin({ulvoField("GANTU LC PUMP", 16), ulvoField("GQ40", 4),
                                         ulvoField("GAN00001", 16), {0x02, 0x3A, 0x07, 0xE5, 0x03, 0x0F}, Bytes(8, 0)});
  // MaxFlow 10, purge flow 0.1-10 ml/min; MaxPressure 40, purge 0.5-10, compensation 1-40 MPa; two spare bytes.
  const Bytes limits = ulvoJoin({be32(10000), be32(100), be32(10000), be16(4000), be16(50), be16(1000), be16(100),
                                 be16(4000), Bytes(2, 0)});
  const Case cases[] = {
      {"identification", kReadIdentification, {}, kReadIdentification, identification},
      {"advanced specification", kReadASpec, {}, kReadASpec, ulvoField("Quaternary pump", 20)},
      {"user specification, empty", kReadUSpec, {}, kReadUSpec, Bytes(20, 0)},
      {"limits", kReadLimits, {}, kReadLimits, limits},
      {"set flow 0", kReadFlow, {}, kReadFlow, be32(0)},
      {"pressure limits 0-40 MPa", kReadPressureLimits, {}, kReadPressureLimits, ulvoJoin({be16(0), be16(4000)})},
      {"initial pressure", kReadInitPressure, {}, kReadInitPressure, be16(0)},
      {"purge 5 ml/min, 1 MPa, until off", kReadPurge, {}, kReadPurge, ulvoJoin({be32(5000), be16(100), {0}})},
      {"gradient: four channels, auto cycles", kReadGradientConfig, {}, kReadGradientConfig, {1, 0x0F, 0}},
      {"pump settings, 16 bytes", kReadPumpSettings, {}, kReadPumpSettings,
       ulvoJoin({be16(200), be16(100), Bytes(4, 0), {0, 0, 0, 0, 0}, Bytes(3, 0)})},
      {"panel: brightness 4 counted from 1", kReadPanel, {}, kReadPanel, {4, 0x0F, 0, 0, 2, 0}},
      {"I/O: output remote", kReadIoConfig, {}, kReadIoConfig, {0, 0, 0, 1}},
      {"valve map", kReadValveMap, {}, kReadValveMap, {4, 0, 1, 2, 3, 0, 0, 0}},
      {"solvent volumes 1000 ml", kReadSolventVolumes, {}, kReadSolventVolumes,
       ulvoJoin({be32(1000000), be32(1000000), be32(1000000), be32(1000000)})},
      {"sensor calibration", kReadSensorCalibration, {}, kReadSensorCalibration, ulvoJoin({be16(12345), be16(250)})},
      {"flow ratio -1.5 %", kReadFlowRatio, {}, kReadFlowRatio, {0xFF, 0xF1}},
      {"gradient calibration with both optional words", kReadGradientCalibration, {}, kReadGradientCalibration,
       ulvoJoin({be16(2276), be16(30311), be16(910), be16(1820)})},
      {"composition 50/50", kSetComposition, sharesOf(500, 500, 0, 0), kSetComposition, {}},
      {"flow 1.5 written", kReadFlow + 1, be32(1500), kReadFlow + 1, {}},
      {"digital output on", kSetDigitalOutput, {0, 1, 0, 0}, kSetDigitalOutput, {}},
      {"unknown command", 0x0999, {}, kUnknown, {0x09, 0x99}},
      {"flow without its last byte", kReadFlow + 1, {0, 0, 5}, kBadLength, {0x01, 0x81}},
      {"flow over MaxFlow", kReadFlow + 1, be32(10001), kOutOfRange, {0x01, 0x81}},
      {"composition short of 100 %", kSetComposition, sharesOf(333, 333, 333, 0), kOutOfRange, {0x01, 0x89}},
      {"control code 3", kControl, {3}, kOutOfRange, {0x01, 0x23}},
      {"purge flow below its minimum", kReadPurge + 1, ulvoJoin({be32(99), be16(100), {0}}), kOutOfRange,
       {0x01, 0x61}},
      {"high limit over MaxPressure", kReadPressureLimits + 1, ulvoJoin({be16(0), be16(4001)}), kOutOfRange,
       {0x01, 0x85}},
      {"valve index past the four valves", kReadValveMap + 1, {4, 0, 1, 2, 4, 0, 0, 0}, kOutOfRange, {0x01, 0x73}},
      {"brightness 0 on the wire", kReadPanel + 1, {0, 0x0F, 0, 0, 2, 0}, kOutOfRange, {0x01, 0x67}},
      {"cycles byte 3", kReadGradientConfig + 1, {1, 0x07, 3}, kOutOfRange, {0x01, 0x63}},
      {"board 3", kReadBoard, {3}, kNotAvailable, {0x00, 0x12}},
  };
  for (const Case& c : cases) {
    GantuBench b;
    const auto [code, payload] = b.call(c.code, c.request);
    EXPECT_EQ(code, c.replyCode) << c.what;
    EXPECT_EQ(payload, c.reply) << c.what;
  }
}

TEST(GantuModel, FirmwareGatesDecideWhichCommandsThePumpKnows) {
  struct Case {
    std::uint16_t firmware;
    std::uint16_t code;
    Bytes request;
    std::uint16_t replyCode;
  };
  const Case cases[] = {
      {147, kReadPumpSettingsOld, {}, kReadPumpSettingsOld},
      {147, kReadPumpSettings, {}, kUnknown},
      {148, kReadPumpSettingsOld, {}, kUnknown},
      {148, kReadPumpSettings, {}, kReadPumpSettings},
      {215, kReadIoConfig, {}, kUnknown},
      {215, kReadPumpDiag, {}, kUnknown},
      {215, kReadPartsInfo, {}, kUnknown},
      {216, kReadIoConfig + 1, {1, 3, 2, 6}, kReadIoConfig + 1},
      {216, kReadPumpDiag, {}, kReadPumpDiag},
      {499, kReadIoConfig + 1, {0, 0, 0, 7}, kOutOfRange},  // the leakage output came with 5.00
      {500, kReadIoConfig + 1, {0, 0, 0, 7}, kReadIoConfig + 1},
      {514, kControl, {kRunSupervised}, kOutOfRange},
      {515, kControl, {kRunSupervised}, kControl},
      {559, kControl, {kRunSupervised}, kControl},
      {560, kControl, {kRunSupervised}, kOutOfRange},
      {564, kControl, {kRunSupervised}, kOutOfRange},
      {565, kControl, {kRunSupervised}, kControl},
      {563, kReadValveMap, {}, kUnknown},
      {564, kReadValveMap, {}, kReadValveMap},
  };
  for (const Case& c : cases) {
    Options o;
    o.identity.firmware = c.firmware;
    GantuBench b(o);
    EXPECT_EQ(b.send(c.code, c.request), c.replyCode) << "firmware " << c.firmware << " code " << c.code;
  }
  // Below 1.48 the settings are the 6-byte record, written and read back.
  Options old;
  old.identity.firmware = 147;
  GantuBench b(old);
  EXPECT_EQ(b.send(kReadPumpSettingsOld + 1, {0x00, 0xC7, 1, 2, 1, 0}), kReadPumpSettingsOld + 1);
  EXPECT_EQ(b.call(kReadPumpSettingsOld).second, (Bytes{0x00, 0xC7, 1, 2, 1, 0}));
}

TEST(GantuModel, FlowSetPointShowsInTheStatusAndThePressureFollowsThroughTheColumn) {
  // Column 6 MPa per ml/min, time constant 200 ms: 2 ml/min approach 12 MPa.
  GantuBench b;
  EXPECT_EQ(b.send(kSetComposition, sharesOf(250, 750, 0, 0)), kSetComposition);
  EXPECT_EQ(b.send(kReadFlow + 1, be32(2000)), kReadFlow + 1);
  Bytes s = b.status();
  EXPECT_EQ(s[32], kFlagReady);  // a set flow alone does not start the pump
  EXPECT_EQ(statusFlow(s), 0u);
  EXPECT_EQ(b.controlCode(kRun), kControl);
  s = b.status();
  EXPECT_EQ(s[32], kFlagReady | kFlagRunning);
  EXPECT_EQ(statusFlow(s), 2000u);
  EXPECT_EQ(ulvo::get16(s, 20), 250);
  EXPECT_EQ(ulvo::get16(s, 22), 750);
  EXPECT_EQ(ulvo::get16(s, 24), 0);
  EXPECT_EQ(statusPressure(s), 0);
  b.now += 200ms;
  EXPECT_EQ(statusPressure(b.status()), std::lround(1200 * (1 - std::exp(-1.0))));
  b.now += 2s;
  EXPECT_EQ(statusPressure(b.status()), 1200);
  // A new flow while running: the pressure moves on from where it stood.
  EXPECT_EQ(b.send(kReadFlow + 1, be32(1000)), kReadFlow + 1);
  EXPECT_EQ(statusFlow(b.status()), 1000u);
  b.now += 200ms;
  EXPECT_EQ(statusPressure(b.status()), std::lround(600 + 600 * std::exp(-1.0)));
  EXPECT_EQ(b.controlCode(kStop), kControl);
  s = b.status();
  EXPECT_EQ(s[32], kFlagReady);
  EXPECT_EQ(statusFlow(s), 0u);
  b.now += 2s;
  EXPECT_EQ(statusPressure(b.status()), 0);
  EXPECT_EQ(b.call(kReadFlow).second, be32(1000));  // the set point stays for the next run
}

TEST(GantuModel, PressureOverTheHighLimitStopsThePumpAtTheInstantItIsReached) {
  GantuBench b;
  EXPECT_EQ(b.send(kReadPressureLimits + 1, ulvoJoin({be16(0), be16(1000)})), kReadPressureLimits + 1);
  EXPECT_EQ(b.send(kReadFlow + 1, be32(2000)), kReadFlow + 1);
  EXPECT_EQ(b.controlCode(kRun), kControl);
  // 12 MPa approached from 0 with 200 ms passes 10 MPa after 0.2 ln 6 = 358 ms.
  b.now += 350ms;
  Bytes s = b.status();
  EXPECT_EQ(s[32], kFlagReady | kFlagRunning);
  EXPECT_EQ(statusErrors(s), 0u);
  b.now += 50ms;
  s = b.status();
  EXPECT_EQ(s[32], kFlagReady);
  EXPECT_EQ(statusFlow(s), 0u);
  EXPECT_EQ(statusErrors(s), std::uint64_t{1} << kOverPressureError);
  EXPECT_EQ(statusPressure(s), std::lround(1000 * std::exp(-(0.4 - 0.2 * std::log(6.0)) / 0.2)));
  // Latched until acknowledged; the cause went with the stop.
  b.now += 1s;
  EXPECT_EQ(statusErrors(b.status()), std::uint64_t{1} << kOverPressureError);
  EXPECT_EQ(b.controlCode(kAcknowledge), kControl);
  EXPECT_EQ(statusErrors(b.status()), 0u);
}

TEST(GantuModel, ColumnBlockedAfterTheStartEndsTheRunByOverPressure) {
  Options o;
  o.overpressureAfter = 1000ms;
  GantuBench b(o);
  EXPECT_EQ(b.send(kReadFlow + 1, be32(2000)), kReadFlow + 1);
  EXPECT_EQ(b.controlCode(kRun), kControl);
  b.now += 1000ms;
  EXPECT_EQ(b.status()[32], kFlagReady | kFlagRunning);
  // Blocked, the column asks 240 MPa: the 40 MPa limit comes within 30 ms.
  b.now += 30ms;
  Bytes s = b.status();
  EXPECT_EQ(s[32], kFlagReady);
  EXPECT_EQ(statusErrors(s), std::uint64_t{1} << kOverPressureError);
  // The next start runs a clear column again for its first second.
  EXPECT_EQ(b.controlCode(kAcknowledge), kControl);
  EXPECT_EQ(b.controlCode(kRun), kControl);
  b.now += 900ms;
  s = b.status();
  EXPECT_EQ(s[32], kFlagReady | kFlagRunning);
  EXPECT_EQ(statusErrors(s), 0u);
}

TEST(GantuModel, PurgeRunsAtThePurgeFlowThroughThePurgeValveForItsMinutes) {
  GantuBench b;
  EXPECT_EQ(b.send(kReadPurge + 1, ulvoJoin({be32(3000), be16(50), {1}})), kReadPurge + 1);
  EXPECT_EQ(b.send(kReadFlow + 1, be32(1000)), kReadFlow + 1);
  // The host's purge request: stop, purge parameters, purge on, flow, run.
  EXPECT_EQ(b.controlCode(kPurgeOn), kControl);
  EXPECT_EQ(b.controlCode(kRun), kControl);
  b.now += 5s;
  Bytes s = b.status();
  EXPECT_EQ(s[32], kFlagReady | kFlagRunning | kFlagPurging);
  EXPECT_EQ(statusFlow(s), 3000u);
  EXPECT_EQ(statusPressure(s), 50);  // 3 ml/min x 0.2 MPa would be 0.6 MPa: held at the purge pressure
  b.now += 56s;
  s = b.status();
  EXPECT_EQ(s[32], kFlagReady | kFlagRunning);  // after the minute the pump runs on at its set flow
  EXPECT_EQ(statusFlow(s), 1000u);
  // Purge off ends a purge at once.
  EXPECT_EQ(b.controlCode(kPurgeOn), kControl);
  EXPECT_EQ(b.status()[32], kFlagReady | kFlagRunning | kFlagPurging);
  EXPECT_EQ(b.controlCode(kPurgeOff), kControl);
  EXPECT_EQ(b.status()[32], kFlagReady | kFlagRunning);
  EXPECT_EQ(b.send(kReadPurge + 1, ulvoJoin({be32(3000), be16(1001), {0}})), kOutOfRange);
}

TEST(GantuModel, AuxiliaryPumpInConstantPressureHoldsTheInitialPressure) {
  Options o;
  o.pressureLag = 0ms;
  GantuBench b(o);
  const Bytes constantPressure = ulvoJoin({be16(200), be16(100), Bytes(4, 0), {1, 0, 0, 0, 0}, Bytes(3, 0)});
  EXPECT_EQ(b.send(kReadPumpSettings + 1, constantPressure), kReadPumpSettings + 1);
  EXPECT_EQ(b.send(kReadInitPressure + 1, be16(300)), kReadInitPressure + 1);
  EXPECT_EQ(b.send(kReadFlow + 1, be32(2000)), kReadFlow + 1);
  EXPECT_EQ(b.controlCode(kRun), kControl);
  Bytes s = b.status();
  EXPECT_EQ(statusFlow(s), 500u);  // 3 MPa / 6 MPa per ml/min
  EXPECT_EQ(statusPressure(s), 300);
  EXPECT_EQ(b.call(kReadInitPressure).second, be16(300));
  // Below the initial pressure's flow the set flow rules.
  EXPECT_EQ(b.send(kReadFlow + 1, be32(400)), kReadFlow + 1);
  EXPECT_EQ(statusFlow(b.status()), 400u);
}

TEST(GantuModel, InputsOutputAnalogInputAndProgramStateGoToTheirBytes) {
  GantuBench b;
  b.model.setInput(0, true);
  b.model.setInput(2, true);
  b.model.setAnalogInput(25);
  b.model.setProgramState(20);
  Bytes s = b.status();
  EXPECT_EQ(s[33], 0x02);  // active low
  EXPECT_EQ(ulvo::get16(s, 30), 25);
  EXPECT_EQ(s[34], 0);
  EXPECT_EQ(s[35], 20);
  EXPECT_EQ(b.send(kSetDigitalOutput, {0, 1, 0, 0}), kSetDigitalOutput);
  EXPECT_EQ(b.status()[34], 1);
  EXPECT_EQ(b.controlCode(kLeaveProgram), kControl);
  EXPECT_EQ(b.status()[35], 0);
  // Output mode "Pump": on while the pump runs, whatever the remote state.
  EXPECT_EQ(b.send(kReadIoConfig + 1, {0, 0, 0, 3}), kReadIoConfig + 1);
  EXPECT_EQ(b.status()[34], 0);
  EXPECT_EQ(b.controlCode(kRun), kControl);
  EXPECT_EQ(b.status()[34], 1);
  // Before 3.67 byte 35 carries nothing.
  Options old;
  old.identity.firmware = 366;
  GantuBench o(old);
  o.model.setProgramState(20);
  EXPECT_EQ(o.status()[35], 0);
}

TEST(GantuModel, ErrorsLatchUntilAcknowledgedWarningsFollowTheirCause) {
  GantuBench b;
  b.model.setError(3, true, b.now);
  b.model.setError(40, true, b.now);
  b.model.setWarning(17, true, b.now);
  Bytes s = b.status();
  EXPECT_EQ(ulvo::get32(s, 0), 1u << 3);
  EXPECT_EQ(ulvo::get32(s, 4), 1u << 8);  // bit 40 in the high word
  EXPECT_EQ(ulvo::get32(s, 8), 1u << 17);
  b.model.setError(3, false, b.now);
  EXPECT_EQ(b.controlCode(kAcknowledge), kControl);
  EXPECT_EQ(statusErrors(b.status()), std::uint64_t{1} << 40);  // its cause is still there
  b.model.setWarning(17, false, b.now);
  EXPECT_EQ(b.controlCode(kLearnStart), kControl);
  EXPECT_EQ(statusWarnings(b.status()), std::uint64_t{1} << kLearningWarning);
  EXPECT_EQ(b.controlCode(kLearnKeep), kControl);
  EXPECT_EQ(statusWarnings(b.status()), 0u);

  // Configured errors and warnings appear when their time comes, not before.
  Options later;
  later.errors = {29};
  later.warnings = {31};
  later.errorDelay = 500ms;
  GantuBench l(later);
  l.now += 499ms;
  Bytes s2 = l.status();
  EXPECT_EQ(statusErrors(s2), 0u);
  EXPECT_EQ(statusWarnings(s2), 0u);
  l.now += 1ms;
  s2 = l.status();
  EXPECT_EQ(statusErrors(s2), std::uint64_t{1} << 29);
  EXPECT_EQ(statusWarnings(s2), std::uint64_t{1} << 31);
}

// The host's read-all loop: pages from index 0 while a page holds at least `fullPage` records.
std::vector<Bytes> readLog(GantuBench& b, std::uint16_t code, std::uint16_t count, std::size_t recordSize,
                           std::size_t fullPage) {
  std::vector<Bytes> records;
  std::uint16_t first = 0;
  for (int pages = 0; pages < 100; ++pages) {
    const auto [reply, p] = b.call(code, ulvoJoin({be16(first), be16(count)}));
    EXPECT_EQ(reply, code);
    EXPECT_EQ(ulvo::get16(p, 0), first);
    const std::uint16_t n = ulvo::get16(p, 2);
    EXPECT_EQ(p.size(), 4 + n * recordSize);
    for (std::size_t i = 0; i < n; ++i) records.emplace_back(p.begin() + 4 + i * recordSize, p.begin() + 4 + (i + 1) * recordSize);
    first = static_cast<std::uint16_t>(first + n);
    if (n < fullPage) break;
  }
  return records;
}

TEST(GantuModel, LogsPageAndRecordWhatHappened) {
  GantuBench b;
  EXPECT_EQ(b.send(kReadFlow + 1, be32(1000)), kReadFlow + 1);
  EXPECT_EQ(b.controlCode(kRun), kControl);
  b.now += 90s;
  b.model.setError(29, true, b.now);  // pump leakage
  // Error log: 20 earlier records and the leakage, in pages of 10 (the host reads on while a page has 8).
  auto errors = readLog(b, kReadErrorLog, 100, ulvo::kErrorRecordSize, 8);
  ASSERT_EQ(errors.size(), 21u);
  const Bytes& last = errors.back();
  EXPECT_EQ(ulvo::get16(last, 0), 21);
  EXPECT_EQ(last[2], kFlagReady | kFlagRunning);
  EXPECT_EQ(ulvo::get32(last, 4), 90u);
  EXPECT_EQ(ulvo::get64(last, 8), std::uint64_t{1} << 29);
  EXPECT_EQ(ulvo::get64(last, 16), 0u);
  // Event log: 10 earlier records and the run, in pages of 4 (read on while a page has 2).
  auto events = readLog(b, kReadEventLog, 32, ulvo::kEventRecordSize, 2);
  ASSERT_EQ(events.size(), 11u);
  EXPECT_EQ(testing::fieldText(events.back(), 8, 120), "Run");
  // A first index past the end gives an empty page.
  const auto [code, p] = b.call(kReadEventLog, ulvoJoin({be16(500), be16(32)}));
  EXPECT_EQ(p, ulvoJoin({be16(500), be16(0)}));
}

TEST(GantuModel, InformationRecordsFollowThePump) {
  GantuBench b;
  EXPECT_EQ(b.send(kSetComposition, sharesOf(500, 500, 0, 0)), kSetComposition);
  EXPECT_EQ(b.send(kReadFlow + 1, be32(1000)), kReadFlow + 1);
  EXPECT_EQ(b.controlCode(kRun), kControl);
  b.now += 60s;
  // One minute at 1 ml/min, half from A and half from B.
  EXPECT_EQ(b.call(kReadSolventVolumes).second, ulvoJoin({be32(999500), be32(999500), be32(1000000), be32(1000000)}));
  const Bytes device = b.call(kReadDeviceDiag).second;
  ASSERT_EQ(device.size(), kDeviceDiagSize);
  EXPECT_EQ(ulvo::get32(device, 0), 360060u);
  EXPECT_EQ(ulvo::get32(device, 4), 72060u);
  EXPECT_EQ(ulvo::get32(device, 8), 1000020u);  // 1 ml of 0.05 ml strokes
  const Bytes pump = b.call(kReadPumpDiag).second;
  ASSERT_EQ(pump.size(), kPumpDiagSize);
  EXPECT_EQ(ulvo::get16(pump, 0), 600);  // average pressure, MPa x 100
  EXPECT_EQ(ulvo::get16(pump, 12), 200);  // 20 rev/min x 10
  EXPECT_EQ(b.call(kReadPartsInfo).second.size(), kPartsInfoSize);
  // Board words are big-endian as every other field of the pump.
  const Bytes board = b.call(kReadBoard, {2}).second;
  ASSERT_EQ(board.size(), ulvo::kBoardSize);
  EXPECT_EQ(testing::fieldText(board, 0, 16), "ETHERNET");
  EXPECT_EQ(ulvo::get16(board, 44), 572);
  EXPECT_EQ(ulvo::get16(board, 50), 0x0B22);
  const Bytes ethernet = b.call(kReadEthernet).second;
  ASSERT_EQ(ethernet.size(), ulvo::kEthernetSize);
  EXPECT_EQ(Bytes(ethernet.begin() + 4, ethernet.begin() + 8), (Bytes{127, 0, 0, 1}));
  Options bare;
  bare.ethernet = false;
  GantuBench n(bare);
  EXPECT_EQ(n.send(kReadEthernet), kNotAvailable);
  EXPECT_EQ(n.send(kReadBoard, {2}), kNotAvailable);
}

TEST(GantuModel, ActionLogHoldsEverySetPointWithItsInstant) {
  const testing::ScratchFile log("gantu_actions");
  Options o;
  o.actionLogPath = log.path();
  GantuBench b(o);
  b.now += 1500ms;
  EXPECT_EQ(b.send(kSetComposition, sharesOf(333, 333, 333, 1)), kSetComposition);
  EXPECT_EQ(b.send(kReadFlow + 1, be32(1250)), kReadFlow + 1);
  EXPECT_EQ(b.controlCode(kRun), kControl);
  b.now += 250ms;
  EXPECT_EQ(b.send(kReadFlow + 1, be32(10001)), kOutOfRange);  // refused: nothing taken
  EXPECT_EQ(b.controlCode(kStop), kControl);
  EXPECT_EQ(log.contents(),
            "1.500 composition 33.3 33.3 33.3 0.1\n"
            "1.500 flow 1.250\n"
            "1.500 run 1\n"
            "1.750 stop\n");
  ASSERT_EQ(b.model.actions().size(), 4u);
  EXPECT_EQ(b.model.actions()[1].at, b.t0 + 1500ms);
}

TEST(GantuModel, SettingsTakeEffectAsAtPowerOnAndRefuseBadValues) {
  GantuModel pump;
  pump.setOption("firmware", "215");
  pump.setOption("max-pressure", "2500");
  pump.setOption("column", "0.5");
  EXPECT_EQ(pump.options().identity.firmware, 215);
  EXPECT_DOUBLE_EQ(pump.options().column, 0.5);
  // The high limit starts at MaxPressure.
  ulvo::FrameCodec codec;
  const auto reply = pump.answer(codec.build(ulvo::kHostSync, 1, kReadPressureLimits, {}), Clock::now());
  ASSERT_TRUE(reply);
  EXPECT_EQ(Bytes(ulvo::framePayload(*reply).begin(), ulvo::framePayload(*reply).end()),
            ulvoJoin({be16(0), be16(2500)}));
  const std::pair<const char*, const char*> bad[] = {
      {"column", "-1"},          {"column", "fast"},          {"lan", "wifi"},
      {"discovery", "10.0.0.1"}, {"valves", "7"},             {"error-log-chunk", "0"},
      {"name", "GANTU LC PUMP 4CH"}, {"dalve-fault", "loud"}, {"discovery-fault", "loud"},
      {"ip", "1.2.3"},           {"flow", "1"},
  };
  for (const auto& [key, value] : bad) EXPECT_THROW(pump.setOption(key, value), std::invalid_argument) << key;
}

}  // namespace
}  // namespace kvo::sim
