// What each streamed line becomes for the channels and the spectra: the
// thinning by the sample rate, the channel lookup in the spectrum, the
// computed D channel, the smoothing, and a gap at the place of every line
// that was lost, damaged or refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "QorStream.h"
#include "qor_line_writer.h"

namespace {

using namespace qor_lines;

class QorStreamStateTest : public ::testing::Test {
protected:
    QorStreamOutput take(const std::string& line) {
        QorStreamOutput out;
        stream.Take(reinterpret_cast<const BYTE*>(line.data()), static_cast<int>(line.size()), now += 100, out);
        return out;
    }
    // Channels A, B, C, D at 250, 251, 252, 253 nm of a spectrum from 250 nm.
    void channelsOnFirstPoints() {
        const int nm[4] = {250, 251, 252, 253};
        stream.SetWavelengths(nm);
    }

    CQorStream stream{1.0};
    double now = 0;
};

std::vector<Point> flat(int n, double value) { return std::vector<Point>(static_cast<size_t>(n), Point{value, 0}); }

TEST_F(QorStreamStateTest, SampleRateThinsTheSpectrumLines) {
    const struct {
        int rate;
        std::vector<int> written;  // 1-based line numbers that reach the channels
    } cases[] = {{1, {1, 6}}, {2, {1, 3, 6, 8}}, {5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}};
    for (const auto& c : cases) {
        stream.Reset(1.0);
        stream.SetSampleRate(c.rate);
        std::vector<int> written;
        for (int i = 1; i <= 10; ++i)
            if (take(saLine(250, 1, flat(4, i))).Write) written.push_back(i);
        EXPECT_EQ(written, c.written) << "rate " << c.rate;
        EXPECT_EQ(stream.GetWrittenCount(), static_cast<int>(c.written.size()));
    }
}

TEST_F(QorStreamStateTest, ChannelsTakeTheNearestPointWithinTheSpectrum) {
    const int nm[4] = {200, 252, 253, 900};  // below the first, inside, beyond the last
    stream.SetWavelengths(nm);
    const QorStreamOutput out = take(saLine(250, 1, {{1, 0}, {2, 0}, {3, 1}, {4, 2}}));
    ASSERT_TRUE(out.Write);
    EXPECT_NEAR(out.Channel[0], 1.0, 1e-9);
    EXPECT_NEAR(out.Channel[1], 3.0, 1e-9);
    EXPECT_NEAR(out.Channel[2], 4.0, 1e-9);
    EXPECT_NEAR(out.Channel[3], 4.0, 1e-9);
    EXPECT_EQ(stream.GetSnapshot().ChannelStatus[1], 1u);
}

TEST_F(QorStreamStateTest, ComputedDChannel) {
    const struct {
        int function;
        double a, b;
        unsigned sa, sb;
        double d;
        unsigned sd;
    } cases[] = {
        {1, 5, 2.5, 1, 2, 7.5, 2},  {2, 5, 2.5, 2, 1, 2.5, 2},   {3, 5, 3, 0, 0, 4.0, 0},
        {4, 5, 3, 0, 1, 1.0, 1},    {5, 4, 3, 1, 0, 4.0, 1},     {5, 3, 3, 1, 2, 3.0, 2},
        {6, 5, 2.5, 1, 0, 2.0, 1},  {6, 5, 0.5, 1, 2, 0.0, 0},   {7, 5, 1, 1, 0, -5.0, 1},
        {8, -5, 1, 2, 0, 5.0, 2},
    };
    channelsOnFirstPoints();
    for (const auto& c : cases) {
        stream.SetDFunction(c.function, 1.0);
        const QorStreamOutput out = take(saLine(250, 1, {{c.a, c.sa}, {c.b, c.sb}, {0, 0}, {99, 0}}));
        ASSERT_TRUE(out.Write);
        EXPECT_NEAR(out.Channel[3], c.d, 1e-9) << "function " << c.function << " a " << c.a << " b " << c.b;
        EXPECT_EQ(stream.GetSnapshot().ChannelStatus[3], c.sd) << "function " << c.function;
    }
    // Without a function D is read from the spectrum like the others.
    stream.SetDFunction(0, 1.0);
    EXPECT_NEAR(take(saLine(250, 1, {{1, 0}, {2, 0}, {3, 0}, {99, 0}})).Channel[3], 99.0, 1e-9);
    // A function outside 0..8 leaves D as it was (the last value, its status).
    for (int function : {9, -1}) {
        stream.SetDFunction(function, 1.0);
        const QorStreamOutput out = take(saLine(250, 1, {{5, 1}, {6, 0}, {7, 0}, {42, 0}}));
        EXPECT_NEAR(out.Channel[0], 5.0, 1e-9) << function;
        EXPECT_NEAR(out.Channel[3], 99.0, 1e-9) << function;
    }
}

TEST_F(QorStreamStateTest, SpectraAreSmoothedFromTheFirstOne) {
    stream.Reset(0.25);
    channelsOnFirstPoints();
    EXPECT_NEAR(take(saLine(250, 1, flat(4, 8.0))).Channel[0], 8.0, 1e-9);  // seeds
    EXPECT_NEAR(take(saLine(250, 1, flat(4, 0.0))).Channel[0], 6.0, 1e-9);  // 8 + (0 - 8) x 0.25
    // A series-18 instrument smooths itself: the newest spectrum stands, and
    // channel D comes from the spectrum as on the older ones (no D function).
    stream.SetSeries18(true);
    const QorStreamOutput out = take(saLine(250, 1, flat(4, 2.0)));
    EXPECT_NEAR(out.Channel[0], 2.0, 1e-9);
    EXPECT_NEAR(out.Channel[3], 2.0, 1e-9);
    // With a D function, D is that function of A and B on both kinds of line.
    stream.SetDFunction(1, 1.0);
    EXPECT_NEAR(take(saLine(250, 1, {{1, 0}, {2, 0}, {3, 0}, {99, 0}})).Channel[3], 3.0, 1e-9);
    EXPECT_NEAR(take(szLine(250, 0, {1.0, 2.0, 3.0, 99.0})).Channel[3], 3.0, 1e-9);
}

// What a spectrum line writes has the items' decimals and what the module
// computes from them four places: the smoothing, the straight line between
// two items and the D function do not reach the files with a binary tail.
TEST_F(QorStreamStateTest, WrittenValuesHaveTheItemsDecimalsAndFourPlaces) {
    const struct {
        const char* name;
        double weight;
        int dFunction;
        std::vector<std::vector<Point>> lines;  // from 250 nm, 1 nm apart
        double a, d;                            // channel A (250 nm) and D of the last line
        std::vector<double> spectrum;           // the PDA's 250-251 nm of the last line
    } cases[] = {
        {"items as sent", 1.0, 0, {{{18.4, 0}, {10.7, 0}, {37.98, 0}, {29.58, 0}}}, 18.4, 29.58, {18.4, 10.7}},
        {"smoothed", 0.18126924692201818, 0, {flat(4, 18.4), flat(4, 10.7)}, 17.0042, 17.0042, {17.0042, 17.0042}},
        {"halfway smoothed", 0.25, 0, {flat(4, 18.4), flat(4, 10.7)}, 16.475, 16.475, {16.475, 16.475}},
        {"A over B", 1.0, 6, {{{10.7, 0}, {3.0, 0}, {1.0, 0}, {1.0, 0}}}, 10.7, 3.5667, {10.7, 3.0}},
        {"A plus B", 1.0, 1, {{{18.4, 0}, {10.7, 0}, {1.0, 0}, {1.0, 0}}}, 18.4, 29.1, {18.4, 10.7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stream.Reset(c.weight);
        channelsOnFirstPoints();
        stream.SetPdaRange(250, 251);
        stream.SetDFunction(c.dFunction, 1.0);
        QorStreamOutput out;
        for (const auto& points : c.lines) out = take(saLine(250, 1, points));
        ASSERT_TRUE(out.Write);
        EXPECT_EQ(out.Channel[0], c.a);
        EXPECT_EQ(out.Channel[3], c.d);
        EXPECT_EQ(out.Spectrum, c.spectrum);
    }
    // Items 3 nm apart: the points between them are a third and two thirds
    // of the way.
    stream.Reset(1.0);
    stream.SetPdaRange(250, 253);
    EXPECT_EQ(take(saLine(250, 3, {{0.0, 0}, {10.0, 0}})).Spectrum, (std::vector<double>{0.0, 3.3333, 6.6667, 10.0}));
}

TEST_F(QorStreamStateTest, ThePdaReceivesItsRangeOfTheSpectrum) {
    stream.SetPdaRange(200, 204);
    std::vector<Point> points;
    for (int k = 0; k < 20; ++k) points.push_back({double(k), 0});
    QorStreamOutput out = take(saLine(190, 1, points));
    EXPECT_EQ(out.Spectrum, (std::vector<double>{10, 11, 12, 13, 14}));
    // A range beyond the spectrum's end sends nothing to the PDA.
    stream.SetPdaRange(400, 500);
    out = take(saLine(190, 1, points));
    EXPECT_TRUE(out.Write);
    EXPECT_TRUE(out.Spectrum.empty());
    // A range running past the end is cut at it.
    stream.SetPdaRange(205, 300);
    out = take(saLine(190, 1, points));
    EXPECT_EQ(out.Spectrum.size(), 5u);
}

TEST_F(QorStreamStateTest, ASkippedSyncNumberIsAGapAtItsPlace) {
    stream.SetPdaRange(200, 202);
    const std::vector<double> v{1, 2, 3};
    EXPECT_FALSE(take(szLine(200, 10, v)).SyncGap);  // the first line after the start is believed
    EXPECT_FALSE(take(szLine(200, 11, v)).SyncGap);
    const QorStreamOutput gap = take(szLine(200, 13, v));
    EXPECT_TRUE(gap.SyncGap);
    EXPECT_EQ(gap.SyncReceived, 13u);
    EXPECT_EQ(gap.SyncExpected, 12u);
    EXPECT_EQ(gap.Lost, 1u);
    EXPECT_EQ(gap.GapPlaces, 1u);
    EXPECT_EQ(gap.GapSpectrumPoints, 3);
    EXPECT_TRUE(gap.Losses & QOR_LOSS_SYNC_GAP);
    EXPECT_TRUE(gap.Write);  // the line itself is written after the gap
    EXPECT_EQ(gap.Spectrum, v);
    EXPECT_FALSE(take(szLine(200, 14, v)).SyncGap);
    EXPECT_EQ(stream.GetSnapshot().SyncGaps, 1u);
    // The numbers wrap after 65535.
    take(szLine(200, 65535, v));
    EXPECT_FALSE(take(szLine(200, 0, v)).SyncGap);
}

// The sync numbers claim lost lines; the time since the stream's first
// numbered line bounds how many there can be (at the sample rate, plus a
// margin), less the lines and gaps written before, and so does the time
// since the line before. A larger jump is a restart of the instrument's
// numbering: told, counted, not filled.
TEST_F(QorStreamStateTest, ASyncJumpBeyondTheTimeThatPassedIsARestart) {
    stream.SetSampleRate(10);
    const std::vector<double> v{1, 2, 3};
    const struct {
        double pauseMs;  // before the line, beyond its own 100 ms
        unsigned sync;
        bool restart;
        unsigned lost, gapPlaces;
    } cases[] = {
        {0, 65535, true, 65534, 0},  // from 1 to 65535 in 0.1 s: 22 lines at most
        {0, 20, false, 20, 20},      // 2.1 s hold 21 lines: a gap (the numbers wrapped)
        {0, 43, true, 22, 0},        // one more than that: a restart
        {600000, 5000, false, 4956, QOR_MAX_GAP_PLACES},  // 600 s hold them; written as a bounded gap
    };
    take(szLine(200, 0, v));
    unsigned restarts = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sync);
        now += c.pauseMs;
        const QorStreamOutput out = take(szLine(200, c.sync, v));
        EXPECT_EQ(out.SyncRestart, c.restart);
        EXPECT_EQ(out.SyncGap, !c.restart);
        EXPECT_EQ(out.Lost, c.lost);
        EXPECT_EQ(out.GapPlaces, c.gapPlaces);
        EXPECT_EQ((out.Losses & QOR_LOSS_SYNC_RESTART) != 0, c.restart);
        EXPECT_TRUE(out.Write);
        EXPECT_EQ(out.Spectrum, v) << "the line itself keeps its place";
        restarts += c.restart;
    }
    EXPECT_EQ(stream.GetSnapshot().SyncRestarts, restarts);
    EXPECT_EQ(stream.GetSnapshot().SyncGaps, 2u);
    // After a restart the next number follows it.
    EXPECT_FALSE(take(szLine(200, 5001, v)).SyncGap);
    // A minute's silence whose numbers go on leaves the budget unspent; a
    // jump of 500 the next 0.1 s claims is beyond what that 0.1 s holds.
    now += 60000;
    EXPECT_FALSE(take(szLine(200, 5002, v)).SyncGap);
    const QorStreamOutput late = take(szLine(200, 5003 + 500, v));
    EXPECT_TRUE(late.SyncRestart);
    EXPECT_EQ(late.SyncBound, 21u);
}

// An instrument that claims on every line just under what the time since
// the line before allows ((0.1 s + 2 s) x 10 Hz = 21) gets the margin once:
// 20 s of lines and their gaps fill at most 20 s of places and the margin,
// not 20 more each.
TEST_F(QorStreamStateTest, ClaimsJustUnderTheBoundOnEveryLineSpendOneBudget) {
    stream.SetSampleRate(10);
    const std::vector<double> v{1, 2, 3};
    unsigned sync = 0, gapPlaces = 0;
    for (int line = 0; line < 200; ++line) {
        gapPlaces += take(szLine(200, sync, v)).GapPlaces;
        sync = (sync + 1 + 20) % 65536;
    }
    // The first line at the start, then 199 lines each 0.1 s after the one before.
    EXPECT_LE(200u + gapPlaces, 1u + 199u + 20u);
    EXPECT_GE(gapPlaces, 19u) << "the margin is a budget the claims may spend";
    EXPECT_EQ(stream.GetSnapshot().SyncRestarts + stream.GetSnapshot().SyncGaps, 199u);
}

TEST_F(QorStreamStateTest, RefusedOrDamagedSyncLinesLeaveOneGapEach) {
    const std::vector<double> v{1, 2, 3};
    take(szLine(200, 1, v));
    // A refusal carries no number: nothing now, the next number tells.
    const QorStreamOutput refused = take("SZsERR\n");
    EXPECT_TRUE(refused.Taken);
    EXPECT_FALSE(refused.Write);
    EXPECT_EQ(take(szLine(200, 3, v)).GapPlaces, 1u);
    // A damaged body with its number: its own place is the gap.
    std::string damaged = szLine(200, 4, v);
    damaged[3 + 16] = 'Z';
    const QorStreamOutput out = take(damaged);
    EXPECT_TRUE(out.Write);
    EXPECT_EQ(out.GapPlaces, 0u);
    EXPECT_TRUE(out.Losses & QOR_LOSS_DAMAGED);
    for (double c : out.Channel) EXPECT_TRUE(std::isnan(c));
    ASSERT_FALSE(out.Spectrum.empty());
    for (double p : out.Spectrum) EXPECT_TRUE(std::isnan(p));
    EXPECT_FALSE(take(szLine(200, 5, v)).SyncGap);
}

TEST_F(QorStreamStateTest, RefusedOrDamagedSpectrumLinesAreGapsNotRepeats) {
    channelsOnFirstPoints();
    take(saLine(250, 1, flat(4, 7.0)));
    std::string damaged = saLine(250, 1, flat(4, 8.0));
    damaged[3 + 13] = 'Q';
    for (const std::string& line : {std::string("SAsERR\n"), damaged, saLine(250, 1, {})}) {
        const QorStreamOutput out = take(line);
        EXPECT_TRUE(out.Taken);
        EXPECT_TRUE(out.Write);
        EXPECT_NE(out.Losses, QOR_LOSS_NONE) << line;
        for (double c : out.Channel) EXPECT_TRUE(std::isnan(c)) << line;
        EXPECT_EQ(out.Spectrum.size(), 4u);  // as long as the spectrum written before
    }
}

TEST_F(QorStreamStateTest, DamagedSpectrumLinesKeepTheirPlaceInTheThinning) {
    stream.SetSampleRate(1);
    std::string damaged = saLine(250, 1, flat(4, 8.0));
    damaged[3 + 13] = 'Q';
    EXPECT_TRUE(take(damaged).Write);  // line 1: its place is written, as a gap
    for (int i = 2; i <= 5; ++i) EXPECT_FALSE(take(saLine(250, 1, flat(4, i))).Write) << i;
    EXPECT_TRUE(take(saLine(250, 1, flat(4, 6))).Write);
}

TEST_F(QorStreamStateTest, ChannelReadingsLackingAChannelLeaveItAGap) {
    QorStreamOutput out = take(readingsLine("ABs", {{1.5, 0}, {2.5, 0}, {3.5, 0}}, false));
    EXPECT_TRUE(out.Write);
    EXPECT_NEAR(out.Channel[2], 3.5, 1e-9);
    EXPECT_TRUE(std::isnan(out.Channel[3]));
    EXPECT_EQ(out.MissingChannels, 8);
    EXPECT_TRUE(out.Losses & QOR_LOSS_CHANNELS);
    // An instrument of two channels sends two: nothing is missing.
    stream.SetChannelCount(2);
    out = take(readingsLine("ABs", {{1, 0}, {2, 0}}, false));
    EXPECT_EQ(out.Losses, QOR_LOSS_NONE);
    out = take("AXsERR\n");
    EXPECT_TRUE(out.Losses & QOR_LOSS_REFUSED);
    EXPECT_TRUE(std::isnan(out.Channel[0]));
    EXPECT_TRUE(out.Spectrum.empty());
}

TEST_F(QorStreamStateTest, StatusComesFromTrailersAndRecords) {
    take(saLine(250, 1, flat(2, 1.0), 3, 2, 0x00000081));
    QorStreamSnapshot s = stream.GetSnapshot();
    EXPECT_EQ(s.State, 2);
    EXPECT_TRUE(s.ErrorMask.IsSet(0));
    EXPECT_TRUE(s.ErrorMask.IsSet(7));
    EXPECT_GT(s.StatusTime, 0);
    std::vector<unsigned char> record(48, 0);
    record[1] = 3;
    record[19] = 0x80;  // code 63
    const QorStreamOutput out = take(syLine(record));
    EXPECT_TRUE(out.StatusRecord);
    EXPECT_FALSE(out.Write);
    s = stream.GetSnapshot();
    EXPECT_EQ(s.State, 3);
    EXPECT_TRUE(s.ErrorMask.IsSet(63));
    EXPECT_FALSE(s.ErrorMask.IsSet(0));
    EXPECT_EQ(s.LineCount, 1);  // status records are no data lines
    EXPECT_FALSE(take(syLine(record).substr(0, 104)).Taken);
    EXPECT_FALSE(take("XXs123\n").Taken);
}

}  // namespace
