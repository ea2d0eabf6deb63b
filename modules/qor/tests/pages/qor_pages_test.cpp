// The Qor method pages as the property control's sheet holds them, over a
// stand-in owner: what they show of the method, the lists and limits they
// take from the model, the rate they normalise, the edits that reach the
// one common part the pages share, the enabling rules, and refusals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <afxwin.h>

#include "DetectorPoolMethod.h"
#include "DetectorSpecificMethod.h"
#include "GridCellCombo.h"
#include "QorCommonDetectorMethod.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "InPlaceEdit.h"
#include "Qor_DetectorPage1.h"
#include "Qor_DetectorPage2.h"
#include "Qor_DetectorPage3.h"
#include "Qor_PDADetectorPage1.h"
#include "kvo/base/assert.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace {

namespace drive = kvo::user::drive;

// What a page uses of its property control.
class TestProperty {
public:
    // A plain visible window serves as the parent of the pages. They are created as its children,
    // so it has to outlive them.
    TestProperty() {
        m_HelperDlg.CreateEx(0, L"STATIC", L"sheet", WS_POPUP | WS_VISIBLE, 0, 0, 800, 400, nullptr, nullptr);
    }
    ~TestProperty() {
        if (m_HelperDlg.GetSafeHwnd()) m_HelperDlg.DestroyWindow();
        drive::pump();
        // CWnd::FromHandle leaves temporary wrappers in MFC's handle map. They are dropped once
        // the windows are gone, so that no later test meets a wrapper for an old handle.
        CWnd::DeleteTempMap();
    }
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return m_pRecord; }
    CROConfig* GetROConfig() { return m_pRO; }
    CRWConfig* GetRWConfig() { return m_pRW; }

    CWnd m_HelperDlg;
    // The three configurations are borrowed, not owned. A test sets one of them to null to see how
    // a page reports its absence.
    CSubDeviceRWConfig* m_pRecord = nullptr;
    CROConfig* m_pRO = nullptr;
    CRWConfig* m_pRW = nullptr;
};

// A pool method with a common part of its own, as the station's method
// editor holds one.
class TestPool : public CDetectorPoolMethod<CQorCommonDetectorMethod, CDetectorSpecificMethod> {
public:
    TestPool() : CDetectorPoolMethod(FALSE) {}
    LPCTSTR GetClassName() const override { return L"QorTestPoolMethod"; }
    // The static cast relies on the pool's first template argument: the common part must have been
    // created as a CQorCommonDetectorMethod.
    CQorCommonDetectorMethod& common() { return *static_cast<CQorCommonDetectorMethod*>(GetCommon()); }
};

// The pages are templates over their property control. The fixture takes the page template itself
// and instantiates it with TestProperty, so one set of helpers serves all four pages.
template <template <class> class PageTemplate>
class PageTest : public ::testing::Test {
protected:
    using Page = PageTemplate<TestProperty>;

    PageTest() {
        ro_.SetDefault();
        // The owner points into the fixture's own members. A test can therefore change ro_ or rw_
        // and the next page it opens sees the change.
        owner_.m_pRecord = &rw_.m_Qor_DetectorConfig[0];
        owner_.m_pRO = &ro_;
        owner_.m_pRW = &rw_;
    }
    ~PageTest() override {
        // The window is destroyed while its page object still exists, and the object is released
        // only after that.
        if (page_ && page_->GetSafeHwnd()) page_->DestroyWindow();
        page_.reset();
        drive::pump();
    }

    // Makes the page in the owner's window, as the sheet inserts it.
    bool open(bool readOnly = false) {
        // The log is emptied on each opening, so messages() counts only what the present page has
        // shown. A test that saves several times on one page has to clear it itself.
        kvo::user::clearMessageBoxLog();
        // An earlier page loses its window before the new page replaces the object. Edits that
        // were not saved are lost here, while saved ones remain in pool_ and show up in the next
        // page.
        if (page_ && page_->GetSafeHwnd()) page_->DestroyWindow();
        page_ = std::make_unique<Page>(&owner_, &pool_);
        // Set before Create so that the page already knows it is read-only when it first enables
        // its controls.
        page_->SetReadOnly(readOnly);
        const bool made = page_->Create(page_->GetTemplateID(), &owner_.m_HelperDlg);
        if (made) page_->ShowWindow(SW_SHOW);
        drive::pump();
        return made;
    }
    // The sheet's save of the page; false when the page refused.
    bool save() { return page_->UpdateData(TRUE) == TRUE; }

    HWND item(int id) const { return ::GetDlgItem(page_->GetSafeHwnd(), id); }
    std::wstring selected(int id) const { return drive::selectionText(item(id)); }
    int count(int id) const { return static_cast<int>(::SendMessage(item(id), CB_GETCOUNT, 0, 0)); }
    std::wstring text(int id) const { return drive::text(item(id)); }
    bool enabled(int id) const { return drive::isEnabled(item(id)); }
    // The field is emptied first, so the typed text replaces the old value instead of joining it.
    // A failed ASSERT leaves this helper only, and the test goes on.
    void type(int id, const wchar_t* value) {
        ::SetWindowTextW(item(id), L"");
        ASSERT_TRUE(drive::type(item(id), value)) << id;
    }
    bool checked(int id) const { return drive::checkState(item(id)) == static_cast<UINT>(BST_CHECKED); }
    std::vector<std::wstring> messages() const {
        std::vector<std::wstring> texts;
        for (const auto& record : kvo::user::messageBoxLog()) texts.push_back(record.text);
        return texts;
    }

    CQorCommonDetectorMethod& common() { return pool_.common(); }

    CQorROConfig ro_;
    CQorRWConfig rw_;
    TestProperty owner_;
    TestPool pool_;
    // Declared last because the page keeps pointers to owner_ and pool_, which must still be there
    // when it goes.
    std::unique_ptr<Page> page_;
};

// Opens a cell's editor as a user does (a click that focuses the cell and one
// on the focused cell), types `text` and ends the edit with Enter.
void typeIntoCell(CGridCtrl& grid, int row, int col, const wchar_t* text) {
    CRect rect;
    ASSERT_TRUE(grid.GetCellRect(row, col, &rect));
    const LPARAM at = MAKELPARAM(rect.CenterPoint().x, rect.CenterPoint().y);
    // Without a focused cell the first click can only focus and the second opens the editor. If
    // the cell already had the focus from an earlier edit, the first click would open the editor
    // and the second would land on it.
    grid.SetFocusCell(-1, -1);
    for (int click = 0; click < 2; ++click) {
        grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        grid.SendMessage(WM_LBUTTONUP, 0, at);
        drive::pump();
    }
    // The editor is a child window of the grid that exists only during the edit, so it has to be
    // looked up again after the clicks.
    HWND edit = drive::findById(grid.GetSafeHwnd(), IDC_INPLACE_CONTROL);
    ASSERT_NE(edit, nullptr) << "no editor on " << row << "," << col;
    ASSERT_TRUE(drive::type(edit, text));
    drive::pressKey(VK_RETURN);
}

using DetectorPage1 = PageTest<CQor_DetectorPage1>;
using DetectorPage2 = PageTest<CQor_DetectorPage2>;
using DetectorPage3 = PageTest<CQor_DetectorPage3>;
using PDAPage = PageTest<CQor_PDADetectorPage1>;

TEST_F(DetectorPage1, ShowsTheMethodAndMovesAnOddRateToItsEntry) {
    // 7 / 5 is 1.4 and 10 / 7 is about 1.43, so 5 is nearer by ratio. By plain difference it would
    // be 5 as well, 2 away against 3.
    common().m_nSampleRate = 7;
    common().m_nTimeConstIdx = 8;
    common().m_nLampState = CQorCommonDetectorMethod::LAMP_OFF;
    common().m_bAutoLampMode = true;
    common().m_bStartAutozero = true;
    common().m_nDFunc = 2;
    common().m_dDThreshold = 12.25;
    common().m_nWavelength[3] = 390;
    ASSERT_TRUE(open());
    EXPECT_EQ(count(IDC_QOR_SAMPLE_RATE), 5);
    EXPECT_EQ(count(IDC_QOR_TIME_CONSTANT), 9);
    EXPECT_EQ(selected(IDC_QOR_SAMPLE_RATE), L"5 Hz") << "7 Hz lies nearer 5 than 10 by ratio";
    // The hint amounts to 20 samples: at 5 Hz they take 4 s, or 0.0667 min. At 20 Hz they take 1
    // s, which gives the 0.0167 min of the next test.
    EXPECT_EQ(text(IDC_QOR_PEAK_WIDTH), L"(Min. peak width at base 0.0667 min)");
    // The stored index does not follow the length of the time: 8 stands for 0.1 s, while 6 stands
    // for 16 s.
    EXPECT_EQ(selected(IDC_QOR_TIME_CONSTANT), L"0.1 s");
    EXPECT_EQ(text(IDC_QOR_BANDWIDTH), L"8");
    EXPECT_EQ(selected(IDC_QOR_LAMP_STATE), L"Turn Off");
    EXPECT_EQ(selected(IDC_QOR_LAMP_MODE), L"Enabled");
    EXPECT_TRUE(checked(IDC_QOR_START_AUTOZERO));
    // The label uses the minus sign U+2212, not a hyphen, so a comparison with a plain "A-B" would
    // fail.
    EXPECT_EQ(selected(IDC_QOR_D_FUNCTION), L"A\u2212B");
    EXPECT_EQ(text(IDC_QOR_D_THRESHOLD), L"12.25");
    EXPECT_EQ(text(IDC_QOR_WAVELENGTH_D), L"390");
    // Showing the page already put the method on the entry it shows.
    EXPECT_EQ(common().m_nSampleRate, 5);
    // The rate is held twice, as a whole number and as a double. Both have to change together,
    // whether the page normalises the rate on showing or stores a choice on saving.
    EXPECT_EQ(common().m_dRate, 5.0);
}

TEST_F(DetectorPage1, EditsReachTheMethodWhenThePageIsSaved) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(drive::choose(item(IDC_QOR_SAMPLE_RATE), L"20 Hz"));
    EXPECT_EQ(text(IDC_QOR_PEAK_WIDTH), L"(Min. peak width at base 0.0167 min)") << "the hint follows the list";
    // Choosing an entry updates only the hint on the page. The method keeps its default of 10 Hz
    // until save() runs the exchange.
    EXPECT_EQ(common().m_nSampleRate, 10) << "nothing is stored before the page is saved";
    ASSERT_TRUE(drive::choose(item(IDC_QOR_TIME_CONSTANT), L"16 s"));
    ASSERT_TRUE(drive::choose(item(IDC_QOR_LAMP_STATE), L"Turn On"));
    ASSERT_TRUE(drive::choose(item(IDC_QOR_D_FUNCTION), L"|A|"));
    ASSERT_TRUE(drive::click(item(IDC_QOR_START_AUTOZERO)));
    type(IDC_QOR_BANDWIDTH, L"22");  // the DAD800 model's widest
    type(IDC_QOR_D_THRESHOLD, L"999.99");
    type(IDC_QOR_WAVELENGTH_B, L"201");
    ASSERT_TRUE(save());
    EXPECT_EQ(common().m_nSampleRate, 20);
    EXPECT_EQ(common().m_dRate, 20.0);
    EXPECT_EQ(common().m_nTimeConstIdx, 6);
    EXPECT_EQ(common().m_nLampState, CQorCommonDetectorMethod::LAMP_ON);
    EXPECT_EQ(common().m_nDFunc, 8);
    EXPECT_TRUE(common().m_bStartAutozero);
    EXPECT_EQ(common().m_nBandWidth, 22);
    EXPECT_EQ(common().m_dDThreshold, 999.99);
    EXPECT_EQ(common().m_nWavelength[1], 201);
    EXPECT_TRUE(messages().empty());
}

TEST_F(DetectorPage1, LimitsComeFromTheModelAndTheInstrumentsRange) {
    struct Case {
        const char* name;
        const wchar_t* devName;
        int field;
        const wchar_t* value;
        bool accepted;
    } cases[] = {
        {"DAD800 bandwidth 3..22", L"Qor18DAD800", IDC_QOR_BANDWIDTH, L"23", false},
        {"DAD800 bandwidth 3..22", L"Qor18DAD800", IDC_QOR_BANDWIDTH, L"2", false},
        {"other models 2..15", L"Qor18", IDC_QOR_BANDWIDTH, L"2", true},
        {"other models 2..15", L"Qor18", IDC_QOR_BANDWIDTH, L"16", false},
        {"wavelength within 200..400", L"Qor18", IDC_QOR_WAVELENGTH_A, L"401", false},
        {"wavelength within 200..400", L"Qor18", IDC_QOR_WAVELENGTH_A, L"199", false},
        {"threshold 0.5..999.99", L"Qor18", IDC_QOR_D_THRESHOLD, L"0.49", false},
        {"threshold 0.5..999.99", L"Qor18", IDC_QOR_D_THRESHOLD, L"0.5", true},
    };
    for (const auto& c : cases) {
        // The page is opened anew for each case so that it takes its limits from the model name
        // just set.
        ro_.SetNames(c.devName, L"SQX7", c.devName);
        ASSERT_TRUE(open()) << c.name;
        // The method is shared by all the cases, so an accepted value stays for those after it.
        // The bandwidth of 2 is stored under Qor18 and would lie below the 3 of a DAD800 case
        // placed later in the table.
        type(c.field, c.value);
        // A refused value keeps the page open with the reason shown.
        EXPECT_EQ(save(), c.accepted) << c.name << " " << std::wstring(c.value).size();
        EXPECT_EQ(messages().size(), c.accepted ? 0u : 1u) << c.name;
    }
}

// The edits exchange the method's own fields: a refused number must not
// reach them on its way to the refusal.
TEST_F(DetectorPage1, ARefusedNumberLeavesTheMethodAsItWas) {
    ro_.SetNames(L"Qor18", L"SQX7", L"Qor18");
    common().m_nWavelength[0] = 250;
    common().m_nBandWidth = 8;
    common().m_dDThreshold = 1.5;
    ASSERT_TRUE(open());
    struct RefusedCase {
        int field;
        const wchar_t* value;
        const wchar_t* kept;
    } cases[] = {{IDC_QOR_WAVELENGTH_A, L"401", L"250"}, {IDC_QOR_BANDWIDTH, L"16", L"8"},
                 {IDC_QOR_D_THRESHOLD, L"0.49", L"1.50"}};
    for (const RefusedCase& c : cases) {
        kvo::user::clearMessageBoxLog();
        type(c.field, c.value);
        EXPECT_FALSE(save()) << c.field;
        EXPECT_EQ(messages().size(), 1u) << c.field;
        // All three fields are checked after each refusal, because one save exchanges them all and
        // could store a neighbour before it meets the bad number.
        EXPECT_EQ(common().m_nWavelength[0], 250) << c.field;
        EXPECT_EQ(common().m_nBandWidth, 8) << c.field;
        EXPECT_EQ(common().m_dDThreshold, 1.5) << c.field;
        // The good text is put back so that the next case has a single bad field. Otherwise the
        // earlier field would refuse first and hide the one under test.
        type(c.field, c.kept);
    }
    ASSERT_TRUE(save());
}

TEST_F(DetectorPage1, FixedWavelengthModelsEditOnlyTheirChannels) {
    struct Case {
        const wchar_t* devName;
        long available;
        bool enabled[4];
    } cases[] = {
        {L"Qor18FIX", 2, {true, true, false, false}},
        {L"Pimo18FIX", 1, {true, false, false, false}},
        {L"Zet18FIX", 4, {true, true, true, true}},
        {L"Qor18DAD800", 1, {true, true, true, true}},  // not a fixed model: every channel
    };
    const int ids[] = {IDC_QOR_WAVELENGTH_A, IDC_QOR_WAVELENGTH_B, IDC_QOR_WAVELENGTH_C, IDC_QOR_WAVELENGTH_D};
    for (const auto& c : cases) {
        // On the fixed models the number of available channels decides, counted from A: with 2 of
        // them A and B open. The DAD800 has only 1 here and still opens all four.
        ro_.SetNames(c.devName, L"4", c.devName);
        rw_.m_nAvailChannels = c.available;
        ASSERT_TRUE(open());
        for (int i = 0; i < 4; ++i) EXPECT_EQ(enabled(ids[i]), c.enabled[i]) << i << " of " << c.available;
        // A channel the instrument lacks keeps its stored wavelength, even
        // one outside the range: nobody could correct it, so it refuses no save.
        if (!c.enabled[3]) {
            // 123 lies below the range, and the exchange that follows puts it into the disabled
            // field. The save would be refused if that field were checked like an open one. The
            // later cases open all the channels but do not save, so the leftover 123 does not
            // disturb them.
            common().m_nWavelength[3] = 123;
            page_->UpdateData(FALSE);
            EXPECT_TRUE(save());
            EXPECT_EQ(common().m_nWavelength[3], 123);
        }
    }
}

TEST_F(DetectorPage1, WithoutItsConfigurationsThePageReportsAndLeavesTheMethod) {
    // The capture must be in place before the page opens, since the first report comes during
    // creation. The page still opens without its record, only with empty lists.
    kvo::base::AssertCapture capture;
    owner_.m_pRecord = nullptr;
    common().m_nSampleRate = 7;
    ASSERT_TRUE(open());
    EXPECT_EQ(count(IDC_QOR_SAMPLE_RATE), 0) << "the page gave up before filling its lists";
    page_->UpdateData(FALSE);
    EXPECT_EQ(common().m_nSampleRate, 7) << "no exchange without the channel's record";
    // Opening and the explicit exchange each report at least once. The exact number is left open,
    // but each report has to name the missing record and this page.
    ASSERT_GE(capture.count(), 2u);
    for (const auto& report : capture.reports()) {
        EXPECT_EQ(report.expression, L"pSubDeviceRWConfig");
        EXPECT_EQ(report.source, L"CQor_DetectorPage1");
    }
    // The record is put back so that the read-only configuration is the only thing missing in the
    // second half.
    owner_.m_pRecord = &rw_.m_Qor_DetectorConfig[0];
    owner_.m_pRO = nullptr;
    ASSERT_TRUE(open());
    EXPECT_EQ(count(IDC_QOR_SAMPLE_RATE), 0);
    page_->UpdateData(FALSE);
    EXPECT_EQ(common().m_nSampleRate, 7) << "no exchange without the read-only configuration";
    // The capture still holds the reports of the first half, so only the latest one is looked at.
    EXPECT_EQ(capture.reports().back().expression, L"pRO");
}

TEST_F(DetectorPage2, ThresholdsOpenOnlyForTheModesThatCompareWithThem) {
    struct Case {
        int output1, output2;
        bool s1, s2;
    } cases[] = {
        {0, 0, false, false}, {1, 1, false, false}, {0, 1, false, false},  // off and remote compare nothing
        {4, 0, true, true},   {0, 5, true, true},                          // the window modes use both
        {2, 0, true, false},  {0, 3, false, true},   {2, 3, true, true},
        {9, 6, false, false},
    };
    ASSERT_TRUE(open());
    EXPECT_EQ(count(IDC_QOR_OUTPUT1_MODE), 10);
    EXPECT_EQ(count(IDC_QOR_INPUT2_MODE), 4);
    for (const auto& c : cases) {
        // The modes are chosen by index and nothing is saved. The thresholds must follow the lists
        // at once, and each is open if either output needs it: 2 needs S1, 3 needs S2, and the
        // pair 2/3 opens both.
        ASSERT_TRUE(drive::choose(item(IDC_QOR_OUTPUT1_MODE), c.output1));
        ASSERT_TRUE(drive::choose(item(IDC_QOR_OUTPUT2_MODE), c.output2));
        EXPECT_EQ(enabled(IDC_QOR_THRESHOLD_S1), c.s1) << c.output1 << "/" << c.output2;
        EXPECT_EQ(enabled(IDC_QOR_THRESHOLD_S2), c.s2) << c.output1 << "/" << c.output2;
    }
    // A read-only page opens neither, whatever the modes.
    common().m_nDOutCfg[0] = 4;
    ASSERT_TRUE(open(true));
    EXPECT_FALSE(enabled(IDC_QOR_THRESHOLD_S1));
    EXPECT_FALSE(enabled(IDC_QOR_THRESHOLD_S2));
}

TEST_F(DetectorPage2, ShowsAndStoresInputsOutputsAndTheAnalogTable) {
    common().m_nDOutCfg[0] = 4;
    common().m_nDOThresh[0] = -100;
    common().m_nDOThresh[1] = 4000;
    common().m_nDInCfg[1] = 3;
    common().m_nARatio[1] = 6;
    common().m_nAOffset[1] = 500;
    common().m_nARatio[2] = 9;  // no entry of the list: shown without a choice
    ASSERT_TRUE(open());
    CAOTableCtrl& table = page_->m_OutputTable;
    // The first row holds the headings and the first column the channel names. Channel index n is
    // therefore in row n + 1: the values stored for index 1 appear in row 2.
    ASSERT_EQ(table.GetRowCount(), 5);
    ASSERT_EQ(table.GetColumnCount(), 3);
    EXPECT_EQ(std::wstring(table.GetItemText(0, 1).GetString()), L"Ratio");
    EXPECT_EQ(std::wstring(table.GetItemText(0, 2).GetString()), L"Offset [mV]");
    EXPECT_EQ(std::wstring(table.GetItemText(4, 0).GetString()), L"D");
    EXPECT_EQ(std::wstring(table.GetItemText(2, 1).GetString()), L"5 V/AU");
    EXPECT_EQ(std::wstring(table.GetItemText(2, 2).GetString()), L"500");
    EXPECT_EQ(selected(IDC_QOR_OUTPUT1_MODE), L"On in (S1..S2)");
    EXPECT_EQ(selected(IDC_QOR_INPUT2_MODE), L"Lamp Off");
    EXPECT_EQ(text(IDC_QOR_THRESHOLD_S1), L"-100");

    typeIntoCell(table, 1, 2, L"-50");
    ASSERT_TRUE(drive::choose(item(IDC_QOR_INPUT1_MODE), L"Make Autozero"));
    // Output 1 stays on its window mode, which keeps both thresholds open. S2 can therefore still
    // be typed into although the leakage mode needs no threshold.
    ASSERT_TRUE(drive::choose(item(IDC_QOR_OUTPUT2_MODE), L"On when leakage"));
    type(IDC_QOR_THRESHOLD_S2, L"1500");
    ASSERT_TRUE(save());
    EXPECT_EQ(common().m_nAOffset[0], -50);
    EXPECT_EQ(common().m_nARatio[2], 9) << "a ratio cell without a choice keeps the stored ratio";
    // The row of D was not touched, so the table writes back the offset it was filled with.
    EXPECT_EQ(common().m_nAOffset[3], 0);
    EXPECT_EQ(common().m_nAOffset[1], 500);
    EXPECT_EQ(common().m_nDInCfg[0], 1);
    EXPECT_EQ(common().m_nDOutCfg[1], 8);
    EXPECT_EQ(common().m_nDOThresh[1], 1500);
    EXPECT_EQ(common().m_nDOThresh[0], -100);
}

// A typed offset is stored only as what the user typed: one without a number
// or beyond 32 bits keeps the page open with the reason, and no row of the
// table reaches the method.
TEST_F(DetectorPage2, RefusesAnOffsetCellWithoutANumberOrBeyondThirtyTwoBits) {
    common().m_nAOffset[1] = 500;
    common().m_nAOffset[3] = 7;
    common().m_nARatio[0] = 2;
    ASSERT_TRUE(open());
    CAOTableCtrl& table = page_->m_OutputTable;
    auto* ratioA = dynamic_cast<CGridCellCombo*>(table.GetCell(1, 1));
    ASSERT_NE(ratioA, nullptr);
    // This choice in the first channel's row is valid but not yet saved. It shows whether the
    // table is checked as a whole: storing row by row would put 5 into the method before the bad
    // offset in row 4 is reached.
    ratioA->SetCurSel(5);
    typeIntoCell(table, 4, 2, L"99999999999");
    EXPECT_FALSE(save());
    EXPECT_EQ(messages(), std::vector<std::wstring>{
                              L"Offset [mV] (D) is 99999999999, but it should be between -2147483648 and 2147483647."});
    EXPECT_EQ(common().m_nAOffset[3], 7);
    EXPECT_EQ(common().m_nARatio[0], 2) << "a refused table stores none of its rows";

    // Row 4 gets a valid offset again, so in the cases below only the cell in row 2 can cause a
    // refusal.
    table.SetItemText(4, 2, L"7");
    struct OffsetCase {
        const wchar_t* text;
        bool stored;
        LONG offset;
    } cases[] = {{L"", false, 0},           {L"-", false, 0},          {L" +", false, 0},
                 {L"x5", false, 0},         {L"2147483648", false, 0}, {L"-2147483649", false, 0},
                 {L"2147483647", true, 2147483647}, {L"-2147483648", true, -2147483647 - 1}, {L" 12", true, 12}};
    for (const OffsetCase& c : cases) {
        // An accepted case leaves its offset behind. Setting 500 again gives every refused case
        // the same value to keep.
        common().m_nAOffset[1] = 500;
        // SetItemText puts the text straight into the cell without the in-place editor, so the
        // refusal has to come from the page's save and not from the typing.
        table.SetItemText(2, 2, c.text);
        kvo::user::clearMessageBoxLog();
        EXPECT_EQ(save(), c.stored) << CStringA(c.text).GetString();
        EXPECT_EQ(common().m_nAOffset[1], c.stored ? c.offset : 500) << CStringA(c.text).GetString();
        EXPECT_EQ(messages().size(), c.stored ? 0u : 1u) << CStringA(c.text).GetString();
    }
    // The choice made before the first refusal is still in the combo cell. It reaches the method
    // with the first save in which every row could be read.
    EXPECT_EQ(common().m_nARatio[0], 5) << "a table read whole stores its ratios";
}

TEST_F(DetectorPage3, ShowsAndStoresTheOtherSettings) {
    // 15 is 1 + 2 + 4 + 8, the bits of the four boxes that are checked below. "Keyboard" is bit 1
    // and "State Change" is bit 16, so the later clicks give 15 - 1 + 16 = 30.
    common().m_nBeepMask = 15;
    common().m_nNegativeRange = 2;
    common().m_nLeakMode = 1;
    common().m_nChanSel = 4;
    // Brightness is stored from zero but shown from one, in steps of 12.5%: 7 appears as 8 (100%),
    // and choosing 1 (12.5%) stores 0.
    common().m_nBrightness = 7;
    common().m_nRemoteKeyLock = 2;
    ASSERT_TRUE(open());
    EXPECT_EQ(selected(IDC_QOR_NEGATIVE_RANGE), L"Higher (-0.7AU)");
    EXPECT_EQ(selected(IDC_QOR_LEAK_MODE), L"As flag");
    EXPECT_EQ(selected(IDC_QOR_DISPLAY_CHANNEL), L"ABCD");
    EXPECT_EQ(selected(IDC_QOR_BRIGHTNESS), L"8 (100%)");
    EXPECT_EQ(selected(IDC_QOR_KEY_LOCK), L"Unlocked");
    EXPECT_EQ(count(IDC_QOR_BRIGHTNESS), 8);
    for (int id : {IDC_QOR_BEEP_KEYBOARD, IDC_QOR_BEEP_ERRORS, IDC_QOR_BEEP_WARNINGS, IDC_QOR_BEEP_OPERATIONS})
        EXPECT_TRUE(checked(id)) << id;
    EXPECT_FALSE(checked(IDC_QOR_BEEP_STATE));

    // Clearing "Keyboard" and setting "State Change": 15 becomes 30.
    ASSERT_TRUE(drive::click(item(IDC_QOR_BEEP_KEYBOARD)));
    ASSERT_TRUE(drive::click(item(IDC_QOR_BEEP_STATE)));
    ASSERT_TRUE(drive::choose(item(IDC_QOR_LEAK_MODE), L"As error"));
    ASSERT_TRUE(drive::choose(item(IDC_QOR_BRIGHTNESS), L"1 (12.5%)"));
    ASSERT_TRUE(save());
    EXPECT_EQ(common().m_nBeepMask, 30);
    EXPECT_EQ(common().m_nLeakMode, 3);
    EXPECT_EQ(common().m_nBrightness, 0);
    // A setting that was not touched comes back from the save with the value it was shown with.
    EXPECT_EQ(common().m_nNegativeRange, 2);
}

TEST_F(DetectorPage3, AValueNoEntryNamesIsKeptNotOverwritten) {
    // A stored value the list cannot show (a method from elsewhere) stays as
    // it is when the page is saved without a choice.
    common().m_nLeakMode = 9;
    ASSERT_TRUE(open());
    // No entry stands for 9, so the list has no selection. The save must take that as no choice
    // and not store the index of an empty selection.
    EXPECT_EQ(selected(IDC_QOR_LEAK_MODE), L"");
    ASSERT_TRUE(save());
    EXPECT_EQ(common().m_nLeakMode, 9);
}

TEST_F(PDAPage, EditsTheScanRangeAndTheSharedRate) {
    common().m_nWLStart = 210;
    common().m_nWLEnd = 380;
    ASSERT_TRUE(open());
    EXPECT_EQ(selected(IDC_QOR_SAMPLE_RATE), L"10 Hz");
    EXPECT_EQ(text(IDC_QOR_WL_START), L"210");
    EXPECT_EQ(text(IDC_QOR_WL_END), L"380");
    ASSERT_TRUE(drive::choose(item(IDC_QOR_SAMPLE_RATE), L"2 Hz"));
    // A start above the end is the method check's business, not the page's.
    type(IDC_QOR_WL_START, L"390");
    type(IDC_QOR_WL_END, L"300");
    ASSERT_TRUE(save());
    // Both ends lie within the instrument's 200 to 400, which is all the page checks. It therefore
    // stores 390 and 300 although they are in reverse order.
    EXPECT_EQ(common().m_nWLStart, 390);
    EXPECT_EQ(common().m_nWLEnd, 300);
    EXPECT_EQ(common().m_nSampleRate, 2);
    EXPECT_EQ(common().m_dRate, 2.0);
    // Outside the instrument's wavelengths the page refuses.
    type(IDC_QOR_WL_END, L"401");
    EXPECT_FALSE(save());
    // The refused 401 does not reach the method, which keeps the end from the save before.
    EXPECT_EQ(common().m_nWLEnd, 300);
}

// Both subdevices' pages edit the one common part of the device.
TEST(QorPages, TheRateChosenOnThePDAPageIsTheDetectorsRate) {
    // The fixture holds one page type and one page at a time. This test needs two different pages
    // over the same pool, so it builds the owner and the pool itself.
    CQorROConfig ro;
    ro.SetDefault();
    CQorRWConfig rw;
    TestProperty owner;
    owner.m_pRecord = &rw.m_Qor_DetectorConfig[0];
    owner.m_pRO = &ro;
    owner.m_pRW = &rw;
    TestPool pool;
    CQor_PDADetectorPage1<TestProperty> pda(&owner, &pool);
    ASSERT_TRUE(pda.Create(pda.GetTemplateID(), &owner.m_HelperDlg));
    pda.ShowWindow(SW_SHOW);
    ASSERT_TRUE(drive::choose(::GetDlgItem(pda.GetSafeHwnd(), IDC_QOR_SAMPLE_RATE), L"2 Hz"));
    // The save has to come before the second page is created, because the chosen rate reaches the
    // shared common part only here. A detector page opened earlier would show the default rate.
    ASSERT_TRUE(pda.UpdateData(TRUE));
    CQor_DetectorPage1<TestProperty> detector(&owner, &pool);
    ASSERT_TRUE(detector.Create(detector.GetTemplateID(), &owner.m_HelperDlg));
    detector.ShowWindow(SW_SHOW);
    EXPECT_EQ(drive::selectionText(::GetDlgItem(detector.GetSafeHwnd(), IDC_QOR_SAMPLE_RATE)), L"2 Hz");
    // Both windows are destroyed by hand while their pages, the pool and the owner's window still
    // exist, since these locals go only at the end of the test.
    detector.DestroyWindow();
    pda.DestroyWindow();
    drive::pump();
}

}  // namespace
