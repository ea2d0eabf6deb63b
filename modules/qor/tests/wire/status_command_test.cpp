// The status command against the simulated instrument: the series-18 record
// page by page (the page type advancing only on an accepted record) and the
// older instruments' state with its 32-bit error word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor_model_link.h"

namespace {

using qor_test::ModelLinkProtocol;
using qor_test::QorTestDevice;

TEST(QorStatusCommand, Series18ReadsThePagesInTurn) {
    QorTestDevice device;
    ModelLinkProtocol protocol(&device);
    protocol.m_Model.setState(9);
    protocol.m_Model.setErrorMask(0x8000000000000005ull);
    std::vector<std::string> sent;
    for (int i = 0; i < 9; ++i) {
        int state = -1;
        CBitMask64 errors;
        ASSERT_TRUE(protocol.ReadStatus(&state, &errors)) << i;
        sent.push_back(protocol.LastSent());
        EXPECT_EQ(state, 9);
        EXPECT_TRUE(errors.IsSet(0) && errors.IsSet(2) && errors.IsSet(63));
        EXPECT_FALSE(errors.IsSet(1));
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"#SYr0\n", "#SYr1\n", "#SYr2\n", "#SYr3\n", "#SYr4\n", "#SYr5\n",
                                              "#SYr6\n", "#SYr7\n", "#SYr0\n"}));
    // The record reached the device: the page of type 0 holds its words.
    EXPECT_EQ(device.m_Record.GetHeader()[1], 9);

    // A lost or refused answer leaves the outputs and the page alone.
    int state = -1;
    CBitMask64 errors;
    protocol.m_nLoseAnswers = 1;
    EXPECT_FALSE(protocol.ReadStatus(&state, &errors));
    protocol.m_bInstrumentError = true;
    EXPECT_FALSE(protocol.ReadStatus(&state, &errors));
    EXPECT_EQ(state, -1);
    EXPECT_TRUE(errors.IsEmpty());
    protocol.m_bInstrumentError = false;
    ASSERT_TRUE(protocol.ReadStatus(&state, &errors));
    EXPECT_EQ(protocol.LastSent(), "#SYr1\n");
}

TEST(QorStatusCommand, OlderInstrumentsSendStateAndErrorWord) {
    QorTestDevice device;
    device.m_Record.m_bSeries18 = false;
    ModelLinkProtocol protocol(&device, kvo::sim::qor::olderTwoChannel());
    protocol.m_Model.setState(2);
    protocol.m_Model.setErrorMask(0x80000101u);
    int state = -1;
    CBitMask64 errors;
    ASSERT_TRUE(protocol.ReadStatus(&state, &errors));
    EXPECT_EQ(protocol.LastSent(), "#SXr\n");
    EXPECT_EQ(state, 2);
    EXPECT_TRUE(errors.IsSet(0) && errors.IsSet(8) && errors.IsSet(31));
    EXPECT_EQ(errors.CountBits(), 3);
}

}  // namespace
