#include <algorithm>
#include <string>
#include <vector>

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

// A run's places end a period or less before its length: none at the
// length itself, whatever the rounding of rate times length.
TEST(RunSupport, ARunsPlacesEndBeforeItsLength) {
    const struct {
        double rate, seconds;
        std::size_t places;
    } cases[] = {
        {10.0, 10.0, 100},   {10.0, 9.95, 100}, {10.0, 10.01, 101}, {10.0, 0.3, 3},
        {20.0, 0.7, 14},     {100.0, 420.0, 42000}, {3.0, 1.0 / 3.0, 1}, {5.0, 0.1, 1},
        {0.5, 7.0, 4},       {0.0, 10.0, 0},    {10.0, 0.0, 0},     {-1.0, 10.0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(placesInRun(c.rate, c.seconds), c.places) << c.rate << " Hz for " << c.seconds << " s";
}

}  // namespace
}  // namespace kvo::station

namespace kvo::station {
namespace {

// In a child process, so that the default action of a last signal ends the
// child, not the test. `gapsMs` are the pauses before each signal after the
// first; the child exits 4 when the run was asked to stop, 5 when the wait
// was abandoned too.
int childAfterSignals(std::vector<int> gapsMs) {
    const pid_t pid = fork();
    if (pid == 0) {
        StopSignals signals;
        kill(getpid(), SIGINT);
        for (int gap : gapsMs) {
            if (gap > 0) usleep(static_cast<useconds_t>(gap) * 1000);
            kill(getpid(), SIGINT);
        }
        _exit(StopSignals::abandoned() ? 5 : StopSignals::requested() ? 4 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// The runtime's reports of a run's link, in order, and what the summary and
// the pump's rows make of them.
TEST(LinkOutages, EachOutageCountsOnceWithItsRealLength) {
    struct Step {
        // 'r': a runtime report, 'd': data read, 't': a pass of the run at
        // that time; 'b': a report from before the run start, 's': the run
        // starts at that time
        char what;
        double seconds;
        long code = 0;
        long severity = 5;
    };
    const struct {
        const char* name;
        bool backEnds;  // a pump, collector or thermostat: no data stream
        std::vector<Step> steps;
        std::size_t told, losses;
        bool downAtEnd;
        double downSeconds;  // to the end at 20 s
        std::size_t missed = 0;  // missed replies that stayed empty reads
        bool refusing = false;   // the instrument refuses its method at the end
    } cases[] = {
        {"the method sent again after the link is back",
         true,
         {{'r', 5.0, 1043, 5}, {'r', 7.0, 1043, 5}, {'r', 9.0, 1046}, {'r', 9.01, 1047}, {'t', 12.0}},
         1, 1, false, 4.0},
        {"the method sent again before the link is back",
         true,
         {{'r', 5.0, 1043, 5}, {'r', 7.0, 1047}, {'r', 7.01, 1046}},
         1, 1, false, 2.01},
        {"a reconnection that could not send all of its method",
         true,
         {{'r', 5.0, 1045}, {'r', 7.01, 1046}, {'r', 7.02, 1048}},
         1, 1, false, 2.01, 0, true},
        {"a pipe without its configuration is a loss",
         true,
         {{'r', 5.0, 1047, 12}},
         1, 1, true, 15.0},
        {"one missed reply is an empty read",
         true,
         {{'r', 3.0, 1044}, {'t', 3.2}, {'r', 3.4, 1046}, {'t', 6.0}},
         0, 0, false, 0.0, 1},
        {"one missed status reply beside a running stream",
         false,
         {{'r', 3.0, 1044}, {'d', 3.3}, {'t', 6.0}, {'r', 6.1, 1046}},
         0, 0, false, 0.0, 1},
        {"a freeze: replies missed for long",
         true,
         {{'r', 2.0, 1044}, {'t', 3.0}, {'t', 4.1}, {'t', 4.3}, {'r', 5.0, 1046}},
         1, 1, false, 3.0},
        {"a missed reply the link's loss followed",
         true,
         {{'r', 2.0, 1044}, {'r', 2.5, 1043, 5}, {'r', 6.0, 1046}},
         1, 1, false, 4.0},
        {"failed reconnections are one outage, ended by data",
         false,
         {{'r', 2.0, 1043, 5}, {'r', 4.0, 1043, 12}, {'r', 6.0, 1043, 12}, {'r', 8.0, 1046}, {'d', 8.5}},
         1, 1, false, 6.5},
        {"samples read just after the loss do not end it",
         false,
         {{'r', 2.0, 1045}, {'d', 2.5}},
         1, 1, true, 18.0},
        {"a link back for a moment is the same outage",
         true,
         {{'r', 2.0, 1043, 5}, {'r', 3.0, 1046}, {'r', 3.5, 1043, 5}, {'r', 6.0, 1046}},
         1, 1, false, 4.0},
        {"an identification not read again on a connection is no outage",
         true,
         {{'r', 4.0, 1050}, {'t', 8.0}},
         0, 0, false, 0.0},
        {"two outages apart",
         true,
         {{'r', 2.0, 1043, 5}, {'r', 3.0, 1046}, {'r', 10.0, 1045}, {'r', 12.5, 1046}, {'r', 12.6, 1047}},
         2, 2, false, 3.5},
        {"a loss just before the run start, back in the run",
         true,
         {{'b', -0.1, 1043, 5}, {'s', 0.0}, {'r', 0.9, 1047}, {'r', 0.91, 1046}},
         1, 1, false, 0.91},
        {"a loss before the run start, not back by its end",
         false,
         {{'b', -2.0, 1045}, {'b', -1.0, 1043, 12}, {'s', 0.0}, {'d', 0.5}},
         1, 1, true, 20.0},
        {"a loss before the run start that was back before it",
         true,
         {{'b', -3.0, 1043, 5}, {'b', -1.0, 1046}, {'s', 0.0}, {'s', 0.5}},
         0, 0, false, 0.0},
        {"a loss found by a silence counts from the last data",
         false,
         {{'d', 5.0}, {'r', 7.0, 1045}},
         1, 1, true, 15.0},
        {"a restarted instrument that refuses its method: the link's return ends the outage",
         false,
         {{'d', 1.9}, {'r', 2.0, 1043, 5}, {'r', 6.0, 1048}, {'r', 6.2, 1046}, {'t', 8.0}},
         1, 1, false, 4.3, 0, true},
        {"the refusal told after the link's return",
         false,
         {{'d', 1.9}, {'r', 2.0, 1043, 5}, {'r', 6.0, 1046}, {'r', 6.1, 1048}},
         1, 1, false, 4.1, 0, true},
        {"a refused method taken again",
         false,
         {{'d', 1.9}, {'r', 2.0, 1043, 5}, {'r', 6.0, 1048}, {'r', 6.2, 1046}, {'r', 9.0, 1047}, {'d', 9.5}},
         1, 1, false, 4.3},
        {"a loss before the run start, data after it without a report of the link back",
         false,
         {{'b', -4.0, 1043, 12}, {'d', -3.5}, {'d', -2.0}, {'s', 0.0}},
         0, 0, false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkOutages outages(c.backEnds);
        std::size_t told = 0;
        double lastData = -1.0;
        for (const Step& step : c.steps) {
            // As the run reports them: with the time of the last data, and
            // what a reconnection sent again.
            if (step.what == 'r' && outages.report(step.seconds, step.code, step.severity, "text", lastData)) ++told;
            if (step.what == 'r' && step.severity == 5 && (step.code == 1047 || step.code == 1048))
                outages.methodRefused(step.seconds, step.code == 1048);
            if (step.what == 'd') {
                outages.data(step.seconds);
                lastData = std::max(lastData, step.seconds);
            }
            if (step.what == 't' && outages.tick(step.seconds)) ++told;
            if (step.what == 'b') outages.beforeRun(step.seconds, step.code, step.severity, "text");
            if (step.what == 's' && outages.runStarted(step.seconds, lastData)) ++told;
        }
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(outages.losses(), c.losses);
        EXPECT_EQ(outages.down(), c.downAtEnd);
        EXPECT_NEAR(outages.downSeconds(20.0), c.downSeconds, 1e-9);
        EXPECT_EQ(outages.missedReplies(), c.missed);
        EXPECT_EQ(outages.refusedSince() >= 0.0, c.refusing);
    }
}

TEST(StopSignals, TwoSignalsOfOneRequestAreOneASecondAbandonsTheWaitAndAThirdEndsAtOnce) {
    EXPECT_EQ(childAfterSignals({0}), 4) << "process and group signalled together: the run ends as asked";
    EXPECT_EQ(childAfterSignals({700}), 5) << "a second request abandons the wait; the station goes on";
    EXPECT_EQ(childAfterSignals({700, 0}), 5) << "the second request delivered twice is one";
    EXPECT_EQ(childAfterSignals({700, 700}), 128 + SIGINT) << "a third request ends the station at once";
}

bool ignored(int signal) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

// Each stop signal, started ignored (nohup, a shell's `&`) and not: an
// ignored one stays ignored while the run lives and after; another asks the
// run to stop and is named for what it is.
TEST(StopSignals, ASignalIgnoredAtStartStaysIgnoredAndAnotherIsNamed) {
    const struct {
        int signal;
        const char* by;
    } cases[] = {{SIGINT, "Ctrl-C"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "a hang-up"}};
    for (const auto& c : cases) {
        for (const bool ignoredAtStart : {true, false}) {
            SCOPED_TRACE(std::string(c.by) + (ignoredAtStart ? ", ignored at start" : ""));
            struct sigaction start {}, before {};
            start.sa_handler = ignoredAtStart ? SIG_IGN : SIG_DFL;
            sigemptyset(&start.sa_mask);
            sigaction(c.signal, &start, &before);
            {
                StopSignals signals;
                raise(c.signal);
                EXPECT_EQ(StopSignals::requested(), !ignoredAtStart);
                EXPECT_EQ(StopSignals::first(), ignoredAtStart ? 0 : c.signal);
                EXPECT_EQ(ignored(c.signal), ignoredAtStart);
            }
            EXPECT_EQ(ignored(c.signal), ignoredAtStart) << "the disposition of before the run comes back";
            sigaction(c.signal, &before, nullptr);
        }
        EXPECT_EQ(std::string(stopSignalWords(c.signal).by), c.by);
    }
}

}  // namespace
}  // namespace kvo::station
