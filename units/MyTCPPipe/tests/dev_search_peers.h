// Instruments and troublemakers on loopback for the discovery tests. They
// use the C library's sockets and the simulators, so they live in a
// translation unit of their own, away from the Winsock stand-in.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvo::devsearchtest {

using Datagram = std::vector<std::uint8_t>;

// What an instrument tells about itself in its discovery reply.
struct PeerIdentity {
    std::string family = "Pelko UV-VIS";
    std::string model = "T600";
    std::string deviceName = "Tavra";
    std::string serial = "SIM00001";
    std::uint8_t mac[6] = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x01};
};

// A well-formed reply frame (payload of 192 bytes unless `payloadLength`
// is larger), as the simulator builds it.
Datagram validReply(const PeerIdentity& identity = {}, std::size_t payloadLength = 192);
// Recomputes the CRC after a test changed the frame (the length field
// decides where it goes; the frame grows to hold it).
void resealReply(Datagram& frame);

// The bundled simulator's discovery responder on address:51455.
class SimulatedInstrument {
public:
    SimulatedInstrument(const std::string& address, const PeerIdentity& identity);
    ~SimulatedInstrument();
    std::uint64_t answered() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

// A TCP listener that never accepts: connections complete in its backlog.
class OpenPort {
public:
    OpenPort(const std::string& address, std::uint16_t port);
    ~OpenPort();
    OpenPort(const OpenPort&) = delete;
    OpenPort& operator=(const OpenPort&) = delete;

private:
    int m_Fd = -1;
};

// A UDP socket bound to address:port without address reuse, so nobody else
// can bind there.
class TakenUdpPort {
public:
    TakenUdpPort(const std::string& address, std::uint16_t port);
    ~TakenUdpPort();
    TakenUdpPort(const TakenUdpPort&) = delete;
    TakenUdpPort& operator=(const TakenUdpPort&) = delete;

private:
    int m_Fd = -1;
};

// Listens on address:51455; for the first request it receives, sends every
// datagram of the script back to the request's sender, in order.
class ScriptedResponder {
public:
    ScriptedResponder(const std::string& address, std::vector<Datagram> script);
    ~ScriptedResponder();
    ScriptedResponder(const ScriptedResponder&) = delete;
    ScriptedResponder& operator=(const ScriptedResponder&) = delete;
    // The request as received (empty until one came).
    Datagram request() const;

private:
    void run();

    int m_Fd = -1;
    std::vector<Datagram> m_Script;
    mutable std::mutex m_Mutex;
    Datagram m_Request;  // guarded: written by the responder's thread
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

}  // namespace kvo::devsearchtest
