/*
 * Implements a tree of named nodes, each with at most one typed value, a mark, flags and the
 * children it owns. Keyed setters go through Write, which finds or creates the child with AddChild
 * and sets its flags before the value is stored; keyed getters go through FindChild and test the
 * child's kind before they answer. Child names are unique without regard to ASCII case. A short
 * child list is scanned, a longer one gets a hash index of borrowed pointers, so code that changes
 * m_Children must keep m_pIndex in step.
 */
#include "KeyNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <wchar.h>

namespace {

// Only A to Z are folded, whatever the locale; letters outside ASCII that differ in case stay
// different names.
wchar_t foldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// Walks b in step with a, since the length of b is not known; testing b[i] == 0 first keeps the
// loop from reading past its terminator. With a = "Key", "KE" fails in the loop at i = 2 and
// "keys" fails at the end, where b[3] is 's'.
bool sameName(const std::wstring& a, LPCTSTR b) {
    std::size_t i = 0;
    for (; i < a.size(); ++i) {
        if (b[i] == 0 || foldAscii(a[i]) != foldAscii(b[i])) return false;
    }
    return b[i] == 0;
}

// Below this many children a scan is as fast as a hash and costs no memory.
constexpr std::size_t kIndexFrom = 16;

// Hash and equality of names without regard to ASCII case, so that a name
// finds its child whatever the spelling; looked up by the caller's text
// without copying it.
struct FoldedHash {
    using is_transparent = void;
    // Must fold exactly as FoldedEqual does, so that "Key" and "KEY" hash alike; names that
    // compare equal but hash differently would not be found.
    std::size_t operator()(std::wstring_view name) const {
        std::size_t h = 14695981039346656037ull;
        for (wchar_t c : name) h = (h ^ static_cast<std::size_t>(foldAscii(c))) * 1099511628211ull;
        return h;
    }
    // A stored node is hashed by its own name, which must not change while the node is in an
    // index.
    std::size_t operator()(const CKeyNode* node) const { return (*this)(std::wstring_view(node->GetName())); }
};

struct FoldedEqual {
    using is_transparent = void;
    static bool same(std::wstring_view a, std::wstring_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (foldAscii(a[i]) != foldAscii(b[i])) return false;
        return true;
    }
    static std::wstring_view view(const CKeyNode* node) { return node->GetName(); }
    static std::wstring_view view(std::wstring_view name) { return name; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return same(view(a), view(b));
    }
};

// Integers a double holds exactly.
constexpr std::int64_t kExactInDouble = std::int64_t(1) << 53;

}  // namespace

// The pointers are borrowed from m_Children. No entry may be looked up or erased by key once its
// node is gone, because hashing reads the node's name.
struct CKeyNode::ChildIndex {
    std::unordered_set<CKeyNode*, FoldedHash, FoldedEqual> children;
};

CKeyNode::CKeyNode(LPCTSTR name) : m_strName(name ? name : L"") {}

// The copy gets the name and a deep copy of everything below, but not the parent; AssignFrom sets
// that for children it copies.
CKeyNode::CKeyNode(const CKeyNode& other) : m_strName(other.m_strName) { AssignFrom(other); }

// Takes over value, mark, flags and children but keeps this node's own name, by which its parent's
// index finds it.
CKeyNode& CKeyNode::operator=(const CKeyNode& other) {
    CopyFrom(&other);
    return *this;
}

// Defined here, where ChildIndex is a complete type, as the owning pointer m_pIndex needs it to be
// for deletion.
CKeyNode::~CKeyNode() = default;

// ---- children -------------------------------------------------------------

CKeyNode* CKeyNode::FindChild(LPCTSTR name) {
    if (!name) return nullptr;
    if (m_pIndex) {
        // A name with an embedded NUL cannot be asked for through LPCTSTR, so
        // the text up to its terminator is the whole name.
        auto it = m_pIndex->children.find(std::wstring_view(name));
        return it == m_pIndex->children.end() ? nullptr : *it;
    }
    for (auto& child : m_Children)
        if (sameName(child->m_strName, name)) return child.get();
    return nullptr;
}

void CKeyNode::RebuildIndex() {
    if (m_Children.size() < kIndexFrom) {
        m_pIndex.reset();
        return;
    }
    m_pIndex = std::make_unique<ChildIndex>();
    m_pIndex->children.reserve(m_Children.size());
    for (auto& child : m_Children) m_pIndex->children.insert(child.get());
}

const CKeyNode* CKeyNode::FindChild(LPCTSTR name) const { return const_cast<CKeyNode*>(this)->FindChild(name); }

// Finds or creates: after AddChild("Font"), AddChild("FONT") returns the same node with its first
// spelling. The list holds pointers, so its growth does not move nodes that callers already hold.
CKeyNode* CKeyNode::AddChild(LPCTSTR name) {
    if (!name) return nullptr;
    if (CKeyNode* found = FindChild(name)) return found;
    auto child = std::make_unique<CKeyNode>(name);
    child->m_pParent = this;
    m_Children.push_back(std::move(child));
    CKeyNode* added = m_Children.back().get();
    // An existing index takes just the new child; without one, the 16th child triggers the first
    // build.
    if (m_pIndex)
        m_pIndex->children.insert(added);
    else if (m_Children.size() >= kIndexFrom)
        RebuildIndex();
    return added;
}

bool CKeyNode::RemoveChild(LPCTSTR name) {
    CKeyNode* child = FindChild(name);
    if (!child) return false;
    // The index entry goes first, while the child still exists: erasing by key hashes its name,
    // which dies with the node below.
    if (m_pIndex) m_pIndex->children.erase(child);
    auto it = std::find_if(m_Children.begin(), m_Children.end(), [&](auto& c) { return c.get() == child; });
    m_Children.erase(it);
    return true;
}

void CKeyNode::RemoveAll() {
    ClearValue();
    m_Children.clear();
    m_pIndex.reset();
    m_bMark = false;
    m_dwFlags = 0;
}

CKeyNode* CKeyNode::GetChild(int index) {
    if (index < 0 || index >= GetChildCount()) return nullptr;
    return m_Children[static_cast<std::size_t>(index)].get();
}

const CKeyNode* CKeyNode::GetChild(int index) const { return const_cast<CKeyNode*>(this)->GetChild(index); }

// Copies deeply: each child goes through the copy constructor, which comes back here for the next
// level. The old children are cleared before the source's are read, so the source must not lie
// below this node; CopyFrom copies first for that reason.
void CKeyNode::AssignFrom(const CKeyNode& source) {
    m_Kind = source.m_Kind;
    m_nValue = source.m_nValue;
    m_dValue = source.m_dValue;
    m_strValue = source.m_strValue;
    m_Bytes = source.m_Bytes;
    m_bMark = source.m_bMark;
    m_dwFlags = source.m_dwFlags;
    m_Children.clear();
    m_Children.reserve(source.m_Children.size());
    for (const auto& child : source.m_Children) {
        auto copy = std::make_unique<CKeyNode>(*child);
        copy->m_pParent = this;
        m_Children.push_back(std::move(copy));
    }
    RebuildIndex();
}

void CKeyNode::CopyFrom(const CKeyNode* source) {
    if (!source || source == this) return;
    // The source may be a descendant that the assignment would destroy, or
    // an ancestor that it would change while being read: copy it first.
    CKeyNode copy(*source);
    m_Kind = copy.m_Kind;
    m_nValue = copy.m_nValue;
    m_dValue = copy.m_dValue;
    m_strValue = std::move(copy.m_strValue);
    m_Bytes = std::move(copy.m_Bytes);
    m_bMark = copy.m_bMark;
    m_dwFlags = copy.m_dwFlags;
    m_Children = std::move(copy.m_Children);
    m_pIndex = std::move(copy.m_pIndex);  // the index points at the children that moved with it
    // The moved children still name the local copy as their parent, and it ends with this call.
    // Deeper nodes need nothing, since their parents kept their addresses.
    for (auto& child : m_Children) child->m_pParent = this;
}

// Stricter than lookup: names must match in case too, and children are compared by position, so
// the same children in another order make unequal trees.
bool CKeyNode::IsEqual(const CKeyNode& other) const {
    if (m_strName != other.m_strName || m_Kind != other.m_Kind || m_bMark != other.m_bMark ||
        m_dwFlags != other.m_dwFlags || m_Children.size() != other.m_Children.size())
        return false;
    switch (m_Kind) {
    case Kind::None: break;
    case Kind::Integer:
    case Kind::Bool:
        if (m_nValue != other.m_nValue) return false;
        break;
    case Kind::Real:
        // Compared by bits: a NaN equals the same NaN, while 0.0 and -0.0 differ; == would decide
        // both the other way.
        if (std::memcmp(&m_dValue, &other.m_dValue, sizeof m_dValue) != 0) return false;
        break;
    case Kind::Text:
        if (m_strValue != other.m_strValue) return false;
        break;
    case Kind::Bytes:
        if (m_Bytes != other.m_Bytes) return false;
        break;
    }
    for (std::size_t i = 0; i < m_Children.size(); ++i)
        if (!m_Children[i]->IsEqual(*other.m_Children[i])) return false;
    return true;
}

// ---- the value of this node -------------------------------------------------

void CKeyNode::ClearValue() {
    // The value setters start here, so that nothing of the former kind is left behind.
    m_Kind = Kind::None;
    m_nValue = 0;
    m_dValue = 0.0;
    m_strValue.clear();
    m_strValue.shrink_to_fit();
    m_Bytes.clear();
    m_Bytes.shrink_to_fit();
}

// The getters without a key are strict: a Bool is refused here although it shares m_nValue,
// whereas the keyed GetInteger accepts it.
bool CKeyNode::GetIntegerValue(std::int64_t& value) const {
    if (m_Kind != Kind::Integer) return false;
    value = m_nValue;
    return true;
}

bool CKeyNode::GetRealValue(double& value) const {
    if (m_Kind != Kind::Real) return false;
    value = m_dValue;
    return true;
}

bool CKeyNode::GetBoolValue(bool& value) const {
    if (m_Kind != Kind::Bool) return false;
    value = m_nValue != 0;
    return true;
}

const std::wstring* CKeyNode::GetTextValue() const { return m_Kind == Kind::Text ? &m_strValue : nullptr; }

const std::vector<BYTE>* CKeyNode::GetBytesValue() const { return m_Kind == Kind::Bytes ? &m_Bytes : nullptr; }

void CKeyNode::SetIntegerValue(std::int64_t value) {
    ClearValue();
    m_Kind = Kind::Integer;
    m_nValue = value;
}

void CKeyNode::SetRealValue(double value) {
    ClearValue();
    m_Kind = Kind::Real;
    m_dValue = value;
}

void CKeyNode::SetBoolValue(bool value) {
    ClearValue();
    m_Kind = Kind::Bool;
    m_nValue = value ? 1 : 0;
}

void CKeyNode::SetTextValue(std::wstring value) {
    ClearValue();
    m_Kind = Kind::Text;
    m_strValue = std::move(value);
}

void CKeyNode::SetBytesValue(std::vector<BYTE> value) {
    ClearValue();
    m_Kind = Kind::Bytes;
    m_Bytes = std::move(value);
}

// ---- keyed writes -----------------------------------------------------------

CKeyNode* CKeyNode::Write(LPCTSTR key, DWORD flags) {
    // On an existing child the flags are replaced, even by 0, while its mark and its own children
    // stay. A null key creates nothing and gives null.
    CKeyNode* node = AddChild(key);
    if (node) node->m_dwFlags = flags;
    return node;
}

CKeyNode* CKeyNode::SetValue(LPCTSTR key, double value, DWORD flags) {
    CKeyNode* node = Write(key, flags);
    if (node) node->SetRealValue(value);
    return node;
}

CKeyNode* CKeyNode::SetValue(LPCTSTR key, long value, DWORD flags) {
    return SetInteger(key, static_cast<std::int64_t>(value), flags);
}

CKeyNode* CKeyNode::SetInteger(LPCTSTR key, std::int64_t value, DWORD flags) {
    CKeyNode* node = Write(key, flags);
    if (node) node->SetIntegerValue(value);
    return node;
}

CKeyNode* CKeyNode::SetBool(LPCTSTR key, bool value, DWORD flags) {
    CKeyNode* node = Write(key, flags);
    if (node) node->SetBoolValue(value);
    return node;
}

CKeyNode* CKeyNode::SetValue(LPCTSTR key, LPCTSTR text, DWORD flags) {
    CKeyNode* node = Write(key, flags);
    // A null text is stored as an empty one. The text ends at its first NUL, unlike the CString
    // overload, which goes by length.
    if (node) node->SetTextValue(text ? std::wstring(text) : std::wstring());
    return node;
}

CKeyNode* CKeyNode::SetValue(LPCTSTR key, const CString& text, DWORD flags) {
    CKeyNode* node = Write(key, flags);
    if (node) node->SetTextValue(std::wstring(text.GetString(), static_cast<std::size_t>(text.GetLength())));
    return node;
}

CKeyNode* CKeyNode::SetValue(LPCTSTR key, const std::wstring& text, DWORD flags) {
    CKeyNode* node = Write(key, flags);
    if (node) node->SetTextValue(text);
    return node;
}

CKeyNode* CKeyNode::SetValue(LPCTSTR key, const void* data, DWORD size, DWORD flags) {
    // Refused before Write, so that a bad call neither creates the child nor changes its flags.
    // Null with size 0 stores an empty blob.
    if (!data && size != 0) return nullptr;
    CKeyNode* node = Write(key, flags);
    if (node) {
        const auto* p = static_cast<const BYTE*>(data);
        node->SetBytesValue(size ? std::vector<BYTE>(p, p + size) : std::vector<BYTE>());
    }
    return node;
}

CKeyNode* CKeyNode::SetValue(LPCTSTR key, const std::vector<BYTE>& bytes, DWORD flags) {
    CKeyNode* node = Write(key, flags);
    if (node) node->SetBytesValue(bytes);
    return node;
}

// ---- keyed reads --------------------------------------------------------------

bool CKeyNode::GetInteger(LPCTSTR key, std::int64_t& value) const {
    const CKeyNode* node = FindChild(key);
    if (!node) return false;
    switch (node->m_Kind) {
    case Kind::Integer:
    case Kind::Bool:
        value = node->m_nValue;
        return true;
    case Kind::Real: {
        // 3.0 gives 3 and 3.5 is refused. The range must be tested before the cast, which is
        // undefined for a double outside it.
        double d = node->m_dValue;
        // Integral reals inside the 64-bit range (2^63 itself is outside).
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return false;
        value = static_cast<std::int64_t>(d);
        return true;
    }
    default: return false;
    }
}

bool CKeyNode::GetValue(LPCTSTR key, double* value) const {
    const CKeyNode* node = value ? FindChild(key) : nullptr;
    if (!node) return false;
    switch (node->m_Kind) {
    case Kind::Real: *value = node->m_dValue; return true;
    case Kind::Integer:
    case Kind::Bool:
        // Beyond 2^53 neighbouring integers can share one double: 9007199254740993 would turn into
        // 9007199254740992, so larger magnitudes are refused, not rounded.
        if (node->m_nValue > kExactInDouble || node->m_nValue < -kExactInDouble) return false;
        *value = static_cast<double>(node->m_nValue);
        return true;
    default: return false;
    }
}

bool CKeyNode::GetValue(LPCTSTR key, long* value) const {
    std::int64_t v;
    if (!value || !GetInteger(key, v)) return false;
    *value = static_cast<long>(v);
    return true;
}

bool CKeyNode::GetValue(LPCTSTR key, bool* value) const {
    std::int64_t v;
    // A nonzero integer counts as true, and so does a whole Real such as 2.0; GetInteger refuses
    // 0.5.
    if (!value || !GetInteger(key, v)) return false;
    *value = v != 0;
    return true;
}

bool CKeyNode::GetValue(LPCTSTR key, CString* value) const {
    const CKeyNode* node = value ? FindChild(key) : nullptr;
    if (!node || node->m_Kind != Kind::Text) return false;
    *value = CString(node->m_strValue);
    return true;
}

bool CKeyNode::GetValue(LPCTSTR key, std::wstring* value) const {
    const CKeyNode* node = value ? FindChild(key) : nullptr;
    if (!node || node->m_Kind != Kind::Text) return false;
    *value = node->m_strValue;
    return true;
}

bool CKeyNode::GetValue(LPCTSTR key, std::vector<BYTE>* value) const {
    const CKeyNode* node = value ? FindChild(key) : nullptr;
    if (!node || node->m_Kind != Kind::Bytes) return false;
    *value = node->m_Bytes;
    return true;
}

bool CKeyNode::GetValue(LPCTSTR key, void* data, DWORD size) const {
    const CKeyNode* node = (data || size == 0) ? FindChild(key) : nullptr;
    if (!node || node->m_Kind != Kind::Bytes) return false;
    // Copies what fits: with 3 bytes stored and size 8, the last five bytes of the buffer stay
    // untouched; with size 2 the data is cut and the answer is still true. GetValueSize tells the
    // full length.
    std::size_t n = std::min<std::size_t>(size, node->m_Bytes.size());
    if (n) std::memcpy(data, node->m_Bytes.data(), n);
    return true;
}

long CKeyNode::GetValueSize(LPCTSTR key) const {
    const CKeyNode* node = FindChild(key);
    // -1 sets a missing child or one of another kind apart from an empty blob, which gives 0.
    if (!node || node->m_Kind != Kind::Bytes) return -1;
    return static_cast<long>(node->m_Bytes.size());
}

CKeyNode::Kind CKeyNode::GetValueKind(LPCTSTR key) const {
    const CKeyNode* node = FindChild(key);
    // None is the answer both for a missing child and for one without a value; FindChild tells
    // them apart.
    return node ? node->m_Kind : Kind::None;
}
