// The sheet control: one tab per page, the current page shown alone over the
// tab control's display area, a page that refuses to be left keeps its tab,
// data exchange with every page that has a window, and the default command
// passed on to the container.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "KvoComSheetControl.h"
#include "frame_fixture.h"
#include "frame_ids.h"
#include "kvo/base/assert.h"

namespace {

using frametest::Container;
using frametest::Hosted;
namespace drive = kvo::user::drive;

constexpr CLSID CLSID_FrameSheet = {0x3c51a0e2, 0x61f4, 0x4d2b, {0x9b, 0x07, 0x5e, 0x21, 0x8a, 0x40, 0x13, 0x02}};

// A page whose edit holds a number of 0..100.
class NumberPage : public CHelpComPage {
public:
    NumberPage(UINT nIDTemplate, UINT nIDCaption) : CHelpComPage(nIDTemplate, nIDCaption, nullptr) {}
    void DoDataExchange(CDataExchange* pDX) override {
        ++exchanges;
        DDX_Text(pDX, IDC_FRAME_PAGE_EDIT, value);
        DDV_MinMaxInt(pDX, value, 0, 100);
    }
    HWND edit() const { return ::GetDlgItem(m_hWnd, IDC_FRAME_PAGE_EDIT); }
    int value = 0;
    int exchanges = 0;
};

class ATL_NO_VTABLE CFrameSheet
    : public frametest::FrameControl<CFrameSheet, CKvoComSheetControl, &CLSID_FrameSheet> {
public:
    enum { IDD = IDD_FRAME_SHEET };
    CFrameSheet() { SetTabCtrlID(IDC_FRAME_TABS); }
    BEGIN_MSG_MAP(CFrameSheet)
    CHAIN_MSG_MAP(CKvoComSheetControl<CFrameSheet>)
    END_MSG_MAP()
};

class SheetTest : public ::testing::Test {
protected:
    SheetTest() {
        pages[0].value = 10;
        pages[1].value = 20;
        pages[2].value = 30;
    }
    ~SheetTest() override {
        // The owner empties the sheet and frees the pages (here: members).
        if (host.control) sheet().RemoveAllPages();
        for (auto& page : pages)
            if (page.GetSafeHwnd()) page.DestroyWindow();
    }
    CFrameSheet& sheet() { return *host.control; }
    HWND tabs() { return GetDlgItem(host.window(), IDC_FRAME_TABS); }
    void insertAll() {
        for (int i = 0; i < 3; ++i) sheet().InsertPage(i, &pages[i]);
    }
    // Which pages are on screen.
    std::array<bool, 3> shown() {
        std::array<bool, 3> s{};
        for (int i = 0; i < 3; ++i) s[i] = pages[i].GetSafeHwnd() && IsWindowVisible(pages[i].m_hWnd);
        return s;
    }
    std::wstring tabText(int index) {
        wchar_t buffer[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = buffer;
        item.cchTextMax = 64;
        SendMessageW(tabs(), TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        return buffer;
    }
    int tabCount() { return static_cast<int>(SendMessageW(tabs(), TCM_GETITEMCOUNT, 0, 0)); }

    Hosted<CFrameSheet> host;
    std::array<NumberPage, 3> pages{NumberPage(IDD_FRAME_PAGE1, IDS_FRAME_PAGE1),
                                    NumberPage(IDD_FRAME_PAGE2, IDS_FRAME_PAGE2),
                                    NumberPage(IDD_FRAME_PAGE3, IDS_FRAME_PAGE3)};
};

TEST_F(SheetTest, PagesInsertedBeforeTheWindowGetTheirTabsAndTheFirstIsShownOverTheDisplayArea) {
    insertAll();
    EXPECT_EQ(pages[0].GetSafeHwnd(), nullptr);  // tabs and windows come with the control's window
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(tabCount(), 3);
    EXPECT_EQ(tabText(0), L"Basic Settings");
    EXPECT_EQ(tabText(1), L"Advance Settings");
    EXPECT_EQ(tabText(2), L"Other Settings");
    EXPECT_EQ(drive::selection(tabs()), 0);
    EXPECT_EQ(sheet().m_nCurPage, 0);
    EXPECT_EQ((shown()), (std::array<bool, 3>{true, false, false}));
    EXPECT_EQ(pages[1].GetSafeHwnd(), nullptr);
    EXPECT_EQ(::GetParent(pages[0].m_hWnd), host.window());
    EXPECT_EQ(drive::text(pages[0].edit()), L"10");
    // The helper window object is the page's parent object, detached again.
    EXPECT_EQ(pages[0].m_pParentWnd, &sheet().m_HelperDlg);
    EXPECT_EQ(sheet().m_HelperDlg.m_hWnd, nullptr);

    // The display area of the tab control, one pixel larger on each side.
    RECT area{};
    GetClientRect(tabs(), &area);
    SendMessageW(tabs(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    MapWindowPoints(tabs(), host.window(), reinterpret_cast<POINT*>(&area), 2);
    RECT page{};
    GetWindowRect(pages[0].m_hWnd, &page);
    MapWindowPoints(nullptr, host.window(), reinterpret_cast<POINT*>(&page), 2);
    EXPECT_EQ(page.left, area.left - 1);
    EXPECT_EQ(page.top, area.top - 1);
    EXPECT_EQ(page.right, area.right + 1);
    EXPECT_EQ(page.bottom, area.bottom + 1);
}

TEST_F(SheetTest, ChoosingATabShowsItsPageAlone) {
    insertAll();
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_TRUE(drive::choose(tabs(), 2));
    EXPECT_EQ(sheet().m_nCurPage, 2);
    EXPECT_EQ((shown()), (std::array<bool, 3>{false, false, true}));
    EXPECT_EQ(drive::text(pages[2].edit()), L"30");
    ASSERT_TRUE(drive::choose(tabs(), 1));
    EXPECT_EQ((shown()), (std::array<bool, 3>{false, true, false}));
    ASSERT_TRUE(drive::choose(tabs(), 0));
    EXPECT_EQ(sheet().m_nCurPage, 0);
    EXPECT_EQ((shown()), (std::array<bool, 3>{true, false, false}));
}

TEST_F(SheetTest, APageWithARefusedValueKeepsItsTab) {
    insertAll();
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_TRUE(drive::type(pages[0].edit(), L"500"));
    drive::Script script;
    script.answer(IDOK);
    drive::choose(tabs(), 1);
    EXPECT_TRUE(script.finished());  // the user was told why
    EXPECT_EQ(drive::selection(tabs()), 0);
    EXPECT_EQ(sheet().m_nCurPage, 0);
    EXPECT_EQ((shown()), (std::array<bool, 3>{true, false, false}));
    EXPECT_EQ(pages[1].GetSafeHwnd(), nullptr);

    // Its removal is refused too: tabs, list and current page stay.
    drive::Script again;
    again.answer(IDOK);
    sheet().RemovePage(0);
    EXPECT_EQ(sheet().GetPageCount(), 3);
    EXPECT_EQ(tabCount(), 3);
    EXPECT_EQ(sheet().m_nCurPage, 0);
    EXPECT_EQ(sheet().GetPage(0), &pages[0]);

    // A valid value lets it go.
    ASSERT_TRUE(drive::type(pages[0].edit(), L"50"));
    ASSERT_TRUE(drive::choose(tabs(), 1));
    EXPECT_EQ(pages[0].value, 50);
    EXPECT_EQ(sheet().m_nCurPage, 1);
}

TEST_F(SheetTest, ExchangeRunsOnEveryShownPageAndStopsAtTheFirstFailure) {
    insertAll();
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_TRUE(drive::type(pages[0].edit(), L"11"));
    ASSERT_TRUE(drive::choose(tabs(), 1));
    ASSERT_TRUE(drive::type(pages[1].edit(), L"22"));
    EXPECT_TRUE(sheet().UpdateData(TRUE));
    EXPECT_EQ(pages[0].value, 11);
    EXPECT_EQ(pages[1].value, 22);
    EXPECT_EQ(pages[2].exchanges, 0);  // never shown: no window, no exchange

    pages[1].value = 99;
    EXPECT_TRUE(sheet().UpdateData(FALSE));
    EXPECT_EQ(drive::text(pages[1].edit()), L"99");

    // The first page holds a refused value: the exchange fails there and the
    // pages after it are not exchanged.
    ASSERT_TRUE(drive::choose(tabs(), 0));
    SetWindowTextW(pages[0].edit(), L"500");
    int laterExchanges = pages[1].exchanges;
    drive::Script script;
    script.answer(IDOK);
    EXPECT_FALSE(sheet().UpdateData(TRUE));
    EXPECT_EQ(pages[1].exchanges, laterExchanges);
}

TEST_F(SheetTest, TheDefaultCommandReachesTheContainer) {
    insertAll();
    ASSERT_EQ(host.activate(), S_OK);
    Container::commands().clear();
    EXPECT_EQ(SendMessageW(host.window(), WM_COMMAND, IDOK, 0), 0);
    ASSERT_EQ(Container::commands().size(), 1u);
    EXPECT_EQ(Container::commands()[0].wParam, static_cast<WPARAM>(IDOK));
    EXPECT_EQ(Container::commands()[0].lParam, 0);

    // Enter in a page's edit, forwarded by the station to a control that asks
    // for Enter, is that default command.
    Container::commands().clear();
    SetWindowLongW(host.window(), GWL_EXSTYLE, GetWindowLongW(host.window(), GWL_EXSTYLE) | 0x00100000);
    SetFocus(pages[0].edit());
    MSG enter{pages[0].edit(), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    EXPECT_EQ(SendMessageW(host.window(), WM_KVO_PRETRANSLATE, 0, reinterpret_cast<LPARAM>(&enter)), 1);
    ASSERT_EQ(Container::commands().size(), 1u);
    EXPECT_EQ(Container::commands()[0].wParam, static_cast<WPARAM>(IDOK));
}

TEST_F(SheetTest, InsertingInFrontOfTheSelectedTabKeepsItsPageCurrent) {
    ASSERT_EQ(host.activate(), S_OK);
    // The first page into an empty sheet is shown at once.
    sheet().InsertPage(0, &pages[1]);
    EXPECT_EQ((shown()), (std::array<bool, 3>{false, true, false}));
    EXPECT_EQ(sheet().m_nCurPage, 0);

    sheet().InsertPage(0, &pages[0]);  // at the selected tab's index
    EXPECT_EQ(sheet().m_nCurPage, 1);
    EXPECT_EQ(drive::selection(tabs()), 1);
    EXPECT_EQ(sheet().GetPage(sheet().m_nCurPage), &pages[1]);
    sheet().InsertPage(2, &pages[2]);  // behind it
    EXPECT_EQ(sheet().m_nCurPage, 1);
    EXPECT_EQ(tabText(0), L"Basic Settings");
    EXPECT_EQ(tabText(2), L"Other Settings");
    EXPECT_EQ((shown()), (std::array<bool, 3>{false, true, false}));
}

TEST_F(SheetTest, RemovingTheSelectedPageShowsTheFirstRemainingOne) {
    sheet().InsertPage(0, &pages[0]);
    sheet().InsertPage(1, &pages[1]);
    ASSERT_EQ(host.activate(), S_OK);

    sheet().RemovePage(0);
    EXPECT_EQ(sheet().GetPageCount(), 1);
    EXPECT_EQ(tabCount(), 1);
    EXPECT_EQ(sheet().m_nCurPage, 0);
    EXPECT_EQ(sheet().GetPage(0), &pages[1]);
    EXPECT_EQ(drive::selection(tabs()), 0);
    EXPECT_EQ(tabText(0), L"Advance Settings");
    EXPECT_EQ((shown()), (std::array<bool, 3>{false, true, false}));

    sheet().RemovePage(0);
    EXPECT_EQ(tabCount(), 0);
    EXPECT_EQ(sheet().m_nCurPage, -1);
    EXPECT_EQ((shown()), (std::array<bool, 3>{false, false, false}));

    // Out of the list: nothing happens.
    sheet().RemovePage(3);
    EXPECT_EQ(sheet().GetPageCount(), 0);
}

TEST_F(SheetTest, RemovingAPageBeforeTheSelectedOneKeepsTheSelectedPageCurrent) {
    insertAll();
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_TRUE(drive::choose(tabs(), 2));
    sheet().RemovePage(0);
    EXPECT_EQ(sheet().m_nCurPage, 1);
    EXPECT_EQ(sheet().GetPage(1), &pages[2]);
    EXPECT_EQ(drive::selection(tabs()), 1);
    EXPECT_EQ((shown()), (std::array<bool, 3>{false, false, true}));
}

TEST_F(SheetTest, RemovingAllPagesLeavesNoTabAndNoPageShown) {
    insertAll();
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_TRUE(drive::choose(tabs(), 1));
    sheet().RemoveAllPages();
    EXPECT_EQ(tabCount(), 0);
    EXPECT_EQ(sheet().GetPageCount(), 0);
    EXPECT_EQ(sheet().m_nCurPage, 0);
    EXPECT_EQ((shown()), (std::array<bool, 3>{false, false, false}));
}

TEST_F(SheetTest, WithoutAWindowPagesOnlyJoinTheListAndTheTabControlIsReported) {
    kvo::base::AssertCapture asserts;
    sheet().InsertPage(0, &pages[0]);
    sheet().InsertPage(0, nullptr);
    EXPECT_EQ(sheet().GetPageCount(), 1);
    EXPECT_EQ(sheet().GetTabCtrl(), nullptr);
    sheet().RemovePage(0);
    EXPECT_EQ(sheet().GetPageCount(), 0);
    auto reports = asserts.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].expression, L"pPropPage");
    EXPECT_EQ(reports[0].line, 642);
    EXPECT_EQ(reports[1].expression, L"m_hWnd");
    EXPECT_EQ(reports[1].line, 569);
    EXPECT_EQ(reports[1].source, L"AtlToKvo");

}

// An index outside the list is the caller's error: nothing changes.
TEST_F(SheetTest, AnInsertOutsideTheListIsRefusedAndChangesNothing) {
    sheet().InsertPage(0, &pages[0]);
    ASSERT_EQ(host.activate(), S_OK);
    for (int index : {-1, 2}) {
        bool thrown = false;
        try {
            sheet().InsertPage(index, &pages[1]);
        } catch (CInvalidArgException* e) {
            thrown = true;
            e->Delete();
        }
        EXPECT_TRUE(thrown) << index;
        EXPECT_EQ(sheet().GetPageCount(), 1) << index;
        EXPECT_EQ(tabCount(), 1) << index;
        EXPECT_EQ(sheet().m_nCurPage, 0) << index;
    }
    sheet().RemoveAllPages();  // every entry is a page
    EXPECT_EQ(tabCount(), 0);
}

TEST_F(SheetTest, AMissingTabControlIsReported) {
    ASSERT_EQ(host.activate(), S_OK);
    sheet().SetTabCtrlID(4242);
    kvo::base::AssertCapture asserts;
    EXPECT_EQ(sheet().GetTabCtrl(), nullptr);
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.reports()[0].expression, L"::GetDlgItem(m_hWnd,m_nTabCtrlID)");
    EXPECT_EQ(asserts.reports()[0].line, 570);
    sheet().SetTabCtrlID(IDC_FRAME_TABS);
    EXPECT_NE(sheet().GetTabCtrl(), nullptr);
}

}  // namespace

namespace {

// What a user sees: the current page, placed over the tab control's display
// area, paints its controls there.
TEST_F(SheetTest, TheSnapshotShowsTheCurrentPageOverTheTabControl) {
    insertAll();
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_TRUE(drive::choose(tabs(), 1));
    std::filesystem::path png = std::filesystem::temp_directory_path() / "frame_sheet_snapshot.png";
    ASSERT_TRUE(kvo::user::snapshot(host.window(), png));
    EXPECT_GT(std::filesystem::file_size(png), 100u);
    std::filesystem::remove(png);

    // Inside the page's edit field: the field's own background.
    RECT edit{};
    GetWindowRect(pages[1].edit(), &edit);
    POINT inside{edit.right - 6, (edit.top + edit.bottom) / 2};
    ScreenToClient(host.window(), &inside);
    EXPECT_EQ(kvo::user::pixel(host.window(), inside), GetSysColor(COLOR_WINDOW));
    // Beside it on the page: not the field's colour.
    POINT beside{edit.right + 20, (edit.top + edit.bottom) / 2};
    ScreenToClient(host.window(), &beside);
    EXPECT_NE(kvo::user::pixel(host.window(), beside), GetSysColor(COLOR_WINDOW));
}

}  // namespace
