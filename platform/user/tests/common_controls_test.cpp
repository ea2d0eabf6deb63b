// Tab control, up-down control and list view: their messages, what users
// cause, and the WM_NOTIFY traffic the parent sees.
#include <commctrl.h>

#include "kvo/user/drive.h"
#include "test_support.h"

using namespace usertest;
namespace drive = kvo::user::drive;

namespace {

// The parent's WM_NOTIFY codes, and a switch to refuse TCN_SELCHANGING.
std::vector<UINT> notifications;
bool refuseTabChange = false;
bool refuseDelta = false;
// The low words of WM_VSCROLL, which hold the SB_ codes, in order of arrival.
std::vector<WPARAM> scrolls;

// Each WM_NOTIFY code is recorded before the answer is chosen, so a refused request still shows up
// in the list. A nonzero result refuses a tab change or a spin step; 0 lets it go on.
LRESULT CALLBACK parentProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lp);
        notifications.push_back(hdr->code);
        if (hdr->code == TCN_SELCHANGING) return refuseTabChange;
        if (hdr->code == UDN_DELTAPOS) {
            // The cast is valid because NMUPDOWN begins with the NMHDR that was read above.
            auto* ud = reinterpret_cast<NMUPDOWN*>(lp);
            if (refuseDelta) return TRUE;
            // The control applies the delta left in the structure. Only upward steps are doubled:
            // 1 becomes 2, while -1 stays -1.
            if (ud->iDelta > 0) ud->iDelta *= 2;  // the parent may change the step
        }
        return 0;
    }
    if (m == WM_VSCROLL) scrolls.push_back(LOWORD(wp));
    return DefWindowProcW(h, m, wp, lp);
}

class CommonControlTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // These globals outlive a test, so each one must start with empty lists and both refusals
        // off.
        notifications.clear();
        scrolls.clear();
        refuseTabChange = refuseDelta = false;
        // The function-local static registers the window class once per process. A second
        // registration of the same name would fail, and every later test would stop at the
        // assertion.
        static bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = parentProc;
            wc.lpszClassName = L"KvoNotifyParent";
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        // The common control classes must be registered before make() can create a window of them.
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
        ASSERT_TRUE(InitCommonControlsEx(&icc));
        parent_ = own(CreateWindowExW(0, L"KvoNotifyParent", L"", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr,
                                      nullptr, nullptr, nullptr));
    }
    // The rectangle holds edges, which are turned into width and height: the default 10, 10, 310,
    // 210 gives a control of 300 by 200. For a child window the menu argument carries the
    // control's id. The parent must already exist, and a failed creation returns null.
    HWND make(const wchar_t* cls, DWORD style, int id, RECT r = {10, 10, 310, 210}) {
        return CreateWindowExW(0, cls, L"", style | WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, parent_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                               nullptr);
    }
    HWND parent_ = nullptr;
};

// The item's lParam is ten times the requested index, not the resulting one: asking for 9 in a
// list of two lands at 2 but stores 90. Returns the index the control chose.
int insertTab(HWND tab, int at, const wchar_t* text) {
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<LPWSTR>(text);
    item.lParam = at * 10;
    return static_cast<int>(SendMessageW(tab, TCM_INSERTITEMW, at, reinterpret_cast<LPARAM>(&item)));
}

}  // namespace

TEST_F(CommonControlTest, TabControlItemsSelectionAndRefusal) {
    HWND tab = make(WC_TABCONTROLW, 0, 20);
    ASSERT_TRUE(tab);
    EXPECT_EQ(insertTab(tab, 0, L"General"), 0);
    EXPECT_EQ(insertTab(tab, 1, L"Detector"), 1);
    EXPECT_EQ(insertTab(tab, 9, L"Pump"), 2) << "an index past the end appends";
    EXPECT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 3);
    // The first tab inserted becomes the selected one without any TCM_SETCURSEL.
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);
    wchar_t buf[32];
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = buf;
    // The capacity counts characters, not bytes, and must be set before the control is asked to
    // fill the buffer.
    item.cchTextMax = 32;
    ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item)));
    EXPECT_STREQ(buf, L"Detector");
    EXPECT_EQ(item.lParam, 10);

    EXPECT_EQ(SendMessageW(tab, TCM_SETCURSEL, 2, 0), 0) << "answers the previous selection";
    EXPECT_TRUE(notifications.empty()) << "a change by code notifies nobody";
    // The lower-case text still finds "Detector", so the match by text ignores case.
    ASSERT_TRUE(drive::choose(tab, L"detector"));
    EXPECT_EQ(drive::selection(tab), 1);
    auto tabCodes = notifications;
    // Click notifications are left out, so the comparison covers just the order of the two
    // selection codes: the question first, then the report.
    tabCodes.erase(std::remove(tabCodes.begin(), tabCodes.end(), static_cast<UINT>(NM_CLICK)), tabCodes.end());
    EXPECT_EQ(tabCodes, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
    refuseTabChange = true;
    notifications.clear();
    drive::choose(tab, 0);
    EXPECT_EQ(drive::selection(tab), 1) << "a page may refuse to be left";
    EXPECT_EQ(std::count(notifications.begin(), notifications.end(), static_cast<UINT>(TCN_SELCHANGE)), 0);

    RECT display{0, 0, 300, 200};
    // FALSE turns a window rectangle into the display area inside the tabs, and TRUE goes the
    // other way.
    SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    EXPECT_GT(display.top, 0);
    EXPECT_LT(display.right, 300);
    SendMessageW(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&display));
    EXPECT_TRUE(EqualRect(&display, std::data({RECT{0, 0, 300, 200}}))) << "the two directions are inverse";

    // Tab 1 is still selected after the refusal. Deleting tab 0 moves that tab down, so the
    // selection reads 0 though the same page is current.
    EXPECT_TRUE(SendMessageW(tab, TCM_DELETEITEM, 0, 0));
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0) << "the selection follows its item";
    EXPECT_TRUE(SendMessageW(tab, TCM_DELETEALLITEMS, 0, 0));
    // -1 means no selection, the only possible answer with no tabs left.
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), -1);
}

TEST_F(CommonControlTest, UpDownRangePositionBuddyAndDelta) {
    // The edit must be created before the up-down control, since UDS_AUTOBUDDY picks the window
    // that precedes it in z-order.
    HWND edit = make(L"Edit", 0, 30, RECT{10, 10, 60, 30});
    HWND ud = make(UPDOWN_CLASSW, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 31, RECT{60, 10, 76, 30});
    ASSERT_TRUE(ud);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(ud, UDM_GETBUDDY, 0, 0)), edit) << "the previous sibling";
    // The low word is the upper limit and the high word the lower one, so 0 with 100 is a reversed
    // range. The range set next uses the same order: upper 8, lower 1.
    EXPECT_EQ(SendMessageW(ud, UDM_GETRANGE, 0, 0), MAKELONG(0, 100)) << "the default range runs 100..0";
    SendMessageW(ud, UDM_SETRANGE, 0, MAKELPARAM(8, 1));
    struct Case {
        int set;
        int expect;
    };
    // Positions outside 1 to 8 are clamped to the nearer end: 0 and -3 give 1, and 9 gives 8.
    for (auto c : {Case{5, 5}, Case{0, 1}, Case{9, 8}, Case{-3, 1}}) {
        SendMessageW(ud, UDM_SETPOS, 0, MAKELPARAM(c.set, 0));
        // The low word is the position. The high word is an error flag, which is tested further
        // down.
        EXPECT_EQ(LOWORD(SendMessageW(ud, UDM_GETPOS, 0, 0)), c.expect) << c.set;
        EXPECT_EQ(drive::text(edit), std::to_wstring(c.expect)) << "the buddy shows the position";
    }
    SendMessageW(ud, UDM_SETPOS, 0, MAKELPARAM(3, 0));
    // The step of 1 is doubled by the parent, so 3 becomes 5. The lists checked below hold this
    // one spin alone, because the UDM_SETPOS calls before it notified nobody.
    ASSERT_TRUE(drive::spin(ud, 1));
    EXPECT_EQ(LOWORD(SendMessageW(ud, UDM_GETPOS, 0, 0)), 5) << "the parent doubled the step";
    EXPECT_EQ(notifications, std::vector<UINT>{UDN_DELTAPOS});
    EXPECT_EQ(scrolls, (std::vector<WPARAM>{SB_THUMBPOSITION, SB_ENDSCROLL}));
    // A downward step is not doubled, so 5 goes to 4.
    drive::spin(ud, -1);
    EXPECT_EQ(LOWORD(SendMessageW(ud, UDM_GETPOS, 0, 0)), 4);
    // The step of 10 is doubled to 20, and 4 + 20 = 24 is cut to the upper limit of 8.
    drive::spin(ud, 10);
    EXPECT_EQ(LOWORD(SendMessageW(ud, UDM_GETPOS, 0, 0)), 8) << "stops at the end without UDS_WRAP";
    refuseDelta = true;
    drive::spin(ud, -1);
    EXPECT_EQ(LOWORD(SendMessageW(ud, UDM_GETPOS, 0, 0)), 8) << "a refused delta changes nothing";
    // The user typed into the buddy: the position reads it back; junk is an error.
    SetWindowTextW(edit, L"2");
    // A high word of 0 says the buddy's text was read as a valid position.
    EXPECT_EQ(SendMessageW(ud, UDM_GETPOS, 0, 0), MAKELONG(2, 0));
    SetWindowTextW(edit, L"x");
    EXPECT_NE(HIWORD(SendMessageW(ud, UDM_GETPOS, 0, 0)), 0);
    // It starts as FALSE, so the check passes only if the control itself writes the failure
    // through the pointer.
    BOOL error = FALSE;
    SendMessageW(ud, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error));
    EXPECT_TRUE(error);
}

TEST_F(CommonControlTest, ListViewReportColumnsItemsAndSelection) {
    HWND lv = make(WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 40);
    ASSERT_TRUE(lv);
    // A mask of 0 in wParam replaces the whole set of extended styles instead of changing chosen
    // bits.
    SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    EXPECT_EQ(SendMessageW(lv, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    // The low 16 bits belong to the control class. The mask removes WS_CHILD and WS_VISIBLE, which
    // make() added in the high half.
    EXPECT_EQ(GetWindowLongW(lv, GWL_STYLE) & 0xFFFF, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    const wchar_t* heads[] = {L"Port", L"Address", L"Status"};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH;
        c.pszText = const_cast<LPWSTR>(heads[i]);
        // The widths are 60, 70 and 80, so column 2 answers 80 below.
        c.cx = 60 + i * 10;
        EXPECT_EQ(SendMessageW(lv, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&c)), i);
    }
    EXPECT_EQ(SendMessageW(lv, LVM_GETCOLUMNWIDTH, 2, 0), 80);
    for (int i = 0; i < 3; ++i) {
        std::wstring name = L"COM" + std::to_wstring(i + 1);
        LVITEMW it{};
        it.mask = LVIF_TEXT | LVIF_PARAM;
        it.iItem = i;
        it.pszText = name.data();
        it.lParam = 100 + i;
        // The row comes from iItem, not from wParam, and the answer is the index where the item
        // landed.
        ASSERT_EQ(SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)), i);
        std::wstring status = i == 1 ? L"found" : L"-";
        LVITEMW sub{};
        // For LVM_SETITEMTEXTW the row is in wParam and the column in iSubItem. Column 1 is never
        // written, which the empty-text check below relies on.
        sub.iSubItem = 2;
        sub.pszText = status.data();
        EXPECT_TRUE(SendMessageW(lv, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&sub)));
    }
    EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 3);
    wchar_t buf[16];
    LVITEMW get{};
    get.iSubItem = 2;
    get.pszText = buf;
    get.cchTextMax = 16;
    // The answer is the number of characters copied, 5 for "found".
    EXPECT_EQ(SendMessageW(lv, LVM_GETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&get)), 5);
    EXPECT_STREQ(buf, L"found");
    get.iSubItem = 1;
    EXPECT_EQ(SendMessageW(lv, LVM_GETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&get)), 0) << "unset sub-items are empty";

    // The search begins after the given index, so -1 includes item 0. The answer -1 means nothing
    // matched.
    EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), -1);
    // Building the list may have sent notifications of its own, so the record is cleared before
    // the choices are counted.
    notifications.clear();
    ASSERT_TRUE(drive::choose(lv, 2));
    ASSERT_TRUE(drive::choose(lv, L"com2"));
    EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTEDCOUNT, 0, 0), 1) << "single selection";
    EXPECT_EQ(drive::selectionText(lv), L"COM2");
    // This is a lower bound because other state changes, such as focus, can send the same code.
    EXPECT_GE(std::count(notifications.begin(), notifications.end(), static_cast<UINT>(LVN_ITEMCHANGED)), 3)
        << "select 2, then unselect 2 and select 1";
    LVITEMW st{};
    // The mask names the bits to change, and the state gives their new values. The later call
    // keeps the mask and sets the state to 0, which clears the selection and touches no other bit.
    st.stateMask = LVIS_SELECTED;
    st.state = LVIS_SELECTED;
    SendMessageW(lv, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&st));
    EXPECT_EQ(SendMessageW(lv, LVM_GETITEMSTATE, 0, LVIS_SELECTED), LVIS_SELECTED);
    st.state = 0;
    SendMessageW(lv, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&st));
    EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTEDCOUNT, 0, 0), 0) << "-1 addresses every item";

    LVFINDINFOW fi{};
    fi.flags = LVFI_PARAM;
    fi.lParam = 102;
    // Items carry 100 plus their index, so 102 is found at index 2. As above, -1 starts the search
    // at the first item.
    EXPECT_EQ(SendMessageW(lv, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&fi)), 2);
    notifications.clear();
    EXPECT_TRUE(SendMessageW(lv, LVM_DELETEITEM, 0, 0));
    // The exact match also shows that removing an unselected row sends no LVN_ITEMCHANGED. The
    // selection was cleared above for every item.
    EXPECT_EQ(notifications, std::vector<UINT>{LVN_DELETEITEM});
    EXPECT_TRUE(SendMessageW(lv, LVM_DELETEALLITEMS, 0, 0));
    EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 0);
}
