// C library sockets and the simulator's frames: never with the Winsock
// stand-in in one translation unit.
#include "dev_search_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

#include "kvo/sim/discovery.h"
#include "kvo/sim/tavra_frame.h"
#include "kvo/sim/tavra_model.h"

namespace kvo::devsearchtest {

namespace {

// SimulatedInstrument and ScriptedResponder both bind this port and take only the address from the
// test.
constexpr std::uint16_t kDiscoveryPort = 51455;

// Takes the port in host byte order. inet_pton resolves no names, so only dotted IPv4 text is
// accepted and "localhost" would throw.
sockaddr_in endpoint(const std::string& address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) throw std::invalid_argument("bad address " + address);
    return sa;
}

// Hands the open descriptor to the caller, who must close it. `reuse` has to be applied before the
// bind, which is the call it influences.
int boundSocket(int type, const std::string& address, std::uint16_t port, bool reuse) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
    const int one = 1;
    if (reuse) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in sa = endpoint(address, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        // Saved first, since close() may overwrite errno and the exception would then report the
        // wrong failure.
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "bind " + address + ":" + std::to_string(port));
    }
    return fd;
}

sim::tavra::Identity simIdentity(const PeerIdentity& identity) {
    sim::tavra::Identity id;
    id.family = identity.family;
    id.model = identity.model;
    id.deviceName = identity.deviceName;
    id.serial = identity.serial;
    std::copy(std::begin(identity.mac), std::end(identity.mac), id.mac.begin());
    return id;
}

}  // namespace

// `payloadLength` can only lengthen the simulator's payload: 193 on a 192-byte payload appends one
// zero byte, a smaller value changes nothing. Padding comes before build(), so the frame is built
// over the padded payload.
Datagram validReply(const PeerIdentity& identity, std::size_t payloadLength) {
    sim::Bytes payload = sim::tavra::discoveryPayload(simIdentity(identity));
    if (payloadLength > payload.size()) payload.resize(payloadLength, 0);
    sim::tavra::FrameCodec codec;
    return codec.build(sim::tavra::kDeviceMagic, sim::tavra::kDiscovery, payload);
}

// Bytes 4 and 5 hold the payload length, low byte first, and the CRC covers the 8 header bytes
// plus that payload. A length of 192 gives covered = 200 and puts the CRC in bytes 200 to 203. The
// frame must already have its first six bytes; bytes beyond the CRC are kept.
void resealReply(Datagram& frame) {
    const std::size_t covered = 8 + (frame[4] | frame[5] << 8);
    // Growing comes before the CRC so that the view over `covered` bytes stays inside the vector
    // when a test has raised the length field.
    if (frame.size() < covered + 4) frame.resize(covered + 4, 0);
    sim::tavra::FrameCodec codec;
    const std::uint32_t crc = codec.crcOf(sim::ByteView(frame.data(), covered));
    for (int i = 0; i < 4; ++i) frame[covered + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

// Keeps the simulator's types out of the header, which the Winsock-side tests include.
struct SimulatedInstrument::Impl {
    sim::DiscoveryResponder responder;
    Impl(const std::string& address, const PeerIdentity& identity)
        : responder(address, kDiscoveryPort, sim::tavra::discoveryPayload(simIdentity(identity))) {}
};

SimulatedInstrument::SimulatedInstrument(const std::string& address, const PeerIdentity& identity)
    : m_Impl(std::make_unique<Impl>(address, identity)) {}
// Defaulted here and not in the header, because unique_ptr needs the complete Impl to delete it.
SimulatedInstrument::~SimulatedInstrument() = default;
std::uint64_t SimulatedInstrument::answered() const { return m_Impl->responder.answered(); }

OpenPort::OpenPort(const std::string& address, std::uint16_t port)
    : m_Fd(boundSocket(SOCK_STREAM, address, port, true)) {
    if (::listen(m_Fd, 16) != 0) throw std::system_error(errno, std::generic_category(), "listen");
}
OpenPort::~OpenPort() { ::close(m_Fd); }

TakenUdpPort::TakenUdpPort(const std::string& address, std::uint16_t port)
    : m_Fd(boundSocket(SOCK_DGRAM, address, port, false)) {}
TakenUdpPort::~TakenUdpPort() { ::close(m_Fd); }

ScriptedResponder::ScriptedResponder(const std::string& address, std::vector<Datagram> script)
    : m_Fd(boundSocket(SOCK_DGRAM, address, kDiscoveryPort, true)), m_Script(std::move(script)) {
    // Started last, as run() uses the socket and the script at once.
    m_Thread = std::thread([this] { run(); });
}

ScriptedResponder::~ScriptedResponder() {
    // The thread must have ended before the descriptor is closed, or it could poll a number that
    // is closed or already reused. The 50 ms poll limit in run() lets an idle thread notice the
    // flag soon.
    m_Stop = true;
    m_Thread.join();
    ::close(m_Fd);
}

Datagram ScriptedResponder::request() const {
    std::lock_guard lock(m_Mutex);
    return m_Request;
}

void ScriptedResponder::run() {
    while (!m_Stop) {
        pollfd pfd{m_Fd, POLLIN, 0};
        if (::poll(&pfd, 1, 50) <= 0) continue;
        std::uint8_t buf[512];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // A request longer than 512 bytes is cut to the buffer.
        const ssize_t n = ::recvfrom(m_Fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0) continue;
        {
            // Stored before the first reply goes out, so a test that has received a reply finds
            // request() filled.
            std::lock_guard lock(m_Mutex);
            m_Request.assign(buf, buf + n);
        }
        for (const Datagram& d : m_Script)
            ::sendto(m_Fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&from), fromLength);
        // One request is served; later ones stay unanswered, although the port remains bound until
        // the destructor runs.
        return;
    }
}

}  // namespace kvo::devsearchtest
