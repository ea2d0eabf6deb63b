// The collector's four method pages over a stand-in owner: each page's
// round trip (method -> controls -> edits -> method), the flow in the
// user's unit, the signal inputs offered by the grid, the tube summary that
// follows the rack lists, the beep bits beside the instrument's own, and
// the read-only grid.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <afxwin.h>

#include "Pemra_FRCMethod.h"
#include "Pemra_FRCPage1.h"
#include "Pemra_FRCPage2.h"
#include "Pemra_FRCPage3.h"
#include "Pemra_FRCPage4.h"
#include "Units.h"
#include "kvo/base/assert.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "pemra_frc_configs_fake.h"

namespace {

namespace pgdrive = kvo::user::drive;

// What a page uses of its property control.
class PemraPagesOwner {
public:
    PemraPagesOwner() {
        m_HelperDlg.CreateEx(0, L"STATIC", L"sheet", WS_POPUP | WS_VISIBLE, 0, 0, 900, 400, nullptr, nullptr);
    }
    // The fixture destroys its page in its own destructor body, which runs before this one, so the
    // parent window outlives the page.
    ~PemraPagesOwner() {
        if (m_HelperDlg.GetSafeHwnd()) m_HelperDlg.DestroyWindow();
        pgdrive::pump();
        CWnd::DeleteTempMap();
    }
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return m_pRecord; }
    // Without a collector the caller's list is left as it was, and only the result tells.
    bool GetFRCSignalNames(std::vector<CString>& names) {
        if (!m_bCollector) return false;
        names = m_Inputs;
        return true;
    }

    CWnd m_HelperDlg;
    CSubDeviceRWConfig* m_pRecord = nullptr;
    bool m_bCollector = true;
    std::vector<CString> m_Inputs = {CString(L"Detector UV"), CString(L"Detector RI")};
};

template <template <class> class PageTemplate>
class PemraPageTest : public ::testing::Test {
protected:
    using Page = PageTemplate<PemraPagesOwner>;

    PemraPageTest() { m_Owner.m_pRecord = &m_Record; }
    ~PemraPageTest() override {
        if (m_Page && m_Page->GetSafeHwnd()) m_Page->DestroyWindow();
        m_Page.reset();
        pgdrive::pump();
    }

    // Can be called again within a test: the previous window is destroyed while its page object
    // still exists, then the object is replaced. Read-only is set before Create, so it already
    // holds while the controls are made. The method is kept between calls, so a reopened page
    // starts from what the test or the last save left there.
    bool Open(bool readOnly = false) {
        kvo::user::clearMessageBoxLog();
        if (m_Page && m_Page->GetSafeHwnd()) m_Page->DestroyWindow();
        m_Page = std::make_unique<Page>(&m_Owner, &m_Method);
        m_Page->SetReadOnly(readOnly);
        const bool made = m_Page->Create(m_Page->GetTemplateID(), &m_Owner.m_HelperDlg);
        if (made) m_Page->ShowWindow(SW_SHOW);
        pgdrive::pump();
        return made;
    }
    // UpdateData(TRUE) moves the controls' values into the method and returns FALSE when a check
    // refuses one.
    bool Save() { return m_Page->UpdateData(TRUE) == TRUE; }

    HWND Item(int id) const { return ::GetDlgItem(m_Page->GetSafeHwnd(), id); }
    std::wstring Selected(int id) const { return pgdrive::selectionText(Item(id)); }
    std::wstring Text(int id) const { return pgdrive::text(Item(id)); }
    bool Checked(int id) const { return pgdrive::checkState(Item(id)) == static_cast<UINT>(BST_CHECKED); }
    // A failed ASSERT in this helper and the next two leaves only the helper: the test is marked
    // as failed but goes on with its next line.
    void Type(int id, const wchar_t* value) { ASSERT_TRUE(pgdrive::type(Item(id), value)) << id; }
    void Choose(int id, const wchar_t* entry) { ASSERT_TRUE(pgdrive::choose(Item(id), entry)) << id; }
    void Click(int id) { ASSERT_TRUE(pgdrive::click(Item(id))) << id; }

    PemraFakeFRCRecord m_Record;
    PemraPagesOwner m_Owner;
    CPemra_FRCMethod m_Method;
    std::unique_ptr<Page> m_Page;
};

using PemraPage1Test = PemraPageTest<CPemra_FRCPage1>;
using PemraPage2Test = PemraPageTest<CPemra_FRCPage2>;
using PemraPage3Test = PemraPageTest<CPemra_FRCPage3>;
using PemraPage4Test = PemraPageTest<CPemra_FRCPage4>;

TEST_F(PemraPage1Test, RoundTripInTheUsersFlowUnitWithTheStationsSignalInputs) {
    m_Record.m_Units.m_nUnits[CUserUnits::FLOW] = CFlow::fu_ulmin;
    // The method holds ml/min whatever unit the user has: 1.25 shows as 1250 µl/min, and the 500
    // typed below is stored as 0.5.
    m_Method.m_dFlowRate = 1.25;
    m_Method.m_dDeadVolume = 0.5;
    m_Method.m_ExtSignalDataArr = {CString(L"old")};
    FCTableRow row;
    row.Name = L"peak";
    row.Index = 1;
    row.Condition = 2;
    m_Method.m_FCTable = {row};
    ASSERT_TRUE(Open());
    EXPECT_EQ(Selected(IDC_PEMRA_FLOW_BY), L"Const Flow Rate");
    EXPECT_EQ(Text(IDC_PEMRA_FLOW_RATE), L"1250");
    EXPECT_EQ(Text(IDC_PEMRA_FLOW_UNIT), L"\u00b5l/min");
    EXPECT_EQ(Text(IDC_PEMRA_DEAD_VOLUME), L"0.5");
    EXPECT_FALSE(pgdrive::isEnabled(Item(IDC_PEMRA_SIMULATE)));
    EXPECT_EQ(m_Method.m_ExtSignalDataArr, m_Owner.m_Inputs) << "the station's inputs replace the stored names";
    // The header, the stored row and the empty row.
    ASSERT_EQ(m_Page->m_Grid.GetRowCount(), 3);
    EXPECT_EQ(m_Page->m_Grid.GetItemText(1, CFCTableCtrl::SIGNAL_COLUMN), L"Detector RI");

    Choose(IDC_PEMRA_FLOW_BY, L"LC Gradient Total Flow");
    Type(IDC_PEMRA_FLOW_RATE, L"500");
    Type(IDC_PEMRA_DEAD_VOLUME, L"2.5");
    // Row 2 is the empty row, so ending an edit there with a name adds a row. The handler is
    // called directly, without opening an in-place editor.
    m_Page->m_Grid.OnEndEditCell(2, CFCTableCtrl::NAME_COLUMN, L"second");
    ASSERT_TRUE(Save());
    EXPECT_EQ(m_Method.m_nExtFlowIdx, 1);
    EXPECT_DOUBLE_EQ(m_Method.m_dFlowRate, 0.5);
    EXPECT_DOUBLE_EQ(m_Method.m_dDeadVolume, 2.5);
    ASSERT_EQ(m_Method.m_FCTable.size(), 2u);
    EXPECT_EQ(m_Method.m_FCTable[0], row);
    EXPECT_EQ(m_Method.m_FCTable[1].Name, L"second");
    // The new row copies "peak", whose stop time was left at its default, and ends ten minutes
    // later: 1 + 10 = 11.
    EXPECT_DOUBLE_EQ(m_Method.m_FCTable[1].StopTime, 11.0);
}

TEST_F(PemraPage1Test, ReadOnlyGridTakesNoEditAndMissingPartsAreReported) {
    ASSERT_TRUE(Open(true));
    // Read-only does not disable the grid's window; the grid itself refuses to edit.
    EXPECT_TRUE(pgdrive::isEnabled(Item(IDC_PEMRA_FC_TABLE)));
    EXPECT_FALSE(m_Page->m_Grid.IsEditable());
    m_Page->DestroyWindow();
    // Must exist before Open, so that the assertion raised while the page is made lands in the
    // capture.
    kvo::base::AssertCapture capture;
    m_Owner.m_pRecord = nullptr;
    // A value that would show as 7 if the page filled its controls, so the empty edit proves that
    // it did not.
    m_Method.m_dDeadVolume = 7;
    Open();
    EXPECT_EQ(Text(IDC_PEMRA_DEAD_VOLUME), L"") << "a page without its record shows nothing";
    ASSERT_GE(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"pSDRW");
    EXPECT_EQ(capture.reports()[0].source, CPemra_FRCPage1<PemraPagesOwner>::kSource);
}

TEST_F(PemraPage2Test, RoundTripAndTheTubeSummaryFollowsTheRacks) {
    // Indexes 2 and 3 are the racks of 6x6 and 4x6 tubes: 36 + 24 = 60.
    m_Method.m_nRackAIndex = 2;
    m_Method.m_nRackBIndex = 3;
    m_Method.m_nStartTube = 5;
    m_Method.m_nLastTube = 50;
    m_Method.m_nResetAt = 2;
    m_Method.m_nAfterLast = 1;
    ASSERT_TRUE(Open());
    EXPECT_EQ(Selected(IDC_PEMRA_RACK_A), L"RK21 (6x6, 21ml)");
    EXPECT_EQ(Selected(IDC_PEMRA_RACK_B), L"RK40 (4x6, 40ml)");
    EXPECT_EQ(Text(IDC_PEMRA_MAX_TUBES), L"Max. Tubes 60");
    EXPECT_EQ(Text(IDC_PEMRA_MAX_VOLUME), L"Max. Volume 21 ml");
    EXPECT_EQ(Text(IDC_PEMRA_START_TUBE), L"5");
    EXPECT_TRUE(Checked(IDC_PEMRA_RESET_AT_OPEN));
    EXPECT_TRUE(Checked(IDC_PEMRA_AFTER_LAST_SHUTDOWN));

    // One past the 60 tubes, so the save is refused and the method keeps its 50.
    Type(IDC_PEMRA_LAST_TUBE, L"61");
    EXPECT_FALSE(Save()) << "60 tubes in both racks";
    EXPECT_EQ(m_Method.m_nLastTube, 50);
    Choose(IDC_PEMRA_RACK_A, L"---- (0x0, 0ml)");
    Choose(IDC_PEMRA_RACK_B, L"---- (0x0, 0ml)");
    // The summary follows the selection at once, with no save in between.
    EXPECT_EQ(Text(IDC_PEMRA_MAX_TUBES), L"Max. Tubes 0");
    Choose(IDC_PEMRA_RACK_A, L"RK8 (6x8, 8ml)");
    Type(IDC_PEMRA_START_TUBE, L"2");
    // The one rack left has 6x8 = 48 tubes, so 48 is the highest last tube it can take.
    Type(IDC_PEMRA_LAST_TUBE, L"48");
    Click(IDC_PEMRA_RESET_AT);
    Click(IDC_PEMRA_AFTER_LAST);
    ASSERT_TRUE(Save());
    EXPECT_EQ(m_Method.m_nRackAIndex, 1);
    EXPECT_EQ(m_Method.m_nRackBIndex, 0);
    EXPECT_EQ(m_Method.m_nStartTube, 2);
    EXPECT_EQ(m_Method.m_nLastTube, 48);
    EXPECT_EQ(m_Method.m_nResetAt, 0);
    EXPECT_EQ(m_Method.m_nAfterLast, 0);
}

TEST_F(PemraPage3Test, RoundTripKeepsTheBeepMasksOtherBits) {
    // 0x05 is the keyboard bit 0x01 with the warnings bit 0x04; 0x30 lies outside the four panel
    // bits and has no check box here.
    m_Method.m_nBeepMask = 0x30 | 0x05;
    m_Method.m_nBrightness = 6;
    m_Method.m_nLeakMode = 2;
    m_Method.m_nKeyLock = 1;
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Checked(IDC_PEMRA_BEEP_KEYBOARD));
    EXPECT_FALSE(Checked(IDC_PEMRA_BEEP_ERRORS));
    EXPECT_TRUE(Checked(IDC_PEMRA_BEEP_WARNINGS));
    EXPECT_FALSE(Checked(IDC_PEMRA_BEEP_OPERATIONS));
    // The index counts from 0 and the entries from 1, in steps of an eighth: index 6 is entry 7,
    // 7/8 = 87.5%.
    EXPECT_EQ(Selected(IDC_PEMRA_BRIGHTNESS), L"7 (87.5%)");
    EXPECT_EQ(Selected(IDC_PEMRA_LEAK_MODE), L"As error");
    EXPECT_EQ(Selected(IDC_PEMRA_KEY_LOCK), L"Allow RUN/CW");
    // The clicks turn 0x01 and 0x04 off and the errors bit 0x02 on. With the untouched 0x30 that
    // makes the 0x32 expected below.
    Click(IDC_PEMRA_BEEP_KEYBOARD);
    Click(IDC_PEMRA_BEEP_WARNINGS);
    Click(IDC_PEMRA_BEEP_ERRORS);
    Choose(IDC_PEMRA_BRIGHTNESS, L"1 (12.5%)");
    Choose(IDC_PEMRA_LEAK_MODE, L"Off");
    Choose(IDC_PEMRA_KEY_LOCK, L"Unlocked");
    ASSERT_TRUE(Save());
    EXPECT_EQ(m_Method.m_nBeepMask, 0x32);
    EXPECT_EQ(m_Method.m_nBrightness, 0);
    EXPECT_EQ(m_Method.m_nLeakMode, 0);
    EXPECT_EQ(m_Method.m_nKeyLock, 2);
}

TEST_F(PemraPage4Test, RoundTripOfTheInputAndOutputModes) {
    m_Method.m_nDIn1Cfg = 3;
    m_Method.m_nDIn2Cfg = 5;
    m_Method.m_nDOutCfg = 8;
    ASSERT_TRUE(Open());
    EXPECT_EQ(Selected(IDC_PEMRA_DIN1_MODE), L"Start/stop by level");
    EXPECT_EQ(Selected(IDC_PEMRA_DIN2_MODE), L"Start/restart by pulse");
    EXPECT_EQ(Selected(IDC_PEMRA_DOUT_MODE), L"On when DIN2 is low");
    // The test never sets the analog mode: it shows its default and must still be 0 after the
    // save, although the other three change.
    EXPECT_EQ(Selected(IDC_PEMRA_AIN_MODE), L"None");
    Choose(IDC_PEMRA_DIN1_MODE, L"C/W");
    Choose(IDC_PEMRA_DIN2_MODE, L"Off");
    Choose(IDC_PEMRA_DOUT_MODE, L"On when error");
    ASSERT_TRUE(Save());
    EXPECT_EQ(m_Method.m_nDIn1Cfg, 1);
    EXPECT_EQ(m_Method.m_nDIn2Cfg, 0);
    EXPECT_EQ(m_Method.m_nDOutCfg, 3);
    EXPECT_EQ(m_Method.m_nAInCfg, 0);
}

}  // namespace
