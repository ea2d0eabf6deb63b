/*
 * Answers device discovery queries over UDP on loopback addresses, for two kinds of query.
 * UdpResponder owns the socket and a thread that hands each datagram to a callback and sends
 * whatever comes back to the sender. DiscoveryResponder and XPortResponder supply that callback:
 * they recognise their own queries and build the replies, true or deliberately faulty. Their
 * setters may be called while the thread is answering, so content and fault are read and replaced
 * under the responder's own mutex.
 */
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

namespace {

// A model's responder setting: none while `address` is empty; a new
// responder when the address or the asked port (0: any) changed; the
// content it answers with replaced in any case.
template <class Responder, class Content>
void applySetting(std::unique_ptr<Responder>& responder, const std::string& address, std::uint16_t port,
                  Content content, void (Responder::*replace)(Content)) {
  if (address.empty()) {
    responder.reset();
    return;
  }
  // Asked port 0 matches whatever port is in use: after 5000, a setting of 0 keeps 5000. The old
  // responder goes before a new one is made, so its socket no longer holds the address, and a
  // constructor that throws leaves no responder at all.
  if (responder && (responder->address() != address || (port != 0 && responder->port() != port))) responder.reset();
  // Replacing only the content keeps the socket, the port and the answered count.
  if (!responder)
    responder = std::make_unique<Responder>(address, port, std::move(content));
  else
    ((*responder).*replace)(std::move(content));
}

}  // namespace

// Writes each field at a fixed offset into 192 zeroed bytes, so what no field touches stays zero.
// The faults in answer() rely on that size and on the last text starting at 132.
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

// Every step that can throw comes before the thread starts, so a failed construction leaves no
// thread behind.
UdpResponder::UdpResponder(const std::string& address, std::uint16_t port, Answer answer)
    : address_(address), answer_(std::move(answer)) {
  if (!isLoopbackAddress(address))
    throw std::invalid_argument("refusing to answer discovery on '" + address + "': only 127.0.0.0/8 addresses");
  // Non-blocking, because poll() can report a datagram that is gone by the time it is read; a
  // blocking read would then keep the thread from noticing a stop.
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
  // With port 0 the kernel picks one. Reading it back lets port() report the real number, which
  // applySetting() compares against.
  socklen_t len = sizeof sa;
  ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
  thread_ = std::thread([this] { run(); });
}

// The flag is set before the wake, so the woken thread finds it. poll() waits without a timeout,
// and without the wake the join could wait forever.
UdpResponder::~UdpResponder() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.wake();
  if (thread_.joinable()) thread_.join();
}

// Counts requests that got an answer, not datagrams sent: one request answered with six datagrams
// adds one.
std::uint64_t UdpResponder::answered() const {
  std::lock_guard lock(mutex_);
  return answered_;
}

void UdpResponder::run() {
  for (;;) {
    pollfd fds[2] = {{socket_.get(), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    // An interrupted poll() leaves both revents at zero, so the pass falls through to the stop
    // check and then waits again.
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    if (fds[1].revents) wake_.drain();
    if (!(fds[0].revents & POLLIN)) continue;
    // A longer datagram is cut to 512 bytes by recvfrom(), and the callback sees only that part.
    std::uint8_t buf[512];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = ::recvfrom(socket_.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n <= 0) continue;
    // Called without mutex_ held; the callback takes its own responder's lock, and answered() is
    // not kept waiting meanwhile.
    const std::vector<Bytes> replies = answer_(ByteView(buf, static_cast<std::size_t>(n)));
    if (replies.empty()) continue;
    {
      // Counted before sending, so a client that already holds the reply finds it included in
      // answered().
      std::lock_guard lock(mutex_);
      ++answered_;
    }
    for (const Bytes& reply : replies)
      ::sendto(socket_.get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
  }
}

// The thread starts inside udp_'s constructor and may call answer() at once. Whatever answer()
// reads must therefore be constructed before udp_ and destroyed after it.
DiscoveryResponder::DiscoveryResponder(const std::string& address, std::uint16_t port, Bytes payload)
    : payload_(std::move(payload)), udp_(address, port, [this](ByteView request) { return answer(request); }) {}

DiscoveryResponder::~DiscoveryResponder() = default;

// Takes effect with the next request; a reply being built holds the lock and finishes with the old
// payload.
void DiscoveryResponder::setPayload(Bytes payload) {
  std::lock_guard lock(mutex_);
  payload_ = std::move(payload);
}

void DiscoveryResponder::setFault(DiscoveryReplyFault fault) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
}

std::optional<DiscoveryReplyFault> discoveryReplyFaultFromName(std::string_view name) {
  if (name == "none") return DiscoveryReplyFault::None;
  if (name == "noise") return DiscoveryReplyFault::Noise;
  if (name == "unterminated") return DiscoveryReplyFault::Unterminated;
  return std::nullopt;
}

// Returns the datagrams to send, in order. Anything but an intact discovery frame with the host's
// magic gets an empty list, which run() turns into silence.
std::vector<Bytes> DiscoveryResponder::answer(ByteView request) {
  tavra::FrameCodec codec;
  if (tavra::get16(request, 0) != tavra::kHostMagic || tavra::frameCode(request) != tavra::kDiscovery ||
      !codec.intact(request))
    return {};
  std::lock_guard lock(mutex_);
  auto reply = [&](Bytes payload) { return codec.build(tavra::kDeviceMagic, tavra::kDiscovery, payload); };
  constexpr std::size_t kLastText = 132;
  switch (fault_) {
  case DiscoveryReplyFault::Noise: {
    // Each fails exactly one of the host's tests on an otherwise true reply.
    const Bytes good = reply(payload_);
    Bytes badCrc = good;
    badCrc.back() ^= 0xFF;
    // Altered before framing, so the frame's checksum matches and only the tag itself is wrong.
    Bytes wrongTag = payload_;
    if (wrongTag.size() > 4) wrongTag[4] = 'X';
    // In order: a three-byte stub, a payload cut to 191 of its 192 bytes, the flipped last byte,
    // the wrong tag, a frame missing its last four bytes, and finally the true reply. A host that
    // gives up at the first bad datagram never reaches the good one.
    return {Bytes(good.begin(), good.begin() + 3),
            reply(Bytes(payload_.begin(), payload_.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                                                   payload_.size(), 191)))),
            badCrc,
            reply(wrongTag),
            Bytes(good.begin(), good.end() - 4),
            good};
  }
  // Fills every zero from offset 132 to the end, so a search for the end of the last text finds
  // none inside the payload. The earlier texts stay as they were, and the checksum is computed
  // afterwards and matches.
  case DiscoveryReplyFault::Unterminated: {
    Bytes payload = payload_;
    for (std::size_t k = kLastText; k < payload.size(); ++k)
      if (payload[k] == 0) payload[k] = '#';
    return {reply(std::move(payload))};
  }
  default: return {reply(payload_)};
  }
}

void applyDiscoverySetting(std::unique_ptr<DiscoveryResponder>& responder, const std::string& address,
                           std::uint16_t port, Bytes payload) {
  applySetting(responder, address, port, std::move(payload), &DiscoveryResponder::setPayload);
}

std::string xportDeviceText(const std::string& name) { return "Vaku;" + name; }

namespace {

constexpr std::size_t kXPortTextRoom = 33;
// The hardware address starts at 24, which leaves six bytes for it up to this length. In the
// longer reply the second text starts at 97 and its room of 33 ends exactly at 130.
constexpr std::size_t kXPortAddressLength = 30;
constexpr std::size_t kXPortDescriptionLength = 130;
// One byte past the host's receive buffer.
constexpr std::size_t kXPortOversize = 513;

const Bytes kAddressQuery{0x00, 0x01, 0x00, 0xF6};
const Bytes kDescriptionQuery{0x00, 0x01, 0x00, 0xE2};

Bytes resized(Bytes b, std::size_t size) {
  b.resize(size, 0);
  return b;
}

// Datagrams that resemble `reply` closely and must still be ignored.
std::vector<Bytes> noiseAround(const Bytes& reply, std::size_t minimum) {
  // Byte 3 is what tells the two replies apart, so flipping it matches neither: 0xF7 becomes 0x08
  // and 0xD2 becomes 0x2D. The stub of three bytes stops just before it, and the shortened copy is
  // 29 or 129 bytes long.
  Bytes wrongSignature = reply;
  wrongSignature[3] ^= 0xFF;
  return {Bytes(reply.begin(), reply.begin() + 3), wrongSignature, resized(reply, minimum - 1),
          resized(reply, kXPortOversize)};
}

}  // namespace

Bytes xportAddressReply(const XPortIdentity& identity) {
  Bytes b(kXPortAddressLength, 0);
  b[3] = 0xF7;
  b[8] = 'X';
  std::copy(identity.mac.begin(), identity.mac.end(), b.begin() + 24);
  return b;
}

Bytes xportDescriptionReply(const XPortIdentity& identity) {
  Bytes b(kXPortDescriptionLength, 0);
  b[3] = 0xD2;
  tavra::putText(b, 31, kXPortTextRoom, identity.serial);
  tavra::putText(b, 97, kXPortTextRoom, identity.deviceText);
  return b;
}

// Names must match exactly, including case; an unknown one gives no value, so the caller can tell
// it from "none".
std::optional<XPortReplyFault> xportReplyFaultFromName(std::string_view name) {
  static constexpr std::pair<std::string_view, XPortReplyFault> kNames[] = {
      {"none", XPortReplyFault::None},
      {"noise", XPortReplyFault::Noise},
      {"short", XPortReplyFault::ShortReplies},
      {"no-device-text", XPortReplyFault::NoDeviceText},
      {"oversized", XPortReplyFault::Oversized},
      {"address-only", XPortReplyFault::AddressOnly},
      {"description-only", XPortReplyFault::DescriptionOnly},
      {"two-address", XPortReplyFault::TwoAddressReplies},
  };
  for (const auto& [text, fault] : kNames)
    if (text == name) return fault;
  return std::nullopt;
}

// As with DiscoveryResponder, the thread may call answer() before this constructor returns, so
// identity_ has to be ready before udp_.
XPortResponder::XPortResponder(const std::string& address, std::uint16_t port, XPortIdentity identity)
    : identity_(std::move(identity)), udp_(address, port, [this](ByteView request) { return answer(request); }) {}

void XPortResponder::setIdentity(XPortIdentity identity) {
  std::lock_guard lock(mutex_);
  identity_ = std::move(identity);
}

void XPortResponder::setFault(XPortReplyFault fault) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
}

std::vector<Bytes> XPortResponder::answer(ByteView request) {
  // The four-iterator form compares lengths too, so a query with an extra byte, or only its
  // beginning, does not match.
  const bool addressQuery = std::equal(request.begin(), request.end(), kAddressQuery.begin(), kAddressQuery.end());
  const bool descriptionQuery =
      std::equal(request.begin(), request.end(), kDescriptionQuery.begin(), kDescriptionQuery.end());
  if (!addressQuery && !descriptionQuery) return {};
  std::lock_guard lock(mutex_);
  using enum XPortReplyFault;
  // Silence on one of the two queries leaves the host with half of the device's identity.
  if ((addressQuery && fault_ == DescriptionOnly) || (descriptionQuery && fault_ == AddressOnly)) return {};
  Bytes reply = addressQuery ? xportAddressReply(identity_) : xportDescriptionReply(identity_);
  const std::size_t minimum = addressQuery ? kXPortAddressLength : kXPortDescriptionLength;
  switch (fault_) {
  case Noise: {
    std::vector<Bytes> out = noiseAround(reply, minimum);
    out.push_back(std::move(reply));
    return out;
  }
  case ShortReplies: return {resized(std::move(reply), minimum - 1)};
  case NoDeviceText:
    // Clearing the first character makes the text read as empty, while the length and the bytes
    // behind it stay unchanged. Address queries are answered normally.
    if (descriptionQuery) reply[97] = 0;
    return {std::move(reply)};
  case Oversized: return {resized(std::move(reply), kXPortOversize)};
  case TwoAddressReplies:
    if (addressQuery) return {reply, reply};
    return {std::move(reply)};
  default: return {std::move(reply)};
  }
}

void applyXPortSetting(std::unique_ptr<XPortResponder>& responder, const std::string& address, std::uint16_t port,
                       XPortIdentity identity) {
  applySetting(responder, address, port, std::move(identity), &XPortResponder::setIdentity);
}

}  // namespace kvo::sim
