// The connection sequence ends with each channel refreshing what it knows of
// the instrument. A master channel that cannot identify its instrument fails
// the attempt as a failed identification in the device's Connect does: the
// link does not count as connected, the station can name the refused
// command, and the next attempt reads again. Other channels' refreshes do
// not decide the connection.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "kvo/sdk/device_link.h"
#include "support/link_support.h"
#include "support/scripted_link.h"

namespace {

using namespace std::chrono_literals;
using kvo::sdk::DeviceLink;
using kvo::sdk::FailedExchange;
using kvo::sdktest::exchangeLine;
using kvo::sdktest::ScriptedHost;
using kvo::sdktest::waitFor;

// Reads the instrument's range in the refresh, as a thermostat does after
// its identity.
class RangeProtocol : public ISubDeviceProtocol {
public:
    explicit RangeProtocol(CDevice* device) : device_(device) {}
    bool RefreshIdentification(bool) override {
        ++refreshes;
        return exchangeLine(device_, "RANGE", 1000);
    }
    bool PrepareRun(bool, CBasePoolMethod*) override { return true; }
    bool QueryReady(bool) override { return true; }
    bool ReadMethodFromInstrument(bool, CBasePoolMethod*) override { return true; }
    bool WriteMethodToInstrument(bool, CBasePoolMethod*) override { return true; }
    bool SpareRequest1(int) override { return true; }
    bool SpareRequest2(int) override { return true; }
    long PollStatus(bool, int) override { return 2; }

    std::atomic<int> refreshes{0};

private:
    CDevice* device_;
};

// One channel; its instrument refuses "RANGE" from the first opening on.
class RangeHost : public ScriptedHost {
public:
    RangeHost(bool master, bool active) : channel(device()), m_bMaster(master), m_bActive(active) {}
    std::unique_ptr<IPipe> createPipe(int index) override {
        std::unique_ptr<IPipe> made = ScriptedHost::createPipe(index);
        if (made) pipe.load()->setRefused("RANGE");
        return made;
    }
    std::vector<kvo::sdk::PollTarget> pollTargets() override {
        return {kvo::sdk::PollTarget{&channel, m_bMaster, m_bActive, nullptr, nullptr}};
    }
    RangeProtocol channel;

private:
    bool m_bMaster;
    bool m_bActive;
};

TEST(IdentificationRefresh, AMasterThatCannotIdentifyItsInstrumentFailsTheAttempt) {
    kvo::sdktest::SocketsStarted sockets;
    struct Case {
        const char* name;
        bool master, active;
        bool connects;
    };
    const Case cases[] = {
        {"the master channel", true, true, false},
        {"another channel", false, true, true},
        {"an inactive master", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RangeHost host(c.master, c.active);
        DeviceLink link(host.device(), host);
        link.start(0);
        ASSERT_TRUE(waitFor([&] { return host.channel.refreshes.load() >= 1; }));
        if (c.connects) {
            EXPECT_TRUE(waitFor([&] { return link.isConnected(); }));
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return kvo::sdk::connectionAttemptFailed(host.devNo()); }));
        EXPECT_FALSE(link.isConnected());
        const FailedExchange failure = kvo::sdk::lastFailedExchange(host.devNo());
        EXPECT_EQ(failure.kind, FailedExchange::Kind::Refused);
        EXPECT_EQ(failure.command, "RANGE");
        // The instrument answers again: the next attempt reads and connects.
        host.pipe.load()->setRefused("");
        EXPECT_TRUE(waitFor([&] { return link.isConnected(); }, 20s));
        EXPECT_GE(host.pipe.load()->opens.load(), 2);
        EXPECT_GE(host.channel.refreshes.load(), 2);
    }
}

}  // namespace
