// What the hive file's writer (registry.cpp) and its reader
// (hive_reader.cpp) must agree on: the format version and the names of the
// value types. Internal to the registry; no thread state.
#pragma once

#include <optional>
#include <string_view>

#include "kvo/win/registry.h"

namespace kvo::win::registry::detail {

inline constexpr int kFormatVersion = 1;

struct TypeName {
    DWORD type;
    std::string_view name;
};
inline constexpr TypeName kTypeNames[] = {
    {REG_NONE, "REG_NONE"},   {REG_SZ, "REG_SZ"},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ"}, {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"}, {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, "REG_LINK"},   {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_QWORD, "REG_QWORD"}};

// The name written for a type; null for a type written as its number.
inline const char* typeName(DWORD type) {
    for (auto& t : kTypeNames)
        if (t.type == type) return t.name.data();
    return nullptr;
}

inline std::optional<DWORD> typeFromName(std::string_view name) {
    for (auto& t : kTypeNames)
        if (name == t.name) return t.type;
    return std::nullopt;
}

}  // namespace kvo::win::registry::detail
