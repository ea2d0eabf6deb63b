// A pseudo-terminal standing in for an instrument on a serial line. The host
// opens the slave path (COM n is mapped to it by the serial setting).
//
// The endpoint keeps a descriptor of the slave open itself, so the master
// never sees a hang-up while no host has the port open; a serial instrument
// does not notice the host opening or closing the port either. The session
// therefore lasts from start to stop (or to a drop). A pseudo-terminal has no modem lines.
//
// A drop on a serial line means the instrument goes silent, as with a pulled
// cable: input is discarded and nothing is sent until the fault plan is set
// again (set()/clear()); then a new session starts.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "kvo/sim/detail/fd_util.h"
#include "kvo/sim/endpoint.h"

namespace kvo::sim {

class PtyEndpoint : public Endpoint {
 public:
  // Throws std::system_error when no pseudo-terminal can be opened.
  explicit PtyEndpoint(std::unique_ptr<Model> model);
  ~PtyEndpoint() override;

  std::string describe() const override;  // "pty /dev/pts/N"
  void stop() override;
  const std::string& slavePath() const { return slavePath_; }
  bool silenced() const { return silenced_.load(); }

 private:
  void wake() override;
  void run();

  std::string slavePath_;
  detail::Fd master_;
  detail::Fd slave_;
  detail::WakeFd wake_;
  std::uint64_t silencedGeneration_ = 0;
  Bytes outBuf_;
  std::atomic<bool> silenced_{false};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace kvo::sim
