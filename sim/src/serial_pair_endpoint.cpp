#include "kvo/sim/serial_pair_endpoint.h"

#include <mutex>

namespace kvo::sim {

namespace {
// How often the reader looks at DTR/RTS when the host sends nothing; the pair
// wakes readers on bytes only.
constexpr std::chrono::milliseconds kLinePoll{10};

void applyLines(kvo::serial::SerialPair& pair, ModemLines lines) {
  pair.setCts(lines.cts);
  pair.setDsr(lines.dsr);
  pair.setRing(lines.ring);
  pair.setDcd(lines.dcd);
}
}  // namespace

SerialPairEndpoint::SerialPairEndpoint(std::unique_ptr<Model> model, const std::string& name)
    : PairHolder(name),
      InProcessEndpoint(DeferStart{}, std::move(model), LinkKind::SerialPair, "serial-pair " + name, makeWire()) {
  reader_ = std::thread([this] { readHost(); });
  start();
}

SerialPairEndpoint::~SerialPairEndpoint() { stop(); }

InProcessEndpoint::Wire SerialPairEndpoint::makeWire() {
  // Runs before InProcessEndpoint exists: the callbacks touch only the pair
  // and state of their own.
  auto& far = PairHolder::pair;
  auto lines = std::make_shared<std::pair<std::mutex, ModemLines>>();
  Wire wire;
  wire.write = [&far](ByteView bytes) { far.write(bytes); };
  wire.setModemLines = [&far, lines](ModemLines m) {
    std::lock_guard lock(lines->first);
    lines->second = m;
    applyLines(far, m);
  };
  wire.disconnect = [&far] { applyLines(far, ModemLines{}); };
  wire.reconnect = [&far, lines] {
    std::lock_guard lock(lines->first);
    applyLines(far, lines->second);
  };
  return wire;
}

void SerialPairEndpoint::stop() {
  readerStop_ = true;
  if (reader_.joinable()) reader_.join();
  InProcessEndpoint::stop();
}

void SerialPairEndpoint::readHost() {
  auto& far = PairHolder::pair;
  HostLines last{far.dtr(), far.rts()};
  if (last != HostLines{}) deliverHostLines(last);
  while (!readerStop_.load()) {
    const auto bytes = far.read(4096, kLinePoll);
    if (!bytes.empty()) deliver(bytes);
    const HostLines now{far.dtr(), far.rts()};
    if (now != last) {
      last = now;
      deliverHostLines(now);
    }
  }
}

}  // namespace kvo::sim
