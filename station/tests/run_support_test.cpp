#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "KeyNode.h"
#include "kvo/station/run_hooks.h"
#include "kvo/station/run_support.h"
#include "kvo/station/text.h"
#include "kvo/win/settings.h"

namespace kvo::station {
namespace {

TEST(RunSupport, LinkFailuresInWords) {
    EXPECT_EQ(linkFailureWords(10061), "connection refused (nothing listens there)");
    EXPECT_EQ(linkFailureWords(10060), "timed out (no answer)");
    EXPECT_EQ(linkFailureWords(10065), "no route to the host");
    EXPECT_EQ(linkFailureWords(4242), "system error 4242");
    for (unsigned long final : {10061ul, 10060ul, 10065ul, 10051ul, 2ul}) EXPECT_TRUE(isConnectFailure(final)) << final;
    // A link that broke (reset, closed) is made again; so is one with no system error.
    for (unsigned long broke : {10054ul, 10053ul, 0ul}) EXPECT_FALSE(isConnectFailure(broke)) << broke;
}

TEST(RunSupport, KeyTreeMismatchesNameEachKey) {
    CKeyNode module(L"Method");
    const BYTE record[4] = {1, 2, 3, 4};
    module.SetValue(L"ModePars", record, 4);
    module.SetValue(L"PriLamp", 1L);
    module.SetValue(L"Rate", 2.5);
    module.AddChild(L"Pump")->SetValue(L"Flow", 1.0);

    CKeyNode file(L"Method");
    const BYTE shortRecord[2] = {1, 2};
    file.SetValue(L"ModePars", shortRecord, 2);
    file.SetValue(L"PriLamp", L"on");
    file.SetValue(L"Rate", 3L);  // an integer reads as a number
    file.AddChild(L"Pump");
    file.SetValue(L"Typo", 1L);

    const std::vector<std::string> expected = {
        "Detector/ModePars holds 2 bytes, the module keeps 4",
        "Detector/PriLamp holds text, the module keeps an integer",
        "Detector/Pump/Flow is missing",
        "Detector/Typo is not a key the module knows",
    };
    EXPECT_EQ(keyTreeMismatches(file, module, "Detector"), expected);
    EXPECT_TRUE(keyTreeMismatches(module, module, "").empty());

    // A name from the file is shown escaped and bounded.
    CKeyNode hostile(L"Method");
    hostile.AddChild(L"Pump\x1B[2J")->SetValue(widen(std::string(1 << 20, 'x')).c_str(), 1L);
    const std::vector<std::string> shown = keyTreeMismatches(hostile, module, "");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().rfind("Pump\\x1B[2J", 0), 0u) << shown.back();
    for (const std::string& line : shown) EXPECT_LT(line.size(), 2 * kShownLength) << line.substr(0, 80);
}

TEST(RunSupport, ComPortsReuseTheDevicesMappingOrTakeAFreeNumber) {
    kvo::win::setSetting("KVO_COM1", "/dev/ttyS9");
    kvo::win::setSetting("KVO_COM2", "/dev/pts/4");
    EXPECT_EQ(comPortFor("/dev/pts/4"), 2);
    const auto free = comPortFor("/dev/ttyUSB0");
    ASSERT_TRUE(free);
    EXPECT_GE(*free, 3);
    EXPECT_FALSE(kvo::win::setting("KVO_COM" + std::to_string(*free)));
    kvo::win::setSetting("KVO_COM1", std::nullopt);
    kvo::win::setSetting("KVO_COM2", std::nullopt);
}

TEST(RunSupport, LossTextsSayHowMuchAndHowLong) {
    EXPECT_EQ(channelLossText("Detector A", 45, 1, 0.1), "Detector A 45 samples (4.5 s) in 1 gap");
    EXPECT_EQ(channelLossText("spectra", 3, 2, 0.2, "spectra"), "spectra 3 spectra (0.6 s) in 2 gaps");
    EXPECT_EQ(channelLossText("X", 2, 1, 0.0), "X 2 samples in 1 gap");
}

}  // namespace
}  // namespace kvo::station

namespace kvo::station {
namespace {

// In a child process, so that the default action of the second signal ends
// the child, not the test.
int childAfterTwoSignals(int gapMs) {
    const pid_t pid = fork();
    if (pid == 0) {
        StopSignals signals;
        kill(getpid(), SIGINT);
        if (gapMs > 0) usleep(static_cast<useconds_t>(gapMs) * 1000);
        kill(getpid(), SIGINT);
        _exit(StopSignals::requested() ? 4 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

TEST(StopSignals, TwoSignalsOfOneRequestAreOneAndALaterOneEndsAtOnce) {
    EXPECT_EQ(childAfterTwoSignals(0), 4) << "process and group signalled together: the run ends as asked";
    EXPECT_EQ(childAfterTwoSignals(700), 128 + SIGINT) << "a second request ends the station at once";
}

}  // namespace
}  // namespace kvo::station
