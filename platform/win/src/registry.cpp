// The file-backed registry. One in-memory tree per hive, read from its JSON
// file when the file changed on disk (inode, size, mtime) and written back
// whole after every change, or once at the end of a transaction: temporary
// file, fsync, rename, under a flock on the folder so that concurrent
// writers in several processes do not lose each other's changes.
//
// Why transactions and not write-behind at the last RegCloseKey: a
// registration closes all its keys many times over (every registrar entry
// opens and closes its own), so "no key open" comes up midway and would
// write a partial registration. A transaction spans exactly one top-level
// operation (the framework's DllRegisterServer), so the file holds either
// none or all of it, whatever kills the process.
#include "kvo/win/registry.h"

#include <dirent.h>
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
#include <optional>
#include <string>

#include "hive_format.h"
#include "kvo/win/atomic_file.h"
#include "kvo/win/codepage.h"
#include "kvo/win/settings.h"

namespace reg = kvo::win::registry;

namespace {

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

// ASCII folds by itself: names are mostly ASCII, and asking the locale for
// every character made the folding most of the cost of reading a hive.
wchar_t foldChar(wchar_t c, locale_t loc) {
    if (c < 0x80) return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    return loc ? static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), loc)) : c;
}

// ---- value encoding in the hive file ----------------------------------------------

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

// ---- writing the hive file ---------------------------------------------------------------

void writeJsonString(std::string& out, std::string_view utf8) {
    out += '"';
    for (char ch : utf8) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

void writeWideString(std::string& out, std::wstring_view text) { writeJsonString(out, kvo::win::toUtf8(text)); }

// Writes the readable form of a value's data; false (nothing written) when
// only hex keeps it exact.
bool writeReadableData(std::string& out, const reg::Value& v) {
    switch (v.type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            auto w = asWide(v.data);
            if (!w || w->empty() || w->back() != L'\0') return false;
            w->pop_back();
            if (w->find(L'\0') != std::wstring::npos) return false;
            writeWideString(out, *w);
            return true;
        }
        case REG_MULTI_SZ: {
            auto w = asWide(v.data);
            // Canonical form: each string NUL-terminated, then one more NUL.
            if (!w || w->size() < 2 || w->back() != L'\0' || (*w)[w->size() - 2] != L'\0') return false;
            std::wstring body = w->substr(0, w->size() - 1);
            if (body == std::wstring(1, L'\0')) {  // the empty list
                out += "[]";
                return true;
            }
            std::string list = "[";
            std::size_t pos = 0;
            while (pos < body.size()) {
                auto end = body.find(L'\0', pos);
                if (end == pos) return false;  // an empty string inside the list
                if (pos) list += ", ";
                writeWideString(list, std::wstring_view(body).substr(pos, end - pos));
                pos = end + 1;
            }
            out += list + "]";
            return true;
        }
        case REG_DWORD:
            if (v.data.size() != 4) return false;
            {
                std::uint32_t x;
                std::memcpy(&x, v.data.data(), 4);
                out += std::to_string(x);
            }
            return true;
        case REG_QWORD:
            if (v.data.size() != 8) return false;
            {
                std::uint64_t x;
                std::memcpy(&x, v.data.data(), 8);
                out += std::to_string(x);
            }
            return true;
        default: return false;
    }
}

void indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level), '\t'); }

void writeKey(std::string& out, const reg::Key& key, int level) {
    out += '{';
    bool first = true;
    if (!key.values.empty()) {
        out += '\n';
        indent(out, level + 1);
        out += "\"values\": [";
        for (std::size_t i = 0; i < key.values.size(); ++i) {
            const reg::Value& v = key.values[i];
            out += i ? ",\n" : "\n";
            indent(out, level + 2);
            out += "{\"name\": ";
            writeWideString(out, v.name);
            out += ", \"type\": ";
            if (const char* tn = reg::detail::typeName(v.type))
                writeJsonString(out, tn);
            else
                out += std::to_string(v.type);
            out += ", \"data\": ";
            if (!writeReadableData(out, v)) {
                out.resize(out.size() - 8);
                out += "\"hex\": \"" + toHex(v.data) + '"';
            }
            out += '}';
        }
        out += '\n';
        indent(out, level + 1);
        out += ']';
        first = false;
    }
    if (!key.subkeys.empty()) {
        out += first ? "\n" : ",\n";
        indent(out, level + 1);
        out += "\"keys\": {";
        bool firstKey = true;
        for (auto& [folded, sub] : key.subkeys) {
            out += firstKey ? "\n" : ",\n";
            firstKey = false;
            indent(out, level + 2);
            writeWideString(out, sub->name);
            out += ": ";
            writeKey(out, *sub, level + 2);
        }
        out += '\n';
        indent(out, level + 1);
        out += '}';
        first = false;
    }
    if (!first) {
        out += '\n';
        indent(out, level);
    }
    out += '}';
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
    LONG error = ERROR_SUCCESS;  // why every call on the hive fails, with `problem` saying it in words
    std::string problem;
    bool dirty = false;  // changed in the open transaction, not yet written
    FileIdentity identity;
};

struct OpenKey {
    int hive;
    std::vector<std::wstring> path;  // folded names from the hive root
    REGSAM access;
};

// Where the last RegEnumKeyEx on a handle stopped, so that enumerating a key
// continues from there instead of counting from the first subkey each time.
struct EnumCursor {
    DWORD index = 0;
    std::wstring folded;
};

class FolderLock;

struct Store {
    std::mutex lock;
    std::string dir;
    Hive hives[kHiveCount];
    std::map<std::uintptr_t, OpenKey> handles;
    std::map<std::uintptr_t, EnumCursor> cursors;
    std::uintptr_t nextHandle = 0x1000;
    // The open transaction: its depth, whether an inner one was abandoned,
    // and the folder lock it holds from its first change to its end.
    int transactionDepth = 0;
    bool transactionAbandoned = false;
    std::unique_ptr<FolderLock> transactionLock;
};

Store& store() {
    static Store* s = new Store;  // used until the very end of the process
    return *s;
}

std::string hivePath(const std::string& dir, int hive) { return dir + "/" + kHiveNames[hive] + ".json"; }

// The folder of the hives, and whether it is the fallback under /tmp that
// any user could have made first.
struct Folder {
    std::string path;
    bool shared = false;
};

Folder registryFolder() {
    if (auto dir = kvo::win::setting("KVO_REGISTRY_DIR"); dir && !dir->empty()) return {*dir};
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return {std::string(xdg) + "/kvo/registry"};
    if (const char* home = std::getenv("HOME"); home && *home) return {std::string(home) + "/.config/kvo/registry"};
    return {"/tmp/kvo-registry-" + std::to_string(::geteuid()), true};
}

// Why the folder cannot hold this user's registry, empty when it can (or
// does not exist yet and `create` is false). The shared fallback is created
// private to the user, and one that is a link, no folder, or another user's
// is refused: its hives would name the libraries CoCreateInstance loads.
std::string folderProblem(const Folder& folder, bool create) {
    struct stat st;
    if (folder.shared) {
        if (create && ::mkdir(folder.path.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot create registry folder " + folder.path + ": " + std::strerror(errno);
        if (::lstat(folder.path.c_str(), &st) != 0) {
            if (errno == ENOENT && !create) return {};
            return "cannot examine registry folder " + folder.path + ": " + std::strerror(errno);
        }
        if (S_ISLNK(st.st_mode))
            return "registry folder " + folder.path + " is a symbolic link; refused (set HOME or KVO_REGISTRY_DIR)";
        if (!S_ISDIR(st.st_mode)) return "registry folder " + folder.path + " is not a folder; refused";
        if (st.st_uid != ::geteuid())
            return "registry folder " + folder.path + " belongs to user " + std::to_string(st.st_uid) +
                   ", not to this user; refused (set HOME or KVO_REGISTRY_DIR)";
        if ((st.st_mode & 077) != 0 && ::chmod(folder.path.c_str(), 0700) != 0)
            return "cannot make registry folder " + folder.path + " private: " + std::strerror(errno);
        return {};
    }
    if (::stat(folder.path.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return "cannot examine registry folder " + folder.path + ": " + std::strerror(errno);
    }
    if (S_ISREG(st.st_mode)) return "registry folder " + folder.path + " is a file, not a folder";
    if (!S_ISDIR(st.st_mode)) return "registry folder " + folder.path + " is not a folder";
    return {};
}

void markUnusable(Hive& h, LONG error, std::string problem) {
    h.root = std::make_unique<reg::Key>();
    h.error = error;
    h.problem = std::move(problem);
}

// Reads at most kMaxHiveBytes + 1 bytes, so that a file larger than allowed
// is refused without being read whole.
std::string readHiveFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw reg::ParseError(std::string("cannot read: ") + std::strerror(errno));
    std::string bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), reg::kMaxHiveBytes + 1));
    char buf[65536];
    while (bytes.size() <= reg::kMaxHiveBytes) {
        ssize_t n = ::read(fd, buf, std::min(sizeof buf, reg::kMaxHiveBytes + 1 - bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            throw reg::ParseError(std::string("cannot read: ") + std::strerror(error));
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (bytes.size() > reg::kMaxHiveBytes)
        throw reg::ParseError("larger than " + std::to_string(reg::kMaxHiveBytes) + " bytes");
    return bytes;
}

// Brings one hive up to date with its file. Called with the store lock held.
void refresh(Store& s, int hive) {
    Folder folder = registryFolder();
    if (folder.path != s.dir) {
        for (auto& h : s.hives) h = Hive{};
        s.dir = folder.path;
    }
    Hive& h = s.hives[hive];
    std::string path = hivePath(folder.path, hive);
    FileIdentity id = identityOf(path);
    if (h.loaded && id == h.identity) return;
    if (h.dirty) return;  // the open transaction holds the folder: the file cannot have changed under it
    h = Hive{};
    h.identity = id;
    h.loaded = true;
    if (std::string problem = folderProblem(folder, false); !problem.empty()) {
        h.loaded = false;  // looked at again on the next call
        markUnusable(h, ERROR_ACCESS_DENIED, problem);
        return;
    }
    if (!id.exists) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 && errno != ENOENT) {
            h.loaded = false;
            markUnusable(h, ERROR_REGISTRY_IO_FAILED,
                         "registry file " + path + " cannot be read: " + std::strerror(errno));
            return;
        }
        h.root = std::make_unique<reg::Key>();
        return;
    }
    try {
        h.root = reg::parseHive(readHiveFile(path));
    } catch (const reg::ParseError& e) {
        // Keep the damaged file as it is: every call on this hive fails until it is repaired.
        markUnusable(h, ERROR_REGISTRY_CORRUPT, "registry file " + path + " is damaged: " + e.what());
        std::fprintf(stderr, "kvowin: %s\n", h.problem.c_str());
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
    explicit FolderLock(const Folder& folder) {
        if (!folder.shared && !makeDirectories(folder.path)) return;
        if (!folderProblem(folder, true).empty()) return;
        m_fd = ::open((folder.path + "/.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
    }
    ~FolderLock() {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool ok() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Temporaries of a writer killed between creating and renaming them. Every
// writer holds the folder lock while its temporary exists, so under the lock
// any left are stale. (".tmp." names are those of earlier versions.)
void removeStaleTemporaries(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        bool ours = false;
        for (const char* hive : kHiveNames)
            ours = ours || (name.size() > 1 && name[0] == '.' && name.substr(1).starts_with(hive));
        if (ours && (kvo::win::isAtomicTemporaryName(name) || name.find(".tmp.") != std::string_view::npos))
            ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

// Writes the hive file atomically. Called with the store and folder locks held.
LONG persist(Store& s, int hive) {
    Hive& h = s.hives[hive];
    std::string path = hivePath(s.dir, hive);
    std::string bytes = reg::serializeHive(*h.root);
    // What is written must load again.
    if (bytes.size() > reg::kMaxHiveBytes) return ERROR_CANTWRITE;
    removeStaleTemporaries(s.dir);
    if (!kvo::win::replaceFileAtomically(path, bytes).empty()) return ERROR_CANTWRITE;
    h.identity = identityOf(path);
    h.dirty = false;
    return ERROR_SUCCESS;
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
        if (s.hives[r.hive].error) {
            error = s.hives[r.hive].error;
            return;
        }
        key = findKey(s.hives[r.hive].root.get(), r.path);
        if (!key) error = ERROR_KEY_DELETED;
    }
};

// A change: the folder lock is taken and the hive re-read under it before
// the change is applied, then the hive is written. Inside a transaction the
// lock stays taken from the first change to the end of the transaction, and
// the hive is written once there.
template <class F>
LONG mutate(HKEY h, REGSAM need, F&& change) {
    Store& s = store();
    std::unique_lock guard(s.lock);
    Resolved r = resolveHandle(s, h);
    if (r.error) return r.error;
    if (need && (r.access & need) != need) return ERROR_ACCESS_DENIED;
    std::unique_ptr<FolderLock> folder;
    if (!s.transactionLock) {
        folder = std::make_unique<FolderLock>(registryFolder());
        if (!folder->ok()) {
            refresh(s, r.hive);  // says why, when the folder is refused
            return s.hives[r.hive].error ? s.hives[r.hive].error : ERROR_CANTWRITE;
        }
    }
    refresh(s, r.hive);
    Hive& hive = s.hives[r.hive];
    if (hive.error) return hive.error;
    reg::Key* key = findKey(hive.root.get(), r.path);
    if (!key) return ERROR_KEY_DELETED;
    bool changed = false;
    LONG result = change(s, r, *key, changed);
    if (!changed) return result;
    if (s.transactionDepth > 0) {
        hive.dirty = true;
        if (folder) s.transactionLock = std::move(folder);
        return result;
    }
    if (LONG e = persist(s, r.hive)) {
        hive.loaded = false;  // drop the change that could not be stored
        return e;
    }
    return result;
}

void setValue(reg::Key& key, std::wstring_view name, DWORD type, const BYTE* data, DWORD cb) {
    reg::Value* v = key.findValue(name);
    if (!v) {
        v = &key.addValue(reg::Value{std::wstring(name), type, {}});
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
    for (auto& c : out) c = foldChar(c, loc);
    return out;
}

Key* Key::findSubkey(std::wstring_view n) const {
    auto it = subkeys.find(foldName(n));
    return it == subkeys.end() ? nullptr : it->second.get();
}

namespace {

// Below this many values a scan is as fast as the index and costs no memory.
constexpr std::size_t kValueIndexFrom = 16;

bool sameFolded(std::wstring_view a, std::wstring_view foldedB) {
    if (a.size() != foldedB.size()) return false;
    locale_t loc = foldLocale();
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldChar(a[i], loc) != foldedB[i]) return false;
    }
    return true;
}

}  // namespace

void Key::indexValues() const {
    if (values.size() < kValueIndexFrom) {
        m_valueIndex.clear();
        return;
    }
    if (m_valueIndex.size() == values.size()) return;
    m_valueIndex.clear();
    for (std::size_t i = 0; i < values.size(); ++i) m_valueIndex.emplace(foldName(values[i].name), i);
}

Value* Key::findValue(std::wstring_view n) {
    indexValues();
    if (m_valueIndex.empty()) {
        // Few values: compared as they are, with no folded copy of the name
        // to allocate (the hive reader asks this for every value it reads).
        locale_t loc = foldLocale();
        for (auto& v : values) {
            if (v.name.size() != n.size()) continue;
            std::size_t i = 0;
            while (i < n.size() && foldChar(v.name[i], loc) == foldChar(n[i], loc)) ++i;
            if (i == n.size()) return &v;
        }
        return nullptr;
    }
    std::wstring folded = foldName(n);
    {
        auto it = m_valueIndex.find(folded);
        if (it == m_valueIndex.end()) return nullptr;
        // The values were changed behind the index (cleared and refilled):
        // index them again.
        if (it->second >= values.size() || !sameFolded(values[it->second].name, folded)) {
            m_valueIndex.clear();
            indexValues();
            it = m_valueIndex.find(folded);
            return it == m_valueIndex.end() ? nullptr : &values[it->second];
        }
        return &values[it->second];
    }
}

Value& Key::addValue(Value value) {
    values.push_back(std::move(value));
    if (values.size() > kValueIndexFrom && m_valueIndex.size() + 1 == values.size())
        m_valueIndex.emplace(foldName(values.back().name), values.size() - 1);
    else
        m_valueIndex.clear();  // indexed whole on the next lookup
    return values.back();
}

void Key::clearValues() {
    values.clear();
    m_valueIndex.clear();
}

bool Key::removeValue(std::wstring_view n) {
    Value* v = findValue(n);
    if (!v) return false;
    values.erase(values.begin() + (v - values.data()));
    m_valueIndex.clear();  // positions moved: indexed again on the next lookup
    return true;
}

const Value* Key::findValue(std::wstring_view n) const { return const_cast<Key*>(this)->findValue(n); }

std::string serializeHive(const Key& root) {
    std::string out = "{\n\t\"kvo-registry\": " + std::to_string(reg::detail::kFormatVersion) + ",\n\t\"root\": ";
    writeKey(out, root, 1);
    out += "\n}\n";
    return out;
}

std::wstring predefinedKeyName(HKEY key) {
    int i = hiveIndex(key);
    return i < 0 ? std::wstring() : kvo::win::fromUtf8(kHiveNames[i]);
}

std::string registryDirectory() { return registryFolder().path; }

std::string hiveFilePath(HKEY predefined) {
    int i = hiveIndex(predefined);
    return i < 0 ? std::string() : hivePath(registryDirectory(), i);
}

std::size_t openKeyCount() {
    std::lock_guard g(store().lock);
    return store().handles.size();
}

std::string hiveProblem(HKEY predefined) {
    int i = hiveIndex(predefined);
    if (i < 0) return "not a predefined key";
    Store& s = store();
    std::lock_guard g(s.lock);
    refresh(s, i);
    return s.hives[i].problem;
}

Transaction::Transaction() {
    Store& s = store();
    std::lock_guard g(s.lock);
    ++s.transactionDepth;
}

Transaction::~Transaction() {
    if (!m_ended) end(false);
}

LONG Transaction::commit() { return m_ended ? ERROR_INVALID_HANDLE : end(true); }

LONG Transaction::end(bool commit) {
    m_ended = true;
    Store& s = store();
    std::lock_guard g(s.lock);
    if (!commit) s.transactionAbandoned = true;
    if (--s.transactionDepth > 0) return ERROR_SUCCESS;
    LONG result = ERROR_SUCCESS;
    bool keep = !s.transactionAbandoned;
    for (int i = 0; i < kHiveCount; ++i) {
        Hive& h = s.hives[i];
        if (!h.dirty) continue;
        if (keep) result = persist(s, i);
        if (!keep || result != ERROR_SUCCESS) {
            h = Hive{};  // the changes go: the hive is read again from its file
            keep = false;
        }
    }
    if (!keep && result == ERROR_SUCCESS) result = ERROR_CANTWRITE;
    s.transactionAbandoned = false;
    s.transactionLock.reset();
    return result;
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
    s.cursors.erase(reinterpret_cast<std::uintptr_t>(key));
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
            base.clearValues();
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
    std::wstring name = valueName ? valueName : L"";
    return mutate(key, KEY_SET_VALUE, [&](Store&, const Resolved&, reg::Key& k, bool& changed) -> LONG {
        if (!k.removeValue(name)) return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved, LPWSTR keyClass,
                      LPDWORD cchClass, PFILETIME lastWriteTime) {
    if (reserved) return ERROR_INVALID_PARAMETER;
    Access a(key, KEY_ENUMERATE_SUB_KEYS);
    if (a.error) return a.error;
    auto& subkeys = a.key->subkeys;
    if (index >= subkeys.size()) return ERROR_NO_MORE_ITEMS;
    // Enumerations ask for 0, 1, 2, ...: continue after the subkey named
    // last time (when it is still there) instead of counting from the start.
    EnumCursor& cursor = a.s.cursors[reinterpret_cast<std::uintptr_t>(key)];
    auto it = subkeys.end();
    if (index == cursor.index + 1 && !cursor.folded.empty()) {
        auto last = subkeys.find(cursor.folded);
        if (last != subkeys.end()) it = std::next(last);
    }
    if (it == subkeys.end()) it = std::next(subkeys.begin(), index);
    cursor = EnumCursor{index, it->first};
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
