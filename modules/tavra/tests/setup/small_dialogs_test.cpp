// The LAN search's result list and the owner's-text editor, run
// modally as the setup dialog runs them.
#include <commctrl.h>

#include "SearchListDlg.h"
#include "TavraRWConfigDlg.h"
#include "setup_fixture.h"

namespace setup_test {
namespace {

// Runs the search result list and the owner's-text editor on their own, without a device or an
// instrument. The list tests fill a record list with three hand-made records, one for each probe
// result, and pass a driving step to Run, which sets up the dialog, runs it modally and returns
// its answer. The editor test does the same inline, once with OK and once with Cancel. What a
// dialog shows is copied out within the step, because its controls exist only during the modal
// run.
CDevSearch Record(const wchar_t* address, const wchar_t* name, const wchar_t* serial, int probe) {
    CDevSearch record;
    record.m_strAddress = address;
    record.m_strName = name;
    record.m_strSerial = serial;
    record.m_strMac = L"02:00:5E:10:00:2A";
    record.m_nProbeResult = probe;
    record.m_nFound = 1;
    return record;
}

class SearchListDlgTest : public SetupDialogTest {
protected:
    void SetUp() override {
        SetupDialogTest::SetUp();
        // The order added is the order of the rows, so index 0 is Tavra-A and index 2 is Tavra-C;
        // the tests count on that.
        for (CDevSearch record : {Record(L"127.0.0.141", L"Tavra-A", L"SN000001", DEVSEARCH_ONLINE),
                                  Record(L"127.0.0.142", L"Tavra-B", L"SN000002", DEVSEARCH_USED),
                                  Record(L"127.0.0.143", L"Tavra-C", L"SN000003", DEVSEARCH_NOT_PROBED)})
            m_List.AddTail(record);
    }
    // Runs the list with `preselect`; `step` drives it.
    INT_PTR Run(int preselect, const std::function<void(HWND)>& step) {
        CSearchListDlg dialog;
        // List, caption and preselection are handed over before DoModal, which builds the controls
        // from them and blocks until the step has closed the dialog.
        dialog.SetList(&m_List);
        dialog.SetInfoText(L"Search Result");
        dialog.SetSelectedIndex(preselect);
        drive::Script script;
        script.dialog(step);
        const INT_PTR answer = dialog.DoModal();
        EXPECT_TRUE(script.finished());
        return answer;
    }

    CDevSearchList m_List;
};

TEST_F(SearchListDlgTest, ListsTheRecordsWithTheirNotesAndPreselectsTheRow) {
    TAVRA_TEST_SCOPE(m_Module);
    std::vector<std::vector<std::wstring>> rows;
    std::vector<std::wstring> headings;
    int selected = -2, widthSum = 0;
    RECT client{};
    std::wstring caption;
    const INT_PTR answer = Run(1, [&](HWND dialog) {
        caption = drive::text(dialog);
        CListCtrl* table = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(dialog, IDC_TAVRA_SEARCH_TABLE)));
        for (int column = 0; column < 6; ++column) {
            headings.push_back(drive::columnHeading(table->GetSafeHwnd(), column));
            widthSum += table->GetColumnWidth(column);
        }
        ::GetClientRect(table->GetSafeHwnd(), &client);
        for (int row = 0; row < table->GetItemCount(); ++row) {
            std::vector<std::wstring> cells;
            for (int column = 0; column < 6; ++column) cells.push_back(table->GetItemText(row, column).GetString());
            rows.push_back(cells);
        }
        // Read before OK closes the dialog and the table goes with it. Since the step never
        // touches the list, the row found here can only come from the preselection.
        selected = drive::selection(::GetDlgItem(dialog, IDC_TAVRA_SEARCH_TABLE));
        Click(dialog, IDOK);  // without touching the list
    });
    EXPECT_EQ(caption, L"Search Result");
    EXPECT_EQ(headings,
              (std::vector<std::wstring>{L"Index", L"Interface", L"Name", L"Serial number", L"MAC address", L"Note"}));
    // The columns share the list's width (integer shares of it).
    EXPECT_LE(widthSum, client.right - client.left);
    // Rounding six shares down loses less than one pixel each, so under 6 together; 8 leaves a
    // little room.
    EXPECT_GE(widthSum, client.right - client.left - 8);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::wstring>{L"1", L"127.0.0.141", L"Tavra-A", L"SN000001", L"02:00:5E:10:00:2A",
                                                  L"Online"}));
    EXPECT_EQ(rows[1][0], L"2");
    EXPECT_EQ(rows[1][5], L"Used");
    EXPECT_EQ(rows[2][0], L"3");
    EXPECT_EQ(rows[2][5], L"") << "not probed: no note";
    EXPECT_EQ(selected, 1);
    // This 1 is the index of the selected row, not IDOK, which has the same value; the next test
    // tells them apart with answers 2 and -1.
    EXPECT_EQ(answer, 1);
}

TEST_F(SearchListDlgTest, AnswersTheChosenRowOrNone) {
    TAVRA_TEST_SCOPE(m_Module);
    struct Case {
        const char* name;
        int preselect;
        int choose;  // -1: leave the list alone
        UINT button;
        INT_PTR answer;
    };
    // The answer is the row selected when OK is clicked. Choosing row 2 over a preselected 0 gives
    // 2, while Cancel gives -1 even though row 1 was selected. With three records, preselecting 7
    // selects nothing and gives -1 as well.
    const Case cases[] = {
        {"choose the last row", 0, 2, IDOK, 2},
        {"cancel", 1, -1, IDCANCEL, -1},
        {"nothing selected", -1, -1, IDOK, -1},
        {"preselection past the end", 7, -1, IDOK, -1},
    };
    for (const Case& c : cases) {
        const INT_PTR answer = Run(c.preselect, [&](HWND dialog) {
            if (c.choose >= 0) {
                EXPECT_TRUE(drive::choose(::GetDlgItem(dialog, IDC_TAVRA_SEARCH_TABLE), c.choose));
            }
            Click(dialog, c.button);
        });
        EXPECT_EQ(answer, c.answer) << c.name;
    }
    // Indexes count from zero: 2 is the last of three records, while 3 and -1 lie outside and
    // yield null. The list's "none" answer of -1 therefore looks up no record.
    EXPECT_EQ(GetDevSearchAt(m_List, 2)->m_strAddress, CString(L"127.0.0.143"));
    EXPECT_EQ(GetDevSearchAt(m_List, 3), nullptr);
    EXPECT_EQ(GetDevSearchAt(m_List, -1), nullptr);
}

TEST_F(SetupDialogTest, OwnersTextEditorKeepsTwentyCharactersAndOnlyWhenSet) {
    TAVRA_TEST_SCOPE(m_Module);
    // A new editor is built for each button, so the text accepted in the first pass cannot show up
    // in the second.
    for (UINT button : {IDOK, IDCANCEL}) {
        CRWUserSpecDlg editor(CTavraRWConfigDlg::kUserSpecLayout);
        editor.SetText(L"Setup User's Specification");
        // The member carries the text both ways: the editor shows it on opening and replaces it
        // only on OK.
        editor.m_strUserSpec = L"Lab 3";
        std::wstring shown, caption, typed;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            caption = drive::text(dialog);
            shown = Item(dialog, IDC_TAVRA_USER_SPEC_EDIT);
            // Typing replaces "Lab 3" and offers 28 characters, of which the first 20, up to the 1
            // of "12-B", are kept.
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_TAVRA_USER_SPEC_EDIT), L"Column oven, bench 12-B east"));
            // Read from the control before a button is clicked, which shows that the limit applies
            // during typing and not first on OK.
            typed = Item(dialog, IDC_TAVRA_USER_SPEC_EDIT);
            Click(dialog, button);
        });
        const INT_PTR answer = editor.DoModal();
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(caption, L"Setup User's Specification");
        EXPECT_EQ(shown, L"Lab 3");
        EXPECT_EQ(typed, L"Column oven, bench 1") << "20 characters at most";
        if (button == IDOK) {
            EXPECT_EQ(answer, 1);
            EXPECT_EQ(editor.m_strUserSpec, CString(L"Column oven, bench 1"));
        } else {
            // This editor answers 0 for Cancel, unlike the setup dialog, whose run returns
            // IDCANCEL.
            EXPECT_EQ(answer, 0);
            EXPECT_EQ(editor.m_strUserSpec, CString(L"Lab 3"));
        }
    }
}

}  // namespace
}  // namespace setup_test
