// What the user is told about a link: a loss is reported once when it begins
// (a lost connection, a reply that did not come, expected frames that
// stopped) and once when it ends, with how long it lasted; a silent stream
// reconnects as a lost link does. And a slow instrument gets its
// identification before any other thread's request.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kvo/sdk/device_link.h"
#include "support/link_support.h"
#include "support/scripted_link.h"

namespace {

using namespace std::chrono_literals;
using kvo::sdk::DeviceLink;
using kvo::sdktest::exchangeLine;
using kvo::sdktest::ScriptedHost;
using kvo::sdktest::ScriptedPipe;
using kvo::sdktest::waitFor;

using Report = ScriptedHost::Report;

// Starts the link and waits until it is connected; the pipe it made (null
// when it did not connect).
ScriptedPipe* connect(DeviceLink& link, ScriptedHost& host) {
    link.start(0);
    return waitFor([&] { return link.isConnected(); }) ? host.pipe.load() : nullptr;
}

// Waits until the link has run `rounds` more polling rounds.
bool pollRounds(DeviceLink& link, std::uint64_t rounds) {
    const std::uint64_t from = link.counters().polls;
    return waitFor([&] { return link.counters().polls >= from + rounds; });
}

struct LossCase {
    const char* name;
    // Brings the loss about (and its end, where the link does not end it
    // by reconnecting); the clock moves only here.
    std::function<void(DeviceLink&, ScriptedHost&, ScriptedPipe&)> act;
    std::vector<Report> expected;
    int opens;  // pipe openings at the end: 2 = one reconnection
};

TEST(LinkLosses, EachLossIsReportedWhenItBeginsAndWhenItEnds) {
    const std::vector<LossCase> cases = {
        {"expected frames stop",
         [](DeviceLink& link, ScriptedHost& host, ScriptedPipe& pipe) {
             link.expectFramesEvery(100);
             // Frames for 5 s of the clock, each within the limit of the last.
             for (int i = 0; i < 10; ++i) {
                 const int before = host.protocol.frames;
                 pipe.push("st:" + std::to_string(i));
                 ASSERT_TRUE(waitFor([&] { return host.protocol.frames > before; }));
                 host.clockMs += 500;
                 ASSERT_TRUE(pollRounds(link, 2));
                 ASSERT_TRUE(host.reports().empty()) << "frames kept coming: nothing is missing";
             }
             pipe.setOnOpen([&] { host.clockMs += 1500; });
             host.clockMs += 2000;  // 2.5 s since the last frame
         },
         {{5, DeviceLink::kCodeNoFrames,
           L"No data from the instrument at scripted:1 for 2.5 s (expected every 100 ms)"},
          {5, DeviceLink::kCodeRestored, L"Connection to scripted:1 restored after 1.5 s"}},
         2},
        {"replies stop",
         [](DeviceLink&, ScriptedHost& host, ScriptedPipe& pipe) {
             pipe.answering = false;
             EXPECT_FALSE(exchangeLine(host.device(), "Q1", 50));
             ASSERT_EQ(host.reports().size(), 1u) << "told at the first exchange that failed";
             host.clockMs += 3000;
             EXPECT_FALSE(exchangeLine(host.device(), "Q2", 50));
             pipe.answering = true;
             std::string reply;
             EXPECT_TRUE(exchangeLine(host.device(), "Q3", 1000, &reply));
             EXPECT_EQ(reply, "re:Q3");
         },
         {{5, DeviceLink::kCodeNoReply, L"No reply from the instrument at scripted:1 within 50 ms"},
          {5, DeviceLink::kCodeRestored, L"The instrument at scripted:1 answers again after 3.0 s"}},
         1},
        {"the connection breaks",
         [](DeviceLink&, ScriptedHost& host, ScriptedPipe& pipe) {
             pipe.setOnOpen([&] { host.clockMs += 700; });
             pipe.breakLink();
         },
         {{5, PIPE_ERROR_READ,
           L"Connection to scripted:1 lost: The connection scripted:1 is not available or was lost."},
          {5, DeviceLink::kCodeRestored, L"Connection to scripted:1 restored after 0.7 s"}},
         2},
        {"no frames expected",
         [](DeviceLink& link, ScriptedHost& host, ScriptedPipe&) {
             host.clockMs += 60000;
             ASSERT_TRUE(pollRounds(link, 5));
         },
         {},
         1},
    };
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHost host;
        DeviceLink link(host.device(), host);
        ScriptedPipe* connected = connect(link, host);
        ASSERT_NE(connected, nullptr);
        ScriptedPipe& pipe = *connected;
        c.act(link, host, pipe);
        ASSERT_TRUE(waitFor([&] { return host.reports().size() >= c.expected.size() && link.isConnected(); }));
        ASSERT_TRUE(pollRounds(link, 3));
        const auto reports = host.reports();
        ASSERT_EQ(reports.size(), c.expected.size());
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].severity, c.expected[i].severity) << i;
            EXPECT_EQ(reports[i].code, c.expected[i].code) << i;
            EXPECT_EQ(reports[i].text, c.expected[i].text) << i;
        }
        EXPECT_EQ(pipe.opens.load(), c.opens);
        link.stop();
    }
}

// A status poll that asks "POLL" of the scripted instrument.
class PollProtocol : public kvo::sdktest::PollOnlyProtocol {
public:
    explicit PollProtocol(ScriptedHost& host) : m_Host(host) {}
    long PollStatus(bool, int) override { return exchangeLine(m_Host.device(), "POLL", 50) ? 2 : 1; }

private:
    ScriptedHost& m_Host;
};

class PolledHost : public ScriptedHost {
public:
    std::vector<kvo::sdk::PollTarget> pollTargets() override {
        kvo::sdk::PollTarget target;
        target.protocol = &poll;
        target.master = true;
        return {target};
    }
    PollProtocol poll{*this};
};

std::size_t countOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// A request whose reply is lost is sent again, at most twice more, and the
// user hears of it only when every attempt went unanswered; an answer, a
// refusal among them, is never repeated, nor is a command marked to go once.
// What failed last is there for the station's words.
TEST(LostReplies, ARequestWhoseReplyIsLostIsSentAgainWithinItsBound) {
    struct Case {
        const char* name;
        std::function<void(ScriptedPipe&)> arrange;
        int flags;
        bool repeats;              // asked within a scope that repeats lost replies
        bool ok;
        std::size_t sent;          // how often the request went out
        std::size_t noReplyReports;
        std::string failure;       // the station's words; empty: no failure recorded
    };
    const std::vector<Case> cases = {
        {"one reply lost", [](ScriptedPipe& pipe) { pipe.dropReplies = 1; }, 0, true, true, 2, 0, ""},
        {"two replies lost", [](ScriptedPipe& pipe) { pipe.dropReplies = 2; }, 0, true, true, 3, 0, ""},
        {"every reply lost", [](ScriptedPipe& pipe) { pipe.answering = false; }, 0, true, false, 3, 1,
         "no reply to SET"},
        {"refused", [](ScriptedPipe& pipe) { pipe.setRefused("SET"); }, 0, true, false, 1, 0,
         "SET refused: refused by the script"},
        {"sent once by its flag", [](ScriptedPipe& pipe) { pipe.dropReplies = 1; }, SAW_SEND_ONCE, true, false, 1, 1,
         "no reply to SET"},
        {"outside a transfer", [](ScriptedPipe& pipe) { pipe.dropReplies = 1; }, 0, false, false, 1, 1,
         "no reply to SET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHost host;
        DeviceLink link(host.device(), host);
        ScriptedPipe* connected = connect(link, host);
        ASSERT_NE(connected, nullptr);
        ScriptedPipe& pipe = *connected;
        const std::uint64_t before = kvo::sdk::lastFailedExchange(host.devNo()).serial;
        c.arrange(pipe);
        std::string reply;
        std::optional<CRepeatLostReplies> repeats;
        if (c.repeats) repeats.emplace();
        EXPECT_EQ(exchangeLine(host.device(), "SET", 100, &reply, c.flags), c.ok);
        if (c.ok) {
            EXPECT_EQ(reply, "re:SET");
        }
        EXPECT_EQ(countOf(pipe.requests(), "SET"), c.sent);
        std::size_t noReply = 0;
        for (const Report& r : host.reports()) noReply += r.code == DeviceLink::kCodeNoReply ? 1 : 0;
        EXPECT_EQ(noReply, c.noReplyReports);
        const kvo::sdk::FailedExchange failure = kvo::sdk::lastFailedExchange(host.devNo());
        EXPECT_EQ(failure.serial > before ? kvo::sdk::describeFailedExchange(failure) : std::string(), c.failure);
        link.stop();
    }
}

// The reason an instrument gives for a refusal reaches the terminal and
// events.log: it is shown on one line, with no byte that could drive the
// terminal, and cut at a bound whatever the instrument sent.
TEST(LostReplies, AReasonIsShownPrintableOnOneLineAndBounded) {
    // The long texts are built apart: concatenated inside the table they
    // trip a false out-of-bounds warning of the optimiser.
    std::string cut(200, 'n');
    cut += "...";
    std::string bound(199, 'n');
    const std::string withinCharacter = bound + "\xE2\x80\x94\xE2\x80\x94";
    bound += "\xE2\x80\x94...";
    const struct {
        const char* name;
        std::string reason;
        std::string shown;
    } cases[] = {
        {"line breaks and tabs", "bad\r\nvalue\tE3\n", "bad  value E3"},
        {"a window title set", "\x1B]0;owned\x07ok", "\\x1B]0;owned\\x07ok"},
        {"C1 control sequence introducer", "a\xC2\x9B" "2Jb", "a\\u009B2Jb"},
        {"DEL and NUL", std::string("x\x7F\0y", 4), "x\\x7F\\x00y"},
        {"invisible format characters and separators", "E\xE2\x80\xAE" "3\xE2\x80\x8B\xE2\x80\xA8\xF3\xA0\x81\x81",
         "E\\u202E3\\u200B\\u2028\\U000E0041"},
        {"bytes that are no UTF-8", "\xFF\xC0\x9B[2J\xED\xA0\x80", "\\xFF\\xC0\\x9B[2J\\xED\\xA0\\x80"},
        {"text of other scripts kept", "\xC2\xB5g \xE2\x80\x94 \xF0\x9F\x98\x80", "\xC2\xB5g \xE2\x80\x94 \xF0\x9F\x98\x80"},
        {"cut at a bound", std::string(4 << 20, 'n'), cut},
        {"never within a character", withinCharacter, bound},
    };
    ScriptedHost host;
    DeviceLink link(host.device(), host);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        link.recordFailure(kvo::sdk::FailedExchange::Kind::Refused, {'S', 'E', 'T'}, "", c.reason);
        EXPECT_EQ(link.lastFailure().reason, c.shown);
    }
}

// A status poll of a dead instrument costs one time-out, not three: the
// next period asks again, and the loss is told at the first that failed.
TEST(LostReplies, AStatusPollIsNotRepeated) {
    PolledHost host;
    DeviceLink link(host.device(), host);
    ScriptedPipe* connected = connect(link, host);
    ASSERT_NE(connected, nullptr);
    ScriptedPipe& pipe = *connected;
    ASSERT_TRUE(pollRounds(link, 1));
    pipe.answering = false;
    ASSERT_TRUE(pollRounds(link, 4));
    link.stop();
    const auto requests = pipe.requests();
    // Every poll round after the first unanswered one sent POLL once.
    const auto firstLost = std::find(requests.begin(), requests.end(), "POLL");
    ASSERT_NE(firstLost, requests.end());
    const std::vector<std::string> rest(firstLost, requests.end());
    const std::uint64_t polls = link.counters().polls;
    EXPECT_LE(countOf(rest, "POLL"), polls) << "no poll was sent more than once";
    EXPECT_TRUE(kvo::sdk::lastFailedExchange(host.devNo()).kind != kvo::sdk::FailedExchange::Kind::NoReply)
        << "a failed poll is a loss of the link, not a failed transfer";
}

// The instrument answers each request 300 or 600 ms late; a station thread
// asks for the method while communication is starting. The instrument
// hears its identification first, then the capabilities, then the method.
TEST(ConnectionSequence, OtherThreadsWaitUntilTheInstrumentIsIdentified) {
    for (int delayMs : {300, 600}) {
        SCOPED_TRACE(delayMs);
        ScriptedHost host;
        host.replyDelayMs = delayMs;
        DeviceLink link(host.device(), host);
        link.start(0);
        ScriptedPipe* pipe = host.pipe.load();
        ASSERT_NE(pipe, nullptr) << "made by start on this thread";
        std::string reply;
        bool sent = false;
        std::thread station([&] { sent = exchangeLine(host.device(), "METHOD", 1000, &reply); });
        station.join();
        EXPECT_TRUE(sent);
        EXPECT_EQ(reply, "re:METHOD");
        EXPECT_EQ(pipe->requests(), (std::vector<std::string>{"ID", "CAP", "METHOD"}));
        EXPECT_TRUE(link.isConnected());
        EXPECT_TRUE(host.reports().empty());
        link.stop();
    }
}

}  // namespace
