/*
 * Serves a simulated instrument to one TCP client at a time over a loopback socket. The thread in
 * run waits in poll, passes received bytes to engine_ and sends what the engine has ready through
 * outBuf_. wake() and the fault hook reach that thread through wake_. stop() joins it before
 * closing the client and the descriptors it uses.
 */
#include "kvo/sim/tcp_endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace kvo::sim {

using detail::throwErrno;

bool isLoopbackAddress(const std::string& address) {
  in_addr addr{};
  if (::inet_pton(AF_INET, address.c_str(), &addr) != 1) return false;
  return (ntohl(addr.s_addr) >> 24) == 127;
}

HostPort parseHostPort(const std::string& text) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) throw std::invalid_argument("expected ADDRESS:PORT, got '" + text + "'");
  HostPort out;
  out.host = text.substr(0, colon);
  const std::string port = text.substr(colon + 1);
  unsigned value = 0;
  auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // The ptr test refuses trailing characters such as "80x", and the range test keeps the cast
  // below from wrapping. Port 0 passes.
  if (port.empty() || ec != std::errc{} || ptr != port.data() + port.size() || value > 65535)
    throw std::invalid_argument("bad port in '" + text + "'");
  out.port = static_cast<std::uint16_t>(value);
  return out;
}

TcpEndpoint::TcpEndpoint(std::unique_ptr<Model> model, const std::string& address, std::uint16_t port)
    : Endpoint(std::move(model), LinkKind::Tcp), address_(address) {
  // The simulator stands in for an instrument on the bench: it must never
  // be reachable from, or talk to, anything but this machine.
  if (!isLoopbackAddress(address))
    throw std::invalid_argument("refusing to bind '" + address + "': only 127.0.0.0/8 addresses are allowed");
  listen_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listen_) throwErrno("socket");
  const int one = 1;
  ::setsockopt(listen_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  if (::bind(listen_.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
    throwErrno("bind " + address + ":" + std::to_string(port));
  if (::listen(listen_.get(), 8) != 0) throwErrno("listen");
  socklen_t len = sizeof sa;
  // With port 0 the system picks a free port at bind, so the real number has to be read back for
  // describe().
  if (::getsockname(listen_.get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0) throwErrno("getsockname");
  port_ = ntohs(sa.sin_port);
  // The hook and the thread come last, because run() uses the listening socket from its first
  // pass. The hook ends a sleeping poll so that a changed fault setting is seen at once.
  faults().setChangeHook([this] { wake_.wake(); });
  thread_ = std::thread([this] { run(); });
}

TcpEndpoint::~TcpEndpoint() { stop(); }

std::string TcpEndpoint::describe() const { return "listening " + address_ + ":" + std::to_string(port_); }

void TcpEndpoint::wake() { wake_.wake(); }

void TcpEndpoint::stop() {
  // The exchange removes the hook on the first call only, and sets the flag before the wake so
  // that the woken loop sees it. Later calls find no thread to join and no client to close.
  if (!stopping_.exchange(true)) faults().setChangeHook(nullptr);
  wake_.wake();
  if (thread_.joinable()) thread_.join();
  closeClient();
  listen_.reset();
  wake_.close();
}

// Ends the engine's session and clears the per-connection state, so that unsent bytes or a pending
// drop cannot carry over to the next client.
void TcpEndpoint::closeClient() {
  if (!client_) return;
  engine_.endSession();
  client_.reset();
  connected_ = false;
  outBuf_.clear();
  dropAfterFlush_ = false;
}

// Returns true while the connection is still up, false once it has closed or failed. Without
// untilEmpty one call reads at most 16 x 4096 = 65536 bytes, and what remains makes the next poll
// return at once.
bool TcpEndpoint::readClient(bool untilEmpty) {
  std::uint8_t buf[4096];
  // Bounded per pass so that a flooding host cannot starve output and ticks.
  for (int pass = 0; untilEmpty || pass < 16; ++pass) {
    const ssize_t n = ::recv(client_.get(), buf, sizeof buf, 0);
    if (n > 0) {
      engine_.input(ByteView(buf, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;  // orderly close or reset
  }
  return true;
}

// Takes connections until accept4 yields none, which relies on the listening socket being
// non-blocking.
void TcpEndpoint::acceptClients() {
  for (;;) {
    detail::Fd fd(::accept4(listen_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) return;  // EAGAIN or an aborted handshake
    // The current client may have gone already without our noticing: a host
    // that closes and reconnects at once must get the new connection.
    if (client_ && !readClient(true)) closeClient();
    if (client_) {
      faults().add(&FaultCounters::refusedClients);
      faults().record(FaultKind::Refused, "second client refused while one is served");
      continue;  // fd closes here
    }
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    client_ = std::move(fd);
    connected_ = true;
    engine_.beginSession();
  }
}

// Each pass collects and flushes output first, then sleeps, then handles input. There is no
// separate POLLOUT branch after poll: writability just ends the wait, and the flush at the top of
// the next pass does the sending.
void TcpEndpoint::run() {
  while (!stopping_.load()) {
    if (client_) {
      const auto now = Clock::now();
      engine_.tick(now);
      auto ready = engine_.takeReady(now);
      if (const auto lost = detail::appendBounded(outBuf_, ready.chunks))
        faults().record(FaultKind::Note, std::to_string(lost) + " output bytes dropped: host not reading");
      // A drop waits until the queued bytes are out. Until then no more input is asked for, and
      // the wait has no timeout.
      if (ready.drop) dropAfterFlush_ = true;
      if (!outBuf_.empty() && !detail::flushTo(client_.get(), outBuf_, true)) {
        closeClient();
      } else if (dropAfterFlush_ && outBuf_.empty()) {
        closeClient();
      }
    }

    pollfd fds[3] = {{wake_.fd(), POLLIN, 0}, {listen_.get(), POLLIN, 0}, {client_.get(), 0, 0}};
    nfds_t count = 2;
    if (client_) {
      fds[2].events = static_cast<short>(dropAfterFlush_ ? 0 : POLLIN);
      if (!outBuf_.empty()) fds[2].events |= POLLOUT;
      count = 3;
    }
    const int timeout = client_ && !dropAfterFlush_ ? detail::pollTimeout(engine_.nextWake()) : -1;
    const int rc = ::poll(fds, count, timeout);
    if (rc < 0) {
      if (errno == EINTR) continue;
      faults().record(FaultKind::Note, std::string("poll failed: ") + std::strerror(errno));
      break;
    }
    if (fds[0].revents & POLLIN) wake_.drain();
    if (client_ && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      if (!readClient(false)) closeClient();
    }
    // Runs after the client's own input, so a client just found closed has already made room for a
    // new one.
    if (fds[1].revents & POLLIN) acceptClients();
  }
}

}  // namespace kvo::sim
