// An endpoint for links inside this process (the serial pair, virtual HID
// devices): the link's far end hands the host's bytes to deliver() from any
// thread, and the endpoint's thread writes the model's output through the
// Wire callbacks. The serial-pair and HID endpoints are thin adapters on it.
//
// A drop calls wire.disconnect (unplug the device, hang up the line) or,
// where the link has none, silences it; in both cases the session ends and
// the link comes back, with a new session, when the fault plan is set again
// or, for a drop the model asked for with a time to come back, then.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "kvo/sim/endpoint.h"

namespace kvo::sim {

class InProcessEndpoint : public Endpoint, private LinkLines {
 public:
  struct Wire {
    // Instrument -> host. On a framed link (HID) every call is one report.
    std::function<void(ByteView)> write;
    bool framed = false;
    // Modem lines the instrument drives; empty where the link has none.
    std::function<void(ModemLines)> setModemLines;
    std::function<void()> disconnect;
    std::function<void()> reconnect;
  };

  // Starts the thread; the first session begins at once.
  InProcessEndpoint(std::unique_ptr<Model> model, LinkKind link, std::string description, Wire wire);
  ~InProcessEndpoint() override;

  std::string describe() const override { return description_; }
  void stop() override;

  // Host -> instrument, from any thread. On a framed link each call is one
  // report and reaches the model whole. Input is bounded: beyond
  // kMaxQueuedInput bytes waiting, further input is dropped and logged.
  void deliver(ByteView data);
  // The host changed DTR/RTS.
  void deliverHostLines(HostLines lines);
  bool linkDown() const { return down_.load(); }

  static constexpr std::size_t kMaxQueuedInput = 1 << 20;

 protected:
  // For adapters that derive from this class: the thread, and with it the
  // model's first session, starts only when the adapter calls start() as the
  // last step of its own constructor. A thread started here would run the
  // model against an object whose adapter part is still being built (its
  // members not yet there, its virtual table not yet its own).
  struct DeferStart {};
  InProcessEndpoint(DeferStart, std::unique_ptr<Model> model, LinkKind link, std::string description, Wire wire);
  // Once, from the most derived constructor.
  void start();

 private:
  void wake() override;
  void run();
  // LinkLines
  void setModemLines(ModemLines lines) override;
  ModemLines modemLines() const override;
  HostLines hostLines() const override;

  std::string description_;
  Wire wire_;

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Bytes> input_;
  std::size_t queuedBytes_ = 0;
  std::optional<HostLines> newHostLines_;
  // Read and written under the engine's lock as well: a lock of their own,
  // never held while taking another.
  mutable std::mutex linesMutex_;
  HostLines hostLines_;
  ModemLines modemLines_;
  bool woken_ = false;
  bool stopping_ = false;

  std::atomic<bool> down_{false};
  std::uint64_t downGeneration_ = 0;
  std::optional<Clock::time_point> backAt_;  // a drop the model asked for ends by itself then
  std::thread thread_;
};

}  // namespace kvo::sim
