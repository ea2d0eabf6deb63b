// The Ubra pump with the gradient runner applying flow on its own thread
// while the test's thread polls as the runtime's polling thread does: every
// line reaches the pump whole and in its turn, every poll is answered, and
// the runner's flow arrives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>

#include "ubra_device_module.h"
#include "wait_for.h"

namespace {

using ubra_test::UbraDeviceModule;

TEST(UbraPumpThreads, TheRunnersAppliesAndThePollTakeTurnsOnTheLine) {
    AFX_MAINTAIN_STATE2 scope(AfxGetStaticModuleState());
    UbraDeviceModule m;
    m.Build();
    m.Peer().AcknowledgeWrites();
    m.Peer().Reply("#STr\n", "STr2\n");
    m.Peer().Reply("#SCr\n", "SCr2000\n");
    m.Peer().Reply("#FAr\n", "FAr4\n");
    m.Peer().Reply("#PAr\n", "PAr20\n");
    CPumpGradientRow row;
    row.m_dFlow = 4.0;
    ASSERT_TRUE(m.Method()->Gradient()->SetRows({row}));
    m.Pump()->SetRunnerPeriod(2);
    ASSERT_TRUE(m.Pump()->SetSetPointsAt(0.0));
    ASSERT_TRUE(m.Pump()->StartGradient());
    // The polling thread holds the protocol object for each poll, as the
    // runner does for each apply.
    for (int i = 0; i < 40; ++i) {
        const auto use = m.Pump()->UseProtocol();
        EXPECT_EQ(m.Protocol()->PollStatus(true), 2) << i;
    }
    EXPECT_TRUE(kvo::test::waitFor([&] { return !m.Peer().Sent("#FSw004\n").empty(); }, std::chrono::seconds(10)));
    m.Pump()->StopGradient();

    const std::set<std::string> known = {"#SCr\n", "#FAr\n", "#PAr\n", "#FSw004\n", "#STr\n", "#STw2\n"};
    for (const std::string& line : m.Peer().Seen()) EXPECT_TRUE(known.count(line)) << line;
    const UbraStateSnapshot s = m.PumpState()->GetSnapshot();
    EXPECT_EQ(s.pumpState, 2);
    EXPECT_DOUBLE_EQ(s.flow, 4.0);
    EXPECT_DOUBLE_EQ(s.pressure, 2.0);
}

}  // namespace
