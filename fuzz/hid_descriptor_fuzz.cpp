// HID report descriptors come from devices: any byte string must parse to an
// answer without reading past its end.
#include <cstddef>
#include <cstdint>

#include "kvo/hid/hid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kvo::hid::parseReportDescriptor({data, size});
    return 0;
}
