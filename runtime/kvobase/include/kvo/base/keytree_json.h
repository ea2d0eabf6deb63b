// Key trees in the station's JSON files (configurations, methods).
//
// Document (UTF-8):
//   { "keytree": 1, "root": <node> }
// Node, members in this order when written:
//   "name"     string (required)
//   "kind"     "int" | "real" | "bool" | "text" | "bytes" (absent: no value)
//   "value"    present exactly when "kind" is:
//                int    a JSON integer in the 64-bit signed range
//                real   a JSON number, or "nan", "inf", "-inf"; written as
//                       the shortest text that reads back to the same double
//                       ("-0.0" keeps its sign), whatever the locale
//                bool   true | false
//                text   a string
//                bytes  standard base64 with padding
//   "mark"     true (absent: false)
//   "flags"    the flag word, 0 to 4294967295 (absent: 0)
//   "children" array of nodes, in order (absent: none)
// A file is outside input: anything else (unknown members, wrong types,
// duplicate child names, nesting deeper than the limit, more bytes or nodes
// than the limits) is refused with KeyTreeError naming the problem. Writing
// a tree deeper than the limit is refused too, so that whatever is written
// loads back.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "KeyNode.h"
#include "kvo/win/types.h"

namespace kvo::base {

class KVO_API KeyTreeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct KeyTreeLimits {
    std::size_t maxBytes = 16u << 20;  // whole document
    int maxDepth = 64;                 // node levels below the root
    std::size_t maxNodes = 1u << 20;
};

KVO_API std::unique_ptr<CKeyNode> parseKeyTreeJson(std::string_view json, const KeyTreeLimits& limits = {});
KVO_API std::string keyTreeToJson(const CKeyNode& root, const KeyTreeLimits& limits = {});

// Files: loading reads at most maxBytes (a larger file is refused before it
// is read); saving writes a temporary file beside the target (created
// exclusively under a random name, never through a link) and renames it over
// the target, so a reader never sees half a file. Both throw
// KeyTreeError (with the path) on failure.
KVO_API std::unique_ptr<CKeyNode> loadKeyTreeFile(const std::filesystem::path& path,
                                                  const KeyTreeLimits& limits = {});
KVO_API void saveKeyTreeFile(const std::filesystem::path& path, const CKeyNode& root,
                             const KeyTreeLimits& limits = {});

// The text of a double as written into the files (shortest round trip,
// always '.' as decimal point, "nan"/"inf"/"-inf" for the non-finite).
KVO_API std::string formatReal(double value);

}  // namespace kvo::base
