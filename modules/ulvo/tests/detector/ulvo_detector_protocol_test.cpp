// The Ulvo detector protocol against a scripted instrument: the status record
// into the state and the errors to the station, the data blocks into the
// station's buffer with their gaps at the true places, the method items in
// both directions, the lamp logic of the method transfer, the poll's pacing
// (data every second poll, the wavelength program every fourth during a
// run) and recovery after a damaged reply.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ControlCodes.h"
#include "PoolMethod.h"
#include "UlvoCommonDetectorMethod.h"
#include "UlvoTexts.h"
#include "Ulvo_DetectorProtocol.h"
#include "Ulvo_DetectorSpecificMethod.h"
#include "ulvo_detector.h"
#include "ulvo_detector_support.h"

namespace {

using namespace ulvo_detector_test;
using ulvo_wire::UlvoIdentPayload;
using ulvo_wire::UlvoPeer;
using ulvo_wire::UlvoSpecPayload;

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

class UlvoDetectorProtocolTest : public ::testing::Test {
protected:
    UlvoDetectorProtocolTest() : m_Scope(m_Module.State()) {
        Peer().replies[ULVO_CMD_STATUS] = UlvoStatusReply(60, {});
        Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(0, {});
        Peer().replies[ULVO_CMD_AUTOZERO] = {};
        Peer().replies[ULVO_CMD_SET_WAVELENGTH] = {};
        Peer().replies[ULVO_CMD_SET_LAMPS] = {};
    }

    UlvoPeer& Peer() { return m_Module.Peer(); }
    CUlvo_Detector& Detector() { return *m_Module.Detector(); }
    CUlvo_DetectorProtocol Protocol() { return CUlvo_DetectorProtocol(m_Module.Detector()); }
    CUlvoCommonDetectorMethod& Common() { return *Detector().GetCommonMethod(); }
    long Poll() { return Protocol().PollStatus(true); }
    int Count(WORD code) {
        int n = 0;
        for (WORD c : m_Module.Peer().Codes()) n += c == code;
        return n;
    }
    std::vector<Bytes> Payloads(WORD code) {
        std::vector<Bytes> out;
        for (const auto& r : m_Module.Peer().seen)
            if (r.code == code) out.push_back(r.payload);
        return out;
    }

    UlvoDetectorModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

// ---- status --------------------------------------------------------------------------------

TEST_F(UlvoDetectorProtocolTest, StatusEnergiesCountOnlyInAFullRecord) {
    UlvoStatusFields f;
    f.reference = 42.5f;
    f.sample = 17.25f;
    f.d2Time = 7200;
    f.wTime = 3600;
    Peer().replies[ULVO_CMD_STATUS] = UlvoStatusReply(52, f);
    ASSERT_EQ(Poll(), 2);
    CUlvoStatus s;
    m_Module.State2()->GetStatus(s);
    EXPECT_FALSE(s.m_bReferenceValid);
    EXPECT_FALSE(s.m_bSampleValid);
    EXPECT_EQ(s.m_dReference, 0.0);
    // The lamp times go to the read-only configuration.
    EXPECT_EQ(m_Module.RO()->GetTime(0), 7200u);
    EXPECT_EQ(m_Module.RO()->GetTime(1), 3600u);

    f.reference = kNaNf;
    Peer().replies[ULVO_CMD_STATUS] = UlvoStatusReply(60, f);
    ASSERT_EQ(Poll(), 2);
    m_Module.State2()->GetStatus(s);
    EXPECT_FALSE(s.m_bReferenceValid);
    EXPECT_TRUE(s.m_bSampleValid);
    EXPECT_DOUBLE_EQ(s.m_dSample, 17.25);
}

TEST_F(UlvoDetectorProtocolTest, ANewHighestErrorIsToldOnceWithItsText) {
    UlvoStatusFields f;
    f.errors = 0x09;  // errors 0 and 3
    Peer().replies[ULVO_CMD_STATUS] = UlvoStatusReply(60, f);
    ASSERT_EQ(Poll(), 2);
    ASSERT_EQ(Poll(), 2);
    EXPECT_EQ(m_Module.State2()->GetHighestError(), 3);
    const auto errors = m_Module.Events().Calls("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].b, 3);
    EXPECT_EQ(errors[0].a, 5);  // below the critical level
    EXPECT_EQ(errors[0].text, std::wstring(FormatErrorText(3).GetString()));
    EXPECT_FALSE(errors[0].text.empty());

    // Cleared: nothing is told.
    Peer().replies[ULVO_CMD_STATUS] = UlvoStatusReply(60, {});
    ASSERT_EQ(Poll(), 2);
    EXPECT_EQ(m_Module.Events().Calls("error").size(), 1u);
}

TEST_F(UlvoDetectorProtocolTest, RefusedOrDamagedStatusFailsThePollAndTheNextOneRecovers) {
    ASSERT_EQ(Poll(), 2);
    UlvoStatusFields calibrating;
    calibrating.state = 5;
    for (UlvoPeer::Fault fault : {UlvoPeer::Fault::Refuse, UlvoPeer::Fault::BadCrc, UlvoPeer::Fault::WrongSequence,
                                  UlvoPeer::Fault::Cut, UlvoPeer::Fault::Garbage}) {
        Peer().replies[ULVO_CMD_STATUS] = UlvoStatusReply(60, calibrating);
        Peer().faults[ULVO_CMD_STATUS] = fault;
        EXPECT_EQ(Poll(), 1) << static_cast<int>(fault);
        EXPECT_EQ(m_Module.State2()->GetDeviceState(), 8) << "a bad frame is never taken";
        Peer().faults.clear();
        EXPECT_EQ(Poll(), 2) << static_cast<int>(fault);
        EXPECT_EQ(m_Module.State2()->GetDeviceState(), 5);
        Peer().replies[ULVO_CMD_STATUS] = UlvoStatusReply(60, {});
        ASSERT_EQ(Poll(), 2);
    }
}

TEST_F(UlvoDetectorProtocolTest, InputChangesReachTheStationWithTheirValue) {
    ASSERT_EQ(Poll(), 2);
    UlvoStatusFields f;
    f.digIn = 0x02;  // input 2 at 0
    Peer().replies[ULVO_CMD_STATUS] = UlvoStatusReply(60, f);
    ASSERT_EQ(Poll(), 2);
    f.digIn = 0x01;  // input 2 back at 1, input 1 at 0
    Peer().replies[ULVO_CMD_STATUS] = UlvoStatusReply(60, f);
    ASSERT_EQ(Poll(), 2);
    const auto starts = m_Module.Events().Calls("start");
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0].b, 1);  // pin
    EXPECT_EQ(starts[0].c, 0);  // value
    EXPECT_EQ(starts[1].b, 0);
    EXPECT_EQ(starts[1].c, 0);
    EXPECT_EQ(starts[2].b, 1);
    EXPECT_EQ(starts[2].c, 1);
}

TEST_F(UlvoDetectorProtocolTest, OutputRefreshTakesTheRecordsInputsAndOutputSilently) {
    m_Module.Device()->RequestOutputRefresh();
    UlvoStatusFields f;
    f.digIn = 0x01;
    f.digOut = 0x03;
    Peer().replies[ULVO_CMD_STATUS] = UlvoStatusReply(60, f);
    ASSERT_EQ(Poll(), 2);
    EXPECT_EQ(m_Module.Device()->GetDigitalInputState(), 0x02);
    EXPECT_EQ(m_Module.Device()->GetDigitalOutputState(), 0x01);
    EXPECT_FALSE(m_Module.Device()->IsOutputRefreshRequested());
    EXPECT_TRUE(m_Module.Events().Calls("start").empty());
}

// ---- data ----------------------------------------------------------------------------------------

// A NaN point is a gap (an empty cell), never the value before it again.
TEST(UlvoDetectorDataDecode, SubstitutionsAndDataStatus) {
    const double gap = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<float> raw;
        std::vector<double> values;
        int status;
    } cases[] = {
        {"NaN is a gap, +inf overflows", {0.5f, kNaNf, kInff}, {500.0, gap, 6000.0}, ULVO_DATA_POS_OVERFLOW},
        {"first NaN", {kNaNf, 0.25f}, {gap, 250.0}, ULVO_DATA_OK},
        {"last NaN", {0.001f, kNaNf}, {1.0, gap}, ULVO_DATA_NAN},
        {"-inf", {-kInff}, {-6000.0}, ULVO_DATA_NEG_OVERFLOW},
    };
    for (const auto& c : cases) {
        const Bytes reply = UlvoDataReply(0x0010, c.raw);
        ULVO_DATA_BLOCK block;
        ASSERT_TRUE(CUlvo_DetectorProtocol::DecodeDataBlock(reply.data(), static_cast<int>(reply.size()), block))
            << c.name;
        double values[ULVO_DATA_POINTS] = {};
        EXPECT_EQ(CUlvo_DetectorProtocol::ConvertPoints(block, values), c.status) << c.name;
        for (size_t i = 0; i < c.values.size(); ++i) {
            if (std::isnan(c.values[i]))
                EXPECT_TRUE(std::isnan(values[i])) << c.name << i;
            else
                EXPECT_NEAR(values[i], c.values[i], 1e-3) << c.name << i;
        }
    }
}

// A point in mV keeps the float's digits: the nearest double to the float's
// shortest text times 1000, not the product of the binary values.
TEST(UlvoDetectorDataDecode, MilliVoltsKeepTheFloatsDigits) {
    const struct {
        float raw;
        double mV;
    } cases[] = {{0.010094838f, 10.094838}, {0.0003f, 0.3}, {-0.0123456f, -12.3456}, {1.5f, 1500.0},
                 {3.4e38f, 3.4e41}, {1e-45f, 1e-42}};
    std::vector<float> raw;
    for (const auto& c : cases) raw.push_back(c.raw);
    const Bytes reply = UlvoDataReply(0x0010, raw);
    ULVO_DATA_BLOCK block;
    ASSERT_TRUE(CUlvo_DetectorProtocol::DecodeDataBlock(reply.data(), static_cast<int>(reply.size()), block));
    double values[ULVO_DATA_POINTS] = {};
    CUlvo_DetectorProtocol::ConvertPoints(block, values);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(values[i], cases[i].mV) << cases[i].raw;
}

TEST(UlvoDetectorDataDecode, RefusesWrongFormatAndShortBlocksAndCutsAt200) {
    ULVO_DATA_BLOCK block;
    Bytes wrong = UlvoDataReply(1, {1.0f}, 6, 5);
    EXPECT_FALSE(CUlvo_DetectorProtocol::DecodeDataBlock(wrong.data(), static_cast<int>(wrong.size()), block));
    Bytes cut = UlvoDataReply(1, {1.0f, 2.0f, 3.0f});
    EXPECT_FALSE(CUlvo_DetectorProtocol::DecodeDataBlock(cut.data(), static_cast<int>(cut.size()) - 1, block));
    Bytes many = UlvoDataReply(1, std::vector<float>(201, 1.0f));
    ASSERT_TRUE(CUlvo_DetectorProtocol::DecodeDataBlock(many.data(), static_cast<int>(many.size()), block));
    EXPECT_EQ(block.Count, 200);
    Bytes zeroDivisor = UlvoDataReply(1, {}, 6, 4, 0);
    ASSERT_TRUE(CUlvo_DetectorProtocol::DecodeDataBlock(zeroDivisor.data(), 8, block));
    EXPECT_EQ(block.Divisor, 1);
}

TEST_F(UlvoDetectorProtocolTest, DataBlockReachesTheStation) {
    Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(0x0010, {0.5f, kNaNf, kInff});
    ASSERT_TRUE(Protocol().ReadData());
    EXPECT_EQ(Detector().m_nDataStatus.load(), ULVO_DATA_POS_OVERFLOW);
    EXPECT_DOUBLE_EQ(Detector().m_dLastValue.load(), 6000.0);
    const std::vector<double> data = m_Module.ReadStationData();
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[0], 500.0);
    EXPECT_TRUE(std::isnan(data[1]));
    EXPECT_EQ(data[2], 6000.0);
    ASSERT_EQ(Peer().seen.back().payload, (Bytes{0x00, 0xC8}));  // 200 points wanted
}

TEST_F(UlvoDetectorProtocolTest, AFailedOrBadBlockYieldsNoValue) {
    for (UlvoPeer::Fault fault : {UlvoPeer::Fault::Refuse, UlvoPeer::Fault::BadCrc, UlvoPeer::Fault::WrongSequence,
                                  UlvoPeer::Fault::Silent}) {
        Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(0, {0.1f, 0.2f});
        Peer().faults[ULVO_CMD_DATA_BLOCK] = fault;
        EXPECT_FALSE(Protocol().ReadData());
        EXPECT_EQ(Detector().m_nDataStatus.load(), ULVO_DATA_NAN);
        EXPECT_TRUE(m_Module.ReadStationData().empty());
    }
    Peer().faults.clear();
    Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(0, {0.1f}, 6, 3);
    EXPECT_FALSE(Protocol().ReadData());
    EXPECT_TRUE(m_Module.ReadStationData().empty());
    // The next good block is taken.
    Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(0, {0.1f});
    EXPECT_TRUE(Protocol().ReadData());
    EXPECT_EQ(m_Module.ReadStationData().size(), 1u);
}

TEST_F(UlvoDetectorProtocolTest, SkippedSequenceNumbersLeaveAGapAtTheirPlace) {
    Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(0xFFFE, {0.001f, 0.002f, 0.003f});
    ASSERT_TRUE(Protocol().ReadData());
    // 0xFFFE..0x0000 arrived; 0x0001 and 0x0002 never came.
    Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(0x0003, {0.004f, 0.005f});
    ASSERT_TRUE(Protocol().ReadData());
    const std::vector<double> data = m_Module.ReadStationData();
    ASSERT_EQ(data.size(), 7u);
    EXPECT_NEAR(data[2], 3.0, 1e-4);
    EXPECT_TRUE(std::isnan(data[3]));
    EXPECT_TRUE(std::isnan(data[4]));
    EXPECT_NEAR(data[5], 4.0, 1e-4);
    EXPECT_EQ(Detector().m_nLostPoints.load(), 2u);
    const auto errors = m_Module.Events().Calls("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].a, ULVO_SEVERITY_WARNING);
    EXPECT_EQ(errors[0].b, ULVO_LOSS_SEQUENCE_GAP);
    EXPECT_NE(errors[0].text.find(L"2 data points"), std::wstring::npos);

    // In step: nothing more is told.
    Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(0x0005, {0.006f});
    ASSERT_TRUE(Protocol().ReadData());
    EXPECT_EQ(m_Module.Events().Calls("error").size(), 1u);
    EXPECT_EQ(m_Module.ReadStationData().size(), 1u);
}

double g_dUlvoNowMs = 0.0;
double UlvoNow() { return g_dUlvoNowMs; }

// An instrument that was off for 4 s numbers its points anew: the numbers
// cannot tell what was lost, the time can - at 10 Hz the 40 places less the
// 5 points it measured since it came back are gaps before them.
TEST_F(UlvoDetectorProtocolTest, ARestartAfterAnOutageLeavesTheOutagesPlacesAsGaps) {
    Common().m_dRate = 10.0;
    Detector().m_pNowMs = UlvoNow;
    g_dUlvoNowMs = 1000.0;
    Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(0x0400, {0.001f, 0.002f, 0.003f, 0.004f, 0.005f});
    ASSERT_TRUE(Protocol().ReadData());
    g_dUlvoNowMs = 5000.0;
    Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(0x0000, {0.006f, 0.007f, 0.008f, 0.009f, 0.010f});
    ASSERT_TRUE(Protocol().ReadData());
    const std::vector<double> data = m_Module.ReadStationData();
    ASSERT_EQ(data.size(), 5u + 35u + 5u);
    for (size_t i = 5; i < 40; ++i) EXPECT_TRUE(std::isnan(data[i])) << i;
    EXPECT_NEAR(data[40], 6.0, 1e-4);
    EXPECT_EQ(Detector().m_nLostPoints.load(), 35u);
    const auto errors = m_Module.Events().Calls("error");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].b, ULVO_LOSS_SEQUENCE_RESTART);
    EXPECT_NE(errors[1].text.find(L"35 data points were lost while the instrument was off"), std::wstring::npos);
}

// An instrument restarted in the run on its power-on rate (5 Hz, one point
// a data poll) that has not taken the method's 10 Hz yet: its points are not
// the run's. The time places gaps for them at the method's rate, told when
// the stretch begins and when the method's points come again.
TEST_F(UlvoDetectorProtocolTest, PointsAtAnotherRateThanTheMethodsAreGapsAtTheirTime) {
    Common().m_dRate = 10.0;
    Detector().m_pNowMs = UlvoNow;
    ASSERT_TRUE(Detector().Start(CONTROL_RUN_START));
    UlvoStatusFields f;
    // Two polls per data read: the status of the first says the rate.
    auto block = [&](double ms, int rate, WORD sequence, std::vector<float> points) {
        f.rate = rate;
        Peer().replies[ULVO_CMD_STATUS] = UlvoStatusReply(60, f);
        Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(sequence, points);
        g_dUlvoNowMs = ms;
        ASSERT_EQ(Poll(), 2);
        ASSERT_EQ(Poll(), 2);
    };
    block(1000, 10, 0x0100, {0.001f, 0.002f});
    for (int i = 0; i < 5; ++i) block(1200 + 200 * i, 5, static_cast<WORD>(i), {0.5f});
    block(2200, 10, 5, {0.003f, 0.004f});
    std::vector<double> data = m_Module.ReadStationData();
    ASSERT_FALSE(data.empty());
    ASSERT_TRUE(std::isnan(data.front())) << "the run's start mark";
    data.erase(data.begin());
    ASSERT_EQ(data.size(), 2u + 10u + 2u);
    for (size_t i = 2; i < 12; ++i) EXPECT_TRUE(std::isnan(data[i])) << i;
    EXPECT_NEAR(data[12], 3.0, 1e-4);
    EXPECT_EQ(Detector().m_nLostPoints.load(), 10u);
    const auto errors = m_Module.Events().Calls("error");
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].b, ULVO_LOSS_SEQUENCE_RESTART);
    EXPECT_NE(errors[1].text.find(L"measures at 5 Hz, not at the method's 10 Hz"), std::wstring::npos);
    EXPECT_NE(errors[2].text.find(L"10 data points were not measured as the method says"), std::wstring::npos);
}

// The poll brings two points every 200 ms at 10 Hz: the outage is counted in
// points, not in blocks. 12.3 s without an answer, and the instrument back
// with the 20 points it measured since: 103 places lost before them
// (counted in blocks of the poll's pace, 41).
TEST_F(UlvoDetectorProtocolTest, ARestartsOutageIsCountedInPointsNotInBlocks) {
    Common().m_dRate = 10.0;
    Detector().m_pNowMs = UlvoNow;
    WORD sequence = 0x0400;
    for (int i = 0; i <= 10; ++i) {
        g_dUlvoNowMs = 1000.0 + 200.0 * i;
        Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(sequence, {0.001f, 0.002f});
        sequence = static_cast<WORD>(sequence + 2);
        ASSERT_TRUE(Protocol().ReadData());
    }
    g_dUlvoNowMs = 3000.0 + 12300.0;
    Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(0x0000, std::vector<float>(20, 0.007f));
    ASSERT_TRUE(Protocol().ReadData());
    const std::vector<double> data = m_Module.ReadStationData();
    ASSERT_EQ(data.size(), 22u + 103u + 20u);
    EXPECT_FALSE(std::isnan(data[21]));
    EXPECT_TRUE(std::isnan(data[22 + 102]));
    EXPECT_NEAR(data[22 + 103], 7.0, 1e-4) << "the first point after the outage";
    EXPECT_EQ(Detector().m_nLostPoints.load(), 103u);
}

// The detector connected again: its operating seconds against the host's
// clock since the last status (behind or ahead: another power-on), and the
// rate it measures at against the method's.
struct UlvoRestartProbe : CUlvo_Detector {
    using CUlvo_Detector::CheckInstrumentRestart;
};

TEST_F(UlvoDetectorProtocolTest, ARestartIsToldByItsSecondsAndItsRate) {
    Common().m_dRate = 20.0;
    Detector().m_pNowMs = UlvoNow;
    struct Case {
        const char* what;
        unsigned seconds;
        int rate;
        bool running;
        long verdict;
    };
    const Case cases[] = {
        {"seconds with the host's clock, the method's rate", 5030, 20, true, CSubDevice::INSTRUMENT_KEPT_STATE},
        {"seconds ahead", 8630, 20, true, CSubDevice::INSTRUMENT_RESTARTED},
        {"seconds behind", 5003, 20, true, CSubDevice::INSTRUMENT_RESTARTED},
        {"another rate in a run", 5030, 10, true, CSubDevice::INSTRUMENT_RESTARTED},
        {"another rate outside a run may be the operator's", 5030, 10, false,
         CSubDevice::INSTRUMENT_RESTART_UNKNOWN},
        {"seconds behind outside a run", 5003, 20, false, CSubDevice::INSTRUMENT_RESTARTED},
        {"not measuring yet", 5030, 0, true, CSubDevice::INSTRUMENT_KEPT_STATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.running) { ASSERT_TRUE(Detector().Start(CONTROL_RUN_START)); }
        UlvoStatusFields f;
        f.rate = 20;
        f.deviceTime = 5000;
        Peer().replies[ULVO_CMD_STATUS] = UlvoStatusReply(60, f);
        g_dUlvoNowMs = 1000.0;
        ASSERT_EQ(Poll(), 2);
        f.rate = c.rate;
        f.deviceTime = c.seconds;
        Peer().replies[ULVO_CMD_STATUS] = UlvoStatusReply(60, f);
        g_dUlvoNowMs = 31000.0;
        EXPECT_EQ((Detector().*(&UlvoRestartProbe::CheckInstrumentRestart))(), c.verdict);
        if (c.running) { ASSERT_TRUE(Detector().Start(CONTROL_RUN_END)); }
    }
}

// In a run, a numbering that started over, or points at another rate than
// the method's, is a restart whatever the reconnection judged: the method
// and the run are owed again.
TEST_F(UlvoDetectorProtocolTest, ANumberingThatStartsOverInARunOwesTheRunAgain) {
    Common().m_dRate = 10.0;
    Detector().m_pNowMs = UlvoNow;
    g_dUlvoNowMs = 1000.0;
    Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(0x0100, {0.001f});
    ASSERT_TRUE(Protocol().ReadData());
    g_dUlvoNowMs = 1200.0;
    Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(0x0000, {0.002f});
    ASSERT_TRUE(Protocol().ReadData());
    EXPECT_FALSE(Detector().IsRestoreOwed()) << "outside a run";
    ASSERT_TRUE(Detector().Start(CONTROL_RUN_START));
    g_dUlvoNowMs = 1400.0;
    Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(0x0001, {0.003f, 0.004f});
    ASSERT_TRUE(Protocol().ReadData());
    EXPECT_FALSE(Detector().IsRestoreOwed());
    g_dUlvoNowMs = 1600.0;
    Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(0x0000, {0.005f});
    ASSERT_TRUE(Protocol().ReadData());
    EXPECT_TRUE(Detector().IsRestoreOwed());
    ASSERT_TRUE(Detector().Start(CONTROL_RUN_END));
}

TEST_F(UlvoDetectorProtocolTest, NumbersGoingBackAreARestartNotAGap) {
    Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(0x0100, {0.001f});
    ASSERT_TRUE(Protocol().ReadData());
    Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(0x0000, {0.002f});
    ASSERT_TRUE(Protocol().ReadData());
    EXPECT_EQ(m_Module.ReadStationData().size(), 2u);
    const auto errors = m_Module.Events().Calls("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].b, ULVO_LOSS_SEQUENCE_RESTART);
}

// The instrument's numbers alone never make a gap longer than the time that
// passed: blocks read back to back whose numbers jump by the most a gap may
// hold (0x7FFF), or by 1,000 at 10 Hz, are restarts - counted, told, and
// not filled - so a peer that jumps on every block adds only its readings.
TEST_F(UlvoDetectorProtocolTest, AJumpLongerThanTheTimeThatPassedIsARestartNotAGap) {
    Common().m_dRate = 10.0;
    for (WORD jump : {WORD(0x7FFF), WORD(1000)}) {
        SCOPED_TRACE(jump);
        WORD sequence = 0;
        for (int block = 0; block < 4; ++block) {
            Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(sequence, {0.001f, 0.002f});
            ASSERT_TRUE(Protocol().ReadData());
            sequence = static_cast<WORD>(sequence + 2 + jump);
        }
    }
    const std::vector<double> data = m_Module.ReadStationData();
    EXPECT_EQ(data.size(), 16u) << "only the readings, no gap points";
    for (double v : data) EXPECT_FALSE(std::isnan(v));
    EXPECT_EQ(Detector().m_nLostPoints.load(), 0u);
    // Three jumps per run of blocks, and the first block of the second run.
    EXPECT_EQ(Detector().m_nSequenceRestarts.load(), 7u);
    const auto errors = m_Module.Events().Calls("error");
    ASSERT_EQ(errors.size(), 7u);
    for (const auto& e : errors) EXPECT_EQ(e.b, ULVO_LOSS_SEQUENCE_RESTART);
}

// An instrument that sends its points ten times faster than the method's
// 10 Hz (20 points every 200 ms, numbered on): the run holds no more places
// than the time at 10 Hz and the margin, the rest is dropped, counted as
// lost and told when it begins and, with its count, when the points keep
// the rate again.
TEST_F(UlvoDetectorProtocolTest, PointsFasterThanTheMethodsRateAreDroppedAndTold) {
    Common().m_dRate = 10.0;
    Detector().m_pNowMs = UlvoNow;
    WORD sequence = 0;
    for (int i = 0; i < 33; ++i) {
        const size_t points = i < 30 ? 20 : 1;
        g_dUlvoNowMs = 1000.0 + 200.0 * i;
        Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(sequence, std::vector<float>(points, 0.001f));
        sequence = static_cast<WORD>(sequence + points);
        ASSERT_TRUE(Protocol().ReadData());
    }
    const std::vector<double> data = m_Module.ReadStationData();
    for (double v : data) EXPECT_FALSE(std::isnan(v));
    // The first block was the backlog; 6.4 s at 10 Hz since, and the margin
    // of 2 s and a block.
    EXPECT_LE(data.size(), 20u + 64u + 20u + 200u);
    EXPECT_GE(data.size(), 20u + 60u);
    const unsigned long long dropped = 603u - data.size();
    EXPECT_EQ(Detector().m_nLostPoints.load(), dropped);
    const auto errors = m_Module.Events().Calls("error");
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& e : errors) EXPECT_EQ(e.b, ULVO_LOSS_BEYOND_TIME);
    EXPECT_NE(errors[0].text.find(L"more data points than the time holds at the method's 10 Hz"), std::wstring::npos);
    EXPECT_NE(errors[1].text.find(std::to_wstring(dropped) + L" data points beyond the time were dropped"),
              std::wstring::npos)
        << std::string(errors[1].text.begin(), errors[1].text.end());
}

// The same instrument never keeping the rate through a run: the points
// dropped in the run (not those before its start) are told at its end.
TEST_F(UlvoDetectorProtocolTest, PointsStillTooFastAtTheRunsEndAreToldThen) {
    Common().m_dRate = 10.0;
    Detector().m_pNowMs = UlvoNow;
    WORD sequence = 0;
    auto blocks = [&](int from, int to, size_t points) {
        for (int i = from; i < to; ++i) {
            g_dUlvoNowMs = 1000.0 + 200.0 * i;
            Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(sequence, std::vector<float>(points, 0.001f));
            sequence = static_cast<WORD>(sequence + points);
            ASSERT_TRUE(Protocol().ReadData());
        }
    };
    blocks(0, 20, 20);
    const unsigned long long before = Detector().m_nLostPoints.load();
    ASSERT_GT(before, 0u) << "the margin is spent before the run";
    ASSERT_TRUE(Detector().Start(CONTROL_RUN_START));
    blocks(20, 30, 20);
    ASSERT_TRUE(Detector().Start(CONTROL_RUN_END));
    const unsigned long long inRun = Detector().m_nLostPoints.load() - before;
    const auto errors = m_Module.Events().Calls("error");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].b, ULVO_LOSS_BEYOND_TIME);
    EXPECT_NE(errors[1].text.find(L"The run ends while the instrument still sends more data points than the time "
                                  L"holds; " +
                                  std::to_wstring(inRun) + L" data points beyond the time were dropped in the run."),
              std::wstring::npos)
        << std::string(errors[1].text.begin(), errors[1].text.end());
}

// A stretch that ends right after the run started dropped nothing in the
// run: its end is told, but not under the code the station counts as a loss.
TEST_F(UlvoDetectorProtocolTest, AStretchThatDroppedNothingInTheRunIsNoLossOfIt) {
    Common().m_dRate = 10.0;
    Detector().m_pNowMs = UlvoNow;
    WORD sequence = 0;
    for (int i = 0; i < 21; ++i) {
        if (i == 20) {
            ASSERT_TRUE(Detector().Start(CONTROL_RUN_START));
        }
        const size_t points = i < 20 ? 20 : 1;
        g_dUlvoNowMs = 1000.0 + 200.0 * i;
        Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(sequence, std::vector<float>(points, 0.001f));
        sequence = static_cast<WORD>(sequence + points);
        ASSERT_TRUE(Protocol().ReadData());
    }
    ASSERT_TRUE(Detector().Start(CONTROL_RUN_END));
    const auto errors = m_Module.Events().Calls("error");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].b, ULVO_LOSS_BEYOND_TIME);
    EXPECT_EQ(errors[1].b, ULVO_LOSS_SEQUENCE_GAP);
    EXPECT_NE(errors[1].text.find(L"keep the method's rate again; 0 data points"), std::wstring::npos)
        << std::string(errors[1].text.begin(), errors[1].text.end());
}

// ---- identification ---------------------------------------------------------------------------

// A failed identification or hardware read puts the identity back to its
// defaults, but the detector records stay: they are the configuration the
// station saved and bound, and a transient failure must not cut them.
TEST_F(UlvoDetectorProtocolTest, AFailedIdentificationKeepsTheDetectorRecords) {
    const Bytes ident = UlvoIdentPayload("Ulvo UV", "QX9", "SN-9", 205, 2019, 5, 17);
    struct Case {
        const char* name;
        bool identified;  // identification answered, the hardware record refused
    } cases[] = {{"identification refused", false}, {"hardware refused", true}};
    for (const Case& c : cases) {
        Peer().replies.erase(ULVO_CMD_IDENTIFICATION);
        if (c.identified) {
            Peer().replies[ULVO_CMD_IDENTIFICATION] = ident;
            Peer().replies[ULVO_CMD_READ_USPEC] = UlvoSpecPayload("user");
        }
        m_Module.RO()->m_Ulvo_DetectorConfig.resize(4);
        m_Module.RO()->SetDevName(L"Stale");
        m_Module.State2()->SetState(8);
        EXPECT_EQ(Protocol().RefreshIdentification(true), c.identified) << c.name;
        EXPECT_EQ(m_Module.RO()->m_Ulvo_DetectorConfig.size(), 4u) << c.name;
        EXPECT_STREQ(m_Module.RO()->GetDevName().GetString(), L"Corvel") << c.name;
        EXPECT_EQ(m_Module.State2()->GetState(), 0) << c.name;
    }
}

// ---- the poll's pacing ------------------------------------------------------------------------

TEST_F(UlvoDetectorProtocolTest, DataEverySecondPollAndThePendingAutozeroOnce) {
    Detector().m_bAutozeroPending = true;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Poll(), 2);
    EXPECT_EQ(Count(ULVO_CMD_STATUS), 4);
    EXPECT_EQ(Count(ULVO_CMD_DATA_BLOCK), 2);
    EXPECT_EQ(Count(ULVO_CMD_AUTOZERO), 1);
    EXPECT_EQ(Peer().Codes().front(), ULVO_CMD_AUTOZERO);
}

TEST_F(UlvoDetectorProtocolTest, WavelengthProgramIsFollowedDuringARunOnly) {
    CWLTable& table = Common().m_WLTable;
    table.SetCount(1);
    table.GetRow(0).m_dTime = 0.0;
    table.GetRow(0).m_dWavelength = 320.0;
    m_Module.State2()->SetMethodSent(true);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Poll(), 2);
    EXPECT_EQ(Count(ULVO_CMD_SET_WAVELENGTH), 0) << "no run";

    ASSERT_TRUE(Detector().Start(CONTROL_RUN_START));
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Poll(), 2);
    // One poll in four: counter 5.
    const auto sent = Payloads(ULVO_CMD_SET_WAVELENGTH);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Bytes{0x01, 0x40}));

    // The instrument is there already: nothing is sent.
    UlvoStatusFields f;
    f.wavelength = 320;
    Peer().replies[ULVO_CMD_STATUS] = UlvoStatusReply(60, f);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Poll(), 2);
    EXPECT_EQ(Count(ULVO_CMD_SET_WAVELENGTH), 1);

    // The run's end returns to the method's base wavelength.
    ASSERT_TRUE(Detector().Start(CONTROL_RUN_END));
    const auto back = Payloads(ULVO_CMD_SET_WAVELENGTH);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1], (Bytes{0x00, 0xFE}));
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Poll(), 2);
    EXPECT_EQ(Count(ULVO_CMD_SET_WAVELENGTH), 2);
}

// ---- method transfer ----------------------------------------------------------------------------

class UlvoDetectorMethodTransferTest : public UlvoDetectorProtocolTest {
protected:
    UlvoDetectorMethodTransferTest() {
        for (WORD code : {ULVO_CMD_ITEM_DETECTOR, ULVO_CMD_ITEM_LAMPS, ULVO_CMD_ITEM_DISPLAY, ULVO_CMD_ITEM_FANS,
                          ULVO_CMD_ITEM_ANALOG, ULVO_CMD_ITEM_INOUT}) {
            Bytes item(static_cast<size_t>(CUlvo_DetectorProtocol::ItemLength(code)), 0);
            CUlvo_DetectorProtocol::EncodeItem(code, Common(), 117, true, item.data());
            Peer().replies[code] = item;
            Peer().replies[static_cast<WORD>(code + 1)] = {};
        }
        Peer().replies[ULVO_CMD_READ_LAMPS] = {1, 1};
        Peer().replies[ULVO_CMD_READ_WAVELENGTH] = {0x01, 0x2C};
    }
    bool Send() { return Protocol().WriteMethodToInstrument(true, Detector().m_pMethod); }
};

TEST_F(UlvoDetectorMethodTransferTest, KeepAndOffLampsWithUnchangedLampSettings) {
    Common().m_nPriLamp = CUlvoCommonDetectorMethod::LAMP_KEEP;
    Common().m_nSecLamp = CUlvoCommonDetectorMethod::LAMP_OFF;
    ASSERT_TRUE(Send());
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x0120, 0x0102, 0x0101, 0x0105, 0x0107, 0x0109, 0x010D, 0x0123,
                                                 0x0120, 0x0121}));
    EXPECT_EQ(Payloads(ULVO_CMD_SET_LAMPS).back(), (Bytes{1, 0}));  // D2 stays on, W goes off
}

// A detector that restarted shows its power-on lamps, dark: a restore gives
// a lamp the method keeps back as the run had it, as this station last asked
// it (a switch at the monitor, or the lamp a method write found lit). A
// method the station sends keeps what the detector shows.
TEST_F(UlvoDetectorMethodTransferTest, ARestoreGivesTheLampsBackAsTheRunHadThem) {
    struct Case {
        const char* what;
        int monitor;  // the monitor's switch before the loss (bit 0 D2, bit 1 W); -1 none
        bool restore;  // a restore, not a station's send
        std::vector<Bytes> lampsSet;
    };
    const Case cases[] = {
        {"restored after the run had its D2 lamp lit", -1, true, {{1, 0}}},
        {"restored after the monitor lit both", 3, true, {{1, 1}}},
        {"restored after the monitor switched both off", 0, true, {}},
        {"sent by the station", -1, false, {}},
    };
    Common().m_nPriLamp = CUlvoCommonDetectorMethod::LAMP_KEEP;
    Common().m_nSecLamp = CUlvoCommonDetectorMethod::LAMP_KEEP;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Peer().replies[ULVO_CMD_READ_LAMPS] = {1, 0};
        ASSERT_TRUE(Detector().SendMethod(nullptr, true));
        if (c.monitor >= 0) { ASSERT_TRUE(Protocol().SetLamps((c.monitor & 1) != 0, (c.monitor & 2) != 0)); }
        // The detector is back on its power-on state, its lamps dark.
        Peer().replies[ULVO_CMD_READ_LAMPS] = {0, 0};
        Peer().seen.clear();
        if (c.restore) {
            Detector().NoteStateNotDelivered();
            const CSubDevice::Restored done = Detector().RestoreStateOnInstrument();
            ASSERT_TRUE(done.methodSent);
            EXPECT_TRUE(done.methodOk);
        } else {
            ASSERT_TRUE(Detector().SendMethod(nullptr, true));
        }
        EXPECT_EQ(Payloads(ULVO_CMD_SET_LAMPS), c.lampsSet);
    }
}

// A restore in a run follows a power-on, so the first block after it shows
// the numbering started over: that owes nothing (a second method write would
// restart the detector's time base and empty its buffer once more). A sign
// after it, or after a block that showed none, is a restart of its own.
TEST_F(UlvoDetectorMethodTransferTest, TheFirstBlockAfterARestoreOwesNothing) {
    Common().m_dRate = 10.0;
    Detector().m_pNowMs = UlvoNow;
    constexpr WORD kOn = 0xFFFF;  // the numbering the detector had
    struct Case {
        const char* what;
        std::vector<WORD> after;  // the first numbers of the blocks after the restore
        bool owed;
    };
    const Case cases[] = {
        {"its power-on's numbering", {0x0000}, false},
        {"counting on from it", {0x0000, 0x0002}, false},
        {"starting over twice", {0x0000, 0x0000}, true},
        {"on the old numbering, then starting over", {kOn, 0x0000}, true},
    };
    WORD expected = 0x0100;
    auto block = [&](WORD first) {
        g_dUlvoNowMs += 200.0;
        Peer().replies[ULVO_CMD_DATA_BLOCK] = UlvoDataReply(first, {0.002f, 0.003f});
        ASSERT_TRUE(Protocol().ReadData());
        expected = static_cast<WORD>(first + 2);
    };
    ASSERT_TRUE(Detector().SendMethod(nullptr, true));
    ASSERT_TRUE(Detector().Start(CONTROL_RUN_START));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        block(expected);
        Detector().NoteStateNotDelivered();
        ASSERT_TRUE(Detector().RestoreStateOnInstrument().methodSent);
        ASSERT_FALSE(Detector().IsRestoreOwed());
        for (const WORD first : c.after) block(first == kOn ? expected : first);
        EXPECT_EQ(Detector().IsRestoreOwed(), c.owed);
        if (c.owed) { ASSERT_TRUE(Detector().RetryStateOnInstrument().methodOk); }
    }
    ASSERT_TRUE(Detector().Start(CONTROL_RUN_END));
}

TEST_F(UlvoDetectorMethodTransferTest, ChangedLampSettingsAreWrittenWithTheLampsOff) {
    Common().m_nLampsPreheatTime = 30;
    Peer().replies[ULVO_CMD_READ_LAMPS] = {0, 0};
    ASSERT_TRUE(Send());
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x0120, 0x0102, 0x0121, 0x0101, 0x0105, 0x0107, 0x0109, 0x010D,
                                                 0x0123, 0x0120, 0x0103, 0x0120}));
    EXPECT_EQ(Payloads(ULVO_CMD_SET_LAMPS).front(), (Bytes{0, 0}));
    EXPECT_EQ(Payloads(static_cast<WORD>(ULVO_CMD_ITEM_LAMPS + 1)).front()[1], 30);
}

TEST_F(UlvoDetectorMethodTransferTest, UnreadableLampsSwitchThemOffAndFail) {
    Peer().faults[ULVO_CMD_READ_LAMPS] = UlvoPeer::Fault::Refuse;
    EXPECT_FALSE(Send());
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x0120, 0x0121}));
    EXPECT_EQ(Payloads(ULVO_CMD_SET_LAMPS).front(), (Bytes{0, 0}));
}

TEST_F(UlvoDetectorMethodTransferTest, AFailedItemStopsTheChain) {
    Peer().faults[static_cast<WORD>(ULVO_CMD_ITEM_FANS + 1)] = UlvoPeer::Fault::Refuse;
    EXPECT_FALSE(Send());
    EXPECT_EQ(Count(static_cast<WORD>(ULVO_CMD_ITEM_ANALOG + 1)), 0);
    EXPECT_EQ(Count(ULVO_CMD_SET_WAVELENGTH), 0);
}

TEST_F(UlvoDetectorMethodTransferTest, FirmwareAndLeakSensorDecideTheirBytes) {
    const struct {
        LPCTSTR firmware;
        bool leakSensor;
        BYTE autozeroByte, leakByte;
    } cases[] = {{L"1.09", true, 0, 2}, {L"1.10", true, 1, 2}, {L"1.10", false, 1, 0}};
    Common().m_bWlChgAutozero = true;
    Common().m_nLeakMode = 2;
    for (const auto& c : cases) {
        Peer().seen.clear();
        m_Module.RO()->SetFW(c.firmware);
        m_Module.RO()->m_HWConfig.IsLeakSensor = c.leakSensor;
        ASSERT_TRUE(Send()) << c.firmware;
        EXPECT_EQ(Payloads(static_cast<WORD>(ULVO_CMD_ITEM_DETECTOR + 1)).front()[4], c.autozeroByte) << c.firmware;
        EXPECT_EQ(Payloads(static_cast<WORD>(ULVO_CMD_ITEM_INOUT + 1)).front()[1], c.leakByte) << c.firmware;
    }
}

TEST_F(UlvoDetectorMethodTransferTest, ReadMethodTakesEveryItemAndTheWavelength) {
    CUlvoCommonDetectorMethod sent(Common());
    sent.m_dTimeConst = 2.0;
    sent.m_dRate = 20.0;
    sent.m_nThresholdA = -50;
    sent.m_nLampUse = 2;
    sent.m_nBrightness = 5;
    sent.m_dFanVoltage = 13.5;
    sent.m_dIlluminatorTemper = 42.5;
    sent.m_nAOffset = 700;
    sent.m_nDOutCfg = 9;
    sent.m_bWlChgAutozero = true;
    for (WORD code : {ULVO_CMD_ITEM_DETECTOR, ULVO_CMD_ITEM_LAMPS, ULVO_CMD_ITEM_DISPLAY, ULVO_CMD_ITEM_FANS,
                      ULVO_CMD_ITEM_ANALOG, ULVO_CMD_ITEM_INOUT}) {
        Bytes item(static_cast<size_t>(CUlvo_DetectorProtocol::ItemLength(code)), 0);
        CUlvo_DetectorProtocol::EncodeItem(code, sent, 110, true, item.data());
        Peer().replies[code] = item;
    }
    for (LPCTSTR firmware : {L"1.09", L"1.10"}) {
        m_Module.RO()->SetFW(firmware);
        Common().SetDefault();
        ASSERT_TRUE(Protocol().ReadMethodFromInstrument(true, Detector().m_pMethod));
        EXPECT_EQ(Detector().GetSpecificMethod()->m_dWavelength, 300.0);
        CUlvoCommonDetectorMethod expected(sent);
        expected.m_bWlChgAutozero = std::wstring(firmware) == L"1.10";
        expected.m_WLTable = Common().m_WLTable;
        EXPECT_TRUE(Common() == expected) << firmware;
        EXPECT_EQ(Common().m_bWlChgAutozero, expected.m_bWlChgAutozero) << firmware;
    }
    // A failure stops the reading.
    Peer().seen.clear();
    Peer().faults[ULVO_CMD_ITEM_DISPLAY] = UlvoPeer::Fault::Silent;
    EXPECT_FALSE(Protocol().ReadMethodFromInstrument(true, Detector().m_pMethod));
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x0100, 0x0102, 0x0104}));
}

TEST_F(UlvoDetectorProtocolTest, WaitForLampsOffGivesUpAfterFiveSeconds) {
    Peer().replies[ULVO_CMD_READ_LAMPS] = {1, 0};
    const DWORD start = GetTickCount();
    EXPECT_FALSE(Protocol().WaitForLampsOff());
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 5000u);
    EXPECT_LT(elapsed, 6500u);
    EXPECT_GE(Count(ULVO_CMD_READ_LAMPS), 19);
    EXPECT_LE(Count(ULVO_CMD_READ_LAMPS), 22);

    Peer().replies[ULVO_CMD_READ_LAMPS] = {0, 0};
    EXPECT_TRUE(Protocol().WaitForLampsOff());
}

}  // namespace
