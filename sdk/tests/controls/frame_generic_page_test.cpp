// The generic method page: inside its property control's sheet it shows the
// pool method's values, saves edits back into it, follows the control's
// read-only state (also in nested windows, and again after loading in demo
// mode), ignores an exchange started from its own exchange, and fills its
// drop-down lists from tables.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <stdexcept>

#include "CommonDetectorMethod.h"
#include "DetectorPoolMethod.h"
#include "DetectorSpecificMethod.h"
#include "GenericPage.h"
#include "KvoComSheetControl.h"
#include "frame_fixture.h"
#include "frame_ids.h"
#include "kvo/base/assert.h"
#include "stools.h"

namespace {

using frametest::Hosted;
namespace drive = kvo::user::drive;

// FrameControl takes the class id by address as a template argument, so it has to be a
// namespace-scope object and not a temporary or a local.
constexpr CLSID CLSID_FrameMethodSheet = {0x3c51a0e2, 0x61f4, 0x4d2b, {0x9b, 0x07, 0x5e, 0x21, 0x8a, 0x40, 0x13, 0x03}};

class FramePool : public CDetectorPoolMethod<CCommonDetectorMethod, CDetectorSpecificMethod> {
public:
    FramePool() : CDetectorPoolMethod(TRUE) {}
    LPCTSTR GetClassName() const override { return L"FramePool"; }
    // The downcast is unchecked and the result is dereferenced at once. It relies on the pool
    // being instantiated with CCommonDetectorMethod as its common part.
    CCommonDetectorMethod& common() { return *static_cast<CCommonDetectorMethod*>(GetCommon()); }
};

class ATL_NO_VTABLE CFrameMethodSheet
    : public frametest::FrameControl<CFrameMethodSheet, CKvoComSheetControl, &CLSID_FrameMethodSheet> {
public:
    enum { IDD = IDD_FRAME_SHEET };
    // The tab control's id is set in the constructor because it must be known before activation
    // creates the window and the pages get their tabs.
    CFrameMethodSheet() { SetTabCtrlID(IDC_FRAME_TABS); }
    // The map handles nothing itself. Without the chain, messages would not reach the sheet base's
    // own map.
    BEGIN_MSG_MAP(CFrameMethodSheet)
    CHAIN_MSG_MAP(CKvoComSheetControl<CFrameMethodSheet>)
    END_MSG_MAP()

    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return rwConfig; }
    // Not owned. Null until a test sets it; the page reads it through GetSubDeviceRWConfig.
    CSubDeviceRWConfig* rwConfig = nullptr;
};

// The rates the page offers, as a table of texts and of values.
const LPCTSTR kRateTexts[] = {L"1", L"2", L"5", L"10", nullptr};
// Runs parallel to kRateTexts: entry i here is the value of text i. Only the text table has an end
// marker, so code indexing this one must keep to 0..3 itself.
const double kRates[] = {1.0, 2.0, 5.0, 10.0};

class MethodPage : public CGenericPage<CFrameMethodSheet, FramePool> {
public:
    MethodPage(CFrameMethodSheet* control, FramePool* pool)
        : CGenericPage(IDD_FRAME_METHOD, IDS_FRAME_METHOD, control, pool, true) {}

    // The list is filled before UpdatePage because the exchange selects the rate by index, and an
    // empty list has nothing to select.
    BOOL OnInitDialog() override {
        FillCombo(m_hWnd, IDC_FRAME_RATE, kRateTexts, &CopyComboText);
        UpdatePage();
        return TRUE;
    }
    // Runs in both directions: pDX decides whether the controls are loaded from the pool or saved
    // into it.
    void ExchangeMethodData(CDataExchange* pDX) override {
        ++exchanges;
        // The search finds the first rate not below the stored one: 5.0 passes 1 and 2 and stops
        // at index 2. A stored 3.0 also gives index 2, and anything above 10 ends at index 3.
        int rate = 0;
        while (rate < 3 && kRates[rate] < m_pPoolMethod->common().m_dRate) ++rate;
        DDX_CBIndex(pDX, IDC_FRAME_RATE, rate);
        // When saving, DDX_CBIndex has replaced the searched index with the list's selection,
        // which is -1 when nothing is selected. The stored rate is then kept.
        if (pDX->m_bSaveAndValidate && rate >= 0) m_pPoolMethod->common().m_dRate = kRates[rate];
        DDX_Text(pDX, IDC_FRAME_LENGTH, m_pPoolMethod->m_Specific.m_dRange);
        // The range check must directly follow its DDX_Text, since it reports on the control
        // exchanged last. When saving, a refused value ends the exchange here, so the hook below
        // does not run.
        DDV_MinMaxDouble(pDX, m_pPoolMethod->m_Specific.m_dRange, 0.0, 100000.0);
        if (during) during(pDX);
    }
    HWND item(int id) const { return ::GetDlgItem(m_hWnd, id); }

    int exchanges = 0;
    // Optional hook called at the end of the exchange, letting a test act while it is still
    // running.
    std::function<void(CDataExchange*)> during;
};

class GenericPageTest : public ::testing::Test {
protected:
    // The pool gets its values and the sheet its page before SetUp activates the control, so the
    // page's first load already shows 5 and 250.
    GenericPageTest() {
        pool.common().m_dRate = 5.0;
        pool.m_Specific.m_dRange = 250.0;
        sheet().InsertPage(0, &page);
    }
    // Demo mode outlives the fixture, so it is reset for the next test. The sheet must drop its
    // pointer to the page, and the page's window must go, before the members are destroyed and
    // Hosted counts the windows left.
    ~GenericPageTest() override {
        SetDemoMode(0);
        sheet().RemoveAllPages();
        if (page.GetSafeHwnd()) page.DestroyWindow();
    }
    // Activation is done here and not in the constructor because a fatal assertion cannot be used
    // there. If it fails, the test body is skipped.
    void SetUp() override { ASSERT_EQ(host.activate(), S_OK); }
    CFrameMethodSheet& sheet() { return *host.control; }
    static bool readOnlyEdit(HWND edit) { return (GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) != 0; }

    // The order matters: page is initialized from host.control and the pool's address, so both
    // come first. Destruction runs backwards, so the page goes before its control.
    Hosted<CFrameMethodSheet> host;
    FramePool pool;
    MethodPage page{host.control, &pool};
};

TEST_F(GenericPageTest, ThePageIsBuiltForItsControlAndPool) {
    // This page never joins a sheet, so it shows the state left by the constructor alone, and that
    // a null control gives a null parent and a null configuration.
    MethodPage bare(nullptr, &pool);
    EXPECT_EQ(bare.m_pParentWnd, nullptr);
    EXPECT_EQ(bare.GetSubDeviceRWConfig(), nullptr);
    EXPECT_FALSE(bare.m_bReadOnly);
    EXPECT_FALSE(bare.m_bInserted);
    EXPECT_TRUE(bare.m_bShown);
    EXPECT_EQ(bare.m_pSubDevice, nullptr);
    EXPECT_EQ(bare.m_pModuleState, AfxGetStaticModuleState());

    EXPECT_EQ(page.GetProperty(), host.control);
    EXPECT_EQ(page.GetPoolMethod(), &pool);
    EXPECT_EQ(page.m_pParentWnd, &sheet().m_HelperDlg);
    auto* config = reinterpret_cast<CSubDeviceRWConfig*>(&pool);  // only compared, never used
    sheet().rwConfig = config;
    EXPECT_EQ(page.GetSubDeviceRWConfig(), config);
}

TEST_F(GenericPageTest, ThePageShowsThePoolMethodAndSavesEditsIntoIt) {
    ASSERT_TRUE(page.GetSafeHwnd());
    EXPECT_EQ(SendMessageW(page.item(IDC_FRAME_RATE), CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(drive::selectionText(page.item(IDC_FRAME_RATE)), L"5");
    EXPECT_EQ(drive::text(page.item(IDC_FRAME_LENGTH)), L"250");
    // The tab is captioned with the page's string.
    wchar_t caption[32] = {};
    TCITEMW tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = caption;
    tab.cchTextMax = 32;
    SendMessageW(GetDlgItem(host.window(), IDC_FRAME_TABS), TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tab));
    EXPECT_STREQ(caption, L"Method");

    // Index 3 stands for 10.0 in kRates, the value expected in the pool after saving.
    ASSERT_TRUE(drive::choose(page.item(IDC_FRAME_RATE), 3));
    ASSERT_TRUE(drive::type(page.item(IDC_FRAME_LENGTH), L"1234"));
    EXPECT_TRUE(sheet().UpdateData(TRUE));
    EXPECT_DOUBLE_EQ(pool.common().m_dRate, 10.0);
    EXPECT_DOUBLE_EQ(pool.m_Specific.m_dRange, 1234.0);

    // A method replaced in place shows after a refresh.
    pool.m_Specific.m_dRange = 42.0;
    page.UpdatePage();
    EXPECT_EQ(drive::text(page.item(IDC_FRAME_LENGTH)), L"42");
}

TEST_F(GenericPageTest, ReadOnlyStopsTypingAndDisablesEverythingButTextsAlsoInNestedWindows) {
    // A window holding controls of its own inside the page.
    HWND holder = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 5, 80, 200, 30, page.m_hWnd, nullptr,
                                  nullptr, nullptr);
    // Both controls are children of the holder, not of the page, so the read-only pass must
    // descend through a window that it leaves enabled.
    HWND nestedEdit = CreateWindowExW(0, L"EDIT", L"7", WS_CHILD | WS_VISIBLE, 0, 0, 60, 20, holder, nullptr, nullptr,
                                      nullptr);
    HWND nestedButton = CreateWindowExW(0, L"BUTTON", L"Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 70, 0, 60, 20,
                                        holder, nullptr, nullptr, nullptr);
    // A control the page keeps disabled for its own reasons.
    EnableWindow(page.item(IDC_FRAME_ENABLED), FALSE);

    page.SetReadOnly(true);
    page.UpdateReadOnly();
    HWND length = page.item(IDC_FRAME_LENGTH);
    EXPECT_TRUE(readOnlyEdit(length));
    EXPECT_TRUE(drive::isEnabled(length));
    // The result of typing is ignored because the edit is expected to refuse it; the unchanged
    // text is the check.
    drive::type(length, L"999");
    EXPECT_EQ(drive::text(length), L"250");
    EXPECT_FALSE(drive::isEnabled(page.item(IDC_FRAME_RATE)));
    EXPECT_FALSE(drive::isEnabled(page.item(IDC_FRAME_GROUP)));
    EXPECT_TRUE(drive::isEnabled(holder));  // static windows are left alone
    EXPECT_TRUE(readOnlyEdit(nestedEdit));
    EXPECT_FALSE(drive::isEnabled(nestedButton));

    page.SetReadOnly(false);
    page.UpdateReadOnly();
    EXPECT_FALSE(readOnlyEdit(length));
    EXPECT_TRUE(drive::isEnabled(page.item(IDC_FRAME_RATE)));
    // Lifting read-only does not bring back the earlier state: this control was disabled
    // beforehand and is now enabled. A page with such a control has to disable it again.
    EXPECT_TRUE(drive::isEnabled(page.item(IDC_FRAME_ENABLED)));
    EXPECT_FALSE(readOnlyEdit(nestedEdit));
    EXPECT_TRUE(drive::isEnabled(nestedButton));
    ASSERT_TRUE(drive::type(length, L"999"));
    EXPECT_EQ(drive::text(length), L"999");
}

// Loading re-applies the read-only state in demo mode only (the exchange may
// have enabled controls of its own).
struct DemoCase {
    LONG demo;
    bool rateEnabledAfterLoad;
};

class GenericPageDemoTest : public GenericPageTest, public ::testing::WithParamInterface<DemoCase> {};

// The hook enables the list at the end of the load, so it can only end up disabled if the
// read-only state is applied after the exchange. With demo 0 it stays enabled; with demo 1 it is
// disabled again.
TEST_P(GenericPageDemoTest, LoadingReappliesReadOnlyOnlyInDemoMode) {
    page.SetReadOnly(true);
    SetDemoMode(GetParam().demo);
    page.during = [this](CDataExchange* pDX) {
        if (!pDX->m_bSaveAndValidate) EnableWindow(page.item(IDC_FRAME_RATE), TRUE);
    };
    EXPECT_TRUE(page.UpdateData(FALSE));
    EXPECT_EQ(drive::isEnabled(page.item(IDC_FRAME_RATE)), GetParam().rateEnabledAfterLoad);
}

INSTANTIATE_TEST_SUITE_P(Modes, GenericPageDemoTest, ::testing::Values(DemoCase{0, true}, DemoCase{1, false}),
                         [](const ::testing::TestParamInfo<DemoCase>& info) {
                             return std::string(info.param.demo ? "Demo" : "Normal");
                         });

TEST_F(GenericPageTest, AnExchangeFromInsideTheExchangeDoesNothing) {
    int before = page.exchanges;
    page.during = [this](CDataExchange*) {
        page.during = nullptr;
        EXPECT_TRUE(page.m_bInExchange);
        page.UpdateData(FALSE);
    };
    EXPECT_TRUE(page.UpdateData(FALSE));
    // Two UpdateData calls, one exchange: the inner call returned before reaching
    // ExchangeMethodData.
    EXPECT_EQ(page.exchanges, before + 1);
    EXPECT_FALSE(page.m_bInExchange);
}

TEST_F(GenericPageTest, AnExchangeEndingByAnExceptionClearsTheGuard) {
    page.during = [](CDataExchange*) { throw std::runtime_error("broken page"); };
    // The exception must reach the caller, yet the guard has to be cleared on the way out. If it
    // stayed set, later exchanges would be skipped, which the count below rules out.
    EXPECT_THROW(page.UpdateData(FALSE), std::runtime_error);
    EXPECT_FALSE(page.m_bInExchange);
    page.during = nullptr;
    int before = page.exchanges;
    EXPECT_TRUE(page.UpdateData(FALSE));
    EXPECT_EQ(page.exchanges, before + 1);

    // A refused value: the exchange fails and the guard is clear again.
    drive::Script script;
    // The answer is queued first because the refusal of -5, below the minimum of 0, shows a
    // message box that waits for one. A finished script proves that the box appeared.
    script.answer(IDOK);
    SetWindowTextW(page.item(IDC_FRAME_LENGTH), L"-5");
    EXPECT_FALSE(page.UpdateData(TRUE));
    EXPECT_TRUE(script.finished());
    EXPECT_FALSE(page.m_bInExchange);
}

TEST_F(GenericPageTest, ListsAreFilledFromTablesUpToTheZeroEntry) {
    HWND rate = page.item(IDC_FRAME_RATE);
    const UINT ids[] = {IDS_FRAME_PAGE1, IDS_FRAME_PAGE2, 0, IDS_FRAME_PAGE3};
    FillCombo(page.m_hWnd, IDC_FRAME_RATE, ids, &LoadComboText);
    // Two entries, not six: the four rates from OnInitDialog are cleared first, and the zero ends
    // the table before IDS_FRAME_PAGE3.
    ASSERT_EQ(SendMessageW(rate, CB_GETCOUNT, 0, 0), 2);
    EXPECT_TRUE(drive::choose(rate, 1));
    EXPECT_EQ(drive::selectionText(rate), L"Advance Settings");

    // A table that starts with its end marker still clears the list.
    const LPCTSTR none[] = {nullptr, L"never"};
    FillCombo(page.m_hWnd, IDC_FRAME_RATE, none, &CopyComboText);
    EXPECT_EQ(SendMessageW(rate, CB_GETCOUNT, 0, 0), 0);

    kvo::base::AssertCapture asserts;
    // No control has this id. The capture collects the report so that the test can compare its
    // source, line and expression exactly.
    FillCombo(page.m_hWnd, 4242, kRateTexts, &CopyComboText);
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.reports()[0].source, L"stools");
    EXPECT_EQ(asserts.reports()[0].line, 278);
    EXPECT_EQ(asserts.reports()[0].expression, L"hCombo");
}

}  // namespace
