// A master channel whose status polls keep failing for 10 s makes the link
// close its pipes and connect again, measured on the host's clock, which
// the polls here advance by one second each so that no test waits 10 s.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "kvo/sdk/device_link.h"
#include "support/link_support.h"

namespace {

using namespace std::chrono_literals;
using kvo::sdk::DeviceLink;
using kvo::sdktest::FakeHost;
using kvo::sdktest::Peer;
using kvo::sdktest::waitFor;

// A status poll that answers as its script says (1 = failed, 2 = handled)
// and moves the host's clock on by one second.
class ScriptedPoll : public kvo::sdktest::PollOnlyProtocol {
public:
    ScriptedPoll(std::function<long(int)> script, std::atomic<long long>& clockMs, const std::atomic<int>& closes)
        : m_Script(std::move(script)), m_ClockMs(clockMs), m_Closes(closes) {}
    long PollStatus(bool, int) override {
        const int n = ++polls;
        if (m_Closes.load() == 0) pollsBeforeFirstClose = n;
        m_ClockMs += 1000;
        return m_Script(n);
    }
    std::atomic<int> polls{0};
    std::atomic<int> pollsBeforeFirstClose{0};

private:
    std::function<long(int)> m_Script;
    std::atomic<long long>& m_ClockMs;
    const std::atomic<int>& m_Closes;
};

class ClockHost : public FakeHost {
public:
    ClockHost(std::function<long(int)> script, bool master, bool active)
        : FakeHost(kvo::sdktest::littleEndianLayer()), poll(std::move(script), clockMs, protocol->closes),
          m_bMaster(master), m_bActive(active) {
        period = 20;
    }
    std::vector<kvo::sdk::PollTarget> pollTargets() override { return {{&poll, m_bMaster, m_bActive}}; }
    std::chrono::steady_clock::time_point now() const override {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clockMs.load()));
    }
    std::atomic<long long> clockMs{0};
    ScriptedPoll poll;

private:
    bool m_bMaster;
    bool m_bActive;
};

struct FailureCase {
    const char* name;
    std::function<long(int)> script;
    bool master;
    bool active;
    int reconnectAfter;  // polls before the first reconnect; 0 = none within 40 polls
};

TEST(MasterPollFailure, TenSecondsOfFailingMasterPollsReconnect) {
    kvo::sdktest::SocketsStarted sockets;
    Peer peer(Peer::Kind::Tcp, kvo::sdktest::littleEndianLayer(), 173);
    const std::vector<FailureCase> cases = {
        // Failing from poll 1 (1 s on the clock): poll 11 sees 10 s.
        {"always failing", [](int) { return 1L; }, true, true, 11},
        // A handled poll starts the window again: failing from poll 10.
        {"one recovery", [](int n) { return n == 9 ? 2L : 1L; }, true, true, 20},
        {"failing from poll 5", [](int n) { return n < 5 ? 2L : 1L; }, true, true, 15},
        {"never failing", [](int) { return 2L; }, true, true, 0},
        {"failing channel that is not the master", [](int) { return 1L; }, false, true, 0},
        {"failing master that is not active", [](int) { return 1L; }, true, false, 0},
    };
    for (const FailureCase& c : cases) {
        ClockHost host(c.script, c.master, c.active);
        host.pipeFactory = [&] { return peer.makePipe(); };
        DeviceLink link(host.device(), host);
        link.start(0);
        if (c.reconnectAfter > 0) {
            ASSERT_TRUE(waitFor([&] { return link.counters().connects >= 2; })) << c.name;
            EXPECT_EQ(host.poll.pollsBeforeFirstClose.load(), c.reconnectAfter) << c.name;
            EXPECT_GE(host.protocol->closes.load(), 1) << c.name << ": the stream was closed before the pipes";
            // Polls that failed without a timed-out exchange: the user is
            // told when the rule reconnects, and again once it connected.
            ASSERT_TRUE(waitFor([&] { return host.errors().size() >= 2; })) << c.name;
            const auto errors = host.errors();
            EXPECT_EQ(errors[0].code, DeviceLink::kCodeNoReply) << c.name;
            const std::wstring address = CString(peer.address().c_str()).GetString();
            EXPECT_EQ(errors[0].text, L"The instrument at " + address + L" did not answer its status polls for 10 s")
                << c.name;
            EXPECT_EQ(errors[1].code, DeviceLink::kCodeRestored) << c.name;
        } else {
            ASSERT_TRUE(waitFor([&] { return host.poll.polls >= 40; })) << c.name;
            EXPECT_EQ(link.counters().connects, 1u) << c.name;
            EXPECT_EQ(host.protocol->closes.load(), 0) << c.name;
            EXPECT_TRUE(host.errors().empty()) << c.name;
        }
        link.stop();
    }
}

}  // namespace
