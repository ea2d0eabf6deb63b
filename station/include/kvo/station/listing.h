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
};

// Reads the TYPELIB resource of the module at path. Throws
// std::runtime_error with a message naming the path when it cannot.
ModuleListing readModuleListing(const std::string& path);

// The module paths registered under HKEY_CLASSES_ROOT\TypeLib (every
// version and locale, win64 and win32), each once, in registry order.
std::vector<std::string> registeredModulePaths();

// module PATH
//   type library NAME {LIBID} version M.m "doc"
//   coclass NAME {CLSID} "doc"
void printListing(std::ostream& out, const ModuleListing& listing);

}  // namespace kvo::station
