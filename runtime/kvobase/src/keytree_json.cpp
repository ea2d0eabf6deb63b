/*
 * Converts a CKeyNode tree to and from versioned JSON text, and saves or loads that text as a
 * file. Writing recurses through writeNode into one string, which goes to the disk only when
 * complete. Reading takes two passes: CheckedDomBuilder parses the text into a JSON document while
 * it enforces the nesting limit and unique member names, then readNode checks the members and
 * fills the nodes. The second pass has no depth test of its own and relies on the first. Broken
 * format rules and limits are reported as KeyTreeError, with the node's path where one is known.
 */
#include "kvo/base/keytree_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <set>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "kvo/win/atomic_file.h"
#include "kvo/win/codepage.h"

namespace kvo::base {
namespace {

using json = nlohmann::json;

// Written into each document; the reader accepts exactly this number, so a change here shuts out
// files already saved.
constexpr int kFormatVersion = 1;

// ---- writing ------------------------------------------------------------------

// JSON string text: quotes, backslashes and control characters escaped,
// the rest as UTF-8 (anything that is no Unicode scalar value becomes
// U+FFFD there, so the file stays valid UTF-8).
void writeString(std::string& out, std::wstring_view text) {
    out += '"';
    std::size_t plain = 0;  // start of the characters not yet written
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i]));
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Plain characters are converted a run at a time, which keeps a surrogate pair together
        // where wchar_t has 16 bits. For a"b the quote at i = 1 flushes a, its escape follows, and
        // the tail after the loop is b.
        out += kvo::win::toUtf8(text.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        }
        }
    }
    out += kvo::win::toUtf8(text.substr(plain));
    out += '"';
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string toBase64(const std::vector<BYTE>& bytes) {
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form 24 bits, cut into four 6-bit indexes: 4D 61 6E gives 19, 22, 5 and 46,
        // which is TWFu.
        std::uint32_t v = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    // One or two bytes are left. The missing bits stay zero, which fromBase64 insists on, and =
    // fills the group: a lone 4D becomes TQ==.
    if (std::size_t rest = bytes.size() - i) {
        std::uint32_t v = std::uint32_t(bytes[i]) << 16;
        if (rest == 2) v |= std::uint32_t(bytes[i + 1]) << 8;
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += rest == 2 ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

void indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

void writeNode(std::string& out, const CKeyNode& node, int level, int depth, const KeyTreeLimits& limits) {
    // The root has depth 0, so a limit of 2 allows a chain of three nodes. level counts
    // indentation instead and grows by two per node, once for the object and once for the array;
    // the caller has already begun the line on which the brace opens.
    if (depth > limits.maxDepth)
        throw KeyTreeError("key tree: deeper than " + std::to_string(limits.maxDepth) + " levels");
    out += "{\n";
    indent(out, level + 1);
    out += "\"name\": ";
    writeString(out, node.GetName());
    const char* kind = nullptr;
    std::string value;
    // Kind::None leaves kind null, and then neither member is written, as the reader accepts them
    // only together. The getters' answers need no test, since the kind has just been checked.
    switch (node.GetKind()) {
    case CKeyNode::Kind::None: break;
    case CKeyNode::Kind::Integer: {
        std::int64_t v = 0;
        node.GetIntegerValue(v);
        kind = "int";
        value = std::to_string(v);
        break;
    }
    case CKeyNode::Kind::Real: {
        double v = 0;
        node.GetRealValue(v);
        kind = "real";
        value = formatReal(v);
        // JSON has no numbers for NaN and the infinities, so they go out as strings, which
        // readNode accepts for a real.
        if (!std::isfinite(v)) value = '"' + value + '"';
        break;
    }
    case CKeyNode::Kind::Bool: {
        bool v = false;
        node.GetBoolValue(v);
        kind = "bool";
        value = v ? "true" : "false";
        break;
    }
    case CKeyNode::Kind::Text:
        kind = "text";
        writeString(value, *node.GetTextValue());
        break;
    case CKeyNode::Kind::Bytes:
        kind = "bytes";
        value = '"' + toBase64(*node.GetBytesValue()) + '"';
        break;
    }
    if (kind) {
        out += ",\n";
        indent(out, level + 1);
        out += "\"kind\": \"";
        out += kind;
        out += "\",\n";
        indent(out, level + 1);
        out += "\"value\": ";
        out += value;
    }
    // Mark and flags are written only when set; readNode leaves the new node's own values alone
    // when they are absent.
    if (node.GetMark()) {
        out += ",\n";
        indent(out, level + 1);
        out += "\"mark\": true";
    }
    if (node.GetFlags()) {
        out += ",\n";
        indent(out, level + 1);
        out += "\"flags\": " + std::to_string(node.GetFlags());
    }
    if (node.GetChildCount() > 0) {
        out += ",\n";
        indent(out, level + 1);
        out += "\"children\": [\n";
        for (int i = 0; i < node.GetChildCount(); ++i) {
            indent(out, level + 2);
            writeNode(out, *node.GetChild(i), level + 2, depth + 1, limits);
            out += i + 1 < node.GetChildCount() ? ",\n" : "\n";
        }
        indent(out, level + 1);
        out += "]";
    }
    out += "\n";
    indent(out, level);
    out += "}";
}

// ---- reading ------------------------------------------------------------------

[[noreturn]] void fail(const std::string& path, const std::string& what) {
    throw KeyTreeError("key tree: " + (path.empty() ? std::string("document") : path) + ": " + what);
}

// Where a node stands, as a chain up to the root. Its path text is put
// together only when an error names it: built for every child, a long
// parent name times many children made the load quadratic in the file.
struct NodePlace {
    // The chain lives on the stack of the readNode calls, so a place must not outlive the call
    // that made it.
    const NodePlace* parent;
    const std::string* name;  // null while the child's name is not read yet
    std::size_t index;        // the place among the parent's children

    // Climbs to the root and then writes in reverse: a fourth child without a readable name under
    // Fonts gives root/Fonts/3.
    std::string path() const {
        std::vector<const NodePlace*> chain;
        for (const NodePlace* p = this; p; p = p->parent) chain.push_back(p);
        std::string text;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if (!text.empty()) text += '/';
            text += (*it)->name ? *(*it)->name : std::to_string((*it)->index);
        }
        return text;
    }
};

[[noreturn]] void fail(const NodePlace& place, const std::string& what) { fail(place.path(), what); }

int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::vector<BYTE> fromBase64(const std::string& text, const NodePlace& path) {
    // Decoding is strict: line breaks, blanks and missing padding are errors, while an empty text
    // gives no bytes.
    if (text.size() % 4 != 0) fail(path, "base64 text length is not a multiple of 4");
    std::vector<BYTE> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int pad = 0;
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + static_cast<std::size_t>(k)];
            int d;
            // Padding counts only as the third or fourth character of the last group; elsewhere =
            // is no digit and fails.
            if (c == '=' && last && k >= 2) {
                d = 0;
                ++pad;
            } else {
                d = base64Digit(c);
                // The test of pad refuses a digit after padding, as in TQ=A.
                if (d < 0 || pad) fail(path, "invalid base64 text");
            }
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        // Padding bits must be zero: one byte sequence has one text.
        if ((pad == 1 && (v & 0xFF)) || (pad == 2 && (v & 0xFFFF))) fail(path, "invalid base64 padding");
        // TQ== makes v = 0x4D0000 and yields the one byte 4D; TR== makes 0x4D1000 and was refused
        // just above, since its low 16 bits are not zero.
        out.push_back(static_cast<BYTE>(v >> 16));
        if (pad < 2) out.push_back(static_cast<BYTE>(v >> 8));
        if (pad < 1) out.push_back(static_cast<BYTE>(v));
    }
    return out;
}

std::wstring wide(const std::string& utf8) { return kvo::win::fromUtf8(utf8); }

void readNode(const json& j, CKeyNode& node, const NodePlace& path, std::size_t& nodes,
              const KeyTreeLimits& limits) {
    // The node exists already and has its name; the rest is filled in here. nodes is one counter
    // shared by the whole recursion, so the limit holds for the tree and not for each branch.
    if (!j.is_object()) fail(path, "a node must be an object");
    if (++nodes > limits.maxNodes) fail(path, "more than " + std::to_string(limits.maxNodes) + " nodes");
    const json* kind = nullptr;
    const json* value = nullptr;
    const json* children = nullptr;
    // Kind, value and children are only collected here, because a value cannot be read before its
    // kind is known, whatever order the members come in.
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        if (key == "name") {
            // read by the parent
        } else if (key == "kind") {
            kind = &it.value();
        } else if (key == "value") {
            value = &it.value();
        } else if (key == "children") {
            children = &it.value();
        } else if (key == "mark") {
            if (!it.value().is_boolean()) fail(path, "\"mark\" must be true or false");
            node.SetMark(it.value().get<bool>());
        } else if (key == "flags") {
            const json& f = it.value();
            // A negative number, or one written with a fraction such as 1.0, is not held as
            // unsigned and fails the first test.
            if (!f.is_number_unsigned() || f.get<std::uint64_t>() > 0xFFFFFFFFu)
                fail(path, "\"flags\" must be an integer from 0 to 4294967295");
            node.SetFlags(static_cast<DWORD>(f.get<std::uint64_t>()));
        } else {
            fail(path, "unknown member \"" + key + "\"");
        }
    }
    if (!kind != !value) fail(path, kind ? "\"kind\" without \"value\"" : "\"value\" without \"kind\"");
    if (kind) {
        if (!kind->is_string()) fail(path, "\"kind\" must be a string");
        const std::string& k = kind->get_ref<const std::string&>();
        const json& v = *value;
        if (k == "int") {
            // The parser holds non-negative integers as unsigned and negative ones as signed, so
            // both need a branch; 9223372036854775807 passes and 9223372036854775808 fails.
            if (v.is_number_integer() && !v.is_number_unsigned())
                node.SetIntegerValue(v.get<std::int64_t>());
            else if (v.is_number_unsigned() &&
                     v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                node.SetIntegerValue(static_cast<std::int64_t>(v.get<std::uint64_t>()));
            else
                fail(path, "an \"int\" value must be an integer in the 64-bit signed range");
        } else if (k == "real") {
            if (v.is_number_float()) {
                node.SetRealValue(v.get<double>());
            } else if (v.is_number_integer()) {
                // "1" for 1.0; written files always carry the shortest form.
                if (v.is_number_unsigned())
                    node.SetRealValue(static_cast<double>(v.get<std::uint64_t>()));
                else
                    node.SetRealValue(static_cast<double>(v.get<std::int64_t>()));
            } else if (v.is_string()) {
                const std::string& s = v.get_ref<const std::string&>();
                if (s == "nan")
                    node.SetRealValue(std::numeric_limits<double>::quiet_NaN());
                else if (s == "inf")
                    node.SetRealValue(std::numeric_limits<double>::infinity());
                else if (s == "-inf")
                    node.SetRealValue(-std::numeric_limits<double>::infinity());
                else
                    fail(path, "a \"real\" value must be a number, \"nan\", \"inf\" or \"-inf\"");
            } else {
                fail(path, "a \"real\" value must be a number, \"nan\", \"inf\" or \"-inf\"");
            }
        } else if (k == "bool") {
            if (!v.is_boolean()) fail(path, "a \"bool\" value must be true or false");
            node.SetBoolValue(v.get<bool>());
        } else if (k == "text") {
            if (!v.is_string()) fail(path, "a \"text\" value must be a string");
            node.SetTextValue(wide(v.get_ref<const std::string&>()));
        } else if (k == "bytes") {
            if (!v.is_string()) fail(path, "a \"bytes\" value must be a base64 string");
            node.SetBytesValue(fromBase64(v.get_ref<const std::string&>(), path));
        } else {
            fail(path, "unknown kind \"" + k + "\"");
        }
    }
    if (children) {
        if (!children->is_array()) fail(path, "\"children\" must be an array");
        for (std::size_t i = 0; i < children->size(); ++i) {
            const json& c = (*children)[i];
            NodePlace childPath{&path, nullptr, i};
            // Checked here as well as in readNode, since the name is needed before the child can
            // be created.
            if (!c.is_object()) fail(childPath, "a node must be an object");
            auto name = c.find("name");
            if (name == c.end() || !name->is_string()) fail(childPath, "a node needs a \"name\" string");
            std::wstring childName = wide(name->get_ref<const std::string&>());
            // From here on errors show the child's name instead of its number. The pointer leads
            // into the parsed document, which outlives the recursion.
            childPath.name = &name->get_ref<const std::string&>();
            // One lookup: AddChild answers the existing child of that name.
            const int before = node.GetChildCount();
            // AddChild ignores ASCII case, so Font and FONT under one parent are duplicates, which
            // the unchanged count reveals. The name also ends at its first NUL.
            CKeyNode* child = node.AddChild(childName.c_str());
            if (node.GetChildCount() == before) fail(childPath, "duplicate child name");
            readNode(c, *child, childPath, nodes, limits);
        }
    }
}

// Builds the document as nlohmann's own DOM builder does, refusing nesting
// beyond the limit and a member name given twice in one object on the way.
// (The library's parser with a callback would check the same, but it scans
// the enclosing array after every object it ends, which makes a node with
// many children quadratic.)
class CheckedDomBuilder {
public:
    // m_dom writes into document through a reference, so document must be declared before it, and
    // the builder must not be copied or moved.
    CheckedDomBuilder(int maxJsonDepth, int maxDepth) : m_dom(document), m_maxJsonDepth(maxJsonDepth), m_maxDepth(maxDepth) {}

    json document;

    bool null() { return m_dom.null(); }
    bool boolean(bool v) { return m_dom.boolean(v); }
    bool number_integer(json::number_integer_t v) { return m_dom.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return m_dom.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) { return m_dom.number_float(v, s); }
    bool string(json::string_t& v) { return m_dom.string(v); }
    bool binary(json::binary_t& v) { return m_dom.binary(v); }
    bool start_object(std::size_t n) {
        // Runs before the event is passed on, so nesting that is too deep stops the parse before
        // it is built.
        open();
        m_keys.emplace_back();
        return m_dom.start_object(n);
    }
    bool key(json::string_t& k) {
        // Only the innermost object's names are tested, so each node may have its own name member.
        // Without this the later of two equal members would silently win.
        if (!m_keys.back().insert(k).second) throw KeyTreeError("key tree: member \"" + k + "\" appears twice");
        return m_dom.key(k);
    }
    bool end_object() {
        // Undoes what start_object did, so that m_keys.back() is the enclosing object's set again.
        m_keys.pop_back();
        --m_open;
        return m_dom.end_object();
    }
    bool start_array(std::size_t n) {
        open();
        return m_dom.start_array(n);
    }
    bool end_array() {
        --m_open;
        return m_dom.end_array();
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
        // Throws the library's exception, which parseKeyTreeJson turns into a KeyTreeError; that
        // is why the result of sax_parse needs no test there.
        return m_dom.parse_error(position, token, e);
    }

private:
    void open() {
        if (m_open >= m_maxJsonDepth)
            throw KeyTreeError("key tree: nested deeper than " + std::to_string(m_maxDepth) + " levels");
        ++m_open;
    }

    nlohmann::detail::json_sax_dom_parser<json> m_dom;
    int m_maxJsonDepth;
    int m_maxDepth;
    int m_open = 0;
    std::vector<std::set<std::string>> m_keys;  // member names of the open objects
};

}  // namespace

std::string formatReal(double value) {
    // The sign and payload of a NaN are dropped: it is read back as the plain quiet one.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    std::array<char, 64> buf;
    // Gives the shortest text that reads back as the same double, whatever the locale, and that is
    // far shorter than the buffer.
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    std::string text(buf.data(), end);
    // A real stays recognisable as one: "1" becomes "1.0", "-0" "-0.0".
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

std::unique_ptr<CKeyNode> parseKeyTreeJson(std::string_view text, const KeyTreeLimits& limits) {
    if (text.size() > limits.maxBytes)
        throw KeyTreeError("key tree: document larger than " + std::to_string(limits.maxBytes) + " bytes");
    // A node is two JSON levels (its object and the children array), and the
    // document adds one.
    CheckedDomBuilder builder(2 * limits.maxDepth + 3, limits.maxDepth);
    // With maxDepth 1 the builder allows 5 open levels: the document, the root, its children
    // array, a child and that child's array. A grandchild would open the sixth.
    try {
        json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const json::exception& e) {
        throw KeyTreeError(std::string("key tree: malformed JSON: ") + e.what());
    }
    json& doc = builder.document;
    if (!doc.is_object()) fail("", "the document must be an object");
    // Unknown members are errors, as in readNode, so a misspelt one does not pass unnoticed.
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "keytree" && it.key() != "root") fail("", "unknown member \"" + it.key() + "\"");
    auto version = doc.find("keytree");
    if (version == doc.end() || !version->is_number_integer()) fail("", "not a key tree (no \"keytree\" version)");
    if (version->get<std::int64_t>() != kFormatVersion)
        fail("", "unsupported key tree version " + version->dump());
    auto root = doc.find("root");
    if (root == doc.end() || !root->is_object()) fail("", "no \"root\" node");
    auto name = root->find("name");
    if (name == root->end() || !name->is_string()) fail("root", "a node needs a \"name\" string");
    auto tree = std::make_unique<CKeyNode>(wide(name->get_ref<const std::string&>()).c_str());
    std::size_t nodes = 0;
    static const std::string rootName = "root";
    // If this throws, the half-filled tree is freed by its unique_ptr and the caller gets nothing.
    readNode(*root, *tree, NodePlace{nullptr, &rootName, 0}, nodes, limits);
    return tree;
}

std::string keyTreeToJson(const CKeyNode& root, const KeyTreeLimits& limits) {
    std::string out = "{\n  \"keytree\": " + std::to_string(kFormatVersion) + ",\n  \"root\": ";
    // Level 1 because the root is a member of the document object; the depth still starts at 0.
    writeNode(out, root, 1, 0, limits);
    out += "\n}\n";
    return out;
}

std::unique_ptr<CKeyNode> loadKeyTreeFile(const std::filesystem::path& path, const KeyTreeLimits& limits) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw KeyTreeError("key tree: cannot open " + path.string());
    std::string text;
    // Read one byte more than allowed, so that a file that grew past the
    // limit after any size check is still refused without reading it whole.
    std::vector<char> buf(64 * 1024);
    while (in && text.size() <= limits.maxBytes) {
        // With a limit of 10 and 8 bytes read, 3 more are asked for; getting all of them makes 11
        // and shows that the file is too large.
        std::size_t want = std::min(buf.size(), limits.maxBytes + 1 - text.size());
        in.read(buf.data(), static_cast<std::streamsize>(want));
        text.append(buf.data(), static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end of the file sets only the eof and fail bits, so bad means a real read
    // error.
    if (in.bad()) throw KeyTreeError("key tree: cannot read " + path.string());
    if (text.size() > limits.maxBytes)
        throw KeyTreeError("key tree: " + path.string() + " is larger than " + std::to_string(limits.maxBytes) +
                           " bytes");
    try {
        return parseKeyTreeJson(text, limits);
    } catch (const KeyTreeError& e) {
        throw KeyTreeError(path.string() + ": " + e.what());
    }
}

void saveKeyTreeFile(const std::filesystem::path& path, const CKeyNode& root, const KeyTreeLimits& limits) {
    // The whole text is made first, so a tree that is too deep throws before the old file is
    // touched.
    std::string text = keyTreeToJson(root, limits);
    if (std::string error = kvo::win::replaceFileAtomically(path.string(), text); !error.empty())
        throw KeyTreeError("key tree: " + error);
}

}  // namespace kvo::base
