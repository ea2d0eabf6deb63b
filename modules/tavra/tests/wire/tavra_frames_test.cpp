// The pure decoders of the instrument's payloads, and the stream clock that
// places a data frame after lost ones: bytes (or numbers and times) in,
// records out, one table per behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "TavraFrames.h"
#include "wire_support.h"

namespace tavra_wire {
namespace {

using Bytes = std::vector<BYTE>;

int Size(const Bytes& b) { return static_cast<int>(b.size()); }

Bytes Spectrum(float start, float end, size_t points, BYTE unitMode = 0) {
    Bytes p(16 + 4 * points, 0);
    Put32(p, 0, 77);
    Put16(p, 4, 250);
    p[6] = unitMode;
    PutFloat(p, 8, start);
    PutFloat(p, 12, end);
    for (size_t i = 0; i < points; ++i) PutFloat(p, 16 + 4 * i, 100.0f + i);
    return p;
}

TEST(TavraFramesTest, SamplesAreMeasurementsOrTheirPointsErrorCode) {
    struct Case {
        const char* name;
        DWORD raw;
        double scale;
        bool measured;
        double value;
        LONG error;
    } cases[] = {
        {"1.0", 0x3F800000, 1.0, true, 1.0, 0},
        {"1500 in thousandths", 0x44BB8000, 0.001, true, 1.5, 0},
        {"negative zero", 0x80000000, 1.0, true, 0.0, 0},
        {"largest finite float", 0x7F7FFFFF, 1.0, true, std::numeric_limits<float>::max(), 0},
        {"quiet NaN with code 0x1234", 0x7FC01234, 1.0, false, 0.0, 0x1234},
        {"minus infinity with code 7", 0xFF800007, 1.0, false, 0.0, 7},
        {"signalling NaN, high code bits dropped", 0x7F8ABCDE, 1.0, false, 0.0, 0xBCDE},
    };
    for (const Case& c : cases) {
        const TAVRA_SAMPLE s = DecodeTavraSample(c.raw, c.scale);
        EXPECT_EQ(s.Measured, c.measured) << c.name;
        EXPECT_DOUBLE_EQ(s.Value, c.value) << c.name;
        EXPECT_EQ(s.Error, c.error) << c.name;
    }
}

// A reading in thousandths keeps the float's digits: its decimal point
// moves, where the product of the binary values would carry 17 digits.
TEST(TavraFramesTest, AScaledSampleKeepsTheFloatsDigits) {
    const struct {
        float sent;
        double value;
    } cases[] = {{0.026510306f, 0.000026510306}, {18.393972f, 0.018393972}, {-1500.25f, -1.50025},
                 {3.0e-30f, 3.0e-33}};
    for (const auto& c : cases) {
        DWORD raw = 0;
        std::memcpy(&raw, &c.sent, sizeof raw);
        const TAVRA_SAMPLE s = DecodeTavraSample(raw, 0.001);
        EXPECT_TRUE(s.Measured);
        EXPECT_EQ(s.Value, c.value) << c.value;
    }
}

TEST(TavraFramesTest, StatusFrameTakesTheHeaderAndOnlyAPageTheRecordHas) {
    Bytes p(80, 0);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<BYTE>(i + 1);
    struct Case {
        BYTE page;
        int length;
        bool decoded;
        bool hasPage;
    } cases[] = {{0, 72, true, true}, {7, 80, true, true}, {8, 72, true, false}, {255, 72, true, false},
                 {0, 71, false, false}};
    for (const Case& c : cases) {
        p[0] = c.page;
        const auto frame = DecodeStatusFrame(p.data(), c.length);
        ASSERT_EQ(frame.has_value(), c.decoded) << int(c.page) << "/" << c.length;
        if (!frame) continue;
        EXPECT_EQ(0, std::memcmp(frame->Header, p.data(), 40));
        EXPECT_EQ(frame->HasPage, c.hasPage);
        if (c.hasPage) {
            EXPECT_EQ(0, std::memcmp(frame->Page, p.data() + 40, 32));
        }
    }
    EXPECT_FALSE(DecodeStatusFrame(nullptr, 72));
}

TEST(TavraFramesTest, ChannelDataFrameFields) {
    Bytes p(200, 0);
    Put32(p, 0, 0xFFFFFFFE);
    Put16(p, 4, 50);
    for (int k = 0; k < 8; ++k) {
        Put16(p, 8 + 2 * k, 190 + k);
        PutFloat(p, 28 + 4 * k, 0.5f * k);
    }
    p[24] = 2, p[25] = 9;
    Put32(p, 60, 0x7FC00001);  // math 0: no measurement, code 1
    PutFloat(p, 64, -3.0f);
    for (int length : {68, 200}) {
        const auto frame = DecodeChannelDataFrame(p.data(), length);
        ASSERT_TRUE(frame) << length;
        EXPECT_EQ(frame->Sequence, 0xFFFFFFFEu);
        EXPECT_EQ(frame->PeriodMs, 50);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(frame->DetectorWL[k], 190 + k);
            EXPECT_TRUE(frame->Detector[k].Measured);
            EXPECT_DOUBLE_EQ(frame->Detector[k].Value, 0.5 * k);
        }
        EXPECT_EQ(frame->MathFunction[0], 2);
        EXPECT_EQ(frame->MathFunction[1], 9);
        EXPECT_FALSE(frame->Math[0].Measured);
        EXPECT_EQ(frame->Math[0].Error, 1);
        EXPECT_DOUBLE_EQ(frame->Math[1].Value, -3.0);
    }
    EXPECT_FALSE(DecodeChannelDataFrame(p.data(), 67));
    EXPECT_FALSE(DecodeChannelDataFrame(nullptr, 68));
}

TEST(TavraFramesTest, SpectrumFramePointCountComesFromTheSpanAndIsBounded) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Bytes shortTen = Spectrum(200.0f, 209.9f, 10);
    shortTen.pop_back();
    struct Case {
        const char* name;
        Bytes payload;
        int points;  // 0: refused
    } cases[] = {
        {"200.0 to 209.9 nm", Spectrum(200.0f, 209.9f, 10), 10},
        {"one byte short", shortTen, 0},
        {"one point", Spectrum(300.0f, 300.0f, 1), 1},
        {"the record's thousand", Spectrum(190.0f, 1189.0f, 1000), 1000},
        {"one more than the record", Spectrum(190.0f, 1190.0f, 1001), 0},
        {"end before start", Spectrum(300.0f, 298.0f, 4), 0},
        {"NaN end", Spectrum(200.0f, nan, 4), 0},
        {"NaN start", Spectrum(nan, 210.0f, 11), 0},
        {"infinite start", Spectrum(-inf, 210.0f, 4), 0},
        {"huge span", Spectrum(0.0f, 3.0e38f, 4), 0},
        {"header only", Bytes(15, 0), 0},
    };
    for (const Case& c : cases) {
        const auto frame = DecodeSpectrumFrame(c.payload.data(), Size(c.payload));
        ASSERT_EQ(frame.has_value(), c.points > 0) << c.name;
        if (!frame) continue;
        ASSERT_EQ(frame->Points.size(), static_cast<size_t>(c.points)) << c.name;
        EXPECT_EQ(frame->Sequence, 77u);
        EXPECT_EQ(frame->PeriodMs, 250);
        EXPECT_DOUBLE_EQ(frame->Points.back().Value, 100.0 + c.points - 1) << c.name;
    }
    // Unit mode 4 and above: the values came in thousandths.
    for (BYTE mode : {3, 4, 9}) {
        const Bytes p = Spectrum(250.0f, 251.0f, 2, mode);
        const auto frame = DecodeSpectrumFrame(p.data(), Size(p));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->UnitMode, mode);
        EXPECT_DOUBLE_EQ(frame->StartNm, 250.0);
        EXPECT_DOUBLE_EQ(frame->Points[1].Value, mode >= 4 ? 0.101 : 101.0) << int(mode);
    }
}

Bytes Identification(const char* family, const char* serial, WORD firmware) {
    Bytes p(64, 0);
    std::memcpy(p.data(), family, std::strlen(family));
    std::memcpy(p.data() + 16, "T600", 4);
    std::memcpy(p.data() + 20, "Tavra detector", 14);
    std::memcpy(p.data() + 36, serial, std::min<size_t>(std::strlen(serial), 8));
    Put16(p, 44, firmware);
    p[46] = 0xE2, p[47] = 0x07, p[48] = 0x09, p[49] = 0x11;
    return p;
}

TEST(TavraFramesTest, IdentificationTextsAndVersion) {
    struct Case {
        const char* name;
        Bytes payload;
        int length;
        const wchar_t* serial;  // null: refused
        const wchar_t* firmware;
    } cases[] = {
        {"firmware 1.04", Identification("Pelko UV-VIS", "AB", 104), 64, L"AB", L"1.04"},
        {"firmware 0.99", Identification("Pelko", "SN000001", 99), 64, L"SN000001", L"0.99"},
        {"longer reply", Identification("Pelko", "X", 1234), 64, L"X", L"12.34"},
        {"another family", Identification("Pelkp", "AB", 104), 64, nullptr, nullptr},
        {"one byte short", Identification("Pelko", "AB", 104), 63, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto id = DecodeIdentificationFrame(c.payload.data(), c.length);
        ASSERT_EQ(id.has_value(), c.serial != nullptr) << c.name;
        if (!id) continue;
        EXPECT_EQ(id->Serial, CString(c.serial)) << c.name;
        EXPECT_EQ(id->Firmware, CString(c.firmware)) << c.name;
        EXPECT_EQ(id->Model, CString(L"T600"));
        EXPECT_EQ(id->DevName, CString(L"Tavra detector"));
        EXPECT_EQ(id->FirmwareDate, CString(L"2018/9/17"));
    }
}

TEST(TavraFramesTest, CapabilitiesReplaceWhatTheReplyCarriesAndKeepTheRest) {
    Bytes p(76, 0);
    for (int i = 0; i < 16; ++i) Put16(p, 2 * static_cast<size_t>(i), 1000 + i);
    const BYTE options[5] = {1, 0, 7, 0, 1};
    for (int i = 0; i < 5; ++i) p[60 + static_cast<size_t>(i)] = options[i];
    for (int i = 0; i < 5; ++i) p[65 + static_cast<size_t>(i)] = static_cast<BYTE>(20 + i);
    CTavraCapabilities base;
    base.CritErrorLevel = 7;
    EXPECT_FALSE(DecodeCapabilitiesFrame(p.data(), 75, base));
    const auto c = DecodeCapabilitiesFrame(p.data(), 76, base);
    ASSERT_TRUE(c);
    const DWORD limits[16] = {c->WLmin_sam_c, c->WLmax_sam_c, c->WLmin_ref_c, c->WLmax_ref_c, c->BWmin_c,
                              c->BWmax_sam_c, c->BWmax_ref_c, c->WLmin_sam,   c->WLmax_sam,   c->WLmin_ref,
                              c->WLmax_ref,   c->BWmin,       c->BWmax_sam,   c->BWmax_ref,   c->PXmin,
                              c->PXmax};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(limits[i], 1000u + i) << i;
    EXPECT_TRUE(c->IsSecLamp);
    EXPECT_FALSE(c->IsLeakSensor);
    EXPECT_TRUE(c->IsCellTempReg);
    EXPECT_FALSE(c->IsAmbientTempReg);
    EXPECT_TRUE(c->IsCommModule);
    EXPECT_EQ(c->Display, 20u);
    EXPECT_EQ(c->SampleRateRange, 24u);
    EXPECT_EQ(c->CritErrorLevel, 52);
}

TEST(TavraFramesTest, StreamClockPlacesAFrameAfterWhatWasLost) {
    constexpr DWORD kHour100Hz = 360000;  // one hour at 10 ms
    struct Case {
        const char* name;
        struct {
            BYTE known, restarted;
            WORD period;
            double arrival, carry;
        } before;  // the clock before the frame; it arrived at 1000 ms
        DWORD expected, sequence;
        WORD period;
        double now;
        DWORD pointsPerPlace;
        TAVRA_STREAM_EVENT event;
        ULONGLONG lost;
        DWORD fill;
    } cases[] = {
        {"first frame of the device", {0, 0, 0, 0.0, 0}, 0, 5000, 100, 1000, 1, TAVRA_STREAM_IN_STEP, 0, 0},
        {"in step", {1, 0, 100, 900, 0}, 6, 6, 100, 1000, 1, TAVRA_STREAM_IN_STEP, 0, 0},
        {"two numbers skipped", {1, 0, 100, 700, 0}, 6, 8, 100, 1000, 1, TAVRA_STREAM_GAP, 2, 2},
        {"numbers rule within a stream, not the clock", {1, 0, 100, 990, 0}, 6, 16, 100, 1000, 1, TAVRA_STREAM_GAP,
         10, 10},
        {"across the wrap", {1, 0, 100, 700, 0}, 0xFFFFFFFF, 1, 100, 1000, 1, TAVRA_STREAM_GAP, 2, 2},
        {"numbers went back: the clock", {1, 0, 100, 0, 0}, 100, 5, 100, 1000, 1, TAVRA_STREAM_RESTART, 9, 9},
        {"new link, numbers went on without the time", {1, 1, 100, -2000, 0}, 40, 40, 100, 1000, 1,
         TAVRA_STREAM_RESTART, 29, 29},
        {"new link, the instrument kept counting", {1, 1, 100, -2020, 0}, 40, 70, 100, 1000, 1, TAVRA_STREAM_RESTART,
         30, 30},
        {"new link, a new instrument far ahead", {1, 1, 100, -2000, 0}, 40, 9000, 100, 1000, 1, TAVRA_STREAM_RESTART,
         29, 29},
        {"new link that lost nothing", {1, 1, 100, 960, 0}, 40, 40, 100, 1000, 1, TAVRA_STREAM_IN_STEP, 0, 0},
        {"restart without a period", {1, 0, 0, 0, 0}, 100, 5, 0, 1000, 1, TAVRA_STREAM_RESTART, 0, 0},
        {"the last frame's period when this one has none", {1, 0, 100, 0, 0}, 100, 5, 0, 1000, 1,
         TAVRA_STREAM_RESTART, 9, 9},
        {"a clock that went backwards", {1, 1, 100, 5000, 0}, 40, 3, 100, 1000, 1, TAVRA_STREAM_RESTART, 0, 0},
        {"a wild number: one hour at most", {1, 0, 10, 990, 0}, 0, 0x7FFFFFFF, 10, 1000, 1, TAVRA_STREAM_GAP,
         0x7FFFFFFF, kHour100Hz},
        {"a clock jump: one hour at most", {1, 1, 10, 0, 0}, 5, 5, 10, 1e13, 1, TAVRA_STREAM_RESTART, 999999999999,
         kHour100Hz},
        {"spectra of 1000 points: the point budget", {1, 0, 10, 990, 0}, 0, 100000, 10, 1000, 1000,
         TAVRA_STREAM_GAP, 100000, TAVRA_MAX_FILL_POINTS / 1000},
    };
    for (const Case& c : cases) {
        TAVRA_STREAM_CLOCK clock{};
        clock.Known = c.before.known;
        clock.Restarted = c.before.restarted;
        clock.PeriodMs = c.before.period;
        clock.ArrivalMs = c.before.arrival;
        clock.Carry = c.before.carry;
        const TAVRA_STREAM_STEP step =
            StepTavraStream(clock, c.expected, c.sequence, c.period, c.now, c.pointsPerPlace);
        EXPECT_EQ(step.Event, c.event) << c.name;
        EXPECT_EQ(step.Lost, c.lost) << c.name;
        EXPECT_EQ(step.Fill, c.fill) << c.name;
        // The clock moves on to this frame whatever it revealed.
        EXPECT_EQ(clock.Known, 1) << c.name;
        EXPECT_EQ(clock.Restarted, 0) << c.name;
        EXPECT_EQ(clock.ArrivalMs, c.now) << c.name;
        EXPECT_EQ(clock.PeriodMs, c.period ? c.period : c.before.period) << c.name;
    }
}

// A frame in step that ends a silence waits for the next one: a burst
// behind it (frames held back on the way) puts it right after the frame
// before; the next at the pace, or after a new link, says the instrument
// stood still, and the silence goes before it. Jitter is no silence.
TEST(TavraFramesTest, AFrameAfterASilenceWithItsNumbersGoingOnWaitsForTheNext) {
    struct Case {
        const char* name;
        double silenceMs;  // before frame 6; frame 5 came at 0
        double nextMs;     // frame 7 after frame 6
        bool newLink;      // before frame 7
        bool held;
        ULONGLONG heldLost;
        DWORD nextFill;    // frame 7's own gaps
    } cases[] = {
        {"jitter: no silence", 550, 100, false, false, 0, 0},
        {"a burst behind it: held back, nothing lost", 3000, 1, false, true, 0, 0},
        {"the next at the pace: it stood still", 3000, 100, false, true, 29, 0},
        {"the next a little early, still no burst", 3000, 60, false, true, 29, 0},
        {"a new link behind it: the silence and the new one", 3000, 1000, true, true, 29, 9},
    };
    for (const Case& c : cases) {
        TAVRA_STREAM_CLOCK clock{};
        StepTavraStream(clock, 0, 5, 100, 0, 1);
        const TAVRA_STREAM_STEP six = StepTavraStream(clock, 6, 6, 100, c.silenceMs, 1);
        EXPECT_EQ(six.Hold, c.held) << c.name;
        EXPECT_EQ(six.Event, TAVRA_STREAM_IN_STEP) << c.name;
        EXPECT_EQ(six.Fill, 0u) << c.name;
        clock.Restarted = c.newLink;
        const TAVRA_STREAM_STEP seven = StepTavraStream(clock, 7, 7, 100, c.silenceMs + c.nextMs, 1);
        EXPECT_EQ(seven.ReleaseHeld, c.held) << c.name;
        EXPECT_FALSE(seven.Hold) << c.name;
        EXPECT_EQ(seven.HeldLost, c.heldLost) << c.name;
        EXPECT_EQ(seven.HeldFill, c.heldLost) << c.name;
        EXPECT_EQ(seven.Fill, c.nextFill) << c.name;
    }
}

// Frames 0..n-1 of a 10 Hz stream numbered on through a silence, arriving
// at the given times: the place each frame goes to (frame 0 at place 0), and
// the places told lost as a stand-still.
struct StillPlaces {
    std::vector<ULONGLONG> at;
    ULONGLONG told = 0;
};
StillPlaces PlaceFrames(const std::vector<double>& arrivals) {
    TAVRA_STREAM_CLOCK clock{};
    StillPlaces out;
    ULONGLONG next = 0;
    std::size_t held = 0;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        const DWORD number = static_cast<DWORD>(i);
        const TAVRA_STREAM_STEP step = StepTavraStream(clock, number, number, 100, arrivals[i], 1);
        out.at.resize(i + 1);
        if (step.ReleaseHeld) {
            out.at[held] = next + step.HeldFill;
            next += ULONGLONG{step.HeldFill} + 1;
            out.told += step.HeldLost;
        }
        out.told += step.StillLost;
        if (step.Hold) {
            held = i;
            continue;
        }
        out.at[i] = next + step.Fill;
        next += ULONGLONG{step.Fill} + 1;
    }
    return out;
}

// Frames 0..5 every 100 ms; then either the instrument stood still (its
// numbers going on) or frames were held back on the way. Every frame that
// comes at its own time after the silence goes to its place (arrival / 100
// ms), and only the places the instrument never filled are told as lost.
TEST(TavraFramesTest, AStandStillIsNoBurstAndABurstLeavesNoPlace) {
    struct Case {
        const char* name;
        std::vector<double> after;  // frames 6.. (ms)
        ULONGLONG told;
    } cases[] = {
        // The host read the first frame after the stand-still 70 ms late,
        // with the next one: they come as a burst, yet the frames after them
        // keep their time, and what the burst did not fill is told.
        {"a stand-still whose first two frames came together", {1570, 1600, 1700, 1800}, 9},
        {"frames held back, then at once", {1500, 1500.1, 1500.2, 1500.3, 1500.4, 1500.5, 1500.6, 1500.7, 1500.8,
                                            1500.9, 1600, 1700}, 0},
        // The frame behind a burst that filled the silence comes 60 ms into
        // its period: no new silence.
        {"frames held back, the one after them a little late", {1500, 1500.1, 1500.2, 1500.3, 1500.4, 1500.5, 1500.6,
                                                                 1500.7, 1500.8, 1500.9, 1660, 1760}, 0},
        // The frames due in a 1.1 s stall come together just short of the
        // next frame's time; that one comes 60 ms into its period.
        {"frames held back up to the next one's time", {1598, 1598.1, 1598.2, 1598.3, 1598.4, 1598.5, 1598.6, 1598.7,
                                                        1598.8, 1598.9, 1660, 1760}, 0},
        // The instrument went on 20 ms into a period, its first frame read
        // 45 ms late, the next at its time: no place more than the time.
        {"a stand-still whose first frame was read late", {1565, 1620, 1720}, 9},
    };
    for (const Case& c : cases) {
        std::vector<double> arrivals{0, 100, 200, 300, 400, 500};
        arrivals.insert(arrivals.end(), c.after.begin(), c.after.end());
        const StillPlaces placed = PlaceFrames(arrivals);
        EXPECT_EQ(placed.told, c.told) << c.name;
        // The last two frames came at the pace, each at its own time.
        for (std::size_t i = arrivals.size() - 2; i < arrivals.size(); ++i)
            EXPECT_EQ(placed.at[i], static_cast<ULONGLONG>(arrivals[i] / 100.0)) << c.name << ", frame " << i;
    }
}

// Fifteen link drops in five minutes of a stream. Before each drop every
// frame comes 2 ms after its sample; the first frames after each new link
// waited for the link to be made and come together, `wait` ms after the
// first of them was taken. The places the frames take must stay with the
// samples' true times however many outages there were: the outage is
// counted from where the frame before it lay, not from that frame's delay,
// and the fraction of a place each outage was rounded by does not add up,
// however many places the first frame of a link waited.
TEST(TavraFramesTest, StreamClockKeepsManyOutagesAtTheirTrueTimes) {
    constexpr int kDrops = 15;
    constexpr double kDropEveryMs = 20000.0;
    constexpr double kDelayMs = 2.0;
    struct Case {
        const char* name;
        bool keepsCounting;  // the instrument numbered on through the outage
        WORD period;
        double waitMs;       // the first frame's wait for the new link
    } cases[] = {
        {"the instrument started again: numbers from 0", false, 10, 19},
        {"the instrument kept its numbering and its time", true, 10, 19},
        {"20 Hz, the first frame of each link two places late", false, 50, 100},
        {"100 Hz, the first frame of each link 60 ms late", false, 10, 60},
    };
    for (const Case& c : cases) {
        const WORD period = c.period;
        TAVRA_STREAM_CLOCK clock{};
        DWORD expected = 0;
        double placesWritten = 0;  // places taken, the first frame at place 0
        double firstTime = 0, worst = 0;
        double t = 0;       // the instrument's time of the next sample (ms)
        DWORD sequence = 0;
        bool started = false;
        for (int drop = 0; drop <= kDrops; ++drop) {
            const double end = (drop + 1) * kDropEveryMs;
            bool firstOfLink = true;
            double linkReady = 0;
            for (; t < end; t += period, ++sequence) {
                double arrival = t + kDelayMs;
                if (firstOfLink) linkReady = t + c.waitMs;
                arrival = std::max(arrival, linkReady);
                const TAVRA_STREAM_STEP step = StepTavraStream(clock, expected, sequence, period, arrival, 1);
                expected = sequence + 1;
                if (!started) {
                    firstTime = t;
                    started = true;
                } else {
                    placesWritten += static_cast<double>(step.Fill) + 1.0;
                }
                // Where the frame went against where its sample belongs.
                worst = std::max(worst, std::fabs(placesWritten * period - (t - firstTime)));
                firstOfLink = false;
            }
            // The link drops for 1.3 ms short of two seconds and is made
            // anew; a restarted instrument begins at a phase of its own.
            const double outage = 1987.3 + 0.37 * drop;
            t = t - period + outage;
            if (!c.keepsCounting) sequence = 0;
            else sequence += static_cast<DWORD>(std::lround(outage / period)) - 1;
            if (c.keepsCounting) t = std::round(t / period) * period;  // its own time goes on
            clock.Restarted = 1;
        }
        // Half a place is the rounding of one outage, and the delays' jitter.
        EXPECT_LE(worst, period) << c.name;
    }
}

}  // namespace
}  // namespace tavra_wire
