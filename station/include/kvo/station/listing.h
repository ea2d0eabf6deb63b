// What `station modules` shows of a module: its type library and classes,
// read from the module file without loading it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "kvo/win/guid.h"

namespace kvo::station {

struct CoclassEntry {
    std::string name;
    GUID clsid{};
    std::string doc;
};

struct ModuleListing {
    std::string path;
    std::string libraryName;
    GUID libid{};
    std::uint16_t majorVersion = 0;
    std::uint16_t minorVersion = 0;
    std::string libraryDoc;
    std::vector<CoclassEntry> coclasses;
    // What a registration of this module stopped short of ("coclass NAME",
    // "type library"); empty when it is registered whole or not at all.
    std::vector<std::string> missingRegistration;
};

// Reads the TYPELIB resource of the module at path and how much of it is
// registered. Throws std::runtime_error with a message naming the path when
// it cannot, or the registry's reason when the registry cannot be read.
ModuleListing readModuleListing(const std::string& path);

// The module paths registered under HKEY_CLASSES_ROOT\TypeLib (every
// version and locale, win64 and win32), then those only classes name (a
// registration stopped before its type library), each once, in registry
// order. Throws std::runtime_error with the reason when the registry cannot
// be read (a damaged hive, a registry path that is a file).
std::vector<std::string> registeredModulePaths();

// module PATH
//   type library NAME {LIBID} version M.m "doc"
//   coclass NAME {CLSID} "doc"
//   partial registration, missing: coclass NAME, type library
void printListing(std::ostream& out, const ModuleListing& listing);

}  // namespace kvo::station
