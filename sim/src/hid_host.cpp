/*
 * Plays the host's part for HID devices on Windows. findHidDevices() walks the interfaces that are
 * present, opens each as a HidHost and keeps the paths whose identity matches. A HidHost owns one
 * handle from its constructor to its destructor, and read() asks identity() for the report length
 * before it waits for a report. Failures come back as empty results rather than exceptions.
 */
#include "kvo/sim/hid_host.h"

#include "hidsdi.h"
#include "kvo/win/error.h"
#include "kvo/win/kernel.h"
#include "setupapi.h"

namespace kvo::sim {

namespace {

// Only ever sets *ok to false, so the caller must start it at true.
std::wstring deviceString(HANDLE h, BOOLEAN (*get)(HANDLE, PVOID, ULONG), bool* ok) {
  wchar_t buffer[128] = {};
  // The buffer is zeroed and its last character is withheld from the call, so the text ends in a
  // null even if the device fills all it was given.
  if (!get(h, buffer, sizeof buffer - sizeof(wchar_t))) {
    *ok = false;
    return {};
  }
  return buffer;
}

}  // namespace

// An empty product matches any. A device that cannot be opened or identified is left out without
// notice.
std::vector<std::wstring> findHidDevices(std::uint16_t vendorId, std::uint16_t productId, const std::wstring& product) {
  std::vector<std::wstring> paths;
  GUID hidGuid;
  HidD_GetHidGuid(&hidGuid);
  HDEVINFO set = SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return paths;
  SP_DEVICE_INTERFACE_DATA iface{};
  iface.cbSize = sizeof iface;
  for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, i, &iface); ++i) {
    DWORD required = 0;
    // This first call is meant to fail: it only tells the size needed for the path.
    SetupDiGetDeviceInterfaceDetailW(set, &iface, nullptr, 0, &required, nullptr);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) || required > 65536) continue;
    std::vector<std::uint8_t> buffer(required);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(buffer.data());
    // Windows wants the size of the fixed structure here, not that of the whole buffer.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &iface, detail, required, nullptr, nullptr)) continue;
    const std::wstring path = detail->DevicePath;
    HidHost host(path);
    const auto id = host.identity();
    if (id && id->vendorId == vendorId && id->productId == productId && (product.empty() || id->product == product))
      paths.push_back(path);
  }
  SetupDiDestroyDeviceInfoList(set);
  return paths;
}

// Opened for overlapped I/O, without which read() could not give up after its timeout, and shared,
// so that other programs may hold the device too. A failed open throws nothing; isOpen() tells.
HidHost::HidHost(const std::wstring& path)
    : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr)) {}

HidHost::~HidHost() {
  if (isOpen()) CloseHandle(handle_);
}

bool HidHost::isOpen() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

std::optional<HidIdentity> HidHost::identity() const {
  if (!isOpen()) return std::nullopt;
  HidIdentity id;
  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof attributes;
  if (!HidD_GetAttributes(handle_, &attributes)) return std::nullopt;
  id.vendorId = attributes.VendorID;
  id.productId = attributes.ProductID;
  id.version = attributes.VersionNumber;
  bool ok = true;
  id.product = deviceString(handle_, HidD_GetProductString, &ok);
  // The product name is required; the manufacturer and the serial number are not.
  if (!ok) return std::nullopt;
  // A device without these strings answers none: they stay empty.
  id.manufacturer = deviceString(handle_, HidD_GetManufacturerString, &ok);
  id.hasSerial = true;
  id.serial = deviceString(handle_, HidD_GetSerialNumberString, &id.hasSerial);
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  if (!HidD_GetPreparsedData(handle_, &preparsed)) return std::nullopt;
  HIDP_CAPS caps{};
  // Kept in a flag so that the preparsed data is freed before either way out.
  const bool capsOk = HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
  HidD_FreePreparsedData(preparsed);
  if (!capsOk) return std::nullopt;
  // These lengths include the report id byte, also for devices without numbered reports.
  id.inputLength = caps.InputReportByteLength;
  id.outputLength = caps.OutputReportByteLength;
  id.featureLength = caps.FeatureReportByteLength;
  return id;
}

// Waits up to timeoutMs for one input report. *error is written only on failure, so it tells
// nothing after a success.
std::optional<Bytes> HidHost::read(unsigned timeoutMs, unsigned* error) {
  auto fail = [&](DWORD code) -> std::optional<Bytes> {
    if (error) *error = code;
    return std::nullopt;
  };
  if (!isOpen()) return fail(ERROR_INVALID_HANDLE);
  const auto id = identity();
  if (!id || id->inputLength == 0) return fail(ERROR_INVALID_FUNCTION);
  // Windows refuses a read into a buffer shorter than the device's input report.
  Bytes buffer(id->inputLength);
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD n = 0;
  std::optional<Bytes> out;
  if (ReadFile(handle_, buffer.data(), static_cast<DWORD>(buffer.size()), &n, &ov)) {
    out = Bytes(buffer.begin(), buffer.begin() + n);
  } else if (GetLastError() == ERROR_IO_PENDING) {
    // After a timeout the read is cancelled, and *error then normally holds
    // ERROR_OPERATION_ABORTED. A report that arrives just before the cancel is still returned.
    if (WaitForSingleObject(ov.hEvent, timeoutMs) != WAIT_OBJECT_0) CancelIo(handle_);
    // The buffer is ours again only once the read, cancelled or not, has completed.
    if (GetOverlappedResult(handle_, &ov, &n, TRUE)) out = Bytes(buffer.begin(), buffer.begin() + n);
    else if (error) *error = GetLastError();
  } else if (error) {
    *error = GetLastError();
  }
  CloseHandle(ov.hEvent);
  return out;
}

}  // namespace kvo::sim
