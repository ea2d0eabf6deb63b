/*
 * Answers UDP discovery requests on a loopback address from a background thread. The constructor
 * binds the socket before it starts the thread, and run() then waits on the socket and on a wake
 * descriptor that the destructor uses to end it. Intact discovery frames get a reply built from
 * the current identity. mutex_ guards identity_, answered_ and stopping_, which other threads
 * reach while run() is working.
 */
#include "kvo/sim/tavra_discovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <stdexcept>

#include "kvo/sim/tcp_endpoint.h"

namespace kvo::sim {

TavraDiscoveryResponder::TavraDiscoveryResponder(const std::string& address, std::uint16_t port) : address_(address) {
  if (!isLoopbackAddress(address))
    throw std::invalid_argument("refusing to answer discovery on '" + address + "': only 127.0.0.0/8 addresses");
  socket_.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket_) detail::throwErrno("socket");
  const int one = 1;
  ::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  if (::bind(socket_.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
    detail::throwErrno("bind " + address + ":" + std::to_string(port));
  // Port 0 lets the system pick a free port, so the real one is read back for port_.
  socklen_t len = sizeof sa;
  ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
  thread_ = std::thread([this] { run(); });
}

TavraDiscoveryResponder::~TavraDiscoveryResponder() {
  {
    std::lock_guard lock(mutex_);
    // Set before the wake-up, so that the woken thread finds it and leaves its loop.
    stopping_ = true;
  }
  wake_.wake();
  if (thread_.joinable()) thread_.join();
}

void TavraDiscoveryResponder::setIdentity(const tavra::Identity& identity) {
  std::lock_guard lock(mutex_);
  identity_ = identity;
}

std::uint64_t TavraDiscoveryResponder::answered() const {
  std::lock_guard lock(mutex_);
  return answered_;
}

void TavraDiscoveryResponder::run() {
  tavra::FrameCodec codec;
  for (;;) {
    pollfd fds[2] = {{socket_.get(), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    if (fds[1].revents) wake_.drain();
    if (!(fds[0].revents & POLLIN)) continue;
    std::uint8_t buf[512];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = ::recvfrom(socket_.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    // The socket does not block, so a datagram that is gone after poll() ends here instead of
    // hanging the thread.
    if (n <= 0) continue;
    const ByteView request(buf, static_cast<std::size_t>(n));
    if (tavra::get16(request, 0) != tavra::kHostMagic || tavra::frameCode(request) != tavra::kDiscovery ||
        !codec.intact(request))
      continue;
    Bytes reply;
    {
      std::lock_guard lock(mutex_);
      // Built under the lock so that setIdentity cannot change the identity halfway; sending
      // happens after the lock is released.
      reply = codec.build(tavra::kDeviceMagic, tavra::kDiscovery, tavra::discoveryPayload(identity_));
      ++answered_;
    }
    ::sendto(socket_.get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
  }
}

}  // namespace kvo::sim
