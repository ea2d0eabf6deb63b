// `station discover tavra` and `station discover qor` as a user runs them:
// the station program as a child process searching from its own 127.0.0.164
// (168 for the search that finds nothing: the tests run side by side, and a
// reply goes to whichever socket holds its address's discovery port), the
// simulator's discovery responder answering on 127.0.0.165 (or 166 with a
// port taken, 169 with hostile texts). The Qor searches run side by side from
// 127.0.0.195-199 against responders on 127.0.0.190-194. The addresses
// 127.0.0.164-169 and 190-199 belong to these tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "kvo/sim/discovery.h"
#include "kvo/sim/qor_model.h"
#include "kvo/sim/tavra_model.h"
#include "kvo/sim/tcp_endpoint.h"
#include "process.h"

namespace kvo::e2e {
namespace {

std::vector<std::pair<std::string, std::string>> searchFrom(const char* local) {
    return {{"KVO_LOCAL_IPV4", local}, {"KVO_NET_LOOPBACK_ONLY", "1"}};
}
const auto kSearchFrom = searchFrom("127.0.0.164");

// A TCP port that takes connections (the backlog completes them).
class Listening {
public:
    Listening(const char* address, std::uint16_t port) : m_Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const int one = 1;
        ::setsockopt(m_Fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        m_Ok = ::bind(m_Fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && ::listen(m_Fd, 8) == 0;
    }
    ~Listening() { ::close(m_Fd); }
    bool ok() const { return m_Ok; }

private:
    int m_Fd;
    bool m_Ok = false;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

TEST(StationDiscover, ListsTheAnsweringInstrumentWithItsNote) {
    struct Case {
        const char* address;
        std::uint16_t openPort;
        const char* note;
    };
    for (const Case c : {Case{"127.0.0.165", 10001, "Online"}, Case{"127.0.0.166", 10011, "Used"}}) {
        sim::tavra::Identity identity;
        identity.serial = "SN123456";
        identity.mac = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x2A};
        sim::DiscoveryResponder responder(c.address, 51455, sim::tavra::discoveryPayload(identity));
        Listening port(c.address, c.openPort);
        ASSERT_TRUE(port.ok());

        const ProcessResult r = runProcess({KVO_STATION_PROGRAM, "discover", "tavra", "--broadcast", c.address},
                                           kSearchFrom);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto rows = lines(r.out);
        ASSERT_EQ(rows.size(), 2u) << r.out;
        EXPECT_EQ(words(rows[0]), (std::vector<std::string>{"Index", "Name", "Type", "Serial", "number", "MAC",
                                                            "address", "IP", "address", "Note"}));
        EXPECT_EQ(words(rows[1]), (std::vector<std::string>{"0", "Tavra-T600", "Pelko", "UV-VIS-T600", "SN123456",
                                                            "02:00:5E:10:00:2A", c.address, c.note}))
            << rows[1];
        EXPECT_EQ(responder.answered(), 1u);
    }
}

TEST(StationDiscover, EscapeSequencesInAReplyNeverReachTheTerminal) {
    sim::tavra::Identity identity;
    identity.deviceName = "\x1B[2J\x1B]0;x\x07";
    identity.family = "Pelko\x1B[31m";
    identity.serial = "SN\x81" "1m\x1B]52;c;aGk=\x07";  // 0x81: undefined in code page 1250, C1 when widened
    sim::DiscoveryResponder responder("127.0.0.169", 51455, sim::tavra::discoveryPayload(identity));
    const ProcessResult r = runProcess({KVO_STATION_PROGRAM, "discover", "tavra", "--broadcast", "127.0.0.169"},
                                       kSearchFrom);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto control = [](unsigned char c) { return (c < 0x20 && c != '\n') || c == 0x7F; };
    EXPECT_EQ(std::count_if(r.out.begin(), r.out.end(), control), 0) << r.out;
    EXPECT_EQ(r.out.find("\xC2\x81"), std::string::npos) << r.out;
    const auto rows = lines(r.out);
    ASSERT_EQ(rows.size(), 2u) << r.out;
    EXPECT_EQ(words(rows[1]), (std::vector<std::string>{"0", "?[2J?]0;x?-T600", "Pelko?[31m-T600", "SN?1m?]52;c;aGk=?",
                                                        "02:00:5E:10:00:01", "127.0.0.169", "Unreachable"}))
        << rows[1];
}

TEST(StationDiscover, NothingFoundIsAFailureWithTheModulesMessage) {
    const ProcessResult r =
        runProcess({KVO_STATION_PROGRAM, "discover", "tavra", "--broadcast=127.0.0.167"}, searchFrom("127.0.0.168"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find("No device was found! Check connection and power supply."), std::string::npos) << r.err;
}

TEST(StationDiscover, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"discover"}, "discover needs a model"},
        {{"discover", "nosuch"}, "unknown model nosuch"},
        {{"discover", "tavra", "--broadcast"}, "--broadcast needs an IPv4 address"},
        {{"discover", "tavra", "--broadcast", "300.1.1.1"}, "not '300.1.1.1'"},
        {{"discover", "tavra", "--port", "1"}, "unknown discover option --port"},
        // A model the search does not offer, as show answers a window the module lacks.
        {{"discover", "ubra"}, "station: ubra has no LAN discovery\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{KVO_STATION_PROGRAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessResult r = runProcess(argv, kSearchFrom);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// The Qor build of the search lists the Qor simulator as the model's setup
// dialog would: tag "DALVE7", a type that begins with "Qor" or "Pimo". Every
// responder counts the requests it answered, so an instrument left out of a
// list is known to have answered and been passed over.
TEST(StationDiscover, QorSearchListsOnlyQorInstruments) {
    constexpr const char* kQorSim = "127.0.0.190";
    sim::qor::Options simOptions;
    simOptions.discoveryAddress = kQorSim;
    auto simModel = std::make_unique<sim::QorModel>(simOptions);
    const sim::QorModel* qorSim = simModel.get();
    sim::TcpEndpoint qorInstrument(std::move(simModel), kQorSim, 10001);
    ASSERT_EQ(qorSim->discoveryPort(), 51455);

    auto qorPayload = [](const char* type, const char* model, const char* serial, std::uint8_t macLow) {
        sim::qor::Options o;
        o.deviceType = type;
        o.model = model;
        o.serial = serial;
        o.mac[5] = macLow;
        return sim::qor::discoveryPayload(o);
    };
    // The other family's replies carry a type the search's filter would
    // accept, so that only their tags keep them out of the list.
    sim::tavra::Identity tavraIdentity;
    tavraIdentity.family = "Qor18DAD800";
    sim::DiscoveryResponder qorForTavra("127.0.0.191", 51455, qorPayload("Pelko UV-VIS", "SQX7", "18-0042", 1));
    sim::DiscoveryResponder tavraForQor("127.0.0.192", 51455, sim::tavra::discoveryPayload(tavraIdentity));
    sim::DiscoveryResponder otherType("127.0.0.193", 51455, qorPayload("Zet18DAD800", "SQX7", "18-0050", 3));
    sim::DiscoveryResponder pimo("127.0.0.194", 51455, qorPayload("Pimo18DAD600", "S4", "18-0099", 2));

    struct Case {
        const char* model;
        const char* broadcast;
        const char* local;
        const sim::DiscoveryResponder* answering;  // none: the simulator's own
        std::vector<std::string> row;              // empty: nothing listed
    };
    const Case cases[] = {
        {"qor", kQorSim, "127.0.0.195", nullptr,
         {"0", "QOR18-SQX7", "Qor18DAD800-SQX7", "18-0042", "02:00:5E:20:00:01", kQorSim, "Online"}},
        {"tavra", "127.0.0.191", "127.0.0.196", &qorForTavra, {}},
        {"qor", "127.0.0.192", "127.0.0.197", &tavraForQor, {}},
        {"qor", "127.0.0.193", "127.0.0.198", &otherType, {}},
        {"qor", "127.0.0.194", "127.0.0.199", &pimo,
         {"0", "QOR18-S4", "Pimo18DAD600-S4", "18-0099", "02:00:5E:20:00:02", "127.0.0.194", "Unreachable"}},
    };
    // Each search waits out its whole reply window: they run side by side,
    // each from a local address of its own.
    std::vector<std::future<ProcessResult>> searches;
    for (const Case& c : cases)
        searches.push_back(std::async(std::launch::async, [&c] {
            return runProcess({KVO_STATION_PROGRAM, "discover", c.model, "--broadcast", c.broadcast},
                              searchFrom(c.local));
        }));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const ProcessResult r = searches[i].get();
        SCOPED_TRACE(std::string("discover ") + c.model + " --broadcast " + c.broadcast);
        if (c.row.empty()) {
            EXPECT_EQ(r.exitCode, 1) << r.out;
            EXPECT_TRUE(r.out.empty()) << r.out;
            EXPECT_NE(r.err.find("No device was found!"), std::string::npos) << r.err;
        } else {
            // Every case reports: no ASSERT inside the loop.
            EXPECT_EQ(r.exitCode, 0) << r.err;
            const auto rows = lines(r.out);
            EXPECT_EQ(rows.size(), 2u) << r.out;
            if (rows.size() == 2) {
                EXPECT_EQ(words(rows[1]), c.row) << rows[1];
            }
        }
        if (c.answering) {
            EXPECT_EQ(c.answering->answered(), 1u);
        }
    }
}

}  // namespace
}  // namespace kvo::e2e
