// The file-backed registry. One in-memory tree per hive, read from its JSON
// file when the file changed on disk (inode, size, mtime) and written back
// whole after every change: temporary file, fsync, rename, under a flock on
// the folder so that concurrent writers in several processes do not lose
// each other's changes.
#include "kvo/win/registry.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "kvo/win/codepage.h"
#include "kvo/win/settings.h"

namespace reg = kvo::win::registry;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kFormatVersion = 1;
constexpr int kHiveCount = 4;
const char* const kHiveNames[kHiveCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                            "HKEY_USERS"};

int hiveIndex(HKEY key) {
    if (key == HKEY_CLASSES_ROOT) return 0;
    if (key == HKEY_CURRENT_USER) return 1;
    if (key == HKEY_LOCAL_MACHINE) return 2;
    if (key == HKEY_USERS) return 3;
    return -1;
}

// ---- names ------------------------------------------------------------------

locale_t foldLocale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l;
    }();
    return loc;
}

// ---- value encoding in the hive file ----------------------------------------------

struct TypeName {
    DWORD type;
    const char* name;
};
const TypeName kTypeNames[] = {{REG_NONE, "REG_NONE"},       {REG_SZ, "REG_SZ"},
                               {REG_EXPAND_SZ, "REG_EXPAND_SZ"}, {REG_BINARY, "REG_BINARY"},
                               {REG_DWORD, "REG_DWORD"},     {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
                               {REG_LINK, "REG_LINK"},       {REG_MULTI_SZ, "REG_MULTI_SZ"},
                               {REG_QWORD, "REG_QWORD"}};

const char* typeName(DWORD type) {
    for (auto& t : kTypeNames)
        if (t.type == type) return t.name;
    return nullptr;
}

std::optional<DWORD> typeFromName(const std::string& name) {
    for (auto& t : kTypeNames)
        if (name == t.name) return t.type;
    return std::nullopt;
}

bool validScalar(wchar_t c) {
    auto u = static_cast<std::uint32_t>(c);
    return u < 0x110000 && (u < 0xD800 || u > 0xDFFF);
}

// The wchar_t units of value data, if the size is a whole number of them.
std::optional<std::wstring> asWide(const std::vector<BYTE>& data) {
    if (data.size() % sizeof(wchar_t) != 0) return std::nullopt;
    std::wstring w(data.size() / sizeof(wchar_t), L'\0');
    if (!data.empty()) std::memcpy(w.data(), data.data(), data.size());
    for (wchar_t c : w)
        if (!validScalar(c)) return std::nullopt;
    return w;
}

std::vector<BYTE> fromWide(const std::wstring& w) {
    std::vector<BYTE> d(w.size() * sizeof(wchar_t));
    if (!w.empty()) std::memcpy(d.data(), w.data(), d.size());
    return d;
}

std::string toHex(const std::vector<BYTE>& data) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(data.size() * 2);
    for (BYTE b : data) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<BYTE> fromHex(const std::string& s) {
    if (s.size() % 2) throw reg::ParseError("hex data of odd length");
    std::vector<BYTE> d(s.size() / 2);
    for (std::size_t i = 0; i < d.size(); ++i) {
        int hi = hexDigit(s[2 * i]), lo = hexDigit(s[2 * i + 1]);
        if (hi < 0 || lo < 0) throw reg::ParseError("bad hex digit");
        d[i] = static_cast<BYTE>(hi << 4 | lo);
    }
    return d;
}

// Readable form of a value's data, or null when only hex keeps it exact.
Json readableData(const reg::Value& v) {
    switch (v.type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            auto w = asWide(v.data);
            if (!w || w->empty() || w->back() != L'\0') return nullptr;
            w->pop_back();
            if (w->find(L'\0') != std::wstring::npos) return nullptr;
            return kvo::win::toUtf8(*w);
        }
        case REG_MULTI_SZ: {
            auto w = asWide(v.data);
            // Canonical form: each string NUL-terminated, then one more NUL.
            if (!w || w->size() < 2 || w->back() != L'\0' || (*w)[w->size() - 2] != L'\0') return nullptr;
            Json list = Json::array();
            std::wstring body = w->substr(0, w->size() - 1);
            std::size_t pos = 0;
            if (body == std::wstring(1, L'\0')) return list;  // the empty list
            while (pos < body.size()) {
                auto end = body.find(L'\0', pos);
                if (end == pos) return nullptr;  // an empty string inside the list
                list.push_back(kvo::win::toUtf8(body.substr(pos, end - pos)));
                pos = end + 1;
            }
            return list;
        }
        case REG_DWORD:
            if (v.data.size() == 4) {
                std::uint32_t x;
                std::memcpy(&x, v.data.data(), 4);
                return x;
            }
            return nullptr;
        case REG_QWORD:
            if (v.data.size() == 8) {
                std::uint64_t x;
                std::memcpy(&x, v.data.data(), 8);
                return x;
            }
            return nullptr;
        default: return nullptr;
    }
}

std::vector<BYTE> dataFromReadable(DWORD type, const Json& j) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            if (!j.is_string()) throw reg::ParseError("string data expected");
            std::wstring w = kvo::win::fromUtf8(j.get_ref<const std::string&>());
            if (w.find(L'\0') != std::wstring::npos) throw reg::ParseError("NUL inside string data");
            w.push_back(L'\0');
            return fromWide(w);
        }
        case REG_MULTI_SZ: {
            if (!j.is_array()) throw reg::ParseError("string list expected");
            std::wstring w;
            for (auto& s : j) {
                if (!s.is_string()) throw reg::ParseError("string list expected");
                std::wstring item = kvo::win::fromUtf8(s.get_ref<const std::string&>());
                if (item.empty() || item.find(L'\0') != std::wstring::npos)
                    throw reg::ParseError("empty or NUL-containing string in list");
                w += item;
                w.push_back(L'\0');
            }
            if (w.empty()) w.push_back(L'\0');
            w.push_back(L'\0');
            return fromWide(w);
        }
        case REG_DWORD: {
            if (!j.is_number_unsigned() || j.get<std::uint64_t>() > 0xFFFFFFFFull)
                throw reg::ParseError("REG_DWORD data out of range");
            auto x = static_cast<std::uint32_t>(j.get<std::uint64_t>());
            std::vector<BYTE> d(4);
            std::memcpy(d.data(), &x, 4);
            return d;
        }
        case REG_QWORD: {
            if (!j.is_number_unsigned()) throw reg::ParseError("REG_QWORD data out of range");
            auto x = j.get<std::uint64_t>();
            std::vector<BYTE> d(8);
            std::memcpy(d.data(), &x, 8);
            return d;
        }
        default: throw reg::ParseError("this value type is stored as hex");
    }
}

Json keyToJson(const reg::Key& key) {
    Json j = Json::object();
    if (!key.values.empty()) {
        Json values = Json::array();
        for (auto& v : key.values) {
            Json jv = Json::object();
            jv["name"] = kvo::win::toUtf8(v.name);
            if (const char* tn = typeName(v.type))
                jv["type"] = tn;
            else
                jv["type"] = v.type;
            Json readable = readableData(v);
            if (!readable.is_null())
                jv["data"] = std::move(readable);
            else
                jv["hex"] = toHex(v.data);
            values.push_back(std::move(jv));
        }
        j["values"] = std::move(values);
    }
    if (!key.subkeys.empty()) {
        Json keys = Json::object();
        for (auto& [folded, sub] : key.subkeys) keys[kvo::win::toUtf8(sub->name)] = keyToJson(*sub);
        j["keys"] = std::move(keys);
    }
    return j;
}

void checkKeyName(const std::wstring& name) {
    if (name.empty() || name.size() > reg::kMaxKeyNameLength || name.find(L'\\') != std::wstring::npos ||
        name.find(L'\0') != std::wstring::npos)
        throw reg::ParseError("bad key name");
}

void jsonToKey(const Json& j, reg::Key& key, std::size_t depth) {
    if (depth > reg::kMaxKeyDepth) throw reg::ParseError("keys nested too deep");
    if (!j.is_object()) throw reg::ParseError("key object expected");
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "values") {
            if (!it->is_array()) throw reg::ParseError("values must be an array");
            for (auto& jv : *it) {
                if (!jv.is_object()) throw reg::ParseError("value object expected");
                reg::Value v;
                bool haveName = false, haveType = false, haveData = false;
                for (auto f = jv.begin(); f != jv.end(); ++f) {
                    if (f.key() == "name") {
                        if (!f->is_string()) throw reg::ParseError("value name must be a string");
                        v.name = kvo::win::fromUtf8(f->get_ref<const std::string&>());
                        haveName = true;
                    } else if (f.key() == "type") {
                        if (f->is_string()) {
                            auto t = typeFromName(f->get_ref<const std::string&>());
                            if (!t) throw reg::ParseError("unknown value type");
                            v.type = *t;
                        } else if (f->is_number_unsigned() && f->get<std::uint64_t>() <= 0xFFFFFFFFull) {
                            v.type = static_cast<DWORD>(f->get<std::uint64_t>());
                        } else {
                            throw reg::ParseError("bad value type");
                        }
                        haveType = true;
                    } else if (f.key() != "data" && f.key() != "hex") {
                        throw reg::ParseError("unknown member in value: " + f.key());
                    }
                }
                if (!haveName || !haveType) throw reg::ParseError("value without name or type");
                if (v.name.size() > reg::kMaxValueNameLength || v.name.find(L'\0') != std::wstring::npos)
                    throw reg::ParseError("bad value name");
                auto data = jv.find("data");
                auto hex = jv.find("hex");
                if ((data != jv.end()) == (hex != jv.end())) throw reg::ParseError("value needs one of data or hex");
                if (hex != jv.end()) {
                    if (!hex->is_string()) throw reg::ParseError("hex must be a string");
                    v.data = fromHex(hex->get_ref<const std::string&>());
                } else {
                    v.data = dataFromReadable(v.type, *data);
                }
                haveData = true;
                (void)haveData;
                if (key.findValue(v.name)) throw reg::ParseError("duplicate value name");
                key.values.push_back(std::move(v));
            }
        } else if (it.key() == "keys") {
            if (!it->is_object()) throw reg::ParseError("keys must be an object");
            for (auto k = it->begin(); k != it->end(); ++k) {
                std::wstring name = kvo::win::fromUtf8(k.key());
                checkKeyName(name);
                std::wstring folded = reg::foldName(name);
                if (key.subkeys.count(folded)) throw reg::ParseError("duplicate key name");
                auto sub = std::make_unique<reg::Key>();
                sub->name = name;
                jsonToKey(*k, *sub, depth + 1);
                key.subkeys.emplace(std::move(folded), std::move(sub));
            }
        } else {
            throw reg::ParseError("unknown member in key: " + it.key());
        }
    }
}

// Nesting depth of JSON text, so that deep input is refused before the
// recursive parser and tree builder see it.
std::size_t jsonNesting(std::string_view s) {
    std::size_t depth = 0, maxDepth = 0;
    bool inString = false, escape = false;
    for (char c : s) {
        if (inString) {
            if (escape)
                escape = false;
            else if (c == '\\')
                escape = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            maxDepth = std::max(maxDepth, ++depth);
        else if ((c == '}' || c == ']') && depth > 0)
            --depth;
    }
    return maxDepth;
}

// ---- the store ---------------------------------------------------------------------------

struct FileIdentity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const std::string& path) {
    struct stat st;
    FileIdentity id;
    if (::stat(path.c_str(), &st) != 0) return id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return id;
}

struct Hive {
    std::unique_ptr<reg::Key> root;
    bool loaded = false;
    bool corrupt = false;
    FileIdentity identity;
};

struct OpenKey {
    int hive;
    std::vector<std::wstring> path;  // folded names from the hive root
    REGSAM access;
};

struct Store {
    std::mutex lock;
    std::string dir;
    Hive hives[kHiveCount];
    std::map<std::uintptr_t, OpenKey> handles;
    std::uintptr_t nextHandle = 0x1000;
};

Store& store() {
    static Store* s = new Store;  // used until the very end of the process
    return *s;
}

std::string hivePath(const std::string& dir, int hive) { return dir + "/" + kHiveNames[hive] + ".json"; }

// Brings one hive up to date with its file. Called with the store lock held.
void refresh(Store& s, int hive) {
    std::string dir = reg::registryDirectory();
    if (dir != s.dir) {
        for (auto& h : s.hives) h = Hive{};
        s.dir = dir;
    }
    Hive& h = s.hives[hive];
    std::string path = hivePath(dir, hive);
    FileIdentity id = identityOf(path);
    if (h.loaded && id == h.identity) return;
    h = Hive{};
    h.identity = id;
    h.loaded = true;
    if (!id.exists) {
        h.root = std::make_unique<reg::Key>();
        return;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes;
    if (f) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
    }
    try {
        if (!f) throw reg::ParseError(std::string("cannot read: ") + std::strerror(errno));
        h.root = reg::parseHive(bytes);
    } catch (const reg::ParseError& e) {
        // Keep the damaged file as it is: every call on this hive fails until it is repaired.
        std::fprintf(stderr, "kvowin: registry file %s is damaged: %s\n", path.c_str(), e.what());
        h.root = std::make_unique<reg::Key>();
        h.corrupt = true;
    }
}

bool makeDirectories(const std::string& dir) {
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        partial = dir.substr(0, pos);
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The folder lock that serializes writers across processes.
class FolderLock {
public:
    explicit FolderLock(const std::string& dir) {
        if (!makeDirectories(dir)) return;
        m_fd = ::open((dir + "/.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
    }
    ~FolderLock() {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::atomic<unsigned> g_tempCounter{0};

// Writes the hive file atomically. Called with the store and folder locks held.
bool persist(Store& s, int hive) {
    Hive& h = s.hives[hive];
    std::string path = hivePath(s.dir, hive);
    std::string tmp = s.dir + "/." + kHiveNames[hive] + ".tmp." + std::to_string(::getpid()) + "." +
                      std::to_string(g_tempCounter++);
    std::string bytes = reg::serializeHive(*h.root);
    int fd = ::open(tmp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    int dfd = ::open(s.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    h.identity = identityOf(path);
    return true;
}

struct Resolved {
    LONG error = ERROR_SUCCESS;
    int hive = -1;
    std::vector<std::wstring> path;
    REGSAM access = 0;
};

Resolved resolveHandle(Store& s, HKEY key) {
    Resolved r;
    int hive = hiveIndex(key);
    if (hive >= 0) {
        r.hive = hive;
        r.access = KEY_ALL_ACCESS;
        return r;
    }
    auto it = s.handles.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == s.handles.end()) {
        r.error = ERROR_INVALID_HANDLE;
        return r;
    }
    r.hive = it->second.hive;
    r.path = it->second.path;
    r.access = it->second.access;
    return r;
}

reg::Key* findKey(reg::Key* root, const std::vector<std::wstring>& path) {
    reg::Key* k = root;
    for (auto& folded : path) {
        auto it = k->subkeys.find(folded);
        if (it == k->subkeys.end()) return nullptr;
        k = it->second.get();
    }
    return k;
}

// Splits a subkey path into its names. A trailing backslash is ignored; a
// leading one or an empty name inside is a bad path.
LONG splitPath(LPCWSTR subKey, std::vector<std::wstring>& names) {
    names.clear();
    if (!subKey || !*subKey) return ERROR_SUCCESS;
    std::wstring_view p(subKey);
    if (p.front() == L'\\') return ERROR_BAD_PATHNAME;
    if (p.back() == L'\\') p.remove_suffix(1);
    std::size_t pos = 0;
    while (pos <= p.size()) {
        auto end = p.find(L'\\', pos);
        if (end == std::wstring_view::npos) end = p.size();
        if (end == pos) return ERROR_BAD_PATHNAME;
        if (end - pos > reg::kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
        names.emplace_back(p.substr(pos, end - pos));
        pos = end + 1;
    }
    if (names.size() > reg::kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

REGSAM normalizeAccess(REGSAM sam) {
    sam &= ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    if (sam & 0x02000000u) sam |= KEY_ALL_ACCESS;  // MAXIMUM_ALLOWED
    if (sam & 0x80000000u) sam |= KEY_READ;         // GENERIC_READ
    if (sam & 0x40000000u) sam |= KEY_WRITE;        // GENERIC_WRITE
    if (sam & 0x10000000u) sam |= KEY_ALL_ACCESS;   // GENERIC_ALL
    return sam;
}

HKEY newHandle(Store& s, int hive, std::vector<std::wstring> path, REGSAM access) {
    std::uintptr_t h = s.nextHandle;
    s.nextHandle += 4;
    s.handles[h] = OpenKey{hive, std::move(path), access};
    return reinterpret_cast<HKEY>(h);
}

// Common start of every call: lock, resolve, bring the hive up to date and
// find the key the handle names.
struct Access {
    std::unique_lock<std::mutex> guard;
    Store& s;
    Resolved r;
    reg::Key* key = nullptr;
    LONG error = ERROR_SUCCESS;

    Access(HKEY h, REGSAM need) : guard(store().lock), s(store()) {
        r = resolveHandle(s, h);
        if (r.error) {
            error = r.error;
            return;
        }
        if (need && (r.access & need) != need) {
            error = ERROR_ACCESS_DENIED;
            return;
        }
        refresh(s, r.hive);
        if (s.hives[r.hive].corrupt) {
            error = ERROR_REGISTRY_CORRUPT;
            return;
        }
        key = findKey(s.hives[r.hive].root.get(), r.path);
        if (!key) error = ERROR_KEY_DELETED;
    }
};

// A change: the folder lock is taken and the hive re-read under it before
// the change is applied, then the hive is written.
template <class F>
LONG mutate(HKEY h, REGSAM need, F&& change) {
    Store& s = store();
    std::unique_lock guard(s.lock);
    Resolved r = resolveHandle(s, h);
    if (r.error) return r.error;
    if (need && (r.access & need) != need) return ERROR_ACCESS_DENIED;
    std::string dir = reg::registryDirectory();
    FolderLock folder(dir);
    if (!folder.ok()) return ERROR_CANTWRITE;
    refresh(s, r.hive);
    Hive& hive = s.hives[r.hive];
    if (hive.corrupt) return ERROR_REGISTRY_CORRUPT;
    reg::Key* key = findKey(hive.root.get(), r.path);
    if (!key) return ERROR_KEY_DELETED;
    bool changed = false;
    LONG result = change(s, r, *key, changed);
    if (changed && !persist(s, r.hive)) {
        hive.loaded = false;  // drop the change that could not be stored
        return ERROR_CANTWRITE;
    }
    return result;
}

void setValue(reg::Key& key, std::wstring_view name, DWORD type, const BYTE* data, DWORD cb) {
    reg::Value* v = key.findValue(name);
    if (!v) {
        key.values.push_back(reg::Value{std::wstring(name), type, {}});
        v = &key.values.back();
    }
    v->type = type;
    v->data.assign(data, data + cb);
}

LONG copyName(const std::wstring& name, LPWSTR out, LPDWORD cch) {
    if (!out || !cch) return ERROR_INVALID_PARAMETER;
    if (*cch <= name.size()) return ERROR_MORE_DATA;
    std::wmemcpy(out, name.data(), name.size());
    out[name.size()] = 0;
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Copies value data with RegQueryValueEx's rules.
LONG copyData(const reg::Value& v, LPDWORD type, LPBYTE data, LPDWORD cb) {
    if (data && !cb) return ERROR_INVALID_PARAMETER;
    if (type) *type = v.type;
    auto size = static_cast<DWORD>(v.data.size());
    if (!data) {
        if (cb) *cb = size;
        return ERROR_SUCCESS;
    }
    if (*cb < size) {
        *cb = size;
        return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(data, v.data.data(), size);
    *cb = size;
    return ERROR_SUCCESS;
}

}  // namespace

// ---- tree and file form ----------------------------------------------------------------

namespace kvo::win::registry {

std::wstring foldName(std::wstring_view name) {
    std::wstring out(name);
    locale_t loc = foldLocale();
    for (auto& c : out) {
        if (loc)
            c = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), loc));
        else if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return out;
}

Key* Key::findSubkey(std::wstring_view n) const {
    auto it = subkeys.find(foldName(n));
    return it == subkeys.end() ? nullptr : it->second.get();
}

Value* Key::findValue(std::wstring_view n) {
    std::wstring folded = foldName(n);
    for (auto& v : values)
        if (foldName(v.name) == folded) return &v;
    return nullptr;
}

const Value* Key::findValue(std::wstring_view n) const { return const_cast<Key*>(this)->findValue(n); }

std::unique_ptr<Key> parseHive(std::string_view bytes) {
    if (jsonNesting(bytes) > 2 * kMaxKeyDepth + 8) throw ParseError("hive nested too deep");
    Json doc;
    try {
        doc = Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::exception& e) {
        throw ParseError(std::string("not JSON: ") + e.what());
    }
    if (!doc.is_object()) throw ParseError("hive must be an object");
    auto version = doc.find("kvo-registry");
    if (version == doc.end() || !version->is_number_integer() || version->get<std::int64_t>() != kFormatVersion)
        throw ParseError("not a registry hive of a known version");
    auto root = doc.find("root");
    if (root == doc.end()) throw ParseError("hive without root");
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "kvo-registry" && it.key() != "root" && it.key() != "hive")
            throw ParseError("unknown member in hive: " + it.key());
    auto key = std::make_unique<Key>();
    try {
        jsonToKey(*root, *key, 0);
    } catch (const Json::exception& e) {
        throw ParseError(std::string("bad hive: ") + e.what());
    }
    return key;
}

std::string serializeHive(const Key& root) {
    Json doc = Json::object();
    doc["kvo-registry"] = kFormatVersion;
    doc["root"] = keyToJson(root);
    return doc.dump(1, '\t') + "\n";
}

std::wstring predefinedKeyName(HKEY key) {
    int i = hiveIndex(key);
    return i < 0 ? std::wstring() : kvo::win::fromUtf8(kHiveNames[i]);
}

std::string registryDirectory() {
    if (auto dir = kvo::win::setting("KVO_REGISTRY_DIR"); dir && !dir->empty()) return *dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return std::string(xdg) + "/kvo/registry";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config/kvo/registry";
    return "/tmp/kvo-registry-" + std::to_string(::getuid());
}

std::string hiveFilePath(HKEY predefined) {
    int i = hiveIndex(predefined);
    return i < 0 ? std::string() : hivePath(registryDirectory(), i);
}

std::size_t openKeyCount() {
    std::lock_guard g(store().lock);
    return store().handles.size();
}

}  // namespace kvo::win::registry

// ---- the API -------------------------------------------------------------------------------

extern "C" {

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::wstring> names;
    if (LONG e = splitPath(subKey, names)) return e;
    Access a(key, 0);
    if (a.error) return a.error;
    std::vector<std::wstring> path = a.r.path;
    reg::Key* k = a.key;
    for (auto& n : names) {
        std::wstring folded = reg::foldName(n);
        auto it = k->subkeys.find(folded);
        if (it == k->subkeys.end()) return ERROR_FILE_NOT_FOUND;
        k = it->second.get();
        path.push_back(std::move(folded));
    }
    *result = newHandle(a.s, a.r.hive, std::move(path), normalizeAccess(desired));
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
    return RegOpenKeyExW(key, subKey, 0, KEY_ALL_ACCESS, result);
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD options, REGSAM desired,
                        LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (options & REG_OPTION_CREATE_LINK) return ERROR_INVALID_PARAMETER;
    std::vector<std::wstring> names;
    if (LONG e = splitPath(subKey, names)) return e;
    // Opening an existing key needs no write; find out first without the folder lock.
    {
        Access a(key, 0);
        if (a.error) return a.error;
        std::vector<std::wstring> path = a.r.path;
        reg::Key* k = a.key;
        for (auto& n : names) {
            std::wstring folded = reg::foldName(n);
            auto it = k->subkeys.find(folded);
            if (it == k->subkeys.end()) {
                k = nullptr;
                break;
            }
            k = it->second.get();
            path.push_back(std::move(folded));
        }
        if (k) {
            if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
            *result = newHandle(a.s, a.r.hive, std::move(path), normalizeAccess(desired));
            return ERROR_SUCCESS;
        }
    }
    DWORD disp = REG_OPENED_EXISTING_KEY;
    LONG e = mutate(key, KEY_CREATE_SUB_KEY, [&](Store& s, const Resolved& r, reg::Key& base, bool& changed) {
        std::vector<std::wstring> path = r.path;
        reg::Key* k = &base;
        for (auto& n : names) {
            std::wstring folded = reg::foldName(n);
            auto it = k->subkeys.find(folded);
            if (it == k->subkeys.end()) {
                auto sub = std::make_unique<reg::Key>();
                sub->name = n;
                it = k->subkeys.emplace(folded, std::move(sub)).first;
                changed = true;
                disp = REG_CREATED_NEW_KEY;
            }
            k = it->second.get();
            path.push_back(std::move(folded));
        }
        *result = newHandle(s, r.hive, std::move(path), normalizeAccess(desired));
        return LONG(ERROR_SUCCESS);
    });
    if (e == ERROR_SUCCESS) {
        if (disposition) *disposition = disp;
    } else if (*result) {
        RegCloseKey(*result);
        *result = nullptr;
    }
    return e;
}

LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
    return RegCreateKeyExW(key, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, result, nullptr);
}

LSTATUS RegCloseKey(HKEY key) {
    if (hiveIndex(key) >= 0) return ERROR_SUCCESS;
    Store& s = store();
    std::lock_guard g(s.lock);
    return s.handles.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD cbData) {
    if (!data && cbData) return ERROR_NOACCESS;
    std::wstring name = valueName ? valueName : L"";
    if (name.size() > reg::kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
    return mutate(key, KEY_SET_VALUE, [&](Store&, const Resolved&, reg::Key& k, bool& changed) {
        setValue(k, name, type, data, cbData);
        changed = true;
        return LONG(ERROR_SUCCESS);
    });
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData) {
    if (reserved || (data && !cbData)) return ERROR_INVALID_PARAMETER;
    Access a(key, KEY_QUERY_VALUE);
    if (a.error) return a.error;
    const reg::Value* v = a.key->findValue(valueName ? valueName : L"");
    if (!v) return ERROR_FILE_NOT_FOUND;
    return copyData(*v, type, data, cbData);
}

LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type, PVOID data,
                     LPDWORD cbData) {
    if ((data && !cbData) || (flags & RRF_RT_ANY) == 0) return ERROR_INVALID_PARAMETER;
    HKEY k = key;
    bool opened = false;
    if (subKey && *subKey) {
        if (LONG e = RegOpenKeyExW(key, subKey, 0, KEY_QUERY_VALUE, &k)) return e;
        opened = true;
    }
    LONG result;
    {
        Access a(k, KEY_QUERY_VALUE);
        const reg::Value* v = a.error ? nullptr : a.key->findValue(valueName ? valueName : L"");
        if (a.error) {
            result = a.error;
        } else if (!v) {
            result = ERROR_FILE_NOT_FOUND;
        } else {
            static const DWORD kAllowed[] = {RRF_RT_REG_NONE,   RRF_RT_REG_SZ,    RRF_RT_REG_EXPAND_SZ,
                                             RRF_RT_REG_BINARY, RRF_RT_REG_DWORD, 0,
                                             0,                 RRF_RT_REG_MULTI_SZ};
            DWORD bit = v->type < 8 ? kAllowed[v->type] : v->type == REG_QWORD ? RRF_RT_REG_QWORD : 0;
            if (!(flags & bit)) {
                result = ERROR_UNSUPPORTED_TYPE;
            } else {
                reg::Value copy = *v;
                // String data come back NUL-terminated even when stored without.
                bool isString = copy.type == REG_SZ || copy.type == REG_EXPAND_SZ || copy.type == REG_MULTI_SZ;
                if (isString) {
                    wchar_t last = 1;
                    if (copy.data.size() >= sizeof(wchar_t))
                        std::memcpy(&last, copy.data.data() + copy.data.size() - sizeof(wchar_t), sizeof(wchar_t));
                    if (copy.data.size() % sizeof(wchar_t) || last != 0) {
                        copy.data.resize(copy.data.size() - copy.data.size() % sizeof(wchar_t) + sizeof(wchar_t), 0);
                    }
                }
                result = copyData(copy, type, static_cast<LPBYTE>(data), cbData);
            }
        }
    }
    if (opened) RegCloseKey(k);
    return result;
}

LSTATUS RegSetValueW(HKEY key, LPCWSTR subKey, DWORD type, LPCWSTR data, DWORD) {
    if (type != REG_SZ || !data) return ERROR_INVALID_PARAMETER;
    HKEY k = key;
    bool opened = false;
    if (subKey && *subKey) {
        if (LONG e = RegCreateKeyExW(key, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr)) return e;
        opened = true;
    }
    LONG e = RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                            static_cast<DWORD>((std::wcslen(data) + 1) * sizeof(wchar_t)));
    if (opened) RegCloseKey(k);
    return e;
}

LSTATUS RegQueryValueW(HKEY key, LPCWSTR subKey, LPWSTR data, PLONG cbData) {
    HKEY k = key;
    bool opened = false;
    if (subKey && *subKey) {
        if (LONG e = RegOpenKeyExW(key, subKey, 0, KEY_QUERY_VALUE, &k)) return e;
        opened = true;
    }
    DWORD cb = cbData ? static_cast<DWORD>(*cbData) : 0;
    DWORD type = 0;
    LONG e = RegQueryValueExW(k, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(data), cbData ? &cb : nullptr);
    if (e == ERROR_FILE_NOT_FOUND) {
        // A key without a default value answers an empty string.
        cb = sizeof(wchar_t);
        e = ERROR_SUCCESS;
        if (data) {
            if (cbData && *cbData >= static_cast<LONG>(sizeof(wchar_t)))
                data[0] = 0;
            else
                e = ERROR_MORE_DATA;
        }
    } else if (e == ERROR_SUCCESS && type != REG_SZ) {
        e = ERROR_INVALID_DATA;
    }
    if (cbData) *cbData = static_cast<LONG>(cb);
    if (opened) RegCloseKey(k);
    return e;
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    if (!subKey) return ERROR_INVALID_PARAMETER;
    std::vector<std::wstring> names;
    if (LONG e = splitPath(subKey, names)) return e;
    if (names.empty()) {
        // Deleting the key the handle itself names.
        if (hiveIndex(key) >= 0) return ERROR_ACCESS_DENIED;
    }
    return mutate(key, 0, [&](Store&, const Resolved& r, reg::Key& base, bool& changed) -> LONG {
        std::vector<std::wstring> path = r.path;
        for (auto& n : names) path.push_back(reg::foldName(n));
        if (path.empty()) return ERROR_ACCESS_DENIED;
        reg::Key* root = store().hives[r.hive].root.get();
        std::vector<std::wstring> parentPath(path.begin(), path.end() - 1);
        reg::Key* parent = findKey(root, parentPath);
        (void)base;
        if (!parent) return ERROR_FILE_NOT_FOUND;
        auto it = parent->subkeys.find(path.back());
        if (it == parent->subkeys.end()) return ERROR_FILE_NOT_FOUND;
        if (!it->second->subkeys.empty()) return ERROR_ACCESS_DENIED;  // as Windows: no deleting a key with subkeys
        parent->subkeys.erase(it);
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM, DWORD) { return RegDeleteKeyW(key, subKey); }

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
    std::vector<std::wstring> names;
    if (LONG e = splitPath(subKey, names)) return e;
    return mutate(key, 0, [&](Store&, const Resolved&, reg::Key& base, bool& changed) -> LONG {
        if (names.empty()) {
            changed = !base.subkeys.empty() || !base.values.empty();
            base.subkeys.clear();
            base.values.clear();
            return ERROR_SUCCESS;
        }
        reg::Key* parent = &base;
        for (std::size_t i = 0; i + 1 < names.size(); ++i) {
            parent = parent->findSubkey(names[i]);
            if (!parent) return ERROR_FILE_NOT_FOUND;
        }
        if (!parent->subkeys.erase(reg::foldName(names.back()))) return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    std::wstring folded = reg::foldName(valueName ? valueName : L"");
    return mutate(key, KEY_SET_VALUE, [&](Store&, const Resolved&, reg::Key& k, bool& changed) -> LONG {
        for (auto it = k.values.begin(); it != k.values.end(); ++it) {
            if (reg::foldName(it->name) == folded) {
                k.values.erase(it);
                changed = true;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved, LPWSTR keyClass,
                      LPDWORD cchClass, PFILETIME lastWriteTime) {
    if (reserved) return ERROR_INVALID_PARAMETER;
    Access a(key, KEY_ENUMERATE_SUB_KEYS);
    if (a.error) return a.error;
    if (index >= a.key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    auto it = a.key->subkeys.begin();
    std::advance(it, index);
    if (LONG e = copyName(it->second->name, name, cchName)) return e;
    if (keyClass && cchClass && *cchClass) keyClass[0] = 0;
    if (cchClass) *cchClass = 0;
    if (lastWriteTime) *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD cchName) {
    return RegEnumKeyExW(key, index, name, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD cchValueName, LPDWORD reserved, LPDWORD type,
                      LPBYTE data, LPDWORD cbData) {
    if (reserved) return ERROR_INVALID_PARAMETER;
    Access a(key, KEY_QUERY_VALUE);
    if (a.error) return a.error;
    if (index >= a.key->values.size()) return ERROR_NO_MORE_ITEMS;
    const reg::Value& v = a.key->values[index];
    if (LONG e = copyName(v.name, valueName, cchValueName)) return e;
    return copyData(v, type, data, cbData);
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD cchClass, LPDWORD reserved, LPDWORD subKeys,
                         LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                         LPDWORD maxValueLen, LPDWORD securityDescriptor, PFILETIME lastWriteTime) {
    if (reserved) return ERROR_INVALID_PARAMETER;
    Access a(key, KEY_QUERY_VALUE);
    if (a.error) return a.error;
    DWORD maxSub = 0, maxName = 0, maxData = 0;
    for (auto& [f, k] : a.key->subkeys) maxSub = std::max<DWORD>(maxSub, static_cast<DWORD>(k->name.size()));
    for (auto& v : a.key->values) {
        maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.size()));
        maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
    }
    if (keyClass && cchClass && *cchClass) keyClass[0] = 0;
    if (cchClass) *cchClass = 0;
    if (subKeys) *subKeys = static_cast<DWORD>(a.key->subkeys.size());
    if (maxSubKeyLen) *maxSubKeyLen = maxSub;
    if (maxClassLen) *maxClassLen = 0;
    if (values) *values = static_cast<DWORD>(a.key->values.size());
    if (maxValueNameLen) *maxValueNameLen = maxName;
    if (maxValueLen) *maxValueLen = maxData;
    if (securityDescriptor) *securityDescriptor = 0;
    if (lastWriteTime) *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LSTATUS RegFlushKey(HKEY key) {
    Access a(key, 0);
    return a.error;
}

}  // extern "C"
