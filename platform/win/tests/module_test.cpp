// Library loading: entry-point order, refusal, true unload, fresh statics on
// reload, module handles and symbol lookup.
#include <gtest/gtest.h>
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

namespace {
// Loads and frees small test libraries that report their life stages to kvoTestProbe, which this
// program exports. The events collect in one shared list: a test empties it with takeEvents, does
// one step and takes it again to compare the order. Loads are counted, so every successful load
// needs a matching free; otherwise a later test would find the library still mapped, with its old
// statics.
std::mutex g_eventsLock;
std::vector<std::string> g_events;

std::vector<std::string> takeEvents() {
    std::lock_guard g(g_eventsLock);
    auto e = std::move(g_events);
    // A moved-from vector has no guaranteed content, so it is cleared to make the next round start
    // empty.
    g_events.clear();
    return e;
}

std::wstring wide(const char* s) { return kvo::win::fromUtf8(s); }
}  // namespace

// The libraries refer to this by its plain C name as a weak symbol, so it must be exported and
// stay outside the unnamed namespace. If it were not found, they would report nothing.
extern "C" KVO_API void kvoTestProbe(const char* event) {
    std::lock_guard g(g_eventsLock);
    g_events.emplace_back(event);
}

using Events = std::vector<std::string>;

TEST(LibraryLoad, StaticsRunBeforeEntryAndUnloadIsReal) {
    takeEvents();
    int unloadCalls = 0;
    HMODULE seen = nullptr;
    // The callback captures this test's locals by reference, so it has to be removed before the
    // test returns.
    int cb = kvo::win::onModuleUnload([&](HMODULE h) {
        ++unloadCalls;
        seen = h;
        kvoTestProbe("callback");
    });

    HMODULE h = LoadLibraryW(wide(KVO_TESTLIB_COUNTER).c_str());
    ASSERT_NE(h, nullptr) << kvo::win::lastLoadError();
    EXPECT_EQ(takeEvents(), (Events{"counter:static-ctor", "counter:attach-after-ctor", "counter:own-handle"}));

    auto increment = reinterpret_cast<int (*)()>(GetProcAddress(h, "TestIncrement"));
    auto ownModule = reinterpret_cast<HMODULE (*)()>(GetProcAddress(h, "TestOwnModule"));
    ASSERT_NE(increment, nullptr);
    ASSERT_NE(ownModule, nullptr);
    // The library looks itself up by the address of its own data and must arrive at the handle the
    // loader returned.
    EXPECT_EQ(ownModule(), h);
    EXPECT_EQ(kvo::win::moduleOfAddress(reinterpret_cast<const void*>(increment)), h);
    EXPECT_EQ(increment(), 1);
    EXPECT_EQ(increment(), 2);

    // A second load only counts: no entry call, same handle, same statics.
    HMODULE again = LoadLibraryW(wide(KVO_TESTLIB_COUNTER).c_str());
    EXPECT_EQ(again, h);
    EXPECT_TRUE(takeEvents().empty());
    // Lowers the load count from 2 to 1, so the library stays mapped and its counter goes on to 3.
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(increment(), 3);

    // The last free: entry, unload callbacks, then static destruction, and gone.
    EXPECT_TRUE(FreeLibrary(h));
    // The entry point and the callbacks run while the library's statics are still alive.
    EXPECT_EQ(takeEvents(), (Events{"counter:detach", "callback", "counter:static-dtor"}));
    EXPECT_EQ(unloadCalls, 1);
    EXPECT_EQ(seen, h);
    EXPECT_FALSE(kvo::win::isLibraryMapped(KVO_TESTLIB_COUNTER));
    EXPECT_FALSE(FreeLibrary(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    kvo::win::removeModuleUnloadCallback(cb);

    // Reloading starts the statics afresh.
    h = LoadLibraryW(wide(KVO_TESTLIB_COUNTER).c_str());
    ASSERT_NE(h, nullptr);
    // Looked up again because the old pointer led into the mapping that is gone.
    increment = reinterpret_cast<int (*)()>(GetProcAddress(h, "TestIncrement"));
    ASSERT_NE(increment, nullptr);
    // 1 and not 4: the counter did not survive the unload.
    EXPECT_EQ(increment(), 1);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(unloadCalls, 1);  // removed callbacks are not called
    takeEvents();
}

TEST(LibraryLoad, RefusingEntryFailsTheLoadAndUnloads) {
    takeEvents();
    SetLastError(0);
    HMODULE h = LoadLibraryW(wide(KVO_TESTLIB_FAILING).c_str());
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DLL_INIT_FAILED));
    // The statics are built before the entry point can refuse, so the failed load still has to run
    // detach and the destructors.
    EXPECT_EQ(takeEvents(),
              (Events{"failing:static-ctor", "failing:attach", "failing:detach", "failing:static-dtor"}));
    EXPECT_FALSE(kvo::win::isLibraryMapped(KVO_TESTLIB_FAILING));
    // A refused library must not stay behind in the module list either.
    for (auto& m : kvo::win::loadedModules()) EXPECT_EQ(m.path.find("kvotest_failing"), std::string::npos);
}

TEST(LibraryLoad, LookupErrors) {
    struct Case {
        const char* what;
        const wchar_t* name;
        DWORD error;
    };
    const Case cases[] = {
        {"missing file", L"/nonexistent/libnothing.so", ERROR_MOD_NOT_FOUND},
        {"missing bare name", L"libkvo_no_such_library.so", ERROR_MOD_NOT_FOUND},
        {"empty name", L"", ERROR_INVALID_PARAMETER},
    };
    for (auto& c : cases) {
        // Clears the last error so that a code left by the previous case cannot pass for this one.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(c.name), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    EXPECT_FALSE(kvo::win::lastLoadError().empty());

    HMODULE h = LoadLibraryW(wide(KVO_TESTLIB_COUNTER).c_str());
    ASSERT_NE(h, nullptr);
    // Missing names, ordinals, and symbols of the library's dependencies are not found.
    for (const char* name : {"NoSuchFunction", "GetLastError", "DllMainX"}) {
        SetLastError(0);
        // GetLastError does exist in a library this one depends on, and a plain dlsym search would
        // go on into dependencies.
        EXPECT_EQ(GetProcAddress(h, name), nullptr) << name;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND)) << name;
    }
    // Windows passes an ordinal as a tiny pointer value, here 1, which must be recognised before
    // it is read as a string.
    EXPECT_EQ(GetProcAddress(h, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(1))), nullptr);
    EXPECT_NE(GetProcAddress(h, "DllMain"), nullptr);
    EXPECT_TRUE(FreeLibrary(h));
}

TEST(LibraryLoad, BareNameFoundBesideTheProgram) {
    HMODULE h = LoadLibraryW(wide(KVO_TESTLIB_COUNTER_NAME).c_str());
    ASSERT_NE(h, nullptr) << kvo::win::lastLoadError();
    // Asking for the handle adds no load, so the single free below is enough to unmap the library.
    EXPECT_EQ(GetModuleHandleW(wide(KVO_TESTLIB_COUNTER_NAME).c_str()), h);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(GetModuleHandleW(wide(KVO_TESTLIB_COUNTER_NAME).c_str()), nullptr);
}

TEST(ModuleHandles, FileNamesAndHandles) {
    HMODULE h = LoadLibraryW(wide(KVO_TESTLIB_COUNTER).c_str());
    ASSERT_NE(h, nullptr);
    std::wstring expected = wide(KVO_TESTLIB_COUNTER);

    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(h, path, MAX_PATH);
    // On success the returned length leaves out the terminator.
    EXPECT_EQ(std::wstring(path, n), expected);

    // A short buffer gets size - 1 characters, the answer is the size.
    wchar_t small[8];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(h, small, 8), 8u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // Seven characters plus the terminator fill the 8 slots; building the string from the bare
    // buffer relies on that terminator.
    EXPECT_EQ(std::wstring(small), expected.substr(0, 7));

    // The program itself: null handle, and the handle of an address inside it.
    HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(kvo::win::moduleOfAddress(reinterpret_cast<const void*>(&kvoTestProbe)), program);
    n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    ASSERT_GT(n, 0u);
    EXPECT_NE(std::wstring(path, n).find(L"win_tests"), std::wstring::npos);

    HMODULE fromAddress = nullptr;
    // The third argument is an address inside the library and not a name. The unchanged-refcount
    // flag keeps the load count at 1, which the list check and the single free below depend on.
    EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(GetProcAddress(h, "TestIncrement")), &fromAddress));
    EXPECT_EQ(fromAddress, h);

    bool listed = false;
    for (auto& m : kvo::win::loadedModules())
        if (m.handle == h) listed = m.loadCount == 1 && kvo::win::fromUtf8(m.path) == expected;
    EXPECT_TRUE(listed);
    EXPECT_TRUE(FreeLibrary(h));
}
