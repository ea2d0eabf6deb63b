// Answers the LAN discovery of the Tavra module on a loopback UDP address:
// a request (frame CD F1, command 0x0900, no payload, intact CRC) from any
// sender gets one reply datagram (frame E1 98, command 0x0900) whose
// 192-byte payload carries the family tag "DALVE5", the MAC address, the
// model text, suffix, device name and serial number. Anything else is
// ignored. Hosts reach it by sending their broadcast to this address
// (KVO_BROADCAST_IPV4 in tests and demos).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "kvo/sim/detail/fd_util.h"
#include "kvo/sim/tavra_model.h"

namespace kvo::sim {

class TavraDiscoveryResponder {
 public:
  // Binds `address` (127.0.0.0/8 only) and `port` (0: an ephemeral port).
  // Throws std::invalid_argument or std::system_error.
  TavraDiscoveryResponder(const std::string& address, std::uint16_t port);
  ~TavraDiscoveryResponder();
  TavraDiscoveryResponder(const TavraDiscoveryResponder&) = delete;
  TavraDiscoveryResponder& operator=(const TavraDiscoveryResponder&) = delete;

  const std::string& address() const { return address_; }
  std::uint16_t port() const { return port_; }
  void setIdentity(const tavra::Identity& identity);
  std::uint64_t answered() const;

 private:
  void run();

  std::string address_;
  std::uint16_t port_ = 0;
  detail::Fd socket_;
  detail::WakeFd wake_;
  mutable std::mutex mutex_;
  tavra::Identity identity_;
  std::uint64_t answered_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kvo::sim
