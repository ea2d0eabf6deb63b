// What the OrvexDAD channel monitor shows for a stream state: the state and
// lamp texts, which commands are enabled (a table over the states and the
// busy flag), the channel texts by presence and value, and the error word.
#include <gtest/gtest.h>

#include <string>

#include "OrvexDAD_DetectorMonitorPanel.h"

namespace {

using OdMonChannels = OrvexDADMonitorChannel[COrvexDADCommonDetectorMethod::CHANNELS];

// The view comes from a plain function of state, error word, busy flag and channels, so the table
// needs neither device nor window. Autozero follows state 9 alone and stays enabled while busy;
// lamp and report depend on the busy flag alone; scan needs both state 9 and not busy. State -1
// pins that the two texts are chosen separately: it reads "Lamp is on" while the button offers
// "Turn Lamp On".
TEST(OrvexDADChannelMonitor, StateTextsAndEnablingFollowTheStreamStateAndTheBusyFlag) {
    struct Case {
        int state;
        bool busy;
        const wchar_t* stateText;
        const wchar_t* lampText;
        bool lamp, autozero, scan, report;
    } cases[] = {
        {0, false, L"Lamp is off", L"Turn Lamp On", true, false, false, true},
        {1, false, L"Lamp is warming", L"Turn Lamp Off", true, false, false, true},
        {2, false, L"Lamp is on", L"Turn Lamp Off", true, false, false, true},
        {3, false, L"Autozero", L"Turn Lamp Off", true, false, false, true},
        {7, false, L"Selftest", L"Turn Lamp Off", true, false, false, true},
        {9, false, L"Lamp is on", L"Turn Lamp Off", true, true, true, true},
        {9, true, L"Lamp is on", L"Turn Lamp Off", false, true, false, false},
        {0, true, L"Lamp is off", L"Turn Lamp On", false, false, false, false},
        {-1, false, L"Lamp is on", L"Turn Lamp On", true, false, false, true},
    };
    // Value-initialised, so no channel is present; the states and commands checked here do not
    // depend on channels.
    const OdMonChannels none{};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << (c.busy ? " busy" : ""));
        const OrvexDADChannelMonitorView v = ComputeOrvexDADChannelMonitor(c.state, 0, c.busy, none);
        EXPECT_EQ(std::wstring(v.stateText.GetString()), c.stateText);
        EXPECT_EQ(std::wstring(v.lampText.GetString()), c.lampText);
        EXPECT_EQ(v.lampEnabled, c.lamp);
        EXPECT_EQ(v.autozeroEnabled, c.autozero);
        EXPECT_EQ(v.scanEnabled, c.scan);
        EXPECT_EQ(v.reportEnabled, c.report);
    }
}

// The limits themselves count as out of range: exactly 5000.0 gives OVER and exactly -5000.0 gives
// UNDER. The fourth channel carries 300 nm and 1.0, yet shows dashes in both texts because its
// presence flag is false.
TEST(OrvexDADChannelMonitor, ChannelTextsShowPresenceRangeAndOneDecimal) {
    const OdMonChannels channels = {{true, 254, 5000.0}, {true, 280, -5000.0}, {true, 220, 12.345}, {false, 300, 1.0}};
    const OrvexDADChannelMonitorView v = ComputeOrvexDADChannelMonitor(9, 0, false, channels);
    const std::wstring wavelengths[] = {L"254 nm", L"280 nm", L"220 nm", L"---- nm"};
    const std::wstring values[] = {L"OVER", L"UNDER", L"12.3 mAU", L"---- mAU"};
    const bool enabled[] = {true, true, true, false};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::wstring(v.wavelengthText[i].GetString()), wavelengths[i]) << i;
        EXPECT_EQ(std::wstring(v.valueText[i].GetString()), values[i]) << i;
        EXPECT_EQ(v.channelEnabled[i], enabled[i]) << i;
    }
    // Values just inside the limits are numbers; outside the measuring state there are none.
    const OdMonChannels edge = {{true, 254, 4999.96}, {true, 254, -4999.9}, {}, {}};
    // The range is judged on the raw value, before rounding: 4999.96 is below the limit and so is
    // a number, though one decimal prints it as 5000.0.
    const OrvexDADChannelMonitorView inside = ComputeOrvexDADChannelMonitor(9, 0, false, edge);
    EXPECT_EQ(std::wstring(inside.valueText[0].GetString()), L"5000.0 mAU");
    EXPECT_EQ(std::wstring(inside.valueText[1].GetString()), L"-4999.9 mAU");
    // The same channels in state 1 keep their wavelengths but lose their values, even the first,
    // which read OVER in state 9.
    const OrvexDADChannelMonitorView warming = ComputeOrvexDADChannelMonitor(1, 0, false, channels);
    EXPECT_EQ(std::wstring(warming.valueText[0].GetString()), L"---- mAU");
    EXPECT_EQ(std::wstring(warming.wavelengthText[0].GetString()), L"254 nm");
}

// Bit 0 lies in the lowest byte (01) and bit 9 in the second (02), so the two together print as
// 0x01020000. Bit 31 lies in the highest byte and therefore prints last, as 80. Zero gives dashes
// rather than eight zeros.
TEST(OrvexDADChannelMonitor, ErrorWordShowsItsBytesLowestFirst) {
    EXPECT_EQ(std::wstring(FormatOrvexDADErrorWord(0).GetString()), L"---");
    EXPECT_EQ(std::wstring(FormatOrvexDADErrorWord((1u << 0) | (1u << 9)).GetString()), L"0x01020000");
    EXPECT_EQ(std::wstring(FormatOrvexDADErrorWord(0x80000000u).GetString()), L"0x00000080");
    const OdMonChannels none{};
    EXPECT_EQ(std::wstring(ComputeOrvexDADChannelMonitor(9, 0x0A0B0C0D, false, none).errorText.GetString()),
              L"0x0D0C0B0A");
}

}  // namespace
