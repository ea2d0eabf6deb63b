// `station discover tavra` as a user runs it: the station program as a child
// process searching from its own 127.0.0.164 (168 for the search that finds
// nothing: the tests run side by side, and a reply goes to whichever socket
// holds its address's discovery port), the simulator's discovery responder
// answering on 127.0.0.165 (or 166 with a port taken, 169 with hostile texts). The addresses
// 127.0.0.164-169 belong to these tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "kvo/sim/tavra_discovery.h"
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
        sim::TavraDiscoveryResponder responder(c.address, 51455);
        sim::tavra::Identity identity;
        identity.serial = "SN123456";
        identity.mac = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x2A};
        responder.setIdentity(identity);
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
    sim::TavraDiscoveryResponder responder("127.0.0.169", 51455);
    sim::tavra::Identity identity;
    identity.deviceName = "\x1B[2J\x1B]0;x\x07";
    identity.family = "Pelko\x1B[31m";
    identity.serial = "SN\x81" "1m\x1B]52;c;aGk=\x07";  // 0x81: undefined in code page 1250, C1 when widened
    responder.setIdentity(identity);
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
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{KVO_STATION_PROGRAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessResult r = runProcess(argv, kSearchFrom);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace kvo::e2e
