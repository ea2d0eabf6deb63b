// The OrvexDAD device's stream: the smoothing with the time-constant table,
// the thinning to the method's rate, and what each received line hands on -
// a taken line's scan when its place is due, a dropped line as a counted gap
// that keeps the later places in time, anything else as nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "OrvexDADStream.h"
#include "orvexdad_line_writer.h"

namespace {

using orvexdad_lines::streamLine;

// Lines come a stream period (200 ms) apart unless a test says otherwise.
double g_dStreamMs = 0.0;

OrvexDADStreamPacket TakeText(COrvexDADStream& stream, const std::string& text, double afterMs = 200.0) {
    g_dStreamMs += afterMs;
    OrvexDADStreamPacket packet;
    stream.Take(reinterpret_cast<const BYTE*>(text.data()), static_cast<int>(text.size()), g_dStreamMs, packet);
    return packet;
}

TEST(OrvexDADSmoothing, TimeConstantTableGivesTwoOverTenTMinusOne) {
    const double expected[ORVEXDAD_TIME_CONSTANTS] = {1.0,
                                                      0.5,
                                                      0.3076923076923077,
                                                      0.22222222222222224,
                                                      0.10526315789473685,
                                                      0.05128205128205129,
                                                      0.02531645569620253,
                                                      0.012578616352201259};
    COrvexDADSmoothing smoothing;
    EXPECT_EQ(smoothing.GetTimeConstant(), 3);
    for (int i = 0; i < ORVEXDAD_TIME_CONSTANTS; ++i) {
        ASSERT_TRUE(smoothing.SetTimeConstant(i));
        EXPECT_EQ(smoothing.GetCoefficient(), expected[i]) << i;  // to the last digit
    }
    ASSERT_TRUE(smoothing.SetTimeConstant(4));
    for (int refused : {8, -1, 1000}) {
        EXPECT_FALSE(smoothing.SetTimeConstant(refused)) << refused;
        EXPECT_EQ(smoothing.GetTimeConstant(), 4);
        EXPECT_DOUBLE_EQ(smoothing.GetCoefficient(), expected[4]);
    }
}

// The filter goes on from its own values; the subdevices read them to
// hundredths of a mAU, not with a sixteen-digit tail.
TEST(OrvexDADSmoothing, StepResponseByHand) {
    struct Case {
        int timeConstant;
        std::vector<double> smoothed;  // after the lines 0, 90, 90
        std::vector<double> values;    // what the subdevices read
    } cases[] = {
        // 2/9 of the step, then 2/9 of what is left
        {3, {0.0, 20.0, 35.555555555555557}, {0.0, 20.0, 35.56}},
        {0, {0.0, 90.0, 90.0}, {0.0, 90.0, 90.0}},  // 0.3 s: every line as it is
        {1, {0.0, 45.0, 67.5}, {0.0, 45.0, 67.5}},
        {2, {0.0, 27.692307692307693, 46.86390532544379}, {0.0, 27.69, 46.86}},
    };
    for (const auto& c : cases) {
        COrvexDADSmoothing smoothing;
        ASSERT_TRUE(smoothing.SetTimeConstant(c.timeConstant));
        CStreamScan scan;
        scan.m_nCount = 2;
        const double raw[] = {0.0, 90.0, 90.0};
        for (int line = 0; line < 3; ++line) {
            scan.m_dRaw[0] = scan.m_dRaw[1] = raw[line];
            smoothing.Smooth(scan);
            EXPECT_NEAR(scan.m_dSmoothed[1], c.smoothed[line], 1e-12) << "tc " << c.timeConstant << " line " << line;
            EXPECT_EQ(scan.m_dValue[1], c.values[line]) << "tc " << c.timeConstant << " line " << line;
        }
        // Beyond the count nothing is touched.
        EXPECT_EQ(scan.m_dSmoothed[2], 0.0);
    }
}

// A wavelength whose absorbance stands still keeps that value to the last
// digit at every time constant: the filter adds no rounding noise of its own.
TEST(OrvexDADSmoothing, ASteadyValueStaysExact) {
    for (int tc = 0; tc < ORVEXDAD_TIME_CONSTANTS; ++tc) {
        COrvexDADSmoothing smoothing;
        ASSERT_TRUE(smoothing.SetTimeConstant(tc));
        CStreamScan scan;
        scan.m_nCount = 3;
        const double steady[] = {25.0, 12.5, -3.0};
        for (int line = 0; line < 20; ++line) {
            std::copy(std::begin(steady), std::end(steady), scan.m_dRaw);
            smoothing.Smooth(scan);
            for (int i = 0; i < 3; ++i) ASSERT_EQ(scan.m_dValue[i], steady[i]) << "tc " << tc << " line " << line;
        }
    }
}

TEST(OrvexDADSmoothing, FirstLineIsTakenAsItIsOncePerDevice) {
    COrvexDADSmoothing smoothing;
    CStreamScan scan;
    scan.m_nCount = 1;
    scan.m_dRaw[0] = 50.0;
    smoothing.Smooth(scan);
    EXPECT_TRUE(smoothing.IsPrimed());
    EXPECT_EQ(scan.m_dValue[0], 50.0);
    // A new run's method changes the constant, not the filter's memory.
    ASSERT_TRUE(smoothing.SetTimeConstant(1));
    scan.m_dRaw[0] = 0.0;
    smoothing.Smooth(scan);
    EXPECT_EQ(scan.m_dValue[0], 25.0);
    smoothing.Reset();
    EXPECT_FALSE(smoothing.IsPrimed());
    EXPECT_EQ(smoothing.GetTimeConstant(), 3);
}

TEST(OrvexDADSmoothing, ThinningPassesFiveTwoAndAHalfOrOneLinesASecond) {
    struct Case {
        int mode;
        double hz;
        std::vector<unsigned> due;  // of the packets 0 .. 10
    } cases[] = {
        {0, 5.0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {1, 2.5, {0, 2, 4, 6, 8, 10}},
        {2, 1.0, {0, 5, 10}},
        {7, 5.0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const auto& c : cases) {
        COrvexDADSmoothing smoothing;
        smoothing.SetRateMode(c.mode);
        EXPECT_EQ(GetOrvexDADRate(c.mode), c.hz);
        std::vector<unsigned> due;
        for (unsigned packet = 0; packet <= 10; ++packet)
            if (smoothing.NextPacketDue()) due.push_back(packet);
        EXPECT_EQ(due, c.due) << "mode " << c.mode;
        EXPECT_EQ(smoothing.GetPacketCounter(), 11u);
    }
}

TEST(OrvexDADStream, EachLineHandsOnItsPlace) {
    COrvexDADStream stream;
    stream.Reset();
    stream.SetRateMode(1);
    ASSERT_TRUE(stream.SetTimeConstant(0));
    const std::string good = streamLine(250, {10, 20, 30}, 9, 0x010000);
    std::string damaged = good;
    damaged[20] = 'G';

    // Packet 0: taken and due.
    OrvexDADStreamPacket p = TakeText(stream, good);
    EXPECT_EQ(p.outcome, OrvexDADStreamPacket::TAKEN);
    EXPECT_TRUE(p.due);
    EXPECT_FALSE(p.gap);
    EXPECT_EQ(p.scan.m_nStart, 250);
    EXPECT_EQ(p.scan.m_nCount, 3);
    EXPECT_EQ(p.scan.m_dValue[2], 30.0);
    EXPECT_EQ(p.scan.m_dwErrors, 0x010000u);
    EXPECT_EQ(stream.GetFreshPackets(), 1);

    // A reply or noise is no place of the stream.
    stream.SetFreshPackets(0);
    for (const std::string& other : {std::string("STr0900000000\n"), std::string("SA"), std::string()}) {
        p = TakeText(stream, other);
        EXPECT_EQ(p.outcome, OrvexDADStreamPacket::NOT_STREAM);
        EXPECT_FALSE(p.due);
    }
    EXPECT_EQ(stream.GetPacketCounter(), 1u);
    EXPECT_EQ(stream.GetFreshPackets(), 0);

    // Packets 1 and 2 dropped at the stream's pace: each is held until the
    // next line shows it kept the pace, then takes its place - packet 1 not
    // due at 2.5 Hz, packet 2 due: a gap there.
    p = TakeText(stream, damaged);
    EXPECT_EQ(p.outcome, OrvexDADStreamPacket::HELD);
    EXPECT_FALSE(p.due);
    p = TakeText(stream, damaged);
    EXPECT_EQ(p.held, OrvexDADStreamPacket::DROPPED);
    EXPECT_FALSE(p.heldDue);
    EXPECT_EQ(p.outcome, OrvexDADStreamPacket::HELD);
    EXPECT_EQ(stream.GetDroppedCount(), 2u);
    EXPECT_EQ(stream.GetFreshPackets(), 0);
    // The scan still holds the last good line.
    EXPECT_EQ(stream.GetChannelValue(251), 20.0);

    // Packet 3 settles packet 2 (due: a gap at its time) and is not due;
    // packet 4 due again: the drops kept the beat.
    p = TakeText(stream, good);
    EXPECT_EQ(p.held, OrvexDADStreamPacket::DROPPED);
    EXPECT_TRUE(p.heldDue);
    EXPECT_EQ(p.heldMs, g_dStreamMs - 200.0);
    EXPECT_FALSE(p.due);
    p = TakeText(stream, streamLine(200, {7}));
    EXPECT_TRUE(p.due);
    EXPECT_EQ(p.scan.m_nStart, 200);
    EXPECT_EQ(stream.GetPacketCounter(), 5u);

    CStreamScan copy;
    stream.Snapshot(copy);
    EXPECT_EQ(copy.m_nStart, 200);
    EXPECT_EQ(copy.m_nCount, 1);
    EXPECT_EQ(stream.GetState(), 9);
    stream.SetState(0);
    EXPECT_EQ(stream.GetState(), 0);

    stream.SetStreamEnabled(true);
    stream.Reset();
    EXPECT_FALSE(stream.IsStreamEnabled());
    EXPECT_EQ(stream.GetPacketCounter(), 0u);
    EXPECT_EQ(stream.GetDroppedCount(), 0u);
    stream.Snapshot(copy);
    EXPECT_EQ(copy.m_nStart, 200);
    EXPECT_EQ(copy.m_nCount, 0);
}

// What the places of a line sequence become: v a value, g a gap for a
// damaged line, e a gap for the instrument's refusal; junk takes none. A
// dropped line takes a place only when it keeps the stream's pace.
TEST(OrvexDADStream, ADroppedLineTakesAPlaceOnlyAtTheStreamsPace) {
    const std::string good = streamLine(200, {10, 20, 30});
    std::string damaged = good;
    damaged[20] = 'G';
    // The independent instrument's junk: a header with too few samples.
    const std::string junk = "SAsX0C8S1N003Z4:00640064:000000\n";
    struct Line {
        double afterMs;
        std::string text;
    };
    const struct Case {
        const char* name;
        std::vector<Line> lines;
        bool close;  // the stream closes after the lines
        std::string places;
        unsigned junk, refused;
    } cases[] = {
        {"junk just before a line", {{0, good}, {190, junk}, {10, good}, {200, good}}, false, "vvv", 1, 0},
        {"junk just after a line", {{0, good}, {10, junk}, {190, good}}, false, "vv", 1, 0},
        {"junk between two lines", {{0, good}, {150, junk}, {10, junk}, {40, good}}, false, "vv", 2, 0},
        {"a damaged line at the pace", {{0, good}, {200, damaged}, {200, good}}, false, "vgv", 0, 0},
        {"a damaged line before a silence", {{0, good}, {200, damaged}, {3000, good}}, false, "vgv", 0, 0},
        {"two damaged lines at the pace", {{0, good}, {200, damaged}, {200, damaged}, {200, good}}, false, "vggv", 0, 0},
        {"noise glued in front of a line", {{0, good}, {200, "\x13q#" + good}, {200, good}}, false, "vgv", 0, 0},
        {"a damaged last line at the close", {{0, good}, {200, damaged}}, true, "vg", 0, 0},
        {"a refusal stands for a line", {{0, good}, {200, "SAsERR\n"}, {200, good}}, false, "vev", 0, 1},
        {"a refusal next to a line still does", {{0, good}, {20, "SAsERR\n"}, {180, good}}, false, "vev", 0, 1},
    };
    for (const Case& c : cases) {
        COrvexDADStream stream;
        stream.Reset();
        std::string places;
        OrvexDADStreamPacket p;
        auto note = [&](const OrvexDADStreamPacket& packet) {
            if (packet.held == OrvexDADStreamPacket::DROPPED && packet.heldDue) places += 'g';
            if (packet.due) places += packet.outcome == OrvexDADStreamPacket::REFUSED ? 'e' : packet.gap ? 'g' : 'v';
        };
        for (const Line& line : c.lines) note(p = TakeText(stream, line.text, line.afterMs));
        if (c.close && stream.Settle(p)) note(p);
        EXPECT_EQ(places, c.places) << c.name;
        EXPECT_EQ(stream.GetJunkCount(), c.junk) << c.name;
        EXPECT_EQ(stream.GetRefusedCount(), c.refused) << c.name;
        OrvexDADStreamPacket none;
        EXPECT_FALSE(stream.Settle(none)) << c.name << ": a line is still held";
    }
}

}  // namespace
