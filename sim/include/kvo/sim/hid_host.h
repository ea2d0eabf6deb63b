// A host's view of an in-process HID device, through the platform's HID
// calls only (enumeration, CreateFile, HidD_*, HidP_GetCaps, overlapped
// ReadFile): what `instrument-sim run <box> --hid --selftest` checks and
// what the simulator tests read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kvo/sim/model.h"
#include "kvo/win/types.h"

namespace kvo::sim {

struct HidIdentity {
  std::uint16_t vendorId = 0, productId = 0, version = 0;
  std::wstring product, manufacturer, serial;
  bool hasSerial = false;  // a device with an empty serial number has no serial-number string
  // From the capabilities: report lengths with the id byte.
  std::uint16_t inputLength = 0, outputLength = 0, featureLength = 0;
};

// Device paths of the present HID interfaces with these ids, in enumeration
// order; with a product string, only those that report exactly it.
std::vector<std::wstring> findHidDevices(std::uint16_t vendorId, std::uint16_t productId,
                                         const std::wstring& product = {});

class HidHost {
 public:
  // Opens the device shared, for overlapped reading and writing.
  explicit HidHost(const std::wstring& path);
  ~HidHost();
  HidHost(const HidHost&) = delete;
  HidHost& operator=(const HidHost&) = delete;

  bool isOpen() const;
  // Nullopt when the product string, the attributes or the capabilities cannot be read.
  std::optional<HidIdentity> identity() const;
  // One input report, report id first; nullopt on time-out or failure (the
  // error in `error`). A timed-out read is cancelled and awaited before this
  // returns.
  std::optional<Bytes> read(unsigned timeoutMs, unsigned* error = nullptr);

 private:
  HANDLE handle_;
};

}  // namespace kvo::sim
