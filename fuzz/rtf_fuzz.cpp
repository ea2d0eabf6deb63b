// The rich edit reads RTF handed in by modules and pasted from the
// clipboard: any bytes must give text without reading past the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <windows.h>

#include "kvo/user/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rtf(reinterpret_cast<const char*>(data), size);
    (void)kvo::user::rtfToText(rtf);
    (void)kvo::user::rtfToText(rtf, 1252);
    return 0;
}
