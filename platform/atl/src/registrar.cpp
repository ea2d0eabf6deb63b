// Registry scripts: replacement, parsing and the register/unregister walk.
#include "kvo/atl/registrar.h"

#include <cstring>
#include <cwctype>

#include "kvo/win/codepage.h"
#include "kvo/win/error.h"
#include "kvo/win/registry.h"

namespace kvo::atl {

namespace {

// Turns registry script text into registry changes in separate stages. Registrar::runBytes decodes
// the bytes, run expands the %NAME% replacements, Parser builds a RegistryScript tree by recursive
// descent, and Writer walks that tree to create or remove keys. Each stage starts only when the
// one before has succeeded, so a malformed script changes nothing. Parser reports errors by
// throwing a string that parse catches, Writer by returning an HRESULT, and both kinds of message
// end up in the registrar's m_lastError.
bool equalsNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

// Scripts nest keys by braces; bound the depth so hostile input cannot
// exhaust the stack.
constexpr int kMaxDepth = 64;

// Remembers whether the text was quoted, because quoting strips a word of its special meaning: '{'
// or 'ForceRemove' in quotes is an ordinary name, without quotes it is syntax.
struct Token {
    std::wstring text;
    bool quoted = false;
    bool is(std::wstring_view word) const { return !quoted && text == word; }
    bool isKeyword(std::wstring_view word) const { return !quoted && equalsNoCase(text, word); }
};

// Works with one token of lookahead. It holds only a view of the text, so the caller's string must
// outlive the parser.
class Parser {
public:
    explicit Parser(std::wstring_view text) : m_text(text) {}

    HRESULT parse(RegistryScript& out) {
        try {
            while (peek()) {
                Token rootToken = next();
                // Roots are never removed; a flag in front of one is accepted and ignored.
                if (!rootToken.quoted && (rootToken.isKeyword(L"NoRemove") || rootToken.isKeyword(L"ForceRemove")))
                    rootToken = next();
                RegistryRoot root;
                root.root = rootKey(rootToken);
                expect(L"{");
                while (!peekIs(L"}")) root.keys.push_back(key(1));
                expect(L"}");
                // A root is added only once its closing brace has been read. After an error `out`
                // can still hold the roots completed before it, so callers must check the result
                // first.
                out.roots.push_back(std::move(root));
            }
        } catch (const std::wstring& message) {
            m_error = message;
            return DISP_E_EXCEPTION;
        }
        return S_OK;
    }

    const std::wstring& error() const { return m_error; }

private:
    // The offset counts characters of the expanded script and shows how far reading has got, which
    // is usually just past the offending token.
    [[noreturn]] void fail(const std::wstring& message) { throw message + L" (offset " + std::to_wstring(m_pos) + L")"; }

    void skipSpace() {
        while (m_pos < m_text.size() && std::iswspace(m_text[m_pos])) ++m_pos;
    }

    // Fills the lookahead if it is empty and answers false only at the end of the text. After a
    // true result m_lookahead may be inspected directly, as key() does.
    bool peek() {
        if (!m_peeked) {
            skipSpace();
            if (m_pos >= m_text.size()) return false;
            m_lookahead = read();
            m_peeked = true;
        }
        return true;
    }

    bool peekIs(std::wstring_view word) {
        if (!peek()) fail(L"unexpected end of script, expected '" + std::wstring(word) + L"'");
        return m_lookahead.is(word);
    }

    Token next() {
        if (!peek()) fail(L"unexpected end of script");
        m_peeked = false;
        // The lookahead is moved out, so its content is unusable until peek reads a new token;
        // clearing m_peeked forces that.
        return std::move(m_lookahead);
    }

    void expect(std::wstring_view word) {
        Token t = next();
        if (!t.is(word)) fail(L"expected '" + std::wstring(word) + L"' but found '" + t.text + L"'");
    }

    // Expects m_pos on a character that is not white space, which peek ensures. A quoted token
    // ends at its closing quote, an unquoted one only at white space, so 'Name'{ gives two tokens
    // but Name{ gives one.
    Token read() {
        Token t;
        if (m_text[m_pos] == L'\'') {
            t.quoted = true;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size()) fail(L"unterminated quoted text");
                wchar_t c = m_text[m_pos++];
                if (c == L'\'') {
                    // Two quotes in a row stand for one: 'it''s' yields it's. A single quote ends
                    // the token.
                    if (m_pos < m_text.size() && m_text[m_pos] == L'\'') {
                        t.text.push_back(L'\'');
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                t.text.push_back(c);
            }
            return t;
        }
        while (m_pos < m_text.size() && !std::iswspace(m_text[m_pos])) t.text.push_back(m_text[m_pos++]);
        return t;
    }

    HKEY rootKey(const Token& t) {
        if (!t.quoted) {
            if (t.isKeyword(L"HKCR") || t.isKeyword(L"HKEY_CLASSES_ROOT")) return HKEY_CLASSES_ROOT;
            if (t.isKeyword(L"HKCU") || t.isKeyword(L"HKEY_CURRENT_USER")) return HKEY_CURRENT_USER;
            if (t.isKeyword(L"HKLM") || t.isKeyword(L"HKEY_LOCAL_MACHINE")) return HKEY_LOCAL_MACHINE;
        }
        fail(L"unknown root key '" + t.text + L"'");
    }

    std::wstring name(const Token& t) {
        if (t.text.empty()) fail(L"empty name");
        if (!t.quoted && (t.is(L"{") || t.is(L"}") || t.is(L"="))) fail(L"expected a name but found '" + t.text + L"'");
        return t.text;
    }

    RegistryValue valueAfterEquals(std::wstring valueName) {
        RegistryValue v;
        v.name = std::move(valueName);
        Token type = next();
        Token data = next();
        // Requiring quotes catches a missing value: in `Name = s }` the brace would otherwise be
        // taken as the data.
        if (!data.quoted) fail(L"value data must be quoted, found '" + data.text + L"'");
        if (type.isKeyword(L"s") || type.isKeyword(L"e")) {
            v.type = type.isKeyword(L"s") ? REG_SZ : REG_EXPAND_SZ;
            const wchar_t* p = data.text.c_str();
            auto bytes = reinterpret_cast<const BYTE*>(p);
            // The stored size covers the terminating null, as registry strings expect: the text ab
            // is stored as three characters.
            v.data.assign(bytes, bytes + (data.text.size() + 1) * sizeof(wchar_t));
        } else if (type.isKeyword(L"d")) {
            v.type = REG_DWORD;
            DWORD n = number(data.text);
            auto bytes = reinterpret_cast<const BYTE*>(&n);
            v.data.assign(bytes, bytes + sizeof n);
        } else if (type.isKeyword(L"b")) {
            v.type = REG_BINARY;
            if (data.text.size() % 2) fail(L"binary data needs pairs of hex digits");
            // Each pair gives one byte, high digit first: 1f becomes 1 * 16 + 15 = 31. Empty text
            // gives a value with no data.
            for (std::size_t i = 0; i < data.text.size(); i += 2)
                v.data.push_back(static_cast<BYTE>(hex(data.text[i]) * 16 + hex(data.text[i + 1])));
        } else {
            fail(L"unknown value type '" + type.text + L"'");
        }
        return v;
    }

    int hex(wchar_t c) {
        if (c >= L'0' && c <= L'9') return c - L'0';
        if (c >= L'a' && c <= L'f') return c - L'a' + 10;
        if (c >= L'A' && c <= L'F') return c - L'A' + 10;
        fail(L"bad hex digit");
    }

    DWORD number(const std::wstring& text) {
        unsigned long long v = 0;
        std::size_t i = 0;
        int base = 10;
        // The prefix counts only if a digit position follows it. A bare 0x is therefore read as
        // decimal and fails at the x.
        if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
            base = 16;
            i = 2;
        }
        if (i >= text.size()) fail(L"empty number");
        for (; i < text.size(); ++i) {
            int d = base == 16 ? hex(text[i]) : (text[i] >= L'0' && text[i] <= L'9' ? text[i] - L'0' : -1);
            if (d < 0) fail(L"bad number '" + text + L"'");
            v = v * base + static_cast<unsigned>(d);
            // Checking after each digit keeps v within 32 bits before the next multiplication, so
            // the 64-bit sum cannot wrap however long the text is. 4294967295 passes, 4294967296
            // fails on its last digit.
            if (v > 0xFFFFFFFFull) fail(L"number out of range '" + text + L"'");
        }
        return static_cast<DWORD>(v);
    }

    // Reads one key with its optional flag, default value and body, calling itself for subkeys.
    // Keys directly below a root have depth 1, so 64 levels are accepted and the 65th is refused.
    RegistryKey key(int depth) {
        if (depth > kMaxDepth) fail(L"keys nested too deeply");
        RegistryKey k;
        Token t = next();
        if (t.isKeyword(L"ForceRemove")) {
            k.flag = RegistryKey::Flag::ForceRemove;
            t = next();
        } else if (t.isKeyword(L"NoRemove")) {
            k.flag = RegistryKey::Flag::NoRemove;
            t = next();
        } else if (t.isKeyword(L"Delete")) {
            k.flag = RegistryKey::Flag::Delete;
            t = next();
        }
        // The check looks only at unquoted text, so a key really called val can be written as
        // 'val'.
        if (t.isKeyword(L"val")) fail(L"'val' is only allowed inside a key");
        k.name = name(t);
        // Both the value and the body are optional. Reaching the end of the text here is no error
        // in itself; the enclosing block then reports its missing brace.
        if (peek() && m_lookahead.is(L"=")) {
            next();
            k.defaultValue = valueAfterEquals(L"");
        }
        if (peek() && m_lookahead.is(L"{")) {
            next();
            while (!peekIs(L"}")) {
                // The loop condition has just filled m_lookahead, so it can be examined without
                // another peek.
                if (m_lookahead.isKeyword(L"val")) {
                    next();
                    // An empty name is refused here, which keeps the empty name reserved for the
                    // default value.
                    std::wstring valueName = name(next());
                    expect(L"=");
                    k.values.push_back(valueAfterEquals(std::move(valueName)));
                } else {
                    k.subkeys.push_back(key(depth + 1));
                }
            }
            expect(L"}");
        }
        return k;
    }

    std::wstring_view m_text;
    std::size_t m_pos = 0;
    Token m_lookahead;
    bool m_peeked = false;
    std::wstring m_error;
};

// ---- Applying a parsed script -------------------------------------------

class Writer {
public:
    explicit Writer(std::wstring& error) : m_error(error) {}

    HRESULT registerKey(HKEY parent, const RegistryKey& k) {
        if (k.flag == RegistryKey::Flag::Delete || k.flag == RegistryKey::Flag::ForceRemove) {
            LSTATUS st = RegDeleteTreeW(parent, k.name.c_str());
            // A key that does not exist is already in the wanted state, so a first registration
            // with ForceRemove succeeds.
            if (st != ERROR_SUCCESS && st != ERROR_FILE_NOT_FOUND) return failed(L"cannot delete", k.name, st);
            if (k.flag == RegistryKey::Flag::Delete) return S_OK;
        }
        HKEY key = nullptr;
        LSTATUS st = RegCreateKeyExW(parent, k.name.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
        if (st != ERROR_SUCCESS) return failed(L"cannot create", k.name, st);
        // After the first failure the loops do no further work but still run out, so the key is
        // closed on every path once it has been opened.
        HRESULT hr = S_OK;
        if (k.defaultValue) hr = setValue(key, *k.defaultValue, k.name);
        for (const RegistryValue& v : k.values)
            if (SUCCEEDED(hr)) hr = setValue(key, v, k.name);
        for (const RegistryKey& sub : k.subkeys)
            if (SUCCEEDED(hr)) hr = registerKey(key, sub);
        RegCloseKey(key);
        return hr;
    }

    HRESULT unregisterKey(HKEY parent, const RegistryKey& k) {
        if (k.flag == RegistryKey::Flag::Delete) return S_OK;
        HKEY key = nullptr;
        LSTATUS st = RegOpenKeyExW(parent, k.name.c_str(), 0, KEY_READ | KEY_WRITE, &key);
        if (st == ERROR_FILE_NOT_FOUND) return S_OK;  // already gone
        if (st != ERROR_SUCCESS) return failed(L"cannot open", k.name, st);
        HRESULT hr = S_OK;
        // Subkeys go first, since the count taken below decides whether this key can be deleted.
        // If a NoRemove child stays behind, the count is 1 and this key stays as well.
        for (const RegistryKey& sub : k.subkeys)
            if (SUCCEEDED(hr)) hr = unregisterKey(key, sub);
        for (const RegistryValue& v : k.values) {
            st = RegDeleteValueW(key, v.name.c_str());
            // The remaining values are still deleted after an error, but only the first error is
            // reported.
            if (SUCCEEDED(hr) && st != ERROR_SUCCESS && st != ERROR_FILE_NOT_FOUND) hr = failed(L"cannot delete value", v.name, st);
        }
        DWORD subkeys = 0;
        st = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr);
        // The handle is closed before the results are examined, so no early return leaks it and
        // the key is not held open when it is deleted through its parent.
        RegCloseKey(key);
        if (FAILED(hr)) return hr;
        if (st != ERROR_SUCCESS) return failed(L"cannot query", k.name, st);
        if (k.flag == RegistryKey::Flag::NoRemove || subkeys > 0) return S_OK;
        st = RegDeleteKeyW(parent, k.name.c_str());
        if (st != ERROR_SUCCESS && st != ERROR_FILE_NOT_FOUND) return failed(L"cannot delete", k.name, st);
        return S_OK;
    }

private:
    HRESULT setValue(HKEY key, const RegistryValue& v, const std::wstring& keyName) {
        // A null name addresses the key's default value.
        LSTATUS st = RegSetValueExW(key, v.name.empty() ? nullptr : v.name.c_str(), 0, v.type, v.data.data(),
                                    static_cast<DWORD>(v.data.size()));
        if (st != ERROR_SUCCESS) return failed(L"cannot set a value of", keyName, st);
        return S_OK;
    }

    // The system's error code survives only in the message text; callers see DISP_E_EXCEPTION for
    // every failure.
    HRESULT failed(const wchar_t* what, const std::wstring& name, LSTATUS st) {
        m_error = std::wstring(what) + L" '" + name + L"' (error " + std::to_wstring(st) + L")";
        return DISP_E_EXCEPTION;
    }

    std::wstring& m_error;
};

}  // namespace

// Works on the raw text without regard to quotes, so replacements also apply inside quoted data. A
// literal percent sign has to be doubled: %%windir%%\x becomes %windir%\x, which suits an
// expandable string value.
std::optional<std::wstring> expandReplacements(std::wstring_view text, const Replacements& replacements,
                                               std::wstring* error) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%') {
            out.push_back(text[i]);
            continue;
        }
        std::size_t end = text.find(L'%', i + 1);
        if (end == std::wstring_view::npos) {
            if (error) *error = L"a '%' without its closing '%'";
            return std::nullopt;
        }
        std::wstring_view name = text.substr(i + 1, end - i - 1);
        if (name.empty()) {
            out.push_back(L'%');
        } else {
            const std::wstring* value = nullptr;
            for (const auto& [key, v] : replacements)
                if (equalsNoCase(key, name)) {
                    value = &v;
                    break;
                }
            if (!value) {
                if (error) *error = L"no replacement for %" + std::wstring(name) + L"%";
                return std::nullopt;
            }
            // The inserted value is not scanned again, so a percent sign inside it stays as it is
            // and replacements cannot refer to each other.
            out += *value;
        }
        // Continues after the closing percent sign, which must not open another name.
        i = end;
    }
    return out;
}

HRESULT parseRegistryScript(std::wstring_view text, RegistryScript& out, std::wstring* error) {
    Parser parser(text);
    out = RegistryScript{};
    HRESULT hr = parser.parse(out);
    // On success this clears any older message, because the parser's error text is then empty.
    if (error) *error = parser.error();
    return hr;
}

HRESULT parseRegistryScript(std::wstring_view text) {
    RegistryScript script;
    return parseRegistryScript(text, script);
}

std::optional<std::wstring> decodeScriptBytes(const void* data, std::size_t size) {
    if (!data && size) return std::nullopt;
    auto bytes = static_cast<const unsigned char*>(data);
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        // UTF-16 comes in two-byte units, so an odd size means damaged or truncated data.
        if (size % 2) return std::nullopt;
        std::wstring out;
        for (std::size_t i = 2; i + 1 < size; i += 2) {
            unsigned unit = bytes[i] | (bytes[i + 1] << 8);
            // A surrogate pair becomes a single element, which relies on wchar_t being wider than
            // 16 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate
            // without its partner is copied unchanged.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < size) {
                unsigned low = bytes[i + 2] | (bytes[i + 3] << 8);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                    i += 2;
                    continue;
                }
            }
            out.push_back(static_cast<wchar_t>(unit));
        }
        // Resources may carry a trailing NUL.
        while (!out.empty() && out.back() == L'\0') out.pop_back();
        return out;
    }
    std::string_view utf8(reinterpret_cast<const char*>(bytes), size);
    // The mark has to go, since it would otherwise become part of the first token and hide the
    // root name. Trailing nulls are dropped because the parser does not count them as white space
    // and would read them as another root.
    if (utf8.size() >= 3 && utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
    while (!utf8.empty() && utf8.back() == '\0') utf8.remove_suffix(1);
    return kvo::win::fromUtf8(utf8);
}

// Overwrites the value when the name exists in any letter case. Names thus stay unique, and the
// first match in expandReplacements is the only one.
void Registrar::addReplacement(std::wstring name, std::wstring value) {
    for (auto& [key, v] : m_replacements)
        if (equalsNoCase(key, name)) {
            v = std::move(value);
            return;
        }
    m_replacements.emplace_back(std::move(name), std::move(value));
}

void Registrar::clearReplacements() { m_replacements.clear(); }

// Writing stops at the first failing key, and keys handled before it are not restored here;
// undoing them takes an enclosing transaction such as the one in CComModule::RegisterServer.
HRESULT Registrar::run(std::wstring_view text, bool doRegister) {
    m_lastError.clear();
    auto expanded = expandReplacements(text, m_replacements, &m_lastError);
    if (!expanded) return DISP_E_EXCEPTION;
    RegistryScript script;
    HRESULT hr = parseRegistryScript(*expanded, script, &m_lastError);
    if (FAILED(hr)) return hr;
    // The writer keeps a reference to m_lastError, so its messages appear there directly.
    Writer writer(m_lastError);
    for (const RegistryRoot& root : script.roots)
        for (const RegistryKey& k : root.keys) {
            hr = doRegister ? writer.registerKey(root.root, k) : writer.unregisterKey(root.root, k);
            if (FAILED(hr)) return hr;
        }
    return S_OK;
}

HRESULT Registrar::runBytes(const void* data, std::size_t size, bool doRegister) {
    auto text = decodeScriptBytes(data, size);
    if (!text) {
        m_lastError = L"script bytes are not UTF-8 or UTF-16LE text";
        return DISP_E_EXCEPTION;
    }
    return run(*text, doRegister);
}

}  // namespace kvo::atl
