// The far end of an in-process serial pair: a host in this process opens
// COM n mapped to "pair:<name>" and talks to the model through it, modem
// lines included. The model's ModemLines drive the host's CTS/DSR/RING/DCD;
// the host's DTR/RTS reach Model::onHostLines.
//
// A drop goes silent like the pseudo-terminal endpoint and also lowers every
// modem line, as a pulled cable does; the lines come back with the link.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "kvo/serial/serial.h"
#include "kvo/sim/in_process_endpoint.h"

namespace kvo::sim {

namespace detail {
// Owns the pair, so that it exists before the endpoint's thread starts and
// outlives it.
struct PairHolder {
  explicit PairHolder(const std::string& name) : pair(name) {}
  kvo::serial::SerialPair pair;
};
}  // namespace detail

class SerialPairEndpoint final : private detail::PairHolder, public InProcessEndpoint {
 public:
  // Throws std::invalid_argument when a live pair has that name already.
  SerialPairEndpoint(std::unique_ptr<Model> model, const std::string& name);
  ~SerialPairEndpoint() override;

  void stop() override;
  // The far end, for tests that script more than the model does.
  kvo::serial::SerialPair& pair() { return PairHolder::pair; }

 private:
  Wire makeWire();
  void readHost();

  std::atomic<bool> readerStop_{false};
  std::thread reader_;
};

}  // namespace kvo::sim
