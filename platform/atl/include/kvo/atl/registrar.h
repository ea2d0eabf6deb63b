// The registrar: registry scripts (the REGISTRY resources of a module).
//
// Script syntax:
//   HKCR { [ForceRemove|NoRemove|Delete] Name [= s 'text'] [{ ... }] ... }
//   inside a key: subkeys as above, and named values `val Name = s|e|d|b 'data'`.
// Tokens are separated by white space; names with spaces are quoted with
// single quotes ('' inside quotes is a quote). Value types: s = REG_SZ,
// e = REG_EXPAND_SZ, d = REG_DWORD (decimal or 0x hex), b = REG_BINARY
// (hex digit pairs). Before parsing, %NAME% is replaced from the
// replacement map (names compare case-insensitively) and %% becomes %.
//
// Register: ForceRemove deletes the key with its subtree first, then
// re-creates it; Delete removes the key with its subtree and writes nothing
// below it; other keys are created or opened and their values written.
// Unregister walks the same tree: named values are removed, then the key
// itself unless it is NoRemove or still has subkeys (someone else's, or a
// NoRemove child); Delete keys are left alone.
// Every error (syntax, unknown replacement, unknown root, registry failure)
// answers DISP_E_EXCEPTION, as the registrar of the frameworks does. A
// script is parsed completely before anything is written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kvo/win/types.h"

namespace kvo::atl {

struct RegistryValue {
    std::wstring name;  // empty: the key's default value
    DWORD type = 0;     // REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_BINARY
    std::vector<BYTE> data;
};

struct RegistryKey {
    enum class Flag { None, ForceRemove, NoRemove, Delete };
    std::wstring name;
    Flag flag = Flag::None;
    std::optional<RegistryValue> defaultValue;
    std::vector<RegistryValue> values;
    std::vector<RegistryKey> subkeys;
};

struct RegistryRoot {
    HKEY root = nullptr;
    std::vector<RegistryKey> keys;
};

struct RegistryScript {
    std::vector<RegistryRoot> roots;
};

using Replacements = std::vector<std::pair<std::wstring, std::wstring>>;

// Replaces %NAME% and %%; nullopt (with a message) for an unknown name or a
// lone %.
KVO_API std::optional<std::wstring> expandReplacements(std::wstring_view text, const Replacements& replacements,
                                                       std::wstring* error = nullptr);

// Parses an already expanded script. S_OK or DISP_E_EXCEPTION; `error`
// receives a message naming the offending token.
KVO_API HRESULT parseRegistryScript(std::wstring_view text, RegistryScript& out, std::wstring* error = nullptr);
// Syntax check only (also the entry of the parser's fuzz target).
KVO_API HRESULT parseRegistryScript(std::wstring_view text);

class KVO_API Registrar {
public:
    void addReplacement(std::wstring name, std::wstring value);
    void clearReplacements();
    const Replacements& replacements() const { return m_replacements; }

    HRESULT registerScript(std::wstring_view text) { return run(text, true); }
    HRESULT unregisterScript(std::wstring_view text) { return run(text, false); }
    // Script bytes as stored in a REGISTRY resource: UTF-8 (optionally with
    // a byte-order mark) or UTF-16LE with its mark.
    HRESULT registerBytes(const void* data, std::size_t size) { return runBytes(data, size, true); }
    HRESULT unregisterBytes(const void* data, std::size_t size) { return runBytes(data, size, false); }

    // The message of the last failure ("" after success).
    const std::wstring& lastError() const { return m_lastError; }

private:
    HRESULT run(std::wstring_view text, bool doRegister);
    HRESULT runBytes(const void* data, std::size_t size, bool doRegister);

    Replacements m_replacements;
    std::wstring m_lastError;
};

// Decodes REGISTRY resource bytes (see Registrar::registerBytes).
KVO_API std::optional<std::wstring> decodeScriptBytes(const void* data, std::size_t size);

}  // namespace kvo::atl
