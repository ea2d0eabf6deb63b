// An in-process virtual HID device driven by a model: the host finds it by
// enumeration, the model's frames become input reports and the host's
// output reports reach the model.
//
// Reports keep the host's shape on both sides: every report a model sends
// or receives starts with its report id, 0 for a device without numbered
// reports (that byte is then not part of the device's payload). A drop
// unplugs the device; it is plugged in again, with a new session, when the
// fault plan is set again.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "kvo/hid/hid.h"
#include "kvo/sim/in_process_endpoint.h"

namespace kvo::sim {

namespace detail {
struct HidHolder {
  explicit HidHolder(kvo::hid::VirtualDeviceConfig config) : reportIds(config.reportIds), device(std::move(config)) {}
  bool reportIds;
  kvo::hid::VirtualDevice device;
};
}  // namespace detail

class HidEndpoint final : private detail::HidHolder, public InProcessEndpoint {
 public:
  HidEndpoint(std::unique_ptr<Model> model, kvo::hid::VirtualDeviceConfig config);
  ~HidEndpoint() override;

  void stop() override;
  kvo::hid::VirtualDevice& device() { return HidHolder::device; }

 private:
  Wire makeWire();

  // Shared with the output handler, which the device may call on a host's
  // thread while the endpoint stops.
  struct Gate {
    std::mutex mutex;
    bool open = true;
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

// "hid VVVV:PPPP <device path>", hex ids in upper case.
std::string describeHid(const kvo::hid::VirtualDeviceConfig& config, const std::wstring& path);

}  // namespace kvo::sim
