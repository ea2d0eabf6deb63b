// POSIX side of the test helpers (no Winsock stand-in here).
#include "tcp_test_peers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace kvo::tcppipetest {

namespace {
// The count includes the entries "." and ".." and the descriptor opendir itself uses, so only the
// difference between two counts means anything. It is 0 if the directory cannot be opened.
int openFdCount() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++n;
        closedir(dir);
    }
    return n;
}

sockaddr_in loopback(const std::string& address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) throw std::invalid_argument(address);
    return a;
}
}  // namespace

// Samples every 20 ms and restarts the 100 ms wait whenever the count changes. If it never
// settles, the last sample is returned after 2 s.
int settledFdCount() {
    using namespace std::chrono;
    const auto end = steady_clock::now() + 2s;
    int last = openFdCount();
    auto stableSince = steady_clock::now();
    while (steady_clock::now() < end) {
        std::this_thread::sleep_for(20ms);
        const int now = openFdCount();
        if (now != last) {
            last = now;
            stableSince = steady_clock::now();
        } else if (steady_clock::now() - stableSince >= 100ms) {
            break;
        }
    }
    return last;
}

SilentListener::SilentListener(const std::string& address) {
    m_Listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(address, 0);
    if (m_Listen < 0 || bind(m_Listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_Listen, 0) != 0)
        throw std::runtime_error("silent listener: cannot listen on " + address);
    // The bind asked for port 0; getsockname puts the chosen port into `a`, which the connects
    // below also use as their target.
    socklen_t len = sizeof a;
    getsockname(m_Listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_Port = ntohs(a.sin_port);
    // Two connections nobody accepts fill the queue of a zero backlog.
    for (int i = 0; i < 2; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        // Non-blocking, so that a connect the full queue leaves unanswered cannot hold up the
        // constructor.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        m_Fillers.push_back(fd);
    }
    // Gives the kernel time to queue the fillers before a test makes its own attempt.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

SilentListener::~SilentListener() {
    for (int fd : m_Fillers) close(fd);
    if (m_Listen >= 0) close(m_Listen);
}

}  // namespace kvo::tcppipetest
