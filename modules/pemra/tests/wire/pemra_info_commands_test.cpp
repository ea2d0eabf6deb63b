// The collector's calibration, motion and diagnostic chains against a
// collector of the test's own: the order of their requests, the decoding of
// integers and big-endian floats, the travel conversion with its fallback
// coefficient and with coefficients that cannot divide, and the bounds of the
// diagnostic record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PemraProtocol.h"
#include "pemra_wire_peer.h"

namespace {

using namespace pemra_wire;

// A diagnostic record with the given travels in steps.
Bytes pemraDiagnostics(ULONGLONG travelX, ULONGLONG travelY, size_t size = 56) {
    // The size must be at least 52, because the fixed offsets below reach byte 51 unchecked. Bytes
    // that are not set stay 0.
    Bytes b(size, 0);
    b[0] = 0x5D, b[1] = 0xC0;  // 24000 mV
    b[2] = 41;
    // Four leak words lie at 8 to 15. These two bytes make the first 0x0100, or 256, and the last
    // 4, which shows both the byte order and the position.
    b[8] = 0x01, b[15] = 0x04;
    b[20] = 0x2E, b[21] = 0xE0;  // 12000 mV
    b[23] = 250;
    b[24] = 0x02;
    for (int i = 0; i < 8; ++i) {
        // High byte first, X at 28 to 35 and Y at 36 to 43: a travel of 839 is 0x0347 and ends in
        // 03 47.
        b[size_t(28 + i)] = static_cast<BYTE>(travelX >> (56 - 8 * i));
        b[size_t(36 + i)] = static_cast<BYTE>(travelY >> (56 - 8 * i));
    }
    b[47] = 9;
    b[50] = 0x0E, b[51] = 0x10;  // 3600 s
    return b;
}

class PemraInfoCommandsTest : public ::testing::Test {
protected:
    // No status reply is scripted here; the code lists compared below hold the chains' own
    // requests and no poll.
    PemraInfoCommandsTest() : m_Scope(m_Module.State()) {}
    PemraPeer& Peer() { return m_Module.Peer(); }
    CPemraProtocol Protocol() { return CPemraProtocol(m_Module.Device()); }

    PemraWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(PemraInfoCommandsTest, CalibrationChainInOrder) {
    // Positions are signed: 0xFFFFFFF6 reads as -10. The 0x00010000 in the next reply is 65536,
    // which a 16-bit reading would lose.
    Peer().replies[0x0258] = {0xFF, 0xFF, 0xFF, 0xF6, 0x00, 0x00, 0x00, 0x05};
    Peer().replies[0x025A] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00};
    // The floats in these replies have exact binary forms, so the decoded values can be compared
    // with plain equality.
    Peer().replies[0x0201] = PemraFloats({1.5f, -2.25f});
    Peer().replies[0x025C] = PemraFloats({0.5f, 3.0f});
    Peer().replies[0x025E] = PemraFloats({12.75f});
    Peer().replies[0x0260] = PemraFloats({400.0f, 410.5f});
    PEMRA_CALIBRATION c;
    ASSERT_TRUE(Protocol().ReadCalibration(c));
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x0258, 0x025A, 0x0201, 0x025C, 0x025E, 0x0260}));
    EXPECT_EQ(c.MinPos[0], -10);
    EXPECT_EQ(c.MinPos[1], 5);
    EXPECT_EQ(c.MaxPos[0], 65536);
    EXPECT_EQ(c.MaxPos[1], 4096);
    EXPECT_EQ(c.RefPos[1], -2.25f);
    EXPECT_EQ(c.HomePos[0], 0.5f);
    EXPECT_EQ(c.RackGapX, 12.75f);
    EXPECT_EQ(c.StepsPerMm[1], 410.5f);

    // A chain that breaks leaves the record as it was.
    Peer().seen.clear();
    Peer().faults[0x025C] = PemraPeer::Fault::Refuse;
    PEMRA_CALIBRATION kept;
    kept.RackGapX = 99.0f;
    EXPECT_FALSE(Protocol().ReadCalibration(kept));
    // The reference position had already arrived in the third reply, yet it stays 0: the record is
    // filled only when the whole chain succeeds.
    EXPECT_EQ(kept.RefPos[0], 0.0f);
    EXPECT_EQ(kept.RackGapX, 99.0f);
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x0258, 0x025A, 0x0201, 0x025C}));
}

TEST_F(PemraInfoCommandsTest, MotionChainInOrder) {
    Peer().replies[0x0250] = PemraFloats({1.0f, 2.0f});
    Peer().replies[0x0252] = PemraFloats({100.0f, 80.0f});
    Peer().replies[0x0254] = PemraFloats({500.0f, 400.0f});
    Peer().replies[0x0256] = PemraFloats({600.0f, 450.0f});
    PEMRA_MOTION m;
    ASSERT_TRUE(Protocol().ReadMotion(m));
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x0250, 0x0252, 0x0254, 0x0256}));
    // Each reply carries a pair, index 0 first, and the order of the requests decides which field
    // it fills.
    EXPECT_EQ(m.MaxSpeed[1], 80.0f);
    EXPECT_EQ(m.Deceleration[0], 600.0f);
    Peer().replies[0x0254].pop_back();  // 7 bytes: too short
    EXPECT_FALSE(Protocol().ReadMotion(m));
}

TEST_F(PemraInfoCommandsTest, DiagnosticsTravelByTheCoefficientsOrTheFallback) {
    // At the fallback of 420 steps per mm, 4200000 steps are 10000 mm. 839 steps are 1.99 mm and
    // must come out as 1, so a rounding conversion would fail here.
    Peer().replies[0x02E0] = pemraDiagnostics(4200000, 839);
    PEMRA_DIAGNOSTICS d;
    ASSERT_TRUE(Protocol().ReadDiagnostics(d));  // 0x0260 refused: 420 steps/mm
    EXPECT_EQ(d.Travel[0], 10000.0);
    EXPECT_EQ(d.Travel[1], 1.0);  // truncated
    EXPECT_EQ(d.SupplyMv, 24000);
    EXPECT_EQ(d.TemperatureC, 41);
    EXPECT_EQ(d.LeakMv[0], 256);
    EXPECT_EQ(d.LeakMv[3], 4);
    EXPECT_EQ(d.ValvesMv, 12000);
    EXPECT_EQ(d.ValvesMa, 250);
    EXPECT_EQ(d.Opto, 2);
    EXPECT_EQ(d.ValveSwitches, 9u);
    EXPECT_EQ(d.RunTimeS, 3600u);
    // The coefficients are asked for after the record, and their refusal does not fail the
    // reading.
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x02E0, 0x0260}));

    // The same travels with an own coefficient for each axis: 4200000 / 200 is 21000, and 839 /
    // 1000 is cut to 0.
    Peer().replies[0x0260] = PemraFloats({200.0f, 1000.0f});
    ASSERT_TRUE(Protocol().ReadDiagnostics(d));
    EXPECT_EQ(d.Travel[0], 21000.0);
    EXPECT_EQ(d.Travel[1], 0.0);
    EXPECT_TRUE(d.TravelKnown[0]);
}

TEST_F(PemraInfoCommandsTest, CoefficientThatCannotDivideLeavesTheTravelUnknown) {
    Peer().replies[0x02E0] = pemraDiagnostics(~0ull, 5000);
    // Infinity would divide without complaint and give a believable travel of 0, and NaN fails
    // every ordered comparison, so testing for zero or below is not enough to catch them.
    const float bad[] = {0.0f, -420.0f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()};
    for (float coefficient : bad) {
        SCOPED_TRACE(coefficient);
        Peer().replies[0x0260] = PemraFloats({coefficient, 500.0f});
        // A new record each round, so a flag from the previous coefficient cannot carry over.
        PEMRA_DIAGNOSTICS d;
        ASSERT_TRUE(Protocol().ReadDiagnostics(d));
        EXPECT_FALSE(d.TravelKnown[0]);
        // The axes are judged separately: 5000 steps at 500 per mm still give 10 beside an unknown
        // X.
        EXPECT_TRUE(d.TravelKnown[1]);
        EXPECT_EQ(d.Travel[1], 10.0);
    }
}

TEST_F(PemraInfoCommandsTest, DiagnosticRecordIsBoundedBothWays) {
    Peer().replies[0x0260] = PemraFloats({420.0f, 420.0f});
    Peer().replies[0x02E0] = pemraDiagnostics(420, 840, 4000);  // a long reply is cut to the record
    PEMRA_DIAGNOSTICS d;
    ASSERT_TRUE(Protocol().ReadDiagnostics(d));
    EXPECT_EQ(d.Travel[1], 2.0);
    // One byte short of the 56-byte record. The bytes the helper fills are all still there, so the
    // length alone must cause the refusal.
    Peer().replies[0x02E0].resize(55);
    // Differs from the 3600 in the reply, so a partly copied record would be noticed.
    d.RunTimeS = 7;
    EXPECT_FALSE(Protocol().ReadDiagnostics(d));
    EXPECT_EQ(d.RunTimeS, 7u);
}

}  // namespace
