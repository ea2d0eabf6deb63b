// Resource scripts and resource images are outside input: the compiler and
// the image reader must answer every input with a result or their own
// error, never a crash, a hang or an out-of-bounds read.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kvo/rc/compiler.h"
#include "kvo/win/resource.h"

namespace {

void readImage(std::vector<std::byte> bytes) {
    try {
        auto img = kvo::res::ResourceImage::parse(std::move(bytes));
        for (const auto& e : img.entries()) {
            if (e.type.isName()) continue;
            try {
                if (e.type.ordinal() == 5) (void)kvo::res::DialogTemplate::parse(e.data);
                if (e.type.ordinal() == 4) (void)kvo::res::MenuTemplate::parse(e.data);
            } catch (const kvo::res::ResourceError&) {
            }
            if (e.type.ordinal() == 6 && !e.name.isName() && e.name.ordinal() > 0) {
                UINT first = (e.name.ordinal() - 1u) * 16u;
                for (UINT id = first; id < first + 16; ++id) (void)img.loadString(id, e.language);
            }
        }
    } catch (const kvo::res::ResourceError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    kvo::rc::Options options;
    options.allowFileAccess = false;
    try {
        auto result = kvo::rc::compileText(text, "fuzz.rc", options);
        // What the compiler writes, the reader must take back.
        auto img = kvo::res::ResourceImage::parse(result.image);
        (void)img;
    } catch (const kvo::rc::CompileError&) {
    }
    const auto* b = reinterpret_cast<const std::byte*>(data);
    readImage(std::vector<std::byte>(b, b + size));
    return 0;
}
