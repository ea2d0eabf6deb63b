#include "kvo/sim/discovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>

#include "kvo/sim/tavra_frame.h"
#include "kvo/sim/tavra_model.h"
#include "kvo/sim/tcp_endpoint.h"

namespace kvo::sim {

Bytes discoveryPayload(const DiscoveryReply& reply) {
  Bytes p(192, 0);
  using tavra::putText;
  putText(p, 0, 15, reply.tag);
  std::copy(reply.mac.begin(), reply.mac.end(), p.begin() + 72);
  putText(p, 96, 15, reply.model);
  putText(p, 112, 4, reply.suffix);
  putText(p, 116, 15, reply.name);
  putText(p, 132, 59, reply.serial);
  return p;
}

DiscoveryResponder::DiscoveryResponder(const std::string& address, std::uint16_t port, Bytes payload)
    : address_(address), payload_(std::move(payload)) {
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
  socklen_t len = sizeof sa;
  ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
  thread_ = std::thread([this] { run(); });
}

DiscoveryResponder::~DiscoveryResponder() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.wake();
  if (thread_.joinable()) thread_.join();
}

void DiscoveryResponder::setPayload(Bytes payload) {
  std::lock_guard lock(mutex_);
  payload_ = std::move(payload);
}

std::uint64_t DiscoveryResponder::answered() const {
  std::lock_guard lock(mutex_);
  return answered_;
}

void DiscoveryResponder::run() {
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
    if (n <= 0) continue;
    const ByteView request(buf, static_cast<std::size_t>(n));
    if (tavra::get16(request, 0) != tavra::kHostMagic || tavra::frameCode(request) != tavra::kDiscovery ||
        !codec.intact(request))
      continue;
    Bytes reply;
    {
      std::lock_guard lock(mutex_);
      reply = codec.build(tavra::kDeviceMagic, tavra::kDiscovery, payload_);
      ++answered_;
    }
    ::sendto(socket_.get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
  }
}

void applyDiscoverySetting(std::unique_ptr<DiscoveryResponder>& responder, const std::string& address,
                           std::uint16_t port, Bytes payload) {
  if (address.empty()) {
    responder.reset();
    return;
  }
  if (responder && (responder->address() != address || (port != 0 && responder->port() != port))) responder.reset();
  if (!responder)
    responder = std::make_unique<DiscoveryResponder>(address, port, std::move(payload));
  else
    responder->setPayload(std::move(payload));
}

}  // namespace kvo::sim
