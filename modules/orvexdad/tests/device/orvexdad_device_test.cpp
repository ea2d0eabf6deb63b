// The OrvexDAD device with its real channels and spectral channel: how many
// it makes from the configurations, and what each receives from the stream -
// the smoothed, thinned value at its wavelength, the spectral slice (only
// what the scan holds, gaps elsewhere), and a gap at every place a line was
// damaged or the stream was silent. Lines go through the device protocol's
// stream handler as the receive thread hands them over.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "orvexdad_device_module.h"
#include "../stream/orvexdad_line_writer.h"
#include "kvo/sdk/messages.h"
#include "orvexdad_device.h"
#include "orvexdad_stream.h"

namespace {

using namespace orvexdad_device;
using orvexdad_lines::streamLine;

double g_dOrvexDevClockMs = 0.0;
double OrvexDevClock() { return g_dOrvexDevClockMs; }

bool IsGap(double value) { return std::isnan(value); }

class OrvexDADDeviceTest : public ::testing::Test {
protected:
    template <class Edit>
    void Make(Edit&& edit) {
        m_Device = m_Module.MakeDevice(edit);
        m_Device->SetClock(&OrvexDevClock);
        g_dOrvexDevClockMs = 0.0;
    }
    void Make() {
        Make([](COrvexDADRWConfig& rw) { rw.m_nChannels = 3; });
    }
    // One received line, `afterMs` after the previous one.
    void Feed(const std::string& line, double afterMs = 200.0) {
        g_dOrvexDevClockMs += afterMs;
        COrvexDADProtocol* protocol = m_Device->GetOrvexDADProtocol();
        protocol->SetReceived(reinterpret_cast<const BYTE*>(line.data()), static_cast<int>(line.size()));
        ASSERT_TRUE(protocol->ParseStream(0));
    }
    std::vector<double> ValuesOf(long channel) { return Kept(*Detector(*m_Device, channel)).Values(); }

    DeviceModule m_Module;
    AFX_MAINTAIN_STATE2 m_State{m_Module.State()};
    std::unique_ptr<COrvexDADDevice> m_Device;
};

TEST_F(OrvexDADDeviceTest, MakesTheCountedChannelsAndTheEnabledSpectralChannel) {
    const struct {
        long channels;
        bool pda;
        long expectChannels;
        long expectPDA;
    } cases[] = {
        {1, false, 1, 0}, {3, true, 3, 1}, {4, true, 4, 1},
        // A stored count beyond the records is clamped to them.
        {7, false, 4, 0},
    };
    for (const auto& c : cases) {
        Make([&](COrvexDADRWConfig& rw) {
            rw.m_nChannels = c.channels;
            rw.m_bEnablePDA = c.pda;
        });
        EXPECT_EQ(m_Device->ChannelCount(ORVEXDAD_CLSID_DETECTOR), c.expectChannels) << c.channels;
        EXPECT_EQ(m_Device->ChannelCount(ORVEXDAD_CLSID_PDADETECTOR), c.expectPDA) << c.channels;
        for (long i = 0; i < c.expectChannels; ++i) {
            ASSERT_NE(Detector(*m_Device, i), nullptr);
            EXPECT_EQ(Detector(*m_Device, i)->GetWavelength(), 254);
        }
    }
    EXPECT_EQ(m_Device->m_nCycle, 400);
    EXPECT_EQ(m_Device->GetTimeConstant(), 3);
    EXPECT_FALSE(m_Device->SetTimeConstant(8));
    EXPECT_EQ(m_Device->GetTimeConstant(), 3);
}

// Time constant 3 (a = 2/9): the first line is taken as it is, then a step
// from 0 to 90 gives 20 and 35.56; every channel reads its own wavelength.
TEST_F(OrvexDADDeviceTest, ChannelsGetTheSmoothedValueAtTheirWavelength) {
    Make();
    ASSERT_TRUE(Detector(*m_Device, 1)->SetWavelength(201));
    ASSERT_TRUE(Detector(*m_Device, 2)->SetWavelength(202));
    ASSERT_TRUE(Detector(*m_Device, 0)->SetWavelength(200));
    Feed(streamLine(200, {0, 10, -10}));
    Feed(streamLine(200, {90, 100, 80}));
    Feed(streamLine(200, {90, 100, 80}));
    const std::vector<double> a = ValuesOf(0), b = ValuesOf(1), c = ValuesOf(2);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_DOUBLE_EQ(a[0], 0.0);
    EXPECT_DOUBLE_EQ(a[1], 20.0);
    EXPECT_EQ(a[2], 35.56);  // hundredths of a mAU
    EXPECT_DOUBLE_EQ(b[0], 10.0);
    EXPECT_DOUBLE_EQ(b[1], 10.0 + 90.0 * 2.0 / 9.0);
    EXPECT_DOUBLE_EQ(c[0], -10.0);
    EXPECT_DOUBLE_EQ(c[1], -10.0 + 90.0 * 2.0 / 9.0);
    EXPECT_DOUBLE_EQ(Detector(*m_Device, 2)->GetLastValue(), c[2]);
    // A wavelength past the line's last value reads the last one.
    EXPECT_TRUE(Detector(*m_Device, 0)->SetWavelength(700));
    Feed(streamLine(200, {90, 100, 80}));
    EXPECT_DOUBLE_EQ(ValuesOf(0).back(), ValuesOf(2).back());
}

// Rate mode 2 (1 Hz) passes lines 0, 5, 10 of the stream; a damaged line
// counts as a line, and when its place is due every channel gets a gap there.
TEST_F(OrvexDADDeviceTest, ThinningKeepsEachPlaceAndADamagedLineIsAGap) {
    Make([](COrvexDADRWConfig& rw) {
        rw.m_nChannels = 2;
        rw.m_bEnablePDA = false;
    });
    m_Device->SetRateMode(2);
    ASSERT_TRUE(m_Device->SetTimeConstant(0));
    ASSERT_TRUE(Detector(*m_Device, 0)->SetWavelength(200));
    for (int i = 0; i < 5; ++i) Feed(streamLine(200, {i}));
    orvexdad_lines::StreamLine damaged;
    damaged.samples = {orvexdad_lines::sample(99)};
    damaged.checksumDelta = 1;
    Feed(damaged.text());  // line 5: due, damaged
    for (int i = 6; i < 11; ++i) Feed(streamLine(200, {i}));
    for (long channel : {0L, 1L}) {
        const std::vector<double> values = ValuesOf(channel);
        ASSERT_EQ(values.size(), 3u) << channel;
        EXPECT_DOUBLE_EQ(values[0], 0.0) << channel;
        EXPECT_TRUE(IsGap(values[1])) << channel;
        EXPECT_DOUBLE_EQ(values[2], 10.0) << channel;
    }
}

// At 5 Hz a line 50 ms late is jitter; one that comes 1000 ms after the last
// follows the four places that never came, and one 3000 ms later the
// fourteen - gaps on every channel and the spectra. (The line that ends a
// silence is written once the next shows it was not late: the last one by
// the stream's close.)
TEST_F(OrvexDADDeviceTest, ASilentStreamLeavesGapPlaces) {
    Make([](COrvexDADRWConfig& rw) { rw.m_nChannels = 2; });
    ASSERT_TRUE(m_Device->SetTimeConstant(0));
    ASSERT_TRUE(Detector(*m_Device, 0)->SetWavelength(200));
    Feed(streamLine(200, {1}));
    Feed(streamLine(200, {2}), 250.0);
    Feed(streamLine(200, {3}), 200.0);
    Feed(streamLine(200, {4}), 1000.0);
    Feed(streamLine(200, {5}), 3000.0);
    m_Device->FlushStreamPlaces();
    const std::vector<double> a = ValuesOf(0);
    std::vector<double> expected = {1, 2, 3};
    expected.insert(expected.end(), 4, NAN);
    expected.push_back(4);
    expected.insert(expected.end(), 14, NAN);
    expected.push_back(5);
    ASSERT_EQ(a.size(), expected.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (IsGap(expected[i]))
            EXPECT_TRUE(IsGap(a[i])) << i;
        else
            EXPECT_DOUBLE_EQ(a[i], expected[i]) << i;
    }
    EXPECT_EQ(ValuesOf(1).size(), expected.size());
    EXPECT_EQ(Kept(*PDA(*m_Device)).Writes().size(), expected.size());
    EXPECT_EQ(m_Device->GetSilenceGapPlaces(), 18u);
}

// The two clocks drift: places that come a little later each time move the
// schedule along and never become gaps.
TEST_F(OrvexDADDeviceTest, SlowDriftIsNoGap) {
    Make([](COrvexDADRWConfig& rw) { rw.m_nChannels = 1; });
    for (int i = 0; i < 50; ++i) Feed(streamLine(200, {i}), 202.0);
    EXPECT_EQ(ValuesOf(0).size(), 50u);
    EXPECT_EQ(m_Device->GetSilenceGapPlaces(), 0u);
    EXPECT_EQ(m_Device->GetPaceGapPlaces(), 0u);
}

// Lines every 250 ms at the method's 5 Hz are no drift: the instrument
// measures at the rate and sends every fifth line late by a place. Each line
// lies at its own time, the places between are pace gaps, none a silence.
TEST_F(OrvexDADDeviceTest, LinesAQuarterSlowerAreDatedAtTheirPace) {
    Make([](COrvexDADRWConfig& rw) { rw.m_nChannels = 1; });
    for (int i = 0; i < 50; ++i) Feed(streamLine(200, {i}), 250.0);
    m_Device->FlushStreamPlaces();
    const std::vector<double> a = ValuesOf(0);
    // The last line 49 x 250 ms after the first: its place 61.25.
    EXPECT_NEAR(static_cast<double>(a.size()), 62.0, 1.0);
    EXPECT_FALSE(IsGap(a.back())) << "the last line is the last place";
    EXPECT_EQ(m_Device->GetSilenceGapPlaces(), 0u);
    EXPECT_EQ(m_Device->GetPaceGapPlaces(), a.size() - 50u);
}

// Full-width spectrum lines are longer than 57600 Bd carries five times a
// second: they come about every 500 ms, unevenly. Each is the spectrum of
// its own time: once the pace shows, every line lies at the place its time
// gives and the places between are gaps - told once, not as a silence
// before every line. A real silence in that pace is still one.
TEST_F(OrvexDADDeviceTest, AFullWidthStreamSlowerThanTheRateIsDatedAsItComes) {
    Make([](COrvexDADRWConfig& rw) { rw.m_nChannels = 1; });
    kvo::sdk::MessageCapture capture;
    const std::string line = streamLine(200, std::vector<int>(ORVEXDAD_SCAN_POINTS, 7));
    const double intervals[] = {530.0, 470.0, 560.0, 440.0, 510.0, 490.0};
    double elapsed = 0.0;
    for (int i = 0; i < 30; ++i) {
        const double interval = i == 0 ? 200.0 : intervals[i % std::size(intervals)];
        elapsed += i == 0 ? 0.0 : interval;
        Feed(line, interval);
    }
    // The last line lies at its time (200 ms places from the first line's);
    // only the first intervals, before the pace showed, took one place each.
    const std::vector<double> a = ValuesOf(0);
    const double lastPlace = static_cast<double>(a.size() - 1);
    EXPECT_NEAR(lastPlace, elapsed / 200.0, 5.0) << a.size() << " places for " << elapsed << " ms";
    EXPECT_GT(lastPlace, elapsed / 200.0 - 5.0);
    ASSERT_FALSE(IsGap(a.back()));
    size_t values = 0;
    for (double v : a) values += IsGap(v) ? 0 : 1;
    EXPECT_EQ(values, 30u);
    EXPECT_EQ(m_Device->GetPaceGapPlaces(), a.size() - 30u);
    EXPECT_EQ(m_Device->GetSilenceGapPlaces(), 0u);
    int told = 0, silence = 0;
    for (const auto& m : capture.messages()) {
        told += m.code == IDS_ORVEXDAD_SLOW_PACE;
        silence += m.code == IDS_ORVEXDAD_SILENCE_GAP;
    }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(silence, 0);
    // Three seconds without a line at this pace: fifteen places, the line's
    // own among them.
    Feed(line, 3000.0);
    Feed(line, 500.0);
    EXPECT_GE(m_Device->GetSilenceGapPlaces(), 13u);
    EXPECT_LE(m_Device->GetSilenceGapPlaces(), 15u);
}

// A 3 s stall whose lines then come in a burst (a congested link): the late
// lines take the places counted for the stall, no gap is written and the
// line after them follows at its own place.
TEST_F(OrvexDADDeviceTest, LateLinesInABurstFillTheStallTheyEnded) {
    Make([](COrvexDADRWConfig& rw) { rw.m_nChannels = 1; });
    ASSERT_TRUE(m_Device->SetTimeConstant(0));
    ASSERT_TRUE(Detector(*m_Device, 0)->SetWavelength(200));
    Feed(streamLine(200, {0}));
    Feed(streamLine(200, {1}));
    Feed(streamLine(200, {2}), 3000.0);
    for (int i = 3; i <= 16; ++i) Feed(streamLine(200, {i}), 3.0);
    Feed(streamLine(200, {17}), 200.0);
    const std::vector<double> a = ValuesOf(0);
    ASSERT_EQ(a.size(), 18u);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_DOUBLE_EQ(a[i], double(i)) << i;
    EXPECT_EQ(m_Device->GetSilenceGapPlaces(), 0u);
}

// A stream line with noise glued in front is damaged: a gap at its place,
// told. Junk that only starts like a stream line is no line and takes no
// place; nor does a line with a stream line's header that comes right
// before a real one (the instrument's junk), which is told as junk. The
// instrument's refusal line is a gap at its place, told.
TEST_F(OrvexDADDeviceTest, AGluedLineIsANamedGapAndJunkTakesNoPlace) {
    Make([](COrvexDADRWConfig& rw) { rw.m_nChannels = 1; });
    ASSERT_TRUE(m_Device->SetTimeConstant(0));
    ASSERT_TRUE(Detector(*m_Device, 0)->SetWavelength(200));
    kvo::sdk::MessageCapture capture;
    Feed(streamLine(200, {1}));
    Feed("\x13q#" + streamLine(200, {2}));
    for (const char* junk : {"SAs\n", "SAsX0C8S1N\n", "SAs7f3 noise 9\n"}) Feed(junk, 0.0);
    Feed(streamLine(200, {3}));
    Feed("SAsX0C8S1N003Z4:00640064:000000\n", 190.0);
    Feed(streamLine(200, {4}), 10.0);
    Feed("SAsERR\n");
    Feed(streamLine(200, {5}));
    const std::vector<double> a = ValuesOf(0);
    ASSERT_EQ(a.size(), 6u);
    EXPECT_DOUBLE_EQ(a[0], 1.0);
    EXPECT_TRUE(IsGap(a[1]));
    EXPECT_DOUBLE_EQ(a[2], 3.0);
    EXPECT_DOUBLE_EQ(a[3], 4.0);
    EXPECT_TRUE(IsGap(a[4]));
    EXPECT_DOUBLE_EQ(a[5], 5.0);
    EXPECT_EQ(m_Device->GetSilenceGapPlaces(), 0u);
    int dropped = 0, junk = 0, refused = 0, other = 0;
    for (const auto& m : capture.messages()) {
        dropped += m.code == IDS_ORVEXDAD_LINE_DROPPED;
        junk += m.code == IDS_ORVEXDAD_LINE_JUNK;
        refused += m.code == IDS_ORVEXDAD_LINE_REFUSED;
        other += m.code != IDS_ORVEXDAD_LINE_DROPPED && m.code != IDS_ORVEXDAD_LINE_JUNK &&
                 m.code != IDS_ORVEXDAD_LINE_REFUSED;
    }
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(junk, 1);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(other, 0);
}

// Channels are collected up to the first disabled one, as the station numbers
// them; the spectral channel still gets its slice.
TEST_F(OrvexDADDeviceTest, ADisabledChannelEndsTheChannelsThatAreWritten) {
    Make();
    Detector(*m_Device, 1)->m_bEnabled = false;
    Feed(streamLine(200, {1}));
    EXPECT_EQ(ValuesOf(0).size(), 1u);
    EXPECT_TRUE(ValuesOf(1).empty());
    EXPECT_TRUE(ValuesOf(2).empty());
    EXPECT_EQ(Kept(*PDA(*m_Device)).Writes().size(), 1u);
}

TEST_F(OrvexDADDeviceTest, DescriptionNamesModelSerialChannelAndDisabled) {
    Make([](COrvexDADRWConfig& rw) {
        rw.m_nChannels = 2;
        rw.m_nModel = COrvexDADRWConfig::MODEL_400;
    });
    auto* ro = m_Device->GetROConfig();
    ro->SetSerialNumber(L"1234");
    ro->SetMachineType(1);
    const std::wstring model(COrvexDADRWConfig::GetModelName(1));
    CString text;
    ASSERT_TRUE(m_Device->GetInfoText(Detector(*m_Device, 0), 118, text));
    EXPECT_EQ(std::wstring(text), model + L", SN 1234, Channel 1");
    Detector(*m_Device, 1)->m_bEnabled = false;
    ASSERT_TRUE(m_Device->GetInfoText(Detector(*m_Device, 1), 118, text));
    EXPECT_EQ(std::wstring(text), model + L", SN 1234, Channel 2, Disabled");
    ASSERT_TRUE(m_Device->GetInfoText(nullptr, 16, text));
    EXPECT_EQ(std::wstring(text), L"OrvexDAD DID");
    text = L"untouched";
    EXPECT_FALSE(m_Device->GetInfoText(nullptr, 10021, text));
    EXPECT_EQ(std::wstring(text), L"untouched");

    // Texts 0-2: the channel's title with the instrument's serial number.
    Detector(*m_Device, 1)->SetName(L"Channel B");
    for (int kind : {0, 1, 2}) {
        text.Empty();
        ASSERT_TRUE(m_Device->GetInfoText(Detector(*m_Device, 1), kind, text)) << kind;
        EXPECT_EQ(std::wstring(text), L"Channel B (SN 1234)") << kind;
    }
    ro->SetSerialNumber(L"");
    ASSERT_TRUE(m_Device->GetInfoText(Detector(*m_Device, 1), 2, text));
    EXPECT_EQ(std::wstring(text), L"Channel B");
}

}  // namespace
