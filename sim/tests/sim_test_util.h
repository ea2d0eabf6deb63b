// Helpers for the simulator tests: a blocking loopback TCP client with
// time-outs, a host's discovery socket, descriptor counting and polling for
// a condition.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kvo/sim/model.h"

namespace kvo::sim::testing {

using namespace std::chrono_literals;

// Number of open descriptors of this process.
int openFdCount();

// Polls `done` until it holds or `limit` passes.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms);

class TcpClient {
 public:
  TcpClient(const std::string& host, std::uint16_t port);
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  void send(const std::string& bytes);
  // Reads exactly n bytes; nullopt when the time-out passes first or the
  // connection ends (see closed()).
  std::optional<std::string> readExactly(std::size_t n, std::chrono::milliseconds timeout = 3000ms);
  // Reads up to and including the first "\n".
  std::optional<std::string> readLine(std::chrono::milliseconds timeout = 3000ms);
  // Whatever arrives within `timeout`.
  std::string readFor(std::chrono::milliseconds timeout);
  // True once the peer closed the connection (waits up to `timeout`);
  // bytes received meanwhile stay readable.
  bool waitClosed(std::chrono::milliseconds timeout = 3000ms);
  bool closed() const { return closed_; }
  void close();

 private:
  bool fill(std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  bool closed_ = false;
  std::string buffer_;
};

// A host's discovery socket on 127.0.0.1 (an ephemeral port).
class UdpHost {
 public:
  UdpHost();
  ~UdpHost();
  UdpHost(const UdpHost&) = delete;
  UdpHost& operator=(const UdpHost&) = delete;

  void sendTo(const std::string& address, std::uint16_t port, const Bytes& bytes);
  // One datagram (up to `capacity` bytes, 512 as the host reads); nullopt
  // when none arrives within `timeout`. `from` gets the sender's address.
  std::optional<Bytes> receive(std::chrono::milliseconds timeout, std::string* from = nullptr,
                               std::size_t capacity = 512);

 private:
  int fd_ = -1;
};

// "CD F1 00 ..." to bytes: pairs of hex digits, spaces ignored.
Bytes hexBytes(const std::string& text);

// A zero-terminated text of a reply field, or the whole field when it has
// no zero.
std::string fieldText(ByteView payload, std::size_t at, std::size_t width);

// Opens a pseudo-terminal's slave side as a host's serial layer would: raw,
// no controlling terminal; -1 when it cannot.
int openRawTerminal(const std::string& path);

// Reads from a descriptor (a pty slave) with the same conventions.
std::optional<std::string> readExactlyFd(int fd, std::size_t n, std::chrono::milliseconds timeout = 3000ms);
std::string readForFd(int fd, std::chrono::milliseconds timeout);

}  // namespace kvo::sim::testing
