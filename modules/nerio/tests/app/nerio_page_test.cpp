// The collector's method page over a stand-in owner: the flow in the user's
// unit with its decimals, the round trip of flow and dead volume, the
// recycle colour chosen through the button's colour dialog (the swatch at
// once, the method when the page saves; Cancel changes nothing; the custom
// colours shared), the swatch's own clicks, and a read-only page whose
// swatch takes no clicks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <afxwin.h>

#include "Nerio_FRCMethod.h"
#include "Nerio_FRCPage1.h"
#include "Nerio_FRCRWConfig.h"
#include "Units.h"
#include "kvo/base/assert.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace {

namespace npdrive = kvo::user::drive;

// What the page uses of its property control.
class NerioPageOwner {
public:
    // A visible popup stands in for the property sheet, so the page can be created in a real
    // window and take clicks and typing.
    NerioPageOwner() {
        m_HelperDlg.CreateEx(0, L"STATIC", L"sheet", WS_POPUP | WS_VISIBLE, 0, 0, 600, 300, nullptr, nullptr);
    }
    // The window goes first, then the pump handles the messages left over, and only then are the
    // temporary CWnd objects dropped, since handling messages can make new ones.
    ~NerioPageOwner() {
        if (m_HelperDlg.GetSafeHwnd()) m_HelperDlg.DestroyWindow();
        npdrive::pump();
        CWnd::DeleteTempMap();
    }
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return m_pRecord; }

    CWnd m_HelperDlg;
    CSubDeviceRWConfig* m_pRecord = nullptr;
};

using NerioPage = CNerio_FRCPage1<NerioPageOwner>;

// Opens the page over a record and a method that the tests fill in beforehand; the owner only
// points at the record, and one test sets that pointer to null. m_Page is declared last, so it is
// destroyed before the method and the owner whose addresses it was given.
class NerioPageTest : public ::testing::Test {
protected:
    NerioPageTest() {
        m_Owner.m_pRecord = &m_Record;
        m_Method.SetDefault();
    }
    ~NerioPageTest() override { Close(); }

    // Works with no page too, as Open calls it first. The window is destroyed while its C++ object
    // still lives, because MFC sends the closing messages through that object.
    void Close() {
        if (m_Page && m_Page->GetSafeHwnd()) m_Page->DestroyWindow();
        m_Page.reset();
        npdrive::pump();
    }
    bool Open(bool readOnly = false) {
        Close();
        kvo::user::clearMessageBoxLog();
        m_Page = std::make_unique<NerioPage>(&m_Owner, &m_Method);
        m_Page->SetReadOnly(readOnly);
        const bool made = m_Page->Create(m_Page->GetTemplateID(), &m_Owner.m_HelperDlg);
        if (made) m_Page->ShowWindow(SW_SHOW);
        npdrive::pump();
        return made;
    }
    // UpdateData(TRUE) runs the page's data exchange from the controls and gives FALSE when a
    // value fails its check, so a refused entry fails the test.
    bool Save() { return m_Page->UpdateData(TRUE) == TRUE; }
    void SetFlowUnit(long unit) { m_Record.m_Units.m_nUnits[CUserUnits::FLOW] = unit; }
    HWND Item(int id) const { return ::GetDlgItem(m_Page->GetSafeHwnd(), id); }
    std::wstring Text(int id) const { return npdrive::text(Item(id)); }

    // The colour dialog's script: what it showed, then `red, green, blue`
    // typed and OK (or Cancel without typing).
    struct ColorDialogSeen {
        std::wstring shown;
        bool opened = false;
    };
    // Must be called before the click that opens the dialog, because a modal dialog keeps that
    // click from returning until it closes. Each edit is read before it is typed into, so `shown`
    // gets the opening colour even when a new one is entered. `seen` is held by reference and must
    // outlive the dialog.
    static void ScriptColorDialog(npdrive::Script& script, ColorDialogSeen& seen, bool ok, int red = 0, int green = 0,
                                  int blue = 0) {
        script.dialog([&seen, ok, red, green, blue](HWND h) {
            seen.opened = true;
            const int ids[3] = {CColorDialog::kRedEdit, CColorDialog::kGreenEdit, CColorDialog::kBlueEdit};
            const int values[3] = {red, green, blue};
            for (int i = 0; i < 3; ++i) {
                seen.shown += (i ? L"," : L"") + npdrive::text(npdrive::findById(h, ids[i]));
                if (ok) npdrive::type(npdrive::findById(h, ids[i]), std::to_wstring(values[i]));
            }
            npdrive::click(npdrive::findById(h, ok ? IDOK : IDCANCEL));
        });
    }

    CNerio_FRCRWConfig m_Record;
    NerioPageOwner m_Owner;
    CNerio_FRCMethod m_Method;
    std::unique_ptr<NerioPage> m_Page;
};

// 10.123456 ml/min is 10123.456 ul/min, shown without decimals, and 0.010123456 l/min, shown with
// four; ml/min has one. The dead volume of 2.25 lies exactly halfway between two one-decimal
// values and is expected to round up to 2.3, whatever the flow unit.
TEST_F(NerioPageTest, FlowIsShownInTheUsersUnitWithItsDecimals) {
    m_Method.m_dFlowRate = 10.123456;
    m_Method.m_dDeadVolume = 2.25;
    const struct {
        long unit;
        const wchar_t* flow;
    } cases[] = {
        {CFlow::fu_ulmin, L"10123"},
        {CFlow::fu_mlmin, L"10.1"},
        {CFlow::fu_lmin, L"0.0101"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        SetFlowUnit(c.unit);
        ASSERT_TRUE(Open());
        EXPECT_EQ(Text(IDC_NERIO_FLOW_RATE), c.flow);
        EXPECT_EQ(Text(IDC_NERIO_FLOW_UNIT), FlowUnitText(c.unit).GetString());
        EXPECT_EQ(Text(IDC_NERIO_DEAD_VOLUME), L"2.3");
    }
}

TEST_F(NerioPageTest, EditedValuesReachTheMethodInMillilitresPerMinute) {
    SetFlowUnit(CFlow::fu_lmin);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(npdrive::type(Item(IDC_NERIO_FLOW_RATE), L"0.025"));
    ASSERT_TRUE(npdrive::type(Item(IDC_NERIO_DEAD_VOLUME), L"12.5"));
    ASSERT_TRUE(Save());
    // 0.025 l/min times 1000 is 25 ml/min; the tolerance allows for rounding in that conversion,
    // while the dead volume needs none and must match exactly.
    EXPECT_NEAR(m_Method.m_dFlowRate, 25.0, 1e-9);
    EXPECT_DOUBLE_EQ(m_Method.m_dDeadVolume, 12.5);
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
}

TEST_F(NerioPageTest, ColorButtonUpdatesTheSwatchAtOnceAndTheMethodOnSave) {
    ASSERT_TRUE(Open());
    const long before = m_Method.m_nRecycleColor;
    ASSERT_EQ(m_Page->m_ColorStatic.GetColor(), static_cast<COLORREF>(before));
    {
        npdrive::Script script;
        ColorDialogSeen seen;
        ScriptColorDialog(script, seen, false);
        ASSERT_TRUE(npdrive::click(Item(IDC_NERIO_COLOR_BUTTON)));
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(seen.shown, L"250,128,128") << "the dialog opens at the swatch's colour";
        EXPECT_EQ(m_Page->m_ColorStatic.GetColor(), static_cast<COLORREF>(before)) << "Cancel changes nothing";
    }
    npdrive::Script script;
    ColorDialogSeen seen;
    ScriptColorDialog(script, seen, true, 10, 200, 30);
    ASSERT_TRUE(npdrive::click(Item(IDC_NERIO_COLOR_BUTTON)));
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(m_Page->m_ColorStatic.GetColor(), RGB(10, 200, 30));
    EXPECT_EQ(m_Method.m_nRecycleColor, before) << "the method waits for the page's save";
    ASSERT_TRUE(Save());
    // RGB puts red in the low byte, so the stored long is 10 + 200 * 256 + 30 * 65536 = 2017290.
    EXPECT_EQ(m_Method.m_nRecycleColor, static_cast<long>(RGB(10, 200, 30)));
}

TEST_F(NerioPageTest, SwatchOpensItsDialogOnDoubleAndRightClickWithTheSharedCustomColors) {
    ASSERT_TRUE(Open());
    const COLORREF* custom = CColorStatic::GetCustomColors();
    EXPECT_EQ(custom[0], RGB(250, 128, 128));
    EXPECT_EQ(custom[1], RGB(128, 250, 128));
    EXPECT_EQ(custom[2], RGB(128, 128, 250));
    EXPECT_EQ(custom[3], RGB(255, 255, 255));
    EXPECT_EQ(custom[4], RGB(0, 0, 0));
    EXPECT_EQ(custom[15], RGB(0, 0, 0));
    HWND swatch = Item(IDC_NERIO_COLOR_SWATCH);
    // A sent message reaches even a disabled window, so the clicks below would not show that a
    // user could make them; this check does.
    ASSERT_TRUE(::IsWindowEnabled(swatch));
    const struct {
        UINT message;
        int red;
    } clicks[] = {{WM_LBUTTONDBLCLK, 1}, {WM_RBUTTONDOWN, 2}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.message);
        npdrive::Script script;
        ColorDialogSeen seen;
        ScriptColorDialog(script, seen, true, click.red, 0, 0);
        ::SendMessageW(swatch, click.message, 0, 0);
        npdrive::pump();
        EXPECT_TRUE(seen.opened);
        EXPECT_EQ(m_Page->m_ColorStatic.GetColor(), RGB(click.red, 0, 0));
    }
}

// The writable page is the counter-check: it shows that the disabled state comes from the flag and
// not from the template.
TEST_F(NerioPageTest, ReadOnlyPageDisablesTheSwatch) {
    for (bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly);
        ASSERT_TRUE(Open(readOnly));
        EXPECT_EQ(::IsWindowEnabled(Item(IDC_NERIO_COLOR_SWATCH)) != FALSE, !readOnly);
        EXPECT_EQ(::IsWindowEnabled(Item(IDC_NERIO_COLOR_BUTTON)) != FALSE, !readOnly);
        // The edits stay enabled but take no typing.
        const LONG style = ::GetWindowLongW(Item(IDC_NERIO_FLOW_RATE), GWL_STYLE);
        EXPECT_EQ((style & ES_READONLY) != 0, readOnly);
    }
}

TEST_F(NerioPageTest, PageWithoutTheCollectorsRecordIsReported) {
    m_Owner.m_pRecord = nullptr;
    // The capture must be in place before Open, since the report comes while the page is being
    // made. Open's result is not checked, only that the first report names the missing record.
    kvo::base::AssertCapture asserts;
    Open();
    ASSERT_FALSE(asserts.reports().empty());
    EXPECT_EQ(asserts.reports().front().expression, L"pSDRW");
}

}  // namespace
