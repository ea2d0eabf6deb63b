// The Pemra hardware configuration dialog, run modally as the station runs
// it: the lines it shows of its copy of the read-only configuration, in and
// out of demo mode.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "ModuleFactory.h"
#include "PemraROConfig.h"
#include "PemraROConfigDlg.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "pemra_config.h"
#include "pemra_wire_peer.h"

namespace {

namespace drive = kvo::user::drive;

// Run reads each of these controls, and the first test compares the whole map, so a new field in
// the dialog has to be added both here and there.
constexpr int kPemraValueFields[] = {IDC_PEMRA_HW_CONNECTION, IDC_PEMRA_HW_MODEL,  IDC_PEMRA_HW_FIRMWARE,
                                     IDC_PEMRA_HW_SERIAL,     IDC_PEMRA_HW_RACK_A, IDC_PEMRA_HW_RACK_B,
                                     IDC_PEMRA_HW_TUBES,      IDC_PEMRA_HW_VOLUME, IDC_PEMRA_HW_USER_SPEC};

class PemraROConfigDlgTest : public ::testing::Test {
protected:
    // The scope makes the module's MFC state current for the whole test, so that the dialog
    // template is looked for in the module. It is built from m_Module and therefore has to be
    // declared after it.
    PemraROConfigDlgTest() : m_Scope(m_Module.State()) {}
    // Demo mode is switched off again here, so a test that fails halfway does not leave it on for
    // the next one.
    ~PemraROConfigDlgTest() override { m_Module.SetDemo(false); }

    // Gives the device the configuration, opens the dialog on a copy of it, reads the fields while
    // the window exists and closes it with Cancel. DoModal blocks, so the reading has to be
    // scripted beforehand.
    std::map<int, std::wstring> Run(const CPemraROConfig& config) {
        CDevice* device = m_Module.Device();
        // Must come before CopyDeviceROConfig, which hands the dialog its copy of the device's
        // configuration. A later change to the device would not be what the dialog shows.
        static_cast<CDataClass&>(*device->GetROConfig()) = config;
        std::unique_ptr<CROConfigDlg> made(CopyDeviceROConfig(new CPemraROConfigDlg(device, nullptr), device));
        // Throws if the dialog handed back is of another class, which fails the test at once.
        auto& dialog = dynamic_cast<CPemraROConfigDlg&>(*made);
        dialog.SetConnectionText(L"TCP 127.0.4.10:10001");
        std::map<int, std::wstring> shown;
        drive::Script script;
        // Runs inside DoModal. It captures the map by reference, which is fine because the map
        // outlives the modal loop.
        script.dialog([&](HWND hwnd) {
            for (int id : kPemraValueFields) shown[id] = drive::text(::GetDlgItem(hwnd, id));
            // Ends the modal loop. Without this click DoModal would not return and the test would
            // hang.
            drive::click(::GetDlgItem(hwnd, IDCANCEL));
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        // Fails if the scripted step did not take place, in which case the map would be empty or
        // incomplete.
        EXPECT_TRUE(script.finished());
        return shown;
    }

    pemra_wire::PemraWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(PemraROConfigDlgTest, ShowsTheCollectorAndItsRacks) {
    CPemraROConfig config;
    config.SetSerialNumber(L"SN-9");
    config.SetUSpec(L"bench 2");
    // No rack on A and type 3 on B: the tubes and the volume then come from rack B alone, 4 x 6 =
    // 24 tubes of 40 ml.
    config.SetRack(0, 0);
    config.SetRack(1, 3);
    const std::map<int, std::wstring> want = {
        {IDC_PEMRA_HW_CONNECTION, L"TCP 127.0.4.10:10001"},
        {IDC_PEMRA_HW_MODEL, L"Pemra96-QX7"},
        {IDC_PEMRA_HW_FIRMWARE, L"1.15 (1.1.2018)"},
        {IDC_PEMRA_HW_SERIAL, L"SN-9"},
        {IDC_PEMRA_HW_RACK_A, L"---- (0x0, 0ml)"},
        {IDC_PEMRA_HW_RACK_B, L"RK40 (4x6, 40ml)"},
        {IDC_PEMRA_HW_TUBES, L"24"},
        {IDC_PEMRA_HW_VOLUME, L"40.0 ml"},
        {IDC_PEMRA_HW_USER_SPEC, L"bench 2"},
    };
    EXPECT_EQ(Run(config), want);
}

TEST_F(PemraROConfigDlgTest, DemoModeNamesTheDemoCollector) {
    // Has to be set before Run, since the dialog takes its texts when it is opened.
    m_Module.SetDemo(true);
    CPemraROConfig config;
    // A model that must not appear: in demo mode the fixed demo name is shown instead.
    config.SetModel(L"ZZ1");
    config.SetRack(1, 2);
    const std::map<int, std::wstring> shown = Run(config);
    EXPECT_EQ(shown.at(IDC_PEMRA_HW_MODEL), L"Pemra Demo");
    // Rack A keeps its default type 1 with 48 tubes, and type 2 on rack B adds 36. Demo mode does
    // not change the rack figures.
    EXPECT_EQ(shown.at(IDC_PEMRA_HW_TUBES), L"84");
    EXPECT_EQ(shown.at(IDC_PEMRA_HW_VOLUME), L"8.0 ml");
}

}  // namespace
