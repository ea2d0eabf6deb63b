// The engine and fault plans without any wire: what takeReady hands an
// endpoint, frame by frame.
#include "kvo/sim/engine.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "kvo/sim/framing.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;

// Sends whatever it receives back as one frame;
// frames "C:<hex>" name their last two characters as a text checksum,
// binary frames starting 0x02 their last byte.
class FrameModel : public Model {
 public:
  std::string name() const override { return "frames"; }
  void onBytes(ByteView data, Session& session) override { session.send(data); }
  std::optional<ChecksumField> checksumField(ByteView frame) const override {
    // Four bytes is the least that holds the prefix and two digits: for "C:9A" the field starts at
    // offset 2. The binary case needs two, so that the lead byte is never its own checksum.
    if (frame.size() >= 4 && frame[0] == 'C' && frame[1] == ':')
      return ChecksumField{frame.size() - 2, 2, ChecksumField::Encoding::HexAscii};
    if (frame.size() >= 2 && frame[0] == 0x02) return ChecksumField{frame.size() - 1, 1, ChecksumField::Encoding::Binary};
    return std::nullopt;
  }
};

// Runs the engine with no endpoint around it. The plan is set before the session begins, so the
// first frame already meets it. Each send becomes one reply frame, and take looks `ahead` of the
// clock so that tests can pass a delay without sleeping.
struct Harness {
  Engine engine{std::make_unique<FrameModel>(), LinkKind::Tcp};
  Harness(const char* plan = "") {
    engine.faults().set(parseFaultPlan(plan));
    engine.beginSession();
  }
  void send(const std::string& text) { engine.input(asBytes(text)); }
  Engine::Ready take(Clock::duration ahead = 0ms) { return engine.takeReady(Clock::now() + ahead); }
  // Chunk borders are lost here; tests that care where garbage ends and a frame begins look at the
  // chunks themselves.
  static std::string join(const Engine::Ready& r) {
    std::string out;
    for (const auto& c : r.chunks) out += asString(c);
    return out;
  }
};

TEST(FaultPlanText, ParsesEveryItemAndRoundTrips) {
  const FaultPlan plan =
      parseFaultPlan("drop-after=3,drop-after-bytes=100,delay=250,garbage=7,bad-crc,bad-seq,truncate,error,skip=2,"
                     "times=4,seed=9");
  EXPECT_EQ(plan.dropAfterFrames, 3u);
  EXPECT_EQ(plan.dropAfterBytes, 100u);
  EXPECT_EQ(plan.delay, 250ms);
  EXPECT_EQ(plan.garbageBytes, 7u);
  EXPECT_TRUE(plan.badChecksum);
  EXPECT_TRUE(plan.wrongSequence);
  EXPECT_TRUE(plan.truncate);
  EXPECT_TRUE(plan.instrumentError);
  EXPECT_EQ(plan.skip, 2u);
  EXPECT_EQ(plan.times, 4u);
  EXPECT_EQ(plan.seed, 9u);
  // Formatting must keep every item, or the plan parsed back would differ from the first.
  EXPECT_EQ(parseFaultPlan(formatFaultPlan(plan)), plan);
  EXPECT_EQ(parseFaultPlan(""), FaultPlan{});
  EXPECT_EQ(parseFaultPlan("drop-after=0").dropAfterFrames, 0u);
}

TEST(FaultPlanText, RejectsMalformedItems) {
  // Numbers must be present, unsigned and without a unit, flags take no value, and a count too
  // large for 64 bits is refused rather than wrapped.
  for (const char* bad : {"delay", "delay=", "delay=-5", "delay=5ms", "garbage=x", "bad-crc=1", "truncate=yes",
                          "explode", "drop-after=1,,nope", "times=99999999999999999999999"}) {
    EXPECT_THROW(parseFaultPlan(bad), std::invalid_argument) << bad;
  }
}

TEST(Engine, ChecksumCorruptionChangesOneByteOfTheNamedField) {
  struct Case {
    std::string frame;
    std::string expected;
  };
  // In a text field the first digit steps up by one modulo 16 and keeps its letter case, so the
  // result is still hex but wrong: 9A becomes AA and fe becomes 0e. A binary byte is inverted, 5A
  // to A5.
  const Case cases[] = {
      {"C:00", "C:10"}, {"C:9A", "C:AA"}, {"C:F0", "C:00"}, {"C:af", "C:bf"}, {"C:fe", "C:0e"},
      {"C:G1", std::string("C:") + static_cast<char>('G' ^ 0xFF) + "1"},  // not a hex digit: flipped
      {std::string("\x02pay\x5A", 5), std::string("\x02pay\xA5", 5)},
  };
  for (const auto& row : cases) {
    Harness h("bad-crc");
    h.send(row.frame);
    EXPECT_EQ(Harness::join(h.take()), row.expected) << row.frame;
    EXPECT_EQ(h.engine.faults().counters().corruptedChecksums, 1u);
  }
}

TEST(Engine, WrongSequenceOnAModelWithoutNumbersPassesTheFrameAndSaysSo) {
  Harness h("bad-seq");
  h.send("C:00");
  EXPECT_EQ(Harness::join(h.take()), "C:00");
  // The frame went out unchanged, so the counter and the logged event are the only signs that the
  // fault was due but could not be applied.
  EXPECT_EQ(h.engine.faults().counters().sequenceUnavailable, 1u);
  EXPECT_EQ(h.engine.faults().count(FaultKind::NoSequence), 1u);
}

TEST(Engine, DelayedFramesKeepTheirOrder) {
  // Only the first frame is delayed; the second must still follow it.
  Harness h("delay=200,times=1");
  h.send("first");
  h.send("second");
  EXPECT_TRUE(h.take().chunks.empty());
  ASSERT_TRUE(h.engine.nextWake());
  // The wake is due about 200 ms after the send; asking for just 100 ms leaves room for a slow
  // machine.
  EXPECT_GT(*h.engine.nextWake(), Clock::now() + 100ms);
  EXPECT_EQ(Harness::join(h.take(250ms)), "firstsecond");
  // The second frame was held back by the order alone, so it doesn't count as delayed.
  EXPECT_EQ(h.engine.faults().counters().delayedFrames, 1u);
}

TEST(Engine, DropAfterBytesCountsGarbageAndCutsTheFrame) {
  // Garbage uses 4 of the 6 bytes, which leaves 2 for the frame: "ab" goes out, and a frame cut
  // short is not counted as sent.
  Harness h("garbage=4,drop-after-bytes=6");
  h.send("abcdef");
  const auto r = h.take();
  ASSERT_EQ(r.chunks.size(), 2u);
  EXPECT_EQ(r.chunks[0].size(), 4u);
  EXPECT_EQ(asString(r.chunks[1]), "ab");
  EXPECT_TRUE(r.drop);
  const auto c = h.engine.faults().counters();
  EXPECT_EQ(c.bytesSent, 6u);
  EXPECT_EQ(c.framesSent, 0u);
  EXPECT_EQ(c.drops, 1u);
}

TEST(Engine, DropAfterFramesIgnoresGarbage) {
  // Garbage adds a chunk but no frame: "a" is frame 1, and "b" is frame 2 and triggers the drop.
  Harness h("garbage=3,drop-after=2");
  h.send("a");
  auto r = h.take();
  EXPECT_EQ(r.chunks.size(), 2u);
  EXPECT_FALSE(r.drop);
  h.send("b");
  h.send("c");
  r = h.take();
  ASSERT_EQ(r.chunks.size(), 2u);  // garbage + "b"; "c" is never sent
  EXPECT_EQ(asString(r.chunks[1]), "b");
  EXPECT_TRUE(r.drop);
}

TEST(Engine, GarbageIsReproducibleFromTheSeedAndRestartsPerSession) {
  auto garbage = [](const char* plan) {
    Harness h(plan);
    h.send("x");
    // Chunk 0 is the garbage, which goes ahead of the frame it accompanies.
    const auto first = h.take().chunks.at(0);
    h.engine.endSession();
    h.engine.beginSession();
    h.send("x");
    EXPECT_EQ(h.take().chunks.at(0), first) << "the next session replays the same bytes";
    return first;
  };
  EXPECT_EQ(garbage("garbage=16,seed=5"), garbage("garbage=16,seed=5"));
  EXPECT_NE(garbage("garbage=16,seed=5"), garbage("garbage=16,seed=6"));
}

TEST(Engine, NewPlanRestartsFrameCounting) {
  Harness h("truncate,skip=1,times=1");
  h.send("aaaa");
  h.send("bbbb");
  h.send("cccc");
  // The first frame is skipped, the second is cut to half its length, and the third passes because
  // times=1 is used up.
  EXPECT_EQ(Harness::join(h.take()), "aaaabbcccc");
  h.engine.faults().set(parseFaultPlan("truncate,skip=1,times=1"));
  h.send("dddd");
  h.send("eeee");
  EXPECT_EQ(Harness::join(h.take()), "ddddee");
  // The counter runs on across plans, one cut from each, although skip and times start afresh with
  // the new plan.
  EXPECT_EQ(h.engine.faults().counters().truncatedFrames, 2u);
}

TEST(Engine, NothingFlowsOutsideASessionAndDropRequestsDoNotCarryOver) {
  Harness h;
  h.engine.endSession();
  // This drop is requested between sessions; were it kept, the session that begins next would be
  // cut off at once.
  h.engine.faults().dropNow();
  h.engine.beginSession();
  h.send("ok");
  const auto r = h.take();
  EXPECT_FALSE(r.drop);
  EXPECT_EQ(Harness::join(r), "ok");
  h.engine.endSession();
  h.send("lost");
  EXPECT_TRUE(h.take().chunks.empty());
  EXPECT_FALSE(h.engine.nextWake());
}

// Streams "T<n>" only between START and STOP.
class CommandedStreamModel : public Model {
 public:
  std::string name() const override { return "commanded"; }
  // Any input other than exactly "START" stops the stream, and the numbering in n_ is not reset by
  // a restart.
  void onBytes(ByteView data, Session&) override { streaming_ = asString(data) == "START"; }
  // A zero interval means no ticks, so the engine has no wake time while the stream is stopped.
  std::chrono::milliseconds tickInterval() const override { return streaming_ ? 10ms : 0ms; }
  void tick(Session& session) override { session.send("T" + std::to_string(++n_)); }

 private:
  bool streaming_ = false;
  int n_ = 0;
};

TEST(Engine, TicksFollowTheModelsInterval) {
  Engine engine(std::make_unique<CommandedStreamModel>(), LinkKind::Tcp);
  engine.beginSession();
  EXPECT_FALSE(engine.nextWake());
  engine.input(asBytes("START"));
  ASSERT_TRUE(engine.nextWake());
  // Taken after the input, so the first tick falls due no later than 10 ms from here; the calls at
  // 15 and 26 ms then each find one due.
  const auto start = Clock::now();
  engine.tick(start);  // not due yet
  engine.tick(start + 15ms);
  engine.tick(start + 26ms);
  auto r = engine.takeReady(start + 30ms);
  ASSERT_EQ(r.chunks.size(), 2u);
  EXPECT_EQ(asString(r.chunks[1]), "T2");
  // A thread that stalled for a second ticks once, not a hundred times.
  engine.tick(start + 1000ms);
  // One millisecond after the late tick nothing is due: the next is counted from the late one, and
  // missed ticks are not made up.
  engine.tick(start + 1001ms);
  EXPECT_EQ(engine.takeReady(start + 1002ms).chunks.size(), 1u);
  engine.input(asBytes("STOP"));
  engine.tick(start + 2000ms);
  EXPECT_EQ(engine.takeReady(start + 2001ms).chunks.size(), 0u);
  EXPECT_FALSE(engine.nextWake());
}

TEST(Faults, EventLogIsBoundedAndMirroredToTheSink) {
  Faults faults;
  std::size_t mirrored = 0;
  faults.setLogSink([&](const FaultEvent& e) {
    if (e.kind == FaultKind::Garbage) ++mirrored;
  });
  // Ten events more than the log holds push out the details "0" to "9", so "10" becomes the
  // oldest; the count and the sink still see every event.
  for (std::size_t i = 0; i < Faults::kMaxEvents + 10; ++i) faults.record(FaultKind::Garbage, std::to_string(i));
  const auto events = faults.events();
  ASSERT_EQ(events.size(), Faults::kMaxEvents);
  EXPECT_EQ(events.front().detail, "10");
  EXPECT_EQ(faults.count(FaultKind::Garbage), Faults::kMaxEvents + 10);
  EXPECT_EQ(mirrored, Faults::kMaxEvents + 10);
}

}  // namespace
}  // namespace kvo::sim
