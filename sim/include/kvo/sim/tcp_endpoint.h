// A loopback TCP server standing in for an instrument with a network port
// (or a serial-to-Ethernet converter in front of one).
//
// One client at a time: while a client is served, a second connection is
// accepted and closed at once, so the second host sees its connection end
// (recv answers 0) without a byte. The converters in front of our instruments
// behave this way. Before refusing, the endpoint reads what the current client
// sent, so a host that closes and reconnects at once is never refused because
// its old connection's end was not yet seen. Every new client starts a new
// session: the model is reset.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "kvo/sim/detail/fd_util.h"
#include "kvo/sim/endpoint.h"

namespace kvo::sim {

class TcpEndpoint : public Endpoint {
 public:
  // `address` must be a dotted IPv4 address in 127.0.0.0/8; port 0 binds an
  // ephemeral port. Throws std::invalid_argument for any other address and
  // std::system_error when the socket cannot be bound.
  TcpEndpoint(std::unique_ptr<Model> model, const std::string& address, std::uint16_t port);
  ~TcpEndpoint() override;

  std::string describe() const override;  // "listening A.B.C.D:PORT"
  void stop() override;

  const std::string& address() const { return address_; }
  std::uint16_t port() const { return port_; }
  bool clientConnected() const { return connected_.load(); }

 private:
  void wake() override;
  void run();
  void acceptClients();
  // Reads what the client sent; false when the client is gone.
  bool readClient(bool untilEmpty);
  void closeClient();

  std::string address_;
  std::uint16_t port_ = 0;
  detail::Fd listen_;
  detail::WakeFd wake_;
  detail::Fd client_;
  std::atomic<bool> connected_{false};
  Bytes outBuf_;  // bytes the socket would not take yet
  bool dropAfterFlush_ = false;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Parses "A.B.C.D:PORT"; throws std::invalid_argument.
struct HostPort {
  std::string host;
  std::uint16_t port = 0;
};
HostPort parseHostPort(const std::string& text);
// True for a dotted IPv4 address inside 127.0.0.0/8.
bool isLoopbackAddress(const std::string& address);

}  // namespace kvo::sim
