// A bare reader of the Tavra simulator's wire, the floor the station's
// figures are compared with: blocking request/reply exchanges on one socket,
// a subscription, and the streams read with their sequence numbers checked.
// Owned by one benchmark thread at a time.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "kvo/sim/tavra_frame.h"
#include "kvo/sim/tavra_model.h"

namespace kvo::bench {

// The clock the readers and the benchmarks time with: the simulator's.
using Clock = sim::Clock;

struct Tally {
    std::uint64_t channelFrames = 0, spectrumFrames = 0, gaps = 0;
    std::uint32_t channelHz = 0, spectrumHz = 0;
    bool failed = false;
    std::string why;
};

// A bare reader: sets the instrument up with blocking request/reply exchanges,
// subscribes and reads the streams until `stop`.
class Reader {
public:
    Reader(const std::string& address, std::uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~Reader() { ::close(m_fd); }

    // The reply's payload, or nothing when the instrument refused or fell silent.
    std::optional<sim::Bytes> exchange(std::uint16_t code, const sim::Bytes& payload) {
        const sim::Bytes request = m_codec.build(sim::tavra::kHostMagic, code, payload);
        if (::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            return std::nullopt;
        std::optional<sim::Bytes> reply;
        const auto end = Clock::now() + std::chrono::seconds(3);
        while (!reply && Clock::now() < end)
            if (!pump([&](sim::ByteView frame) {
                    if (sim::tavra::frameCode(frame) == code) {
                        const sim::ByteView p = sim::tavra::framePayload(frame);
                        reply = sim::Bytes(p.begin(), p.end());
                    }
                }))
                break;
        return reply;
    }

    void stream(const std::atomic<bool>& stop, Tally& tally) {
        std::optional<std::uint32_t> nextChannel, nextSpectrum;
        auto check = [&](std::optional<std::uint32_t>& next, std::uint32_t seq) {
            if (next && seq != *next) tally.gaps += seq > *next ? seq - *next : 1;
            next = seq + 1;
        };
        while (!stop.load())
            if (!pump([&](sim::ByteView frame) {
                    const sim::ByteView p = sim::tavra::framePayload(frame);
                    if (sim::tavra::frameCode(frame) == sim::tavra::kChannelFrame && p.size() >= 4) {
                        ++tally.channelFrames;
                        check(nextChannel, sim::tavra::get32(p, 0));
                    } else if (sim::tavra::frameCode(frame) == sim::tavra::kSpectrumFrame && p.size() >= 4) {
                        ++tally.spectrumFrames;
                        check(nextSpectrum, sim::tavra::get32(p, 0));
                    }
                })) {
                tally.failed = true;
                tally.why = "the link ended";
                return;
            }
    }

    // Reads until the first channel frame; false when none came by `deadline`.
    bool awaitChannelFrame(Clock::time_point deadline) {
        bool seen = false;
        while (!seen && Clock::now() < deadline)
            if (!pump([&](sim::ByteView f) { seen = seen || sim::tavra::frameCode(f) == sim::tavra::kChannelFrame; }))
                return false;
        return seen;
    }

    bool connected() const { return m_connected; }

private:
    // One read; false when the link ended.
    template <class OnFrame>
    bool pump(OnFrame&& onFrame) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) return true;
        std::uint8_t buf[65536];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        m_parser.feed(sim::ByteView(buf, static_cast<std::size_t>(n)), Clock::now(), onFrame);
        return true;
    }

    int m_fd = -1;
    bool m_connected = false;
    sim::tavra::FrameCodec m_codec;
    sim::tavra::FrameParser m_parser{sim::tavra::kDeviceMagic};
};

}  // namespace kvo::bench
