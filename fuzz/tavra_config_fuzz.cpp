// The Tavra module reads configurations and methods from key trees that come
// from files on disk and from the station (SetMethod): any tree the JSON
// reader accepts must load or be refused without a crash, and what loads
// must write out and load again to an equal object, as the station's next
// read of the same file would.
//
// Input: a JSON key-tree document.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "DataClass.h"
#include "KeyNode.h"
#include "TavraClassIds.h"
#include "TavraFactory.h"
#include "keytree_input.h"

namespace {

// Loads `make(node)`; what loads must survive a save and a second load.
void RoundTrip(const std::function<CDataClass*(CKeyNode*)>& make, CKeyNode* node) {
    std::unique_ptr<CDataClass> loaded(make(node));
    if (!loaded) return;
    CKeyNode saved(L"saved");
    if (!loaded->Save(&saved)) __builtin_trap();
    std::unique_ptr<CDataClass> again(make(&saved));
    if (!again || !(*again == *loaded)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QuietFuzzAssertions();
    const std::unique_ptr<CKeyNode> tree = ParseFuzzKeyTree(data, size);
    if (!tree) return 0;
    CTavraFactory factory;
    RoundTrip([&](CKeyNode* n) { return factory.CreateROConfig(n); }, tree.get());
    RoundTrip([&](CKeyNode* n) { return factory.CreateRWConfig(n); }, tree.get());
    for (const GUID* kind : {&TAVRA_CLSID_DETECTOR, &TAVRA_CLSID_MATHDETECTOR, &TAVRA_CLSID_PDADETECTOR})
        RoundTrip([&](CKeyNode* n) { return factory.CreatePoolMethod(*kind, n); }, tree.get());
    return 0;
}
