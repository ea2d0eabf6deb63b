// The stream parser of the Qor device protocol over a device with its
// channels: each streamed line reaches the active Detector channels and the
// PDA at its place, a lost line is a gap (NaN, an all-NaN spectrum) at its
// own place, each loss reaches the station's log once in plain words, and a
// sync gap is traced on the pipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "QorClassIds.h"
#include "QorProtocol.h"
#include "QorROConfig.h"
#include "SubDevice.h"
#include "kvo/sdk/messages.h"
#include "qor_model_link.h"
#include "../stream/qor_line_writer.h"
#include "qor_stream.h"

namespace {

using namespace qor_lines;

// A channel that keeps what it is given, one entry per write.
template <class Base>
class RecordingChannel : public Base {
public:
    explicit RecordingChannel(const GUID* kind) : m_pKind(kind) {}
    const GUID* GetCLSID() const override { return m_pKind; }
    bool IsActive() override { return m_bActive; }
    bool WriteData(int count, const double* values) override {
        m_Writes.emplace_back(values, values + count);
        return true;
    }
    // Every value written, in order.
    std::vector<double> Values() const {
        std::vector<double> all;
        for (const auto& w : m_Writes) all.insert(all.end(), w.begin(), w.end());
        return all;
    }

    bool m_bActive = true;
    std::vector<std::vector<double>> m_Writes;

private:
    const GUID* m_pKind;
};
using Channel = RecordingChannel<CPBDetectorSubDevice>;
using Pda = RecordingChannel<CPBPDADetectorSubDevice>;

class StreamDevice : public qor_test::QorTestDevice {
public:
    StreamDevice() { m_pROConfig = &m_Facts; }
    ~StreamDevice() override { m_pROConfig = nullptr; }
    template <class T>
    T* Add(T* sub) {
        m_SubDeviceSet.Add(sub);
        return sub;
    }

private:
    // What a reconnection fills (its exchanges reach no instrument here).
    CQorROConfig m_Facts;
};

// A device with three Detector channels and the PDA, and its protocol.
struct StreamRig {
    StreamRig() {
        for (int i = 0; i < 3; ++i) channels.push_back(device.Add(new Channel(&QOR_CLSID_DETECTOR)));
        pda = device.Add(new Pda(&QOR_CLSID_PDADETECTOR));
        const int nm[4] = {200, 201, 202, 203};
        device.m_Record.m_Stream.SetWavelengths(nm);
        device.m_Record.m_Stream.SetPdaRange(200, 202);
    }
    bool parse(const std::string& line) {
        protocol.SetReceived(reinterpret_cast<const BYTE*>(line.data()), static_cast<int>(line.size()));
        return protocol.ParseStream(0);
    }
    std::vector<kvo::sdk::RuntimeMessage> losses() const {
        std::vector<kvo::sdk::RuntimeMessage> found;
        for (const auto& m : capture.messages())
            if (m.kind == kvo::sdk::MessageKind::DeviceError) found.push_back(m);
        return found;
    }

    kvo::sdk::MessageCapture capture;
    StreamDevice device;
    CQorProtocol protocol{&device};
    std::vector<Channel*> channels;
    Pda* pda = nullptr;
};

class QorStreamDeliveryTest : public ::testing::Test, public StreamRig {};

bool isGap(double v) { return std::isnan(v); }

// The stream clock of the tests: each line arrives when the case says.
double g_dNowMs = 0.0;
double TestNow() { return g_dNowMs; }

// Channel A's places as text: the line's value as a digit, "_" for a gap.
std::string Places(const std::vector<double>& values) {
    std::string text;
    for (double v : values) text += isGap(v) ? '_' : static_cast<char>('0' + static_cast<int>(v) % 10);
    return text;
}

// Lines arriving by the clock at 5 Hz: a freeze leaves gaps at the lost
// places, a stall whose lines come late in a burst leaves none, and only a
// gap written is told as a loss.
TEST_F(QorStreamDeliveryTest, SilencesAreGapsAtTheirPlaceAndLateLinesFillThem) {
    struct Arrival {
        double ms;
        int value;
    };
    auto run = [](double from, double every, int first, int count) {
        std::vector<Arrival> lines;
        for (int i = 0; i < count; ++i) lines.push_back({from + i * every, first + i});
        return lines;
    };
    auto join = [](std::vector<Arrival> a, const std::vector<Arrival>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const struct {
        const char* name;
        std::vector<Arrival> lines;
        std::string places;
        unsigned silenceEvents;
    } cases[] = {
        {"freeze", join(run(0, 200, 1, 2), run(1400, 200, 8, 3)), "12_____890", 1},
        {"stall and burst", join(join(run(0, 200, 1, 2), run(3200, 2, 3, 15)), run(3400, 200, 8, 2)),
         "1234567890123456789", 0},
        {"freeze at the end", join(run(0, 200, 1, 2), run(1400, 200, 8, 1)), "12_____8", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamRig fresh;
        fresh.protocol.SetStreamClock(TestNow);
        for (const Arrival& a : c.lines) {
            g_dNowMs = 10000.0 + a.ms;
            ASSERT_TRUE(fresh.parse(readingsLine("ABs", {{double(a.value), 0}, {1, 0}, {1, 0}, {1, 0}}, false)));
        }
        // The stream closed: a line held at a silence's end is written.
        fresh.protocol.FlushStreamPlaces();
        EXPECT_EQ(Places(fresh.channels[0]->Values()), c.places);
        unsigned silences = 0;
        for (const auto& m : fresh.losses()) silences += m.code == IDS_QOR_LOSS_SILENCE;
        EXPECT_EQ(silences, c.silenceEvents);
    }
}

// Spectrum lines at 20 Hz, each carrying its sync number as channel A's
// value, the link lost after line 40 and the stream started again by the
// reconnection. The numbers place the first line after it when they hold
// the time (the instrument numbered on while the link was down; the line
// came 0.4 s late with the next ones right behind it); when the time holds
// more than the numbers and a silence besides, the numbering stood still
// with the stream and the time places it; a restart's numbers are not the
// place's either.
TEST_F(QorStreamDeliveryTest, AReconnectionIsPlacedByTheNumbersTheInstrumentKept) {
    struct Line {
        double ms;
        unsigned sync;
    };
    auto run = [](double from, unsigned first, int count, double every = 50.0) {
        std::vector<Line> lines;
        for (int i = 0; i < count; ++i) lines.push_back({from + i * every, first + static_cast<unsigned>(i)});
        return lines;
    };
    const struct {
        const char* name;
        std::vector<Line> after;
        unsigned sync;  // a line after the reconnection
        long place;     // its place, counted from line 1's
    } cases[] = {
        {"numbered on, late with a burst behind", [&] {
             auto l = run(5400, 101, 8, 1.0);
             auto more = run(5450, 109, 10);
             l.insert(l.end(), more.begin(), more.end());
             return l;
         }(), 101, 100},
        {"numbering stood still", run(3950, 43, 10), 43, 79},
        {"restarted", run(3950, 0, 10), 0, 79},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamRig fresh;
        fresh.protocol.SetStreamClock(TestNow);
        fresh.device.m_Record.m_Stream.SetSampleRate(20);
        auto take = [&](const Line& l) {
            g_dNowMs = 10000.0 + l.ms;
            const double v = l.sync;
            ASSERT_TRUE(fresh.parse(szLine(200, l.sync, {v, v, v, v})));
        };
        for (const Line& l : run(0, 1, 40)) take(l);
        fresh.protocol.CloseStream(0);
        fresh.protocol.OpenStream(0);
        for (const Line& l : c.after) take(l);
        fresh.protocol.FlushStreamPlaces();
        const std::vector<double> a = fresh.channels[0]->Values();
        const auto at = std::find(a.begin(), a.end(), double(c.sync));
        ASSERT_NE(at, a.end());
        EXPECT_EQ(at - a.begin(), c.place) << Places(a);
    }
}

// A data line behind noise is damaged: a gap at its place, told; noise
// alone is no line and takes no place.
TEST_F(QorStreamDeliveryTest, AGluedLineIsANamedGapAndJunkTakesNoPlace) {
    const std::string readings = readingsLine("ABs", {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, false);
    ASSERT_TRUE(parse(readings));
    EXPECT_TRUE(parse("\x7f#q" + readings));
    EXPECT_TRUE(parse("~~" + saLine(200, 1, {{1, 0}, {2, 0}, {3, 0}})));
    EXPECT_FALSE(parse("#q&x9 noise\n"));
    ASSERT_TRUE(parse(readings));
    EXPECT_EQ(Places(channels[0]->Values()), "1__1");
    ASSERT_EQ(pda->m_Writes.size(), 1u);  // the spectrum line's gap; readings carry none
    for (double p : pda->m_Writes[0]) EXPECT_TRUE(isGap(p));
    const auto events = losses();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].text, L"A channel reading line arrived damaged and was dropped; its place is a gap.");
    EXPECT_EQ(events[1].text, L"A spectrum line arrived damaged and was dropped; its place is a gap.");
}

TEST_F(QorStreamDeliveryTest, ALostSyncLineIsAGapAtItsPlaceInEveryChannelAndTheSpectra) {
    ASSERT_TRUE(parse(szLine(200, 7, {1, 2, 3, 4})));
    ASSERT_TRUE(parse(szLine(200, 9, {5, 6, 7, 8})));  // 8 never arrived
    for (Channel* c : channels) {
        const std::vector<double> v = c->Values();
        ASSERT_EQ(v.size(), 3u);
        EXPECT_FALSE(isGap(v[0]));
        EXPECT_TRUE(isGap(v[1]));
        EXPECT_FALSE(isGap(v[2]));
    }
    EXPECT_EQ(channels[0]->Values()[2], 5.0);
    EXPECT_EQ(channels[2]->Values()[2], 7.0);
    ASSERT_EQ(pda->m_Writes.size(), 3u);
    EXPECT_EQ(pda->m_Writes[0], (std::vector<double>{1, 2, 3}));
    ASSERT_EQ(pda->m_Writes[1].size(), 3u);
    for (double p : pda->m_Writes[1]) EXPECT_TRUE(isGap(p));
    EXPECT_EQ(pda->m_Writes[2], (std::vector<double>{5, 6, 7}));

    const auto events = losses();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, IDS_QOR_LOSS_SYNC_GAP);
    EXPECT_EQ(events[0].severity, 5);
    EXPECT_EQ(events[0].text,
              L"Spectrum lines lost from sync number 8 to 8 (lines: 1); every channel and the spectra have a gap "
              L"there.");
}

// A sync number that jumps further than the time since the last line allows
// is the instrument starting over: told once, and no gap spectra written.
TEST_F(QorStreamDeliveryTest, ASyncRestartIsToldNotFilled) {
    ASSERT_TRUE(parse(szLine(200, 7, {1, 2, 3, 4})));
    ASSERT_TRUE(parse(szLine(200, 60000, {5, 6, 7, 8})));
    for (Channel* c : channels) {
        ASSERT_EQ(c->Values().size(), 2u);
        for (double v : c->Values()) EXPECT_FALSE(isGap(v));
    }
    EXPECT_EQ(pda->m_Writes.size(), 2u);
    const auto events = losses();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, IDS_QOR_LOSS_SYNC_RESTART);
    EXPECT_EQ(events[0].severity, 5);
    EXPECT_EQ(events[0].text.rfind(L"The spectrum lines' sync number jumped from 8 to 60000 (59992 lines)", 0), 0u)
        << std::string(events[0].text.begin(), events[0].text.end());
    EXPECT_EQ(device.m_Record.m_Stream.GetSnapshot().SyncRestarts, 1u);
}

TEST_F(QorStreamDeliveryTest, DamagedAndRefusedLinesAreGapsReportedOnceEach) {
    parse(saLine(200, 1, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
    std::string damaged = saLine(200, 1, {{1, 0}, {2, 0}, {3, 0}, {4, 0}});
    damaged[3 + 13] = 'Q';
    EXPECT_TRUE(parse(damaged));
    EXPECT_TRUE(parse("SAsERR\n"));
    EXPECT_TRUE(parse(readingsLine("ABs", {{1.25, 0}, {2.5, 0}}, false)));  // C missing
    const std::vector<double> a = channels[0]->Values(), c = channels[2]->Values();
    ASSERT_EQ(a.size(), 4u);
    EXPECT_TRUE(isGap(a[1]) && isGap(a[2]));
    EXPECT_EQ(a[3], 1.25);
    EXPECT_TRUE(isGap(c[3]));
    ASSERT_EQ(pda->m_Writes.size(), 3u);  // the readings line carries no spectrum
    const auto events = losses();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].text, L"A spectrum line arrived damaged and was dropped; its place is a gap.");
    EXPECT_EQ(events[1].text, L"The detector sent an error in place of a spectrum line; its place is a gap.");
    // A device of four channels expects D too.
    EXPECT_EQ(events[2].text, L"A channel reading line lacked channel C, D; its place is a gap there.");
}

// A two-channel instrument under a configuration of four: its readings go to
// A and B; C and D are channels it does not have, not gaps on every line.
TEST_F(QorStreamDeliveryTest, OnlyTheInstrumentsChannelsAreWritten) {
    channels.push_back(device.Add(new Channel(&QOR_CLSID_DETECTOR)));
    CQorProtocol::ClassifyModel(device.m_Record, L"QorUV2", L"2A");
    ASSERT_TRUE(parse(readingsLine("AXs", {{1.25, 0}, {2.5, 0}}, true)));
    EXPECT_EQ(channels[0]->Values(), std::vector<double>{1.25});
    EXPECT_EQ(channels[1]->Values(), std::vector<double>{2.5});
    EXPECT_TRUE(channels[2]->m_Writes.empty());
    EXPECT_TRUE(channels[3]->m_Writes.empty());
    EXPECT_TRUE(losses().empty());
}

TEST_F(QorStreamDeliveryTest, InactiveChannelsAreSkippedAndForeignLinesRefused) {
    channels[1]->m_bActive = false;
    pda->m_bActive = false;
    EXPECT_TRUE(parse(szLine(200, 1, {1, 2, 3})));
    EXPECT_EQ(channels[0]->Values().size(), 1u);
    EXPECT_TRUE(channels[1]->m_Writes.empty());
    EXPECT_TRUE(pda->m_Writes.empty());
    EXPECT_FALSE(parse("XXs123\n"));
    EXPECT_FALSE(parse("SA\n"));
    EXPECT_GT(device.m_Record.m_dLastLineTime.load(), 0.0);
}

TEST_F(QorStreamDeliveryTest, StatusLinesSetTheStateAndTheInputs) {
    std::vector<unsigned char> record(48, 0);
    record[1] = 9;
    record[5] = 0x03;  // both inputs off
    ASSERT_TRUE(parse(syLine(record)));
    EXPECT_EQ(device.m_Record.m_nState.load(), 9);
    record[5] = 0x02;  // input 1 on
    ASSERT_TRUE(parse(syLine(record)));
    ASSERT_EQ(device.m_Edges.size(), 1u);
    EXPECT_EQ(device.m_Edges[0], std::make_pair(0, true));
    EXPECT_TRUE(channels[0]->m_Writes.empty());
    ASSERT_TRUE(parse(saLine(200, 1, {{1, 0}}, 3, 2)));
    EXPECT_EQ(device.m_Record.m_nState.load(), 2);
}

}  // namespace
