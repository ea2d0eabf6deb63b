// The Qor hardware-configuration dialog: the texts it makes of the read-only
// configuration and the connection, and its buttons in and out of demo mode,
// run modally as the station runs it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "CtrlApp.h"
#include "QorROConfig.h"
#include "QorROConfigDlg.h"
#include "kvo/mfc/module_state.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "qor_config_ids.h"
#include "qor_link_module.h"

namespace {

namespace drive = kvo::user::drive;

// Run reads exactly these controls. A test that looks up a field not listed here gets an exception
// from at(), so a new value field has to be added to this list first.
constexpr int kValueFields[] = {IDC_QOR_RO_MODEL,   IDC_QOR_RO_CONNECTION, IDC_QOR_RO_FIRMWARE,
                                IDC_QOR_RO_SERIAL,  IDC_QOR_RO_WL_RANGE,   IDC_QOR_RO_LAMPS,
                                IDC_QOR_RO_LAMP_TIMES, IDC_QOR_RO_DISPLAY, IDC_QOR_RO_ETH,
                                IDC_QOR_RO_ANALOG_OUT, IDC_QOR_RO_LEAK_SENSOR};

// The module's factory as far as the dialog needs it: the runtime asks it for
// the dialog's own copy of the read-only configuration.
class ConfigFactory : public qor_test::LinkFactory {
public:
    // The node argument is ignored, so each dialog starts from the default configuration. The
    // caller receives a new object each time, and edits made for one case cannot reach the next.
    CROConfig* CreateROConfig(CKeyNode*) override {
        auto* config = new CQorROConfig;
        config->SetDefault();
        return config;
    }
};

// The fixture sets up an application with its own module state around each test, and Run drives
// one complete modal session of the dialog inside it.
class QorROConfigDlgTest : public ::testing::Test {
protected:
    QorROConfigDlgTest() {
        // The module state is switched before the application is created, so that the application
        // belongs to m_State and not to the test program. Every function here that works with the
        // application or dialog does the same first.
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"QorConfigTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
    }
    // The application is deleted in the body, while m_State and m_Factory still exist; members are
    // destroyed only after the body has finished.
    ~QorROConfigDlgTest() override {
        AFX_MANAGE_STATE(&m_State);
        m_pApp->ExitInstance();
        delete m_pApp;
    }

    // The texts are copied out while the window is open, since its controls are gone once DoModal
    // returns.
    struct Shown {
        std::map<int, std::wstring> texts;
        bool okVisible = false;
        std::wstring cancel, caption;
    };
    // The dialog as the runtime runs it, after `edit` has changed its copy.
    Shown Run(const std::function<void(CQorROConfig&)>& edit, const wchar_t* connection, bool demo = false) {
        AFX_MANAGE_STATE(&m_State);
        // Demo mode is set before the dialog is constructed and stays on until it has closed, so
        // construction and display see the same mode.
        SetDemoMode(demo ? 1 : 0);
        CQorROConfigDlg dialog(nullptr, nullptr);
        EXPECT_NE(dialog.GetQorROConfig(), nullptr);
        // The edit has to come before DoModal, because the texts are read from the open window and
        // nothing refreshes them afterwards.
        if (edit && dialog.GetQorROConfig()) edit(*dialog.GetQorROConfig());
        dialog.SetConnectionText(connection);
        Shown shown;
        drive::Script script;
        // DoModal blocks until the dialog closes, so the script is registered beforehand and runs
        // while the dialog is open. Capturing by reference works because this function is still
        // waiting in DoModal at that time.
        script.dialog([&](HWND hwnd) {
            for (int id : kValueFields) shown.texts[id] = drive::text(::GetDlgItem(hwnd, id));
            shown.okVisible = drive::isVisible(::GetDlgItem(hwnd, IDOK));
            shown.cancel = drive::text(::GetDlgItem(hwnd, IDCANCEL));
            shown.caption = drive::text(hwnd);
            // The click ends the modal loop; without it DoModal would not return. It comes last,
            // after everything has been read.
            drive::click(::GetDlgItem(hwnd, IDCANCEL));
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        // This shows that the callback ran; otherwise the empty result would surface only later as
        // missing map entries.
        EXPECT_TRUE(script.finished());
        // The mode is not part of the dialog, so it is switched off again for the runs that
        // follow.
        SetDemoMode(0);
        return shown;
    }

    AFX_MODULE_STATE m_State{TRUE};
    ConfigFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
};

TEST_F(QorROConfigDlgTest, ShowsTheDefaults) {
    const Shown shown = Run(nullptr, L"COM3");
    EXPECT_EQ(shown.caption, L"Hardware Configuration");
    EXPECT_EQ(shown.texts.at(IDC_QOR_RO_MODEL), L"Qor18DAD800-SQX7");
    EXPECT_EQ(shown.texts.at(IDC_QOR_RO_CONNECTION), L"COM3  (460800bd)");
    EXPECT_EQ(shown.texts.at(IDC_QOR_RO_FIRMWARE), L"1.00");
    EXPECT_EQ(shown.texts.at(IDC_QOR_RO_SERIAL), L"");
    EXPECT_EQ(shown.texts.at(IDC_QOR_RO_WL_RANGE), L"200\u2013400");
    EXPECT_EQ(shown.texts.at(IDC_QOR_RO_LAMPS), L"D2");
    EXPECT_EQ(shown.texts.at(IDC_QOR_RO_LAMP_TIMES), L"0.00 h");
    for (int id : {IDC_QOR_RO_DISPLAY, IDC_QOR_RO_ETH, IDC_QOR_RO_ANALOG_OUT, IDC_QOR_RO_LEAK_SENSOR})
        EXPECT_EQ(shown.texts.at(id), L"---") << id;
    // Outside demo mode only the closing button, with the runtime's caption.
    EXPECT_FALSE(shown.okVisible);
    // The caption must be neither the plain cancel text nor empty; its exact wording is left to
    // the runtime.
    EXPECT_NE(shown.cancel, L"&Cancel");
    EXPECT_FALSE(shown.cancel.empty());
}

// Each case opens a fresh dialog on a default configuration and lists only the fields it is about;
// the other fields are not compared.
TEST_F(QorROConfigDlgTest, FieldsFollowTheReportedValues) {
    struct Case {
        const char* name;
        std::function<void(CQorROConfig&)> edit;
        const wchar_t* connection;
        std::map<int, std::wstring> expected;
    };
    const Case cases[] = {
        {"a LAN connection shows no baud rate", nullptr, L"TCP 127.0.0.41:10001",
         {{IDC_QOR_RO_CONNECTION, L"TCP 127.0.0.41:10001"}}},
        {"the rate the instrument was found at",
         [](CQorROConfig& c) { c.m_nBaudRate = 115200; }, L"COM1", {{IDC_QOR_RO_CONNECTION, L"COM1  (115200bd)"}}},
        {"the tungsten lamp from 800 nm",
         [](CQorROConfig& c) {
             // The upper limit alone decides about the second lamp: 800 shows "D2 + W", while the
             // next case with 799 shows "D2". The lower limit is changed to test the range text.
             c.m_nWLMin = 190;
             c.m_nWLMax = 800;
         },
         L"TCP x", {{IDC_QOR_RO_LAMPS, L"D2 + W"}, {IDC_QOR_RO_WL_RANGE, L"190\u2013800"}}},
        {"below 800 nm the D2 alone", [](CQorROConfig& c) { c.m_nWLMax = 799; }, L"TCP x",
         {{IDC_QOR_RO_LAMPS, L"D2"}}},
        {"the lamp hours with two decimals", [](CQorROConfig& c) { c.SetLampHours(1234.567); }, L"TCP x",
         {{IDC_QOR_RO_LAMP_TIMES, L"1234.57 h"}}},
        {"an EX model and the OEM name",
         [](CQorROConfig& c) {
             // The third name replaces the first in the model text, giving "Brand 9-SEX7 (EX)",
             // where the defaults show the first name followed by the second.
             c.SetNames(L"Qor18DAD800", L"SEX7", L"Brand 9");
             c.SetSerialNumber(L"A/17");
             c.SetFirmware(L"2.0C");
         },
         L"TCP x",
         {{IDC_QOR_RO_MODEL, L"Brand 9-SEX7 (EX)"}, {IDC_QOR_RO_SERIAL, L"A/17"}, {IDC_QOR_RO_FIRMWARE, L"2.0C"}}},
        {"each option module by its own flag",
         [](CQorROConfig& c) { c.SetOptionFlags(CQorROConfig::OPTION_DISP | CQorROConfig::OPTION_LSEN); }, L"TCP x",
         {{IDC_QOR_RO_DISPLAY, L"Connected"},
          {IDC_QOR_RO_ETH, L"---"},
          {IDC_QOR_RO_ANALOG_OUT, L"---"},
          {IDC_QOR_RO_LEAK_SENSOR, L"Connected"}}},
        {"the other two modules",
         [](CQorROConfig& c) { c.SetOptionFlags(CQorROConfig::OPTION_ETH | CQorROConfig::OPTION_AOM); }, L"TCP x",
         {{IDC_QOR_RO_DISPLAY, L"---"},
          {IDC_QOR_RO_ETH, L"Connected"},
          {IDC_QOR_RO_ANALOG_OUT, L"Connected"},
          {IDC_QOR_RO_LEAK_SENSOR, L"---"}}},
        {"the HTD option is not shown",
         [](CQorROConfig& c) { c.SetOptionFlags(CQorROConfig::OPTION_HTD); }, L"TCP x",
         {{IDC_QOR_RO_DISPLAY, L"---"},
          {IDC_QOR_RO_ETH, L"---"},
          {IDC_QOR_RO_ANALOG_OUT, L"---"},
          {IDC_QOR_RO_LEAK_SENSOR, L"---"}}},
    };
    for (const auto& c : cases) {
        // The lookup by at() is valid for every expected field because Run fills the map from the
        // whole list of value fields.
        const Shown shown = Run(c.edit, c.connection);
        for (const auto& [id, text] : c.expected) EXPECT_EQ(shown.texts.at(id), text) << c.name;
    }
}

// The names are set on purpose: the demo name must win even over an OEM name. The connection text
// is not replaced and still carries the default baud rate.
TEST_F(QorROConfigDlgTest, DemoModeShowsTheDemoInstrumentWithBothButtons) {
    const Shown shown = Run([](CQorROConfig& c) { c.SetNames(L"Qor18", L"SQX7", L"Brand 9"); }, L"COM2", true);
    EXPECT_EQ(shown.texts.at(IDC_QOR_RO_MODEL), L"Qor Demo");
    EXPECT_TRUE(shown.okVisible);
    EXPECT_EQ(shown.cancel, L"&Cancel");
    EXPECT_EQ(shown.texts.at(IDC_QOR_RO_CONNECTION), L"COM2  (460800bd)");
}

}  // namespace
