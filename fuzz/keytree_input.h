// The key-tree fuzz targets' input: a JSON key-tree document, read as the
// station reads a stored method or configuration. Refused trees report
// through assertions by design; the targets keep those quiet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "KeyNode.h"
#include "kvo/base/assert.h"
#include "kvo/base/keytree_json.h"

inline void QuietFuzzAssertions() {
    static const bool quiet = [] {
        kvo::base::setAssertSink([](const kvo::base::AssertReport&) {});
        return true;
    }();
    (void)quiet;
}

// The tree of the document, or null when the JSON reader refuses it.
inline std::unique_ptr<CKeyNode> ParseFuzzKeyTree(const std::uint8_t* data, std::size_t size) {
    kvo::base::KeyTreeLimits limits;
    limits.maxBytes = 1 << 20;
    try {
        return kvo::base::parseKeyTreeJson(std::string_view(reinterpret_cast<const char*>(data), size), limits);
    } catch (const kvo::base::KeyTreeError&) {
        return nullptr;
    }
}
