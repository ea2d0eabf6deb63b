// Frames the instrument sends by itself, decoded into the device record and
// handed to the active channels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "DetectorState.h"
#include "TavraClassIds.h"
#include "kvo/base/assert.h"
#include "kvo/sdk/messages.h"
#include "wire_support.h"

namespace tavra_wire {
namespace {

using Bytes = std::vector<BYTE>;

// Feeds hand-built payloads straight to the protocol's frame handlers, with no link or simulator
// in between, and checks the device record and what the channels buffered. Every test gets a fresh
// module and device 1 with two detectors, two math channels and a PDA, so counters and expected
// sequence numbers start at zero. The module state entered in SetUp is left when SetUp returns,
// which is why each test enters it again.
class TavraDecodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        AFX_MANAGE_STATE(m_Module.State());
        m_pDevice = m_Module.AddDevice(1, 2, 2, true);
        // A fatal failure here keeps the test body from running, so the tests can use m_pDevice
        // without a check.
        ASSERT_NE(m_pDevice, nullptr);
    }

    // Gives null when the device has no such channel or it is of another class; SetUp makes
    // channels 0 and 1.
    WireDetector* Detector(long channel) {
        return dynamic_cast<WireDetector*>(m_pDevice->GetSubDevice(channel, TAVRA_CLSID_DETECTOR));
    }
    WireDetector* Math(long channel) {
        return dynamic_cast<WireDetector*>(m_pDevice->GetSubDevice(channel, TAVRA_CLSID_MATHDETECTOR));
    }
    WirePDA* Pda() { return dynamic_cast<WirePDA*>(m_pDevice->GetSubDevice(0, TAVRA_CLSID_PDADETECTOR)); }

    static Bytes StatusPayload(BYTE page, BYTE inputs, BYTE output, BYTE fill = 0) {
        // The 72 bytes are a 40-byte header and a 32-byte page. Byte 0 names the page, byte 6
        // holds the inputs and byte 7 the output; the fill value goes everywhere else, page
        // included.
        Bytes p(72, fill);
        p[0] = page;
        p[6] = inputs;
        p[7] = output;
        return p;
    }

    // Detector k carries 10k + base, math j carries -(j + base).
    static Bytes ChannelPayload(DWORD sequence, unsigned period, float base = 1.0f) {
        // Layout of the 68 bytes: sequence at 0, period in milliseconds at 4, eight 16-bit
        // wavelengths from 8, the two math function codes at 24 and 25, eight detector floats from
        // 28 and two math floats from 60. With base 1, detector 7 carries 71 at offset 56 and math
        // 1 carries -2 at offset 64.
        Bytes p(68, 0);
        Put32(p, 0, sequence);
        Put16(p, 4, period);
        for (int k = 0; k < 8; ++k) {
            Put16(p, 8 + 2 * k, 200 + 10 * k);
            PutFloat(p, 28 + 4 * k, 10.0f * k + base);
        }
        p[24] = 3, p[25] = 5;
        PutFloat(p, 60, -base);
        PutFloat(p, 64, -1.0f - base);
        return p;
    }

    struct DeviceError {
        long code;
        long severity;
        std::wstring text;
    };
    // Keeps the device errors from the captured messages and drops other kinds, so the counts the
    // tests check are not disturbed by them.
    static std::vector<DeviceError> DeviceErrors(const kvo::sdk::MessageCapture& capture) {
        std::vector<DeviceError> out;
        for (const auto& m : capture.messages())
            if (m.kind == kvo::sdk::MessageKind::DeviceError) out.push_back({m.code, m.severity, m.text});
        return out;
    }

    // Counts the station's data events, by channel.
    class DataEventCounter : public ICOMDetectorEvents {
    public:
        void OnError(long, long, long, long, LPCTSTR, long) override {}
        void OnStart(long, long, long, long, long, long) override {}
        void OnEvent(long, long, long, long, long, double, LPCTSTR, long, long, long) override {}
        void OnAuxiliarySignal(long, long, long, long, long) override {}
        void OnStateChanged(long, long, long, long) override {}
        // Notes the channel number and not the kind, so a detector and a math channel with the
        // same number give the same entry.
        void OnData(long, long channel, long, long) override { m_Channels.push_back(channel); }
        void OnDriverStarted(long, long) override {}
        void OnEndData(long, long, long, long) override {}
        std::vector<long> Channels() const { return m_Channels; }

    private:
        std::vector<long> m_Channels;
    };

    static Bytes SpectrumPayload(DWORD sequence, float start, float end, int points, BYTE unitMode = 0) {
        // A 16-byte header, then one float per point with the value 0.5 * i: three points make 28
        // bytes carrying 0, 0.5 and 1. The number of points is not derived from start and end, so
        // a test can build a frame whose length contradicts its range.
        Bytes p(16 + 4 * static_cast<size_t>(points), 0);
        Put32(p, 0, sequence);
        Put16(p, 4, 100);
        p[6] = unitMode;
        PutFloat(p, 8, start);
        PutFloat(p, 12, end);
        for (int i = 0; i < points; ++i) PutFloat(p, 16 + 4 * static_cast<size_t>(i), 0.5f * i);
        return p;
    }

    // The three wrappers pass on the handler's answer: true when the frame was taken, false when
    // it was refused.
    bool Status(const Bytes& p) {
        return m_pDevice->GetTavraProtocol()->OnStatusFrame(m_pDevice, p.data(), static_cast<int>(p.size()));
    }
    bool Channels(const Bytes& p) {
        return m_pDevice->GetTavraProtocol()->OnChannelDataFrame(m_pDevice, p.data(), static_cast<int>(p.size()));
    }
    bool Spectrum(const Bytes& p) {
        return m_pDevice->GetTavraProtocol()->OnSpectrumFrame(m_pDevice, p.data(), static_cast<int>(p.size()));
    }

    WireModule m_Module;
    // Borrowed: AddDevice registers the device, and the fixture does not delete it.
    WireDevice* m_pDevice = nullptr;
};

TEST_F(TavraDecodeTest, StatusFrameStoresHeaderAndThePageItNames) {
    AFX_MANAGE_STATE(m_Module.State());
    Bytes p = StatusPayload(3, 0x03, 0, 0x5A);
    // Rising bytes in the page, unlike the constant fill of the header, make a copy from a wrong
    // offset show up in the comparison.
    for (int i = 40; i < 72; ++i) p[i] = static_cast<BYTE>(i);
    ASSERT_TRUE(Status(p));
    TAVRA_ALL_DATA all = m_pDevice->GetAllData();
    EXPECT_EQ(0, std::memcmp(all.StatusHeader, p.data(), 40));
    EXPECT_EQ(0, std::memcmp(all.StatusPages[3], p.data() + 40, 32));
    EXPECT_EQ(all.StatusFrameCount, 1u);

    // Page index 9: the header is taken and counted, no page changes.
    Bytes q = StatusPayload(9, 0x03, 0, 0x11);
    ASSERT_TRUE(Status(q));
    all = m_pDevice->GetAllData();
    EXPECT_EQ(all.StatusHeader[0], 9);
    EXPECT_EQ(all.StatusHeader[5], 0x11);
    EXPECT_EQ(0, std::memcmp(all.StatusPages[3], p.data() + 40, 32));
    // The second frame fills its page with 0x11. Had index 9 been wrapped to 1, that value would
    // show in page 1.
    for (int page = 0; page < 8; ++page)
        if (page != 3) {
            EXPECT_EQ(all.StatusPages[page][0], 0) << page;
        }
    EXPECT_EQ(all.StatusFrameCount, 2u);

    // Too short: nothing of it is stored.
    EXPECT_FALSE(Status(Bytes(71, 0x77)));
    all = m_pDevice->GetAllData();
    // The count is still 2 and byte 5 is not 0x77, so the length is checked before anything is
    // stored.
    EXPECT_EQ(all.StatusFrameCount, 2u);
    EXPECT_EQ(all.StatusHeader[5], 0x11);
}

TEST_F(TavraDecodeTest, InputEdgesAreReportedActiveLowExceptAfterTheStreamOpens) {
    AFX_MANAGE_STATE(m_Module.State());
    // Puts the record into the state of a stream that has just opened. The first frame uses the
    // flag up, as the edges reported by the next frames show.
    m_pDevice->WithAllData([](TAVRA_ALL_DATA& all) { all.FirstStatus = 1; });
    // The first frame seeds the simulated output and reports no edge, even
    // though its inputs differ from the stored byte.
    ASSERT_TRUE(Status(StatusPayload(0, 0x03, 0x01)));
    EXPECT_EQ(m_pDevice->GetSimulatedOutput(), 1);
    EXPECT_TRUE(m_pDevice->Edges().empty());

    // Each row is judged against the inputs of the row before it, and the first against the 0x03
    // of the seeding frame, so the order matters. A cleared bit means true: from 0x01 to 0xFE bit
    // 0 falls and gives {0, true}, while bit 1 rises and gives {1, false}.
    struct Step {
        BYTE inputs;
        std::vector<WireDevice::Edge> edges;
    } steps[] = {
        {0x02, {{0, true}}},
        {0x03, {{0, false}}},
        {0x03, {}},
        {0x00, {{0, true}, {1, true}}},
        {0x01, {{0, false}}},
        {0xFE, {{0, true}, {1, false}}},
        {0x06, {}},  // bits above input 1 are no inputs
    };
    // The device's edge list grows through the whole test; this marks where the current step's
    // edges begin.
    size_t seen = 0;
    for (const Step& s : steps) {
        // The output byte is 0 here but was 1 in the first frame, so the check after the loop
        // would notice if a later frame overwrote the simulated output.
        ASSERT_TRUE(Status(StatusPayload(0, s.inputs, 0)));
        const auto edges = m_pDevice->Edges();
        ASSERT_EQ(edges.size() - seen, s.edges.size()) << int(s.inputs);
        for (size_t i = 0; i < s.edges.size(); ++i) {
            EXPECT_EQ(edges[seen + i].input, s.edges[i].input) << int(s.inputs);
            EXPECT_EQ(edges[seen + i].state, s.edges[i].state) << int(s.inputs);
        }
        seen = edges.size();
    }
    EXPECT_EQ(m_pDevice->GetSimulatedOutput(), 1);  // only the first frame seeds it
}

TEST_F(TavraDecodeTest, ChannelFrameFillsTheRecordAndTheActiveChannels) {
    AFX_MANAGE_STATE(m_Module.State());
    // Switched off before the frame comes, so this channel must be passed over while the other
    // three are served.
    Math(1)->m_bActive = false;
    ASSERT_TRUE(Channels(ChannelPayload(0, 50)));
    const TAVRA_ALL_DATA all = m_pDevice->GetAllData();
    // The rate is frames per second from the period in milliseconds: 1000 / 50 = 20.
    EXPECT_DOUBLE_EQ(all.ChannelRate, 20.0);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(all.DetectorWL[k], 200 + 10 * k);
        EXPECT_DOUBLE_EQ(all.DetectorValue[k], 10.0 * k + 1.0);
        EXPECT_EQ(all.DetectorPointError[k], 0);
    }
    EXPECT_EQ(all.MathFunction[0], 3);
    EXPECT_EQ(all.MathFunction[1], 5);
    EXPECT_DOUBLE_EQ(all.MathValue[0], -1.0);
    EXPECT_EQ(all.ChannelFrameCount, 1u);
    // Frame 0 is what a fresh device expects, so it makes no gap and 1 is expected next.
    EXPECT_EQ(all.ExpectedChannelSeq, 1u);
    EXPECT_EQ(all.ChannelGapCount, 0);

    // Two Detector channels exist: each gets its own value, once.
    EXPECT_EQ(Detector(0)->Drain(), (std::vector<double>{1.0}));
    EXPECT_EQ(Detector(1)->Drain(), (std::vector<double>{11.0}));
    EXPECT_EQ(Math(0)->Drain(), (std::vector<double>{-1.0}));
    // Switched on again before reading, so that the empty result stems from the missed frame and
    // not from reading an inactive channel.
    Math(1)->m_bActive = true;
    EXPECT_TRUE(Math(1)->Drain().empty());  // it was inactive when the frame came
}

TEST_F(TavraDecodeTest, NonFiniteSamplesKeepTheValueAndCarryTheirErrorCode) {
    AFX_MANAGE_STATE(m_Module.State());
    ASSERT_TRUE(Channels(ChannelPayload(0, 100)));
    // Takes out the first frame's value, so the later read shows just what the second frame
    // brought.
    Detector(0)->Drain();
    Bytes p = ChannelPayload(1, 100);
    // The raw bits go in through Put32, so no float conversion can alter them. In both patterns
    // all exponent bits are set, which makes the value not finite, and the low bits carry the
    // code.
    Put32(p, 28, 0x7FC01234);  // NaN, error 0x1234
    Put32(p, 32, 0xFF800007);  // -infinity, error 7
    PutFloat(p, 36, 99.0f);
    ASSERT_TRUE(Channels(p));
    TAVRA_ALL_DATA all = m_pDevice->GetAllData();
    EXPECT_DOUBLE_EQ(all.DetectorValue[0], 1.0);
    EXPECT_EQ(all.DetectorPointError[0], 0x1234);
    EXPECT_DOUBLE_EQ(all.DetectorValue[1], 11.0);
    EXPECT_EQ(all.DetectorPointError[1], 7);
    // An ordinary value in the same frame is still taken, so the bad samples affect their own
    // points alone.
    EXPECT_DOUBLE_EQ(all.DetectorValue[2], 99.0);
    // The channel still receives a point: its previous value.
    EXPECT_EQ(Detector(0)->Drain(), (std::vector<double>{1.0}));

    // The error code lasts until the next sample of that point.
    ASSERT_TRUE(Channels(ChannelPayload(2, 100)));
    all = m_pDevice->GetAllData();
    EXPECT_EQ(all.DetectorPointError[0], 0);
    EXPECT_DOUBLE_EQ(all.DetectorValue[0], 1.0);

    // Without a place for the error code the call raises an assertion and returns 0. The capture
    // takes the report, so the test can go on to check it.
    kvo::base::AssertCapture capture;
    EXPECT_EQ(CTavraProtocol::DecodeSample(0x3F800000, 5.0, nullptr, 1.0), 0.0);
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"v_err");
    // Starts at -1 to show that a good sample writes 0. The bits 0x3F800000 are 1.0, which the
    // factor 0.001 turns into 0.001; the previous value 5.0 is not used.
    LONG error = -1;
    EXPECT_DOUBLE_EQ(CTavraProtocol::DecodeSample(0x3F800000, 5.0, &error, 0.001), 0.001);
    EXPECT_EQ(error, 0);
}

// Each lost frame leaves one gap (NaN) at its place in every channel, so the
// later samples keep their times; the gap is counted as before and told to
// the station as a warning naming the lost numbers.
TEST_F(TavraDecodeTest, SequenceGapsLeaveGapsAtTheirPlacesAndAreReported) {
    AFX_MANAGE_STATE(m_Module.State());
    kvo::sdk::MessageCapture messages;
    // The gap count rises once per break, however many frames are missing. A new device expects 0,
    // so 5 counts as the first break; 8 comes where 7 was due, and 12 where 10 was due, which
    // loses two frames but adds one to the count.
    struct Step {
        DWORD sequence;
        LONG gaps;
    } steps[] = {{5, 1}, {6, 1}, {8, 2}, {9, 2}, {12, 3}};
    for (const Step& s : steps) {
        // With the sequence number as base, detector 0 carries that number itself, so a sample in
        // the wrong place is seen at once.
        ASSERT_TRUE(Channels(ChannelPayload(s.sequence, 100, static_cast<float>(s.sequence))));
        const TAVRA_ALL_DATA all = m_pDevice->GetAllData();
        EXPECT_EQ(all.ChannelGapCount, s.gaps) << s.sequence;
        EXPECT_EQ(all.ExpectedChannelSeq, s.sequence + 1) << s.sequence;
    }
    const double n = std::nan("");
    // Detector 1 carries the sequence number plus 10, math 0 its negative.
    const std::vector<std::vector<double>> expected = {{5, 6, n, 8, 9, n, n, 12}, {15, 16, n, 18, 19, n, n, 22},
                                                       {-5, -6, n, -8, -9, n, n, -12}};
    const std::vector<std::vector<double>> got = {Detector(0)->Drain(), Detector(1)->Drain(), Math(0)->Drain()};
    for (size_t c = 0; c < got.size(); ++c) {
        // The sizes must match before the loop, which indexes both lists by the same k.
        ASSERT_EQ(got[c].size(), expected[c].size()) << c;
        for (size_t k = 0; k < got[c].size(); ++k) {
            // NaN is unequal to itself, so a gap cannot be compared with EXPECT_EQ.
            if (std::isnan(expected[c][k]))
                EXPECT_TRUE(std::isnan(got[c][k])) << c << "/" << k;
            else
                EXPECT_EQ(got[c][k], expected[c][k]) << c << "/" << k;
        }
    }
    // The first frame of the device is no loss; each gap is one warning.
    const auto errors = DeviceErrors(messages);
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& e : errors) {
        EXPECT_EQ(e.code, TAVRA_LOSS_SEQUENCE_GAP);
        EXPECT_EQ(e.severity, TAVRA_SEVERITY_WARNING);
    }
    EXPECT_EQ(errors[0].text,
              L"Channel data lost from sequence number 7 to 7 (samples: 1); each channel has a gap there.");
    EXPECT_NE(errors[1].text.find(L"number 10 to 11"), std::wstring::npos) << errors[1].text;
    EXPECT_NE(errors[1].text.find(L"(samples: 2)"), std::wstring::npos) << errors[1].text;

    // One byte below the 68 of a channel frame is refused, and the frame count stays at the five
    // frames taken above.
    EXPECT_FALSE(Channels(Bytes(67, 0)));
    EXPECT_EQ(m_pDevice->GetAllData().ChannelFrameCount, 5u);
}

// A stream that starts again - its numbers went back, or the link was made
// anew - is placed by the time since its last frame.
TEST_F(TavraDecodeTest, RestartedStreamsArePlacedByTheArrivalClock) {
    AFX_MANAGE_STATE(m_Module.State());
    // The silence is counted in periods of 100 ms, and the new frame takes the last one itself:
    // 1000 ms gives 10 - 1 = 9 lost samples. The cases build on each other. Number 4 follows 3
    // directly, so the numbers alone would show no loss and the 24 gaps come from the clock. For
    // 35 after 4, numbers and clock agree on 30. Two hours are 72000 periods, so 71999 are lost.
    struct Case {
        const char* name;
        bool newLink;
        DWORD sequence;
        double silenceMs;
        size_t gaps;
        unsigned long long lost;
    } cases[] = {
        {"numbers went back", false, 3, 1000, 9, 9},
        {"new link, numbers went on", true, 4, 2500, 24, 24},
        {"new link, the instrument counted on", true, 4 + 31, 3100, 30, 30},
        // A clock that jumped two hours: gaps for one hour, the rest told.
        {"two hours without frames", true, 36, 7.2e6, 36000, 71999},
    };
    ASSERT_TRUE(Channels(ChannelPayload(40, 100, 40.0f)));
    Detector(0)->Drain();
    for (const Case& c : cases) {
        kvo::sdk::MessageCapture messages;
        // Moves the last arrival back in time in place of waiting. The real time that passes
        // before the next frame must stay well below one period, or the number of gaps would
        // change.
        m_pDevice->WithAllData([&](TAVRA_ALL_DATA& all) {
            all.ChannelClock.ArrivalMs -= c.silenceMs;
            all.ChannelClock.Restarted = c.newLink;
        });
        ASSERT_TRUE(Channels(ChannelPayload(c.sequence, 100, 1.0f)));
        const std::vector<double> got = Detector(0)->Drain();
        // Checked as fatal because the loop and back() below rely on this size.
        ASSERT_EQ(got.size(), c.gaps + 1) << c.name;
        for (size_t k = 0; k < c.gaps; ++k) EXPECT_TRUE(std::isnan(got[k])) << c.name << " " << k;
        EXPECT_EQ(got.back(), 1.0) << c.name;
        const auto errors = DeviceErrors(messages);
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_EQ(errors[0].code, TAVRA_LOSS_STREAM_RESTART) << c.name;
        EXPECT_NE(errors[0].text.find(L"samples lost: " + std::to_wstring(c.lost)), std::wstring::npos)
            << errors[0].text;
        // The sentence about the limit belongs to the last case alone: 71999 samples lost less
        // 36000 gaps written leaves 35999 places.
        const bool bounded = errors[0].text.find(L"At most one hour is written as a gap (36000 places): the data "
                                                 L"after it lie 35999 places early.") != std::wstring::npos;
        EXPECT_EQ(bounded, c.lost > c.gaps) << errors[0].text;
    }
}

// One frame wakes the station once, whatever the number of channels; the
// announcing channel is written last, so the whole frame is there to read.
TEST_F(TavraDecodeTest, AFrameIsAnnouncedOnceForAllItsChannels) {
    AFX_MANAGE_STATE(m_Module.State());
    // Lives on the stack of this test while the channels live on in the fixture, hence the
    // unbinding at the end.
    DataEventCounter counter;
    for (long k = 0; k < 2; ++k) {
        Detector(k)->SetEvents(&counter);
        Math(k)->SetEvents(&counter);
    }
    ASSERT_TRUE(Channels(ChannelPayload(0, 100)));
    ASSERT_EQ(counter.Channels(), (std::vector<long>{1}));  // math 1, the last written
    // Until the station reads, further frames wake it no more.
    ASSERT_TRUE(Channels(ChannelPayload(1, 100)));
    EXPECT_EQ(counter.Channels().size(), 1u);
    for (long k = 0; k < 2; ++k) {
        // Reading also re-arms the announcement, so the next frame is expected to raise a second
        // event.
        EXPECT_EQ(Detector(k)->Drain().size(), 2u);
        EXPECT_EQ(Math(k)->Drain().size(), 2u);
    }
    // A frame with a gap is one event too.
    ASSERT_TRUE(Channels(ChannelPayload(5, 100)));
    EXPECT_EQ(counter.Channels().size(), 2u);
    // Frame 5 comes where 2 was due: three gaps for 2, 3 and 4, and then its own value.
    EXPECT_EQ(Detector(0)->Drain().size(), 4u);
    for (long k = 0; k < 2; ++k) {
        // The channels must let go of the counter before it goes out of scope, since the module is
        // torn down later.
        Detector(k)->SetEvents(nullptr);
        Math(k)->SetEvents(nullptr);
    }
}

TEST_F(TavraDecodeTest, SpectrumFrameTable) {
    AFX_MANAGE_STATE(m_Module.State());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Ten points need 16 + 40 = 56 bytes; this payload has 55.
    Bytes shortTen = SpectrumPayload(1, 200.0f, 209.9f, 10);
    shortTen.pop_back();
    // The point count comes from the range, one per nanometre and both ends included, with the
    // fraction cut off: 209.9 - 200.0 gives 9 + 1 = 10, whereas rounding up would ask for an
    // eleventh point that the payload lacks. The record holds up to 1000 points. NaN, infinite and
    // huge spans have to be refused before the span becomes an int, because converting a float
    // outside the int range is undefined.
    struct Case {
        const char* name;
        Bytes payload;
        bool taken;
        int points;
    } cases[] = {
        {"200.0 to 209.9 nm: ten points", SpectrumPayload(0, 200.0f, 209.9f, 10), true, 10},
        {"one byte short of ten points", shortTen, false, 0},
        {"single point", SpectrumPayload(1, 300.0f, 300.0f, 1), true, 1},
        {"a thousand points", SpectrumPayload(2, 190.0f, 1189.0f, 1000), true, 1000},
        {"more than the record holds", SpectrumPayload(3, 190.0f, 1190.0f, 1001), false, 0},
        {"end before start", SpectrumPayload(3, 300.0f, 298.0f, 4), false, 0},
        {"NaN end", SpectrumPayload(3, 200.0f, nan, 4), false, 0},
        {"NaN start", SpectrumPayload(3, nan, 210.0f, 11), false, 0},
        {"infinite span", SpectrumPayload(3, -inf, 210.0f, 4), false, 0},
        {"huge span", SpectrumPayload(3, 0.0f, 3.0e38f, 4), false, 0},
        {"shorter than a header", Bytes(15, 0), false, 0},
    };
    // Counts the frames taken so far; a refused frame must leave the record's own counter where it
    // was.
    DWORD frames = 0;
    for (Case& c : cases) {
        const bool taken = Spectrum(c.payload);
        EXPECT_EQ(taken, c.taken) << c.name;
        if (taken) ++frames;
        const TAVRA_ALL_DATA all = m_pDevice->GetAllData();
        EXPECT_EQ(all.SpectrumFrameCount, frames) << c.name;
        if (c.taken) {
            EXPECT_EQ(all.PointCount, c.points) << c.name;
        }
    }
}

TEST_F(TavraDecodeTest, SpectrumValuesScaleWavelengthsAndReachThePdaWhenItsFlagIsSet) {
    AFX_MANAGE_STATE(m_Module.State());
    // In unit mode 4 the values are divided by 1000: 1500 becomes 1.5, and the third point's 1.0
    // becomes 0.001. The frame with mode 0 further down keeps 0.5 and 1.0 as sent.
    Bytes p = SpectrumPayload(0, 200.0f, 202.0f, 3, 4);
    PutFloat(p, 16, 1500.0f);
    Put32(p, 20, 0x7F800042);  // infinity: error 0x42, previous value (0)
    ASSERT_TRUE(Spectrum(p));
    TAVRA_ALL_DATA all = m_pDevice->GetAllData();
    EXPECT_EQ(all.UnitMode, 4);
    EXPECT_DOUBLE_EQ(all.SpectrumRate, 10.0);
    EXPECT_DOUBLE_EQ(all.SpectrumValue[0], 1.5);
    EXPECT_DOUBLE_EQ(all.SpectrumValue[1], 0.0);
    EXPECT_EQ(all.SpectrumPointError[1], 0x42);
    EXPECT_DOUBLE_EQ(all.SpectrumValue[2], 0.001);
    EXPECT_DOUBLE_EQ(all.Wavelength[0], 200.0);
    EXPECT_DOUBLE_EQ(all.Wavelength[2], 202.0);
    // The PDA's detector flag is clear: no spectrum for it.
    EXPECT_TRUE(Pda()->Drain().empty());

    auto* state = dynamic_cast<CDetectorState*>(Pda()->GetState());
    ASSERT_NE(state, nullptr);
    // From here on spectra reach the PDA. The next read gives three values and not six, so the
    // spectrum that came before the flag was set is not delivered late.
    state->SetDetectorFlag(true);
    Bytes q = SpectrumPayload(1, 200.0f, 202.0f, 3, 0);
    ASSERT_TRUE(Spectrum(q));
    EXPECT_EQ(Pda()->Drain(), (std::vector<double>{0.0, 0.5, 1.0}));
    Pda()->m_bActive = false;
    ASSERT_TRUE(Spectrum(SpectrumPayload(2, 200.0f, 202.0f, 3, 0)));
    Pda()->m_bActive = true;
    EXPECT_TRUE(Pda()->Drain().empty());
    // The numbers 0, 1 and 2 follow on without a break; a spectrum that the PDA did not take is no
    // gap in the stream.
    EXPECT_EQ(m_pDevice->GetAllData().SpectrumGapCount, 0);
}

TEST_F(TavraDecodeTest, SpectrumGapsLeaveAllNaNSpectraAtTheirPlaces) {
    AFX_MANAGE_STATE(m_Module.State());
    kvo::sdk::MessageCapture messages;
    auto* state = dynamic_cast<CDetectorState*>(Pda()->GetState());
    ASSERT_NE(state, nullptr);
    // Must be set before the first frame, or the PDA would receive no spectra to check.
    state->SetDetectorFlag(true);
    // After 1 the device expects 2, so the arrival of 4 means that 2 and 3 are lost.
    for (DWORD sequence : {0u, 1u, 4u}) ASSERT_TRUE(Spectrum(SpectrumPayload(sequence, 200.0f, 202.0f, 3)));
    const std::vector<double> got = Pda()->Drain();
    ASSERT_EQ(got.size(), 5u * 3);  // spectra 0 and 1, two gaps, spectrum 4
    for (size_t k = 0; k < got.size(); ++k) {
        // Three values make one spectrum, so k / 3 is its place in the stream and k % 3 the point
        // in it. Values 6 to 11 belong to the two lost spectra.
        const size_t place = k / 3;
        if (place == 2 || place == 3)
            EXPECT_TRUE(std::isnan(got[k])) << k;
        else
            EXPECT_EQ(got[k], 0.5 * (k % 3)) << k;
    }
    const auto errors = DeviceErrors(messages);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, TAVRA_LOSS_SEQUENCE_GAP);
    EXPECT_EQ(errors[0].text, L"Spectra lost from sequence number 2 to 3 (spectra: 2); the spectra have a gap there.");
}

TEST_F(TavraDecodeTest, UnsolicitedFramesGoToTheirHandlerByCode) {
    AFX_MANAGE_STATE(m_Module.State());
    CTavraProtocol* protocol = m_pDevice->GetTavraProtocol();
    // Builds a whole frame with an 8-byte header: a fixed word at 0, the payload length at 4 and
    // the code at 6. The default of -1 writes the true length; another value lets the header claim
    // a length that the payload does not have.
    auto deliver = [&](WORD code, const Bytes& payload, int declared = -1) {
        Bytes frame(8, 0);
        Put16(frame, 0, 0x98E1);
        Put16(frame, 4, declared >= 0 ? static_cast<unsigned>(declared) : static_cast<unsigned>(payload.size()));
        Put16(frame, 6, code);
        frame.insert(frame.end(), payload.begin(), payload.end());
        // The handler works on what SetReceived was given, so this call has to come first.
        protocol->SetReceived(frame.data(), static_cast<int>(frame.size()));
        return protocol->OnUnsolicitedFrame(0);
    };
    EXPECT_TRUE(deliver(0x0144, StatusPayload(1, 3, 0)));
    EXPECT_TRUE(deliver(0x0148, ChannelPayload(0, 100)));
    EXPECT_TRUE(deliver(0x0146, SpectrumPayload(0, 250.0f, 251.0f, 2)));
    // A code with none of the three handlers behind it is answered with true as well, and the
    // counters below do not move.
    EXPECT_TRUE(deliver(0x0150, Bytes(72, 0)));
    // A length field beyond the bytes received is bounded by them: the
    // 40 bytes there are too few for a channel frame.
    Bytes lying = ChannelPayload(1, 100);
    lying.resize(40);
    // True although the channel handler cannot take the 40 bytes: the answer does not say that the
    // frame was decoded. That shows in ChannelFrameCount, which stays at 1.
    EXPECT_TRUE(deliver(0x0148, lying, 68));
    const TAVRA_ALL_DATA all = m_pDevice->GetAllData();
    EXPECT_EQ(all.StatusFrameCount, 1u);
    EXPECT_EQ(all.ChannelFrameCount, 1u);
    EXPECT_EQ(all.SpectrumFrameCount, 1u);
}

}  // namespace
}  // namespace tavra_wire
