// The Win32 resource calls over registered images, and the lookup chain
// module -> SDK runtime -> base runtime.
#include <gtest/gtest.h>

#include <cstring>

#include "kvo/win/error.h"
#include "kvo/win/resource.h"

namespace {

using kvo::res::ResId;
using kvo::res::ResourceImage;
using kvo::res::ResourceImageBuilder;

// Stand-in module handles: any distinct addresses do.
char anchorA, anchorSdk, anchorBase;
HMODULE const kA = reinterpret_cast<HMODULE>(&anchorA);
HMODULE const kSdk = reinterpret_cast<HMODULE>(&anchorSdk);
HMODULE const kBase = reinterpret_cast<HMODULE>(&anchorBase);

// No terminator is added, so "HKCR { A }" is stored as exactly 10 bytes, the size checked through
// SizeofResource.
std::vector<std::byte> lookupBytes(std::string_view s) {
    std::vector<std::byte> v(s.size());
    std::memcpy(v.data(), s.data(), s.size());
    return v;
}

// Three modules share some ids on purpose: 100 is in A and the base, 300 in the SDK and the base,
// while 200 and 400 have one owner each. The registered images and the chain are process-wide, so
// each test sets them up and takes them down again.
class ResourceLookup : public ::testing::Test {
protected:
    void SetUp() override {
        ResourceImageBuilder a;
        a.addString(100, 0x0409, L"module A 100");
        a.addString(101, 0x0409, L"Hello");
        // The number 101 is also a string id in this module; the type keeps the two apart.
        a.add(ResId(L"REGISTRY"), ResId(WORD{101}), 0x0409, lookupBytes("HKCR { A }"));
        a.add(RT_RCDATA, ResId(WORD{5}), 0x0409, lookupBytes("english"));
        a.add(RT_RCDATA, ResId(WORD{5}), 0x0407, lookupBytes("deutsch"));
        kvo::res::registerImage(kA, ResourceImage::parse(a.build()));

        ResourceImageBuilder sdk;
        sdk.addString(200, 0x0409, L"sdk 200");
        sdk.addString(300, 0x0409, L"sdk 300");
        kvo::res::registerImage(kSdk, ResourceImage::parse(sdk.build()));

        ResourceImageBuilder base;
        base.addString(100, 0x0409, L"base 100");
        base.addString(300, 0x0409, L"base 300");
        base.addString(400, 0x0409, L"base 400");
        base.add(RT_DIALOG, ResId(WORD{9}), 0x0409, kvo::res::DialogTemplate{}.encode());
        kvo::res::registerImage(kBase, ResourceImage::parse(base.build()));
        // The order counts: the SDK runtime is searched before the base runtime.
        kvo::res::setRuntimeChain({kSdk, kBase});
    }
    // The chain is emptied first, so it never names a module whose image has gone. One test has
    // already unregistered kA by now, so a second unregister must be harmless.
    void TearDown() override {
        kvo::res::setRuntimeChain({});
        for (HMODULE m : {kA, kSdk, kBase}) kvo::res::unregisterImages(m);
    }
};

TEST_F(ResourceLookup, LoadStringBufferRules) {
    struct Case {
        int size;
        // The count leaves out the terminator, so a size of 1 answers 0 just as a missing string
        // does.
        int answer;
        std::wstring buffer;
    };
    const Case cases[] = {
        {64, 5, L"Hello"},
        {6, 5, L"Hello"},
        {5, 4, L"Hell"},  // cut to size - 1, always terminated
        {2, 1, L"H"},
        {1, 0, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The buffer is one element longer than the size passed to the call. For size 5 it has 6
        // elements, and the '#' at index 5 must survive.
        std::vector<wchar_t> buf(static_cast<std::size_t>(c.size) + 1, L'#');
        EXPECT_EQ(LoadStringW(kA, 101, buf.data(), c.size), c.answer);
        EXPECT_EQ(std::wstring(buf.data()), c.buffer);
        EXPECT_EQ(buf[static_cast<std::size_t>(c.size)], L'#');  // nothing written past the size
    }
}

TEST_F(ResourceLookup, LoadStringReadOnlyPointerForm) {
    const wchar_t* text = nullptr;
    // With size 0 the buffer argument is really the address of a pointer, which receives the
    // location of the text; the answer is the full length.
    EXPECT_EQ(LoadStringW(kA, 101, reinterpret_cast<LPWSTR>(&text), 0), 5);
    ASSERT_NE(text, nullptr);
    // The length is passed explicitly, as the text in the image need not end with a terminator.
    EXPECT_EQ(std::wstring(text, 5), L"Hello");
    // The pointer is into the image: the same on every call.
    const wchar_t* again = nullptr;
    LoadStringW(kA, 101, reinterpret_cast<LPWSTR>(&again), 0);
    EXPECT_EQ(text, again);
}

TEST_F(ResourceLookup, LoadStringOfAMissingIdAnswersZero) {
    // Old content in the buffer shows that a miss empties it instead of leaving it alone.
    wchar_t buf[8] = L"junk";
    // Clearing the error first proves that the code read below was set by this call.
    SetLastError(0);
    EXPECT_EQ(LoadStringW(kA, 999, buf, 8), 0);
    EXPECT_EQ(buf[0], L'\0');
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
    // LoadString itself does not chain: 200 is only in the SDK runtime.
    EXPECT_EQ(LoadStringW(kA, 200, buf, 8), 0);
}

TEST_F(ResourceLookup, FindLoadLockSizeof) {
    HRSRC r = FindResourceW(kA, MAKEINTRESOURCE(101), L"registry");
    ASSERT_NE(r, nullptr);
    HGLOBAL g = LoadResource(kA, r);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(SizeofResource(kA, r), 10u);
    EXPECT_EQ(std::string(static_cast<const char*>(LockResource(g)), 10), "HKCR { A }");
    // In Win32 FreeResource is a leftover that answers FALSE on success.
    EXPECT_FALSE(FreeResource(g));

    // The Ex form takes the type before the name, the reverse of FindResourceW.
    HRSRC de = FindResourceExW(kA, RT_RCDATA, MAKEINTRESOURCE(5), MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT));
    ASSERT_NE(de, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(LockResource(LoadResource(kA, de))), 7), "deutsch");
    // Both languages exist under this name, and the default order prefers 0x0409 to 0x0407.
    HRSRC en = FindResourceW(kA, MAKEINTRESOURCE(5), RT_RCDATA);
    EXPECT_EQ(std::string(static_cast<const char*>(LockResource(LoadResource(kA, en))), 7), "english");

    // A handle that is not a resource is refused, not dereferenced.
    static int notAResource;
    EXPECT_EQ(SizeofResource(kA, reinterpret_cast<HRSRC>(&notAResource)), 0u);
    EXPECT_EQ(LoadResource(kA, reinterpret_cast<HRSRC>(&notAResource)), nullptr);
}

// The error tells how far the search got. kA has no bitmaps, so the type is missing; it has
// RT_RCDATA but no 6; it has 5, but not in 0x040C. The last row uses a module with no registered
// image at all.
TEST_F(ResourceLookup, FindResourceErrors) {
    static char noResources;
    struct Case {
        HMODULE module;
        LPCWSTR name;
        LPCWSTR type;
        std::optional<WORD> language;
        DWORD error;
    };
    const Case cases[] = {
        {kA, MAKEINTRESOURCE(1), RT_BITMAP, std::nullopt, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {kA, MAKEINTRESOURCE(6), RT_RCDATA, std::nullopt, ERROR_RESOURCE_NAME_NOT_FOUND},
        {kA, MAKEINTRESOURCE(5), RT_RCDATA, WORD{0x040C}, ERROR_RESOURCE_LANG_NOT_FOUND},
        {reinterpret_cast<HMODULE>(&noResources), MAKEINTRESOURCE(5), RT_RCDATA, std::nullopt,
         ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        // An empty language selects the plain call. Note that name and type change places between
        // the two calls.
        HRSRC r = c.language ? FindResourceExW(c.module, c.type, c.name, *c.language)
                             : FindResourceW(c.module, c.name, c.type);
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(ResourceLookup, ChainModuleThenSdkThenBase) {
    // An empty text marks an id that no module in the chain defines.
    const std::pair<UINT, std::optional<std::wstring>> cases[] = {
        {100, L"module A 100"},  // the module's own wins over the base's 100
        {200, L"sdk 200"},
        {300, L"sdk 300"},  // SDK before base
        {400, L"base 400"},
        {500, std::nullopt},
    };
    for (const auto& [id, expected] : cases) {
        SCOPED_TRACE(id);
        // The marker text shows that a failed lookup leaves the caller's string untouched.
        std::wstring out = L"unchanged";
        EXPECT_EQ(kvo::res::loadString(kA, id, out), expected.has_value());
        EXPECT_EQ(out, expected.value_or(L"unchanged"));
    }
    auto found = kvo::res::findResource(kA, ResId(WORD{9}), RT_DIALOG);
    ASSERT_TRUE(found.has_value());
    // The search started at kA but has to report the module that really holds the dialog, since
    // the handle is only meaningful together with it.
    EXPECT_EQ(found->module, kBase);
    EXPECT_EQ(kvo::res::resourceBytes(found->resource).size(), kvo::res::DialogTemplate{}.encode().size());
    EXPECT_FALSE(kvo::res::findResource(kA, ResId(WORD{10}), RT_DIALOG).has_value());

    // A runtime that unloads leaves the chain.
    kvo::res::setRuntimeModule(kvo::res::Runtime::Sdk, nullptr);
    std::wstring out;
    // The SDK image is still registered, so getting the base's 300 shows that the chain decides
    // which modules are searched, not the registration.
    EXPECT_TRUE(kvo::res::loadString(kA, 300, out));
    EXPECT_EQ(out, L"base 300");
    EXPECT_EQ(kvo::res::runtimeChain().base, kBase);
}

TEST_F(ResourceLookup, UnregisteredModulesAnswerNothing) {
    kvo::res::unregisterImages(kA);
    EXPECT_FALSE(kvo::res::hasResources(kA));
    wchar_t buf[8];
    EXPECT_EQ(LoadStringW(kA, 101, buf, 8), 0);
    std::wstring out;
    // kA used to answer 100 itself; with its image gone, the same call falls through to the base's
    // text.
    EXPECT_TRUE(kvo::res::loadString(kA, 100, out));  // the chain still answers
    EXPECT_EQ(out, L"base 100");
}

}  // namespace
