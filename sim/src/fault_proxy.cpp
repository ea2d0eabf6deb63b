/*
 * Relays TCP between one host and one upstream on loopback and disturbs the traffic as a ProxyPlan
 * says. A single thread in run() reads both sockets into the Relay's buffers, cuts the upstream's
 * stream into frames that passUnit() may drop or shorten, and writes the buffers out in
 * serveRelay() unless a stall holds them. Other threads only leave a new plan under the mutex and
 * wake the thread, which adopts it in syncPlan(). Timed faults count from anchor_, set when a
 * relay starts or when a plan arrives during one.
 */
#include "kvo/sim/fault_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "kvo/sim/tavra_frame.h"
#include "kvo/sim/ulvo_frame.h"

namespace kvo::sim {

using detail::throwErrno;
using std::chrono::milliseconds;

namespace {

// Held bytes per direction before the proxy stops reading (TCP then pushes
// back on the sender, as a stalled instrument's socket would).
constexpr std::size_t kMaxHeld = 1u << 20;
// A splitter that finds no unit in this much is not framing this stream.
constexpr std::size_t kMaxUnit = 64u << 10;

// The whole text has to be digits: from_chars() takes no plus sign or leading space, and a
// leftover such as the "s" in "5s" is refused. The upper limit is one day when the value is in
// milliseconds.
std::uint64_t number(const std::string& key, const std::string& text) {
  std::uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || value > 86'400'000)
    throw std::invalid_argument("proxy fault '" + key + "' needs a number from 0 to 86400000, got '" + text + "'");
  return value;
}

sockaddr_in socketAddress(const HostPort& where) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(where.port);
  ::inet_pton(AF_INET, where.host.c_str(), &sa.sin_addr);
  return sa;
}

void requireLoopback(const std::string& address, const char* role) {
  if (!isLoopbackAddress(address))
    throw std::invalid_argument(std::string("refusing ") + role + " address '" + address +
                                "': only 127.0.0.0/8 addresses are allowed");
}

}  // namespace

// Reads comma-separated items such as "at=500,stall=2000", which holds traffic for two seconds
// from half a second after the anchor. Empty items are skipped, a repeated key overrides the
// earlier one, and any error throws, so no half-read plan is returned.
ProxyPlan parseProxyPlan(const std::string& text) {
  ProxyPlan plan;
  std::size_t start = 0;
  while (start <= text.size()) {
    // Without a further comma the item runs to the end of the text, and the checks against
    // text.size() then end the loop.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, comma - start);
    start = comma + 1;
    if (item.empty()) {
      if (comma >= text.size()) break;
      continue;
    }
    const auto eq = item.find('=');
    const std::string key = item.substr(0, eq);
    const bool hasValue = eq != std::string::npos;
    const std::string value = hasValue ? item.substr(eq + 1) : std::string();
    auto needValue = [&] {
      if (!hasValue) throw std::invalid_argument("proxy fault '" + key + "' needs a value");
      return number(key, value);
    };
    auto noValue = [&] {
      if (hasValue) throw std::invalid_argument("proxy fault '" + key + "' takes no value");
    };
    if (key == "at") {
      plan.at = milliseconds(needValue());
    } else if (key == "stall") {
      plan.stall = milliseconds(needValue());
    } else if (key == "black-hole") {
      plan.blackHole = true;
      // Without a value the duration is 0, which swallowing() takes as lasting until the plan
      // changes.
      plan.blackHoleFor = hasValue ? milliseconds(needValue()) : milliseconds(0);
    } else if (key == "truncate") {
      noValue();
      plan.truncate = true;
    } else if (key == "drop-every") {
      plan.dropEveryFrames = needValue();
      // Zero is how the plan says that no frames are dropped, so asking for it by name is refused
      // instead of silently doing nothing.
      if (plan.dropEveryFrames == 0) throw std::invalid_argument("proxy fault 'drop-every' needs at least 1");
    } else if (key == "drop-every-ms") {
      plan.dropEvery = milliseconds(needValue());
      if (plan.dropEvery.count() == 0) throw std::invalid_argument("proxy fault 'drop-every-ms' needs at least 1");
    } else if (key == "kill-upstream") {
      noValue();
      plan.killUpstream = true;
    } else {
      throw std::invalid_argument("unknown proxy fault '" + key + "'");
    }
    if (comma >= text.size()) break;
  }
  return plan;
}

// One connected pair and its buffers. Bytes in toHost and toUpstream have passed the faults and
// only wait to be written; fromUpstream holds the start of a unit whose rest has not arrived.
struct FaultProxy::Relay {
  detail::Fd host;
  detail::Fd upstream;
  Bytes fromUpstream;  // not yet split into units
  Bytes toHost;
  Bytes toUpstream;
};

FaultProxy::FaultProxy(const HostPort& listen, const HostPort& upstream, FrameSplitter splitter)
    : listenAddress_(listen.host), upstream_(upstream), splitter_(std::move(splitter)) {
  // Like the simulators, the proxy never reaches or serves anything but this machine.
  requireLoopback(listen.host, "to listen on");
  requireLoopback(upstream.host, "upstream");
  // Non-blocking, because acceptHosts() keeps accepting until nothing is waiting.
  listen_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listen_) throwErrno("socket");
  const int one = 1;
  ::setsockopt(listen_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa = socketAddress(listen);
  if (::bind(listen_.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
    throwErrno("bind " + listen.host + ":" + std::to_string(listen.port));
  if (::listen(listen_.get(), 8) != 0) throwErrno("listen");
  socklen_t len = sizeof sa;
  if (::getsockname(listen_.get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0) throwErrno("getsockname");
  port_ = ntohs(sa.sin_port);
  // Started last, since run() uses the listening socket at once.
  thread_ = std::thread([this] { run(); });
}

FaultProxy::~FaultProxy() { stop(); }

std::string FaultProxy::describe() const {
  return "proxy " + listenAddress_ + ":" + std::to_string(port_) + " -> " + upstream_.host + ":" +
         std::to_string(upstream_.port);
}

// Applied when the thread next calls syncPlan(). Of two plans set in quick succession, possibly
// only the later one takes effect.
void FaultProxy::set(const ProxyPlan& plan) {
  {
    std::lock_guard lock(mutex_);
    newPlan_ = plan;
    ++planGeneration_;
  }
  wake_.wake();
}

ProxyCounters FaultProxy::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

void FaultProxy::setLogSink(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

// The join comes first because the thread uses the relay and the sockets released after it. Must
// not be called from the log sink, which runs on that same thread and would be waiting for itself.
void FaultProxy::stop() {
  stopping_ = true;
  wake_.wake();
  if (thread_.joinable()) thread_.join();
  relay_.reset();
  listen_.reset();
  wake_.close();
}

// The sink is copied and called without the lock, so it may itself call counters() or set().
// Callers must not hold mutex_; the same goes for count().
void FaultProxy::log(const std::string& text) {
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard lock(mutex_);
    sink = sink_;
  }
  if (sink) sink(text);
}

void FaultProxy::count(std::uint64_t ProxyCounters::*field, std::uint64_t n) {
  std::lock_guard lock(mutex_);
  counters_.*field += n;
}

// Starts the plan from the beginning, even if it equals the previous one: one-time faults are
// armed again and frame counting restarts.
void FaultProxy::syncPlan(Clock::time_point now) {
  {
    std::lock_guard lock(mutex_);
    if (planGeneration_ == appliedGeneration_) return;
    appliedGeneration_ = planGeneration_;
    plan_ = newPlan_;
  }
  truncateDone_ = killDone_ = stallCounted_ = false;
  framesSeen_ = 0;
  nextTimedDrop_.reset();
  anchor_.reset();
  // With no relay open the anchor stays empty, and startRelay() sets it when a host connects.
  if (relay_) anchor_ = now;
}

// The start belongs to the stall and the end does not: with at 500 and stall 2000, traffic is held
// from 500 ms and flows again at 2500 ms.
bool FaultProxy::stalled(Clock::time_point now) const {
  if (!anchor_ || plan_.stall.count() == 0) return false;
  const auto from = *anchor_ + plan_.at;
  return now >= from && now < from + plan_.stall;
}

bool FaultProxy::swallowing(Clock::time_point now) const {
  if (!anchor_ || !plan_.blackHole) return false;
  const auto from = *anchor_ + plan_.at;
  return now >= from && (plan_.blackHoleFor.count() == 0 || now < from + plan_.blackHoleFor);
}

std::optional<Clock::time_point> FaultProxy::nextDeadline(Clock::time_point now) const {
  // Without a relay there is nothing to hold or kill, so poll() can wait for a connection or a
  // wake. Drops, cuts and the black hole act on arriving bytes and need no deadline either.
  if (!anchor_ || !relay_) return std::nullopt;
  // Only moments when something must happen without traffic: a stall's start
  // (counted) and end (what it held goes out), and the kill. A moment already
  // past comes back once as a zero wait and is then done.
  const auto from = *anchor_ + plan_.at;
  std::optional<Clock::time_point> next;
  auto consider = [&](Clock::time_point when) {
    if (!next || when < *next) next = when;
  };
  // Once the start has been counted it is no longer offered; a past moment returned every time
  // would turn the loop into a busy one.
  if (plan_.stall.count() > 0 && !stallCounted_) consider(from);
  if (plan_.stall.count() > 0 && now < from + plan_.stall) consider(from + plan_.stall);
  if (plan_.killUpstream && !killDone_) consider(from);
  return next;
}

void FaultProxy::acceptHosts() {
  for (;;) {
    detail::Fd fd(::accept4(listen_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) return;
    // Taken and closed at once, so the second host sees the refusal and does not sit in the listen
    // queue.
    if (relay_) {
      count(&ProxyCounters::refused, 1);
      log("second host refused while one is relayed");
      continue;
    }
    startRelay(std::move(fd));
  }
}

void FaultProxy::startRelay(detail::Fd host) {
  // A blocking connect: on loopback it completes or fails at once.
  detail::Fd upstream(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in sa = socketAddress(upstream_);
  // On failure both sockets are released on return and relay_ stays empty, so the next host gets a
  // fresh attempt.
  if (!upstream || ::connect(upstream.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    count(&ProxyCounters::upstreamFailures, 1);
    log(std::string("upstream connect failed: ") + std::strerror(errno) + "; host closed");
    return;
  }
  ::fcntl(upstream.get(), F_SETFL, ::fcntl(upstream.get(), F_GETFL) | O_NONBLOCK);
  // Sends small pieces without waiting to merge them, so the proxy adds little delay of its own.
  const int one = 1;
  ::setsockopt(upstream.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::setsockopt(host.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  relay_ = std::make_unique<Relay>();
  relay_->host = std::move(host);
  relay_->upstream = std::move(upstream);
  // An anchor that exists is kept, so a host that reconnects continues the same schedule: a kill
  // already done is not repeated.
  if (!anchor_) anchor_ = Clock::now();
  count(&ProxyCounters::relays, 1);
  log("relay started");
}

// Drops both connections and any unsent bytes. References into the relay are invalid afterwards,
// so callers return at once.
void FaultProxy::endRelay(const std::string& why) {
  relay_.reset();
  log("relay ended: " + why);
}

// Decided when the bytes arrive; those already buffered before the hole opened still go out.
void FaultProxy::takeFromHost(ByteView data, Clock::time_point now) {
  if (swallowing(now)) {
    count(&ProxyCounters::bytesSwallowed, data.size());
    return;
  }
  relay_->toUpstream.insert(relay_->toUpstream.end(), data.begin(), data.end());
}

void FaultProxy::takeFromUpstream(ByteView data, Clock::time_point now) {
  Bytes& pending = relay_->fromUpstream;
  if (swallowing(now)) {
    // A frame cut by the hole's start goes with it: the host sees no part of it.
    count(&ProxyCounters::bytesSwallowed, data.size() + pending.size());
    pending.clear();
    return;
  }
  // Without a splitter each received chunk counts as a frame, so the frame faults act on whatever
  // pieces TCP delivered.
  if (!splitter_) {
    passUnit(data, true, now);
    return;
  }
  pending.insert(pending.end(), data.begin(), data.end());
  std::size_t at = 0;
  while (at < pending.size()) {
    const ByteView rest(pending.data() + at, pending.size() - at);
    StreamUnit unit = splitter_(rest);
    // Size 0 means that more bytes are needed, and the rest stays for the next read. Once 64 KiB
    // have gathered without a unit, they pass on as non-frame data, so the buffer cannot grow
    // without end.
    if (unit.size == 0) {
      if (rest.size() < kMaxUnit) break;
      unit = {rest.size(), false};
    }
    unit.size = std::min(unit.size, rest.size());
    passUnit(rest.first(unit.size), unit.frame, now);
    at += unit.size;
  }
  // Erased once after the loop, because the views handed to passUnit() point into this buffer.
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
}

// Appends a unit to the host's buffer, dropped or cut if the plan says so. Bytes that are no frame
// pass unchanged and are not counted as frames.
void FaultProxy::passUnit(ByteView unit, bool frame, Clock::time_point now) {
  Bytes& out = relay_->toHost;
  if (frame) {
    ++framesSeen_;
    // With 3, frames 3, 6 and 9 since the plan began are dropped.
    bool drop = plan_.dropEveryFrames && framesSeen_ % plan_.dropEveryFrames == 0;
    if (plan_.dropEvery.count() > 0 && anchor_) {
      if (!nextTimedDrop_) nextTimedDrop_ = *anchor_ + plan_.dropEvery;
      // With the anchor at 0 and a period of 1000 ms, a frame at 1200 is dropped and the next
      // moment is 2000. If the next frame comes at 5300 it is dropped too, and since 3000 is past,
      // the following moment is 6300.
      if (now >= *nextTimedDrop_) {
        drop = true;
        // One frame per period; a quiet spell does not save up drops.
        *nextTimedDrop_ += plan_.dropEvery;
        if (*nextTimedDrop_ <= now) *nextTimedDrop_ = now + plan_.dropEvery;
      }
    }
    if (drop) {
      count(&ProxyCounters::framesDropped, 1);
      log("frame " + std::to_string(framesSeen_) + " dropped (" + std::to_string(unit.size()) + " bytes)");
      return;
    }
    // Cuts one frame per plan, the first at or after the start that was not dropped. Half is
    // rounded down, so 9 bytes become 4.
    if (plan_.truncate && !truncateDone_ && anchor_ && now >= *anchor_ + plan_.at) {
      truncateDone_ = true;
      const std::size_t keep = unit.size() / 2;
      out.insert(out.end(), unit.begin(), unit.begin() + static_cast<std::ptrdiff_t>(keep));
      count(&ProxyCounters::framesTruncated, 1);
      log("frame " + std::to_string(framesSeen_) + " cut from " + std::to_string(unit.size()) + " to " +
          std::to_string(keep) + " bytes");
      return;
    }
    count(&ProxyCounters::framesRelayed, 1);
  }
  out.insert(out.end(), unit.begin(), unit.end());
}

void FaultProxy::serveRelay(Clock::time_point now) {
  if (!anchor_) return;
  const auto from = *anchor_ + plan_.at;
  // Comes before the flush, so bytes still held are lost. The host's connection closes with the
  // upstream's.
  if (plan_.killUpstream && !killDone_ && now >= from) {
    killDone_ = true;
    count(&ProxyCounters::kills, 1);
    endRelay("upstream killed");
    return;
  }
  if (plan_.stall.count() > 0 && !stallCounted_ && now >= from) {
    stallCounted_ = true;
    count(&ProxyCounters::stalls, 1);
    log("traffic held for " + std::to_string(plan_.stall.count()) + " ms");
  }
  // Only writing stops here; run() keeps reading into the buffers until they are full.
  if (stalled(now)) return;
  Relay& r = *relay_;
  // Sizes before the flush, so that the difference afterwards is what was really sent. What a
  // socket did not take waits for POLLOUT.
  const std::size_t toHost = r.toHost.size(), toUpstream = r.toUpstream.size();
  if (!r.toHost.empty() && !detail::flushTo(r.host.get(), r.toHost, true)) return endRelay("host gone");
  if (!r.toUpstream.empty() && !detail::flushTo(r.upstream.get(), r.toUpstream, true))
    return endRelay("upstream gone");
  // Locked only now, because endRelay() above logs and log() takes the same mutex.
  std::lock_guard lock(mutex_);
  counters_.bytesToHost += toHost - r.toHost.size();
  counters_.bytesToUpstream += toUpstream - r.toUpstream.size();
}

void FaultProxy::run() {
  while (!stopping_.load()) {
    auto now = Clock::now();
    syncPlan(now);
    if (relay_) serveRelay(now);

    const bool held = relay_ && stalled(now);
    // poll() skips entries with a negative descriptor, so the last two are inert until a relay
    // fills them.
    pollfd fds[4] = {{wake_.fd(), POLLIN, 0}, {listen_.get(), POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
    if (relay_) {
      Relay& r = *relay_;
      fds[2].fd = r.host.get();
      fds[3].fd = r.upstream.get();
      // A full buffer stops reading from its source. The second test also counts the bytes not yet
      // split, which are bound for the host as well.
      if (r.toUpstream.size() < kMaxHeld) fds[2].events |= POLLIN;
      if (r.toHost.size() + r.fromUpstream.size() < kMaxHeld) fds[3].events |= POLLIN;
      // Not asked for during a stall: the socket is usually writable, and poll() would return at
      // once over and over with nothing allowed to go out.
      if (!held && !r.toHost.empty()) fds[2].events |= POLLOUT;
      if (!held && !r.toUpstream.empty()) fds[3].events |= POLLOUT;
    }
    const int rc = ::poll(fds, relay_ ? 4 : 2, detail::pollTimeout(nextDeadline(now)));
    if (rc < 0) {
      if (errno == EINTR) continue;
      log(std::string("poll failed: ") + std::strerror(errno));
      break;
    }
    if (fds[0].revents & POLLIN) wake_.drain();
    // Time and plan are taken again after the wait, so that the bytes read now meet a plan set in
    // the meantime.
    now = Clock::now();
    syncPlan(now);
    auto readSide = [&](int index, bool fromHost) {
      // The relay is checked each time, since reading the host side may have ended it just before
      // the upstream's turn. A hang-up or error is read as well, so that recv() reports it.
      if (!relay_ || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) return;
      std::uint8_t buf[16384];
      const ssize_t n = ::recv(fds[index].fd, buf, sizeof buf, 0);
      if (n > 0) {
        const ByteView data(buf, static_cast<std::size_t>(n));
        fromHost ? takeFromHost(data, now) : takeFromUpstream(data, now);
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        // What the peer sent before it went reaches the host unless it is held.
        if (!fromHost && !stalled(now)) detail::flushTo(relay_->host.get(), relay_->toHost, true);
        endRelay(fromHost ? "host closed" : "upstream closed");
      }
    };
    readSide(2, true);
    readSide(3, false);
    // Comes after the reads: a host that closed and reconnected within one wait finds the old
    // relay gone, and the new sockets are not confused with those in fds.
    if (fds[1].revents & POLLIN) acceptHosts();
  }
}

// Finds frames by magic and length alone, in either direction's magic. The checksum is not
// examined, so a damaged frame still counts as one. The input must not be empty, which
// takeFromUpstream() ensures.
FrameSplitter tavraFrameSplitter() {
  return [](ByteView pending) -> StreamUnit {
    using namespace tavra;
    auto magicAt = [&](std::size_t p) {
      // The low byte comes first on the wire. A last byte that could begin a magic is treated as a
      // match, so a frame split between two reads is kept together.
      if (p + 1 >= pending.size()) return pending[p] == (kHostMagic & 0xFF) || pending[p] == (kDeviceMagic & 0xFF);
      const std::uint16_t m = get16(pending, p);
      return m == kHostMagic || m == kDeviceMagic;
    };
    // Everything up to the next possible magic passes as one non-frame unit.
    if (!magicAt(0)) {
      std::size_t p = 1;
      while (p < pending.size() && !magicAt(p)) ++p;
      return {p, false};
    }
    if (pending.size() < kHeaderSize) return {};
    const std::size_t len = get16(pending, 4);
    // Such a length means the magic was chance. Passing one byte lets the search resume right
    // behind it, where a real frame may begin.
    if (len > kMaxPayload || len % 4 != 0) return {1, false};
    const std::size_t total = kHeaderSize + len + kCrcSize;
    if (pending.size() < total) return {};
    return {total, true};
  };
}

// Works like tavraFrameSplitter() with another layout: the sync word has its high byte first, the
// length is at offset 2, and any length up to the maximum is accepted, not only multiples of four.
FrameSplitter ulvoFrameSplitter() {
  return [](ByteView pending) -> StreamUnit {
    using namespace ulvo;
    auto syncAt = [&](std::size_t p) {
      if (p + 1 >= pending.size()) return pending[p] == (kHostSync >> 8) || pending[p] == (kDeviceSync >> 8);
      const std::uint16_t s = get16(pending, p);
      return s == kHostSync || s == kDeviceSync;
    };
    if (!syncAt(0)) {
      std::size_t p = 1;
      while (p < pending.size() && !syncAt(p)) ++p;
      return {p, false};
    }
    if (pending.size() < kHeaderSize) return {};
    const std::size_t len = get16(pending, 2);
    if (len > kMaxPayload) return {1, false};
    const std::size_t total = kHeaderSize + len + kCrcSize;
    if (pending.size() < total) return {};
    return {total, true};
  };
}

}  // namespace kvo::sim
