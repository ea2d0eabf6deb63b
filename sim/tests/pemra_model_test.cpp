// The Pemra collector simulator answered frame by frame on a clock of the
// test's own: exact replies, the busy times and the state machine through a
// host's method transfer, rack definitions of both kinds, remote mode, the
// action log, errors and the information blocks.
#include "kvo/sim/pemra_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "ulvo_test_util.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;
using namespace pemra;
using testing::fieldText;
using testing::ulvoField;
using testing::ulvoJoin;

// A host of the collector on a clock that only moves when the test moves it.
struct PemraBench {
  explicit PemraBench(Options options = {}) : model(std::move(options), t0), now(t0) {}

  // The reply to one request at the current instant.
  Bytes exchange(std::uint16_t code, const Bytes& payload = {}) {
    const Bytes request = codec.build(ulvo::kHostSync, ++seq, code, payload);
    auto reply = model.answer(request, now);
    if (!reply) throw std::runtime_error("no reply");
    EXPECT_TRUE(codec.intact(*reply));
    EXPECT_EQ(ulvo::frameSequence(*reply), seq);
    return *reply;
  }
  // The reply's command code (an error code for a refusal) and payload.
  std::pair<std::uint16_t, Bytes> call(std::uint16_t code, const Bytes& payload = {}) {
    const Bytes reply = exchange(code, payload);
    const ByteView p = ulvo::framePayload(reply);
    return {ulvo::frameCode(reply), Bytes(p.begin(), p.end())};
  }
  Bytes status() { return call(kReadStatus).second; }
  // The host's busy wait: polls the status every 25 ms while it reads busy;
  // answers how long it waited.
  Clock::duration waitWhileBusy(Clock::duration limit = 1500ms) {
    const auto start = now;
    while (status()[0] == kBusy && now - start < limit) now += 25ms;
    return now - start;
  }
  // A command as the host's wrappers send a motion command: busy wait first.
  std::uint16_t command(std::uint16_t code, const Bytes& payload = {}) {
    waitWhileBusy();
    return call(code, payload).first;
  }

  Clock::time_point t0 = Clock::now();
  PemraModel model;
  Clock::time_point now;
  ulvo::FrameCodec codec;
  std::uint16_t seq = 0x0400;
};

Bytes word16(std::uint16_t v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }

constexpr std::uint16_t kRefusedUnknown = 0x8001, kRefusedLength = 0x8002, kRefusedRange = 0x8003,
                        kRefusedNotReady = 0x8005;

TEST(PemraModel, AnswersEachRequestWithItsExactReply) {
  struct Case {
    const char* what;
    std::uint16_t code;
    Bytes request;
    std::uint16_t replyCode;
    Bytes reply;
  };
  const Bytes identification = ulvoJoin({ulvoField("Pemra96", 16), ulvoField("QX7", 4), ulvoField("PEM00001", 16),
                                         {0x00, 0x73, 0x07, 0xE2, 0x01, 0x01}, Bytes(8, 0)});
  const Case cases[] = {
      {"identification", kReadIdentification, {}, kReadIdentification, identification},
      {"advanced specification", kReadASpec, {}, kReadASpec, ulvoField("Fraction collector", 20)},
      {"user specification, empty", kReadUSpec, {}, kReadUSpec, Bytes(20, 0)},
      {"mode, local at power-on", kGetMode, {}, kGetMode, {0x00}},
      {"racks: RK8 in both", kGetRacks, {}, kGetRacks, {0x00, 0x00, 0x00}},
      {"rack count: 4 standard, 1 user", kReadRackCount, {}, kReadRackCount, {0x04, 0x01}},
      {"flow 1.0 ml/min in a 32-bit word", kReadFlow, {}, kReadFlow, {0, 0, 0, 10}},
      {"first tube", kReadFirstTube, {}, kReadFirstTube, {0, 1}},
      {"tube volume", kReadTubeVolume, {}, kReadTubeVolume, {90}},
      {"dead volume", kReadDeadVolume, {}, kReadDeadVolume, {0, 5}},
      {"thresholds", kReadThresholds, {}, kReadThresholds, {0, 100, 0, 50, 0, 20, 0, 10}},
      {"panel", kReadPanel, {}, kReadPanel, {5, 0x0F, 2, 1, 1, 0, 0, 0}},
      {"I/O", kReadIO, {}, kReadIO, {0, 0, 0, 0}},
      {"steps per mm", kReadStepsPerMm, {}, kReadStepsPerMm, {0x43, 0xD2, 0, 0, 0x43, 0xD2, 0, 0}},
      {"minimum position, signed", kReadMinPosition, {}, kReadMinPosition,
       {0xFF, 0xFF, 0xFF, 0x88, 0xFF, 0xFF, 0xFF, 0xB0}},
      {"rack gap, 4 bytes", kReadRackGap, {}, kReadRackGap, {0x43, 0x16, 0, 0}},
      {"digital output on", kSetDigitalOutput, {0, 1, 0, 0}, kSetDigitalOutput, {}},
      {"flow written", kReadFlow + 1, {0, 0, 0, 123}, kReadFlow + 1, {}},
      {"unknown command", 0x0999, {}, kRefusedUnknown, {0x09, 0x99}},
      {"tube without its second byte", kMoveToTube, {0x01}, kRefusedLength, {0x03, 0x0B}},
      {"rack type the collector lacks", kSetRacks, {0x04, 0x00, 0x00}, kRefusedRange, {0x03, 0x07}},
      {"tube past both racks", kMoveToTube, word16(97), kRefusedRange, {0x03, 0x0B}},
      {"valve value 2", kSetValve, {0x02}, kRefusedRange, {0x01, 0x0C}},
      {"flow over 16 bits", kReadFlow + 1, {0, 1, 0, 0}, kRefusedRange, {0x01, 0x41}},
      {"mode 6", kSetMode, {0x06}, kRefusedRange, {0x01, 0x21}},
  };
  for (const Case& c : cases) {
    PemraBench b;
    const Bytes reply = b.exchange(c.code, c.request);
    EXPECT_EQ(reply, b.codec.build(ulvo::kDeviceSync, b.seq, c.replyCode, c.reply)) << c.what;
  }
}

TEST(PemraModel, ReplyFrameCarriesTheRequestsNumberAndABigEndianCrc) {
  // The identification request of the wire description, numbered 0, and its reply's header.
  PemraBench b;
  const Bytes request{0x67, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3A, 0x7A, 0xBC, 0x72};
  const auto reply = b.model.answer(request, b.now);
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->size(), 8u + 50u + 4u);
  EXPECT_EQ(Bytes(reply->begin(), reply->begin() + 8), (Bytes{0xB3, 0x8F, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_TRUE(b.codec.intact(*reply));
}

TEST(PemraModel, MethodTransferRunsThroughTheBusyTimesToARunningCollectorAtItsFirstTube) {
  // SendMethod: racks, settings, panel and I/O, then start, wait for running, waste, first tube.
  PemraBench b;
  EXPECT_EQ(b.command(kSetRacks, {0x00, 0x02, 0x00}), kSetRacks);
  EXPECT_EQ(b.status()[0], kBusy);
  EXPECT_EQ(b.call(kGetRacks).second, (Bytes{0x00, 0x02, 0x00}));
  for (std::uint16_t code : {kReadFlow, kReadFirstTube, kReadBeginDelay, kReadEndDelay, kReadTubeVolume,
                             kReadDeadVolume})
    EXPECT_EQ(b.call(code).first, code);
  EXPECT_EQ(b.call(kReadFlow + 1, {0, 0, 0, 11}).first, kReadFlow + 1);
  EXPECT_EQ(b.call(kReadFirstTube + 1, word16(3)).first, kReadFirstTube + 1);
  EXPECT_EQ(b.call(kWritePanel, {5, 1, 2, 1, 0, 0, 0, 0}).first, kWritePanel);
  EXPECT_EQ(b.call(kWriteIO, {1, 2, 3, 0}).first, kWriteIO);
  EXPECT_EQ(b.model.record(kReadFlow), (Bytes{0, 0, 0, 11}));
  EXPECT_EQ(b.model.record(kReadIO), (Bytes{1, 2, 3, 0}));

  // A start while the rack change still runs is refused, as any mechanics command.
  EXPECT_EQ(b.call(kStartRun).first, kRefusedNotReady);
  EXPECT_EQ(b.waitWhileBusy(), 400ms);  // rack-ms from the change, the writes took no time
  EXPECT_EQ(b.status()[0], kIdle);
  EXPECT_EQ(b.command(kStartRun), kStartRun);
  EXPECT_EQ(b.waitWhileBusy(), 100ms);
  Bytes s = b.status();
  EXPECT_EQ(s[0], kRunning);
  EXPECT_EQ(s[1], kBusy);
  EXPECT_EQ(b.command(kSetValve, {0x00}), kSetValve);
  EXPECT_EQ(b.waitWhileBusy(), 50ms);
  EXPECT_EQ(b.command(kMoveToTube, word16(3)), kMoveToTube);
  EXPECT_EQ(b.waitWhileBusy(), 300ms);
  s = b.status();
  EXPECT_EQ(s[0], kRunning);
  EXPECT_EQ(ulvo::get16(s, 2), 3);
  EXPECT_EQ(s[4], 1);
  EXPECT_EQ(s[5], 3);
  // RK8 at 15 mm pitch: the third tube of the first row, rack A's corner at 20 mm, 30 mm.
  EXPECT_EQ(ulvo::get32(s, 8), 200u + 75u + 2u * 150u);
  EXPECT_EQ(ulvo::get32(s, 12), 300u + 75u);
  EXPECT_EQ(s[16], 0);
  EXPECT_EQ(s[17] & kCollectingFlag, 0);

  // Stopping is taken while busy and ends idle.
  b.call(kMoveToTube, word16(4));
  EXPECT_EQ(b.call(kStopRun).first, kStopRun);
  EXPECT_EQ(b.waitWhileBusy(), 100ms);
  EXPECT_EQ(b.status()[0], kIdle);
}

TEST(PemraModel, ABusyWaitThatTimesOutLeavesTheCommandRefused) {
  Options o;
  o.moveTime = 2000ms;
  PemraBench b(o);
  b.call(kMoveToTube, word16(1));
  EXPECT_EQ(b.waitWhileBusy(1500ms), 1500ms);
  EXPECT_EQ(b.call(kMoveToTube, word16(2)).first, kRefusedNotReady);
  EXPECT_EQ(b.model.tube(), 1);
  EXPECT_EQ(b.model.actions().size(), 1u);  // the refused move did not happen
}

TEST(PemraModel, PausedCollectorRunsOnAndShowsItsPreviousState) {
  PemraBench b;
  b.command(kStartRun);
  b.waitWhileBusy();
  b.model.pause(true, b.now);
  Bytes s = b.status();
  EXPECT_EQ(s[0], kPaused);
  EXPECT_EQ(s[1], kRunning);
  b.model.pause(false, b.now);
  EXPECT_EQ(b.status()[0], kRunning);
  b.model.pause(true, b.now);
  b.command(kStopRun);
  b.waitWhileBusy();
  EXPECT_EQ(b.status()[0], kIdle);
}

TEST(PemraModel, RackDefinitionsOfBothKindsAndTheEndOfTheEnumeration) {
  PemraBench b;
  {
    const Bytes grid = b.call(kReadRackType, {0}).second;
    ASSERT_EQ(grid.size(), 56u);
    EXPECT_EQ(grid[2], 0);  // grid
    EXPECT_EQ(grid[3], 1);  // defined
    EXPECT_EQ(fieldText(grid, 28, 12), "RK8");
    EXPECT_EQ(grid[48], 6);
    EXPECT_EQ(grid[49], 8);
    EXPECT_EQ(ulvo::get16(grid, 50), 80);  // 8.0 ml
    EXPECT_EQ(ulvo::get16(grid, 52), 1000);
    const Bytes rk40 = b.call(kReadRackType, {2}).second;
    EXPECT_EQ(fieldText(rk40, 28, 12), "RK40");
    EXPECT_EQ(rk40[48] * rk40[49], 24);
  }
  {
    const Bytes list = b.call(kReadRackType, {3}).second;
    ASSERT_EQ(list.size(), 40u + 12u * 8u);
    EXPECT_EQ(list[2], 1);
    EXPECT_EQ(list[3], 1);
    EXPECT_EQ(fieldText(list, 28, 12), "FUN12");
    EXPECT_EQ(ulvo::get16(list, 44), 500);  // first position's volume, 0.1 ml
    const Bytes user = b.call(kReadRackType, {100}).second;
    ASSERT_EQ(user.size(), 40u + 5u * 8u);
    EXPECT_EQ(user[2], 1);
    EXPECT_EQ(fieldText(user, 28, 12), "VIAL5");
  }
  for (std::uint8_t undefined : {std::uint8_t{4}, std::uint8_t{101}, std::uint8_t{99}}) {
    const Bytes none = b.call(kReadRackType, {undefined}).second;
    EXPECT_EQ(none, Bytes(40, 0)) << int(undefined);
  }
  // Fewer types on request: the host needs three and must notice two.
  Options two;
  two.standardRacks = 2;
  two.userRacks = 0;
  PemraBench b2(two);
  EXPECT_EQ(b2.call(kReadRackCount).second, (Bytes{2, 0}));
  EXPECT_EQ(b2.call(kReadRackType, {2}).second[3], 0);
}

TEST(PemraModel, TubesRunOverRackAThenRackBAndAPositionListRack) {
  PemraBench b;
  b.command(kSetRacks, {0x00, 0x03, 0x00});  // RK8 and the funnel list
  EXPECT_EQ(b.model.totalTubes(), 48u + 12u);
  b.command(kMoveToTube, word16(49));
  b.waitWhileBusy();
  Bytes s = b.status();
  EXPECT_EQ(s[4], 2);
  EXPECT_EQ(s[5], 1);
  EXPECT_EQ(ulvo::get32(s, 8), 200u + 1500u + 100u);  // rack B plus the list's first x
  EXPECT_EQ(ulvo::get32(s, 12), 300u + 150u);
  EXPECT_EQ(b.command(kMoveToTube, word16(61)), kRefusedRange);
  // An empty position holds no tube.
  b.command(kSetRacks, {0xFF, 0x01, 0x00});
  EXPECT_EQ(b.call(kGetRacks).second, (Bytes{0xFF, 0x01, 0x00}));
  EXPECT_EQ(b.model.tube(), 0);  // a rack change sends the needle home
  EXPECT_EQ(b.model.totalTubes(), 36u);
  b.command(kMoveToTube, word16(1));
  b.waitWhileBusy();
  s = b.status();
  EXPECT_EQ(s[4], 2);
  EXPECT_EQ(s[5], 1);
}

TEST(PemraModel, RemoteModeAsThePollAndEnterRemoteModeSetIt) {
  PemraBench b;
  EXPECT_EQ(b.status()[45], 0);
  // The poll: not in mode 5 and not idle -> stop, then mode 5.
  b.command(kStartRun);
  b.waitWhileBusy();
  EXPECT_EQ(b.command(kStopRun), kStopRun);
  EXPECT_EQ(b.command(kSetMode, {kRemoteMode}), kSetMode);
  const auto waited = b.waitWhileBusy();
  EXPECT_EQ(waited, 50ms);
  Bytes s = b.status();
  EXPECT_EQ(s[45], kRemoteMode);
  EXPECT_EQ(s[0], kIdle);
  EXPECT_EQ(b.call(kGetMode).second, Bytes{kRemoteMode});
  // LeaveRemoteMode restores the mode it found.
  EXPECT_EQ(b.command(kSetMode, {0}), kSetMode);
  b.waitWhileBusy();
  EXPECT_EQ(b.model.mode(), 0);
}

TEST(PemraModel, ActionLogHoldsEachValveChangeAndTubeMoveAtItsInstant) {
  PemraBench b;
  b.command(kStartRun);
  b.waitWhileBusy();
  const Clock::time_point moved = b.now;
  b.call(kMoveToTube, word16(1));
  b.now += 1s;
  b.command(kSetValve, {1});
  const Clock::time_point opened = b.now;
  b.now += 2s;
  b.command(kSetValve, {0});
  b.command(kMoveToTube, word16(2));
  b.command(kStopRun);

  const auto& log = b.model.actions();
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0].kind, Action::Kind::Start);
  EXPECT_EQ(log[1].kind, Action::Kind::Move);
  EXPECT_EQ(log[1].tube, 1);
  EXPECT_EQ(log[1].rack, 1);
  EXPECT_EQ(log[1].at, moved);
  EXPECT_EQ(log[2].kind, Action::Kind::Valve);
  EXPECT_TRUE(log[2].collect);
  EXPECT_EQ(log[2].at, opened);
  EXPECT_DOUBLE_EQ(log[2].seconds, ulvo::seconds(opened - b.t0));
  EXPECT_EQ(log[3].kind, Action::Kind::Valve);
  EXPECT_FALSE(log[3].collect);
  EXPECT_EQ(log[3].at - log[2].at, 2s);
  EXPECT_EQ(log[4].tube, 2);
  EXPECT_EQ(log[5].kind, Action::Kind::Stop);
  EXPECT_EQ(b.model.valveSwitches(), 2u);
  EXPECT_EQ(actionLine(log[2]), "1.100 valve collect");
  EXPECT_EQ(actionLine(log[3]), "3.100 valve waste");
  EXPECT_EQ(actionLine(log[1]), "0.100 move 1 1 1");
}

TEST(PemraModel, ActionLogFileGetsOneLinePerAction) {
  const std::string path = ::testing::TempDir() + "pemra_actions_" + std::to_string(::getpid()) + ".log";
  std::remove(path.c_str());
  Options o;
  o.actionLogPath = path;
  PemraBench b(o);
  b.command(kMoveToTube, word16(50));
  b.command(kSetValve, {1});
  std::ifstream in(path);
  std::string first, second, third;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first, "0.000 move 50 2 2");
  EXPECT_EQ(second, "0.300 valve collect");
  EXPECT_FALSE(std::getline(in, third));
  std::remove(path.c_str());
}

TEST(PemraModel, StatusShowsValveInputsOutputAndErrorsOnRequest) {
  Options o;
  o.errors = {3, 6};
  o.warnings = {7};
  PemraBench b(o);
  b.model.setInput(1, true);
  b.model.setAnalogInput(1234);
  b.call(kSetDigitalOutput, {0, 1, 0, 0});
  b.command(kSetValve, {1});
  Bytes s = b.status();
  EXPECT_EQ(s[16], 1);
  EXPECT_EQ(s[17], kCollectingFlag);
  EXPECT_EQ(ulvo::get16(s, 18), 1234);
  EXPECT_EQ(s[20], 0x05);  // input 1 active: its bit clear
  EXPECT_EQ(s[21], 1);
  EXPECT_EQ(ulvo::get64(s, 24), (1u << 3) | (1u << 6));
  EXPECT_EQ(ulvo::get64(s, 32), 1u << 7);
  // Errors are latched until acknowledged; one whose cause stays comes back.
  b.model.setError(9, true, b.now);
  b.model.setError(9, false, b.now);
  b.model.setError(10, true, b.now);
  EXPECT_EQ(ulvo::get64(b.status(), 24), (1u << 3) | (1u << 6) | (1u << 9) | (1u << 10));
  b.call(kAcknowledgeErrors);
  EXPECT_EQ(ulvo::get64(b.status(), 24), 1u << 10);
}

TEST(PemraModel, ErrorLogPagesAndRecordsEachChangeOfTheMasks) {
  Options o;
  o.errorLogEntries = 9;
  PemraBench b(o);
  b.model.setError(20, true, b.now);
  const Bytes first = b.call(kReadErrorLog, ulvoJoin({word16(0), word16(100)})).second;
  ASSERT_EQ(first.size(), 4u + 8u * 28u);
  EXPECT_EQ(ulvo::get16(first, 2), 8);
  const Bytes rest = b.call(kReadErrorLog, ulvoJoin({word16(8), word16(100)})).second;
  ASSERT_EQ(ulvo::get16(rest, 2), 2);
  const std::size_t last = 4 + 28;
  EXPECT_EQ(ulvo::get16(rest, last), 10);               // numbered from 1
  EXPECT_EQ(ulvo::get64(rest, last + 8), 1u << 20);     // the new error
  const Bytes events = b.call(kReadEventLog, ulvoJoin({word16(0), word16(32)})).second;
  EXPECT_EQ(ulvo::get16(events, 2), 4);
}

TEST(PemraModel, DiagnosticsFollowTheMovesValveAndRunTime) {
  PemraBench b;
  b.command(kStartRun);
  b.waitWhileBusy();
  b.command(kMoveToTube, word16(2));
  b.command(kSetValve, {1});
  b.now += 10s;
  const Bytes d = b.call(kReadDiagnostics).second;
  ASSERT_EQ(d.size(), 56u);
  // From home to tube 2 of RK8: 42.5 mm in x, 37.5 mm in y, at 420 steps per mm.
  EXPECT_EQ(ulvo::get64(d, 28), 425u * 42u);
  EXPECT_EQ(ulvo::get64(d, 36), 375u * 42u);
  EXPECT_EQ(ulvo::get32(d, 44), 1u);
  EXPECT_EQ(ulvo::get32(d, 48), 10u);
  EXPECT_EQ(d[24], 0);  // away from home the opto switches are open
  EXPECT_EQ(b.call(kReadBoard, {3}).second.size(), 60u);
  EXPECT_EQ(b.call(kReadBoard, {4}).first, 0x8004);
  const Bytes ethernet = b.call(kReadEthernet).second;
  ASSERT_EQ(ethernet.size(), 34u);
  EXPECT_EQ(Bytes(ethernet.begin() + 4, ethernet.begin() + 8), (Bytes{127, 0, 0, 1}));
}

TEST(PemraModel, SettingsAreCheckedAndTakeEffectAsAtPowerOn) {
  PemraModel m;
  m.setOption("rack-a", "3");
  m.setOption("rack-b", "0");
  m.setOption("mode", "5");
  EXPECT_EQ(m.racks(), (std::array<std::uint8_t, 2>{2, kNoRack}));
  EXPECT_EQ(m.mode(), kRemoteMode);
  EXPECT_EQ(m.totalTubes(), 24u);
  for (auto [key, value] : {std::pair{"rack-a", "5"}, {"mode", "6"}, {"standard-racks", "9"},
                            {"discovery", "10.0.0.1"}, {"discovery-fault", "loud"}, {"name", "Pemra-name-too-long"},
                            {"no-such", "1"}})
    EXPECT_THROW(m.setOption(key, value), std::invalid_argument) << key << "=" << value;
}

}  // namespace
}  // namespace kvo::sim
