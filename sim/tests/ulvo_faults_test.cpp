// Each fault of the plan on the Ulvo simulator's replies, frame by frame
// through the engine (no wire): what exactly the host would receive.
#include <gtest/gtest.h>

#include "kvo/sim/ulvo_model.h"
#include "ulvo_test_util.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;
using namespace ulvo;

using UlvoEngine = testing::SyncWordEngine<UlvoModel>;

// Wavelengths travel as big-endian 16-bit numbers: 0x00FE is 254 nm, which the model answers until
// a host sets another.
const Bytes kWavelength254{0x00, 0xFE};

TEST(UlvoFaults, BadCrcDamagesTheChecksumFieldOnly) {
  // times=1 spends the fault on the first reply, so the second exchange below has to come back
  // clean.
  UlvoEngine e("bad-crc,times=1");
  const auto r = e.exchange(kReadWavelength);
  ASSERT_EQ(r.chunks.size(), 1u);
  const Bytes good = e.clean(kReadWavelength, kWavelength254);
  const Bytes& bad = r.chunks[0];
  ASSERT_EQ(bad.size(), good.size());
  EXPECT_EQ(Bytes(bad.begin(), bad.end() - 4), Bytes(good.begin(), good.end() - 4));
  EXPECT_NE(Bytes(bad.end() - 4, bad.end()), Bytes(good.end() - 4, good.end()));
  EXPECT_FALSE(e.codec.intact(bad));
  {
    const auto r = e.exchange(kReadWavelength);
    EXPECT_EQ(r.chunks, std::vector<Bytes>{e.clean(kReadWavelength, kWavelength254)});
  }
  EXPECT_EQ(e.engine.faults().counters().corruptedChecksums, 1u);
}

TEST(UlvoFaults, WrongSequenceKeepsAnIntactFrameUnderAnotherNumber) {
  // skip=1 lets the first reply through and times=1 allows one hit after it, so the second reply
  // is the one with the wrong number.
  UlvoEngine e("bad-seq,skip=1,times=1");
  {
    const auto r = e.exchange(kReadWavelength);
    EXPECT_EQ(r.chunks, std::vector<Bytes>{e.clean(kReadWavelength, kWavelength254)});
  }
  const auto r = e.exchange(kReadWavelength);
  ASSERT_EQ(r.chunks.size(), 1u);
  const Bytes& f = r.chunks[0];
  // The CRC matches the changed number, so a host can notice this fault only by comparing sequence
  // numbers.
  EXPECT_TRUE(e.codec.intact(f));
  EXPECT_NE(frameSequence(f), e.seq);
  EXPECT_EQ(frameCode(f), kReadWavelength);
  EXPECT_EQ(Bytes(framePayload(f).begin(), framePayload(f).end()), kWavelength254);
  EXPECT_EQ(e.engine.faults().counters().wrongSequences, 1u);
  EXPECT_EQ(e.engine.faults().count(FaultKind::WrongSequence), 1u);
  EXPECT_EQ(parseFaultPlan(formatFaultPlan(e.engine.faults().plan())).wrongSequence, true);
}

TEST(UlvoFaults, TruncateGarbageDelayAndDropShapeTheWire) {
  {
    UlvoEngine e("truncate,times=1");
    const auto r = e.exchange(kReadIdentification);
    const Bytes good = e.clean(kReadIdentification, identificationPayload({}));
    ASSERT_EQ(r.chunks.size(), 1u);
    // The whole reply is 8 header bytes, 50 of payload and 4 of CRC, 62 in all. Half is 31, so the
    // cut falls inside the payload and the CRC never arrives.
    const Bytes expected = Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    EXPECT_EQ(r.chunks[0], expected);
  }
  {
    UlvoEngine e("garbage=9,times=1");
    const auto r = e.exchange(kReadWavelength);
    // The noise is a chunk of its own ahead of an undamaged reply; its length is checked, its
    // bytes are not.
    ASSERT_EQ(r.chunks.size(), 2u);
    EXPECT_EQ(r.chunks[0].size(), 9u);
    EXPECT_EQ(r.chunks[1], e.clean(kReadWavelength, kWavelength254));
  }
  {
    // Past the host's 500 ms reply time-out.
    UlvoEngine e("delay=700");
    // The reply is held back, not lost: nothing is ready at 500 ms, and the later takeReady still
    // delivers it whole.
    EXPECT_TRUE(e.exchange(kReadWavelength, {}, 500ms).chunks.empty());
    EXPECT_EQ(e.engine.takeReady(Clock::now() + 700ms).chunks,
              std::vector<Bytes>{e.clean(kReadWavelength, kWavelength254)});
  }
  {
    UlvoEngine e("drop-after=1");
    const auto r = e.exchange(kReadWavelength);
    EXPECT_EQ(r.chunks.size(), 1u);
    // The drop is reported together with the reply, so the host gets its answer before the link
    // goes.
    EXPECT_TRUE(r.drop);
  }
}

TEST(UlvoFaults, InstrumentErrorAnswersWithAnErrorCode) {
  UlvoEngine e("error");
  Bytes echo(2);
  put16(echo, 0, kSetWavelength);
  {
    const auto r = e.exchange(kSetWavelength, Bytes{0x01, 0x18});
    const auto code = static_cast<std::uint16_t>(kErrorCodeBase | static_cast<std::uint16_t>(Refusal::InstrumentError));
    EXPECT_EQ(r.chunks, std::vector<Bytes>{e.clean(code, echo)});
  }
  EXPECT_GT(e.engine.faults().counters().instrumentErrors, 0u);
  e.engine.faults().setInstrumentError(false);
  {
    // The refused command asked for 0x0118, 280 nm. Reading 254 here shows that the refusal left
    // the wavelength alone.
    const auto r = e.exchange(kReadWavelength);
    EXPECT_EQ(r.chunks, std::vector<Bytes>{e.clean(kReadWavelength, kWavelength254)});
  }
}

TEST(UlvoFaults, DamagedRequestsGetNoAnswerAndTheNextIsAnswered) {
  UlvoEngine e("");
  Bytes damaged = e.codec.build(kHostSync, 7, kReadWavelength, {});
  // Without a payload the CRC fills bytes 8 to 11, so this flips one bit of the CRC and leaves the
  // header whole.
  damaged[9] ^= 0x40;
  e.engine.input(damaged);
  EXPECT_TRUE(e.engine.takeReady(Clock::now()).chunks.empty());
  {
    const auto r = e.exchange(kReadWavelength);
    EXPECT_EQ(r.chunks, std::vector<Bytes>{e.clean(kReadWavelength, kWavelength254)});
  }
}

}  // namespace
}  // namespace kvo::sim
