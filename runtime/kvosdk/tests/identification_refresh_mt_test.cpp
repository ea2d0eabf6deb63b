// The connection sequence ends with each channel refreshing what it knows of
// the instrument. A master channel whose refresh fails is told to the station
// as a warning that names the failed exchange, at each connection, and the
// link stays connected: an older instrument that refuses a query of the
// refresh is still driven. Other channels' refreshes (which answer false where
// the master reads for them) and inactive channels tell nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kvo/sdk/device_link.h"
#include "support/link_support.h"
#include "support/scripted_link.h"

namespace {

using namespace std::chrono_literals;
using kvo::sdk::DeviceLink;
using kvo::sdktest::exchangeLine;
using kvo::sdktest::ScriptedHost;
using kvo::sdktest::waitFor;

// Reads the instrument's range in the refresh, as a thermostat does after
// its identity.
class RangeProtocol : public kvo::sdktest::PollOnlyProtocol {
public:
    explicit RangeProtocol(CDevice* device) : device_(device) {}
    bool RefreshIdentification(bool) override {
        const bool read = exchangeLine(device_, "RANGE", 1000);
        ++refreshes;
        return read;
    }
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
    int refreshWarnings() const {
        int n = 0;
        for (const Report& r : reports())
            if (r.code == DeviceLink::kCodeRefreshFailed) ++n;
        return n;
    }
    RangeProtocol channel;

private:
    bool m_bMaster;
    bool m_bActive;
};

TEST(IdentificationRefresh, AMasterWhoseRefreshFailsIsToldAndStaysConnected) {
    kvo::sdktest::SocketsStarted sockets;
    struct Case {
        const char* name;
        bool master, active;
        bool told;
    };
    const Case cases[] = {
        {"the master channel", true, true, true},
        {"another channel", false, true, false},
        {"an inactive master", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RangeHost host(c.master, c.active);
        DeviceLink link(host.device(), host);
        link.start(0);
        ASSERT_TRUE(waitFor([&] { return link.isConnected(); }));
        EXPECT_FALSE(kvo::sdk::connectionAttemptFailed(host.devNo()));
        EXPECT_EQ(host.channel.refreshes.load(), 1);
        if (!c.told) {
            EXPECT_EQ(host.refreshWarnings(), 0);
            continue;
        }
        std::vector<ScriptedHost::Report> told;
        for (const ScriptedHost::Report& r : host.reports())
            if (r.code == DeviceLink::kCodeRefreshFailed) told.push_back(r);
        ASSERT_EQ(told.size(), 1u);
        // A warning: the station counts it as no loss of the link.
        EXPECT_EQ(told[0].severity, DeviceLink::kWarningSeverity);
        EXPECT_NE(told[0].text.find(L"identification could not be read again: RANGE refused"), std::wstring::npos)
            << std::string(told[0].text.begin(), told[0].text.end());
        // The link stays up and polls; a connection made again tells again.
        const std::uint64_t polls = link.counters().polls;
        EXPECT_TRUE(waitFor([&] { return link.counters().polls > polls + 2; }));
        EXPECT_TRUE(link.isConnected());
        host.pipe.load()->breakLink();
        EXPECT_TRUE(waitFor([&] { return host.refreshWarnings() == 2 && link.isConnected(); }, 20s));
        EXPECT_EQ(host.channel.refreshes.load(), 2);
    }
}

}  // namespace
