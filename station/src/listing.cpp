#include "kvo/station/listing.h"

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <unordered_set>

#include <windows.h>

#include "kvo/com/typelib.h"
#include "kvo/station/text.h"

namespace kvo::station {

namespace {

// A registry that cannot be read is a failure with its reason, never an
// empty list of modules.
[[noreturn]] void registryFailure(const std::wstring& key, LSTATUS rc) {
    std::string reason = kvo::win::registry::hiveProblem(HKEY_CLASSES_ROOT);
    if (reason.empty()) reason = "HKEY_CLASSES_ROOT\\" + narrow(key) + ": error " + std::to_string(rc);
    throw std::runtime_error("registry: " + reason);
}

// Registry keys opened for reading, closed on every path out. A key that is
// not there is an empty key; any other failure throws.
class Key {
public:
    Key() = default;
    Key(HKEY parent, const std::wstring& name) {
        const LSTATUS rc = RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ, &m_key);
        if (rc == ERROR_FILE_NOT_FOUND || (rc != ERROR_SUCCESS && !parent)) m_key = nullptr;
        else if (rc != ERROR_SUCCESS) registryFailure(name, rc);
    }
    ~Key() {
        if (m_key) RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    explicit operator bool() const { return m_key != nullptr; }
    HKEY get() const { return m_key; }

    std::vector<std::wstring> subkeys() const {
        std::vector<std::wstring> names;
        if (!m_key) return names;
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            DWORD length = static_cast<DWORD>(std::size(name));
            const LSTATUS rc = RegEnumKeyExW(m_key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            if (rc == ERROR_MORE_DATA) continue;  // a name too long for a registry key name: skip it
            if (rc != ERROR_SUCCESS) registryFailure(L"(enumeration)", rc);
            names.emplace_back(name, length);
        }
        return names;
    }

    // The default value as text, empty when absent or not a string.
    std::wstring defaultValue() const {
        if (!m_key) return {};
        DWORD type = 0;
        DWORD bytes = 0;
        if (RegQueryValueExW(m_key, nullptr, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return {};
        if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes == 0) return {};
        std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (RegQueryValueExW(m_key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
            ERROR_SUCCESS)
            return {};
        value.resize(std::min<std::size_t>(value.size(), size / sizeof(wchar_t)));
        while (!value.empty() && value.back() == L'\0') value.pop_back();
        return value;
    }

private:
    HKEY m_key = nullptr;
};

std::string quoted(const std::string& text) { return "\"" + printable(text) + "\""; }

bool isHexNumber(const std::wstring& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](wchar_t c) { return std::iswxdigit(static_cast<wint_t>(c)) != 0; });
}

// Module paths in the order first found, each once. The set keeps the
// check constant per entry: a registry of 100,000 classes searched the list
// for each of them.
class PathList {
public:
    void add(std::string path) {
        if (!path.empty() && m_seen.insert(path).second) m_paths.push_back(std::move(path));
    }
    bool contains(const std::string& path) const { return m_seen.count(path) > 0; }
    std::vector<std::string> take() { return std::move(m_paths); }

private:
    std::vector<std::string> m_paths;
    std::unordered_set<std::string> m_seen;
};

// The module paths a type library's registration names: below each version,
// the locale ids (hex, beside FLAGS and HELPDIR), then win64 or win32.
void typeLibraryPaths(const Key& lib, PathList& paths) {
    for (const std::wstring& version : lib.subkeys()) {
        Key ver(lib.get(), version);
        for (const std::wstring& lcid : ver.subkeys()) {
            if (!isHexNumber(lcid)) continue;
            Key locale(ver.get(), lcid);
            for (const wchar_t* platform : {L"win64", L"win32"}) {
                Key where(locale.get(), platform);
                if (!where) continue;
                paths.add(narrow(where.defaultValue()));
            }
        }
    }
}

std::wstring clsidKey(const GUID& clsid) { return L"CLSID\\" + kvo::win::guidToString(clsid) + L"\\InprocServer32"; }

// What a registration of the module at `path` lacks. A registration writes
// the classes first and the type library last, and stops at the first
// failure: a type library that names the module means it ran to its end, and
// a class without a key then is one that registers nothing by design (a
// control only its own module creates). Classes naming the module without the
// type library are a registration that stopped midway.
std::vector<std::string> missingRegistration(const ModuleListing& listing) {
    PathList libraryPaths;
    typeLibraryPaths(Key(HKEY_CLASSES_ROOT, L"TypeLib\\" + kvo::win::guidToString(listing.libid)), libraryPaths);
    if (libraryPaths.contains(listing.path)) return {};
    std::vector<std::string> missing;
    std::size_t registered = 0;
    for (const CoclassEntry& coclass : listing.coclasses) {
        if (narrow(Key(HKEY_CLASSES_ROOT, clsidKey(coclass.clsid)).defaultValue()) == listing.path)
            ++registered;
        else
            missing.push_back("coclass " + coclass.name);
    }
    if (registered == 0) return {};
    missing.push_back("type library");
    return missing;
}

}  // namespace

ModuleListing readModuleListing(const std::string& path) {
    kvo::com::TypeLibrary library;
    try {
        library = kvo::com::loadTypeLibraryFile(path);
    } catch (const std::exception& error) {
        throw std::runtime_error(path + ": no readable type library: " + error.what());
    }
    ModuleListing listing;
    listing.path = path;
    listing.libraryName = library.name;
    listing.libid = library.libid;
    listing.majorVersion = library.majorVersion;
    listing.minorVersion = library.minorVersion;
    listing.libraryDoc = library.doc;
    for (const kvo::com::TypeData* type : library.coclasses())
        listing.coclasses.push_back({type->name, type->guid, type->doc});
    listing.missingRegistration = missingRegistration(listing);
    return listing;
}

std::vector<std::string> registeredModulePaths() {
    PathList paths;
    Key typeLibs(HKEY_CLASSES_ROOT, L"TypeLib");
    for (const std::wstring& libid : typeLibs.subkeys()) typeLibraryPaths(Key(typeLibs.get(), libid), paths);
    // A registration stopped before its type library has only classes.
    Key classes(HKEY_CLASSES_ROOT, L"CLSID");
    for (const std::wstring& clsid : classes.subkeys())
        paths.add(narrow(Key(classes.get(), clsid + L"\\InprocServer32").defaultValue()));
    return paths.take();
}

void printListing(std::ostream& out, const ModuleListing& listing) {
    out << "module " << printable(listing.path) << "\n";
    out << "  type library " << printable(listing.libraryName) << " " << kvo::win::guidToNarrowString(listing.libid)
        << " version " << listing.majorVersion << "." << listing.minorVersion;
    if (!listing.libraryDoc.empty()) out << " " << quoted(listing.libraryDoc);
    out << "\n";
    for (const CoclassEntry& coclass : listing.coclasses) {
        out << "  coclass " << printable(coclass.name) << " " << kvo::win::guidToNarrowString(coclass.clsid);
        if (!coclass.doc.empty()) out << " " << quoted(coclass.doc);
        out << "\n";
    }
    if (!listing.missingRegistration.empty()) {
        out << "  partial registration, missing:";
        const char* separator = " ";
        for (const std::string& part : listing.missingRegistration) {
            out << separator << printable(part);
            separator = ", ";
        }
        out << "\n";
    }
}

}  // namespace kvo::station
