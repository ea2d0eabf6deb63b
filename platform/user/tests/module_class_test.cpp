// Window classes belong to the module that registered them: two modules'
// classes of one name stay apart, and unloading a module removes only its
// own classes.
#include "test_support.h"

using namespace usertest;

namespace {

// Loads one twin library and looks up its four exports. There is no destructor to unload it,
// because the test itself decides when each module goes and checks what that removes.
struct Twin {
    HMODULE module = nullptr;
    ATOM (*registerClass)() = nullptr;
    HWND (*create)(HWND) = nullptr;
    HWND (*dialog)() = nullptr;
    HINSTANCE (*handle)() = nullptr;

    explicit Twin(const char* path) {
        module = LoadLibraryA(path);
        if (!module) return;
        registerClass = reinterpret_cast<ATOM (*)()>(GetProcAddress(module, "kvoTwinRegister"));
        create = reinterpret_cast<HWND (*)(HWND)>(GetProcAddress(module, "kvoTwinCreate"));
        dialog = reinterpret_cast<HWND (*)()>(GetProcAddress(module, "kvoTwinDialog"));
        handle = reinterpret_cast<HINSTANCE (*)()>(GetProcAddress(module, "kvoTwinModule"));
    }
    // A failed load leaves the pointers null, so this one check covers both the library and its
    // exports.
    bool ok() const { return module && registerClass && create && dialog && handle; }
};

}  // namespace

TEST_F(WindowTest, SameClassNameInTwoModulesStaysTwoClasses) {
    Twin one(KVO_USERTEST_TWIN1), two(KVO_USERTEST_TWIN2);
    ASSERT_TRUE(one.ok() && two.ok()) << kvo::win::lastLoadError();
    ASSERT_NE(one.registerClass(), 0);
    ASSERT_NE(two.registerClass(), 0) << "the second module's class of the same name registers";
    EXPECT_EQ(one.registerClass(), 0) << "but the same module cannot register it twice";

    HWND w1 = one.create(nullptr), w2 = two.create(nullptr);
    ASSERT_TRUE(w1 && w2);
    // Each module was built with its own answer to WM_USER, so the reply shows whose window
    // procedure is running.
    EXPECT_EQ(SendMessageW(w1, WM_USER, 0, 0), 1);
    EXPECT_EQ(SendMessageW(w2, WM_USER, 0, 0), 2);

    // Each module's dialog creates its control from its own class.
    HWND d1 = one.dialog(), d2 = two.dialog();
    ASSERT_TRUE(d1 && d2);
    EXPECT_EQ(SendMessageW(GetDlgItem(d1, 10), WM_USER, 0, 0), 1);
    EXPECT_EQ(SendMessageW(GetDlgItem(d2, 10), WM_USER, 0, 0), 2);
    EXPECT_EQ(CreateWindowExW(0, L"KvoTwin", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr)
        << "the program itself has no such class";

    // The handles are fetched while both modules are loaded, as the functions that return them are
    // gone after FreeLibrary. Afterwards they serve only as keys for the class lookup.
    HINSTANCE h1 = one.handle(), h2 = two.handle();
    // The module's windows go first, because their window procedure is code inside the module
    // about to be unloaded.
    DestroyWindow(w1);
    DestroyWindow(d1);
    ASSERT_TRUE(FreeLibrary(one.module));
    WNDCLASSW wc{};
    EXPECT_FALSE(GetClassInfoW(h1, L"KvoTwin", &wc)) << "unloading removed the module's class";
    EXPECT_TRUE(GetClassInfoW(h2, L"KvoTwin", &wc)) << "the other module's class stays";
    // Creating a new window shows that the remaining class still works and is not merely listed.
    HWND again = two.create(nullptr);
    EXPECT_EQ(SendMessageW(again, WM_USER, 0, 0), 2);
    DestroyWindow(again);
    DestroyWindow(w2);
    DestroyWindow(d2);
    ASSERT_TRUE(FreeLibrary(two.module));
    EXPECT_FALSE(GetClassInfoW(h2, L"KvoTwin", &wc));
}
