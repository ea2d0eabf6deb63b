// Registry scripts come from module resources: any bytes must decode and
// parse to an answer (S_OK or DISP_E_EXCEPTION) without crashing.
#include <cstddef>
#include <cstdint>

#include "kvo/atl/registrar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto text = kvo::atl::decodeScriptBytes(data, size)) {
        auto expanded = kvo::atl::expandReplacements(*text, {{L"MODULE", L"/opt/kvo/lib/m.so"}});
        (void)kvo::atl::parseRegistryScript(*text);
        (void)expanded;
    }
    return 0;
}
