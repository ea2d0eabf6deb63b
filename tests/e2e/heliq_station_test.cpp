// The Heliq thermostat end to end: `station discover heliq` as the program
// searching from 127.0.9.30-39 for the simulator's XPort responder on
// 127.0.9.20-29. The addresses 127.0.9.0-63 belong to these tests.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kvo/sim/heliq_model.h"
#include "kvo/sim/tcp_endpoint.h"
#include "process.h"

namespace kvo::e2e {
namespace {

using kvo::sim::HeliqModel;

constexpr std::uint16_t kHeliqPort = 10001;

std::vector<std::string> heliqWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::vector<std::string> heliqLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

ProcessResult discoverHeliq(const char* responder, const char* searchFrom) {
    return runProcess({KVO_STATION_PROGRAM, "discover", "heliq", "--broadcast", responder},
                      {{"KVO_LOCAL_IPV4", searchFrom}, {"KVO_NET_LOOPBACK_ONLY", "1"}});
}

std::unique_ptr<kvo::sim::TcpEndpoint> heliqWithXPort(const std::string& address, const char* name = "HELIQ",
                                                      const char* fault = "none") {
    auto model = std::make_unique<HeliqModel>();
    model->setOption("discovery", address);
    model->setOption("discovery-name", name);
    model->setOption("discovery-fault", fault);
    model->setOption("serial", "HEL04711");
    return std::make_unique<kvo::sim::TcpEndpoint>(std::move(model), address, kHeliqPort);
}

// ---- LAN discovery ----------------------------------------------------------------------------

TEST(HeliqDiscover, ListsTheSimulatorsXPort) {
    const auto sim = heliqWithXPort("127.0.9.20");
    const ProcessResult r = discoverHeliq("127.0.9.20", "127.0.9.30");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto rows = heliqLines(r.out);
    ASSERT_EQ(rows.size(), 2u) << r.out;
    const auto words = heliqWords(rows[1]);
    ASSERT_EQ(words.size(), 7u) << rows[1];
    EXPECT_EQ(words[1], "HELIQ") << rows[1];
    EXPECT_EQ(words[3], "HEL04711") << rows[1];
    EXPECT_EQ(words[5], "127.0.9.20") << rows[1];
}

// The search keeps only thermostats: another instrument's XPort, and
// replies that are all malformed, list nothing.
TEST(HeliqDiscover, ListsNothingButThermostats) {
    const struct {
        const char* name;
        const char* fault;
    } cases[] = {{"GANTU", "none"}, {"HELIQ", "short"}, {"HELIQ", "no-device-text"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.fault);
        const auto sim = heliqWithXPort("127.0.9.21", c.name, c.fault);
        const ProcessResult none = discoverHeliq("127.0.9.21", "127.0.9.31");
        EXPECT_EQ(none.exitCode, 1) << none.out;
        EXPECT_TRUE(none.out.empty()) << none.out;
    }
}

}  // namespace
}  // namespace kvo::e2e
