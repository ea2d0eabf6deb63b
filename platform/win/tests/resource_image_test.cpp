// The resource image: round trips through the builder, templates, language
// choice, concatenated images, and malformed input.
#include <gtest/gtest.h>

#include <cstring>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kvo/win/resource.h"
#include "kvo/win/styles.h"

namespace {

using kvo::res::DialogControl;
using kvo::res::DialogTemplate;
using kvo::res::MenuItem;
using kvo::res::MenuTemplate;
using kvo::res::ResId;
using kvo::res::ResourceError;
using kvo::res::ResourceImage;
using kvo::res::ResourceImageBuilder;

// The size comes from the view alone and no terminator is added, so bytes("payload") is exactly 7
// bytes and a parsed payload can be compared whole.
std::vector<std::byte> bytes(std::string_view s) {
    std::vector<std::byte> v(s.size());
    std::memcpy(v.data(), s.data(), s.size());
    return v;
}

// Payloads carry no terminator, so the length has to come from the span.
std::string text(std::span<const std::byte> s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size()); }

// Everything goes in through the builder, is serialised by build() and read back by parse(), so
// the checks see only what the byte format itself preserved.
TEST(ResourceImage, RoundTripKeepsEveryEntry) {
    ResourceImageBuilder b;
    // Block edges: 0 and 15 share a block, 16 starts the next, 65535 is the last.
    b.addString(0, 0x0409, L"zero");
    b.addString(15, 0x0409, L"fifteen");
    // The last character lies above U+FFFF, so storage that kept only 16 bits for each character
    // would lose it.
    b.addString(16, 0x0409, L"sixteen \u20AC\U0001F600");
    // 65535 is 4095 * 16 + 15, the last slot of its block.
    b.addString(65535, 0x0409, L"last");
    // The same id in a second language must not clash with the English 15. Strings are grouped by
    // language as well as by id, so this one gets a block of its own.
    b.addString(15, 0x0405, L"patnáct");
    b.add(ResId(L"TYPELIB"), ResId(WORD{1}), 0, bytes("tlb bytes"));
    // The mixed case is deliberate: names are folded to upper case, and the lookup and the stored
    // name below are both checked as IDR_MODULE.
    b.add(ResId(L"REGISTRY"), ResId(L"Idr_Module"), 0x0409, bytes("HKCR {}"));
    b.add(ResId(WORD{10}), ResId(WORD{7}), 0x0409, {});  // empty payloads are allowed
    auto img = ResourceImage::parse(b.build());

    EXPECT_EQ(img.loadString(0), L"zero");
    // Both languages define 15. With no language given, 0x0409 is preferred even though 0x0405 is
    // the lower number.
    EXPECT_EQ(img.loadString(15), L"fifteen");
    EXPECT_EQ(img.loadString(15, 0x0405), L"patnáct");
    EXPECT_EQ(img.loadString(16), L"sixteen \u20AC\U0001F600");
    EXPECT_EQ(img.loadString(65535), L"last");
    EXPECT_FALSE(img.loadString(1).has_value());      // same block, undefined
    EXPECT_FALSE(img.loadString(4000).has_value());   // no block
    EXPECT_FALSE(img.loadString(70000).has_value());  // beyond ids

    // The type was added in upper case and under language 0; the lower-case name and the omitted
    // language must still find it.
    const auto* tlb = img.find(ResId(L"typelib"), ResId(WORD{1}));
    ASSERT_NE(tlb, nullptr);
    EXPECT_EQ(text(tlb->data), "tlb bytes");
    const auto* rgs = img.find(ResId(L"REGISTRY"), ResId(L"IDR_MODULE"));
    ASSERT_NE(rgs, nullptr);
    EXPECT_EQ(text(rgs->data), "HKCR {}");
    EXPECT_EQ(rgs->name.name(), L"IDR_MODULE");
    const auto* empty = img.find(RT_RCDATA, ResId(WORD{7}));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->data.empty());
    // Three string blocks (two English, one Czech) and three others.
    EXPECT_EQ(img.entries().size(), 3u + 1u + 3u);
    // The view points into the image and is wchar_t text.
    auto view = img.stringView(16);
    ASSERT_TRUE(view.has_value());
    // The view hands out the image's own memory as wchar_t, so the text must start at an address
    // that is a multiple of wchar_t's alignment.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(view->data()) % alignof(wchar_t), 0u);
}

// Each case builds an image with one entry per language under the same type and name. The payload
// is the language in decimal, 0x0407 giving "1031", so a match shows that the language field and
// the data belong to the same entry.
TEST(ResourceImage, LanguageChoice) {
    struct Case {
        std::vector<WORD> present;
        // Empty means the caller names no language, which is not the same as a failed match; an
        // empty value in the next field means that find() must answer null.
        std::optional<WORD> asked;
        std::optional<WORD> chosen;
    };
    // The order within a row matters. Neutral is added last in the first row and 0x0405 second in
    // the third, so simply taking the first entry added would fail both.
    const Case cases[] = {
        {{0x0407, 0x0409, 0x0000}, std::nullopt, 0x0000},  // neutral first
        {{0x0407, 0x0409}, std::nullopt, 0x0409},          // then English (US)
        {{0x0407, 0x0405}, std::nullopt, 0x0405},          // then the lowest
        {{0x0407, 0x0409}, WORD{0x0407}, 0x0407},          // an exact request
        {{0x0409}, WORD{0x0407}, std::nullopt},            // is exact only
        {{0x0407, 0x0409}, WORD{0}, 0x0409},               // neutral request: default order
    };
    for (const auto& c : cases) {
        ResourceImageBuilder b;
        for (WORD l : c.present) b.add(RT_RCDATA, ResId(WORD{1}), l, bytes(std::to_string(l)));
        auto img = ResourceImage::parse(b.build());
        const auto* e = img.find(RT_RCDATA, ResId(WORD{1}), c.asked);
        if (!c.chosen) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        // A null result ends the whole test here, because the next lines dereference it.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->language, *c.chosen);
        EXPECT_EQ(text(e->data), std::to_string(*c.chosen));
    }
}

TEST(ResourceImage, BuilderRefusesDuplicates) {
    ResourceImageBuilder b;
    b.addString(5, 0x0409, L"a");
    // The text differs, yet id and language alone decide what counts as a duplicate.
    EXPECT_THROW(b.addString(5, 0x0409, L"b"), ResourceError);
    EXPECT_NO_THROW(b.addString(5, 0x0407, L"b"));
    b.add(ResId(L"X"), ResId(WORD{1}), 0, {});
    EXPECT_THROW(b.add(ResId(L"x"), ResId(WORD{1}), 0, {}), ResourceError);  // names fold case
    // Nothing was added under language 0, so this is no duplicate: the string type itself is
    // refused in add(), and strings go in through addString().
    EXPECT_THROW(b.add(RT_STRING, ResId(WORD{1}), 0, {}), ResourceError);
}

TEST(ResourceImage, IdsFromPointersAndNames) {
    // MAKEINTRESOURCE stores the number in the pointer value itself, so the constructor must
    // recognise such a pointer and not read text through it.
    EXPECT_EQ(ResId(MAKEINTRESOURCE(42)), ResId(WORD{42}));
    EXPECT_EQ(ResId(L"#42"), ResId(WORD{42}));
    // Only digits after the # make a number; one stray letter turns the whole text into an
    // ordinary name.
    EXPECT_TRUE(ResId(L"#4x").isName());
    EXPECT_EQ(ResId(L"Registry").name(), L"REGISTRY");
    EXPECT_EQ(ResId(L"Registry").toString(), "REGISTRY");
    EXPECT_EQ(ResId(WORD{6}).toString(), "#6");
}

// Most numeric fields get different values, so that two fields swapped in the encoding would show
// up. The negative x also checks that the sign survives.
TEST(ResourceImage, DialogTemplateRoundTrip) {
    DialogTemplate d;
    d.extended = true;
    d.style = WS_CHILD | DS_SETFONT;
    d.exStyle = WS_EX_CONTROLPARENT;
    d.helpId = 9;
    d.x = -5;
    d.y = 6;
    d.cx = 300;
    d.cy = 200;
    d.menu = ResId(L"MAINMENU");
    d.className = L"CustomDlg";
    d.caption = L"Nastavení";
    d.fontSize = 8;
    d.fontWeight = 400;
    d.italic = true;
    d.charset = 238;
    d.fontFace = L"MS Shell Dlg";
    DialogControl edit;
    edit.id = 1000;
    edit.style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
    edit.exStyle = WS_EX_CLIENTEDGE;
    edit.x = 1;
    edit.y = 2;
    edit.cx = 3;
    edit.cy = 4;
    edit.className = L"EDIT";
    edit.text = L"";
    DialogControl icon;
    // All 32 bits are set, so an id cut to 16 bits would come back as 0xFFFF and fail below.
    icon.id = 0xFFFFFFFF;
    icon.className = L"STATIC";
    // A control's text may be a number instead of a string; this control uses the number and the
    // edit control above uses the string.
    icon.textOrdinal = 128;
    d.controls = {edit, icon};

    auto back = DialogTemplate::parse(d.encode());
    // Comparing encodings covers every field the format carries, but a field dropped by both
    // encode() and parse() would go unnoticed. The direct checks that follow guard a few of them.
    EXPECT_EQ(back.encode(), d.encode());
    EXPECT_EQ(back.caption, L"Nastavení");
    EXPECT_EQ(back.menu, d.menu);
    ASSERT_EQ(back.controls.size(), 2u);
    EXPECT_EQ(back.controls[0].exStyle, DWORD(WS_EX_CLIENTEDGE));
    EXPECT_EQ(back.controls[1].textOrdinal, std::optional<WORD>(128));
    EXPECT_EQ(back.controls[1].id, 0xFFFFFFFFu);

    // The first round trip had a menu given by name; this one covers the numeric form.
    d.menu = ResId(WORD{12});
    EXPECT_EQ(DialogTemplate::parse(d.encode()).menu, ResId(WORD{12}));
}

TEST(ResourceImage, MenuTemplateRoundTripAndDepthLimit) {
    MenuTemplate m;
    MenuItem file{MF_POPUP, 0, L"&File", {}};
    file.children.push_back({MF_GRAYED, 100, L"&Open", {}});
    file.children.push_back({MF_SEPARATOR, 0, L"", {}});
    // The popup is copied into the list here, so its children must already be in place.
    m.items = {file, {MF_HELP, 101, L"Help", {}}};
    auto back = MenuTemplate::parse(m.encode());
    ASSERT_EQ(back.items.size(), 2u);
    EXPECT_EQ(back.items[0].children.size(), 2u);
    EXPECT_EQ(back.items[0].children[0].id, 100u);
    EXPECT_EQ(back.encode(), m.encode());

    MenuTemplate deep;
    MenuItem* level = nullptr;
    deep.items.push_back({MF_POPUP, 0, L"0", {}});
    level = &deep.items[0];
    // The chain ends up with kMaxDepth + 1 nested popups, the outer one included, one more level
    // than encode() accepts.
    for (int i = 1; i <= MenuTemplate::kMaxDepth; ++i) {
        level->children.push_back({MF_POPUP, 0, std::to_wstring(i), {}});
        // The pointer into the vector stays valid because each children list receives just this
        // one element and never grows again.
        level = &level->children[0];
    }
    EXPECT_THROW(deep.encode(), ResourceError);
}

// Every prefix and many single-byte corruptions of a valid image either
// parse or fail with ResourceError; none may read out of bounds (the
// sanitizer builds run this too).
TEST(ResourceImage, MalformedImagesAreRejected) {
    // The image mixes a string, a named entry and a dialog, so the corruptions below reach the
    // code for each kind.
    ResourceImageBuilder b;
    b.addString(1, 0x0409, L"one");
    b.add(ResId(L"NAMED"), ResId(L"ALSO"), 0, bytes("payload"));
    DialogTemplate d;
    d.controls.resize(1);
    d.controls[0].className = L"BUTTON";
    b.add(RT_DIALOG, ResId(WORD{3}), 0, d.encode());
    auto good = b.build();

    // The header states the whole size: every cut is noticed.
    EXPECT_TRUE(ResourceImage::parse({}).empty());
    // The loop starts at 1 because zero bytes are a valid, empty image, and stops before the full
    // size, which must parse.
    for (std::size_t n = 1; n < good.size(); ++n) {
        std::vector<std::byte> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_THROW(ResourceImage::parse(cut), ResourceError) << "cut at " << n;
    }
    for (std::size_t i = 0; i < good.size(); ++i) {
        // These flip the lowest bit, the highest bit and all bits: a byte 0x05 becomes 0x04, 0x85
        // and 0xFA.
        for (unsigned x : {0x01u, 0x80u, 0xFFu}) {
            auto bad = good;
            bad[i] ^= std::byte(x);
            // Success and ResourceError are both acceptable here. An exception of another type
            // would leave the loop and fail the test.
            try {
                auto img = ResourceImage::parse(bad);
                // Damage inside a payload can get past the image parser, so entries with ordinal
                // 5, RT_DIALOG, are also run through the template parser.
                for (const auto& e : img.entries())
                    if (!e.type.isName() && e.type.ordinal() == 5) (void)DialogTemplate::parse(e.data);
                (void)img.loadString(1);
            } catch (const ResourceError&) {
            }
        }
    }

    auto wrongVersion = good;
    wrongVersion[4] = std::byte{9};
    // The message has to be checked too, hence the explicit try; ADD_FAILURE covers the case where
    // nothing is thrown.
    try {
        ResourceImage::parse(wrongVersion);
        ADD_FAILURE();
    } catch (const ResourceError& e) {
        EXPECT_NE(std::string(e.what()).find("version 9 not supported"), std::string::npos) << e.what();
    }
    EXPECT_THROW(ResourceImage::parse(bytes("KVRX and more bytes to read")), ResourceError);
    EXPECT_THROW(DialogTemplate::parse(bytes("KDLG")), ResourceError);
    EXPECT_THROW(MenuTemplate::parse(bytes("KMNU\1\0\0\0\5\0")), ResourceError);
}

TEST(ResourceImage, ConcatenatedImagesReadAsOneFirstWins) {
    ResourceImageBuilder a, c;
    a.addString(1, 0x0409, L"from a");
    c.addString(1, 0x0409, L"from c");
    c.addString(2, 0x0409, L"only c");
    auto joined = a.build();
    auto second = c.build();
    // The builder's size must already be a multiple of 16, since the second image is appended with
    // no padding between them.
    ASSERT_EQ(joined.size() % 16, 0u);
    joined.insert(joined.end(), second.begin(), second.end());
    // resize() fills the new bytes with zeros. The parser must take them as padding, not as the
    // start of a cut image.
    joined.resize(joined.size() + 13);  // zero fill at the end of a section
    auto img = ResourceImage::parse(joined);
    EXPECT_EQ(img.loadString(1), L"from a");
    // Ids 1 and 2 belong to the same block, which the first image also has, but without id 2. The
    // search must therefore go on to the second image instead of stopping at the first matching
    // block.
    EXPECT_EQ(img.loadString(2), L"only c");
}

TEST(ResourceImage, FromFile) {
    // The process id keeps test programs that run at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("kvo_res_file_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ResourceImageBuilder b;
    b.addString(3, 0x0409, L"bare image");
    auto image = b.build();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // fromFile() opens the file.
    std::ofstream(dir / "image.bin", std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                             static_cast<std::streamsize>(image.size()));
    EXPECT_EQ(ResourceImage::fromFile(dir / "image.bin").loadString(3), L"bare image");

    std::ofstream(dir / "text.txt") << "plain text, neither a module nor an image, long enough for headers......"
                                       "................................";
    // Each row fails at a later stage than the one before: opening the file, recognising ELF, then
    // finding resources in a real module.
    const std::pair<std::filesystem::path, const char*> failures[] = {
        {dir / "missing.so", "cannot open"},
        {dir / "text.txt", "not an ELF module"},
        {"/proc/self/exe", "no resources"},  // this test program has none
    };
    for (const auto& [path, message] : failures) {
        SCOPED_TRACE(path.string());
        try {
            ResourceImage::fromFile(path);
            ADD_FAILURE();
        } catch (const ResourceError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
