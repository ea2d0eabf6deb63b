/*
 * Exercises the framework's dynamic array, linked list and hash map, along with the fixed-type
 * classes, using plain standard containers as the reference. The table-driven array tests build
 * the same small array anew for each row, so a row states just one edit and its outcome. The
 * integer map test applies identical changes to a std::map and compares the two after copying the
 * framework's map out. Misuse is expected to surface as an exception, which a helper turns into a
 * bool.
 */
#include <afxcoll.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Runs fn and reports whether it threw the framework's invalid-argument exception.
template <class F>
bool throwsInvalidArg(F&& fn) {
    try {
        fn();
    } catch (CException* e) {
        // The kind has to be read before Delete, because e is gone afterwards. Another CException
        // kind gives false, so a wrong exception fails a test just as no exception does; anything
        // not derived from CException passes through to the test runner.
        const bool right = e->IsKindOf(RUNTIME_CLASS(CInvalidArgException));
        e->Delete();
        return right;
    }
    return false;
}

std::vector<int> contents(const CArray<int, int>& a) {
    return std::vector<int>(a.GetData(), a.GetData() + a.GetSize());
}

TEST(CArrayTest, EditsProduceExpectedContents) {
    struct Case {
        const char* name;
        void (*apply)(CArray<int, int>&);
        std::vector<int> want;
    } cases[] = {
        {"Add", [](CArray<int, int>& a) { EXPECT_EQ(a.Add(9), 3); }, {1, 2, 3, 9}},
        {"InsertAt front", [](CArray<int, int>& a) { a.InsertAt(0, 7); }, {7, 1, 2, 3}},
        {"InsertAt middle count", [](CArray<int, int>& a) { a.InsertAt(1, 5, 2); }, {1, 5, 5, 2, 3}},
        {"InsertAt past end grows", [](CArray<int, int>& a) { a.InsertAt(5, 8); }, {1, 2, 3, 0, 0, 8}},
        {"RemoveAt", [](CArray<int, int>& a) { a.RemoveAt(1); }, {1, 3}},
        {"RemoveAt count", [](CArray<int, int>& a) { a.RemoveAt(0, 3); }, {}},
        {"SetAt", [](CArray<int, int>& a) { a.SetAt(2, 30); }, {1, 2, 30}},
        {"ElementAt", [](CArray<int, int>& a) { a.ElementAt(0) = 10; a[1] = 20; }, {10, 20, 3}},
        {"SetAtGrow", [](CArray<int, int>& a) { a.SetAtGrow(4, 5); }, {1, 2, 3, 0, 5}},
        {"SetSize shrink", [](CArray<int, int>& a) { a.SetSize(1); }, {1}},
        {"SetSize grow zero-fills", [](CArray<int, int>& a) { a.SetSize(5, 16); }, {1, 2, 3, 0, 0}},
        {"RemoveAll", [](CArray<int, int>& a) { a.RemoveAll(); }, {}},
        {"FreeExtra keeps", [](CArray<int, int>& a) { a.SetSize(10); a.SetSize(2); a.FreeExtra(); }, {1, 2}},
        {"Append", [](CArray<int, int>& a) {
             // Append answers the index of the first added element, which is the old size, 3.
             CArray<int, int> b;
             b.Add(4);
             b.Add(5);
             EXPECT_EQ(a.Append(b), 3);
         }, {1, 2, 3, 4, 5}},
        {"Copy", [](CArray<int, int>& a) {
             CArray<int, int> b;
             b.Add(8);
             a.Copy(b);
         }, {8}},
        {"InsertAt array", [](CArray<int, int>& a) {
             CArray<int, int> b;
             b.Add(8);
             b.Add(9);
             a.InsertAt(1, &b);
         }, {1, 8, 9, 2, 3}},
    };
    // Inserting or setting beyond the end zero-fills the gap: InsertAt(5, 8) on size 3 fills slots
    // 3 and 4, then stores 8 in slot 5, for a size of 6.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CArray<int, int> a;
        for (int v : {1, 2, 3}) a.Add(v);
        c.apply(a);
        EXPECT_EQ(contents(a), c.want);
        EXPECT_EQ(a.GetCount(), static_cast<INT_PTR>(c.want.size()));
        // The cast comes before the subtraction so that an emptied array gives -1; a size_t of 0
        // minus 1 would wrap.
        EXPECT_EQ(a.GetUpperBound(), static_cast<INT_PTR>(c.want.size()) - 1);
    }
}

// With three elements, index 3 is the first one refused for access, and RemoveAt(2, 2) is refused
// because 2 + 2 passes the end. InsertAt and SetAtGrow may go beyond the end, so their rows use a
// negative index.
TEST(CArrayTest, OutOfRangeIndexThrowsInvalidArg) {
    struct Case {
        const char* name;
        void (*apply)(CArray<int, int>&);
    } cases[] = {
        {"GetAt -1", [](CArray<int, int>& a) { (void)a.GetAt(-1); }},
        {"GetAt size", [](CArray<int, int>& a) { (void)a.GetAt(3); }},
        {"SetAt size", [](CArray<int, int>& a) { a.SetAt(3, 0); }},
        {"operator[] size", [](CArray<int, int>& a) { a[3] = 0; }},
        {"RemoveAt size", [](CArray<int, int>& a) { a.RemoveAt(3); }},
        {"RemoveAt span past end", [](CArray<int, int>& a) { a.RemoveAt(2, 2); }},
        {"InsertAt -1", [](CArray<int, int>& a) { a.InsertAt(-1, 0); }},
        {"SetAtGrow -1", [](CArray<int, int>& a) { a.SetAtGrow(-1, 0); }},
        {"SetSize -1", [](CArray<int, int>& a) { a.SetSize(-1); }},
    };
    for (const auto& c : cases) {
        CArray<int, int> a;
        for (int v : {1, 2, 3}) a.Add(v);
        EXPECT_TRUE(throwsInvalidArg([&] { c.apply(a); })) << c.name;
        // The bounds check must come before any change; RemoveAt(2, 2), say, may not drop element
        // 2 and then throw.
        EXPECT_EQ(contents(a), (std::vector<int>{1, 2, 3})) << c.name << " must leave the array intact";
    }
}

TEST(CArrayTest, OwnsNonTrivialElementsAndSurvivesSelfReferencingAdd) {
    CStringArray a;
    for (int i = 0; i < 100; ++i) {
        CString s;
        s.Format(L"item %d", i);
        a.Add(s);
    }
    a.Add(a[0]);  // the argument lives in the buffer that Add may reallocate
    ASSERT_EQ(a.GetSize(), 101);
    EXPECT_STREQ(a[100], L"item 0");
    // Of 101 strings 51 remain: item 50 moves to the front and the copy of item 0 stays last.
    a.RemoveAt(0, 50);
    EXPECT_STREQ(a[0], L"item 50");
    EXPECT_STREQ(a.GetAt(a.GetUpperBound()), L"item 0");
}

TEST(CListTest, PositionsWalkAndEditTheList) {
    CList<int, int> l;
    EXPECT_TRUE(l.IsEmpty());
    EXPECT_EQ(l.GetHeadPosition(), nullptr);
    l.AddTail(2);
    l.AddTail(3);
    l.AddHead(1);
    POSITION three = l.Find(3);
    ASSERT_NE(three, nullptr);
    l.InsertBefore(three, 25);
    l.InsertAfter(three, 4);
    l.InsertAfter(l.GetTailPosition(), 5);

    std::vector<int> forward, backward;
    // GetNext answers the element at p and moves p on, to null after the last one, so the loop
    // header has no step of its own.
    for (POSITION p = l.GetHeadPosition(); p;) forward.push_back(l.GetNext(p));
    for (POSITION p = l.GetTailPosition(); p;) backward.push_back(l.GetPrev(p));
    EXPECT_EQ(forward, (std::vector<int>{1, 2, 25, 3, 4, 5}));
    EXPECT_EQ(backward, (std::vector<int>{5, 4, 3, 25, 2, 1}));
    EXPECT_EQ(l.GetCount(), 6);

    // Indexes start at 0, so 2 is the 25 inserted before 3. An index outside 0 to 5 gives null,
    // not an exception.
    EXPECT_EQ(l.GetAt(l.FindIndex(2)), 25);
    EXPECT_EQ(l.FindIndex(6), nullptr);
    EXPECT_EQ(l.FindIndex(-1), nullptr);
    EXPECT_EQ(l.Find(42), nullptr);
    EXPECT_EQ(l.Find(1, l.GetHeadPosition()), nullptr);  // search starts after the given position

    // From 1, 2, 25, 3, 4, 5 these edits replace 25 by 26 and drop 3, 1 and 5, leaving 2, 26, 4.
    l.SetAt(l.FindIndex(2), 26);
    l.RemoveAt(l.Find(3));
    EXPECT_EQ(l.RemoveHead(), 1);
    EXPECT_EQ(l.RemoveTail(), 5);
    EXPECT_EQ(l.GetHead(), 2);
    EXPECT_EQ(l.GetTail(), 4);
    forward.clear();
    for (POSITION p = l.GetHeadPosition(); p;) forward.push_back(l.GetNext(p));
    EXPECT_EQ(forward, (std::vector<int>{2, 26, 4}));

    l.RemoveAll();
    EXPECT_EQ(l.GetCount(), 0);
    EXPECT_EQ(l.GetTailPosition(), nullptr);
    EXPECT_TRUE(throwsInvalidArg([&] { l.RemoveHead(); }));
    EXPECT_TRUE(throwsInvalidArg([&] { (void)l.GetTail(); }));
}

TEST(CListTest, StringListRemovesHeadAndTailDownToEmpty) {
    CStringList l;
    l.AddTail(CString(L"b"));
    l.AddHead(CString(L"a"));
    POSITION p = l.Find(CString(L"b"));
    ASSERT_NE(p, nullptr);
    l.RemoveAt(p);
    EXPECT_EQ(l.GetCount(), 1);
    EXPECT_STREQ(l.GetTail(), L"a");
    // Removing the only node has to reset both ends; the checks below would catch a stale tail.
    l.RemoveAt(l.GetHeadPosition());
    EXPECT_TRUE(l.IsEmpty());
    EXPECT_EQ(l.GetHeadPosition(), nullptr);
    EXPECT_EQ(l.GetTailPosition(), nullptr);
}

// K and V can't be deduced from m, so callers name them; they also wrap the call in parentheses,
// since EXPECT_EQ would otherwise split at the template's commas.
template <class Map, class K, class V>
std::map<K, V> drain(const Map& m) {
    std::map<K, V> out;
    POSITION p = m.GetStartPosition();
    while (p) {
        K k{};
        V v{};
        m.GetNextAssoc(p, k, v);
        // emplace reports false for a key already present, so a walk that repeats a key is caught
        // even though the resulting map would look right.
        EXPECT_TRUE(out.emplace(k, v).second) << "key visited twice";
    }
    return out;
}

TEST(CMapTest, IntegerKeysAcrossBucketsAndRemoval) {
    // One bucket forces every key into a single chain, while 17 and 101 spread them out.
    for (UINT table : {1u, 17u, 101u}) {
        SCOPED_TRACE(table);
        CMap<int, int, int, int> m;
        EXPECT_EQ(m.GetHashTableSize(), 17u);
        m.InitHashTable(table);
        std::map<int, int> want;
        for (int k = -40; k < 200; k += 3) {
            m.SetAt(k, k * 10);
            want[k] = k * 10;
        }
        m[7] = 77;  // overwrite through operator[]
        want[7] = 77;
        m.SetAt(-40, 1);
        want[-40] = 1;
        // The loop stores 80 keys, -40 to 197, and 7 lies between the grid keys 5 and 8, so both
        // maps hold 81.
        EXPECT_EQ(m.GetCount(), static_cast<INT_PTR>(want.size()));
        EXPECT_EQ((drain<decltype(m), int, int>(m)), want);

        int v = 0;
        EXPECT_TRUE(m.Lookup(7, v));
        EXPECT_EQ(v, 77);
        EXPECT_FALSE(m.Lookup(9, v));  // not on the -40 + 3k grid
        EXPECT_TRUE(m.RemoveKey(7));
        EXPECT_FALSE(m.RemoveKey(7));
        EXPECT_FALSE(m.Lookup(7, v));
        want.erase(7);
        EXPECT_EQ((drain<decltype(m), int, int>(m)), want);

        m.RemoveAll();
        EXPECT_EQ(m.GetCount(), 0);
        EXPECT_EQ(m.GetStartPosition(), nullptr);
        EXPECT_FALSE(m.Lookup(1, v));
    }
}

TEST(CMapTest, WideIntegerPointerAndStringKeys) {
    CMap<__int64, __int64, int, int> wide;
    const __int64 hi = static_cast<__int64>(1) << 40;
    wide[hi] = 1;
    wide[hi + 1] = 2;
    wide[1] = 3;  // same low half as hi + 1
    int v = 0;
    EXPECT_TRUE(wide.Lookup(hi + 1, v));
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(wide.Lookup(1, v));
    EXPECT_EQ(v, 3);
    // A key cut to 32 bits would merge hi + 1 with 1 and leave two entries.
    EXPECT_EQ(wide.GetCount(), 3);

    int a = 0, b = 0;
    CMapPtrToPtr ptrs;
    ptrs[&a] = &b;
    void* out = nullptr;
    EXPECT_TRUE(ptrs.Lookup(&a, out));
    EXPECT_EQ(out, &b);
    EXPECT_FALSE(ptrs.Lookup(&b, out));

    CMapStringToString names;
    names.SetAt(L"alpha", L"1");
    names[CString(L"beta")] = L"2";
    CString s;
    EXPECT_TRUE(names.Lookup(CString(L"alpha"), s));
    EXPECT_STREQ(s, L"1");
    EXPECT_TRUE(names.Lookup(L"beta", s));
    EXPECT_STREQ(s, L"2");
    EXPECT_FALSE(names.Lookup(L"Alpha", s));  // keys are case-sensitive
    EXPECT_TRUE(names.RemoveKey(L"alpha"));
    EXPECT_EQ(names.GetCount(), 1);

    CMap<CString, const CString&, int, int> byRef;
    // The key argument refers to a temporary that dies with this statement, so the map must hold
    // its own copy and match the next temporary by content.
    byRef[CString(L"x")] = 5;
    EXPECT_TRUE(byRef.Lookup(CString(L"x"), v));
    EXPECT_EQ(v, 5);
}

TEST(Collections, FixedTypeClassesUseTheirElementTypes) {
    CByteArray bytes;
    bytes.Add(0xFF);
    // Growing from size 1 to 3 leaves slot 1 zero-filled.
    bytes.SetAtGrow(2, 7);
    EXPECT_EQ(bytes.GetSize(), 3);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0);
    CDWordArray dwords;
    dwords.Add(0xFFFFFFFFu);
    EXPECT_EQ(dwords[0], 0xFFFFFFFFu);
    CPtrList ptrs;
    int x = 0;
    ptrs.AddTail(&x);
    EXPECT_EQ(ptrs.GetHead(), &x);
    CObArray obs;
    obs.Add(nullptr);
    EXPECT_EQ(obs.GetCount(), 1);
}

}  // namespace
