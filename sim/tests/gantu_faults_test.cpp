// Each fault of the plan on the Gantu simulator's replies, frame by frame
// through the engine (no wire): what exactly the host would receive, and
// what the instrument-error switch does to a running pump.
#include <gtest/gtest.h>

#include "kvo/sim/gantu_model.h"
#include "ulvo_test_util.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;
using namespace gantu;

using GantuEngine = testing::SyncWordEngine<GantuModel>;

// The payload of a flow reply before any flow is set: a 32-bit zero.
const Bytes kNoFlow{0, 0, 0, 0};

TEST(GantuFaults, BadCrcAndWrongSequenceSpoilOnlyTheirField) {
  {
    // times=1 spends the fault on the first reply, so the second exchange must come back clean.
    GantuEngine e("bad-crc,times=1");
    const auto r = e.exchange(kReadFlow);
    ASSERT_EQ(r.chunks.size(), 1u);
    const Bytes good = e.clean(kReadFlow, kNoFlow);
    const Bytes& bad = r.chunks[0];
    ASSERT_EQ(bad.size(), good.size());
    // The last four bytes are the CRC. Everything before them must match the good frame, so the
    // damage can only lie in the CRC.
    EXPECT_EQ(Bytes(bad.begin(), bad.end() - 4), Bytes(good.begin(), good.end() - 4));
    EXPECT_FALSE(e.codec.intact(bad));
    const auto again = e.exchange(kReadFlow);
    EXPECT_EQ(again.chunks, std::vector<Bytes>{e.clean(kReadFlow, kNoFlow)});
  }
  {
    GantuEngine e("bad-seq,times=1");
    const auto r = e.exchange(kReadFlow);
    ASSERT_EQ(r.chunks.size(), 1u);
    const Bytes& f = r.chunks[0];
    // The CRC is valid for the altered frame, so a host can notice this fault only by comparing
    // sequence numbers.
    EXPECT_TRUE(e.codec.intact(f));
    EXPECT_NE(ulvo::frameSequence(f), e.seq);
    EXPECT_EQ(ulvo::frameCode(f), kReadFlow);
    EXPECT_EQ(e.engine.faults().counters().wrongSequences, 1u);
  }
}

TEST(GantuFaults, TruncateGarbageDelayAndDropShapeTheWire) {
  {
    GantuEngine e("truncate,times=1");
    const auto r = e.exchange(kReadFlow);
    const Bytes expected = e.clean(kReadFlow, kNoFlow);
    // The reply is 8 header bytes, 4 of payload and 4 of CRC, so its half is 8 bytes: the header
    // alone.
    const Bytes half(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(expected.size() / 2));
    EXPECT_EQ(r.chunks, std::vector<Bytes>{half});
  }
  {
    GantuEngine e("garbage=5,times=1");
    const auto r = e.exchange(kReadFlow);
    ASSERT_EQ(r.chunks.size(), 2u);
    // The garbage is a chunk of its own ahead of the reply, which itself stays whole.
    EXPECT_EQ(r.chunks[0].size(), 5u);
    EXPECT_EQ(r.chunks[1], e.clean(kReadFlow, kNoFlow));
  }
  {
    // Past the host's 200 ms reply time-out.
    GantuEngine e("delay=400");
    const auto early = e.exchange(kReadFlow, {}, 200ms);
    EXPECT_TRUE(early.chunks.empty());
    // Asking for what is ready at a later instant replaces a real wait, so the test does not
    // sleep.
    EXPECT_EQ(e.engine.takeReady(Clock::now() + 400ms).chunks, std::vector<Bytes>{e.clean(kReadFlow, kNoFlow)});
  }
  {
    GantuEngine e("drop-after=1");
    const auto r = e.exchange(kReadFlow);
    EXPECT_EQ(r.chunks.size(), 1u);
    // The reply is still handed over; the drop is flagged along with it rather than replacing it.
    EXPECT_TRUE(r.drop);
  }
}

TEST(GantuFaults, InstrumentErrorStopsTheRunningPumpAndRefusesCommands) {
  GantuEngine e("");
  // The code after kReadFlow writes the flow: 0x07D0 is 2000, or 2.0 ml/min, the value expected
  // again after the restart.
  e.exchange(kReadFlow + 1, Bytes{0, 0, 0x07, 0xD0});
  e.exchange(kControl, Bytes{kRun});
  e.engine.withModel([](Model& m, Session&) { EXPECT_TRUE(static_cast<GantuModel&>(m).running()); });
  e.engine.faults().setInstrumentError(true);
  {
    // A refused run does not start the pump: the host must see the refusal, not a silent success.
    const auto r = e.exchange(kControl, Bytes{kRun});
    // The refusal has its own reply code, and its payload repeats the code of the refused command,
    // 0x0123 for kControl.
    EXPECT_EQ(r.chunks, std::vector<Bytes>{e.clean(0x8006, Bytes{0x01, 0x23})});
  }
  {
    const auto r = e.exchange(kReadStatus);
    ASSERT_EQ(r.chunks.size(), 1u);
    const ByteView status = ulvo::framePayload(r.chunks[0]);
    ASSERT_EQ(status.size(), kStatusSize);
    EXPECT_EQ(ulvo::get32(status, 0), 1u << 25);  // fault-error: motor overcurrent
    EXPECT_EQ(ulvo::get32(status, 16), 0u);       // no flow
    // Ready without the running flag: the switch stopped the pump that was running before it.
    EXPECT_EQ(status[32], kFlagReady);
  }
  // Clearing the switch is enough: the run is accepted without an acknowledge, no error stays
  // latched, and the flow set before the error still applies.
  e.engine.faults().setInstrumentError(false);
  const auto restarted = e.exchange(kControl, Bytes{kRun});
  EXPECT_EQ(restarted.chunks, std::vector<Bytes>{e.clean(kControl, {})});
  e.engine.withModel([](Model& m, Session&) {
    auto& pump = static_cast<GantuModel&>(m);
    EXPECT_TRUE(pump.running());
    EXPECT_EQ(pump.errors(), 0u);
    EXPECT_DOUBLE_EQ(pump.flow(), 2.0);
  });
}

TEST(GantuFaults, DamagedRequestsGetNoAnswerAndTheNextIsAnswered) {
  GantuEngine e("");
  Bytes damaged = e.codec.build(ulvo::kHostSync, 7, kControl, Bytes{kRun});
  // Byte 8 is the first after the header, here the control code. The flipped bit makes the CRC
  // wrong, so the engine must stay silent.
  damaged[8] ^= 0x01;
  e.engine.input(damaged);
  EXPECT_TRUE(e.engine.takeReady(Clock::now()).chunks.empty());
  const auto next = e.exchange(kReadFlow);
  EXPECT_EQ(next.chunks, std::vector<Bytes>{e.clean(kReadFlow, kNoFlow)});
  // The damaged request asked for a run, so a stopped pump shows it was discarded and not merely
  // left unanswered.
  e.engine.withModel([](Model& m, Session&) { EXPECT_FALSE(static_cast<GantuModel&>(m).running()); });
}

}  // namespace
}  // namespace kvo::sim
