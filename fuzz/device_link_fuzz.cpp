// The device link routes whatever an instrument (or anything on its line)
// sends through the module's frame layer: bytes arrive in pieces of any size,
// frames are found, checked, matched to the pending request or dropped. Here
// a binary layer (magic, length, code, CRC) runs on a pipe that plays the
// input back: the link must never read outside what arrived, must end the
// exchange once the line is quiet, and may accept as the reply only a whole
// frame of that layer that answers the request. (The exchange on the caller's
// thread routes what it reads as the receive thread does; frames that answer
// nothing are dropped there.)
//
// Input: the piece size the pipe hands out (1 byte, 1..256), then the
// received bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "link_support.h"

namespace {

using kvo::sdktest::FakeHost;

// What the pipe plays back, one piece per read, until the line is quiet.
struct Script {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    std::size_t piece = 1;
};
Script g_script;

class PlaybackPipe : public CPipe {
public:
    bool Open() override {
        m_bOpen = true;
        return CPipe::Open();
    }
    bool IsOpen() override { return m_bOpen; }
    void Close() override { m_bOpen = false; }
    bool Write(const BYTE*, DWORD length, DWORD* written) override {
        *written = length;
        return true;
    }
    bool Read(BYTE* buffer, DWORD capacity, DWORD* read) override {
        const std::size_t n = std::min({g_script.piece, g_script.size - g_script.at, std::size_t(capacity)});
        std::memcpy(buffer, g_script.data + g_script.at, n);
        g_script.at += n;
        *read = static_cast<DWORD>(n);
        // Everything played: the line goes away, which ends the wait at once.
        if (n == 0) m_bOpen = false;
        return true;
    }

private:
    bool m_bOpen = false;
};

std::uint16_t le16(const BYTE* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

struct Link {
    FakeHost host{kvo::sdktest::littleEndianLayer()};
    kvo::sdk::DeviceLink link{host.device(), host};
    Link() {
        host.pipeFactory = [] { return std::make_unique<PlaybackPipe>(); };
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Link* link = new Link;  // lives as long as the process: no teardown between inputs
    if (size < 1) return 0;
    g_script = Script{data + 1, size - 1, 0, std::size_t(data[0]) + 1};
    if (!link->link.openPipe()) __builtin_trap();

    CProtocolCommand request;
    link->host.layer->compose(request, "F1");
    std::vector<BYTE> sent(request.GetRequest(), request.GetRequest() + request.GetRequestLength());
    // Far longer than any input takes: the exchange ends when the pipe runs dry.
    const bool answered = link->link.sendAndWait(request, 0, 60000, 0);
    // Without a reply the exchange ends only when the line is quiet.
    if (!answered && g_script.at != g_script.size) __builtin_trap();

    int length = 0;
    const BYTE* reply = request.GetReply(&length);
    if (answered) {
        // A whole frame of the layer, check bytes stripped: magic, its own
        // length, the request's code.
        if (!reply || length < 6 || length > int(size)) __builtin_trap();
        if (reply[0] != 0xA5 || reply[1] != 0x5A || le16(reply + 2) + 6 != length) __builtin_trap();
        if (le16(reply + 4) != le16(sent.data() + 4)) __builtin_trap();
    } else if (length != 0) {
        __builtin_trap();  // a failed exchange leaves no reply behind
    }
    link->link.closePipe();
    return 0;
}
