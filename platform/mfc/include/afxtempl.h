// Collection templates: CArray (a growable array), CList (a doubly linked
// list walked by POSITION) and CMap (a chained hash table). Elements are
// constructed and destroyed as C++ objects; an index out of range throws
// CInvalidArgException* like the rest of the framework.
#pragma once

#include <cstring>
#include <new>
#include <utility>

#include "afx.h"

#ifndef KVO_POSITION_DEFINED
#define KVO_POSITION_DEFINED
// Implements an array, a list and a hash map that own their elements and report misuse by throwing
// through AfxThrowInvalidArgException. The array keeps constructed elements at the front of a raw
// buffer, and its growth runs through SetSize and reallocate. The list and the map allocate one
// node per element and hand out node addresses disguised as POSITION, so a position lasts as long
// as its node. The map picks a bucket from HashKey of the argument type and searches that bucket's
// chain. Walks over lists and maps move the caller's position on before returning an element, and
// a null position marks the end.
struct __POSITION {};
using POSITION = __POSITION*;
#endif

#ifndef BEFORE_START_POSITION
// A marker that is neither null nor a node address. CMap uses it to say that a walk has not begun,
// and CList refuses it as a position.
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(-1L))
#endif

// ---- element helpers -------------------------------------------------------

template <class TYPE, class ARG_TYPE = const TYPE&>
BOOL CompareElements(const TYPE* a, const ARG_TYPE* b) {
    return *a == *b;
}

// The specialisation is picked by the exact ARG_KEY a map is declared with, references included. A
// key type that cannot be cast to UINT_PTR needs its own specialisation.
template <class ARG_KEY>
inline UINT HashKey(ARG_KEY key) {
    // Integers and pointers hash by value; wider values fold their high half in.
    const auto v = static_cast<unsigned long long>((UINT_PTR)key);
    return static_cast<UINT>(v) ^ static_cast<UINT>(v >> 32);
}
// Where UINT_PTR has 32 bits, the general template would drop the high half of the key before
// folding, so 64-bit keys get their own versions.
template <>
inline UINT HashKey<__int64>(__int64 key) {
    const auto v = static_cast<unsigned long long>(key);
    // For example, 0x0000000100000002 gives 2 ^ 1 = 3.
    return static_cast<UINT>(v) ^ static_cast<UINT>(v >> 32);
}
template <>
inline UINT HashKey<unsigned long long>(unsigned long long key) {
    return static_cast<UINT>(key) ^ static_cast<UINT>(key >> 32);
}
// Multiplies the running hash by 33 and adds each character, letting the unsigned value wrap. "ab"
// gives 97 * 33 + 98 = 3299. Null and empty text both give 0.
inline UINT HashText(const wchar_t* s) {
    UINT h = 0;
    if (s) while (*s) h = (h << 5) + h + static_cast<UINT>(*s++);
    return h;
}
inline UINT HashText(const char* s) {
    UINT h = 0;
    // The cast to unsigned char keeps bytes from 0x80 up positive, so the hash does not depend on
    // whether plain char is signed.
    if (s) while (*s) h = (h << 5) + h + static_cast<unsigned char>(*s++);
    return h;
}
// Without the text versions, the general template would hash the pointer, and equal strings in
// different buffers would usually miss each other.
template <>
inline UINT HashKey<const wchar_t*>(const wchar_t* key) { return HashText(key); }
template <>
inline UINT HashKey<const char*>(const char* key) { return HashText(key); }
template <>
inline UINT HashKey<const CString&>(const CString& key) { return HashText(key.GetString()); }
template <>
inline UINT HashKey<CString>(CString key) { return HashText(key.GetString()); }
template <>
inline UINT HashKey<const CStringA&>(const CStringA& key) { return HashText(key.GetString()); }
template <>
inline UINT HashKey<CStringA>(CStringA key) { return HashText(key.GetString()); }

// ---- CArray ----------------------------------------------------------------

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
public:
    CArray() = default;
    // Copying is barred because two arrays would then own one buffer; Copy and Append duplicate
    // the elements instead.
    CArray(const CArray&) = delete;
    CArray& operator=(const CArray&) = delete;
    ~CArray() override { RemoveAll(); }

    INT_PTR GetSize() const { return m_nSize; }
    INT_PTR GetCount() const { return m_nSize; }
    BOOL IsEmpty() const { return m_nSize == 0; }
    INT_PTR GetUpperBound() const { return m_nSize - 1; }

    // nGrowBy -1 keeps the current growth step; 0 picks one from the size.
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1) {
        if (nNewSize < 0) AfxThrowInvalidArgException();
        // The step is remembered, so later growth through Add or SetAtGrow, which pass -1, uses it
        // too.
        if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
        // Size zero also gives the buffer back, whereas any other shrink keeps the capacity for
        // reuse.
        if (nNewSize == 0) {
            freeAll();
            return;
        }
        // Within the capacity at most one of the two loops runs: the first constructs added slots,
        // the second destroys surplus ones.
        if (nNewSize <= m_nMaxSize) {
            for (INT_PTR i = m_nSize; i < nNewSize; ++i) new (&m_pData[i]) TYPE();
            for (INT_PTR i = nNewSize; i < m_nSize; ++i) m_pData[i].~TYPE();
            m_nSize = nNewSize;
            return;
        }
        INT_PTR grow = m_nGrowBy;
        if (grow == 0) {
            // An eighth of the size, held between 4 and 1024: size 10 gives 4, size 100 gives 12
            // and size 10000 gives 1024.
            grow = m_nSize / 8;
            grow = grow < 4 ? 4 : (grow > 1024 ? 1024 : grow);
        }
        INT_PTR newMax = m_nMaxSize + grow;
        // The step is only a minimum. An empty array asked for 50 elements gets room for 50, not
        // 4.
        if (newMax < nNewSize) newMax = nNewSize;
        reallocate(newMax);
        // TYPE() value-initialises, so added numbers and pointers start as zero. This must follow
        // reallocate, which moves the first m_nSize elements and leaves the remaining slots raw.
        for (INT_PTR i = m_nSize; i < nNewSize; ++i) new (&m_pData[i]) TYPE();
        m_nSize = nNewSize;
    }

    void FreeExtra() {
        if (m_nSize != m_nMaxSize) {
            // An empty array goes back to having no buffer instead of allocating one of zero
            // bytes.
            if (m_nSize == 0) freeAll();
            else reallocate(m_nSize);
        }
    }
    // Frees elements and buffer but leaves the growth step as it was set.
    void RemoveAll() { SetSize(0); }

    const TYPE& GetAt(INT_PTR i) const { check(i); return m_pData[i]; }
    TYPE& GetAt(INT_PTR i) { check(i); return m_pData[i]; }
    void SetAt(INT_PTR i, ARG_TYPE e) { check(i); m_pData[i] = e; }
    const TYPE& ElementAt(INT_PTR i) const { check(i); return m_pData[i]; }
    TYPE& ElementAt(INT_PTR i) { check(i); return m_pData[i]; }
    const TYPE& operator[](INT_PTR i) const { return GetAt(i); }
    TYPE& operator[](INT_PTR i) { return ElementAt(i); }
    // Null while nothing is allocated. The pointer goes stale when the array grows past its
    // capacity, is trimmed by FreeExtra or is emptied.
    const TYPE* GetData() const { return m_pData; }
    TYPE* GetData() { return m_pData; }

    // Writing past the end fills the gap with value-initialised elements: with size 3, index 5
    // creates slots 3 and 4 as well and leaves size 6.
    void SetAtGrow(INT_PTR i, ARG_TYPE e) {
        if (i < 0) AfxThrowInvalidArgException();
        if (i >= m_nSize) {
            // SetSize may free the old buffer, which would leave e dangling if it were read
            // afterwards.
            TYPE copy(e);  // e may live inside this array
            SetSize(i + 1, -1);
            m_pData[i] = std::move(copy);
            return;
        }
        m_pData[i] = e;
    }
    // Returns the index of the new element, which is the size before the call.
    INT_PTR Add(ARG_TYPE e) {
        const INT_PTR i = m_nSize;
        SetAtGrow(i, e);
        return i;
    }
    INT_PTR Append(const CArray& src) {
        // Refused because SetSize would change the source's size while its elements are being
        // read.
        if (this == &src) AfxThrowInvalidArgException();
        const INT_PTR old = m_nSize;
        SetSize(m_nSize + src.m_nSize);
        for (INT_PTR i = 0; i < src.m_nSize; ++i) m_pData[old + i] = src.m_pData[i];
        // The old size is the index of the first appended element.
        return old;
    }
    void Copy(const CArray& src) {
        // Copying onto itself leaves the array as it is. Otherwise the size is matched first,
        // reusing the buffer if it is large enough, and each element is then assigned.
        if (this == &src) return;
        SetSize(src.m_nSize);
        for (INT_PTR i = 0; i < src.m_nSize; ++i) m_pData[i] = src.m_pData[i];
    }

    // Inserts nCount copies at nIndex; an index past the end grows the array.
    void InsertAt(INT_PTR nIndex, ARG_TYPE e, INT_PTR nCount = 1) {
        if (nIndex < 0 || nCount <= 0) AfxThrowInvalidArgException();
        // Both the growth and the shift below can move or overwrite the element e refers to, so
        // the value is taken first.
        TYPE copy(e);
        if (nIndex >= m_nSize) {
            SetSize(nIndex + nCount, -1);
        } else {
            const INT_PTR old = m_nSize;
            SetSize(m_nSize + nCount, -1);
            // Runs from the end down so that no element is overwritten before it has moved.
            // Inserting 2 at index 1 of 4 moves 3 to 5, 2 to 4 and 1 to 3.
            for (INT_PTR i = old - 1; i >= nIndex; --i) m_pData[i + nCount] = std::move(m_pData[i]);
        }
        for (INT_PTR i = 0; i < nCount; ++i) m_pData[nIndex + i] = copy;
    }
    void InsertAt(INT_PTR nStart, const CArray* pNew) {
        // The array cannot be inserted into itself, as growing would replace the buffer being
        // read.
        if (!pNew || nStart < 0 || pNew == this) AfxThrowInvalidArgException();
        if (pNew->m_nSize == 0) return;
        // Opens the whole gap with one shift by filling it with copies of the first element; the
        // loop then overwrites all but the first slot.
        InsertAt(nStart, pNew->m_pData[0], pNew->m_nSize);
        for (INT_PTR i = 1; i < pNew->m_nSize; ++i) m_pData[nStart + i] = pNew->m_pData[i];
    }
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1) {
        if (nIndex < 0 || nCount < 0 || nIndex + nCount > m_nSize) AfxThrowInvalidArgException();
        // Closes the gap from the front, then destroys the vacated tail. Removing 2 at index 1 of
        // 5 moves 3 to 1 and 4 to 2, and slots 3 and 4 are destroyed. The capacity stays.
        for (INT_PTR i = nIndex + nCount; i < m_nSize; ++i) m_pData[i - nCount] = std::move(m_pData[i]);
        for (INT_PTR i = m_nSize - nCount; i < m_nSize; ++i) m_pData[i].~TYPE();
        m_nSize -= nCount;
    }

private:
    // Valid indexes run from 0 to m_nSize - 1, so an empty array rejects every index.
    void check(INT_PTR i) const {
        if (i < 0 || i >= m_nSize) AfxThrowInvalidArgException();
    }
    // Moves the live elements into a raw buffer of newMax slots. newMax must be at least m_nSize,
    // and the slots beyond m_nSize stay unconstructed until SetSize fills them.
    void reallocate(INT_PTR newMax) {
        TYPE* p = static_cast<TYPE*>(::operator new(sizeof(TYPE) * static_cast<size_t>(newMax)));
        for (INT_PTR i = 0; i < m_nSize; ++i) {
            new (&p[i]) TYPE(std::move(m_pData[i]));
            m_pData[i].~TYPE();
        }
        ::operator delete(m_pData);
        m_pData = p;
        m_nMaxSize = newMax;
    }
    // Elements are destroyed by hand because the buffer comes from raw operator new and releasing
    // it runs no destructors.
    void freeAll() {
        for (INT_PTR i = 0; i < m_nSize; ++i) m_pData[i].~TYPE();
        ::operator delete(m_pData);
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
    }

    // Slots below m_nSize hold constructed objects and those from there to m_nMaxSize are raw
    // memory, so every change of size must construct or destroy to match.
    TYPE* m_pData = nullptr;
    INT_PTR m_nSize = 0;
    INT_PTR m_nMaxSize = 0;
    // Zero means that SetSize derives the step from the current size.
    INT_PTR m_nGrowBy = 0;
};

// ---- CList -----------------------------------------------------------------

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
    // newNode fills this by position, next before previous, so the order of the fields matters.
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

public:
    explicit CList(INT_PTR nBlockSize = 10) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    ~CList() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    TYPE& GetHead() { if (!m_pHead) AfxThrowInvalidArgException(); return m_pHead->data; }
    const TYPE& GetHead() const { if (!m_pHead) AfxThrowInvalidArgException(); return m_pHead->data; }
    TYPE& GetTail() { if (!m_pTail) AfxThrowInvalidArgException(); return m_pTail->data; }
    const TYPE& GetTail() const { if (!m_pTail) AfxThrowInvalidArgException(); return m_pTail->data; }

    POSITION AddHead(ARG_TYPE e) {
        CNode* n = newNode(e, nullptr, m_pHead);
        // In an empty list the new node becomes the tail as well, so head and tail are either both
        // null or both set.
        if (m_pHead) m_pHead->pPrev = n; else m_pTail = n;
        m_pHead = n;
        return pos(n);
    }
    POSITION AddTail(ARG_TYPE e) {
        CNode* n = newNode(e, m_pTail, nullptr);
        if (m_pTail) m_pTail->pNext = n; else m_pHead = n;
        m_pTail = n;
        return pos(n);
    }
    void AddHead(CList* other) {
        if (!other) AfxThrowInvalidArgException();
        // Walks the other list backwards to keep its order: putting {4, 5} before {1} adds 5, then
        // 4, giving {4, 5, 1}.
        for (POSITION p = other->GetTailPosition(); p;) AddHead(other->GetPrev(p));
    }
    void AddTail(CList* other) {
        if (!other) AfxThrowInvalidArgException();
        for (POSITION p = other->GetHeadPosition(); p;) AddTail(other->GetNext(p));
    }

    TYPE RemoveHead() {
        if (!m_pHead) AfxThrowInvalidArgException();
        CNode* n = m_pHead;
        // The value is moved out first because freeNode destroys the node that holds it.
        TYPE v(std::move(n->data));
        m_pHead = n->pNext;
        if (m_pHead) m_pHead->pPrev = nullptr; else m_pTail = nullptr;
        freeNode(n);
        return v;
    }
    TYPE RemoveTail() {
        if (!m_pTail) AfxThrowInvalidArgException();
        CNode* n = m_pTail;
        TYPE v(std::move(n->data));
        m_pTail = n->pPrev;
        if (m_pTail) m_pTail->pNext = nullptr; else m_pHead = nullptr;
        freeNode(n);
        return v;
    }
    void RemoveAll() {
        for (CNode* n = m_pHead; n;) {
            // The link is read before the node is deleted. freeNode lowers the count each time, so
            // it ends at zero.
            CNode* next = n->pNext;
            freeNode(n);
            n = next;
        }
        m_pHead = m_pTail = nullptr;
    }

    POSITION GetHeadPosition() const { return pos(m_pHead); }
    POSITION GetTailPosition() const { return pos(m_pTail); }
    // Moves p on, then returns the element p stood at; p becomes null after the last one. A null p
    // throws, so test it before each call. The returned node may be removed without disturbing p.
    TYPE& GetNext(POSITION& p) { CNode* n = node(p); p = pos(n->pNext); return n->data; }
    const TYPE& GetNext(POSITION& p) const { CNode* n = node(p); p = pos(n->pNext); return n->data; }
    TYPE& GetPrev(POSITION& p) { CNode* n = node(p); p = pos(n->pPrev); return n->data; }
    const TYPE& GetPrev(POSITION& p) const { CNode* n = node(p); p = pos(n->pPrev); return n->data; }
    TYPE& GetAt(POSITION p) { return node(p)->data; }
    const TYPE& GetAt(POSITION p) const { return node(p)->data; }
    void SetAt(POSITION p, ARG_TYPE e) { node(p)->data = e; }

    POSITION InsertBefore(POSITION p, ARG_TYPE e) {
        // A null position means the head here, and the tail in InsertAfter.
        if (!p) return AddHead(e);
        CNode* at = node(p);
        CNode* n = newNode(e, at->pPrev, at);
        if (at->pPrev) at->pPrev->pNext = n; else m_pHead = n;
        at->pPrev = n;
        return pos(n);
    }
    POSITION InsertAfter(POSITION p, ARG_TYPE e) {
        if (!p) return AddTail(e);
        CNode* at = node(p);
        CNode* n = newNode(e, at, at->pNext);
        if (at->pNext) at->pNext->pPrev = n; else m_pTail = n;
        at->pNext = n;
        return pos(n);
    }
    void RemoveAt(POSITION p) {
        CNode* n = node(p);
        // A missing neighbour means the node was at that end, so the head or tail pointer moves
        // instead. Positions of other nodes stay valid.
        if (n->pPrev) n->pPrev->pNext = n->pNext; else m_pHead = n->pNext;
        if (n->pNext) n->pNext->pPrev = n->pPrev; else m_pTail = n->pPrev;
        freeNode(n);
    }

    // Searches after startAfter (from the head when null).
    POSITION Find(ARG_TYPE value, POSITION startAfter = nullptr) const {
        // Passing the last match as startAfter finds the next duplicate, since the search begins
        // one node later.
        CNode* n = startAfter ? node(startAfter)->pNext : m_pHead;
        for (; n; n = n->pNext)
            if (n->data == value) return pos(n);
        return nullptr;
    }
    POSITION FindIndex(INT_PTR index) const {
        // An index out of range gives null here rather than an exception. A valid one is reached
        // by walking from the head, so the cost grows with the index.
        if (index < 0 || index >= m_nCount) return nullptr;
        CNode* n = m_pHead;
        while (index--) n = n->pNext;
        return pos(n);
    }

private:
    static POSITION pos(CNode* n) { return reinterpret_cast<POSITION>(n); }
    // Only null and the marker are caught. Any other value is taken as a node address, so it must
    // come from a live node of this list.
    static CNode* node(POSITION p) {
        if (!p || p == BEFORE_START_POSITION) AfxThrowInvalidArgException();
        return reinterpret_cast<CNode*>(p);
    }
    // Sets the new node's own links and the count; the caller must still point the neighbours, or
    // the head and tail, at it.
    CNode* newNode(ARG_TYPE e, CNode* prev, CNode* next) {
        CNode* n = new CNode{next, prev, TYPE(e)};
        ++m_nCount;
        return n;
    }
    // Does not unlink, so the caller must detach the node or have read its links beforehand.
    void freeNode(CNode* n) {
        delete n;
        --m_nCount;
    }

    CNode* m_pHead = nullptr;
    CNode* m_pTail = nullptr;
    INT_PTR m_nCount = 0;
    INT_PTR m_nBlockSize;  // kept for the interface; nodes are allocated singly
};

// ---- CMap ------------------------------------------------------------------

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
public:
    // The key is const because changing it in place would leave the entry in the wrong bucket. The
    // value may be changed through PLookup.
    struct CPair {
        const KEY key;
        VALUE value;
    };

private:
    struct CAssoc : CPair {
        CAssoc(ARG_KEY k, UINT h, CAssoc* next) : CPair{KEY(k), VALUE()}, nHashValue(h), pNext(next) {}
        // The full hash is kept so that most mismatches are rejected without comparing keys, and
        // so that a walk can work out the bucket again.
        UINT nHashValue;
        CAssoc* pNext;
    };

public:
    explicit CMap(INT_PTR nBlockSize = 10) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;
    ~CMap() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }
    UINT GetHashTableSize() const { return m_nHashTableSize; }

    // Only takes effect while the map is empty, as the table is rebuilt.
    void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE) {
        // A size of zero is ignored because the bucket is found by dividing by the table size.
        if (m_nCount != 0 || hashSize == 0) return;
        delete[] m_pHashTable;
        m_pHashTable = nullptr;
        m_nHashTableSize = hashSize;
        // The trailing parentheses set each bucket to null, which marks an empty chain. Without
        // bAllocNow the table is created at the first insertion.
        if (bAllocNow) m_pHashTable = new CAssoc*[hashSize]();
    }

    BOOL Lookup(ARG_KEY key, VALUE& rValue) const {
        UINT h = 0;
        CAssoc* a = find(key, h);
        // On a miss rValue keeps what the caller put there.
        if (!a) return FALSE;
        rValue = a->value;
        return TRUE;
    }
    // Returns null on a miss and inserts nothing. Associations do not move when others are added,
    // so the pointer lasts until its key is removed or the map is emptied.
    const CPair* PLookup(ARG_KEY key) const {
        UINT h = 0;
        return find(key, h);
    }
    CPair* PLookup(ARG_KEY key) {
        UINT h = 0;
        return find(key, h);
    }
    // A missing key is inserted with a value-initialised value, so even reading through this
    // operator can add an entry. Use Lookup or PLookup to test for a key.
    VALUE& operator[](ARG_KEY key) {
        UINT h = 0;
        CAssoc* a = find(key, h);
        if (a) return a->value;
        if (!m_pHashTable) InitHashTable(m_nHashTableSize, TRUE);
        // find has already set h, even on a miss. A hash of 40 with 17 buckets goes to bucket 6.
        // The table does not grow with the entries, so a large map should be given its size
        // through InitHashTable beforehand.
        const UINT bucket = h % m_nHashTableSize;
        a = new CAssoc(key, h, m_pHashTable[bucket]);
        m_pHashTable[bucket] = a;
        ++m_nCount;
        return a->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }

    BOOL RemoveKey(ARG_KEY key) {
        if (!m_pHashTable) return FALSE;
        const UINT h = HashKey<ARG_KEY>(key);
        // link addresses the pointer that leads to the current association, so the first in a
        // chain and a later one are unlinked the same way.
        CAssoc** link = &m_pHashTable[h % m_nHashTableSize];
        for (CAssoc* a = *link; a; link = &a->pNext, a = a->pNext) {
            if (a->nHashValue == h && a->key == key) {
                *link = a->pNext;
                delete a;
                --m_nCount;
                return TRUE;
            }
        }
        return FALSE;
    }
    // Drops the table but keeps its size, so the next insertion allocates one with the same number
    // of buckets.
    void RemoveAll() {
        if (m_pHashTable) {
            for (UINT i = 0; i < m_nHashTableSize; ++i) {
                for (CAssoc* a = m_pHashTable[i]; a;) {
                    CAssoc* next = a->pNext;
                    delete a;
                    a = next;
                }
            }
        }
        delete[] m_pHashTable;
        m_pHashTable = nullptr;
        m_nCount = 0;
    }

    // The first association is not looked up until GetNextAssoc sees the marker. An empty map
    // gives null, so a loop testing the position does not start.
    POSITION GetStartPosition() const { return m_nCount == 0 ? nullptr : BEFORE_START_POSITION; }
    void GetNextAssoc(POSITION& rPos, KEY& rKey, VALUE& rValue) const {
        if (!rPos || !m_pHashTable) AfxThrowInvalidArgException();
        CAssoc* a = nullptr;
        if (rPos == BEFORE_START_POSITION) {
            a = firstFrom(0);
        } else {
            a = reinterpret_cast<CAssoc*>(rPos);
        }
        if (!a) AfxThrowInvalidArgException();
        // Follows the chain, then looks in later buckets: after the end of the chain for hash 40
        // with 17 buckets, the search resumes at bucket 7.
        CAssoc* next = a->pNext ? a->pNext : firstFrom(a->nHashValue % m_nHashTableSize + 1);
        // The position already names the following association, or null at the end. The pair being
        // returned may therefore be removed during a walk, but the following one must not be.
        rPos = reinterpret_cast<POSITION>(next);
        rKey = a->key;
        rValue = a->value;
    }

private:
    // Needs an allocated table. A start equal to the table size is allowed and gives null, which
    // ends a walk after the last bucket.
    CAssoc* firstFrom(UINT bucket) const {
        for (UINT i = bucket; i < m_nHashTableSize; ++i)
            if (m_pHashTable[i]) return m_pHashTable[i];
        return nullptr;
    }
    CAssoc* find(ARG_KEY key, UINT& h) const {
        // Set before any return so that operator[] can reuse the hash when it inserts.
        h = HashKey<ARG_KEY>(key);
        if (!m_pHashTable) return nullptr;
        for (CAssoc* a = m_pHashTable[h % m_nHashTableSize]; a; a = a->pNext)
            if (a->nHashValue == h && a->key == key) return a;
        return nullptr;
    }

    // Null until first needed and again after RemoveAll; while it is null the count is zero.
    CAssoc** m_pHashTable = nullptr;
    UINT m_nHashTableSize = 17;
    INT_PTR m_nCount = 0;
    INT_PTR m_nBlockSize;  // kept for the interface; associations are allocated singly
};
