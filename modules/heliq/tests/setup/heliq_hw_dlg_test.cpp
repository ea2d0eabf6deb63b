// The Heliq hardware configuration dialog, made by the module's factory and
// run modally as the station runs it: the lines it shows of its copy of the
// device's read-only configuration, the range in the user's unit, and the
// demo thermostat.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "HeliqFactory.h"
#include "HeliqROConfigDlg.h"
#include "HeliqRWConfigDlg.h"
#include "heliq_setup_ids.h"
#include "heliq_wire_peer.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace {

namespace drive = kvo::user::drive;

// The fixture fills the module's read-only configuration, has the factory make the dialog and runs
// it modally, while a script reads the fields listed here and closes it with Cancel. The resulting
// map from control id to text is compared whole, so a wrong line fails wherever it stands. A last
// test only makes the setup dialog and checks which device and configuration it holds.
constexpr int kHeliqHardwareFields[] = {IDC_HELIQ_HW_MODEL,  IDC_HELIQ_HW_CONNECTION, IDC_HELIQ_HW_FIRMWARE,
                                        IDC_HELIQ_HW_SERIAL, IDC_HELIQ_HW_RANGE,      IDC_HELIQ_HW_USER_SPEC};

class HeliqHardwareDlgTest : public ::testing::Test {
protected:
    // The range is stored in Celsius whatever the user's unit is. The device name and the model
    // are set apart and shown joined, as "HELIQ 300-QX7".
    HeliqHardwareDlgTest() : m_Scope(m_Module.State()) {
        CHeliqROConfig* ro = m_Module.RO();
        ro->SetDevName(L"HELIQ 300");
        ro->SetModel(L"QX7");
        ro->SetSerialNumber(L"HQ4711");
        ro->SetFW(L"3.15");
        ro->SetFWDate(L"2024/5/17");
        ro->SetUSpec(L"bench 4");
        ro->m_Range.MinTemp = 5.0;
        ro->m_Range.MaxTemp = 85.5;
    }

    // The lines shown, and whether OK is shown.
    std::map<int, std::wstring> RunHardwareDialog(bool* okShown = nullptr) {
        CHeliqFactory factory;
        std::unique_ptr<CROConfigDlg> made(factory.CreateROConfigDlg(m_Module.Device(), nullptr));
        // The factory hands out the base class, so the cast is what proves the module's own dialog
        // was made. The unique_ptr keeps the ownership; dialog only borrows it.
        auto* dialog = dynamic_cast<CHeliqROConfigDlg*>(made.get());
        EXPECT_NE(dialog, nullptr);
        // The expectation above does not stop the function, so a failed cast must leave here
        // before the pointer is used.
        if (!dialog) return {};
        dialog->SetConnectionText(L"TCP 127.0.8.249:10001");
        std::map<int, std::wstring> shown;
        drive::Script script;
        // Registered before DoModal, which returns only once the dialog has closed. The texts must
        // be read before the click on Cancel, while the controls still exist.
        script.dialog([&](HWND hwnd) {
            for (int id : kHeliqHardwareFields) shown[id] = drive::text(::GetDlgItem(hwnd, id));
            if (okShown) *okShown = drive::isVisible(::GetDlgItem(hwnd, IDOK));
            drive::click(::GetDlgItem(hwnd, IDCANCEL));
        });
        EXPECT_EQ(dialog->DoModal(), IDCANCEL);
        // Fails if the dialog never came up and the step above did not run; the map would then be
        // empty.
        EXPECT_TRUE(script.finished());
        return shown;
    }

    heliq_wire::HeliqWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(HeliqHardwareDlgTest, ShowsTheThermostatWithItsRangeInTheUsersUnit) {
    struct Case {
        long unit;
        const wchar_t* range;
    };
    const Case cases[] = {
        {2, L"5\u201385.5 \u00b0C"},
        {1, L"41\u2013185.9 \u00b0F"},
        {3, L"278.15\u2013358.65 K"},
    };
    for (const Case& c : cases) {
        // The limits are converted as temperatures, offset included: 85.5 * 1.8 + 32 = 185.9 and
        // 85.5 + 273.15 = 358.65.
        m_Module.RO()->m_nTUnit = c.unit;
        const std::map<int, std::wstring> want = {
            {IDC_HELIQ_HW_MODEL, L"HELIQ 300-QX7"},
            {IDC_HELIQ_HW_CONNECTION, L"TCP 127.0.8.249:10001"},
            {IDC_HELIQ_HW_FIRMWARE, L"3.15 (2024/5/17)"},
            {IDC_HELIQ_HW_SERIAL, L"HQ4711"},
            {IDC_HELIQ_HW_RANGE, c.range},
            {IDC_HELIQ_HW_USER_SPEC, L"bench 4"},
        };
        // Starts as the opposite of what is expected, so the check cannot pass unless the dialog
        // was really looked at.
        bool okShown = true;
        EXPECT_EQ(RunHardwareDialog(&okShown), want) << c.unit;
        EXPECT_FALSE(okShown) << "outside demo mode only a closing button";
    }
}

TEST_F(HeliqHardwareDlgTest, DemoModeNamesTheDemoThermostat) {
    m_Module.SetDemo(true);
    bool okShown = false;
    // Demo mode replaces the model line, but the serial number still comes from the configuration.
    const std::map<int, std::wstring> shown = RunHardwareDialog(&okShown);
    EXPECT_EQ(shown.at(IDC_HELIQ_HW_MODEL), L"Heliq Demo");
    EXPECT_EQ(shown.at(IDC_HELIQ_HW_SERIAL), L"HQ4711");
    EXPECT_TRUE(okShown);
}

TEST_F(HeliqHardwareDlgTest, FactoryMakesTheSetupDialogOverTheDevice) {
    CHeliqFactory factory;
    std::unique_ptr<CRWConfigDlg> made(factory.CreateRWConfigDlg(m_Module.Device(), nullptr));
    auto* dialog = dynamic_cast<CHeliqRWConfigDlg*>(made.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->m_pDevice, m_Module.Device());
    EXPECT_EQ(dialog->GetRWConfig(), m_Module.RW());
}

}  // namespace
