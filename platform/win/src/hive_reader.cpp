// The hive file reader: a parser of the one JSON shape the registry writes
// (with any JSON spacing and member order), which builds the keys as it
// reads, with no document tree or token stream in between.
//
// A hive file is outside input: anything may be on disk. Every read checks
// the bytes left first, strings are checked as UTF-8 and for control
// characters as JSON requires, and anything that is not a well-formed hive
// throws ParseError. Time and memory are linear in the file's size; the
// recursion is one frame per key level, bounded by kMaxKeyDepth, and the
// only other nesting (the skipped "hive" member) is counted on a stack of
// its own.
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hive_format.h"
#include "kvo/win/registry.h"

namespace reg = kvo::win::registry;

namespace {

using reg::ParseError;

[[noreturn]] void fail(const char* why) { throw ParseError(why); }

int hexDigit(unsigned c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-8 that string() has checked, as wchar_t code points. Written in place
// into room for one code point a byte (never fewer bytes than code points)
// and cut to size after: appending a character at a time cost a capacity
// check each, and names are mostly ASCII.
void widen(std::string_view utf8, std::wstring& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    out.resize(n);
    wchar_t* w = out.data();
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = s[i];
        if (c < 0x80) {
            *w++ = static_cast<wchar_t>(c);
            ++i;
            continue;
        }
        std::uint32_t cp;
        std::size_t length;
        if (c < 0xE0) {
            cp = c & 0x1F;
            length = 2;
        } else if (c < 0xF0) {
            cp = c & 0x0F;
            length = 3;
        } else {
            cp = c & 0x07;
            length = 4;
        }
        if (length > n - i) fail("broken UTF-8");  // cannot happen after string(); kept bounded anyway
        for (std::size_t k = 1; k < length; ++k) cp = cp << 6 | (s[i + k] & 0x3Fu);
        *w++ = static_cast<wchar_t>(cp);
        i += length;
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
}

// The number of plain bytes at p, up to eight: bytes string() need not look
// at one by one (no quote, backslash, control character or byte of a
// multi-byte sequence). Read as one word: the lowest flagged byte of each
// test is a true one (a false flag only follows a true one), so the bytes
// below the lowest flag are plain.
std::size_t plainBytes(const unsigned char* p) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    const auto hasByte = [&](unsigned char b) {
        const std::uint64_t x = w ^ (kOnes * b);
        return (x - kOnes) & ~x & kHigh;
    };
    const std::uint64_t control = (w - kOnes * 0x20) & ~w & kHigh;
    const std::uint64_t flags = (w & kHigh) | control | hasByte('"') | hasByte('\\');
    if (flags == 0) return 8;
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
    return 0;
}

void checkKeyName(const std::wstring& name) {
    if (name.empty() || name.size() > reg::kMaxKeyNameLength || name.find(L'\\') != std::wstring::npos ||
        name.find(L'\0') != std::wstring::npos)
        fail("bad key name");
}

class HiveParser {
public:
    explicit HiveParser(std::string_view bytes)
        : m_p(reinterpret_cast<const unsigned char*>(bytes.data())), m_end(m_p + bytes.size()) {}

    std::unique_ptr<reg::Key> document();

private:
    // A "data" member as read; the type that decides what it must be may
    // come after it.
    struct Data {
        enum Kind { None, String, List, Unsigned, Other } kind = None;
        std::wstring text;  // a string, or the list's strings each with its NUL
        bool badItem = false;  // the list has an empty string or one with a NUL
        std::uint64_t number = 0;
    };
    struct Number {
        bool isUnsigned = false;  // digits only, and within 64 bits
        std::uint64_t value = 0;
    };

    // The next byte after white space, -1 at the end.
    int next() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r')) ++m_p;
        return m_p < m_end ? *m_p : -1;
    }
    bool take(char c) {
        if (next() != static_cast<unsigned char>(c)) return false;
        ++m_p;
        return true;
    }
    void expect(char c, const char* why) {
        if (!take(c)) fail(why);
    }
    // Opens an object ("{"); false when it is empty ("{}").
    bool openObject(const char* why) {
        expect('{', why);
        return !take('}');
    }
    // The name of the next member and its colon.
    std::string_view memberName() {
        if (next() != '"') fail("member name expected");
        const std::string_view name = string();
        expect(':', "colon expected");
        return name;
    }
    // After a member or an element: true when another one follows.
    bool more(char close) {
        if (take(',')) return true;
        expect(close, close == '}' ? "comma or } expected" : "comma or ] expected");
        return false;
    }

    std::string_view string();
    void utf8Sequence();
    void escape();
    std::uint32_t hex4();
    Number number();
    void literal();
    void skipValue();
    void key(reg::Key& node, std::size_t depth);
    void values(reg::Key& node);
    void value(reg::Key& node);
    void data(Data& data);
    static std::vector<BYTE> dataBytes(DWORD type, const Data& data);

    const unsigned char* m_p;
    const unsigned char* m_end;
    std::string m_scratch;  // a string with escapes, decoded
    std::wstring m_name;    // a key name being read
    Data m_data;            // the "data" of the value being read
    std::wstring m_item;    // a string of a list being read
};

// At the opening quote. The view points into the input, or into m_scratch
// for a string with escapes: use it before the next string is read.
std::string_view HiveParser::string() {
    ++m_p;
    const unsigned char* start = m_p;
    while (m_p < m_end) {
        if (m_end - m_p >= 8) {
            const std::size_t plain = plainBytes(m_p);
            m_p += plain;
            if (plain == 8) continue;
        }
        const unsigned c = *m_p;
        if (c == '"') {
            const std::string_view text(reinterpret_cast<const char*>(start), static_cast<std::size_t>(m_p - start));
            ++m_p;
            return text;
        }
        if (c == '\\') break;
        if (c < 0x20) fail("control character in a string");
        if (c < 0x80)
            ++m_p;
        else
            utf8Sequence();
    }
    if (m_p >= m_end) fail("unterminated string");
    m_scratch.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(m_p - start));
    for (;;) {
        if (m_p >= m_end) fail("unterminated string");
        const unsigned c = *m_p;
        if (c == '"') {
            ++m_p;
            return m_scratch;
        }
        if (c == '\\') {
            ++m_p;
            escape();
            continue;
        }
        if (c < 0x20) fail("control character in a string");
        const unsigned char* from = m_p;
        if (c < 0x80)
            ++m_p;
        else
            utf8Sequence();
        m_scratch.append(reinterpret_cast<const char*>(from), static_cast<std::size_t>(m_p - from));
    }
}

// One multi-byte UTF-8 sequence: no overlong form, no surrogate, nothing
// past U+10FFFF.
void HiveParser::utf8Sequence() {
    const unsigned c = *m_p;
    std::size_t length;
    unsigned low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        fail("bad UTF-8 in a string");
    }
    if (static_cast<std::size_t>(m_end - m_p) < length) fail("bad UTF-8 in a string");
    if (m_p[1] < low || m_p[1] > high) fail("bad UTF-8 in a string");
    for (std::size_t k = 2; k < length; ++k)
        if (m_p[k] < 0x80 || m_p[k] > 0xBF) fail("bad UTF-8 in a string");
    m_p += length;
}

std::uint32_t HiveParser::hex4() {
    if (m_end - m_p < 4) fail("bad \\u escape");
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
        const int d = hexDigit(m_p[k]);
        if (d < 0) fail("bad \\u escape");
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    m_p += 4;
    return v;
}

// After the backslash; appends what the escape stands for to m_scratch.
void HiveParser::escape() {
    if (m_p >= m_end) fail("unterminated string");
    const unsigned c = *m_p++;
    switch (c) {
        case '"': m_scratch += '"'; return;
        case '\\': m_scratch += '\\'; return;
        case '/': m_scratch += '/'; return;
        case 'b': m_scratch += '\b'; return;
        case 'f': m_scratch += '\f'; return;
        case 'n': m_scratch += '\n'; return;
        case 'r': m_scratch += '\r'; return;
        case 't': m_scratch += '\t'; return;
        case 'u': break;
        default: fail("bad escape in a string");
    }
    std::uint32_t cp = hex4();
    if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone low surrogate in a string");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u') fail("lone high surrogate in a string");
        m_p += 2;
        const std::uint32_t low = hex4();
        if (low < 0xDC00 || low > 0xDFFF) fail("lone high surrogate in a string");
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    appendUtf8(m_scratch, cp);
}

// A JSON number; only unsigned integers are ever wanted, so any other
// well-formed number is read and reported as not unsigned.
HiveParser::Number HiveParser::number() {
    bool plain = true;
    if (m_p < m_end && *m_p == '-') {
        plain = false;
        ++m_p;
    }
    const unsigned char* digits = m_p;
    if (m_p < m_end && *m_p == '0') {
        ++m_p;
    } else if (m_p < m_end && *m_p >= '1' && *m_p <= '9') {
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
    } else {
        fail("bad number");
    }
    const unsigned char* digitsEnd = m_p;
    if (m_p < m_end && *m_p == '.') {
        plain = false;
        ++m_p;
        if (m_p >= m_end || *m_p < '0' || *m_p > '9') fail("bad number");
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
    }
    if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
        plain = false;
        ++m_p;
        if (m_p < m_end && (*m_p == '+' || *m_p == '-')) ++m_p;
        if (m_p >= m_end || *m_p < '0' || *m_p > '9') fail("bad number");
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
    }
    Number n;
    if (!plain) return n;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (const unsigned char* d = digits; d < digitsEnd; ++d) {
        const auto digit = static_cast<std::uint64_t>(*d - '0');
        if (n.value > (kMax - digit) / 10) return Number{};  // beyond 64 bits
        n.value = n.value * 10 + digit;
    }
    n.isUnsigned = true;
    return n;
}

void HiveParser::literal() {
    for (std::string_view word : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
        if (static_cast<std::size_t>(m_end - m_p) >= word.size() && std::memcmp(m_p, word.data(), word.size()) == 0) {
            m_p += word.size();
            return;
        }
    }
    fail("value expected");
}

// Any JSON value, read and checked but kept nowhere; nesting is counted on
// a stack of its own, never recursed.
void HiveParser::skipValue() {
    std::vector<char> open;  // the closing byte of each open container
    for (;;) {
        const int c = next();
        bool closed = true;  // a whole value was read
        if (c == '{') {
            ++m_p;
            if (!take('}')) {
                open.push_back('}');
                memberName();
                closed = false;
            }
        } else if (c == '[') {
            ++m_p;
            if (!take(']')) {
                open.push_back(']');
                closed = false;
            }
        } else if (c == '"') {
            string();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            number();
        } else {
            literal();
        }
        if (!closed) continue;
        for (;;) {
            if (open.empty()) return;
            if (take(',')) {
                if (open.back() == '}') memberName();
                break;
            }
            expect(open.back(), "comma or end of container expected");
            open.pop_back();
        }
    }
}

std::unique_ptr<reg::Key> HiveParser::document() {
    // A byte order mark, as a JSON reader takes it.
    if (m_end - m_p >= 3 && m_p[0] == 0xEF && m_p[1] == 0xBB && m_p[2] == 0xBF) m_p += 3;
    if (next() != '{') fail("hive must be an object");
    auto root = std::make_unique<reg::Key>();
    bool version = false, haveRoot = false, haveHive = false;
    if (openObject("hive must be an object")) {
        do {
            const std::string_view name = memberName();
            if (name == "kvo-registry") {
                if (version) fail("member given twice: kvo-registry");
                const int c = next();
                if (c != '-' && (c < '0' || c > '9')) fail("not a registry hive of a known version");
                const Number n = number();
                if (!n.isUnsigned || n.value != static_cast<std::uint64_t>(reg::detail::kFormatVersion))
                    fail("not a registry hive of a known version");
                version = true;
            } else if (name == "root") {
                if (haveRoot) fail("member given twice: root");
                if (next() != '{') fail("key object expected");
                key(*root, 0);
                haveRoot = true;
            } else if (name == "hive") {
                if (haveHive) fail("member given twice: hive");
                skipValue();
                haveHive = true;
            } else {
                fail("unknown member in hive");
            }
        } while (more('}'));
    }
    if (!version) fail("not a registry hive of a known version");
    if (!haveRoot) fail("hive without root");
    if (next() != -1) fail("bytes after the hive");
    return root;
}

// At the key's opening brace. One frame per key level: the subkeys are read
// in this loop, not in a function of their own.
void HiveParser::key(reg::Key& node, std::size_t depth) {
    if (!openObject("key object expected")) return;
    bool haveValues = false, haveKeys = false;
    do {
        const std::string_view member = memberName();
        if (member == "values") {
            if (haveValues) fail("member given twice: values");
            haveValues = true;
            if (next() != '[') fail("values must be an array");
            values(node);
        } else if (member == "keys") {
            if (haveKeys) fail("member given twice: keys");
            haveKeys = true;
            if (next() != '{') fail("keys must be an object");
            if (!openObject("keys must be an object")) continue;
            do {
                widen(memberName(), m_name);
                checkKeyName(m_name);
                auto [at, added] = node.subkeys.try_emplace(reg::foldName(m_name));
                if (!added) fail("duplicate key name");
                if (depth + 1 > reg::kMaxKeyDepth) fail("keys nested too deep");
                if (next() != '{') fail("key object expected");
                at->second = std::make_unique<reg::Key>();
                at->second->name = m_name;
                key(*at->second, depth + 1);
            } while (more('}'));
        } else {
            fail("unknown member in key");
        }
    } while (more('}'));
}

void HiveParser::values(reg::Key& node) {
    ++m_p;  // [
    if (take(']')) return;
    do {
        if (next() != '{') fail("value object expected");
        value(node);
    } while (more(']'));
}

void HiveParser::value(reg::Key& node) {
    reg::Value v;
    Data& readable = m_data;
    readable.kind = Data::None;
    readable.text.clear();
    readable.badItem = false;
    bool haveName = false, haveType = false, haveHex = false, haveData = false;
    if (openObject("value object expected")) {
        do {
            const std::string_view member = memberName();
            if (member == "name") {
                if (haveName) fail("member given twice: name");
                haveName = true;
                if (next() != '"') fail("value name must be a string");
                widen(string(), v.name);
            } else if (member == "type") {
                if (haveType) fail("member given twice: type");
                haveType = true;
                const int c = next();
                if (c == '"') {
                    const auto type = reg::detail::typeFromName(string());
                    if (!type) fail("unknown value type");
                    v.type = *type;
                } else if (c == '-' || (c >= '0' && c <= '9')) {
                    const Number n = number();
                    if (!n.isUnsigned || n.value > 0xFFFFFFFFull) fail("bad value type");
                    v.type = static_cast<DWORD>(n.value);
                } else {
                    fail("bad value type");
                }
            } else if (member == "hex") {
                if (haveHex) fail("member given twice: hex");
                haveHex = true;
                if (next() != '"') fail("hex must be a string");
                const std::string_view hex = string();
                if (hex.size() % 2) fail("hex data of odd length");
                v.data.resize(hex.size() / 2);
                for (std::size_t i = 0; i < v.data.size(); ++i) {
                    const int hi = hexDigit(static_cast<unsigned char>(hex[2 * i]));
                    const int lo = hexDigit(static_cast<unsigned char>(hex[2 * i + 1]));
                    if (hi < 0 || lo < 0) fail("bad hex digit");
                    v.data[i] = static_cast<BYTE>(hi << 4 | lo);
                }
            } else if (member == "data") {
                if (haveData) fail("member given twice: data");
                haveData = true;
                data(readable);
            } else {
                fail("unknown member in value");
            }
        } while (more('}'));
    }
    if (!haveName || !haveType) fail("value without name or type");
    if (v.name.size() > reg::kMaxValueNameLength || v.name.find(L'\0') != std::wstring::npos)
        fail("bad value name");
    if (haveData == haveHex) fail("value needs one of data or hex");
    if (haveData) v.data = dataBytes(v.type, readable);
    if (node.findValue(v.name)) fail("duplicate value name");
    node.addValue(std::move(v));
}

void HiveParser::data(Data& data) {
    const int c = next();
    if (c == '"') {
        data.kind = Data::String;
        widen(string(), data.text);
    } else if (c == '[') {
        data.kind = Data::List;
        ++m_p;
        if (take(']')) return;
        do {
            if (next() != '"') fail("string list expected");
            widen(string(), m_item);
            if (m_item.empty() || m_item.find(L'\0') != std::wstring::npos) data.badItem = true;
            data.text += m_item;
            data.text.push_back(L'\0');
        } while (more(']'));
    } else if (c == '-' || (c >= '0' && c <= '9')) {
        const Number n = number();
        data.kind = n.isUnsigned ? Data::Unsigned : Data::Other;
        data.number = n.value;
    } else if (c == '{') {
        fail("bad value data");
    } else {
        literal();
        data.kind = Data::Other;
    }
}

// The bytes of readable data for the value's type.
std::vector<BYTE> HiveParser::dataBytes(DWORD type, const Data& data) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            if (data.kind != Data::String) fail("string data expected");
            if (data.text.find(L'\0') != std::wstring::npos) fail("NUL inside string data");
            std::vector<BYTE> bytes((data.text.size() + 1) * sizeof(wchar_t), 0);  // with its NUL
            if (!data.text.empty()) std::memcpy(bytes.data(), data.text.data(), data.text.size() * sizeof(wchar_t));
            return bytes;
        }
        case REG_MULTI_SZ: {
            if (data.kind != Data::List) fail("string list expected");
            if (data.badItem) fail("empty or NUL-containing string in list");
            // Each string with its NUL, then one more NUL; the empty list is two.
            const std::size_t units = data.text.empty() ? 2 : data.text.size() + 1;
            std::vector<BYTE> bytes(units * sizeof(wchar_t), 0);
            if (!data.text.empty()) std::memcpy(bytes.data(), data.text.data(), data.text.size() * sizeof(wchar_t));
            return bytes;
        }
        case REG_DWORD: {
            if (data.kind != Data::Unsigned || data.number > 0xFFFFFFFFull) fail("REG_DWORD data out of range");
            const auto x = static_cast<std::uint32_t>(data.number);
            std::vector<BYTE> d(4);
            std::memcpy(d.data(), &x, 4);
            return d;
        }
        case REG_QWORD: {
            if (data.kind != Data::Unsigned) fail("REG_QWORD data out of range");
            std::vector<BYTE> d(8);
            std::memcpy(d.data(), &data.number, 8);
            return d;
        }
        default: fail("this value type is stored as hex");
    }
}

}  // namespace

namespace kvo::win::registry {

std::unique_ptr<Key> parseHive(std::string_view bytes) {
    if (bytes.size() > kMaxHiveBytes)
        throw ParseError("hive larger than " + std::to_string(kMaxHiveBytes) + " bytes");
    return HiveParser(bytes).document();
}

}  // namespace kvo::win::registry
