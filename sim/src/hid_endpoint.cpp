#include "kvo/sim/hid_endpoint.h"

#include "kvo/sim/framing.h"

namespace kvo::sim {

std::string describeHid(const kvo::hid::VirtualDeviceConfig& config, const std::wstring& path) {
  std::string narrow;
  for (wchar_t c : path) narrow += (c > 0 && c < 0x80) ? static_cast<char>(c) : '?';
  return "hid " + hexByte(static_cast<std::uint8_t>(config.vendorId >> 8)) +
         hexByte(static_cast<std::uint8_t>(config.vendorId)) + ":" +
         hexByte(static_cast<std::uint8_t>(config.productId >> 8)) +
         hexByte(static_cast<std::uint8_t>(config.productId)) + " " + narrow;
}

HidEndpoint::HidEndpoint(std::unique_ptr<Model> model, kvo::hid::VirtualDeviceConfig config)
    : HidHolder(config),
      InProcessEndpoint(DeferStart{}, std::move(model), LinkKind::Hid,
                        describeHid(config, HidHolder::device.devicePath()), makeWire()) {
  auto gate = gate_;
  HidHolder::device.onOutputReport([this, gate](std::uint8_t id, std::span<const std::uint8_t> payload) {
    std::lock_guard lock(gate->mutex);
    if (!gate->open) return;
    Bytes report;
    report.reserve(payload.size() + 1);
    report.push_back(id);
    report.insert(report.end(), payload.begin(), payload.end());
    deliver(report);
  });
  start();
}

HidEndpoint::~HidEndpoint() { stop(); }

InProcessEndpoint::Wire HidEndpoint::makeWire() {
  auto& device = HidHolder::device;
  const bool ids = HidHolder::reportIds;
  Wire wire;
  wire.framed = true;
  wire.write = [&device, ids](ByteView report) {
    // Without numbered reports the leading 0 is the host's convention only.
    // A scripted report that starts with another byte cannot be told apart
    // by its id on such a box: it goes out whole, one byte longer than a
    // report, as a confused device would send it.
    if (!ids && !report.empty() && report[0] == 0) report = report.subspan(1);
    device.pushInputReport(report);
  };
  wire.disconnect = [&device] { device.unplug(); };
  wire.reconnect = [&device] { device.replug(); };
  return wire;
}

void HidEndpoint::stop() {
  {
    std::lock_guard lock(gate_->mutex);
    gate_->open = false;
  }
  InProcessEndpoint::stop();
}

}  // namespace kvo::sim
