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

using namespace kvo::sim;
using namespace kvo::sim::tavra;
using namespace std::chrono_literals;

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
    std::optional<Bytes> exchange(std::uint16_t code, const Bytes& payload) {
        const Bytes request = m_codec.build(kHostMagic, code, payload);
        if (::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            return std::nullopt;
        std::optional<Bytes> reply;
        const auto end = Clock::now() + 3s;
        while (!reply && Clock::now() < end)
            if (!pump([&](ByteView frame) {
                    if (frameCode(frame) == code) {
                        const ByteView p = framePayload(frame);
                        reply = Bytes(p.begin(), p.end());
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
            if (!pump([&](ByteView frame) {
                    const ByteView p = framePayload(frame);
                    if (frameCode(frame) == kChannelFrame && p.size() >= 4) {
                        ++tally.channelFrames;
                        check(nextChannel, get32(p, 0));
                    } else if (frameCode(frame) == kSpectrumFrame && p.size() >= 4) {
                        ++tally.spectrumFrames;
                        check(nextSpectrum, get32(p, 0));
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
            if (!pump([&](ByteView frame) { seen = seen || frameCode(frame) == kChannelFrame; })) return false;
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
        m_parser.feed(ByteView(buf, static_cast<std::size_t>(n)), Clock::now(), onFrame);
        return true;
    }

    int m_fd = -1;
    bool m_connected = false;
    FrameCodec m_codec;
    FrameParser m_parser{kDeviceMagic};
};

}  // namespace kvo::bench
