// A host for the Tavra simulator tests: sends request frames over a loopback
// TCP client and reads the instrument's frames, keeping device-initiated
// frames apart from replies.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kvo/sim/tavra_frame.h"
#include "kvo/sim/tavra_model.h"
#include "kvo/sim/tcp_endpoint.h"
#include "sim_test_util.h"

namespace kvo::sim::testing {

class TavraHost {
 public:
  TavraHost(const std::string& host, std::uint16_t port) : client_(host, port) {}

  Bytes request(std::uint16_t code, ByteView payload = {}) {
    return codec_.build(tavra::kHostMagic, code, payload);
  }
  void sendRaw(const Bytes& bytes) { client_.send(std::string(bytes.begin(), bytes.end())); }
  void send(std::uint16_t code, ByteView payload = {}) { sendRaw(request(code, payload)); }

  // The next device frame (checked: magic and CRC), or nullopt on time-out.
  std::optional<Bytes> readFrame(std::chrono::milliseconds timeout = 3000ms) {
    auto header = client_.readExactly(tavra::kHeaderSize, timeout);
    if (!header) return std::nullopt;
    const Bytes h(header->begin(), header->end());
    if (tavra::get16(h, 0) != tavra::kDeviceMagic) throw std::runtime_error("frame without the device magic");
    auto rest = client_.readExactly(tavra::get16(h, 4) + tavra::kCrcSize, timeout);
    if (!rest) return std::nullopt;
    Bytes frame = h;
    frame.insert(frame.end(), rest->begin(), rest->end());
    if (!codec_.intact(frame)) throw std::runtime_error("device frame with a bad CRC");
    return frame;
  }

  bool isUnsolicited(const Bytes& f) const {
    const auto code = tavra::frameCode(f);
    return code == tavra::kStatusFrame || code == tavra::kChannelFrame || code == tavra::kSpectrumFrame;
  }

  // The next reply, device-initiated frames set aside in `unsolicited`.
  std::optional<Bytes> readReply(std::chrono::milliseconds timeout = 3000ms) {
    return readUntil([this](const Bytes& f) { return !isUnsolicited(f); }, timeout);
  }

  // Request and reply in one; the reply's payload, or nullopt.
  std::optional<Bytes> exchange(std::uint16_t code, ByteView payload = {}) {
    send(code, payload);
    auto reply = readReply();
    if (!reply) return std::nullopt;
    lastCode = tavra::frameCode(*reply);
    const auto p = tavra::framePayload(*reply);
    return Bytes(p.begin(), p.end());
  }

  // The next device-initiated frame of `code` (earlier ones of other codes
  // are kept in `unsolicited`).
  std::optional<Bytes> nextUnsolicited(std::uint16_t code, std::chrono::milliseconds timeout = 3000ms) {
    for (auto it = unsolicited.begin(); it != unsolicited.end(); ++it)
      if (tavra::frameCode(*it) == code) {
        Bytes f = std::move(*it);
        unsolicited.erase(it);
        return f;
      }
    return readUntil([code](const Bytes& f) { return tavra::frameCode(f) == code; }, timeout);
  }

  TcpClient& client() { return client_; }

  // The next frame that `wanted` accepts; the frames before it are kept in
  // `unsolicited`.
  std::optional<Bytes> readUntil(const std::function<bool(const Bytes&)>& wanted, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      auto f = readFrame(left);
      if (!f) return std::nullopt;
      if (wanted(*f)) return f;
      unsolicited.push_back(std::move(*f));
    }
  }

  std::deque<Bytes> unsolicited;
  std::uint16_t lastCode = 0;

 private:
  TcpClient client_;
  tavra::FrameCodec codec_;
};

inline Bytes bytes4(std::uint8_t a, std::uint8_t b = 0, std::uint8_t c = 0, std::uint8_t d = 0) { return {a, b, c, d}; }

}  // namespace kvo::sim::testing
