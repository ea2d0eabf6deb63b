// USB HID for the station, simulators and tests: in-process virtual
// devices and the report-descriptor parser behind HidP_GetCaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kvo/win/types.h"

namespace kvo::hid {

// What a report descriptor says about a top-level collection. Byte lengths
// count the report-id byte, as HIDP_CAPS does; 0 when no report of that
// kind exists.
struct ReportDescriptorInfo {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    bool reportIds = false;
    std::uint16_t inputReportByteLength = 0;
    std::uint16_t outputReportByteLength = 0;
    std::uint16_t featureReportByteLength = 0;
    std::uint16_t linkCollectionNodes = 0;
    std::uint16_t inputButtonCaps = 0, inputValueCaps = 0, inputDataIndices = 0;
    std::uint16_t outputButtonCaps = 0, outputValueCaps = 0, outputDataIndices = 0;
    std::uint16_t featureButtonCaps = 0, featureValueCaps = 0, featureDataIndices = 0;
};

struct ParsedDescriptor {
    bool ok = false;
    std::string error;  // what is wrong, when !ok
    ReportDescriptorInfo info;
};

// Parses a report descriptor from outside: never reads past `bytes`, never
// throws; malformed input answers ok == false with a reason.
KVO_API ParsedDescriptor parseReportDescriptor(std::span<const std::uint8_t> bytes);

struct VirtualDeviceConfig {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t versionNumber = 0x0100;
    std::wstring product;
    std::wstring manufacturer;
    std::wstring serialNumber;
    // Payload bytes of each report kind, the report-id byte not counted.
    std::uint16_t inputReportLength = 0;
    std::uint16_t outputReportLength = 0;
    std::uint16_t featureReportLength = 0;
    std::uint16_t usagePage = 0xFF00;
    std::uint16_t usage = 0x0001;
    // Reports are numbered: pushed input reports and the bytes given to the
    // handlers start with their id. Without ids the id byte is 0 on the
    // host side and absent here.
    bool reportIds = false;
    // When given, capabilities come from parsing it instead of the fields above.
    std::vector<std::uint8_t> reportDescriptor;
};

namespace detail {
struct VirtualState;
}

// A HID device living in this process, enumerated beside the hidraw ones
// (plugged in from construction until destruction or unplug()).
class KVO_API VirtualDevice {
public:
    explicit VirtualDevice(VirtualDeviceConfig config);
    ~VirtualDevice();
    VirtualDevice(const VirtualDevice&) = delete;
    VirtualDevice& operator=(const VirtualDevice&) = delete;

    // The path SetupDiGetDeviceInterfaceDetail answers for this device.
    std::wstring devicePath() const;

    // An input report to every open handle (each has its own queue). Bytes
    // are the payload (led by the report id when the device numbers its
    // reports). A report keeps its length, short or long (up to 4096 bytes
    // with the id byte): a read hands over what was sent, and a read into a
    // buffer too small for it fills the buffer and fails with
    // ERROR_MORE_DATA.
    void pushInputReport(std::span<const std::uint8_t> report);

    // Output reports written by the host (WriteFile, HidD_SetOutputReport),
    // called on the writing thread: report id (0 without ids) and payload.
    using OutputHandler = std::function<void(std::uint8_t reportId, std::span<const std::uint8_t> payload)>;
    void onOutputReport(OutputHandler handler);
    // Feature reports. Without handlers the device keeps the last report set
    // per id and answers it (zeros before the first set).
    using FeatureGetter = std::function<std::vector<std::uint8_t>(std::uint8_t reportId)>;
    using FeatureSetter = std::function<bool(std::uint8_t reportId, std::span<const std::uint8_t> payload)>;
    void onFeatureReport(FeatureGetter get, FeatureSetter set);

    // Unplugged: gone from enumeration; open handles fail reads and writes
    // with ERROR_DEVICE_NOT_CONNECTED for good. Replugged: listed again
    // under the same path and can be opened anew.
    void unplug();
    void replug();
    bool plugged() const;
    // Handles open on the device now.
    std::size_t openHandles() const;

private:
    std::shared_ptr<detail::VirtualState> state_;
};

}  // namespace kvo::hid
