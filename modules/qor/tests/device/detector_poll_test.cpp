// The Qor Detector poll against the simulated instrument, with the test's
// clock: the status command or the stream's own status, the readiness and
// error number in the state, one report per new error, the restart of a
// stalled stream, the autozero retry countdown and the line rate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QorTexts.h"
#include "Qor_DetectorProtocol.h"
#include "Qor_DetectorState.h"
#include "kvo/sdk/messages.h"
#include "qor_model_link.h"

namespace {

using qor_test::ModelLinkProtocol;
using qor_test::QorTestDevice;

class QorDetectorPollTest : public ::testing::Test {
protected:
    long poll(double at) { return CQor_DetectorProtocol::Poll(commands, &device, device.m_Record, state, now = at); }
    std::vector<kvo::sdk::RuntimeMessage> reports() const {
        std::vector<kvo::sdk::RuntimeMessage> found;
        for (const auto& m : capture.messages())
            if (m.kind == kvo::sdk::MessageKind::DeviceError) found.push_back(m);
        return found;
    }
    size_t sentCount(const std::string& request) const {
        size_t n = 0;
        for (const std::string& s : commands.m_Sent) n += s == request;
        return n;
    }

    kvo::sdk::MessageCapture capture;
    QorTestDevice device;
    ModelLinkProtocol commands{&device};
    CQor_DetectorState state;
    double now = 0;
};

TEST_F(QorDetectorPollTest, NewErrorsAreReportedOnceWithTheirText) {
    commands.m_Model.setState(QOR_STATE_MEASURING);
    commands.m_Model.setErrorMask((1ull << 3) | (1ull << 36));
    ASSERT_EQ(poll(1000), 2);
    EXPECT_EQ(state.GetErrorNumber(), 36);
    EXPECT_EQ(state.GetDeviceState(), QOR_STATE_MEASURING);
    EXPECT_FALSE(state.IsReady());  // bit 36 is an error
    ASSERT_EQ(poll(1100), 2);
    auto found = reports();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].code, 36);
    EXPECT_EQ(found[0].severity, 0);
    EXPECT_EQ(found[0].text, std::wstring(GetErrorText(36, true)));
    // A warning alone leaves the instrument ready; it is reported too.
    commands.m_Model.setErrorMask(1ull << 40);
    poll(1200);
    EXPECT_TRUE(state.IsReady());
    found = reports();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].severity, 5);
    // No error: -1, and nothing reported.
    commands.m_Model.setErrorMask(0);
    poll(1300);
    EXPECT_EQ(state.GetErrorNumber(), -1);
    EXPECT_EQ(reports().size(), 2u);
}

TEST_F(QorDetectorPollTest, OlderInstrumentsReportTheBitPlusOne) {
    QorTestDevice older;
    older.m_Record.m_bSeries18 = false;
    ModelLinkProtocol link(&older, kvo::sim::qor::olderTwoChannel());
    link.m_Model.setState(QOR_STATE_MEASURING);
    link.m_Model.setErrorMask(1u << 4);
    ASSERT_EQ(CQor_DetectorProtocol::Poll(link, &older, older.m_Record, state, 100), 2);
    const auto found = reports();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].code, 5);
    EXPECT_EQ(link.LastSent(), "#SXr\n");
}

TEST_F(QorDetectorPollTest, AFailedStatusReadLeavesTheStateAlone) {
    commands.m_Model.setState(QOR_STATE_MEASURING);
    poll(100);
    commands.m_bInstrumentError = true;
    EXPECT_EQ(poll(200), 1);
    EXPECT_EQ(state.GetDeviceState(), QOR_STATE_MEASURING);
}

TEST_F(QorDetectorPollTest, WhileSpectraStreamTheStreamsStatusStandsAndEveryTenthPollSaysHello) {
    device.m_Record.m_bPdaEnabled = true;
    device.m_Record.m_nState = QOR_STATE_CONT_SCAN;
    for (int i = 0; i < 21; ++i) {
        device.m_Record.m_dLastLineTime = 1000.0 + 100 * i;
        ASSERT_EQ(poll(1000.0 + 100 * i + 50), 2);
    }
    EXPECT_EQ(sentCount("#SYr0\n"), 0u);
    EXPECT_EQ(sentCount("#HCw\n"), 3u);  // polls 0, 10 and 20
    EXPECT_EQ(state.GetDeviceState(), QOR_STATE_CONT_SCAN);
    // A line older than half a second: the status is asked again.
    device.m_Record.m_dLastLineTime = 0;
    poll(5000);
    EXPECT_EQ(commands.LastSent(), "#SYr0\n");
}

TEST_F(QorDetectorPollTest, AStalledStreamIsSwitchedOnAgain) {
    commands.m_Model.setState(QOR_STATE_MEASURING);
    device.m_Record.m_bStreaming = true;
    device.m_Record.m_dLastLineTime = 1000;
    poll(2400);  // 1400 ms: still waiting
    EXPECT_EQ(sentCount("#AXs\n"), 0u);
    poll(2600);
    EXPECT_EQ(sentCount("#AXs\n"), 1u);
    EXPECT_GT(device.m_Record.m_dLastLineTime.load(), 1000.0);
    EXPECT_TRUE(reports().empty());  // no line had come: the stream's first start
    // Lines came, then none: the stall is a loss, told once per restart.
    QorStreamOutput out;
    const std::string line = "ABsA+000100:0B+000100:0C+000100:0D+000100:0\n";
    device.m_Record.m_Stream.Take(reinterpret_cast<const BYTE*>(line.data()), int(line.size()), 2700, out);
    device.m_Record.m_dLastLineTime = 2700;
    poll(3000);
    EXPECT_TRUE(reports().empty());
    poll(4700);
    EXPECT_EQ(sentCount("#AXs\n"), 2u);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].text,
              L"No data line came for 2.0 s; the data stream was switched on again, and what the detector measured "
              L"meanwhile is missing.");
    // Spectra wanted: the spectrum stream is the one restarted.
    device.m_Record.m_bPdaEnabled = true;
    device.m_Record.m_dLastLineTime = 0;
    poll(9000);
    EXPECT_EQ(sentCount("#MSwS1A0I0Q2\n"), 1u);
    // Not set up for streaming: nothing is started.
    device.m_Record.m_bStreaming = false;
    device.m_Record.m_dLastLineTime = 0;
    poll(20000);
    EXPECT_EQ(sentCount("#MSwS1A0I0Q2\n"), 1u);
}

TEST_F(QorDetectorPollTest, TheAutozeroRetryCountsDownThenRetriesUntilItWorks) {
    commands.m_Model.setState(QOR_STATE_MEASURING);
    device.m_Record.m_nAutozeroRetry = 3;
    poll(100);
    poll(200);
    EXPECT_EQ(device.m_Record.m_nAutozeroRetry.load(), 1);
    EXPECT_EQ(sentCount("#ZRw\n"), 0u);
    // The instrument refuses the try (the status comes from the spectrum
    // lines, so the refusal meets the autozero alone): the countdown stays.
    device.m_Record.m_bPdaEnabled = true;
    device.m_Record.m_nState = QOR_STATE_CONT_SCAN;
    device.m_Record.m_dLastLineTime = 250;
    commands.m_bInstrumentError = true;
    poll(300);
    EXPECT_EQ(sentCount("#ZRw\n"), 1u);
    EXPECT_EQ(device.m_Record.m_nAutozeroRetry.load(), 1);
    commands.m_bInstrumentError = false;
    const int before = commands.m_Model.autozeros();
    device.m_Record.m_dLastLineTime = 350;
    poll(400);
    EXPECT_EQ(sentCount("#ZRw\n"), 2u);
    EXPECT_EQ(commands.m_Model.autozeros(), before + 1);
    EXPECT_EQ(device.m_Record.m_nAutozeroRetry.load(), 0);
    device.m_Record.m_bPdaEnabled = false;
    // Outside the measuring states nothing is counted or sent.
    device.m_Record.m_nAutozeroRetry = 2;
    commands.m_Model.setState(QOR_STATE_IDLE);
    poll(500);
    EXPECT_EQ(device.m_Record.m_nAutozeroRetry.load(), 2);
}

TEST_F(QorDetectorPollTest, LineRateOverTheStreamsWrittenLines) {
    commands.m_Model.setState(QOR_STATE_IDLE);
    poll(2100);  // the first measurement: nothing written yet
    EXPECT_EQ(device.m_Record.m_dLineRate.load(), 0.0);
    QorStreamOutput out;
    const std::string line = "ABsA+000100:0\n";
    for (int i = 0; i < 21; ++i)
        device.m_Record.m_Stream.Take(reinterpret_cast<const BYTE*>(line.data()), int(line.size()), 2200, out);
    poll(3000);  // too early to measure again
    EXPECT_EQ(device.m_Record.m_dLineRate.load(), 0.0);
    poll(4200);
    EXPECT_DOUBLE_EQ(device.m_Record.m_dLineRate.load(), 10.0);
}

}  // namespace
