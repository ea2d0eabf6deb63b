// The registry: a file-backed store of keys and typed values.
//
// Three hives (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE),
// each one UTF-8 JSON file under the setting KVO_REGISTRY_DIR (default
// $XDG_CONFIG_HOME/kvo/registry, else ~/.config/kvo/registry, else without
// HOME a folder /tmp/kvo-registry-<uid> private to the user; one there that
// is a link, no folder or another user's is refused). Every change (or every
// transaction, see below) rewrites its hive atomically (temporary file
// created exclusively, fsync, rename) under an advisory lock on the folder, and a hive changed on disk by another process
// is read again before the next call, so a registration done by one process
// is seen by the next. Key and value names compare case-insensitively and
// keep the case they were created with. Volatile keys are stored like the
// others. Value data is kept as given: REG_SZ data are wchar_t (4 bytes per
// character here), so a string's cbData is (length + 1) * sizeof(wchar_t).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kvo/win/error.h"
#include "kvo/win/types.h"

using REGSAM = DWORD;
using LSTATUS = LONG;

// Predefined keys: the Windows values, sign-extended as on 64-bit Windows.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

// Access rights. DELETE..SYNCHRONIZE may also come from the kernel header.
#ifndef DELETE
#define DELETE 0x00010000u
#endif
#ifndef READ_CONTROL
#define READ_CONTROL 0x00020000u
#endif
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000u
#endif
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_OPTION_RESERVED 0x0u
#define REG_OPTION_NON_VOLATILE 0x0u
#define REG_OPTION_VOLATILE 0x1u
#define REG_OPTION_CREATE_LINK 0x2u
#define REG_OPTION_BACKUP_RESTORE 0x4u
#define REG_OPTION_OPEN_LINK 0x8u

#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u
#define REG_QWORD_LITTLE_ENDIAN 11u

// RegGetValue's type filter.
#define RRF_RT_REG_NONE 0x00000001u
#define RRF_RT_REG_SZ 0x00000002u
#define RRF_RT_REG_EXPAND_SZ 0x00000004u
#define RRF_RT_REG_BINARY 0x00000008u
#define RRF_RT_REG_DWORD 0x00000010u
#define RRF_RT_REG_MULTI_SZ 0x00000020u
#define RRF_RT_REG_QWORD 0x00000040u
#define RRF_RT_DWORD (RRF_RT_REG_BINARY | RRF_RT_REG_DWORD)
#define RRF_RT_QWORD (RRF_RT_REG_BINARY | RRF_RT_REG_QWORD)
#define RRF_RT_ANY 0x0000FFFFu

extern "C" {

KVO_API LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
KVO_API LSTATUS RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
KVO_API LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                REGSAM desired, LPSECURITY_ATTRIBUTES sa, PHKEY result, LPDWORD disposition);
KVO_API LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result);
KVO_API LSTATUS RegCloseKey(HKEY key);
KVO_API LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                               DWORD cbData);
KVO_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                 LPDWORD cbData);
KVO_API LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type, PVOID data,
                             LPDWORD cbData);
// The default value of a subkey (created when missing), REG_SZ only.
KVO_API LSTATUS RegSetValueW(HKEY key, LPCWSTR subKey, DWORD type, LPCWSTR data, DWORD cbData);
KVO_API LSTATUS RegQueryValueW(HKEY key, LPCWSTR subKey, LPWSTR data, PLONG cbData);
KVO_API LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
KVO_API LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM desired, DWORD reserved);
// Deletes the subkey (or, with a null subKey, the contents of key) and everything below it.
KVO_API LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);
KVO_API LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Subkeys enumerate in case-insensitive name order, values in creation order.
KVO_API LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD reserved,
                              LPWSTR keyClass, LPDWORD cchClass, PFILETIME lastWriteTime);
KVO_API LSTATUS RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD cchName);
KVO_API LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD cchValueName, LPDWORD reserved,
                              LPDWORD type, LPBYTE data, LPDWORD cbData);
KVO_API LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD cchClass, LPDWORD reserved, LPDWORD subKeys,
                                 LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                                 LPDWORD maxValueLen, LPDWORD securityDescriptor, PFILETIME lastWriteTime);
KVO_API LSTATUS RegFlushKey(HKEY key);

}  // extern "C"

#define RegOpenKeyEx RegOpenKeyExW
#define RegOpenKey RegOpenKeyW
#define RegCreateKeyEx RegCreateKeyExW
#define RegCreateKey RegCreateKeyW
#define RegSetValueEx RegSetValueExW
#define RegQueryValueEx RegQueryValueExW
#define RegGetValue RegGetValueW
#define RegSetValue RegSetValueW
#define RegQueryValue RegQueryValueW
#define RegDeleteKey RegDeleteKeyW
#define RegDeleteKeyEx RegDeleteKeyExW
#define RegDeleteTree RegDeleteTreeW
#define RegDeleteValue RegDeleteValueW
#define RegEnumKeyEx RegEnumKeyExW
#define RegEnumKey RegEnumKeyW
#define RegEnumValue RegEnumValueW
#define RegQueryInfoKey RegQueryInfoKeyW

namespace kvo::win::registry {

// One key of a hive as stored: subkeys ordered by folded name, values in
// creation order. A key with many values also keeps an index of them by
// folded name, so that neither a lookup nor the duplicate check of the hive
// reader scans its values; add and remove values through addValue and
// removeValue so that the index stays true.
struct Value {
    std::wstring name;  // as created (case kept); empty: the default value
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct KVO_API Key {
    std::wstring name;  // as created (case kept)
    std::vector<Value> values;
    std::map<std::wstring, std::unique_ptr<Key>> subkeys;  // keyed by foldName(name)

    Key* findSubkey(std::wstring_view name) const;
    Value* findValue(std::wstring_view name);
    const Value* findValue(std::wstring_view name) const;
    // Appends a value whose name no other value of the key has.
    Value& addValue(Value value);
    // Removes the value `name`; false when there is none.
    bool removeValue(std::wstring_view name);
    void clearValues();

private:
    void indexValues() const;
    mutable std::map<std::wstring, std::size_t> m_valueIndex;  // folded name -> position in values
};

// Case folding used for key and value names.
KVO_API std::wstring foldName(std::wstring_view name);

// A hive file is not what the registry writes.
class KVO_API ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Limits that a hive file is checked against.
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxValueNameLength = 16383;
inline constexpr std::size_t kMaxKeyDepth = 512;
// A hive file beyond this size is refused, as the key-tree files are, and a
// change that would make its hive larger is refused too.
inline constexpr std::size_t kMaxHiveBytes = 16u << 20;

// Reads a hive file's bytes into its root key; throws ParseError on anything
// that is not a well-formed hive (bad JSON, wrong shapes, bad hex, names too
// long, nesting too deep, duplicate names, more than kMaxHiveBytes). Never
// crashes on any input; time and memory are linear in its size.
KVO_API std::unique_ptr<Key> parseHive(std::string_view bytes);
// The bytes parseHive reads back into an equal tree.
KVO_API std::string serializeHive(const Key& root);

// Name of a predefined key ("HKEY_CLASSES_ROOT"), empty for any other handle.
KVO_API std::wstring predefinedKeyName(HKEY key);
// Folder of the hive files for the current settings.
KVO_API std::string registryDirectory();
// Path of a predefined key's hive file.
KVO_API std::string hiveFilePath(HKEY predefined);
// Number of open (not yet closed) key handles, for leak checks.
KVO_API std::size_t openKeyCount();
// Why a predefined key's hive cannot be used (damaged, unreadable, too
// large, its folder refused), in words with the path; empty when it can.
KVO_API std::string hiveProblem(HKEY predefined);

// Groups the changes made while it lives (by any thread of the process) into
// one write per changed hive at commit: a registration makes dozens of
// changes, and writing the whole hive with its flushes for each made it slow.
// The folder lock is held from the first change to the end, so other
// processes' writers wait and never interleave. Durability is kept: each
// hive is replaced atomically at commit, so a process killed before or
// during the commit leaves the hive as it was before the transaction, never
// part of it. A transaction destroyed without commit, or one with an inner
// transaction abandoned, drops all its changes. Transactions nest; only the
// outermost one writes. Answers ERROR_SUCCESS or the error of the write.
class KVO_API Transaction {
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    LONG commit();

private:
    LONG end(bool commit);
    bool m_ended = false;
};

}  // namespace kvo::win::registry
