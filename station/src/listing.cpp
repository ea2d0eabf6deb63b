#include "kvo/station/listing.h"

#include <algorithm>
#include <cwctype>
#include <iterator>

#include <windows.h>

#include "kvo/com/typelib.h"
#include "kvo/station/text.h"

namespace kvo::station {

namespace {

// Registry keys opened for reading, closed on every path out.
class Key {
public:
    Key() = default;
    Key(HKEY parent, const std::wstring& name) {
        if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ, &m_key) != ERROR_SUCCESS) m_key = nullptr;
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
            if (rc != ERROR_SUCCESS) continue;  // a name too long for a registry key name: skip it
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

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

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
    return listing;
}

std::vector<std::string> registeredModulePaths() {
    std::vector<std::string> paths;
    Key typeLibs(HKEY_CLASSES_ROOT, L"TypeLib");
    for (const std::wstring& libid : typeLibs.subkeys()) {
        Key lib(typeLibs.get(), libid);
        for (const std::wstring& version : lib.subkeys()) {
            Key ver(lib.get(), version);
            // Below a version: locale ids (hex) next to FLAGS and HELPDIR.
            for (const std::wstring& lcid : ver.subkeys()) {
                if (lcid.empty() || !std::all_of(lcid.begin(), lcid.end(), [](wchar_t c) { return std::iswxdigit(static_cast<wint_t>(c)) != 0; })) continue;
                Key locale(ver.get(), lcid);
                for (const wchar_t* platform : {L"win64", L"win32"}) {
                    Key where(locale.get(), platform);
                    if (!where) continue;
                    const std::string path = narrow(where.defaultValue());
                    if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end())
                        paths.push_back(path);
                }
            }
        }
    }
    return paths;
}

void printListing(std::ostream& out, const ModuleListing& listing) {
    out << "module " << listing.path << "\n";
    out << "  type library " << listing.libraryName << " " << kvo::win::guidToNarrowString(listing.libid)
        << " version " << listing.majorVersion << "." << listing.minorVersion;
    if (!listing.libraryDoc.empty()) out << " " << quoted(listing.libraryDoc);
    out << "\n";
    for (const CoclassEntry& coclass : listing.coclasses) {
        out << "  coclass " << coclass.name << " " << kvo::win::guidToNarrowString(coclass.clsid);
        if (!coclass.doc.empty()) out << " " << quoted(coclass.doc);
        out << "\n";
    }
}

}  // namespace kvo::station
