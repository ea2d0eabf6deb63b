// The hardware-configuration dialog: the texts it makes of the read-only
// configuration and the connection, and its buttons in and out of demo mode.
#include <map>

#include "TavraDevice.h"
#include "TavraROConfig.h"
#include "TavraROConfigDlg.h"
#include "setup_fixture.h"

namespace setup_test {
namespace {

// Opens the read-only hardware-configuration dialog through the module's factory and compares the
// field texts, buttons and caption with the configuration behind them. A test changes the device's
// configuration, Run builds the dialog from it, a script collects what is on screen and closes it,
// and the test checks the collected texts. The order is fixed, because the dialog works on a copy
// taken when it is created, so a later change to the device does not reach it. The array lists the
// fields that are collected on each run.
constexpr int kValueFields[] = {IDC_TAVRA_RO_MODEL,       IDC_TAVRA_RO_CONNECTION,   IDC_TAVRA_RO_FIRMWARE,
                                IDC_TAVRA_RO_SERIAL,      IDC_TAVRA_RO_WL_RANGE,     IDC_TAVRA_RO_LAMPS,
                                IDC_TAVRA_RO_LAMP_TIMES,  IDC_TAVRA_RO_LEAK_SENSOR,  IDC_TAVRA_RO_AMBIENT_TEMP,
                                IDC_TAVRA_RO_HEATED_CELL, IDC_TAVRA_RO_USER_SPEC};

// Two hours on the D2 lamp, an hour and a half on the W lamp, which is
// fitted or not.
std::function<void(CTavraROConfig&)> LampTimes(bool secondLamp) {
    // Captures the flag by value, so the returned function stays valid after LampTimes has ended
    // and can be stored in the case table. Times are in seconds: 7200 is 2.00 h and 5400 is 1.50
    // h.
    return [secondLamp](CTavraROConfig& c) {
        c.m_Capabilities.IsSecLamp = secondLamp;
        c.SetTime(0, 7200);
        c.SetTime(1, 5400);
    };
}

class ROConfigDlgTest : public SetupDialogTest {
protected:
    // Plain copies of what was on screen. The controls no longer exist once DoModal returns, so
    // the script must collect their texts while the window is open.
    struct Shown {
        std::map<int, std::wstring> texts;
        bool okVisible = false;
        std::wstring cancel, caption;
    };
    // The dialog as the factory makes it for the device, after `edit` has
    // changed the device's configuration.
    Shown Run(const std::function<void(CTavraROConfig&)>& edit, const wchar_t* connection = nullptr,
              const wchar_t* title = nullptr) {
        // Must come before the factory call, since the dialog copies the configuration when it is
        // made. An empty function leaves the configuration as it is.
        if (edit) edit(*m_pDevice->GetROConfig());
        std::unique_ptr<CROConfigDlg> dialog(m_Factory.CreateROConfigDlg(m_pDevice, nullptr));
        // Replaces the connection text the factory derived from the device. With null that text
        // stays, as the defaults test needs for its LAN address.
        if (connection) dialog->SetConnectionText(connection);
        if (title) dialog->GetTitle() = title;
        Shown shown;
        drive::Script script;
        // Queued before DoModal, which does not return until the handler has closed the dialog.
        script.dialog([&](HWND hwnd) {
            for (int id : kValueFields) shown.texts[id] = Item(hwnd, id);
            shown.okVisible = Visible(hwnd, IDOK);
            shown.cancel = Item(hwnd, IDCANCEL);
            shown.caption = drive::text(hwnd);
            // This button is present both in and out of demo mode, where it merely carries another
            // caption, so one script serves both.
            Click(hwnd, IDCANCEL);
        });
        EXPECT_EQ(dialog->DoModal(), IDCANCEL);
        // Catches the case where the handler was not run, in which the collected texts would be
        // empty.
        EXPECT_TRUE(script.finished());
        return shown;
    }
};

TEST_F(ROConfigDlgTest, ShowsTheDefaultsOfTheDemoInstrument) {
    TAVRA_TEST_SCOPE(m_Module);
    ASSERT_NE(AddDevice(), nullptr);
    const Shown shown = Run([](CTavraROConfig& config) { config.SetDefault(); });
    EXPECT_EQ(shown.caption, L"Hardware Configuration");
    EXPECT_EQ(shown.texts.at(IDC_TAVRA_RO_MODEL), L"Velmor-QX7");
    EXPECT_EQ(shown.texts.at(IDC_TAVRA_RO_FIRMWARE), L"2.00 (17.9.2018)");
    EXPECT_EQ(shown.texts.at(IDC_TAVRA_RO_WL_RANGE), L"200\u2013800");
    EXPECT_EQ(shown.texts.at(IDC_TAVRA_RO_LAMPS), L"D2 + W");
    EXPECT_EQ(shown.texts.at(IDC_TAVRA_RO_LAMP_TIMES), L"0.00 h + 0.00 h");
    // The three optional features are off in the default configuration; the next test switches
    // them on one at a time.
    for (int id : {IDC_TAVRA_RO_LEAK_SENSOR, IDC_TAVRA_RO_AMBIENT_TEMP, IDC_TAVRA_RO_HEATED_CELL})
        EXPECT_EQ(shown.texts.at(id), L"Disabled") << id;
    // The device's LAN connection: no baud rate.
    EXPECT_EQ(shown.texts.at(IDC_TAVRA_RO_CONNECTION), L"TCP 127.0.0.37:10001");
}

TEST_F(ROConfigDlgTest, FieldsFollowTheReportedValues) {
    TAVRA_TEST_SCOPE(m_Module);
    ASSERT_NE(AddDevice(), nullptr);
    // One row is one edit and the single field it should change. The name identifies the row when
    // a check fails, and a null connection keeps the device's own text.
    struct Case {
        const char* name;
        std::function<void(CTavraROConfig&)> edit;
        const wchar_t* connection;
        int field;
        const wchar_t* text;
    };
    // The baud rate is set in both connection rows but shown for COM3 alone, so the kind of
    // connection decides, not the stored rate. In the unsigned row, 4294967295 s / 3600 gives
    // 1193046.47 h; taken as signed, the same bits would be -1 s.
    const Case cases[] = {
        {"serial line with its rate", [](CTavraROConfig& c) { c.m_nBaudRate = 115200; }, L"COM3",
         IDC_TAVRA_RO_CONNECTION, L"COM3  (115200bd)"},
        {"LAN without a rate", [](CTavraROConfig& c) { c.m_nBaudRate = 460800; }, L"TCP 10.0.0.5:10001",
         IDC_TAVRA_RO_CONNECTION, L"TCP 10.0.0.5:10001"},
        {"one lamp", LampTimes(false), nullptr, IDC_TAVRA_RO_LAMP_TIMES, L"2.00 h"},
        {"one lamp named", [](CTavraROConfig& c) { c.m_Capabilities.IsSecLamp = false; }, nullptr,
         IDC_TAVRA_RO_LAMPS, L"D2"},
        {"two lamps", LampTimes(true), nullptr, IDC_TAVRA_RO_LAMP_TIMES, L"2.00 h + 1.50 h"},
        // Seconds count as unsigned: the largest field value is no negative time.
        {"unsigned seconds", [](CTavraROConfig& c) { c.SetTime(0, 0xFFFFFFFFu); c.m_Capabilities.IsSecLamp = false; },
         nullptr, IDC_TAVRA_RO_LAMP_TIMES, L"1193046.47 h"},
        {"leak sensor", [](CTavraROConfig& c) { c.m_Capabilities.IsLeakSensor = true; }, nullptr,
         IDC_TAVRA_RO_LEAK_SENSOR, L"Enabled"},
        {"heated cell", [](CTavraROConfig& c) { c.m_Capabilities.IsCellTempReg = true; }, nullptr,
         IDC_TAVRA_RO_HEATED_CELL, L"Enabled"},
        {"ambient regulation", [](CTavraROConfig& c) { c.m_Capabilities.IsAmbientTempReg = true; }, nullptr,
         IDC_TAVRA_RO_AMBIENT_TEMP, L"Enabled"},
        {"wavelength range",
         [](CTavraROConfig& c) {
             c.m_Capabilities.WLmin_sam = 190;
             c.m_Capabilities.WLmax_sam = 900;
             c.m_Capabilities.WLmin_sam_c = 1;  // the other group is not shown
         },
         nullptr, IDC_TAVRA_RO_WL_RANGE, L"190\u2013900"},
        {"owner's text", [](CTavraROConfig& c) { c.SetUSpec(L"Bench 4"); }, nullptr, IDC_TAVRA_RO_USER_SPEC,
         L"Bench 4"},
        {"serial number", [](CTavraROConfig& c) { c.SetSerialNumber(L"SN123456"); }, nullptr, IDC_TAVRA_RO_SERIAL,
         L"SN123456"},
    };
    for (const Case& c : cases) {
        // Puts back the defaults, since all rows share one device. Otherwise an edit such as the
        // switched-off second lamp would carry over into later rows.
        m_pDevice->GetROConfig()->SetDefault();
        const Shown shown = Run(c.edit, c.connection);
        EXPECT_EQ(shown.texts.at(c.field), c.text) << c.name;
    }
}

TEST_F(ROConfigDlgTest, OnlyACloseButtonOutsideDemoMode) {
    TAVRA_TEST_SCOPE(m_Module);
    ASSERT_NE(AddDevice(), nullptr);
    CString close;
    // The expected caption is loaded from the runtime's resources, not written here, so the check
    // does not depend on the wording.
    ASSERT_TRUE(close.LoadString(8148)) << "the runtime's closing text";
    const Shown real = Run([](CTavraROConfig& config) { config.SetDefault(); });
    EXPECT_FALSE(real.okVisible);
    EXPECT_EQ(real.cancel, close.GetString());
    // Guards the comparison above: if the loaded text were the ordinary Cancel caption, that check
    // would not show a difference between the two modes.
    EXPECT_NE(real.cancel, L"&Cancel");

    // Switched between the two runs, so the second dialog is created in demo mode from the same
    // device.
    m_Module.setDemo(true);
    const Shown demo = Run({}, nullptr, L"Tavra (Demo)");
    EXPECT_EQ(demo.caption, L"Tavra (Demo)") << "the caller's caption";
    EXPECT_TRUE(demo.okVisible);
    EXPECT_EQ(demo.cancel, L"&Cancel");
    // No edit was passed, yet the model differs from the default "Velmor-QX7" the first test sees,
    // so demo mode supplies its own name.
    EXPECT_EQ(demo.texts.at(IDC_TAVRA_RO_MODEL), L"Tavra Demo");
}

// The dialog is created but not run; its configuration object is inspected directly.
TEST_F(ROConfigDlgTest, TheDialogKeepsItsOwnCopy) {
    TAVRA_TEST_SCOPE(m_Module);
    ASSERT_NE(AddDevice(), nullptr);
    m_pDevice->GetROConfig()->SetSerialNumber(L"SN-BEFORE");
    std::unique_ptr<CROConfigDlg> dialog(m_Factory.CreateROConfigDlg(m_pDevice, nullptr));
    // The member has a more general type. The cast succeeds only if the copy was made as the
    // module's own class, with its Tavra fields, and not as a bare base object.
    auto* copy = dynamic_cast<CTavraROConfig*>(dialog->m_pConfig);
    ASSERT_NE(copy, nullptr) << "the module's class";
    EXPECT_NE(copy, m_pDevice->GetROConfig());
    EXPECT_EQ(copy->GetSerialNumber(), CString(L"SN-BEFORE"));
    // Changing the device after creation separates a true copy from a different object that still
    // shares its data.
    m_pDevice->GetROConfig()->SetSerialNumber(L"SN-AFTER");
    EXPECT_EQ(copy->GetSerialNumber(), CString(L"SN-BEFORE"));
}

}  // namespace
}  // namespace setup_test
