// Answers the family's LAN discovery on a loopback UDP address, for any
// model: a request (frame CD F1, command 0x0900, no payload, intact CRC; the
// frame layout of kvo/sim/tavra_frame.h) from any sender gets one reply
// datagram (frame E1 98, command 0x0900) carrying the payload its model
// gave. Anything else is ignored. Hosts reach it by sending their broadcast
// to this address (KVO_BROADCAST_IPV4 in tests and demos).
//
// The responder is owned by its model (or a test); it answers on a thread of
// its own, and setPayload and answered are safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kvo/sim/detail/fd_util.h"
#include "kvo/sim/model.h"

namespace kvo::sim {

// What an instrument tells about itself in its 192-byte reply payload.
// Texts longer than their fields are cut; a text that fills its field goes
// without a terminating zero (the host cuts the suffix at four characters).
struct DiscoveryReply {
  std::string tag;                    // the family tag, "DALVE5" or "DALVE7" (15 characters)
  std::array<std::uint8_t, 6> mac{};  // at offset 72
  std::string model;                  // 15, at 96: where the host's model filter looks
  std::string suffix;                 // 4, at 112: the model code
  std::string name;                   // 15, at 116
  std::string serial;                 // 59, at 132
};

Bytes discoveryPayload(const DiscoveryReply& reply);

class DiscoveryResponder {
 public:
  // Binds `address` (127.0.0.0/8 only) and `port` (0: an ephemeral port) and
  // answers with `payload`. Throws std::invalid_argument or
  // std::system_error.
  DiscoveryResponder(const std::string& address, std::uint16_t port, Bytes payload);
  ~DiscoveryResponder();
  DiscoveryResponder(const DiscoveryResponder&) = delete;
  DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

  const std::string& address() const { return address_; }
  std::uint16_t port() const { return port_; }
  void setPayload(Bytes payload);
  std::uint64_t answered() const;

 private:
  void run();

  std::string address_;
  std::uint16_t port_ = 0;
  detail::Fd socket_;
  detail::WakeFd wake_;
  mutable std::mutex mutex_;
  Bytes payload_;
  std::uint64_t answered_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

// A model's discovery setting applied: no responder while `address` is
// empty; a new one when the address or the asked port (0: any) changed; the
// payload replaced in any case.
void applyDiscoverySetting(std::unique_ptr<DiscoveryResponder>& responder, const std::string& address,
                           std::uint16_t port, Bytes payload);

}  // namespace kvo::sim
