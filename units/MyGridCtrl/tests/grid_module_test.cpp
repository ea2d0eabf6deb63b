// Two modules that each carry the kit: each registers its own
// "MFCGridCtrl", a dialog of each module builds its grid from its own
// class, and unloading one leaves the other's class in place.
#include "grid_test_support.h"

namespace {

INT_PTR CALLBACK quietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

constexpr int kHostDialog = 300;

}  // namespace

TEST(GridModules, EachModuleRegistersItsOwnGridClass) {
    HMODULE a = LoadLibraryA(KVO_GRID_MODULE_A);
    HMODULE b = LoadLibraryA(KVO_GRID_MODULE_B);
    ASSERT_TRUE(a && b) << kvo::win::lastLoadError();
    WNDCLASSW wc{};
    ASSERT_TRUE(GetClassInfoW(a, GRIDCTRL_CLASSNAME, &wc));
    EXPECT_EQ(wc.hInstance, a);
    ASSERT_TRUE(GetClassInfoW(b, GRIDCTRL_CLASSNAME, &wc));
    EXPECT_EQ(wc.hInstance, b);

    HWND da = CreateDialogParamW(a, MAKEINTRESOURCE(kHostDialog), nullptr, quietDialog, 0);
    HWND db = CreateDialogParamW(b, MAKEINTRESOURCE(kHostDialog), nullptr, quietDialog, 0);
    ASSERT_TRUE(da && db) << "each module's dialog finds a grid class of its own";
    wchar_t name[64] = {};
    GetClassNameW(GetDlgItem(da, 10), name, 64);
    EXPECT_STREQ(name, GRIDCTRL_CLASSNAME);

    DestroyWindow(da);
    ASSERT_TRUE(FreeLibrary(a));
    EXPECT_FALSE(GetClassInfoW(a, GRIDCTRL_CLASSNAME, &wc)) << "unloading took the module's class";
    EXPECT_TRUE(GetClassInfoW(b, GRIDCTRL_CLASSNAME, &wc)) << "the other module keeps its own";
    HWND again = CreateDialogParamW(b, MAKEINTRESOURCE(kHostDialog), nullptr, quietDialog, 0);
    EXPECT_NE(again, nullptr);
    DestroyWindow(again);
    DestroyWindow(db);
    ASSERT_TRUE(FreeLibrary(b));
}
