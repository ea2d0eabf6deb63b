// The UlmarDAD hardware configuration dialog: the lines it shows of its copy
// of the read-only configuration - the machine type by the model table (the
// Sendo word, the Qor device type), the line with the rate the detector
// answered at, the display's firmware and the lamp hours only when known -
// and the demo detector.
#include <map>
#include <string>

#include "UlmarDADROConfig.h"
#include "UlmarDADROConfigDlg.h"
#include "kvo/base/help.h"
#include "ulmardad_setup_fixture.h"

namespace ulmardad_setup_test {
namespace {

class UlmarDADHardwareDlgTest : public UlmarDADSetupTest {
protected:
    // The lines shown by the dialog over `config`, and whether OK is shown.
    std::map<int, std::wstring> RunHardware(const CUlmarDADROConfig& config, bool* okShown) {
        // No device and no parent are passed; the dialog shows its own configuration object, which
        // the test overwrites through the pointer before the window is created.
        CUlmarDADROConfigDlg dialog(nullptr, nullptr);
        EXPECT_NE(dialog.GetUlmarDADROConfig(), nullptr);
        // ASSERT macros cannot be used in a function that returns a value, so the check above only
        // records the failure and this line prevents the null dereference.
        if (!dialog.GetUlmarDADROConfig()) return {};
        *dialog.GetUlmarDADROConfig() = config;
        // The port name is not part of the configuration. The dialog joins it with the configured
        // rate, as in "COM7  (19200bd)".
        dialog.SetConnectionText(L"COM7");
        std::map<int, std::wstring> shown;
        drive::Script script;
        // DoModal does not return until the dialog closes, so the controls must be read from
        // within the script, while they exist, and the script must close the dialog itself. The
        // captured locals outlive the call.
        script.dialog([&](HWND hwnd) {
            for (int id : {IDC_ULMARDAD_HW_TYPE, IDC_ULMARDAD_HW_CONNECTION, IDC_ULMARDAD_HW_FIRMWARE,
                           IDC_ULMARDAD_HW_SERIAL, IDC_ULMARDAD_HW_LAMP_TIME})
                shown[id] = drive::text(::GetDlgItem(hwnd, id));
            *okShown = drive::isVisible(::GetDlgItem(hwnd, IDOK));
            drive::click(::GetDlgItem(hwnd, IDCANCEL));
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        // Without this a dialog that never opened would only show up as an empty map.
        EXPECT_TRUE(script.finished());
        return shown;
    }
};

TEST_F(UlmarDADHardwareDlgTest, ShowsWhatTheDetectorReported) {
    CUlmarDADROConfig config;
    config.SetDefault();
    config.m_nMachineType = 5;
    config.m_strSerialNumber = L"1234";
    config.m_strSoftwareVer = L"1.15";
    config.m_strDisplayFirmware = L"1.23";
    config.m_strLampHours = L"12.34";
    config.m_nBaudRate = 19200;
    // Starts as the opposite of the expected result, so that the script must really have written
    // it.
    bool okShown = true;
    const std::map<int, std::wstring> want = {
        {IDC_ULMARDAD_HW_TYPE, L"UlmarDAD800 2ch (Model F)"},
        {IDC_ULMARDAD_HW_CONNECTION, L"COM7  (19200bd)"},
        {IDC_ULMARDAD_HW_FIRMWARE, L"1.15 (display 1.23)"},
        {IDC_ULMARDAD_HW_SERIAL, L"1234"},
        {IDC_ULMARDAD_HW_LAMP_TIME, L"12.34 h"},
    };
    EXPECT_EQ(RunHardware(config, &okShown), want);
    EXPECT_FALSE(okShown) << "outside demo mode only a closing button";
}

TEST_F(UlmarDADHardwareDlgTest, TypeFirmwareAndLampFollowWhatIsKnown) {
    // The rows go straight to the function that makes the texts, with no window. Model 4 is Model
    // E, and the Sendo flag changes only the front of its name; for the Qor row the name starts
    // with the device type instead of a model table entry. An empty lamp time leaves the line
    // empty, while "0.00" is a known value and is shown as "0.00 h".
    const struct {
        const char* name;
        long model;
        bool sendo;
        const wchar_t* deviceType;
        const wchar_t* display;
        const wchar_t* lamp;
        const wchar_t* type;
        const wchar_t* firmware;
        const wchar_t* lampShown;
    } cases[] = {
        {"plain", 0, false, L"ULMARDAD", L"", L"0.00", L"UlmarDAD400 4ch (Model A)", L"1.15", L"0.00 h"},
        {"sendo", 4, true, L"ULMARDAD", L"2.01", L"", L"SendoDAD800 4ch (Model E)", L"1.15 (display 2.01)", L""},
        {"qor", 9, false, L"QOR620", L"", L"3.50", L"QOR620 2ch", L"1.15", L"3.50 h"},
    };
    for (const auto& c : cases) {
        CUlmarDADROConfig config;
        config.SetDefault();
        config.m_nMachineType = c.model;
        config.m_bSendo = c.sendo;
        config.m_strMachineName = c.deviceType;
        config.m_strDisplayFirmware = c.display;
        config.m_strLampHours = c.lamp;
        std::map<int, std::wstring> shown;
        for (const auto& [id, text] : UlmarDADHardwareTexts(config, L"COM3", false)) shown[id] = text.GetString();
        EXPECT_EQ(shown[IDC_ULMARDAD_HW_TYPE], c.type) << c.name;
        EXPECT_EQ(shown[IDC_ULMARDAD_HW_FIRMWARE], c.firmware) << c.name;
        EXPECT_EQ(shown[IDC_ULMARDAD_HW_LAMP_TIME], c.lampShown) << c.name;
        // No row sets a rate, so 38400 is what SetDefault() put into the configuration.
        EXPECT_EQ(shown[IDC_ULMARDAD_HW_CONNECTION], L"COM3  (38400bd)") << c.name;
    }
}

TEST_F(UlmarDADHardwareDlgTest, DemoModeNamesTheDemoDetector) {
    // The base fixture's destructor switches demo mode off again.
    SetDemoMode(1);
    CUlmarDADROConfig config;
    config.SetDefault();
    // A real model number is set on purpose: demo mode must hide it behind the demo name, while
    // the serial number still comes from the configuration.
    config.m_nMachineType = 2;
    config.m_strSerialNumber = L"DemoSN";
    bool okShown = false;
    const std::map<int, std::wstring> shown = RunHardware(config, &okShown);
    EXPECT_EQ(shown.at(IDC_ULMARDAD_HW_TYPE), L"UlmarDAD Demo");
    EXPECT_EQ(shown.at(IDC_ULMARDAD_HW_SERIAL), L"DemoSN");
    EXPECT_TRUE(okShown);
}

TEST_F(UlmarDADHardwareDlgTest, HelpOverTheTypeAndTheConnectionExplainsThem) {
    // The label and the value beside it share one help context, so asking over either must give
    // the same text.
    const struct {
        int control;
        DWORD_PTR context;
        const wchar_t* text;
    } cases[] = {
        {IDC_ULMARDAD_HW_TYPE, IDH_ULMARDAD_HW_TYPE, L"Machine type"},
        {IDC_ULMARDAD_HW_TYPE_LABEL, IDH_ULMARDAD_HW_TYPE, L"Machine type"},
        {IDC_ULMARDAD_HW_CONNECTION, IDH_ULMARDAD_HW_CONNECTION, L"communication port settings"},
    };
    // Set up before the dialog runs, so that each request made by the script is recorded instead
    // of opening help.
    kvo::base::HelpCapture help;
    CUlmarDADROConfigDlg dialog(nullptr, nullptr);
    drive::Script script;
    script.dialog([&](HWND hwnd) {
        for (const auto& c : cases) UlmarSetupAskHelp(hwnd, c.control);
        drive::click(::GetDlgItem(hwnd, IDCANCEL));
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    const auto requests = help.requests();
    // Has to stop the test on a mismatch, since the loop below indexes the cases by request
    // number.
    ASSERT_EQ(requests.size(), std::size(cases));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].context, cases[i].context) << i;
        EXPECT_EQ(requests[i].text, cases[i].text) << i;
    }
}

}  // namespace
}  // namespace ulmardad_setup_test
