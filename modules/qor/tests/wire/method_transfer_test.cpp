// The Detector's method transfer against the simulated instrument: the
// settings read back in the instrument's order (the first failure ends the
// chain), and the settings sent in their chain, with what the instrument took
// becoming the stream's rate, smoothing, D channel and wavelengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "QorCommonDetectorMethod.h"
#include "QorROConfig.h"
#include "QorTexts.h"
#include "QorTimeConstants.h"
#include "Qor_DetectorProtocol.h"
#include "qor_model_link.h"

namespace {

using qor_test::ModelLinkProtocol;
using qor_test::QorTestDevice;

// Gives each test a fresh series-18 device, a simulated instrument attached to it, and default
// settings. The device is declared before commands because commands keeps working on its address,
// and members are built in declaration order.
class QorMethodTransfer : public ::testing::Test {
protected:
    QorMethodTransfer() {
        ro.SetDefault();
        method.SetDefault();
        device.m_Record.m_bSeries18 = true;
    }
    QorTestDevice device;
    ModelLinkProtocol commands{&device};
    CQorROConfig ro;
    CQorCommonDetectorMethod method;
};

TEST_F(QorMethodTransfer, ReadsEverySettingInOrder) {
    ASSERT_TRUE(CQor_DetectorProtocol::ReadMethod(commands, device.m_Record, false, method));
    EXPECT_EQ(commands.m_Sent,
              (std::vector<std::string>{"#SFr\n", "#TCr\n", "#BWr\n", "#ALr\n", "#ODr\n", "#OTr\n", "#WLr\n",
                                        "#BMr\n", "#NRr\n", "#LMr\n", "#DSr\n", "#RKr\n", "#AGr\n", "#AOr\n",
                                        "#FGr\n", "#FTr\n"}));
    // The rate ends up in two fields of the method, one whole and one floating, and both must
    // match what the instrument holds.
    EXPECT_EQ(method.m_nSampleRate, commands.m_Model.sampleRate());
    EXPECT_EQ(method.m_dRate, double(commands.m_Model.sampleRate()));
    EXPECT_TRUE(device.m_Record.m_bStreaming.load());
    EXPECT_EQ(device.m_Record.m_Stream.GetSettings().Wavelength[0], method.m_nWavelength[0]);
}

TEST_F(QorMethodTransfer, AReadMethodSetsTheStreamsSmoothingAndDChannel) {
    // Values are first written into the instrument itself, so that the method read afterwards has
    // something distinct to carry into the stream.
    ASSERT_TRUE(commands.WriteTimeConstant(4));
    ASSERT_TRUE(commands.WriteDFunction(6));
    ASSERT_TRUE(commands.WriteDThreshold(0.25));
    ASSERT_TRUE(CQor_DetectorProtocol::ReadMethod(commands, device.m_Record, false, method));
    const QorStreamSettings s = device.m_Record.m_Stream.GetSettings();
    // The time constant travels as an index, while the stream works with the weight belonging to
    // it; index 4 must arrive as its weight and not as 4.
    EXPECT_DOUBLE_EQ(s.Smoothing, GetQorTimeConstWeight(4));
    EXPECT_EQ(s.DFunction, 6);
    EXPECT_DOUBLE_EQ(s.DThreshold, 0.25);
}

// Behind the bandwidth the window goes back to the instrument's range, read
// afresh and clamped to 200..800 nm (the simulated one reports 190..800);
// without an answer, to the range the connection read.
TEST(QorMethodTransferWindow, TheWindowReturnsToTheInstrumentsRange) {
    for (bool refused : {false, true}) {
        QorTestDevice device;
        device.m_Record.m_bSeries18 = true;
        // 210 to 380 plays the range read at connection. It differs from both the fresh answer and
        // its clamped form, so the last window sent tells which source was used.
        device.m_Record.m_nWLMin = 210;
        device.m_Record.m_nWLMax = 380;
        auto options = kvo::sim::qor::series18();
        if (refused) options.refused = {"WRr"};
        ModelLinkProtocol commands(&device, options);
        CQorROConfig ro;
        ro.SetDefault();
        CQorCommonDetectorMethod method;
        method.SetDefault();
        ASSERT_TRUE(CQor_DetectorProtocol::SendMethod(commands, device.m_Record, ro, false, method));
        const std::vector<std::string>& sent = commands.m_Sent;
        // The checks below index up to 5, so a shorter chain has to stop the test here.
        ASSERT_GE(sent.size(), 6u);
        // The window is first set to 250 to 350, then the bandwidth is sent, and only then is the
        // range asked for and restored.
        EXPECT_EQ(sent[2], "#WSwX250Y350\n");
        EXPECT_EQ(sent[3].rfind("#BWw", 0), 0u) << sent[3];
        EXPECT_EQ(sent[4], "#WRr\n");
        // The reported 190 is raised to 200 and 800 stays, giving X200Y800. With #WRr refused, the
        // range of the record goes out as it is.
        EXPECT_EQ(sent[5], refused ? "#WSwX210Y380\n" : "#WSwX200Y800\n") << ::testing::PrintToString(sent);
    }
}

TEST_F(QorMethodTransfer, AFailedReadEndsTheChain) {
    // Every answer is now an error, so the very first query fails and none of the other fifteen
    // may follow.
    commands.m_bInstrumentError = true;
    EXPECT_FALSE(CQor_DetectorProtocol::ReadMethod(commands, device.m_Record, false, method));
    EXPECT_EQ(commands.m_Sent, (std::vector<std::string>{"#SFr\n"}));
}

TEST_F(QorMethodTransfer, SendsTheChainAndTheStreamFollows) {
    method.m_nSampleRate = 2;
    method.m_nTimeConstIdx = 4;
    method.m_nDFunc = 6;
    method.m_dDThreshold = 0.125;
    method.m_nWavelength[0] = 280;
    method.m_nLampState = CQorCommonDetectorMethod::LAMP_ON;
    // With four channels the wavelength request has to carry the parts A to D, which the expected
    // text below is built from.
    device.m_Record.m_nChannelCount = 4;
    // The lamp command is expected only for an idle instrument, which the transfer learns from the
    // status query sent just before it.
    commands.m_Model.setState(QOR_STATE_IDLE);
    ASSERT_TRUE(CQor_DetectorProtocol::SendMethod(commands, device.m_Record, ro, false, method));
    const std::vector<std::string>& sent = commands.m_Sent;
    // Gives the position of the first matching request, or -1 if it was never sent. It returns int
    // so that a missing request compares as less than 0.
    auto at = [&](const std::string& request) {
        for (size_t i = 0; i < sent.size(); ++i)
            if (sent[i] == request) return int(i);
        return -1;
    };
    ASSERT_GE(sent.size(), 3u) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent[0], "#SFw02\n");
    EXPECT_EQ(sent[1], "#TCw4\n");
    EXPECT_EQ(sent[2], "#WSwX250Y350\n");
    // The threshold is sent in hundredths: 0.125 is 12.5 hundredths, rounded to 13.
    EXPECT_GE(at("#OTw00013\n"), 0);  // 0.125 mAU
    // The wavelengths, then the status, then the lamp for an idle instrument.
    char expected[96];
    // Only channel A was set by the test; the other three come from the default method, so they
    // are formatted from its fields rather than written out.
    std::snprintf(expected, sizeof expected, "#WLwA280B%03ldC%03ldD%03ld\n", long(method.m_nWavelength[1]),
                  long(method.m_nWavelength[2]), long(method.m_nWavelength[3]));
    const int wavelengths = at(expected);
    ASSERT_GE(wavelengths, 0) << ::testing::PrintToString(sent);
    // Both requests behind the wavelengths are looked at next, so they must exist.
    ASSERT_LT(size_t(wavelengths) + 2, sent.size()) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent[size_t(wavelengths) + 1], "#SYr0\n");
    EXPECT_EQ(sent[size_t(wavelengths) + 2], "#LPwT\n");
    EXPECT_EQ(sent.back().rfind("#FTw", 0), 0u);  // the series-18 settings come last
    const QorStreamSettings s = device.m_Record.m_Stream.GetSettings();
    EXPECT_EQ(s.SampleRate, 2);
    EXPECT_DOUBLE_EQ(s.Smoothing, GetQorTimeConstWeight(4));
    EXPECT_EQ(s.DFunction, 6);
    // The stream takes the 0.13 that was sent, not the 0.125 asked for, so that it agrees with the
    // instrument.
    EXPECT_DOUBLE_EQ(s.DThreshold, 0.13);
    EXPECT_EQ(s.Wavelength[0], 280);
    EXPECT_TRUE(device.m_Record.m_bStreaming.load());
}

TEST_F(QorMethodTransfer, AFixedWavelengthInstrumentGivesItsWavelengths) {
    device.m_Record.m_bFix = true;
    device.m_Record.m_nChannelCount = 2;
    // 111 is a value the instrument is not expected to have; it must be gone from the method after
    // the transfer.
    method.m_nWavelength[0] = 111;
    ASSERT_TRUE(CQor_DetectorProtocol::SendMethod(commands, device.m_Record, ro, false, method));
    // The wavelengths are read directly from the instrument for comparison, because the method
    // should now hold those and not its own.
    int nm[2] = {};
    ASSERT_TRUE(commands.ReadWavelengths(2, nm));
    EXPECT_EQ(method.m_nWavelength[0], nm[0]);
    // No wavelength may be written to a fixed instrument, wherever in the chain the request might
    // stand.
    for (const std::string& request : commands.m_Sent) EXPECT_NE(request.rfind("#WLw", 0), 0u) << request;
}

TEST_F(QorMethodTransfer, ARefusedSettingEndsTheChain) {
    commands.m_bInstrumentError = true;
    EXPECT_FALSE(CQor_DetectorProtocol::SendMethod(commands, device.m_Record, ro, false, method));
    // The default method asks for a rate of 10. As that request is refused, the time constant must
    // not go out and the stream keeps its 5.
    EXPECT_EQ(commands.m_Sent.front(), "#SFw10\n");
    for (const std::string& request : commands.m_Sent) EXPECT_NE(request, "#TCw2\n");
    EXPECT_EQ(device.m_Record.m_Stream.GetSettings().SampleRate, 5);  // unchanged
}

// An older instrument answers nothing while it streams: a transfer stops the
// stream and switches it on again only when it ran, the stall watch counting
// from that restart; a closed stream stays closed.
TEST(QorMethodTransferOlder, TheStreamRunsAfterwardsOnlyIfItRanBefore) {
    for (const bool send : {false, true}) {
        for (const bool streaming : {false, true}) {
            SCOPED_TRACE(std::string(send ? "send" : "read") + (streaming ? ", streaming" : ", closed"));
            QorTestDevice device;
            device.m_Record.m_bSeries18 = false;
            device.m_Record.m_bStreaming = streaming;
            // -1 cannot be a line count, so it shows whether the restart recorded one.
            device.m_Record.m_nLinesAtStreamStart = -1;
            ModelLinkProtocol commands(&device, kvo::sim::qor::olderTwoChannel());
            CQorROConfig ro;
            ro.SetDefault();
            CQorCommonDetectorMethod method;
            method.SetDefault();
            // The outcome of the transfer is not looked at; the rule for the stream applies to
            // either direction.
            if (send)
                CQor_DetectorProtocol::SendMethod(commands, device.m_Record, ro, false, method);
            else
                CQor_DetectorProtocol::ReadMethod(commands, device.m_Record, false, method);
            ASSERT_FALSE(commands.m_Sent.empty());
            // The stop is sent first in all four combinations, even when the record says the
            // stream is closed.
            EXPECT_EQ(commands.m_Sent.front(), "#ABu\n");
            EXPECT_EQ(device.m_Record.m_bStreaming.load(), streaming);
            // The restart has to be the last request, since the instrument would not answer
            // anything asked behind it.
            EXPECT_EQ(commands.m_Sent.back() == "#AXs\n", streaming) << commands.m_Sent.back();
            EXPECT_EQ(device.m_Record.m_nLinesAtStreamStart.load(),
                      streaming ? device.m_Record.m_Stream.GetLineCount() : -1);
        }
    }
}

}  // namespace
