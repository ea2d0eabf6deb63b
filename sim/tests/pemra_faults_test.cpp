// Each fault of the plan on the Pemra simulator's replies, frame by frame
// through the engine (no wire): what exactly the host would receive.
#include <gtest/gtest.h>

#include "kvo/sim/pemra_model.h"
#include "ulvo_test_util.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;
using namespace pemra;

using PemraEngine = testing::SyncWordEngine<PemraModel>;

const Bytes kLocalMode{0x00};

TEST(PemraFaults, BadCrcAndWrongSequenceSpoilOnlyTheirField) {
  {
    PemraEngine e("bad-crc,times=1");
    const auto r = e.exchange(kGetMode);
    ASSERT_EQ(r.chunks.size(), 1u);
    const Bytes good = e.clean(kGetMode, kLocalMode);
    const Bytes& bad = r.chunks[0];
    ASSERT_EQ(bad.size(), good.size());
    // The CRC is the frame's last four bytes; header, sequence number and payload must match the
    // clean frame, so that the checksum alone tells the host.
    EXPECT_EQ(Bytes(bad.begin(), bad.end() - 4), Bytes(good.begin(), good.end() - 4));
    EXPECT_FALSE(e.codec.intact(bad));
    // times=1 is used up by the first reply, so the second comes out whole.
    const auto again = e.exchange(kGetMode);
    EXPECT_EQ(again.chunks, std::vector<Bytes>{e.clean(kGetMode, kLocalMode)});
  }
  {
    PemraEngine e("bad-seq,times=1");
    const auto r = e.exchange(kGetMode);
    ASSERT_EQ(r.chunks.size(), 1u);
    const Bytes& f = r.chunks[0];
    // The CRC is valid for the altered number, so a host can notice this fault only by comparing
    // sequence numbers.
    EXPECT_TRUE(e.codec.intact(f));
    EXPECT_NE(ulvo::frameSequence(f), e.seq);
    EXPECT_EQ(ulvo::frameCode(f), kGetMode);
    EXPECT_EQ(e.engine.faults().counters().wrongSequences, 1u);
  }
}

TEST(PemraFaults, TruncateGarbageDelayAndDropShapeTheWire) {
  {
    PemraEngine e("truncate,times=1");
    const auto r = e.exchange(kGetMode);
    // The clean reply has 8 header bytes, 1 payload byte and 4 CRC bytes; 13 / 2 leaves 6, less
    // than a header.
    const Bytes expected = e.clean(kGetMode, kLocalMode);
    EXPECT_EQ(r.chunks, std::vector<Bytes>{Bytes(expected.begin(), expected.begin() + expected.size() / 2)});
  }
  {
    PemraEngine e("garbage=7,times=1");
    const auto r = e.exchange(kGetMode);
    ASSERT_EQ(r.chunks.size(), 2u);
    EXPECT_EQ(r.chunks[0].size(), 7u);
    EXPECT_EQ(r.chunks[1], e.clean(kGetMode, kLocalMode));
  }
  {
    // Past the host's 500 ms reply time-out.
    PemraEngine e("delay=700");
    // Nothing is due 500 ms after the request. The next call passes a later instant instead of
    // sleeping, and the held reply comes out undamaged.
    EXPECT_TRUE(e.exchange(kGetMode, {}, 500ms).chunks.empty());
    EXPECT_EQ(e.engine.takeReady(Clock::now() + 700ms).chunks, std::vector<Bytes>{e.clean(kGetMode, kLocalMode)});
  }
  {
    PemraEngine e("drop-after=1");
    const auto r = e.exchange(kGetMode);
    EXPECT_EQ(r.chunks.size(), 1u);
    EXPECT_TRUE(r.drop);
  }
}

TEST(PemraFaults, InstrumentErrorRefusesCommandsAndShowsInTheStatus) {
  PemraEngine e("error");
  {
    // A refused move does not move: the host must see the refusal, not a silent success.
    const auto r = e.exchange(kMoveToTube, Bytes{0x00, 0x05});
    // A refusal carries the refused command's code as its payload, here 0x030B for the move, under
    // the error code 0x8006.
    EXPECT_EQ(r.chunks, std::vector<Bytes>{e.clean(0x8006, Bytes{0x03, 0x0B})});
  }
  {
    const auto r = e.exchange(kReadStatus);
    ASSERT_EQ(r.chunks.size(), 1u);
    const ByteView status = ulvo::framePayload(r.chunks[0]);
    ASSERT_EQ(status.size(), kStatusSize);
    EXPECT_EQ(ulvo::get64(status, 24), std::uint64_t{1} << 40);  // fault-error
    EXPECT_EQ(ulvo::get16(status, 2), 0);                       // still at home
  }
  // Clearing the fault also takes its bit out of the model's errors, so the same move is now
  // accepted and errors() reads 0.
  e.engine.faults().setInstrumentError(false);
  const auto moved = e.exchange(kMoveToTube, Bytes{0x00, 0x05});
  EXPECT_EQ(moved.chunks, std::vector<Bytes>{e.clean(kMoveToTube, {})});
  e.engine.withModel([](Model& m, Session&) {
    auto& pemra = static_cast<PemraModel&>(m);
    EXPECT_EQ(pemra.tube(), 5);
    EXPECT_EQ(pemra.errors(), 0u);
  });
}

TEST(PemraFaults, DamagedRequestsGetNoAnswerAndTheNextIsAnswered) {
  PemraEngine e("");
  Bytes damaged = e.codec.build(ulvo::kHostSync, 7, kSetValve, Bytes{0x01});
  // Byte 8 is the first after the header, the valve value: 0x01 becomes 0x00 while the CRC still
  // belongs to the old frame. Both values are valid, so only the checksum gives the damage away.
  damaged[8] ^= 0x01;
  e.engine.input(damaged);
  EXPECT_TRUE(e.engine.takeReady(Clock::now()).chunks.empty());
  const auto r = e.exchange(kGetMode);
  EXPECT_EQ(r.chunks, std::vector<Bytes>{e.clean(kGetMode, kLocalMode)});
  // The valve command must have had no effect, besides getting no answer.
  e.engine.withModel([](Model& m, Session&) { EXPECT_FALSE(static_cast<PemraModel&>(m).collecting()); });
}

}  // namespace
}  // namespace kvo::sim
