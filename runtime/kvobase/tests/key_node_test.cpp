/*
 * Checks CKeyNode, a tree node with a name, one typed value, a mark, a flag word and named
 * children. SetValue, called on a parent, finds or creates the child of the given name and stores
 * the value there; GetValue on the same parent finds that child and converts its value to the
 * target's type, or answers false and leaves the target alone. The tests write through one and
 * read through the other, then go on to names, child order, removal and deep copies. Pointers to
 * children are kept across calls, so the tests also settle which calls keep a child alive and
 * which destroy it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "KeyNode.h"

namespace {

// What a read of each target type finds after one write.
struct Targets {
    // These have no initialisers of their own; the empty braces in readAll start them as false.
    bool hasLong, hasInt, hasDouble, hasBool, hasText, hasBytes;
    // These defaults mark a target as untouched. The table below repeats them as the expected
    // result of a refused read, and no row writes -7, so a change here must be made there too.
    long l = -7;
    int i = -7;
    double d = -7.5;
    // A read can also give false, so for this type only hasBool tells a refused read from a
    // successful one.
    bool b = false;
    CString t = L"unchanged";
    std::vector<BYTE> bytes{0xEE};
};

// The key is fixed: a write under test must go to L"k" to be seen here. Each read has a target of
// its own, so one read cannot hide what another did.
Targets readAll(const CKeyNode& n) {
    Targets r{};
    r.hasLong = n.GetValue(L"k", &r.l);
    // The int goes in by reference and the others by pointer, which covers both ways of calling
    // GetValue.
    r.hasInt = n.GetValue(L"k", r.i);
    r.hasDouble = n.GetValue(L"k", &r.d);
    r.hasBool = n.GetValue(L"k", &r.b);
    r.hasText = n.GetValue(L"k", &r.t);
    r.hasBytes = n.GetValue(L"k", &r.bytes);
    return r;
}

}  // namespace

TEST(KeyNode, EachKindReadsBackAndConvertsOnlyWithoutLoss) {
    // One write, then a read into every target type: which reads succeed
    // and what they give. Failed reads must leave the initial values.
    struct Case {
        const char* what;
        // Lambdas without captures convert to this pointer type, so one table can hold writes of
        // different C++ types, each choosing its own SetValue overload.
        void (*write)(CKeyNode&);
        // Same order as in readAll: long, int, double, bool, text, bytes.
        bool l, i, d, b, t, y;  // which reads succeed
        // What the targets hold after the reads, whether these succeed or not. The row for 2.5
        // therefore has -7 for the long, 2.5 for the double and false for the bool.
        long lv;
        double dv;
        bool bv;
    };
    // Numbers convert among themselves only when nothing is lost: 10.0 reads as the long 10 and as
    // true, but 2.5, NaN and 1e300 read as double alone. 2^53 + 1 has no exact double and is too
    // wide for an int, so those two reads fail, while long and bool succeed. Text is not parsed,
    // so L"12" gives no number. Shifting 1L by 53 needs a 64-bit long.
    const Case cases[] = {
        {"long", [](CKeyNode& n) { n.SetValue(L"k", 42L, 0); }, true, true, true, true, false, false, 42, 42.0, true},
        {"int 0", [](CKeyNode& n) { n.SetValue(L"k", 0, 0); }, true, true, true, true, false, false, 0, 0.0, false},
        {"negative", [](CKeyNode& n) { n.SetValue(L"k", -3, 0); }, true, true, true, true, false, false, -3, -3.0,
         true},
        {"bool true", [](CKeyNode& n) { n.SetValue(L"k", true, 0); }, true, true, true, true, false, false, 1, 1.0,
         true},
        {"bool false", [](CKeyNode& n) { n.SetValue(L"k", false); }, true, true, true, true, false, false, 0, 0.0,
         false},
        {"integral real", [](CKeyNode& n) { n.SetValue(L"k", 10.0, 0); }, true, true, true, true, false, false, 10,
         10.0, true},
        {"fractional real", [](CKeyNode& n) { n.SetValue(L"k", 2.5, 0); }, false, false, true, false, false, false,
         -7, 2.5, false},
        {"NaN", [](CKeyNode& n) { n.SetValue(L"k", std::nan(""), 0); }, false, false, true, false, false, false, -7,
         std::nan(""), false},
        {"huge real", [](CKeyNode& n) { n.SetValue(L"k", 1e300, 0); }, false, false, true, false, false, false, -7,
         1e300, false},
        {"long beyond 2^53", [](CKeyNode& n) { n.SetValue(L"k", (1L << 53) + 1, 0); }, true, false, false, true,
         false, false, (1L << 53) + 1, -7.5, true},
        {"text of digits", [](CKeyNode& n) { n.SetValue(L"k", L"12", 0); }, false, false, false, false, true, false,
         -7, -7.5, false},
        {"bytes", [](CKeyNode& n) { n.SetValue(L"k", std::vector<BYTE>{1, 0, 2}, 0); }, false, false, false, false,
         false, true, -7, -7.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new node for each row, so that nothing from an earlier write can answer a read.
        CKeyNode n(L"root");
        c.write(n);
        Targets r = readAll(n);
        EXPECT_EQ(r.hasLong, c.l);
        EXPECT_EQ(r.hasInt, c.i);
        EXPECT_EQ(r.hasDouble, c.d);
        EXPECT_EQ(r.hasBool, c.b);
        EXPECT_EQ(r.hasText, c.t);
        EXPECT_EQ(r.hasBytes, c.y);
        EXPECT_EQ(r.l, c.lv);
        // lv serves the int as well, but only where that read succeeds: for 2^53 + 1 the long gets
        // the value and the int must stay at -7.
        EXPECT_EQ(r.i, c.i ? static_cast<int>(c.lv) : -7);
        // NaN compares unequal even to itself, so EXPECT_EQ would fail on a correct read.
        if (std::isnan(c.dv)) {
            EXPECT_TRUE(std::isnan(r.d));
        } else {
            EXPECT_EQ(r.d, c.dv);
        }
        EXPECT_EQ(r.b, c.bv);
        // The table has no column for text or bytes that were read, so only the refused reads can
        // be compared.
        if (!c.t) {
            EXPECT_EQ(r.t, CString(L"unchanged"));
        }
        if (!c.y) {
            EXPECT_EQ(r.bytes, std::vector<BYTE>{0xEE});
        }
    }
}

TEST(KeyNode, MissingKeyAnswersFalseAndLeavesEveryTargetUnchanged) {
    CKeyNode n;
    // With another key present the node is not empty, so the false answers must come from
    // comparing names.
    n.SetValue(L"other", 1L, 0);
    Targets r = readAll(n);
    EXPECT_FALSE(r.hasLong || r.hasInt || r.hasDouble || r.hasBool || r.hasText || r.hasBytes);
    EXPECT_EQ(r.l, -7);
    EXPECT_EQ(r.i, -7);
    EXPECT_EQ(r.d, -7.5);
    EXPECT_FALSE(r.b);
    EXPECT_EQ(r.t, CString(L"unchanged"));
    EXPECT_EQ(r.bytes, std::vector<BYTE>{0xEE});
    BYTE record[4] = {9, 9, 9, 9};
    EXPECT_FALSE(n.GetValue(L"k", record, sizeof record));
    EXPECT_EQ(record[0], 9);
    // A null name is treated as a key that does not exist.
    EXPECT_FALSE(n.GetValue(nullptr, &r.l));
    // -1 stands for no such key; 0 is the size of a stored but empty byte value.
    EXPECT_EQ(n.GetValueSize(L"k"), -1);
    EXPECT_EQ(n.GetValueKind(L"k"), CKeyNode::Kind::None);
}

TEST(KeyNode, WriteReplacesValueOfAnyKind) {
    CKeyNode n;
    n.SetValue(L"k", L"text", 0);
    n.SetValue(L"k", 3.25, 0);
    EXPECT_EQ(n.GetValueKind(L"k"), CKeyNode::Kind::Real);
    CString t = L"keep";
    // If the old text lived on beside the new real, this read would find it.
    EXPECT_FALSE(n.GetValue(L"k", &t));
    n.SetValue(L"k", 5L, 0);
    // An integer read as double must give 5.0; a 3.25 left from the write before would show here.
    double d = 0;
    ASSERT_TRUE(n.GetValue(L"k", &d));
    EXPECT_EQ(d, 5.0);
    EXPECT_EQ(n.GetValueKind(L"k"), CKeyNode::Kind::Integer);
    n.SetValue(L"k", CString(L"again"), 0);
    ASSERT_TRUE(n.GetValue(L"k", &t));
    EXPECT_EQ(t, CString(L"again"));
    EXPECT_EQ(n.GetChildCount(), 1);  // one key, replaced in place
}

TEST(KeyNode, IntegerWidthsKeepTheBitPatternAndRefuseWhatDoesNotFit) {
    CKeyNode n;
    // An unsigned word is stored by its value, not sign-extended: the long read gives 4294967295,
    // while the int read takes the same 32 bits as -1.
    n.SetValue(L"mask", DWORD(0xFFFFFFFFu), 0);
    long l = 0;
    ASSERT_TRUE(n.GetValue(L"mask", &l));
    EXPECT_EQ(l, 4294967295L);
    int i = 0;
    ASSERT_TRUE(n.GetValue(L"mask", &i));  // a 32-bit word read either way
    EXPECT_EQ(i, -1);
    DWORD dw = 0;
    ASSERT_TRUE(n.GetValue(L"mask", &dw));
    EXPECT_EQ(dw, 0xFFFFFFFFu);

    // 2^40 fits neither 32 nor 16 bits. A read that merely cut off the high bits would succeed
    // with 0, so the targets start at other values.
    n.SetValue(L"big", std::int64_t(1) << 40, 0);
    i = 17;
    EXPECT_FALSE(n.GetValue(L"big", &i));
    EXPECT_EQ(i, 17);
    WORD w = 3;
    EXPECT_FALSE(n.GetValue(L"big", w));
    EXPECT_EQ(w, 3);

    // The low eight bits of 0x1FF are 0xFF, so a truncating read would answer 255 here. The -1
    // written next is accepted, as its bit pattern is that of the byte 0xFF.
    n.SetValue(L"byte", 0x1FF, 0);
    BYTE b = 1;
    EXPECT_FALSE(n.GetValue(L"byte", &b));  // 511 is no byte
    n.SetValue(L"byte", -1, 0);
    ASSERT_TRUE(n.GetValue(L"byte", &b));
    EXPECT_EQ(b, 0xFF);

    enum Mode { ModeA = 2, ModeB = 5 };
    n.SetValue(L"mode", ModeB, 0);
    ASSERT_TRUE(n.GetValue(L"mode", &l));
    EXPECT_EQ(l, 5);
}

TEST(KeyNode, ByteArrayRecordsCopyTheStoredPrefix) {
    const BYTE stored[6] = {1, 0, 0, 2, 0, 3};
    CKeyNode n;
    n.SetValue(L"DB_ModePars", stored, sizeof stored, 0);
    EXPECT_EQ(n.GetValueSize(L"DB_ModePars"), 6);

    // A buffer smaller than the record is no error: the read succeeds and fills the four bytes
    // there are.
    BYTE shorter[4] = {};
    ASSERT_TRUE(n.GetValue(L"DB_ModePars", shorter, sizeof shorter));
    EXPECT_EQ(std::memcmp(shorter, stored, 4), 0);

    BYTE longer[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(n.GetValue(L"DB_ModePars", longer, sizeof longer));
    EXPECT_EQ(std::memcmp(longer, stored, 6), 0);
    EXPECT_EQ(longer[6], 9);  // beyond the stored bytes nothing is written
    EXPECT_EQ(longer[7], 9);

    // A null pointer with length 0 is a valid write of an empty value. With length 4 it is
    // refused, and the refusal must not leave an empty child behind.
    n.SetValue(L"empty", nullptr, 0, 0);
    EXPECT_EQ(n.GetValueSize(L"empty"), 0);
    EXPECT_EQ(n.SetValue(L"bad", nullptr, 4, 0), nullptr);  // no data for 4 bytes
    EXPECT_EQ(n.FindChild(L"bad"), nullptr);
}

TEST(KeyNode, TextsKeepEveryCharacter) {
    CKeyNode n;
    const std::wstring text = L"\u0158 \u00b5 \u00b0 \u20ac \U0001F600 tab\tend";
    n.SetValue(L"t", text.c_str(), 0);
    std::wstring back;
    ASSERT_TRUE(n.GetValue(L"t", &back));
    EXPECT_EQ(back, text);
    // The cast picks the text overload. Null text is stored as empty text, so the read succeeds
    // and overwrites the L"x".
    n.SetValue(L"null", static_cast<LPCTSTR>(nullptr), 0);
    CString c = L"x";
    ASSERT_TRUE(n.GetValue(L"null", c));
    EXPECT_TRUE(c.IsEmpty());
}

TEST(KeyNode, WriteAnswersTheKeyNodeWhichCarriesMarkAndFlags) {
    CKeyNode n(L"config");
    CKeyNode* lamp = n.SetValue(L"DBD2Time", 1234L, 0);
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp, n.FindChild(L"DBD2Time"));
    EXPECT_EQ(lamp->GetParent(), &n);
    EXPECT_FALSE(lamp->GetMark());
    lamp->SetMark(true);
    // Rewriting the value keeps the mark; the flag word is the write's.
    CKeyNode* again = n.SetValue(L"DBD2Time", 1300L, 7);
    EXPECT_EQ(again, lamp);
    EXPECT_TRUE(lamp->GetMark());
    EXPECT_EQ(lamp->GetFlags(), 7u);
    EXPECT_EQ(n.SetValue(nullptr, 1L, 0), nullptr);
}

TEST(KeyNode, NamesIgnoreAsciiCaseAndKeepTheFirstSpelling) {
    CKeyNode n;
    n.SetValue(L"MET_DBTREE_dRate", 10.0, 0);
    double d = 0;
    ASSERT_TRUE(n.GetValue(L"met_dbtree_drate", &d));
    EXPECT_EQ(d, 10.0);
    n.SetValue(L"MET_DBTREE_DRATE", 20.0, 0);
    EXPECT_EQ(n.GetChildCount(), 1);
    EXPECT_STREQ(n.GetChild(0)->GetName(), L"MET_DBTREE_dRate");
    // Only ASCII letters fold: these are two names.
    n.AddChild(L"\u0158");
    n.AddChild(L"\u0159");
    EXPECT_EQ(n.GetChildCount(), 3);
    // One character short and one too long: a comparison that stopped at the shorter name would
    // match.
    EXPECT_EQ(n.FindChild(L"MET_DBTREE_dRat"), nullptr);
    EXPECT_EQ(n.FindChild(L"MET_DBTREE_dRatee"), nullptr);
}

TEST(KeyNode, ChildrenAreCreatedOnceAndKeptInOrder) {
    CKeyNode n;
    CKeyNode* table = n.AddChild(L"DB_FCTable");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(n.AddChild(L"DB_FCTable"), table);  // create-if-missing
    // Added as Row4 down to Row0, so insertion order differs from sorted order and the loop below
    // can tell them apart.
    for (int i = 0; i < 5; ++i) table->AddChild((L"Row" + std::to_wstring(4 - i)).c_str());
    n.SetValue(L"DB_FCTableCnt", 5L, 0);
    ASSERT_EQ(table->GetChildCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(table->GetChild(i)->GetName(), L"Row" + std::to_wstring(4 - i));
    EXPECT_EQ(table->GetChild(5), nullptr);
    EXPECT_EQ(table->GetChild(-1), nullptr);
    EXPECT_STREQ(n.GetChild(1)->GetName(), L"DB_FCTableCnt");

    // Row2 sits at index 2, found in another case; once it is gone Row1 moves up into its place.
    EXPECT_TRUE(table->RemoveChild(L"row2"));
    EXPECT_FALSE(table->RemoveChild(L"row2"));
    ASSERT_EQ(table->GetChildCount(), 4);
    EXPECT_STREQ(table->GetChild(2)->GetName(), L"Row1");
    EXPECT_EQ(n.FindChild(nullptr), nullptr);
    EXPECT_EQ(n.AddChild(nullptr), nullptr);
}

TEST(KeyNode, CopyFromReplacesTheWholeSubtreeAndKeepsTheName) {
    CKeyNode ports(L"Ports");
    ports.SetValue(L"stale", 1L, 0);
    ports.AddChild(L"COM9")->SetValue(L"Baud", 9600L, 0);
    ports.SetMark(true);

    CKeyNode comm(L"COMM");
    CKeyNode* src = comm.AddChild(L"Ports");
    // SetValue returns the child it wrote, so the mark goes on Count and not on src.
    src->SetValue(L"Count", 2L, 0)->SetMark(true);
    src->AddChild(L"COM1")->SetValue(L"Baud", 115200L, 0);
    src->AddChild(L"TCP_IP")->SetValue(L"Address", L"127.0.0.1:10001", 0);
    src->SetFlags(3);

    ports.CopyFrom(src);
    EXPECT_STREQ(ports.GetName(), L"Ports");
    EXPECT_EQ(ports.FindChild(L"stale"), nullptr);  // nothing of the old tree survives
    EXPECT_EQ(ports.FindChild(L"COM9"), nullptr);
    // The mark and flags come from the source as well: src is unmarked and has flags 3, which
    // replace what ports had.
    EXPECT_FALSE(ports.GetMark());
    EXPECT_EQ(ports.GetFlags(), 3u);
    ASSERT_EQ(ports.GetChildCount(), 3);
    EXPECT_TRUE(ports.FindChild(L"Count")->GetMark());
    EXPECT_EQ(ports.GetChild(1)->GetParent(), &ports);
    EXPECT_TRUE(ports == *src);

    // Deep: changing the source afterwards does not reach the copy.
    src->FindChild(L"COM1")->SetValue(L"Baud", 300L, 0);
    long baud = 0;
    ASSERT_TRUE(ports.FindChild(L"COM1")->GetValue(L"Baud", &baud));
    EXPECT_EQ(baud, 115200);

    ports.CopyFrom(nullptr);  // nothing to copy: unchanged
    EXPECT_EQ(ports.GetChildCount(), 3);
    // Source and target are one node; clearing the target before reading the source would leave no
    // children.
    ports.CopyFrom(ports);
    EXPECT_EQ(ports.GetChildCount(), 3);
}

TEST(KeyNode, CopyFromOwnDescendantOrAncestor) {
    CKeyNode root(L"root");
    CKeyNode* a = root.AddChild(L"a");
    a->SetValue(L"x", 1L, 0);
    CKeyNode* b = a->AddChild(L"b");
    b->SetValue(L"y", 2L, 0);

    // Afterwards a holds just y, and the pointer b must not be used again.
    a->CopyFrom(b);  // b is destroyed by the copy; its contents must arrive
    long y = 0;
    EXPECT_TRUE(a->GetValue(L"y", &y));
    EXPECT_EQ(y, 2);
    EXPECT_EQ(a->FindChild(L"b"), nullptr);

    CKeyNode* c = a->AddChild(L"c");
    // The target lies inside its source. Without a snapshot taken first, the copy would meet its
    // own growing result; with it, the inner c is still empty.
    c->CopyFrom(root);  // the tree as it was before c was filled
    ASSERT_NE(c->FindChild(L"a"), nullptr);
    EXPECT_TRUE(c->FindChild(L"a")->GetValue(L"y", &y));
    EXPECT_NE(c->FindChild(L"a")->FindChild(L"c"), nullptr);
    EXPECT_EQ(c->FindChild(L"a")->FindChild(L"c")->GetChildCount(), 0);
}

TEST(KeyNode, CopiesAndEqualityAreDeep) {
    CKeyNode a(L"m");
    a.SetValue(L"r", -0.0, 0);
    a.AddChild(L"sub")->SetValue(L"t", L"x", 0);
    CKeyNode b(a);
    EXPECT_TRUE(a == b);
    // Only a text two levels down differs, so equality has to descend into the children.
    b.FindChild(L"sub")->SetValue(L"t", L"y", 0);
    EXPECT_FALSE(a == b);
    b = a;
    EXPECT_TRUE(a == b);
    b.SetValue(L"r", 0.0, 0);  // the sign of zero counts
    EXPECT_FALSE(a == b);
    // Assigning again makes the trees equal, so the mark set next is the only difference.
    b = a;
    b.FindChild(L"r")->SetMark(true);
    EXPECT_FALSE(a == b);

    b.RemoveAll();
    EXPECT_EQ(b.GetChildCount(), 0);
    EXPECT_FALSE(b.HasValue());
    EXPECT_STREQ(b.GetName(), L"m");
}

TEST(KeyNode, LookupsAnswerAlikeForFewAndManyChildren) {
    // Nodes with many children find them through an index: every lookup,
    // removal and copy must answer as for a node with a few.
    for (int count : {3, 15, 16, 17, 300}) {
        SCOPED_TRACE(count);
        CKeyNode n(L"parent");
        for (int i = 0; i < count; ++i) n.SetValue((L"Key" + std::to_wstring(i)).c_str(), i, 0);
        ASSERT_EQ(n.GetChildCount(), count);
        const std::wstring last = L"KEY" + std::to_wstring(count - 1);
        long v = -1;
        ASSERT_TRUE(n.GetValue(last.c_str(), &v));
        EXPECT_EQ(v, count - 1);
        EXPECT_EQ(n.AddChild(L"kEy0"), n.GetChild(0));
        EXPECT_EQ(n.GetChildCount(), count);
        EXPECT_EQ(n.FindChild(L"Key"), nullptr);
        EXPECT_EQ(n.FindChild(L"Key00"), nullptr);

        // Remove the first child: the rest keep their order and stay found.
        EXPECT_TRUE(n.RemoveChild(L"KEY0"));
        EXPECT_EQ(n.FindChild(L"Key0"), nullptr);
        ASSERT_EQ(n.GetChildCount(), count - 1);
        EXPECT_STREQ(n.GetChild(0)->GetName(), L"Key1");
        EXPECT_NE(n.FindChild(last.c_str()), nullptr);
        CKeyNode* again = n.AddChild(L"key0");
        EXPECT_EQ(again, n.GetChild(count - 1));  // back at the end, in its new spelling
        EXPECT_STREQ(n.GetChild(count - 1)->GetName(), L"key0");

        // Copies find their own children, never the source's.
        CKeyNode copy(n);
        // An index copied as it stands would lead back into n, and the parent found here would be
        // n.
        EXPECT_EQ(copy.FindChild(last.c_str())->GetParent(), &copy);
        CKeyNode assigned(L"parent");
        assigned.SetValue(L"gone", 1L, 0);
        assigned = n;
        EXPECT_EQ(assigned.FindChild(L"gone"), nullptr);
        EXPECT_EQ(assigned.FindChild(L"KEY1")->GetParent(), &assigned);
        EXPECT_TRUE(assigned == n);

        // A node copied from its own child takes the grandchildren, found by name.
        CKeyNode* child = n.GetChild(0);
        for (int i = 0; i < count; ++i) child->AddChild((L"G" + std::to_wstring(i)).c_str());
        n.CopyFrom(child);
        EXPECT_EQ(n.GetChildCount(), count);
        EXPECT_EQ(n.FindChild(L"Key1"), nullptr);
        ASSERT_NE(n.FindChild(L"g0"), nullptr);
        EXPECT_EQ(n.FindChild(L"g0")->GetParent(), &n);

        n.RemoveAll();
        EXPECT_EQ(n.FindChild(L"G0"), nullptr);
        // A name entry left over from before RemoveAll would make this find a destroyed node
        // instead of creating one.
        EXPECT_NE(n.AddChild(L"G0"), nullptr);
        EXPECT_EQ(n.GetChildCount(), 1);
    }
}
