// Loading type libraries from files and modules, and the registration of
// libraries under HKEY_CLASSES_ROOT as Windows lays it out:
//
//   TypeLib\{LIBID}\<maj>.<min>            (default) helpstring, else name
//   TypeLib\{LIBID}\<maj>.<min>\<lcid>\win64  (default) path of the file
//   TypeLib\{LIBID}\<maj>.<min>\FLAGS      (default) LIBFLAG_* in decimal
//   TypeLib\{LIBID}\<maj>.<min>\HELPDIR    (default) help folder
//   Interface\{IID}                        (default) name, for automation
//       ProxyStubClsid, ProxyStubClsid32   interfaces and dispinterfaces
//       TypeLib  (default) {LIBID}, Version "<maj>.<min>"
//
// Version numbers and the lcid are written in hexadecimal, as Windows does.
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <optional>

#include "kvo/com/typelib.h"
#include "kvo/win/registry.h"
#include "kvo/win/resource.h"
#include "oaidl.h"
#include "objbase.h"
#include "typelib_internal.h"

namespace kvo::com {

namespace {

// Larger files are not type libraries of this system.
constexpr std::uintmax_t kMaxFileSize = 64u << 20;

constexpr const wchar_t* kAutomationProxy = L"{00020424-0000-0000-C000-000000000046}";

// Failure takes two forms: nullopt when there is no regular file that can be opened, which lets
// loadTypeLibraryFile go on to its module form, and an exception when a file exists but is too
// large or ends early.
std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    if (size > kMaxFileSize)
        throw TypeLibraryError(tl::TYPE_E_CANTLOADLIBRARY_, "type library: " + path.string() + " is too large");
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::size_t>(in.gcount()) != bytes.size())
        throw TypeLibraryError(tl::TYPE_E_CANTLOADLIBRARY_, "type library: cannot read " + path.string());
    return bytes;
}

bool looksLikeTypeLibrary(const std::vector<std::uint8_t>& bytes) {
    // Tests the six letters only. A file that has them but a wrong byte after them is still taken
    // for a library, so the caller gets the format error from parseTypeLibrary instead of a
    // complaint about missing resources.
    return bytes.size() >= 6 && std::memcmp(bytes.data(), "KVOTLB", 6) == 0;
}

// Whether a regular file starts as a type library file does. Only the first
// bytes are read: a module is read section by section, never whole (a
// registration looked for its type library in all 21 MB of one).
std::optional<bool> startsAsTypeLibrary(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> head(6);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return looksLikeTypeLibrary(head);
}

TypeLibrary fromModule(const std::filesystem::path& path, WORD resource) {
    try {
        kvo::res::ResourceImage image = kvo::res::ResourceImage::fromFile(path);
        const kvo::res::ResourceEntry* e =
            image.find(kvo::res::ResId::named(L"TYPELIB"), kvo::res::ResId(resource));
        if (!e)
            throw TypeLibraryError(tl::TYPE_E_CANTLOADLIBRARY_, "type library: " + path.string() +
                                                                    " has no TYPELIB resource #" +
                                                                    std::to_string(resource));
        const auto* data = reinterpret_cast<const std::uint8_t*>(e->data.data());
        // The bytes are parsed while image is still alive; the returned library holds its own
        // strings.
        return parseTypeLibrary(std::span<const std::uint8_t>(data, e->data.size()));
    } catch (const kvo::res::ResourceError& e) {
        throw TypeLibraryError(tl::TYPE_E_CANTLOADLIBRARY_,
                               "type library: cannot read resources of " + path.string() + ": " + e.what());
    }
}

std::wstring hexNumber(unsigned v) {
    wchar_t buf[16];
    std::swprintf(buf, 16, L"%x", v);
    return buf;
}

std::wstring versionKey(unsigned major, unsigned minor) { return hexNumber(major) + L"." + hexNumber(minor); }

const wchar_t* syskindName(SYSKIND kind) {
    switch (kind) {
    case SYS_WIN16: return L"win16";
    case SYS_WIN32: return L"win32";
    case SYS_MAC: return L"mac";
    default: return L"win64";
    }
}

// One open registry key, closed at scope end.
class Key {
public:
    Key() = default;
    ~Key() {
        if (h_) RegCloseKey(h_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Meant for a single open or create call per object: a second one would overwrite the handle,
    // and the first would never be closed.
    HKEY* out() { return &h_; }
    HKEY get() const { return h_; }

private:
    HKEY h_ = nullptr;
};

// Creates the key if needed, with any missing parents, so its callers need not create the upper
// keys first. A null valueName addresses the default value; RegisterTypeLib passes a name only for
// the Version entry.
bool setDefault(const std::wstring& path, const std::wstring& value, const wchar_t* valueName = nullptr) {
    Key k;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        k.out(), nullptr) != ERROR_SUCCESS)
        return false;
    return RegSetValueExW(k.get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Gives nullopt for a missing key, a key without a default value and a value that is not REG_SZ; a
// stored empty string comes back as an empty string.
std::optional<std::wstring> readDefault(const std::wstring& path) {
    Key k;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, k.out()) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(k.get(), nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    // Registry strings need not end in a zero. The extra zeroed character provides one for wcslen,
    // whose result then cuts off terminator and padding.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegQueryValueExW(k.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) !=
        ERROR_SUCCESS)
        return std::nullopt;
    value.resize(std::wcslen(value.c_str()));
    return value;
}

std::vector<std::wstring> subkeys(const std::wstring& path) {
    std::vector<std::wstring> out;
    Key k;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, k.out()) != ERROR_SUCCESS) return out;
    // Names are gathered before anyone acts on them, since deleting keys while enumerating by
    // index would skip some. A missing key yields the same empty list as a key without children.
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // Reset on each round because the call replaces it with the length it found. 256 holds the
        // longest key name, 255 characters, and its terminator.
        DWORD len = 256;
        if (RegEnumKeyExW(k.get(), i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        out.emplace_back(name, len);
    }
    return out;
}

DWORD valueCount(const std::wstring& path) {
    Key k;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, k.out()) != ERROR_SUCCESS) return 0;
    DWORD values = 0;
    RegQueryInfoKeyW(k.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                     nullptr, nullptr);
    return values;
}

bool keyExists(const std::wstring& path) {
    Key k;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, k.out()) == ERROR_SUCCESS;
}

bool sameText(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
    return true;
}

// The interfaces that registration lists under Interface\{IID}.
bool isAutomationInterface(TYPEKIND kind, WORD flags) {
    // A dispinterface counts whatever its flags; a plain interface needs either of the two.
    // RegisterTypeLib and UnRegisterTypeLib share the test, so removal looks at the same kinds of
    // interface that were written.
    return kind == TKIND_DISPATCH ||
           (kind == TKIND_INTERFACE && (flags & (TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDUAL)) != 0);
}

// Parses "<maj>.<min>" (hex) of a version key.
std::optional<std::pair<unsigned, unsigned>> parseVersion(const std::wstring& s) {
    unsigned major = 0, minor = 0;
    wchar_t extra = 0;
    // The third conversion is there to catch trailing text. For 1.10 scanning stops after two
    // results and gives 1 and 16, while 1.0z yields three and is rejected, as is text without a
    // dot.
    if (std::swscanf(s.c_str(), L"%x.%x%lc", &major, &minor, &extra) != 2) return std::nullopt;
    return std::make_pair(major, minor);
}

}  // namespace

TypeLibrary loadTypeLibraryFile(const std::string& path) {
    namespace fs = std::filesystem;
    // The result has three states: empty goes on to the module form below, false means a module
    // whose resource 1 is used, and true means the file is read whole.
    if (auto isLibrary = startsAsTypeLibrary(path)) {
        if (!*isLibrary) return fromModule(path, 1);
        if (auto bytes = readFile(path)) return parseTypeLibrary(*bytes);
    }
    // "module\N": resource #N of the module.
    std::size_t slash = path.find_last_of('\\');
    // Accepts one to five digits after the last backslash. For a.dll\12 the backslash is at 5 and
    // the size is 8, so 6 < 8 and 11 >= 8 hold and resource 12 is meant. Five digits also keep
    // stoul within range; the test below then drops 0 and anything above 65535.
    if (slash != std::string::npos && slash + 1 < path.size() && slash + 6 >= path.size() &&
        path.find_first_not_of("0123456789", slash + 1) == std::string::npos) {
        unsigned long n = std::stoul(path.substr(slash + 1));
        std::string module = path.substr(0, slash);
        std::error_code ec;
        if (n >= 1 && n <= 0xFFFF && fs::is_regular_file(module, ec)) return fromModule(module, static_cast<WORD>(n));
    }
    throw TypeLibraryError(tl::TYPE_E_CANTLOADLIBRARY_, "type library: cannot open " + path);
}

}  // namespace kvo::com

using kvo::com::TypeLibraryError;

extern "C" {

HRESULT LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib) {
    if (!pptlib) return E_POINTER;
    *pptlib = nullptr;
    if (!szFile || !*szFile) return E_INVALIDARG;
    std::string path = kvo::com::typeLibNarrow(szFile);
    HRESULT hr;
    try {
        hr = kvo::com::createTypeLib(kvo::com::loadTypeLibraryFile(path), pptlib);
    } catch (const TypeLibraryError& e) {
        return e.code();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr)) return hr;
    // Windows registers on a bare file name only; REGKIND_REGISTER always.
    bool bare = path.find('/') == std::string::npos;
    // REGKIND_NONE matches neither test, and LoadRegTypeLib relies on that to load without writing
    // to the registry.
    if (regkind == REGKIND_REGISTER || (regkind == REGKIND_DEFAULT && bare)) {
        std::error_code ec;
        // A relative path would mean something else to a process with another current folder, so
        // the full one is registered; if it cannot be formed, the path goes in as given.
        std::string full = std::filesystem::absolute(path, ec).string();
        std::wstring wide = kvo::com::typeLibWide(ec ? path : full);
        hr = RegisterTypeLib(*pptlib, wide.c_str(), nullptr);
        // The library itself has loaded, but a failed registration fails the call, so the
        // reference is given back and the caller sees null.
        if (FAILED(hr)) {
            (*pptlib)->Release();
            *pptlib = nullptr;
            return hr;
        }
    }
    return S_OK;
}

HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) { return LoadTypeLibEx(szFile, REGKIND_DEFAULT, pptlib); }

// Picks one version key first and then searches only that one for a path. The path is returned as
// registered, without a look at the file. On success the caller owns the string and frees it with
// SysFreeString.
HRESULT QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, BSTR* lpbstrPathName) {
    using namespace kvo::com;
    if (!lpbstrPathName) return E_INVALIDARG;
    *lpbstrPathName = nullptr;
    const std::wstring base = L"TypeLib\\" + kvo::win::guidToString(guid);
    // The exact version, else the newest minor version of the same major.
    std::optional<std::wstring> version;
    unsigned bestMinor = 0;
    for (const std::wstring& k : subkeys(base)) {
        auto v = parseVersion(k);
        // With 1.2 asked for and 1.1, 1.4 and 1.3 registered, 1.1 is too old, 1.4 is taken and 1.3
        // does not beat it. A key 1.2 would win at once, wherever it stands in the list.
        if (!v || v->first != wMaj || v->second < wMin) continue;
        if (v->second == wMin) {
            version = k;
            break;
        }
        if (!version || v->second > bestMinor) {
            version = k;
            bestMinor = v->second;
        }
    }
    if (!version) return TYPE_E_LIBNOTREGISTERED;
    // The locale asked for, then its primary language, then neutral.
    const LCID tries[] = {lcid, static_cast<LCID>(lcid & 0x3FF), 0};
    // For 0x409 the keys tried are 409, 9 and 0. Locale outranks platform: a win32 path under 409
    // is taken before a win64 path under 9.
    for (LCID l : tries) {
        for (const wchar_t* sys : {L"win64", L"win32"}) {
            auto path = readDefault(base + L"\\" + *version + L"\\" + hexNumber(l) + L"\\" + sys);
            if (!path) continue;
            *lpbstrPathName = SysAllocString(path->c_str());
            return *lpbstrPathName ? S_OK : E_OUTOFMEMORY;
        }
    }
    return TYPE_E_LIBNOTREGISTERED;
}

HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib) {
    if (!pptlib) return E_POINTER;
    *pptlib = nullptr;
    BSTR path = nullptr;
    HRESULT hr = QueryPathOfRegTypeLib(rguid, wVerMajor, wVerMinor, lcid, &path);
    if (FAILED(hr)) return hr;
    hr = LoadTypeLibEx(path, REGKIND_NONE, pptlib);
    SysFreeString(path);
    return hr;
}

HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
    using namespace kvo::com;
    if (!ptlib || !szFullPath) return E_INVALIDARG;
    TLIBATTR* attr = nullptr;
    HRESULT hr = ptlib->GetLibAttr(&attr);
    if (FAILED(hr)) return hr;
    // Copied so that the library's structure can be released at once and no later return has to do
    // it.
    const TLIBATTR a = *attr;
    ptlib->ReleaseTLibAttr(attr);
    BSTR name = nullptr, doc = nullptr;
    hr = ptlib->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    // The help string if it has text, else the name, else nothing. It must be built before the two
    // strings are freed.
    std::wstring title = doc && *doc ? doc : (name ? name : L"");
    SysFreeString(name);
    SysFreeString(doc);

    const std::wstring libid = kvo::win::guidToString(a.guid);
    const std::wstring versionPath = L"TypeLib\\" + libid + L"\\" + versionKey(a.wMajorVerNum, a.wMinorVerNum);
    // The chain stops at the first key that fails, and the Interface keys are begun only once all
    // four values are in place.
    bool ok = setDefault(versionPath, title) &&
              setDefault(versionPath + L"\\" + hexNumber(a.lcid) + L"\\" + syskindName(a.syskind), szFullPath) &&
              setDefault(versionPath + L"\\FLAGS", std::to_wstring(a.wLibFlags)) &&
              setDefault(versionPath + L"\\HELPDIR", szHelpDir ? szHelpDir : L"");
    if (!ok) return TYPE_E_REGISTRYACCESS;

    const std::wstring version = versionKey(a.wMajorVerNum, a.wMinorVerNum);
    for (UINT i = 0, n = ptlib->GetTypeInfoCount(); i < n; ++i) {
        ITypeInfo* info = nullptr;
        if (FAILED(ptlib->GetTypeInfo(i, &info))) continue;
        TYPEATTR* ta = nullptr;
        if (SUCCEEDED(info->GetTypeAttr(&ta))) {
            if (isAutomationInterface(ta->typekind, ta->wTypeFlags)) {
                BSTR iname = nullptr;
                info->GetDocumentation(MEMBERID_NIL, &iname, nullptr, nullptr, nullptr);
                const std::wstring key = L"Interface\\" + kvo::win::guidToString(ta->guid);
                // Once ok is false no further key is written, but the loop goes on and still
                // releases what it obtains.
                ok = ok && setDefault(key, iname ? iname : L"") &&
                     setDefault(key + L"\\ProxyStubClsid", kAutomationProxy) &&
                     setDefault(key + L"\\ProxyStubClsid32", kAutomationProxy) &&
                     setDefault(key + L"\\TypeLib", libid) && setDefault(key + L"\\TypeLib", version, L"Version");
                SysFreeString(iname);
            }
            info->ReleaseTypeAttr(ta);
        }
        info->Release();
    }
    return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind) {
    using namespace kvo::com;
    const std::wstring libid = kvo::win::guidToString(libID);
    const std::wstring libPath = L"TypeLib\\" + libid;
    const std::wstring versionPath = libPath + L"\\" + versionKey(wVerMajor, wVerMinor);
    const std::wstring lcidPath = versionPath + L"\\" + hexNumber(lcid);
    const std::wstring sysPath = lcidPath + L"\\" + syskindName(syskind);
    // Read before anything is deleted, because the file is needed below to find the Interface
    // keys. Without this value the call ends with the registry untouched.
    auto file = readDefault(sysPath);
    if (!file) return TYPE_E_REGISTRYACCESS;

    // The file tells which Interface keys this library wrote; keys that now
    // name another library are left alone.
    try {
        TypeLibrary lib = loadTypeLibraryFile(typeLibNarrow(*file));
        for (const TypeData& t : lib.types) {
            // The cast relies on TypeKind having the same numbers as TYPEKIND.
            if (!isAutomationInterface(static_cast<TYPEKIND>(t.kind), t.flags)) continue;
            const std::wstring key = L"Interface\\" + kvo::win::guidToString(t.guid);
            auto owner = readDefault(key + L"\\TypeLib");
            if (!owner || !sameText(*owner, libid)) continue;
            // Children first: RegDeleteKeyW refuses a key that still has subkeys.
            for (const wchar_t* sub : {L"\\ProxyStubClsid", L"\\ProxyStubClsid32", L"\\TypeLib"})
                RegDeleteKeyW(HKEY_CLASSES_ROOT, (key + sub).c_str());
            RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());  // refused while foreign subkeys remain
        }
    } catch (const TypeLibraryError&) {
        // The file is gone or unreadable: the TypeLib keys still go.
    }

    // From here the keys go from the inside out. This one decides the result: if it cannot be
    // deleted, nothing above it is touched, while failures further up do not change the S_OK.
    if (RegDeleteKeyW(HKEY_CLASSES_ROOT, sysPath.c_str()) != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
    // The locale key stays when another platform, such as win32 beside win64, is still registered
    // under it.
    if (subkeys(lcidPath).empty()) RegDeleteKeyW(HKEY_CLASSES_ROOT, lcidPath.c_str());
    // The version key goes with its last locale; FLAGS and HELPDIR belong to it.
    bool otherLocales = false;
    for (const std::wstring& k : subkeys(versionPath))
        if (!sameText(k, L"FLAGS") && !sameText(k, L"HELPDIR")) otherLocales = true;
    // FLAGS and HELPDIR may still be inside, so the version needs a tree delete where a plain one
    // would be refused.
    if (!otherLocales) RegDeleteTreeW(HKEY_CLASSES_ROOT, versionPath.c_str());
    // The LIBID key goes when nothing else (another version, a module's own
    // marks) remains under it.
    if (keyExists(libPath) && subkeys(libPath).empty() && valueCount(libPath) == 0)
        RegDeleteKeyW(HKEY_CLASSES_ROOT, libPath.c_str());
    return S_OK;
}

}  // extern "C"
