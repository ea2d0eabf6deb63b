// The SDK runtime's place in the resource chain (module -> SDK runtime ->
// base runtime). Its resource image (resources/kvosdk.rc) is registered by
// the code kvo-rc generates; this announces the library as the SDK runtime
// while it is loaded, so that a module's lookup of an id it does not hold
// (the state texts, dialog 105, ...) reaches it.
#include "kvo/win/module.h"
#include "kvo/win/resource.h"

namespace {

HMODULE selfModule() {
    static const int anchor = 0;
    return kvo::win::moduleOfAddress(&anchor);
}

struct SdkResourceChain {
    SdkResourceChain() { kvo::res::setRuntimeModule(kvo::res::Runtime::Sdk, selfModule()); }
    ~SdkResourceChain() {
        // Only withdraw what is still ours: a test may have put another
        // module in the slot meanwhile.
        if (kvo::res::runtimeChain().sdk == selfModule()) kvo::res::setRuntimeModule(kvo::res::Runtime::Sdk, nullptr);
    }
} sdkResourceChain;

}  // namespace
