/*
 * Checks the JSON form of a CKeyNode tree, in memory and on disk. keyTreeToJson and
 * parseKeyTreeJson are run as a round trip and the trees compared, while hand-written documents
 * test the reader on its own. saveKeyTreeFile and loadKeyTreeFile do the same through a path,
 * inside a folder that the fixture creates before a test and deletes after it. Bad input, exceeded
 * limits and file errors must all surface as KeyTreeError. The last two tests measure processor
 * time, to catch loading that grows faster than the document.
 */
#include <gtest/gtest.h>
#include <algorithm>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "kvo/base/keytree_json.h"
#include "processor_time.h"

using kvo::base::KeyTreeError;
using kvo::base::KeyTreeLimits;
using kvo::base::keyTreeToJson;
using kvo::base::parseKeyTreeJson;

namespace {

// A configuration-like tree with every kind, marks, flags and nesting.
CKeyNode sampleTree() {
    CKeyNode root(L"Configuration");
    root.SetValue(L"DB_Interface", 1L, 0);
    root.SetValue(L"LongMax", std::numeric_limits<std::int64_t>::max(), 0);
    root.SetValue(L"LongMin", std::numeric_limits<std::int64_t>::min(), 0);
    // The same number in two kinds: the text has to keep 3.0 and 3 apart, or the real would come
    // back as an integer.
    root.SetValue(L"IntegralReal", 3.0, 0);
    root.SetValue(L"Three", 3L, 0);
    // The position in this list becomes the name: Real1 is 1e-300 and Real2 is -0.0, and the
    // round-trip test reads both by name, so add new values at the end. 5e-324 is the smallest
    // positive double, and JSON has no number for the infinities.
    const double reals[] = {0.1,
                            1e-300,
                            -0.0,
                            5e-324,
                            std::numeric_limits<double>::max(),
                            -1.5,
                            123456789.123456789,
                            1.0 / 3.0,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    int i = 0;
    for (double d : reals) root.SetValue((L"Real" + std::to_wstring(i++)).c_str(), d, 0);
    root.SetValue(L"On", true, 0);
    root.SetValue(L"Off", false, 0);
    // Quotes, a backslash, a newline and a control character need escaping in JSON; the other
    // characters take two, three and four bytes in UTF-8.
    root.SetValue(L"DBDevName", L"\u0158 \u00b5 \u00b0 \u20ac \"quoted\" back\\slash\nline\x01\U0001F600", 0);
    root.SetValue(L"Empty", L"", 0);
    // Zero bytes at the start, inside and at the end: treating the record as a C string would lose
    // them.
    const BYTE record[] = {0, 1, 0, 0xFF, 0x80, 0};
    root.SetValue(L"DB_ModePars", record, sizeof record, 0);
    // An empty byte value must come back as a value and not as a node without one.
    root.SetValue(L"NoBytes", std::vector<BYTE>{}, 0);
    // Lengths 1 to 5 leave 1, 2, 0, 1 and 2 bytes after the full groups of three.
    for (std::size_t n = 1; n <= 5; ++n)  // every base64 tail length
        root.SetValue((L"Bytes" + std::to_wstring(n)).c_str(), std::vector<BYTE>(n, BYTE(0xA5)), 0);
    root.SetValue(L"DBD2Time", 1234L, 0)->SetMark(true);
    // The largest flag word: a document with 4294967296 is refused further down.
    root.SetValue(L"Flagged", 1L, 0xFFFFFFFFu);
    CKeyNode* units = root.AddChild(L"Units");
    units->SetValue(L"Factor", 0.001, 0);
    // Nodes without a value, one with a child and one with nothing at all, must survive too.
    units->AddChild(L"Deeper")->AddChild(L"Empty node");
    root.AddChild(L"Ř child \u00b5");
    return root;
}

}  // namespace

TEST(KeyTreeJson, EveryKindRoundTripsExactly) {
    CKeyNode tree = sampleTree();
    std::string json = keyTreeToJson(tree);
    auto back = parseKeyTreeJson(json);
    // Stops here if there is no tree, since the lines below dereference it.
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == tree) << json;
    // Bit for bit where it matters most.
    double d = 1;
    ASSERT_TRUE(back->GetValue(L"Real2", &d));
    EXPECT_TRUE(std::signbit(d));
    ASSERT_TRUE(back->GetValue(L"Real1", &d));
    EXPECT_EQ(d, 1e-300);
    EXPECT_EQ(back->GetValueKind(L"IntegralReal"), CKeyNode::Kind::Real);
    EXPECT_EQ(back->GetValueKind(L"Three"), CKeyNode::Kind::Integer);
    // Writing again gives the same text.
    EXPECT_EQ(keyTreeToJson(*back), json);
}

TEST(KeyTreeJson, NanRoundTripsAsNan) {
    CKeyNode root(L"r");
    root.SetValue(L"n", std::numeric_limits<double>::quiet_NaN(), 0);
    auto back = parseKeyTreeJson(keyTreeToJson(root));
    double d = 0;
    ASSERT_TRUE(back->GetValue(L"n", &d));
    // Tested by itself because NaN is unequal to itself; a plain comparison of doubles would fail
    // even after a correct load.
    EXPECT_TRUE(std::isnan(d));
}

TEST(KeyTreeJson, TextsThatAreNoUnicodeStillWriteALoadableFile) {
    // wchar_t can hold lone surrogates and values beyond U+10FFFF; the file
    // gets U+FFFD for them and stays valid UTF-8.
    CKeyNode root(L"r");
    std::wstring odd = L"a";
    odd += static_cast<wchar_t>(0xD800);
    odd += static_cast<wchar_t>(0x110000);
    odd += L"\u00b5";
    // The same text serves as name and as value, so the replacement is checked in both places: one
    // U+FFFD for each bad character.
    root.SetValue(odd.c_str(), odd, 0);
    auto back = parseKeyTreeJson(keyTreeToJson(root));
    ASSERT_EQ(back->GetChildCount(), 1);
    EXPECT_STREQ(back->GetChild(0)->GetName(), L"a\ufffd\ufffd\u00b5");
    std::wstring t;
    ASSERT_TRUE(back->GetValue(L"a\ufffd\ufffd\u00b5", &t));
    EXPECT_EQ(t, L"a\ufffd\ufffd\u00b5");
}

TEST(KeyTreeJson, WrittenFormIsPlainJson) {
    CKeyNode root(L"m");
    root.SetValue(L"r", 1.5, 0);
    root.SetValue(L"one", 1.0, 0);
    root.SetValue(L"i", 2L, 0);
    root.SetValue(L"b", std::vector<BYTE>{'M', 'a', 'n'}, 0);
    root.SetValue(L"t", L"\u00b5", 0);
    std::string json = keyTreeToJson(root);
    // The newline in the pattern pins the end of the number: 1.50 would not match. In the next
    // check 1.0 must keep its fraction, though the value is integral.
    EXPECT_NE(json.find("\"value\": 1.5\n"), std::string::npos) << json;
    EXPECT_NE(json.find("\"value\": 1.0\n"), std::string::npos) << json;
    // This pattern fixes the order of the members and the indentation as well, so a change of
    // layout fails here.
    EXPECT_NE(json.find("\"kind\": \"int\",\n        \"value\": 2\n"), std::string::npos) << json;
    // Three bytes make 24 bits and so exactly four base64 characters, without padding.
    EXPECT_NE(json.find("\"value\": \"TWFu\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"value\": \"\xc2\xb5\""), std::string::npos) << json;  // UTF-8, not escaped
}

TEST(KeyTreeJson, OutputAndInputDoNotDependOnTheLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied at once, since a later setlocale call may overwrite the string behind the returned
    // pointer.
    std::string saved = old ? old : "C";
    // Systems spell the name of this locale differently, so both are tried. A call that fails
    // leaves the locale as it was.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no de_DE locale installed";
    ASSERT_EQ(*std::localeconv()->decimal_point, ',');
    CKeyNode root(L"m");
    root.SetValue(L"r", 1.5, 0);
    // In this locale printf would write 1,5 and strtod would stop at the point in 2.25 and give 2,
    // so writer and reader must not rely on them.
    std::string json = keyTreeToJson(root);
    auto back = parseKeyTreeJson(R"({"keytree": 1, "root": {"name": "m", "children": [
        {"name": "r", "kind": "real", "value": 2.25}]}})");
    // Put back before the checks below, so that a failed ASSERT among them cannot leave the comma
    // to later tests.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_NE(json.find("\"value\": 1.5\n"), std::string::npos) << json;
    double d = 0;
    ASSERT_TRUE(back->GetValue(L"r", &d));
    EXPECT_EQ(d, 2.25);
}

TEST(KeyTreeJson, AcceptsHandWrittenFiles) {
    // Members in any order, integers for reals, optional members left out.
    auto tree = parseKeyTreeJson(R"({"root": {"children": [
        {"value": 10, "kind": "real", "name": "Rate"},
        {"name": "Big", "kind": "real", "value": 18446744073709551615},
        {"name": "Neg", "kind": "int", "value": -9223372036854775808},
        {"name": "Esc", "kind": "text", "value": "\u0158\ud83d\ude00"},
        {"name": "Marked", "mark": false, "flags": 0}
      ], "name": "M"}, "keytree": 1})");
    ASSERT_TRUE(tree);
    EXPECT_STREQ(tree->GetName(), L"M");
    // The kind member decides, not the spelling: 10 has no fraction and still becomes a real.
    EXPECT_EQ(tree->GetValueKind(L"Rate"), CKeyNode::Kind::Real);
    double d = 0;
    ASSERT_TRUE(tree->GetValue(L"Big", &d));
    // The document has 2^64 - 1, too large for a signed 64-bit integer but allowed for a real.
    // Both sides round to the same double, 2^64.
    EXPECT_EQ(d, 18446744073709551615.0);
    long l = 0;
    ASSERT_TRUE(tree->GetValue(L"Neg", &l));
    // The lowest 64-bit integer has no positive counterpart, so reading the digits first and
    // negating afterwards would overflow.
    EXPECT_EQ(l, std::numeric_limits<long>::min());
    std::wstring t;
    ASSERT_TRUE(tree->GetValue(L"Esc", &t));
    EXPECT_EQ(t, L"\u0158\U0001F600");
    ASSERT_NE(tree->FindChild(L"Marked"), nullptr);
    // Without kind and value the child exists but holds nothing; giving the default mark and flags
    // is allowed.
    EXPECT_FALSE(tree->FindChild(L"Marked")->HasValue());
}

TEST(KeyTreeJson, MalformedDocumentsAreRefusedWithKeyTreeError) {
    // Puts the given text into the children array of a valid document, so the fault lies in the
    // child alone.
    auto doc = [](const std::string& children) {
        return R"({"keytree": 1, "root": {"name": "r", "children": [)" + children + "]}}";
    };
    struct Case {
        const char* what;
        std::string text;
    };
    // Each row breaks one rule. QR== is the subtle one: its single byte needs six bits of Q and
    // two of R, and the other four bits of R are 0001 where they must be zero; QQ== would be
    // accepted. QUJ is not a multiple of four characters long. The children a and A collide
    // because names ignore ASCII case. An escaped lone surrogate is refused on reading, although
    // the writer replaces one with U+FFFD.
    const Case cases[] = {
        {"empty", ""},
        {"not JSON", "key tree"},
        {"truncated", R"({"keytree": 1, "root": {"name": "r")"},
        {"trailing garbage", R"({"keytree": 1, "root": {"name": "r"}} x)"},
        {"array document", "[]"},
        {"no version", R"({"root": {"name": "r"}})"},
        {"version 2", R"({"keytree": 2, "root": {"name": "r"}})"},
        {"version as text", R"({"keytree": "1", "root": {"name": "r"}})"},
        {"no root", R"({"keytree": 1})"},
        {"unknown document member", R"({"keytree": 1, "root": {"name": "r"}, "x": 0})"},
        {"root without name", R"({"keytree": 1, "root": {}})"},
        {"name not a string", doc(R"({"name": 5})")},
        {"node not an object", doc(R"("r")")},
        {"children not an array", R"({"keytree": 1, "root": {"name": "r", "children": {}}})"},
        {"unknown node member", doc(R"({"name": "a", "colour": 1})")},
        {"value without kind", doc(R"({"name": "a", "value": 1})")},
        {"kind without value", doc(R"({"name": "a", "kind": "int"})")},
        {"unknown kind", doc(R"({"name": "a", "kind": "long", "value": 1})")},
        {"kind not a string", doc(R"({"name": "a", "kind": 1, "value": 1})")},
        {"int given as real", doc(R"({"name": "a", "kind": "int", "value": 1.0})")},
        {"int above range", doc(R"({"name": "a", "kind": "int", "value": 9223372036854775808})")},
        {"int below range", doc(R"({"name": "a", "kind": "int", "value": -9223372036854775809})")},
        {"int as text", doc(R"({"name": "a", "kind": "int", "value": "1"})")},
        {"real as text", doc(R"({"name": "a", "kind": "real", "value": "1.5"})")},
        {"real as bool", doc(R"({"name": "a", "kind": "real", "value": true})")},
        {"bool as number", doc(R"({"name": "a", "kind": "bool", "value": 1})")},
        {"text as number", doc(R"({"name": "a", "kind": "text", "value": 1})")},
        {"bytes as array", doc(R"({"name": "a", "kind": "bytes", "value": [1, 2]})")},
        {"bytes not base64", doc(R"({"name": "a", "kind": "bytes", "value": "AB$="})")},
        {"bytes bad length", doc(R"({"name": "a", "kind": "bytes", "value": "QUJ"})")},
        {"bytes inner padding", doc(R"({"name": "a", "kind": "bytes", "value": "QQ==QUJD"})")},
        {"bytes nonzero pad bits", doc(R"({"name": "a", "kind": "bytes", "value": "QR=="})")},
        {"mark not a bool", doc(R"({"name": "a", "mark": 1})")},
        {"negative flags", doc(R"({"name": "a", "flags": -1})")},
        {"flags too large", doc(R"({"name": "a", "flags": 4294967296})")},
        {"duplicate child", doc(R"({"name": "a"}, {"name": "A"})")},
        {"duplicate member", doc(R"({"name": "a", "name": "b"})")},
        {"invalid UTF-8", doc("{\"name\": \"\xc3\x28\"}")},
        {"lone surrogate escape", doc(R"({"name": "\ud800"})")},
        {"comment", R"({"keytree": 1, /* x */ "root": {"name": "r"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            parseKeyTreeJson(c.text);
            // ADD_FAILURE records the failure and goes on, so one accepted document does not hide
            // the rows after it.
            ADD_FAILURE() << "accepted";
        } catch (const KeyTreeError& e) {
            EXPECT_NE(std::string(e.what()).find("key tree"), std::string::npos);
        } catch (const std::exception& e) {
            // Names a standard exception of another type that got out of the parser, in place of
            // the promised KeyTreeError.
            ADD_FAILURE() << "wrong exception: " << e.what();
        }
    }
}

TEST(KeyTreeJson, ErrorsNameTheNode) {
    try {
        parseKeyTreeJson(R"({"keytree": 1, "root": {"name": "M", "children": [
            {"name": "Units", "children": [{"name": "Factor", "kind": "real", "value": "x"}]}]}})");
        FAIL() << "accepted";
    } catch (const KeyTreeError& e) {
        // The path begins with the word root and not with the root's own name M, then follows the
        // child names.
        EXPECT_NE(std::string(e.what()).find("root/Units/Factor"), std::string::npos) << e.what();
    }
}

TEST(KeyTreeJson, LimitsOnDepthNodesAndSize) {
    KeyTreeLimits limits;
    limits.maxDepth = 8;
    // Builds a root with the given number of descendants, one below the other. As chain(8) passes
    // a maxDepth of 8 and chain(9) does not, the root itself is not counted as a level.
    auto chain = [](int levels) {
        CKeyNode root(L"r");
        CKeyNode* n = &root;
        for (int i = 0; i < levels; ++i) n = n->AddChild(L"c");
        return root;
    };
    CKeyNode deepest = chain(8);
    auto back = parseKeyTreeJson(keyTreeToJson(deepest, limits), limits);
    EXPECT_TRUE(*back == deepest);
    CKeyNode tooDeep = chain(9);
    // The writer keeps the limit as well, so it does not produce a text that a reader with the
    // same limits would refuse.
    EXPECT_THROW(keyTreeToJson(tooDeep, limits), KeyTreeError);
    // Written with the default limits, which allow nine levels, so that the refusal comes from the
    // reader.
    EXPECT_THROW(parseKeyTreeJson(keyTreeToJson(tooDeep), limits), KeyTreeError);
    // Raw nesting far beyond any limit is refused without exhausting the stack.
    std::string bomb(100000, '[');
    EXPECT_THROW(parseKeyTreeJson(bomb), KeyTreeError);

    KeyTreeLimits few;
    // Here the root does count: r, a and b make three nodes, and c is one too many.
    few.maxNodes = 3;
    CKeyNode three(L"r");
    three.AddChild(L"a");
    three.AddChild(L"b");
    EXPECT_NO_THROW(parseKeyTreeJson(keyTreeToJson(three), few));
    three.AddChild(L"c");
    EXPECT_THROW(parseKeyTreeJson(keyTreeToJson(three), few), KeyTreeError);

    KeyTreeLimits small;
    std::string json = keyTreeToJson(three);
    // The limit is inclusive: a text of exactly maxBytes loads, and one byte less is refused.
    small.maxBytes = json.size();
    EXPECT_NO_THROW(parseKeyTreeJson(json, small));
    small.maxBytes = json.size() - 1;
    EXPECT_THROW(parseKeyTreeJson(json, small), KeyTreeError);
}

// googletest makes a new fixture object for each test, so the tests share no files and may run in
// any order.
class KeyTreeFile : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("kvobase_keytree_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(dir_);
    }
    // Runs even when an ASSERT ended the test early, so the folder does not outlive it.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(KeyTreeFile, SaveReplacesAtomicallyAndLoadsBack) {
    auto path = dir_ / "method.json";
    CKeyNode tree = sampleTree();
    kvo::base::saveKeyTreeFile(path, tree);
    CKeyNode other(L"Other");
    other.SetValue(L"x", 1L, 0);
    // This tree is much smaller than the one saved before. Overwriting in place without cutting
    // the file would leave old text behind the new, which the reader refuses as trailing garbage.
    kvo::base::saveKeyTreeFile(path, other);  // over an existing file
    auto back = kvo::base::loadKeyTreeFile(path);
    EXPECT_TRUE(*back == other);
    kvo::base::saveKeyTreeFile(path, tree);
    EXPECT_TRUE(*kvo::base::loadKeyTreeFile(path) == tree);
    // No temporary files are left beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
        ++files;
        EXPECT_EQ(e.path().filename(), "method.json");
    }
    EXPECT_EQ(files, 1);
}

TEST_F(KeyTreeFile, SaveNeverWritesThroughALink) {
    // A link planted at the target is replaced by the new file; the file it
    // pointed to keeps its contents.
    auto victim = dir_ / "victim.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // link is made and the save runs.
    std::ofstream(victim) << "precious";
    auto path = dir_ / "method.json";
    std::filesystem::create_symlink(victim, path);
    kvo::base::saveKeyTreeFile(path, sampleTree());
    // is_symlink looks at the path itself without following it, so a link that survived the save
    // would be seen.
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_TRUE(*kvo::base::loadKeyTreeFile(path) == sampleTree());
    std::ifstream in(victim);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "precious");
}

TEST_F(KeyTreeFile, UnreadableAndOversizedFilesAreRefused) {
    EXPECT_THROW(kvo::base::loadKeyTreeFile(dir_ / "missing.json"), KeyTreeError);
    EXPECT_THROW(kvo::base::loadKeyTreeFile(dir_), KeyTreeError);  // a folder
    // Saving does not create missing parent folders; it reports them as an error.
    EXPECT_THROW(kvo::base::saveKeyTreeFile(dir_ / "no" / "such" / "dir.json", CKeyNode(L"r")), KeyTreeError);

    auto path = dir_ / "big.json";
    CKeyNode tree = sampleTree();
    kvo::base::saveKeyTreeFile(path, tree);
    KeyTreeLimits limits;
    // One byte below the real size, the closest refusal, and the message must name the file.
    limits.maxBytes = std::filesystem::file_size(path) - 1;
    try {
        kvo::base::loadKeyTreeFile(path, limits);
        FAIL() << "accepted";
    } catch (const KeyTreeError& e) {
        EXPECT_NE(std::string(e.what()).find("big.json"), std::string::npos) << e.what();
    }
    {
        // Closed at the end of the statement, so the load below sees the whole truncated document.
        std::ofstream(dir_ / "bad.json") << "{\"keytree\": 1";
    }
    EXPECT_THROW(kvo::base::loadKeyTreeFile(dir_ / "bad.json"), KeyTreeError);
}

namespace {

// A document whose root has `children` integer children named Channel<i>.
std::string wideDocument(int children) {
    // The value equals the index, so a reader can check the last child by number: Channel159999
    // holds 159999.
    std::string text = R"({"keytree": 1, "root": {"name": "Configuration", "children": [)";
    for (int i = 0; i < children; ++i) {
        if (i) text += ',';
        text += R"({"name": "Channel)" + std::to_string(i) + R"(", "kind": "int", "value": )" + std::to_string(i) + '}';
    }
    return text + "]}}";
}

// Times the parse alone: the clock stops before the checks, and the tree is destroyed after that.
// The checks use EXPECT because ASSERT cannot be used in a function that returns a value. Needs at
// least one child, as the last one is looked up, in upper case, to show that the tree is complete.
double loadSeconds(const std::string& text, int children) {
    const double start = kvo::test::threadProcessorSeconds();
    auto tree = parseKeyTreeJson(text);
    const double seconds = kvo::test::threadProcessorSeconds() - start;
    EXPECT_EQ(tree->GetChildCount(), children);
    long last = 0;
    EXPECT_TRUE(tree->GetValue((L"CHANNEL" + std::to_wstring(children - 1)).c_str(), &last));
    EXPECT_EQ(last, children - 1);
    return seconds;
}

}  // namespace

TEST(KeyTreeJson, ManyChildrenOfOneNodeLoadInLinearTime) {
    // 160,000 children of one node: the duplicate check scanning the
    // siblings took minutes. The growth tells, whatever the build and the
    // machine's load: a sixteenth of the children loads in about a sixteenth
    // of the time when linear (a few times more where the larger tree leaves
    // the processor's caches), a 256th when quadratic. Each size counts its
    // best of a few loads, so a load that another process held back does not
    // decide.
    constexpr int kChildren = 160000;
    const std::string text = wideDocument(kChildren);
    const std::string smallText = wideDocument(kChildren / 16);
    double full = loadSeconds(text, kChildren);
    full = std::min(full, loadSeconds(text, kChildren));
    // The small load is short and so easily disturbed; it gets five tries against two for the
    // large one.
    double small = loadSeconds(smallText, kChildren / 16);
    for (int i = 0; i < 4; ++i) small = std::min(small, loadSeconds(smallText, kChildren / 16));
    // 64 lies between the expected ratios, four times the linear 16 and a quarter of the quadratic
    // 256.
    EXPECT_LT(full, 64 * small) << "full " << full << " s, a sixteenth " << small << " s";
    EXPECT_LT(full, 60.0);
    // A duplicate at the very end is still found.
    std::string duplicate = text.substr(0, text.size() - 3) + R"(,{"name": "channel0"}]}})";
    EXPECT_THROW(parseKeyTreeJson(duplicate), KeyTreeError);
}

TEST(KeyTreeJson, ALongNodeNameWithManyChildrenLoadsInLinearTime) {
    // Each child's path was built from its parent's whole path, twice: a
    // 4 MB name over 10,000 children copied 80 GB. Linear, it is one pass
    // over the text (a fraction of a second optimised, about two under the
    // sanitizers: far from the quadratic load's minutes).
    const std::string longName(4'000'000, 'N');
    constexpr int kChildren = 10000;
    // The text stays open after the last child, so the three documents below can share it and
    // differ only in how they end.
    std::string text = R"({"keytree": 1, "root": {"name": "M", "children": [{"name": ")" + longName +
                       R"(", "children": [)";
    for (int i = 0; i < kChildren; ++i) {
        if (i) text += ',';
        text += R"({"name": "C)" + std::to_string(i) + R"(", "kind": "int", "value": 1})";
    }
    // Closes, in this order, the long-named node's children, that node, the root's children, the
    // root and the document.
    const std::string good = text + "]}]}}";
    const double start = kvo::test::threadProcessorSeconds();
    auto tree = parseKeyTreeJson(good);
    const double seconds = kvo::test::threadProcessorSeconds() - start;
    // The quadratic load took minutes: a bound far above a loaded machine's
    // linear load still tells the two apart.
    EXPECT_LT(seconds, 60.0);
    ASSERT_EQ(tree->GetChildCount(), 1);
    EXPECT_EQ(tree->GetChild(0)->GetChildCount(), kChildren);

    // The failing node is still named by its whole path.
    try {
        // The same document with one bad child at the end: the path must still be put together
        // correctly when it is needed for a message.
        parseKeyTreeJson(text + R"(,{"name": "Bad", "kind": "int", "value": "x"}]}]}})");
        FAIL() << "accepted";
    } catch (const KeyTreeError& e) {
        EXPECT_NE(std::string(e.what()).find("root/" + longName + "/Bad: "), std::string::npos);
    }
    try {
        // This child has no name, so the message gives its place among its siblings instead.
        // Counting starts at 0, which makes the child after 10,000 others number 10000.
        parseKeyTreeJson(text + R"(,{"kind": "int"}]}]}})");
        FAIL() << "accepted";
    } catch (const KeyTreeError& e) {
        EXPECT_NE(std::string(e.what()).find("root/" + longName + "/" + std::to_string(kChildren) + ": "),
                  std::string::npos);
    }
}
