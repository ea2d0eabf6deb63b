// The Gantu hardware configuration dialog, made by the module's factory and
// run modally as the station runs it: the lines it shows of its copy of the
// device's read-only configuration, in and out of demo mode.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "GantuROConfigDlg.h"
#include "gantu_config.h"
#include "gantu_device_module.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace {

namespace drive = kvo::user::drive;

// RunHardwareDialog reads these controls. The first test compares whole maps, so an id added here
// also needs an entry in that test's expected map.
constexpr int kGantuValueFields[] = {IDC_GANTU_HW_CONNECTION, IDC_GANTU_HW_MODEL,        IDC_GANTU_HW_FIRMWARE,
                                     IDC_GANTU_HW_SERIAL,     IDC_GANTU_HW_MAX_FLOW,     IDC_GANTU_HW_MAX_PRESSURE,
                                     IDC_GANTU_HW_MAX_VALVES, IDC_GANTU_HW_USER_SPEC,    IDC_GANTU_HW_SOLVENTS};

class GantuROConfigDlgTest : public ::testing::Test {
protected:
    GantuROConfigDlgTest() : m_Scope(m_Module.State()) {}

    // DoModal blocks until the dialog ends, so the reading is scripted beforehand: the callback
    // copies each field's text into the map, then clicks Cancel, which ends the modal run with
    // IDCANCEL.
    std::map<int, std::wstring> RunHardwareDialog() {
        std::unique_ptr<CROConfigDlg> made(m_Module.Factory().CreateROConfigDlg(m_Module.Device(), nullptr));
        auto* dialog = dynamic_cast<CGantuROConfigDlg*>(made.get());
        EXPECT_NE(dialog, nullptr);
        // EXPECT_NE lets the function run on after a failure, and ASSERT_NE cannot be used where a
        // value is returned, so this return keeps the null pointer from being used.
        if (!dialog) return {};
        dialog->SetConnectionText(L"TCP 127.0.6.178:10001");
        std::map<int, std::wstring> shown;
        drive::Script script;
        script.dialog([&](HWND hwnd) {
            for (int id : kGantuValueFields) shown[id] = drive::text(::GetDlgItem(hwnd, id));
            drive::click(::GetDlgItem(hwnd, IDCANCEL));
        });
        EXPECT_EQ(dialog->DoModal(), IDCANCEL);
        EXPECT_TRUE(script.finished());
        return shown;
    }

    gantu_device_test::GantuDeviceModule m_Module;
    // Declared after m_Module because it is built from that module's state. Members are destroyed
    // in reverse order, so the MFC state is switched back before the module goes.
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(GantuROConfigDlgTest, ShowsThePumpFromTheDevicesConfiguration) {
    CGantuROConfig* ro = m_Module.RO();
    ro->SetDevName(L"GANTU P-2");
    ro->SetSerialNumber(L"SN77");
    ro->SetFW(L"5.64");
    ro->SetUSpec(L"bench 2");
    ro->m_Limits.MaxFlow = 12.5;
    ro->m_Limits.MaxValves = 6;
    // Solvent indices start at 0, so index 1 is B and 250.0 appears as "B 250.000 ml".
    ro->SetSolventVolume(1, 250.0);
    const std::map<int, std::wstring> want = {
        {IDC_GANTU_HW_CONNECTION, L"TCP 127.0.6.178:10001"},
        {IDC_GANTU_HW_MODEL, L"GANTU P-2"},
        {IDC_GANTU_HW_FIRMWARE, L"5.64"},
        {IDC_GANTU_HW_SERIAL, L"SN77"},
        {IDC_GANTU_HW_MAX_FLOW, L"12.5 ml/min"},
        {IDC_GANTU_HW_MAX_PRESSURE, L"40 MPa"},
        {IDC_GANTU_HW_MAX_VALVES, L"6"},
        {IDC_GANTU_HW_USER_SPEC, L"bench 2"},
        {IDC_GANTU_HW_SOLVENTS, L"A 0.000 ml\nB 250.000 ml\nC 0.000 ml\nD 0.000 ml"},
    };
    EXPECT_EQ(RunHardwareDialog(), want);
}

TEST_F(GantuROConfigDlgTest, DemoModeNamesTheDemoPump) {
    m_Module.SetDemo(true);
    // A device name is set so that the test shows the demo name taking its place.
    m_Module.RO()->SetDevName(L"GANTU P-2");
    EXPECT_EQ(RunHardwareDialog().at(IDC_GANTU_HW_MODEL), L"Gantu Demo");
}

}  // namespace
