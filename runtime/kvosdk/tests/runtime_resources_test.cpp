// The SDK runtime's own resources: its place in the resource chain, the
// texts modules load by id (with the argument counts their callers pass),
// dialog 105, messages appended from the chain, and a module that finds
// the runtime's texts from inside its own state.
#include <gtest/gtest.h>

#include <string>

#include <objbase.h>
#include <windows.h>

#include "SDKFunctions.h"
#include "StateProbe.h"
#include "kvo/base/assert.h"
#include "kvo/mfc/module_state.h"
#include "kvo/user/drive.h"
#include "kvo/win/module.h"
#include "kvo/win/resource.h"

namespace {

HMODULE sdkModule() { return kvo::win::moduleOfAddress(reinterpret_cast<const void*>(&KvoFormatValue)); }

std::wstring runtimeText(UINT id) {
    std::wstring text;
    EXPECT_TRUE(kvo::res::loadString(nullptr, id, text)) << "string " << id;
    return text;
}

// Conversions in a format text ("%%" is none).
int conversions(const std::wstring& format) {
    int n = 0;
    for (std::size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] != L'%') continue;
        if (format[i + 1] == L'%')
            ++i;
        else
            ++n;
    }
    return n;
}

TEST(RuntimeResources, TheLibraryIsTheSdkRuntimeOfTheChain) {
    ASSERT_NE(sdkModule(), nullptr);
    EXPECT_EQ(kvo::res::runtimeChain().sdk, sdkModule());
    EXPECT_TRUE(kvo::res::hasResources(sdkModule()));
}

TEST(RuntimeResources, EveryTextModulesLoadIsThereWithTheArgumentsTheyPass) {
    // (id, number of arguments the calling code formats it with)
    const std::pair<UINT, int> texts[] = {
        {131, 0},    {132, 0},    {134, 0},    {135, 0},    {139, 0},    {215, 0},    {216, 0},    {218, 0},
        {220, 0},    {222, 0},    {224, 0},    {226, 0},    {227, 0},    {228, 0},    {232, 0},    {234, 0},
        {2000, 1},   {2225, 2},   {8148, 0},   {8149, 1},   {8150, 1},   {8151, 1},   {8194, 0},   {8212, 0},
        {8215, 0},   {8216, 0},   {8217, 0},   {8218, 0},   {8347, 0},   {8348, 0},   {8349, 0},   {8353, 0},
        {8354, 0},   {8388, 1},   {0x2040, 1}, {0x2041, 1}, {0x2043, 1}, {0x2094, 0},
    };
    for (const auto& [id, arguments] : texts) {
        SCOPED_TRACE(id);
        const std::wstring text = runtimeText(id);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(conversions(text), arguments) << std::string(text.begin(), text.end());
        if (arguments > 0) {
            EXPECT_EQ(text.find(L"%s"), text.find(L'%')) << "arguments are texts";
        }
    }
}

TEST(RuntimeResources, StateTextsAreDistinct) {
    // A monitor tells the states apart by these texts alone.
    const UINT ids[] = {222, 220, 218, 215, 216, 234, 8212};
    for (UINT a : ids) {
        for (UINT b : ids) {
            if (a < b) {
                EXPECT_NE(runtimeText(a), runtimeText(b)) << a << " and " << b;
            }
        }
    }
}

LRESULT CALLBACK hostProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }
INT_PTR CALLBACK childProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST(RuntimeResources, PropertyDialogHoldsTheTabsAndEveryRoleItem) {
    auto found = kvo::res::findResource(nullptr, kvo::res::ResId(WORD(105)), kvo::res::ResId(RT_DIALOG));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->module, sdkModule());

    WNDCLASSW wc{};
    wc.lpfnWndProc = hostProc;
    wc.lpszClassName = L"KvoSdkPropertyHost";
    RegisterClassW(&wc);
    HWND host = CreateWindowExW(0, L"KvoSdkPropertyHost", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 900, 500, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    // Created from a module without the template: the chain finds it.
    HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCE(105), host, childProc, 0);
    ASSERT_NE(dialog, nullptr);

    auto className = [](HWND w) {
        wchar_t name[64] = {};
        GetClassNameW(w, name, 64);
        return std::wstring(name);
    };
    HWND tabs = GetDlgItem(dialog, 2060);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(className(tabs), L"SysTabControl32");
    RECT tabRect{};
    GetWindowRect(tabs, &tabRect);
    EXPECT_GE(tabRect.right - tabRect.left, 700);

    struct Item {
        int id;
        bool visible;
        bool belowTabs;
    } items[] = {
        {210, true, true},  {211, true, true},  {212, false, true}, {213, false, true}, {214, true, true},
        {300, true, false}, {1000, true, false}, {1001, true, false}, {1002, false, true},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.id);
        HWND w = GetDlgItem(dialog, item.id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ((GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE) != 0, item.visible);
        RECT r{};
        GetWindowRect(w, &r);
        // Items below the tabs move down when the control grows; the
        // captions above them stay.
        if (item.belowTabs) {
            EXPECT_GE(r.top, tabRect.bottom);
        } else {
            EXPECT_LE(r.bottom, tabRect.top);
        }
    }
    // The load and configuration buttons are buttons the control clicks.
    EXPECT_EQ(className(GetDlgItem(dialog, 211)), L"Button");
    EXPECT_EQ(className(GetDlgItem(dialog, 214)), L"Button");
    DestroyWindow(host);
}

class AppendMessage : public testing::Test {
protected:
    kvo::base::AssertCapture asserts_;
};

TEST_F(AppendMessage, MessagesFromTheChainOnePerLine) {
    CString text;
    EXPECT_TRUE(KvoAppendResourceMessage(text, L"\n", 8149, CString(L"Detector")));
    EXPECT_EQ(text, CString(L"Get Method from Detector"));
    EXPECT_TRUE(KvoAppendResourceMessage(text, L"\n", 2225, L"Tavra 1", CString(L"Detector Method")));
    EXPECT_EQ(text, CString(L"Get Method from Detector\nTavra 1 - Detector Method"));
    EXPECT_EQ(asserts_.count(), 0u);
}

TEST_F(AppendMessage, SeparatorOnlyBetweenMessages) {
    struct Case {
        const wchar_t* start;
        const wchar_t* separator;
        const wchar_t* expected;
    } cases[] = {
        {L"", L"\n", L"Detector"},
        {L"first", L"\n", L"first\nDetector"},
        {L"first", L"; ", L"first; Detector"},
        {L"first", nullptr, L"firstDetector"},
    };
    for (const Case& c : cases) {
        CString text(c.start);
        EXPECT_TRUE(KvoAppendResourceMessage(text, c.separator, 131));
        EXPECT_EQ(text, CString(c.expected));
    }
}

TEST_F(AppendMessage, ModuleHandleFormStartsTheLookupInThatModule) {
    // The base runtime holds no string 131: the lookup goes on to the SDK.
    CString text(L"x");
    EXPECT_TRUE(KvoAppendResourceMessage(text, kvo::res::runtimeChain().base, 131));
    EXPECT_EQ(text, CString(L"x\nDetector"));
}

TEST_F(AppendMessage, MissingStringStillLeavesAMessageAndIsReported) {
    CString text(L"Flow too high");
    EXPECT_FALSE(KvoAppendResourceMessage(text, L"\n", 59999u, 1.5));
    EXPECT_EQ(text, CString(L"Flow too high\nMessage 59999"));
    ASSERT_EQ(asserts_.count(), 1u);
    EXPECT_NE(asserts_.reports()[0].message.find(L"59999"), std::wstring::npos);
}

TEST_F(AppendMessage, ArgumentsFormatAsCStringFormatDoes) {
    // A module's own check message, under a handle of its own.
    static const int anchor = 0;
    const auto module = reinterpret_cast<HMODULE>(const_cast<int*>(&anchor));
    kvo::res::ResourceImageBuilder builder;
    builder.addString(3520, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                      L"Flow rate is %.6g %s but should be between %.6g and %.6g %s.");
    kvo::res::registerImage(module, kvo::res::ResourceImage::parse(builder.build()));

    CString text;
    const CString unit(L"ml/min");
    EXPECT_TRUE(KvoAppendResourceMessage(text, module, 3520, 0.05, unit, 0.1, 300.0, unit));
    EXPECT_EQ(text, CString(L"Flow rate is 0.05 ml/min but should be between 0.1 and 300 ml/min."));
    // The runtime's pipe text takes the connection's description.
    EXPECT_TRUE(KvoAppendResourceMessage(text, module, 0x2040, L"COM3"));
    EXPECT_EQ(text.Mid(text.Find(L'\n') + 1), CString(L"The connection COM3 cannot be opened."));
    kvo::res::unregisterImages(module);
}

TEST_F(AppendMessage, SeparatorFormLooksInTheCurrentModuleFirst) {
    // A module whose string table holds its own text for a runtime id.
    static const int anchor = 0;
    const auto module = reinterpret_cast<HMODULE>(const_cast<int*>(&anchor));
    kvo::res::ResourceImageBuilder builder;
    builder.addString(131, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), L"Channel");
    kvo::res::registerImage(module, kvo::res::ResourceImage::parse(builder.build()));

    AFX_MODULE_STATE state(TRUE);
    state.m_hCurrentInstanceHandle = module;
    state.m_hCurrentResourceHandle = module;
    CString text;
    {
        AFX_MAINTAIN_STATE2 scope(&state);
        EXPECT_TRUE(KvoAppendResourceMessage(text, L"\n", 131));  // the module's own
        EXPECT_TRUE(KvoAppendResourceMessage(text, L"\n", 134));  // only the runtime has it
    }
    EXPECT_EQ(text, CString(L"Channel\nPDA Detector"));
    kvo::res::unregisterImages(module);
}

// A fixture module loaded as the station loads modules: inside its own
// module state, ids it does not hold reach the SDK runtime's texts, and its
// own ids still answer its own.
TEST(RuntimeResources, ModuleFindsTheRuntimeTextsFromInsideItsState) {
    HMODULE module = LoadLibraryW(CString(KVO_TEST_STATE_A));
    ASSERT_NE(module, nullptr);
    auto getClassObject = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, LPVOID*)>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    ASSERT_NE(getClassObject, nullptr);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(CLSID_StateProbeA, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IStateProbe* probe = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IStateProbe, reinterpret_cast<void**>(&probe)), S_OK);
    factory->Release();

    auto load = [&](UINT id) {
        BSTR text = nullptr;
        EXPECT_EQ(probe->LoadText(id, &text), S_OK) << id;
        std::wstring value = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
        SysFreeString(text);
        return value;
    };
    EXPECT_EQ(load(IDS_STATE_WHO), L"I am module A");
    EXPECT_EQ(load(131), runtimeText(131));
    EXPECT_EQ(load(222), runtimeText(222));
    EXPECT_EQ(load(8388), runtimeText(8388));
    probe->Release();
    EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
