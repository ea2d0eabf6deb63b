// Each fault of the plan on the Heliq simulator's replies, frame by frame
// through the engine (no wire): what exactly the host would receive, and
// what the instrument-error switch does to a heating thermostat.
#include <gtest/gtest.h>

#include "kvo/sim/heliq_model.h"
#include "ulvo_test_util.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;
using namespace heliq;

using HeliqEngine = testing::SyncWordEngine<HeliqModel>;

// The word is big-endian in hundredths of a degree: 0x0BB8 is 3000.
const Bytes kSetPoint30{0x0B, 0xB8};  // 30.00 °C at power-on

TEST(HeliqFaults, BadCrcAndWrongSequenceSpoilOnlyTheirField) {
  {
    // With times=1 the fault is spent on the first reply, so the second exchange below must come
    // back undamaged.
    HeliqEngine e("bad-crc,times=1");
    const auto r = e.exchange(kReadSetTemperature);
    ASSERT_EQ(r.chunks.size(), 1u);
    const Bytes good = e.clean(kReadSetTemperature, kSetPoint30);
    const Bytes& bad = r.chunks[0];
    ASSERT_EQ(bad.size(), good.size());
    // The last four bytes are the CRC; all before them match the good frame, so only the check
    // itself is spoilt.
    EXPECT_EQ(Bytes(bad.begin(), bad.end() - 4), Bytes(good.begin(), good.end() - 4));
    EXPECT_FALSE(e.codec.intact(bad));
    const auto again = e.exchange(kReadSetTemperature);
    EXPECT_EQ(again.chunks, std::vector<Bytes>{e.clean(kReadSetTemperature, kSetPoint30)});
  }
  {
    HeliqEngine e("bad-seq,times=1");
    const auto r = e.exchange(kReadSetTemperature);
    ASSERT_EQ(r.chunks.size(), 1u);
    const Bytes& f = r.chunks[0];
    // The CRC fits the wrong number, so a host can reject this reply only by comparing sequences.
    EXPECT_TRUE(e.codec.intact(f));
    EXPECT_NE(ulvo::frameSequence(f), e.seq);
    EXPECT_EQ(ulvo::frameCode(f), kReadSetTemperature);
    EXPECT_EQ(e.engine.faults().counters().wrongSequences, 1u);
  }
}

TEST(HeliqFaults, TruncateGarbageDelayAndDropShapeTheWire) {
  {
    HeliqEngine e("truncate,times=1");
    const auto r = e.exchange(kReadSetTemperature);
    const Bytes expected = e.clean(kReadSetTemperature, kSetPoint30);
    // The whole reply is 14 bytes (8 header, 2 payload, 4 CRC), so the cut at 7 falls inside the
    // header.
    const Bytes half(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(expected.size() / 2));
    EXPECT_EQ(r.chunks, std::vector<Bytes>{half});
  }
  {
    HeliqEngine e("garbage=5,times=1");
    const auto r = e.exchange(kReadSetTemperature);
    ASSERT_EQ(r.chunks.size(), 2u);
    EXPECT_EQ(r.chunks[0].size(), 5u);
    EXPECT_EQ(r.chunks[1], e.clean(kReadSetTemperature, kSetPoint30));
  }
  {
    // Past the host's 500 ms reply time-out.
    HeliqEngine e("delay=700");
    const auto early = e.exchange(kReadSetTemperature, {}, 500ms);
    EXPECT_TRUE(early.chunks.empty());
    // Asking for what is ready at a later instant releases the held reply without a sleep.
    EXPECT_EQ(e.engine.takeReady(Clock::now() + 700ms).chunks,
              std::vector<Bytes>{e.clean(kReadSetTemperature, kSetPoint30)});
  }
  {
    HeliqEngine e("drop-after=1");
    const auto r = e.exchange(kReadSetTemperature);
    EXPECT_EQ(r.chunks.size(), 1u);
    // The drop is flagged beside the reply that triggers it, so that reply still goes out.
    EXPECT_TRUE(r.drop);
  }
}

TEST(HeliqFaults, InstrumentErrorSwitchesTheControlOffAndRefusesCommands) {
  HeliqEngine e("");
  e.exchange(kControl, Bytes{kHeatOn});
  // Without this check, the idle mode found later could just mean that heating never began.
  e.engine.withModel([](Model& m, Session&) { EXPECT_TRUE(static_cast<HeliqModel&>(m).controlOn()); });
  e.engine.faults().setInstrumentError(true);
  {
    // A refused heat-on does not switch the control on: the host must see the refusal, not a silent success.
    const auto r = e.exchange(kControl, Bytes{kHeatOn});
    // The refusal's payload is the code of the refused command, 0x0223.
    EXPECT_EQ(r.chunks, std::vector<Bytes>{e.clean(0x8006, Bytes{0x02, 0x23})});
  }
  {
    const auto r = e.exchange(kReadStatus);
    ASSERT_EQ(r.chunks.size(), 1u);
    const ByteView status = ulvo::framePayload(r.chunks[0]);
    ASSERT_EQ(status.size(), kStatusSize);
    EXPECT_EQ(ulvo::get32(status, 0), 1u << 20);  // fault-error
    // Byte 16 holds mode and phase. It reads idle though no heat-off was sent: the error itself
    // ended the heating.
    EXPECT_EQ(status[16], kModeIdle);
  }
  e.engine.faults().setInstrumentError(false);
  const auto again = e.exchange(kControl, Bytes{kHeatOn});
  EXPECT_EQ(again.chunks, std::vector<Bytes>{e.clean(kControl, {})});
  e.engine.withModel([](Model& m, Session&) {
    auto& oven = static_cast<HeliqModel&>(m);
    EXPECT_TRUE(oven.controlOn());
    // No acknowledge was sent, yet the mask is empty; an error raised through setError would stay
    // latched until one.
    EXPECT_EQ(oven.errors(), 0u);
  });
}

TEST(HeliqFaults, DamagedRequestsGetNoAnswerAndTheNextIsAnswered) {
  HeliqEngine e("");
  Bytes damaged = e.codec.build(ulvo::kHostSync, 7, kControl, Bytes{kHeatOn});
  // Byte 8 is the first payload byte, right after the header. The length still fits, so only the
  // CRC betrays the damage.
  damaged[8] ^= 0x01;
  e.engine.input(damaged);
  EXPECT_TRUE(e.engine.takeReady(Clock::now()).chunks.empty());
  const auto next = e.exchange(kReadSetTemperature);
  EXPECT_EQ(next.chunks, std::vector<Bytes>{e.clean(kReadSetTemperature, kSetPoint30)});
  // The damaged frame was a heat-on, so the control being off shows it was discarded before it
  // could act.
  e.engine.withModel([](Model& m, Session&) { EXPECT_FALSE(static_cast<HeliqModel&>(m).controlOn()); });
}

}  // namespace
}  // namespace kvo::sim
