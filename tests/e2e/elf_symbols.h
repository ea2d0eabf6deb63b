// Reads the symbols a shared library exports from its ELF file.
#pragma once

#include <set>
#include <string>

namespace kvo::e2e {

// The defined global and weak symbols of the dynamic symbol table (what
// another library can bind to), without version-node names. Throws
// std::runtime_error for a file that is not a well-formed 64-bit
// little-endian ELF file; every offset is checked against the file size.
std::set<std::string> exportedSymbols(const std::string& path);

}  // namespace kvo::e2e
