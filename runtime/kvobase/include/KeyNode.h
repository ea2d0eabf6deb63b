// CKeyNode: the key tree through which the station and the modules exchange
// configurations and methods.
//
// A node has a name, at most one value, a mark, a flag word and children in
// the order they were added. A key is a child: SetValue(key, ...) writes the
// value of the child named `key` (creating it when missing) and answers that
// child, so that the caller can mark it; GetValue reads it. Names are unique
// among the children of a node and compare without regard to ASCII case
// ("Units" and "UNITS" are one child), keeping the spelling of the first
// write.
//
// Value kinds: integer (64-bit, written from any integer type), real
// (double), truth value, text (wide) and byte array. Reading converts only
// where nothing is lost:
//   - integer and truth value into a real (integers up to 2^53 in
//     magnitude),
//   - truth value into an integer (0 or 1), integer and integral real into
//     a truth value (value != 0),
//   - a real with an integral value into an integer type that holds it,
//   - an integer into a narrower integer type when it fits that type's
//     signed or unsigned range (the bit pattern is taken, as Windows code
//     treats a 32-bit word either way).
// A text never converts to or from a number, a byte array to or from
// anything. A read that finds no key, a value of another kind, or a value
// that does not convert answers false and leaves the target unchanged.
//
// Children keep their order in a list; a node with many children also keeps
// an index by folded name beside it, so that finding a child (and with it
// every keyed read and write, and the duplicate check of the file reader)
// does not scan the siblings: a configuration with hundreds of thousands of
// children of one node loads in linear time.
//
// A tree is not locked: a caller that shares one between threads guards it.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class KVO_API CKeyNode {
public:
    enum class Kind { None, Integer, Real, Bool, Text, Bytes };

    explicit CKeyNode(LPCTSTR name = nullptr);
    // A deep copy: name, value, mark, flags and every child.
    CKeyNode(const CKeyNode& other);
    // As CopyFrom: the name stays.
    CKeyNode& operator=(const CKeyNode& other);
    ~CKeyNode();

    LPCTSTR GetName() const { return m_strName.c_str(); }
    CKeyNode* GetParent() const { return m_pParent; }

    // ---- children ----------------------------------------------------------
    // The child `name`, or null (also for a null name).
    CKeyNode* FindChild(LPCTSTR name);
    const CKeyNode* FindChild(LPCTSTR name) const;
    // The child `name`, created (empty, at the end) when missing.
    CKeyNode* AddChild(LPCTSTR name);
    // Removes the child `name` and its subtree; false when there is none.
    bool RemoveChild(LPCTSTR name);
    // Removes the value, the children, the mark and the flags; the name stays.
    void RemoveAll();
    int GetChildCount() const { return static_cast<int>(m_Children.size()); }
    // Children in the order they were added; null outside 0..count-1.
    CKeyNode* GetChild(int index);
    const CKeyNode* GetChild(int index) const;

    // Replaces value, mark, flags and children of this node by a deep copy
    // of `source`'s (the name stays). `source` may be this node or lie
    // inside or above it. A null source changes nothing.
    void CopyFrom(const CKeyNode* source);
    void CopyFrom(const CKeyNode& source) { CopyFrom(&source); }

    // Deep equality: names (exact spelling), kinds, values (reals bit for
    // bit, so 0.0 and -0.0 differ), marks, flags and children in order.
    bool IsEqual(const CKeyNode& other) const;
    bool operator==(const CKeyNode& other) const { return IsEqual(other); }

    // ---- the mark and the flag word of this node ----------------------------
    void SetMark(bool mark = true) { m_bMark = mark; }
    bool GetMark() const { return m_bMark; }
    DWORD GetFlags() const { return m_dwFlags; }
    void SetFlags(DWORD flags) { m_dwFlags = flags; }

    // ---- the value of this node ---------------------------------------------
    Kind GetKind() const { return m_Kind; }
    bool HasValue() const { return m_Kind != Kind::None; }
    void ClearValue();
    // Raw access for serializers; each answers false for another kind.
    bool GetIntegerValue(std::int64_t& value) const;
    bool GetRealValue(double& value) const;
    bool GetBoolValue(bool& value) const;
    const std::wstring* GetTextValue() const;
    const std::vector<BYTE>* GetBytesValue() const;
    void SetIntegerValue(std::int64_t value);
    void SetRealValue(double value);
    void SetBoolValue(bool value);
    void SetTextValue(std::wstring value);
    void SetBytesValue(std::vector<BYTE> value);

    // ---- keyed writes: the key's child gets the value and `flags` ------------
    // Each answers the key's node (null for a null key). A write replaces a
    // value of any kind; the key's children and mark stay.
    CKeyNode* SetValue(LPCTSTR key, double value, DWORD flags = 0);
    CKeyNode* SetValue(LPCTSTR key, long value, DWORD flags = 0);
    template <std::integral T>
    CKeyNode* SetValue(LPCTSTR key, T value, DWORD flags = 0) {
        if constexpr (std::is_same_v<T, bool>)
            return SetBool(key, value, flags);
        else if constexpr (std::is_signed_v<T>)
            return SetInteger(key, static_cast<std::int64_t>(value), flags);
        else  // values above the 64-bit signed range keep their bit pattern
            return SetInteger(key, static_cast<std::int64_t>(static_cast<std::uint64_t>(value)), flags);
    }
    template <class E>
        requires std::is_enum_v<E>
    CKeyNode* SetValue(LPCTSTR key, E value, DWORD flags = 0) {
        return SetValue(key, static_cast<std::underlying_type_t<E>>(value), flags);
    }
    // Text; a null text writes an empty one.
    CKeyNode* SetValue(LPCTSTR key, LPCTSTR text, DWORD flags = 0);
    CKeyNode* SetValue(LPCTSTR key, const CString& text, DWORD flags = 0);
    CKeyNode* SetValue(LPCTSTR key, const std::wstring& text, DWORD flags = 0);
    // Byte array of `size` bytes (a record written as it lies in memory);
    // null data with a non-zero size writes nothing and answers null.
    CKeyNode* SetValue(LPCTSTR key, const void* data, DWORD size, DWORD flags = 0);
    CKeyNode* SetValue(LPCTSTR key, const std::vector<BYTE>& bytes, DWORD flags = 0);

    // ---- keyed reads (see the conversion rules above) -------------------------
    bool GetValue(LPCTSTR key, double* value) const;
    bool GetValue(LPCTSTR key, long* value) const;
    bool GetValue(LPCTSTR key, bool* value) const;
    bool GetValue(LPCTSTR key, CString* value) const;
    bool GetValue(LPCTSTR key, std::wstring* value) const;
    bool GetValue(LPCTSTR key, std::vector<BYTE>* value) const;
    // Byte array into a record: the first min(size, stored length) bytes are
    // copied, the rest of the record stays as it was.
    bool GetValue(LPCTSTR key, void* data, DWORD size) const;
    // Other integer types (int, LONG, DWORD, WORD, BYTE, ...). Character
    // types are left out: a TCHAR buffer is no integer.
    template <std::integral T>
        requires(!std::is_same_v<T, long> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                 !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
                 !std::is_same_v<T, char32_t>)
    bool GetValue(LPCTSTR key, T* value) const {
        std::int64_t v;
        if (!value || !GetInteger(key, v) || !FitsWord<T>(v)) return false;
        *value = static_cast<T>(v);
        return true;
    }
    // The reference forms the module code uses for its members.
    template <std::integral T>
    bool GetValue(LPCTSTR key, T& value) const {
        return GetValue(key, &value);
    }
    bool GetValue(LPCTSTR key, double& value) const { return GetValue(key, &value); }
    bool GetValue(LPCTSTR key, CString& value) const { return GetValue(key, &value); }
    // Length of a byte-array value; -1 when the key is missing or holds
    // another kind.
    long GetValueSize(LPCTSTR key) const;
    // The kind stored under `key`, Kind::None when the key is missing.
    Kind GetValueKind(LPCTSTR key) const;

private:
    template <class T>
    static bool FitsWord(std::int64_t v) {
        if constexpr (sizeof(T) >= sizeof(std::int64_t)) {
            return true;  // every 64-bit pattern fits
        } else {
            using S = std::make_signed_t<T>;
            using U = std::make_unsigned_t<T>;
            return v >= static_cast<std::int64_t>(std::numeric_limits<S>::min()) &&
                   v <= static_cast<std::int64_t>(std::numeric_limits<U>::max());
        }
    }
    CKeyNode* SetInteger(LPCTSTR key, std::int64_t value, DWORD flags);
    CKeyNode* SetBool(LPCTSTR key, bool value, DWORD flags);
    bool GetInteger(LPCTSTR key, std::int64_t& value) const;
    CKeyNode* Write(LPCTSTR key, DWORD flags);
    void AssignFrom(const CKeyNode& source);  // value, mark, flags, children
    void RebuildIndex();                       // after the child list was replaced

    struct ChildIndex;  // folded name -> child, kept only for nodes with many children

    std::wstring m_strName;
    CKeyNode* m_pParent = nullptr;
    Kind m_Kind = Kind::None;
    std::int64_t m_nValue = 0;  // Integer, Bool (0/1)
    double m_dValue = 0.0;      // Real
    std::wstring m_strValue;    // Text
    std::vector<BYTE> m_Bytes;  // Bytes
    bool m_bMark = false;
    DWORD m_dwFlags = 0;
    std::vector<std::unique_ptr<CKeyNode>> m_Children;
    std::unique_ptr<ChildIndex> m_pIndex;
};
