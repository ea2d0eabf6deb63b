// The file and print dialogs driven through the modal responder, property
// pages' activation rules, and the wait cursor's count.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "mfc_test_ids.h"
#include "mfc_window_support.h"

#include <afxext.h>

using namespace mfctest;

namespace {

using CommonDialogTest = FrameworkTest;

// The process ID keeps parallel test runs apart. A directory that already exists is accepted, so
// repeated calls give the same path.
std::filesystem::path scratchDir() {
    auto dir = std::filesystem::temp_directory_path() / ("mfc_common_dialog_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

TEST_F(CommonDialogTest, SaveDialogProposesTakesTypedPathAndAsksBeforeOverwriting) {
    auto dir = scratchDir();
    auto existing = dir / "report.rtf";
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // dialog looks for it.
    std::ofstream(existing) << "old";

    struct Case {
        const char* name;
        std::wstring typed;
        std::vector<int> answers;  // message boxes on the way
        INT_PTR result;
        std::wstring path;
    };
    const Case cases[] = {
        {"new file, typed without extension", (dir / "fresh").wstring(), {}, IDOK, (dir / "fresh").wstring()},
        {"existing file, replace", existing.wstring(), {IDYES}, IDOK, existing.wstring()},
        {"existing file, keep, then cancel", existing.wstring(), {IDNO}, IDCANCEL, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // FALSE makes it a save dialog. The default extension is null, which is why the typed name
        // fresh comes back without one.
        CFileDialog dlg(FALSE, nullptr, L"D1-A_SN77_info.rtf", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                        L"RTF Files (*.rtf)|*.rtf|All Files (*.*)|*.*|");
        std::wstring proposed, caption, firstType;
        int types = 0;
        drive::Script script;
        // Queued before DoModal because that call blocks until the dialog closes; the captured
        // locals carry what was seen out to the checks below.
        script.dialog([&](HWND h) {
            caption = drive::text(h);
            proposed = drive::text(drive::findById(h, CFileDialog::kFileNameEdit));
            HWND combo = drive::findById(h, CFileDialog::kFileTypeCombo);
            types = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
            firstType = drive::selectionText(combo);
            drive::type(drive::findById(h, CFileDialog::kFileNameEdit), c.typed);
            drive::click(drive::findById(h, IDOK));
            // Still open means the overwrite was declined. Cancelling lets DoModal return; without
            // it the dialog of the keep row would stay open.
            if (IsWindow(h) && IsWindowVisible(h)) drive::click(drive::findById(h, IDCANCEL));
        });
        for (int a : c.answers) script.answer(a);
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(caption, L"Save As");
        EXPECT_EQ(proposed, L"D1-A_SN77_info.rtf");
        EXPECT_EQ(types, 2);
        EXPECT_EQ(firstType, L"RTF Files (*.rtf)");
        if (c.result == IDOK) {
            EXPECT_EQ(std::wstring(dlg.GetPathName().GetString()), c.path);
            // The filter index counts from 1, so this is the RTF entry.
            EXPECT_EQ(dlg.m_ofn.nFilterIndex, 1u);
        }
        EXPECT_EQ(kvo::user::messageBoxLog().size(), c.answers.size());
        // The log outlives a row: left in place, the second row's box would make the third row
        // count 2 boxes where 1 is expected.
        kvo::user::clearMessageBoxLog();
    }
    std::filesystem::remove_all(dir);
}

TEST_F(CommonDialogTest, OpenDialogRefusesMissingFiles) {
    CFileDialog dlg(TRUE, L"txt", nullptr, OFN_FILEMUSTEXIST);
    drive::Script script;
    script.dialog([&](HWND h) {
        drive::type(drive::findById(h, CFileDialog::kFileNameEdit), L"/nonexistent/place/file");
        drive::click(drive::findById(h, IDOK));
        EXPECT_TRUE(IsWindowVisible(h)) << "the dialog stays after the refusal";
        drive::click(drive::findById(h, IDCANCEL));
    });
    // Answers the refusal's message box, which comes up while the click on OK is still being
    // handled.
    script.answer(IDOK);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(L"/nonexistent/place/file.txt"), std::wstring::npos) << "default extension added";
}

TEST_F(CommonDialogTest, PrintDialogReadsThePageRange) {
    CPrintInfo info;
    // With PD_NOPAGENUMS set the page range can't be entered, so the flag is cleared first.
    info.m_pPD->m_pd.Flags &= ~PD_NOPAGENUMS;
    info.SetMinPage(1);
    info.SetMaxPage(9);
    struct Case {
        const wchar_t* from;
        const wchar_t* to;
        bool accepted;
        bool range;
    };
    // The limits are 1 to 9. Pages 2 to 5 are a real range, 1 to 9 is the whole document and so
    // reports no range, 7 to 3 runs backwards and 0 lies below the first page.
    for (const Case& c : {Case{L"2", L"5", true, true}, Case{L"1", L"9", true, false}, Case{L"7", L"3", false, false},
                          Case{L"0", L"3", false, false}}) {
        drive::Script script;
        script.dialog([&](HWND h) {
            drive::type(drive::findById(h, CPrintDialog::kFromPageEdit), c.from);
            drive::type(drive::findById(h, CPrintDialog::kToPageEdit), c.to);
            drive::click(drive::findById(h, IDOK));
            if (IsWindow(h) && IsWindowVisible(h)) drive::click(drive::findById(h, IDCANCEL));
        });
        // A refused range raises a message box before the dialog can be cancelled, so an answer
        // has to be waiting.
        if (!c.accepted) script.answer(IDOK);
        EXPECT_EQ(info.m_pPD->DoModal(), c.accepted ? IDOK : IDCANCEL) << CStringA(c.from).GetString();
        if (c.accepted) {
            EXPECT_EQ(info.GetFromPage(), static_cast<UINT>(_wtoi(c.from)));
            EXPECT_EQ(info.GetToPage(), static_cast<UINT>(_wtoi(c.to)));
            EXPECT_EQ(info.m_pPD->PrintRange(), c.range);
        }
    }
}

// The colour dialog through its API record: it starts at the given colour
// only with CC_RGBINIT, hands back the typed colour on OK (a channel above
// 255 is 255), keeps it on Cancel, and adds to the caller's custom colours
// either way, first slot first.
TEST_F(CommonDialogTest, ColorDialogChoosesAndKeepsCustomColors) {
    struct Case {
        const char* name;
        DWORD flags;
        const wchar_t* typed[3];  // red, green, blue; null: left as shown
        int adds;                 // clicks of "Add to Custom Colors" before the end
        bool ok;
        std::wstring shown;  // the edits as the dialog came up
        BOOL result;
        COLORREF chosen;
    };
    const Case cases[] = {
        {"typed, added twice, OK", CC_RGBINIT | CC_FULLOPEN, {L"10", L"20", L"300"}, 2, true, L"250,128,128", TRUE,
         RGB(10, 20, 255)},
        {"cancel keeps the colour", CC_RGBINIT | CC_FULLOPEN, {L"1", L"2", L"3"}, 1, false, L"250,128,128", FALSE,
         RGB(250, 128, 128)},
        {"without CC_RGBINIT from black", CC_FULLOPEN, {nullptr, nullptr, nullptr}, 0, true, L"0,0,0", TRUE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Slot 0 starts out different from the other fifteen, so the checks show which slot an
        // added colour replaced.
        COLORREF custom[16] = {RGB(1, 1, 1)};
        for (int i = 1; i < 16; ++i) custom[i] = RGB(9, 9, 9);
        CHOOSECOLOR cc{};
        cc.lStructSize = sizeof(cc);
        // The same start colour goes into each row, so the row without CC_RGBINIT shows that it is
        // ignored there: its edits read 0,0,0.
        cc.rgbResult = RGB(250, 128, 128);
        cc.lpCustColors = custom;
        cc.Flags = c.flags;
        std::wstring shown, caption;
        drive::Script script;
        script.dialog([&](HWND h) {
            caption = drive::text(h);
            const int ids[3] = {CColorDialog::kRedEdit, CColorDialog::kGreenEdit, CColorDialog::kBlueEdit};
            for (int i = 0; i < 3; ++i) {
                shown += (i ? L"," : L"") + drive::text(drive::findById(h, ids[i]));
                if (c.typed[i]) drive::type(drive::findById(h, ids[i]), c.typed[i]);
            }
            for (int i = 0; i < c.adds; ++i) drive::click(drive::findById(h, CColorDialog::kAddCustomButton));
            drive::click(drive::findById(h, c.ok ? IDOK : IDCANCEL));
        });
        EXPECT_EQ(ChooseColor(&cc), c.result);
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(caption, L"Color");
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(cc.rgbResult, c.chosen);
        // Blue needs the clamp: 300 becomes 255, whereas RGB would keep just the low byte, 44. The
        // row that types nothing also adds nothing, so its black goes unused.
        const COLORREF added = c.typed[0] ? RGB(_wtoi(c.typed[0]), _wtoi(c.typed[1]), std::min(255, _wtoi(c.typed[2])))
                                          : RGB(0, 0, 0);
        // Slots below adds hold the new colour. With one add, slot 0 is RGB(1, 2, 3) while slots 1
        // and 2 keep RGB(9, 9, 9).
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(custom[i], i < c.adds ? added : (i == 0 ? RGB(1, 1, 1) : RGB(9, 9, 9))) << "slot " << i;
    }
    // A record the dialog cannot use opens nothing.
    CHOOSECOLOR bare{};
    // lpCustColors stays null here. No script is queued, since no dialog should appear that would
    // need closing.
    bare.lStructSize = sizeof(bare);
    EXPECT_FALSE(ChooseColor(&bare));
}

TEST_F(CommonDialogTest, PrintDialogHandsBackAPrinterDCOnlyWhenAsked) {
    for (bool wanted : {false, true}) {
        CPrintDialog dlg(FALSE, wanted ? PD_RETURNDC | PD_NOPAGENUMS : PD_NOPAGENUMS);
        drive::Script script;
        script.dialog([&](HWND h) { drive::click(drive::findById(h, IDOK)); });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        HDC dc = dlg.GetPrinterDC();
        EXPECT_EQ(dc != nullptr, wanted);
        if (dc) {
            EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600) << "the page printer's resolution";
            // The DC belongs to the caller, who must delete it.
            DeleteDC(dc);
        }
    }
    CPrintDialog defaults(FALSE, PD_RETURNDC);
    // GetDefaults fills the record without showing a dialog, so no script is needed.
    ASSERT_TRUE(defaults.GetDefaults());
    ASSERT_NE(defaults.GetPrinterDC(), nullptr);
    DeleteDC(defaults.GetPrinterDC());
}

// Counts its data exchanges in either direction, so a test can tell whether an activation loaded
// the controls.
class CCountingPage : public CPropertyPage {
public:
    CCountingPage() : CPropertyPage(IDD_DETAILS) {}
    CString m_note = L"start";
    int exchanges = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        // Counted first, because the length check below may throw.
        ++exchanges;
        DDX_Text(pDX, IDC_NOTE, m_note);
        // Comes after DDX_Text has stored the text, so a refused value still ends up in m_note.
        DDV_MaxChars(pDX, m_note, 5);
    }
};

TEST_F(CommonDialogTest, PropertyPageLoadsOnReactivationAndValidatesOnLeaving) {
    CCountingPage page;
    ASSERT_TRUE(page.Create(IDD_DETAILS));
    EXPECT_EQ(page.exchanges, 1) << "OnInitDialog loads";
    EXPECT_TRUE(page.OnSetActive());
    EXPECT_EQ(page.exchanges, 1) << "the first activation does not load again";
    page.SetDlgItemText(IDC_NOTE, L"edited");
    EXPECT_FALSE(page.OnKillActive()) << "six characters are too many";
    EXPECT_EQ(page.m_note, L"edited") << "the exchange stored it before the check refused it";
    page.SetDlgItemText(IDC_NOTE, L"ok");
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_EQ(page.m_note, L"ok");
    // Changed in code only; the next activation has to carry it into the control.
    page.m_note = L"new";
    EXPECT_TRUE(page.OnSetActive());
    EXPECT_EQ(drive::text(::GetDlgItem(page.m_hWnd, IDC_NOTE)), L"new");
    page.DestroyWindow();
}

TEST_F(CommonDialogTest, WaitCursorCountsPerApplication) {
    CWinApp app(L"wait test");  // registers in the host's state for its lifetime
    {
        // The constructor adds one and the destructor takes one off, so the count follows the
        // nested scopes: 1, 2, 1, 0.
        CWaitCursor outer;
        EXPECT_EQ(app.m_nWaitCursorCount, 1);
        {
            CWaitCursor inner;
            EXPECT_EQ(app.m_nWaitCursorCount, 2);
        }
        EXPECT_EQ(app.m_nWaitCursorCount, 1);
    }
    EXPECT_EQ(app.m_nWaitCursorCount, 0);
    // One release too many at 0 must not give -1, or the next wait cursor would bring the count
    // only to 0.
    app.DoWaitCursor(-1);
    EXPECT_EQ(app.m_nWaitCursorCount, 0) << "never below zero";
}

}  // namespace
