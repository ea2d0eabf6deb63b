// A loopback TCP relay between a host and a simulator (or any instrument
// peer) that injects link faults the peer itself cannot: a stall that holds
// all traffic with the connection open, a black hole that swallows it, a cut
// frame, one frame dropped every N frames or every N milliseconds, and the
// upstream connection killed. Tests own one as an object; `instrument-sim
// proxy` runs one from the command line.
//
// One relay at a time, as the simulators serve one client: while a host is
// relayed, a second connection is accepted and closed at once. Each accepted
// host gets a fresh upstream connection. Frame faults act on the peer's
// frames towards the host (the data path); a splitter tells the proxy where
// the frames are, without one each received piece counts as a frame. Stall and
// black hole act both ways.
//
// The proxy runs on its own thread; set(), counters() and setLogSink() are
// safe from any thread. Stopping (stop() or destruction) joins the thread and
// closes every descriptor.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "kvo/sim/detail/fd_util.h"
#include "kvo/sim/model.h"
#include "kvo/sim/tcp_endpoint.h"

namespace kvo::sim {

// What the proxy does. Times count from the moment the plan is set while a
// host is relayed, otherwise from the next host's connection; they stay on
// that clock across reconnections.
struct ProxyPlan {
  std::chrono::milliseconds at{0};             // stall, black hole, truncate and kill begin here
  std::chrono::milliseconds stall{0};          // hold traffic both ways this long, then deliver it
  bool blackHole = false;                      // swallow everything both ways ...
  std::chrono::milliseconds blackHoleFor{0};   // ... this long (0: until the next plan)
  bool truncate = false;                       // send only the first half of the next frame
  std::uint64_t dropEveryFrames = 0;           // drop every Nth frame towards the host
  std::chrono::milliseconds dropEvery{0};      // drop one frame towards the host every period
  bool killUpstream = false;                   // close both connections once
};

// "at=MS,stall=MS,black-hole[=MS],truncate,drop-every=N,drop-every-ms=MS,kill-upstream";
// empty for none. Throws std::invalid_argument.
ProxyPlan parseProxyPlan(const std::string& text);

struct ProxyCounters {
  std::uint64_t relays = 0;            // hosts relayed
  std::uint64_t refused = 0;           // second hosts closed at once
  std::uint64_t upstreamFailures = 0;  // hosts closed because the upstream would not connect
  std::uint64_t framesRelayed = 0;     // whole frames passed to the host
  std::uint64_t framesDropped = 0;
  std::uint64_t framesTruncated = 0;
  std::uint64_t bytesSwallowed = 0;    // by the black hole, both ways
  std::uint64_t stalls = 0;
  std::uint64_t kills = 0;
  std::uint64_t bytesToUpstream = 0;
  std::uint64_t bytesToHost = 0;
};

// Where the next unit of a byte stream ends: {0, _} while more bytes are
// needed, otherwise its size and whether it is a frame (the rest is foreign
// bytes passed through as they are).
struct StreamUnit {
  std::size_t size = 0;
  bool frame = false;
};
using FrameSplitter = std::function<StreamUnit(ByteView pending)>;
// The Tavra detector's frames (either direction's magic), split by their
// length field; a frame with a bad CRC is still a frame.
FrameSplitter tavraFrameSplitter();
// The sync-word frames of the Ulvo detector and the Pemra collector (either
// direction's sync word), split by their length field.
FrameSplitter ulvoFrameSplitter();

class FaultProxy {
 public:
  // Listens on `listen` (port 0: an ephemeral one) and relays to `upstream`;
  // both must be in 127.0.0.0/8. Throws std::invalid_argument for other
  // addresses, std::system_error when the socket cannot be bound.
  FaultProxy(const HostPort& listen, const HostPort& upstream, FrameSplitter splitter = {});
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  // "proxy 127.0.0.9:40001 -> 127.0.0.5:10001"
  std::string describe() const;
  std::uint16_t port() const { return port_; }
  const std::string& address() const { return listenAddress_; }

  void set(const ProxyPlan& plan);
  ProxyCounters counters() const;
  // Each fault as it happens, on the proxy's thread.
  void setLogSink(std::function<void(const std::string&)> sink);
  // Idempotent.
  void stop();

 private:
  struct Relay;
  void run();
  void acceptHosts();
  void startRelay(detail::Fd host);
  void endRelay(const std::string& why);
  void serveRelay(Clock::time_point now);
  void takeFromUpstream(ByteView data, Clock::time_point now);
  void takeFromHost(ByteView data, Clock::time_point now);
  void passUnit(ByteView unit, bool frame, Clock::time_point now);
  std::optional<Clock::time_point> nextDeadline(Clock::time_point now) const;
  void count(std::uint64_t ProxyCounters::*field, std::uint64_t n);
  bool stalled(Clock::time_point now) const;
  bool swallowing(Clock::time_point now) const;
  void log(const std::string& text);
  void syncPlan(Clock::time_point now);

  std::string listenAddress_;
  std::uint16_t port_ = 0;
  HostPort upstream_;
  FrameSplitter splitter_;
  detail::Fd listen_;
  detail::WakeFd wake_;

  mutable std::mutex mutex_;  // guards everything below up to the thread's own state
  ProxyPlan newPlan_;
  std::uint64_t planGeneration_ = 0;
  ProxyCounters counters_;
  std::function<void(const std::string&)> sink_;

  // The proxy thread's own state.
  std::uint64_t appliedGeneration_ = 0;
  ProxyPlan plan_;
  std::optional<Clock::time_point> anchor_;  // the plan's clock; unset until a host is relayed
  bool truncateDone_ = false;
  bool killDone_ = false;
  bool stallCounted_ = false;
  std::uint64_t framesSeen_ = 0;
  std::optional<Clock::time_point> nextTimedDrop_;
  std::unique_ptr<Relay> relay_;

  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace kvo::sim
