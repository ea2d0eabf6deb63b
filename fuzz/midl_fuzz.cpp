// Interface definitions are read by the interface compiler, which must
// answer any text with a result or its own error naming the file and line,
// never a crash, a hang or another exception; and the type library it makes
// must read back as it was written. (A build tool's time per file is held
// by libFuzzer's own time-out: a few milliseconds a file here, swamped by a
// loaded machine's stalls in a tighter budget.)
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kvo/com/typelib.h"
#include "kvo/midl/midl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kvo::midl::Result result;
    try {
        // A folder that is not there: imports named relative to the file
        // find nothing, so the input alone decides.
        result = kvo::midl::compileSource(text, "/nonexistent-kvo-midl-fuzz/fuzz.idl");
    } catch (const kvo::midl::CompileError& error) {
        if (error.line() < 0) __builtin_trap();
        return 0;
    }
    if (result.library) {
        const auto bytes = kvo::com::serializeTypeLibrary(*result.library);
        const kvo::com::TypeLibrary back = kvo::com::parseTypeLibrary(bytes);
        if (kvo::com::serializeTypeLibrary(back) != bytes) __builtin_trap();
    }
    return 0;
}
