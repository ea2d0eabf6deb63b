/*
 * Implements a mutable string class for wide and narrow characters on top of one standard string
 * member, m_str, which the methods read or rewrite directly. Text of the other width goes through
 * convertOther, which hands it to the ANSI conversion functions before it reaches m_str. A small
 * integer passed in place of a text pointer to a constructor is taken as a resource id and follows
 * the LoadStringW path, which picks a module from the installed provider or from the caller's
 * return address. Writing through GetBuffer must be followed by ReleaseBuffer, which sets the
 * final length again.
 */
#include "kvo/win/cstring.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "kvo/win/exception.h"
#include "kvo/win/module.h"

#if __has_include("kvo/win/resource.h")
#include "kvo/win/resource.h"
#define KVO_HAVE_RESOURCES 1
#else
// The resource lookup lives beside us in this library once it is built;
// until then string loads find nothing.
namespace kvo::res {
// The weak declaration lets the library link when nothing defines this function; its address is
// then null, which loadResourceString tests before calling.
__attribute__((weak)) bool loadString(HINSTANCE first, UINT id, std::wstring& out);
}
#define KVO_HAVE_RESOURCES 0
#endif

namespace {

// Atomic because one thread may install a provider while another is loading a string. Null means
// that none is installed.
std::atomic<kvo::win::ResourceHandleProvider> g_resourceProvider{nullptr};

// The resource handle for a load without one: the installed provider's
// (MFC's current module state), else the library the call came from.
HINSTANCE resourceInstanceFor(const void* caller) {
    HINSTANCE instance = nullptr;
    // The pointer is loaded once, so the value tested is the value called even if another thread
    // replaces the provider in between.
    if (auto provider = g_resourceProvider.load()) instance = provider();
    return instance ? instance : kvo::win::moduleOfAddress(caller);
}

bool loadResourceString(HINSTANCE instance, UINT id, std::wstring& out) {
#if !KVO_HAVE_RESOURCES
    if (!&kvo::res::loadString) return false;
#endif
    return kvo::res::loadString(instance, id, out);
}

// Character helpers for both widths.
inline wint_t upper(wchar_t c) { return std::towupper(static_cast<wint_t>(c)); }
inline wint_t lower(wchar_t c) { return std::towlower(static_cast<wint_t>(c)); }
// The cast to unsigned char matters in all the narrow helpers: the C functions accept only EOF and
// values of an unsigned char, so a signed byte of -23 has to be passed as 233.
inline int upper(char c) { return std::toupper(static_cast<unsigned char>(c)); }
inline int lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }
inline bool isSpace(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }
inline bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

template <class C>
std::size_t length(const C* s) {
    return std::char_traits<C>::length(s);
}

template <class C>
int sign(int v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

int collate(const wchar_t* a, const wchar_t* b) { return std::wcscoll(a, b); }
int collate(const char* a, const char* b) { return std::strcoll(a, b); }

// Walks both strings in step and compares lowercased characters, so "Abc" against "abD" gives -1
// at the third pair. Both arguments must be terminated and not null.
template <class C>
int compareNoCase(const C* a, const C* b) {
    for (;; ++a, ++b) {
        auto x = lower(*a), y = lower(*b);
        if (x != y) return x < y ? -1 : 1;
        if (*a == 0) return 0;
    }
}

// Declared without a general body: the two specializations below cover the supported widths. The
// explicit length means the text needs no terminator, and nulls inside it reach the converter.
template <class C>
std::basic_string<C> convertOther(const typename CStringT<C>::YCHAR* text, std::size_t n);
template <>
std::wstring convertOther<wchar_t>(const char* text, std::size_t n) {
    return kvo::win::fromAnsi(std::string_view(text, n));
}
template <>
std::string convertOther<char>(const wchar_t* text, std::size_t n) {
    return kvo::win::toAnsi(std::wstring_view(text, n));
}

// The loop stops at the terminator of the set, so a null character never counts as a member.
template <class C>
bool contains(const C* set, C ch) {
    for (; *set; ++set)
        if (*set == ch) return true;
    return false;
}

}  // namespace

namespace kvo::win {
// Passing null removes the provider, and lookups go back to the module of the calling code.
void setResourceHandleProvider(ResourceHandleProvider provider) { g_resourceProvider = provider; }
}  // namespace kvo::win

// ---- construction ---------------------------------------------------------------

// A resource id in place of text loads from the library that constructs
// the string, found from the return address (these stay out of line).
template <class C>
__attribute__((noinline)) CStringT<C>::CStringT(PCXSTR text) {
    // This test has to come before any read through text. MAKEINTRESOURCE(101) arrives as a
    // pointer with the value 101, which is no readable address but becomes resource id 101. If the
    // load fails, the string stays empty.
    if (text && IS_INTRESOURCE(text)) {
        LoadStringW(resourceInstanceFor(__builtin_return_address(0)),
                    static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)));
    } else if (text) {
        m_str = text;
    }
}

template <class C>
CStringT<C>::CStringT(PCXSTR text, int n) {
    // Takes exactly n characters, nulls included, so the caller must supply at least that many. A
    // null pointer or a count of zero or less gives an empty string.
    if (text && n > 0) m_str.assign(text, static_cast<std::size_t>(n));
}

template <class C>
__attribute__((noinline)) CStringT<C>::CStringT(PCYSTR text) {
    // The id test comes first because length would read through the pointer. The return address is
    // taken here, in a function kept out of line, so that it points into the code constructing the
    // string.
    if (text && IS_INTRESOURCE(text))
        LoadStringW(resourceInstanceFor(__builtin_return_address(0)),
                    static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)));
    else if (text)
        m_str = convertOther<C>(text, length(text));
}

template <class C>
CStringT<C>::CStringT(PCYSTR text, int n) {
    if (text && n > 0) m_str = convertOther<C>(text, static_cast<std::size_t>(n));
}

template <class C>
CStringT<C>::CStringT(C ch, int repeat) {
    if (repeat > 0) m_str.assign(static_cast<std::size_t>(repeat), ch);
}

// Passes the stored length instead of searching for a terminator, so text after an embedded null
// is converted too.
template <class C>
CStringT<C>::CStringT(const CStringT<YCHAR>& other) : m_str(convertOther<C>(other.GetString(), other.GetLength())) {}

template <class C>
CStringT<C>& CStringT<C>::operator=(PCXSTR text) {
    // Null empties the string. Unlike the constructor, assignment does not look for resource ids,
    // so any other pointer must lead to terminated text.
    if (!text)
        m_str.clear();
    else
        m_str = StringType(text);  // text may point into m_str
    return *this;
}

template <class C>
CStringT<C>& CStringT<C>::operator=(PCYSTR text) {
    m_str = text ? convertOther<C>(text, length(text)) : StringType();
    return *this;
}

template <class C>
CStringT<C>& CStringT<C>::operator=(C ch) {
    m_str.assign(1, ch);
    return *this;
}

template <class C>
CStringT<C>& CStringT<C>::operator=(const CStringT<YCHAR>& other) {
    m_str = convertOther<C>(other.GetString(), other.GetLength());
    return *this;
}

template <class C>
CStringT<C>& CStringT<C>::operator+=(PCXSTR text) {
    // The temporary copy is complete before m_str grows, so text may point into this same string.
    // Null appends nothing.
    if (text) m_str += StringType(text);
    return *this;
}

template <class C>
CStringT<C>& CStringT<C>::operator+=(PCYSTR text) {
    if (text) m_str += convertOther<C>(text, length(text));
    return *this;
}

template <class C>
CStringT<C>& CStringT<C>::operator+=(const CStringT<YCHAR>& other) {
    m_str += convertOther<C>(other.GetString(), other.GetLength());
    return *this;
}

// ---- access -----------------------------------------------------------------------

template <class C>
C CStringT<C>::GetAt(int index) const {
    if (index < 0 || index > GetLength()) AfxThrowInvalidArgException();
    return m_str.c_str()[index];  // index == length reads the terminator, as the original allows
}

template <class C>
void CStringT<C>::SetAt(int index, C ch) {
    // Stricter than GetAt: the position equal to the length holds the terminator, which may be
    // read but not overwritten.
    if (index < 0 || index >= GetLength()) AfxThrowInvalidArgException();
    m_str[static_cast<std::size_t>(index)] = ch;
}

template <class C>
typename CStringT<C>::PXSTR CStringT<C>::GetBuffer() {
    return m_str.data();
}

// Growing pads with nulls and changes the reported length at once. With "abc", GetBuffer(10) makes
// the length 10; after the caller writes "hello" and its terminator, ReleaseBuffer(-1) brings it
// to 5. A smaller minLength does not shorten the string.
template <class C>
typename CStringT<C>::PXSTR CStringT<C>::GetBuffer(int minLength) {
    if (minLength > GetLength()) m_str.resize(static_cast<std::size_t>(minLength), C(0));
    return m_str.data();
}

template <class C>
typename CStringT<C>::PXSTR CStringT<C>::GetBufferSetLength(int n) {
    // Sets the length exactly, cutting or padding with nulls as needed; a negative n counts as
    // zero.
    m_str.resize(n > 0 ? static_cast<std::size_t>(n) : 0, C(0));
    return m_str.data();
}

template <class C>
void CStringT<C>::ReleaseBuffer(int newLength) {
    std::size_t n;
    // A negative length means that the text ends at the first null, or at the full size if there
    // is none. An explicit length is capped at the current size, so this call can shorten the
    // string but not extend it.
    if (newLength < 0) {
        n = 0;
        while (n < m_str.size() && m_str[n] != C(0)) ++n;
    } else {
        n = std::min(static_cast<std::size_t>(newLength), m_str.size());
    }
    m_str.resize(n);
}

template <class C>
void CStringT<C>::Truncate(int n) {
    // Only shortens; a negative or too large n leaves the string as it is.
    if (n >= 0 && n < GetLength()) m_str.resize(static_cast<std::size_t>(n));
}

template <class C>
void CStringT<C>::SetString(PCXSTR text) {
    *this = text;
}

template <class C>
void CStringT<C>::SetString(PCXSTR text, int n) {
    if (!text || n <= 0)
        m_str.clear();
    else
        m_str = StringType(text, static_cast<std::size_t>(n));
}

template <class C>
void CStringT<C>::Append(PCXSTR text) {
    *this += text;
}

template <class C>
void CStringT<C>::Append(PCXSTR text, int n) {
    if (text && n > 0) m_str += StringType(text, static_cast<std::size_t>(n));
}

// ---- comparison ----------------------------------------------------------------------

template <class C>
int CStringT<C>::Compare(PCXSTR text) const {
    static const C empty[1] = {0};
    if (!text) text = empty;
    // The extra character brings the terminator of the shorter string into the comparison, so a
    // prefix sorts first: for "ab" and "abc" three characters are compared, and the null against
    // 'c' gives -1.
    int r = std::char_traits<C>::compare(m_str.c_str(), text, std::min(m_str.size(), length(text)) + 1);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

template <class C>
int CStringT<C>::CompareNoCase(PCXSTR text) const {
    static const C empty[1] = {0};
    return compareNoCase(m_str.c_str(), text ? text : empty);
}

template <class C>
int CStringT<C>::Collate(PCXSTR text) const {
    static const C empty[1] = {0};
    // The order comes from the collation rules of the current C locale, not from character values
    // as in Compare.
    int r = collate(m_str.c_str(), text ? text : empty);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

template <class C>
int CStringT<C>::CollateNoCase(PCXSTR text) const {
    // Works on lowercased copies, so this string keeps its case. The constructor turns a null text
    // into an empty string.
    CStringT a(*this), b(text);
    a.MakeLower();
    b.MakeLower();
    return a.Collate(b);
}

// ---- search -----------------------------------------------------------------------------

template <class C>
int CStringT<C>::Find(C ch, int start) const {
    if (start < 0) start = 0;
    // A start equal to the length finds nothing here, since no character is left to match.
    if (start >= GetLength()) return -1;
    auto pos = m_str.find(ch, static_cast<std::size_t>(start));
    return pos == StringType::npos ? -1 : static_cast<int>(pos);
}

template <class C>
int CStringT<C>::Find(PCXSTR sub, int start) const {
    if (!sub) return -1;
    if (start < 0) start = 0;
    // A start equal to the length is allowed in this overload, so an empty sub is found there:
    // Find of "" from 3 in "abc" returns 3.
    if (start > GetLength()) return -1;
    auto pos = m_str.find(sub, static_cast<std::size_t>(start));
    return pos == StringType::npos ? -1 : static_cast<int>(pos);
}

template <class C>
int CStringT<C>::ReverseFind(C ch) const {
    auto pos = m_str.rfind(ch);
    return pos == StringType::npos ? -1 : static_cast<int>(pos);
}

template <class C>
int CStringT<C>::FindOneOf(PCXSTR chars) const {
    if (!chars) return -1;
    auto pos = m_str.find_first_of(chars);
    return pos == StringType::npos ? -1 : static_cast<int>(pos);
}

// ---- extraction ---------------------------------------------------------------------------

template <class C>
CStringT<C> CStringT<C>::Left(int count) const {
    if (count < 0) count = 0;
    // A count beyond the end is harmless, because substr stops at the end of the string.
    return CStringT(m_str.substr(0, static_cast<std::size_t>(count)));
}

template <class C>
CStringT<C> CStringT<C>::Right(int count) const {
    if (count < 0) count = 0;
    // Also protects the unsigned subtraction below, which would wrap for a count of 5 on a string
    // of 3.
    if (count >= GetLength()) return *this;
    return CStringT(m_str.substr(m_str.size() - static_cast<std::size_t>(count)));
}

template <class C>
CStringT<C> CStringT<C>::Mid(int first) const {
    return Mid(first, GetLength());
}

template <class C>
CStringT<C> CStringT<C>::Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    // Returning early keeps substr from throwing when first lies beyond the end.
    if (first >= GetLength()) return CStringT();
    return CStringT(m_str.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

template <class C>
CStringT<C> CStringT<C>::SpanIncluding(PCXSTR chars) const {
    if (!chars) return CStringT();
    // The first character outside the set ends the span: "123abc" with the ten digits gives
    // position 3 and so "123". If there is none, the whole string qualifies.
    auto pos = m_str.find_first_not_of(chars);
    return pos == StringType::npos ? *this : Left(static_cast<int>(pos));
}

template <class C>
CStringT<C> CStringT<C>::SpanExcluding(PCXSTR chars) const {
    // A null set excludes nothing, so the result is the full string, whereas SpanIncluding returns
    // an empty one.
    if (!chars) return *this;
    auto pos = m_str.find_first_of(chars);
    return pos == StringType::npos ? *this : Left(static_cast<int>(pos));
}

// Callers start at 0 and pass the same start back until it becomes -1. For "a,,b" split at a
// comma, the first call returns "a" and sets start to 2, the second skips the other comma, returns
// "b" and sets start to 4, and the third sets -1. Empty fields are therefore not reported.
template <class C>
CStringT<C> CStringT<C>::Tokenize(PCXSTR delimiters, int& start) const {
    if (start < 0 || start >= GetLength() || !delimiters || !*delimiters) {
        // An empty delimiter set gives the rest of the string as one token. Start then equals the
        // length, so the following call ends the sequence.
        if (delimiters && !*delimiters && start >= 0 && start < GetLength()) {
            CStringT all = Mid(start);
            start = GetLength();
            return all;
        }
        start = -1;
        return CStringT();
    }
    auto begin = m_str.find_first_not_of(delimiters, static_cast<std::size_t>(start));
    // Only delimiters were left, so the sequence ends here without a last empty token.
    if (begin == StringType::npos) {
        start = -1;
        return CStringT();
    }
    auto end = m_str.find_first_of(delimiters, begin);
    if (end == StringType::npos) end = m_str.size();
    // Steps over the one delimiter that ended the token; at the end of the string there is none to
    // step over.
    start = static_cast<int>(end == m_str.size() ? end : end + 1);
    return CStringT(m_str.substr(begin, end - begin));
}

// ---- modification ---------------------------------------------------------------------------

template <class C>
CStringT<C>& CStringT<C>::MakeUpper() {
    for (auto& c : m_str) c = static_cast<C>(upper(c));
    return *this;
}

template <class C>
CStringT<C>& CStringT<C>::MakeLower() {
    for (auto& c : m_str) c = static_cast<C>(lower(c));
    return *this;
}

template <class C>
CStringT<C>& CStringT<C>::MakeReverse() {
    std::reverse(m_str.begin(), m_str.end());
    return *this;
}

template <class C>
int CStringT<C>::Replace(C oldChar, C newChar) {
    int count = 0;
    // Nothing would change, so this only reports the number of matches.
    if (oldChar == newChar) return static_cast<int>(std::count(m_str.begin(), m_str.end(), oldChar));
    for (auto& c : m_str)
        if (c == oldChar) c = newChar, ++count;
    return count;
}

// Scans from left to right and does not search replaced text again: replacing "aa" with "b" in
// "aaa" gives "ba" and returns 1.
template <class C>
int CStringT<C>::Replace(PCXSTR oldText, PCXSTR newText) {
    if (!oldText || !*oldText) return 0;
    // Both arguments are copied before m_str changes, so they may point into it. A null newText
    // deletes the matches.
    StringType from(oldText), to(newText ? newText : StringType());
    StringType result;
    int count = 0;
    std::size_t pos = 0;
    for (;;) {
        auto hit = m_str.find(from, pos);
        if (hit == StringType::npos) break;
        result.append(m_str, pos, hit - pos);
        result += to;
        pos = hit + from.size();
        ++count;
    }
    // Without a match the string is left untouched; otherwise the tail after the last match still
    // has to be added before the swap.
    if (count) {
        result.append(m_str, pos, StringType::npos);
        m_str.swap(result);
    }
    return count;
}

template <class C>
int CStringT<C>::Remove(C ch) {
    auto before = m_str.size();
    // std::remove only moves the kept characters forward; erase then drops the leftover tail, and
    // the difference in size is the number removed.
    m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
    return static_cast<int>(before - m_str.size());
}

template <class C>
int CStringT<C>::Insert(int index, C ch) {
    if (index < 0) index = 0;
    // Out-of-range positions are clamped, so the character goes to the front or the end instead of
    // raising an error.
    if (index > GetLength()) index = GetLength();
    m_str.insert(static_cast<std::size_t>(index), 1, ch);
    return GetLength();
}

template <class C>
int CStringT<C>::Insert(int index, PCXSTR text) {
    if (index < 0) index = 0;
    if (index > GetLength()) index = GetLength();
    if (text) m_str.insert(static_cast<std::size_t>(index), StringType(text));
    return GetLength();
}

template <class C>
int CStringT<C>::Delete(int index, int count) {
    // Clamping the index does not reduce the count: Delete(-2, 3) removes the first three
    // characters. A count past the end removes what is there.
    if (index < 0) index = 0;
    if (count > 0 && index < GetLength()) m_str.erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
    return GetLength();
}

template <class C>
CStringT<C>& CStringT<C>::TrimLeft() {
    // Counts the leading characters first and erases them in one step, so the remaining text moves
    // only once.
    std::size_t i = 0;
    while (i < m_str.size() && isSpace(m_str[i])) ++i;
    m_str.erase(0, i);
    return *this;
}

template <class C>
CStringT<C>& CStringT<C>::TrimRight() {
    std::size_t n = m_str.size();
    while (n > 0 && isSpace(m_str[n - 1])) --n;
    m_str.resize(n);
    return *this;
}

template <class C>
CStringT<C>& CStringT<C>::TrimLeft(C ch) {
    std::size_t i = 0;
    while (i < m_str.size() && m_str[i] == ch) ++i;
    m_str.erase(0, i);
    return *this;
}

template <class C>
CStringT<C>& CStringT<C>::TrimRight(C ch) {
    std::size_t n = m_str.size();
    while (n > 0 && m_str[n - 1] == ch) --n;
    m_str.resize(n);
    return *this;
}

template <class C>
CStringT<C>& CStringT<C>::TrimLeft(PCXSTR chars) {
    // With no characters to trim, the string is returned unchanged.
    if (!chars || !*chars) return *this;
    std::size_t i = 0;
    while (i < m_str.size() && contains(chars, m_str[i])) ++i;
    m_str.erase(0, i);
    return *this;
}

template <class C>
CStringT<C>& CStringT<C>::TrimRight(PCXSTR chars) {
    if (!chars || !*chars) return *this;
    std::size_t n = m_str.size();
    while (n > 0 && contains(chars, m_str[n - 1])) --n;
    m_str.resize(n);
    return *this;
}

template <class C>
CStringT<C>& CStringT<C>::Trim() {
    // The right end goes first, so fewer characters have to be moved when the left end is erased.
    return TrimRight().TrimLeft();
}
template <class C>
CStringT<C>& CStringT<C>::Trim(C ch) {
    return TrimRight(ch).TrimLeft(ch);
}
template <class C>
CStringT<C>& CStringT<C>::Trim(PCXSTR chars) {
    return TrimRight(chars).TrimLeft(chars);
}

// ---- formatting ------------------------------------------------------------------------------

template <class C>
void CStringT<C>::FormatV(PCXSTR format, va_list args) {
    // The result is complete before it is assigned, so string arguments may point into the old
    // contents. The caller that started args must also end it.
    m_str = kvo::win::formatV(format, args);
}

template <class C>
void CStringT<C>::AppendFormatV(PCXSTR format, va_list args) {
    m_str += kvo::win::formatV(format, args);
}

template <class C>
void CStringT<C>::FormatRaw(PCXSTR format, ...) {
    va_list ap;
    va_start(ap, format);
    m_str = kvo::win::formatV(format, ap);
    va_end(ap);
}

template <class C>
void CStringT<C>::AppendFormatRaw(PCXSTR format, ...) {
    va_list ap;
    va_start(ap, format);
    m_str += kvo::win::formatV(format, ap);
    va_end(ap);
}

template <class C>
void CStringT<C>::FormatMessageRaw(PCXSTR format, ...) {
    va_list ap;
    va_start(ap, format);
    // Passes the address of the list, so the reads in FormatMessageV advance this very list.
    FormatMessageV(format, &ap);
    va_end(ap);
}

// Message inserts: %1..%99, each optionally followed by !printf-spec!. The
// arguments are read in index order, each with the type its spec names.
template <class C>
void CStringT<C>::FormatMessageV(PCXSTR format, va_list* args) {
    m_str.clear();
    if (!format) return;
    struct Insert {
        StringType spec;  // e.g. "s", "d", "5.2f"
        bool seen = false;
    };
    // Insert numbers run from 1 to 99 and index this table directly; slot 0 stays unused.
    std::vector<Insert> inserts(100);
    int highest = 0;
    auto readIndex = [](const C*& p) {
        int n = 0;
        // Takes two digits at most, so "%123" means insert 12 followed by the text "3".
        for (int digits = 0; digits < 2 && *p >= C('0') && *p <= C('9'); ++digits) n = n * 10 + (*p++ - C('0'));
        return n;
    };
    for (const C* p = format; *p; ++p) {
        if (*p != C('%')) continue;
        const C* q = p + 1;
        if (*q < C('1') || *q > C('9')) {
            // Skips the escaped character as well, so that "%%1" is not mistaken for insert 1. At
            // the end of the text there is nothing to skip.
            if (*q) ++p;
            continue;
        }
        int idx = readIndex(q);
        StringType spec;
        if (*q == C('!')) {
            const C* e = q + 1;
            while (*e && *e != C('!')) ++e;
            // Without a closing mark there is no spec: the insert falls back to a string, and the
            // mark remains ordinary text.
            if (*e) spec.assign(q + 1, e), q = e + 1;
        }
        if (spec.empty()) spec = StringType(1, C('s'));
        // The first spec seen for a number counts for all its uses, so "%1!d! %1" prints the same
        // integer twice.
        if (!inserts[idx].seen) inserts[idx].spec = spec, inserts[idx].seen = true;
        highest = std::max(highest, idx);
        // One short of the next unread character, because the loop increments p.
        p = q - 1;
    }
    std::vector<StringType> values(static_cast<std::size_t>(highest) + 1);
    // A va_list can only be read forward, so values are formatted by number before the text is
    // built. "%2 %1" still reads argument 1 first.
    for (int i = 1; i <= highest; ++i) {
        if (!inserts[i].seen) {
            // An index the text skips still takes its argument slot (a pointer).
            (void)va_arg(*args, void*);
            continue;
        }
        StringType spec = StringType(1, C('%')) + inserts[i].spec;
        // Each insert consumes exactly one argument of its conversion's type.
        C conv = spec.back();
        bool isFloat = conv == C('f') || conv == C('e') || conv == C('g') || conv == C('E') || conv == C('G');
        // Recognizes specs such as "I64d" and "lld". The type read must match what the caller
        // passed, or the arguments after it would be misread.
        bool isWide64 = spec.find(StringType(1, C('I'))) != StringType::npos ||
                        spec.find(StringType(2, C('l'))) != StringType::npos;
        if (isFloat) {
            values[i] = kvo::win::format(spec.c_str(), va_arg(*args, double));
        } else if (conv == C('s') || conv == C('S') || conv == C('p')) {
            values[i] = kvo::win::format(spec.c_str(), va_arg(*args, void*));
        } else if (isWide64) {
            values[i] = kvo::win::format(spec.c_str(), va_arg(*args, long long));
        } else {
            values[i] = kvo::win::format(spec.c_str(), va_arg(*args, int));
        }
    }
    // The second pass parses inserts by the same rules as the first, so each number found has an
    // entry in values. Formatted values are appended as they are, and a percent sign inside one is
    // not interpreted.
    for (const C* p = format; *p;) {
        if (*p != C('%')) {
            m_str += *p++;
            continue;
        }
        const C* q = p + 1;
        if (*q >= C('1') && *q <= C('9')) {
            int idx = readIndex(q);
            if (*q == C('!')) {
                const C* e = q + 1;
                while (*e && *e != C('!')) ++e;
                if (*e) q = e + 1;
            }
            m_str += values[static_cast<std::size_t>(idx)];
            p = q;
        } else if (*q == C('n')) {
            m_str += C('\r');
            m_str += C('\n');
            p = q + 1;
        } else if (*q == C('0')) {
            break;  // %0: end of message without a line break
        } else if (*q) {
            m_str += *q;  // %% %. %! and the like stand for the character itself
            p = q + 1;
        } else {
            // A single percent sign at the very end is kept as text.
            m_str += C('%');
            p = q;
        }
    }
}

// ---- resources --------------------------------------------------------------------------------

template <class C>
__attribute__((noinline)) BOOL CStringT<C>::LoadStringW(UINT id) {
    // The return address has to be read here, not in the overload below, where it would point into
    // this library.
    return LoadStringW(resourceInstanceFor(__builtin_return_address(0)), id);
}

template <class C>
BOOL CStringT<C>::LoadStringW(HINSTANCE instance, UINT id) {
    std::wstring text;
    // A failed load returns before m_str is touched, so the previous text survives.
    if (!loadResourceString(instance, id, text)) return FALSE;
    // The condition is settled at compile time for each width, since a wide string cannot be moved
    // into a narrow one.
    if constexpr (std::is_same_v<C, wchar_t>)
        m_str = std::move(text);
    else
        m_str = kvo::win::toAnsi(text);
    return TRUE;
}

// The member templates are defined in this source file, so these instantiations provide the code
// that other source files link to. Another character type would need its own line here and its own
// convertOther.
template class CStringT<wchar_t>;
template class CStringT<char>;
