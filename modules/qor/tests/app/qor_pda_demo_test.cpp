// The demo instrument's spectra into the Qor PDA's buffer: one place per
// sample period since the last poll, so that each spectrum keeps its sample
// time, only while the instrument measures and has spectra, and a long stall
// caught up over several polls without losing a place.
#include <vector>

#include <gtest/gtest.h>

#include "QorClassIds.h"
#include "QorTexts.h"
#include "Qor_PDADetectorProtocol.h"
#include "Qor_PDADetectorState.h"
#include "SubDevice.h"
#include "qor_model_link.h"

namespace {

// A PDA that keeps each spectrum it is given.
class DemoRecordingPda : public CPBPDADetectorSubDevice {
public:
    const GUID* GetCLSID() const override { return &QOR_CLSID_PDADETECTOR; }
    bool IsActive() override { return true; }
    bool WriteData(int count, const double* values) override {
        m_Spectra.emplace_back(values, values + count);
        return true;
    }
    std::vector<std::vector<double>> m_Spectra;
};

TEST(QorPdaDemo, PlacesDueAtTheSampleRate) {
    const struct {
        double next, now;
        int rate, due;
        double nextAfter;
    } cases[] = {
        {-1.0, 1000.0, 5, 1, 1200.0},     // a stopped clock starts now with one place
        {1200.0, 1199.0, 5, 0, 1200.0},   // not yet due
        {1200.0, 2000.0, 5, 5, 2200.0},   // 1200, 1400, ..., 2000
        {0.0, 999.0, 20, 20, 1000.0},
        {0.0, 999.0, 1, 1, 1000.0},
        {0.0, 1500.0, 0, 2, 2000.0},      // no rate counts as 1 Hz
        {0.0, 60000.0, 20, CQor_PDADetectorProtocol::kMaxDemoPlacesPerPoll, 5000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        double next = c.next;
        EXPECT_EQ(CQor_PDADetectorProtocol::DueDemoPlaces(next, c.now, c.rate), c.due);
        EXPECT_DOUBLE_EQ(next, c.nextAfter);
    }
}

class QorPdaDemoTest : public ::testing::Test {
protected:
    QorPdaDemoTest() {
        m_Record.m_Stream.SetPdaRange(290, 310);
        m_Record.m_Stream.SetSampleRate(5);
        m_Record.m_nState = QOR_STATE_MEASURING;
    }
    // One demo poll at `nowMs`, as the PDA's poll runs it.
    int DemoPoll(double nowMs) {
        CQor_PDADetectorProtocol::Poll(m_Record, m_State, true);
        return CQor_PDADetectorProtocol::WriteDemoSpectra(m_Record, m_Pda, m_dNext, nowMs);
    }

    qor_test::QorTestDevice m_Device;
    CQorDeviceRecord& m_Record = m_Device.m_Record;
    CQor_PDADetectorState m_State;
    DemoRecordingPda m_Pda;
    double m_dNext = -1.0;
};

TEST_F(QorPdaDemoTest, EachSamplePeriodGetsOneSpectrumOverTheRange) {
    EXPECT_EQ(DemoPoll(10000.0), 1);
    EXPECT_EQ(DemoPoll(10500.0), 2);   // 10200, 10400
    EXPECT_EQ(DemoPoll(11000.0), 3);   // 10600, 10800, 11000
    ASSERT_EQ(m_Pda.m_Spectra.size(), 6u);
    for (const auto& spectrum : m_Pda.m_Spectra) {
        ASSERT_EQ(spectrum.size(), 21u);
        // The band's top at 300 nm and its flanks at 290 and 310 nm
        // (100 exp(-0.1)), each plus at most 0.9 of noise.
        EXPECT_GE(spectrum[10], 100.0);
        EXPECT_LE(spectrum[10], 100.9);
        for (double flank : {spectrum.front(), spectrum.back()}) {
            EXPECT_GE(flank, 90.48);
            EXPECT_LE(flank, 91.39);
        }
    }
}

TEST_F(QorPdaDemoTest, NothingWhileIdleOrWithoutSpectraAndTheClockStartsAfresh) {
    EXPECT_EQ(DemoPoll(0.0), 1);
    m_Record.m_nState = QOR_STATE_IDLE;
    EXPECT_EQ(DemoPoll(5000.0), 0);
    EXPECT_LT(m_dNext, 0.0);
    m_Record.m_nState = QOR_STATE_MEASURING;
    m_Record.m_bFix = true;  // fixed wavelengths: no spectra
    EXPECT_EQ(DemoPoll(6000.0), 0);
    m_Record.m_bFix = false;
    // The idle time left no backlog: one place now.
    EXPECT_EQ(DemoPoll(9000.0), 1);
    EXPECT_EQ(m_Pda.m_Spectra.size(), 2u);
}

TEST_F(QorPdaDemoTest, ALongStallIsCaughtUpOverSeveralPolls) {
    m_Record.m_Stream.SetSampleRate(20);
    EXPECT_EQ(DemoPoll(0.0), 1);
    // 10 s late: 200 places, a hundred per poll, none lost.
    EXPECT_EQ(DemoPoll(10000.0), CQor_PDADetectorProtocol::kMaxDemoPlacesPerPoll);
    EXPECT_EQ(DemoPoll(10000.0), 100);
    EXPECT_EQ(DemoPoll(10000.0), 0);
    EXPECT_EQ(m_Pda.m_Spectra.size(), 201u);
}

}  // namespace
