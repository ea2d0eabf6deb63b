// The Ulvo hardware configuration dialog, run modally as the station runs
// it: the texts it shows of its copy of the read-only configuration, and its
// buttons in and out of demo mode.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "ModuleFactory.h"
#include "UlvoROConfig.h"
#include "UlvoROConfigDlg.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"
#include "ulvo_wire_peer.h"

namespace {

namespace drive = kvo::user::drive;

// Run reads these controls into a map that is compared whole, so a control added here also needs
// its entry in the expected texts.
constexpr int kUlvoValueFields[] = {IDC_ULVO_HW_MODEL,       IDC_ULVO_HW_CONNECTION, IDC_ULVO_HW_FIRMWARE,
                                    IDC_ULVO_HW_SERIAL,      IDC_ULVO_HW_WL_RANGE,   IDC_ULVO_HW_LAMPS,
                                    IDC_ULVO_HW_LAMP_TIMES,  IDC_ULVO_HW_LEAK_SENSOR, IDC_ULVO_HW_FILTERS,
                                    IDC_ULVO_HW_HEATED_CELL, IDC_ULVO_HW_USER_SPEC};

class UlvoROConfigDlgTest : public ::testing::Test {
protected:
    // The scope takes the module's state, so m_Module has to be declared first. It is then also
    // destroyed last.
    UlvoROConfigDlgTest() : m_Scope(m_Module.State()) {}
    // Demo mode is switched off here and not at the end of a test, so it also happens when a test
    // leaves early.
    ~UlvoROConfigDlgTest() override { m_Module.SetDemo(false); }

    // Holds copies of what was on screen, because the windows are gone once DoModal returns.
    struct Shown {
        std::map<int, std::wstring> texts;
        std::wstring caption;
        bool okVisible = false;
    };

    // The dialog as a factory makes it: over a copy of the device's
    // configuration, which `config` replaces first.
    Shown Run(const CUlvoROConfig& config) {
        CDevice* device = m_Module.Device();
        auto* own = dynamic_cast<CUlvoROConfig*>(device->GetROConfig());
        // The cast picks the assignment of CDataClass. The two lamp flags are then set one by one.
        static_cast<CDataClass&>(*own) = config;
        own->m_HWConfig.IsD2Lamp = config.m_HWConfig.IsD2Lamp;  // as a hardware read sets them
        own->m_HWConfig.IsWLamp = config.m_HWConfig.IsWLamp;
        // Must follow the assignments above: the dialog works on a copy, and later changes to the
        // device's configuration would not reach it.
        std::unique_ptr<CROConfigDlg> made(CopyDeviceROConfig(new CUlvoROConfigDlg(device, nullptr), device));
        auto& dialog = dynamic_cast<CUlvoROConfigDlg&>(*made);
        dialog.SetConnectionText(L"TCP 127.0.3.100:10001");
        Shown shown;
        drive::Script script;
        // Queued before DoModal, which blocks until the dialog closes. The handler reads all texts
        // first and then clicks Cancel, without which the modal loop would not end.
        script.dialog([&](HWND hwnd) {
            for (int id : kUlvoValueFields) shown.texts[id] = drive::text(::GetDlgItem(hwnd, id));
            shown.caption = drive::text(hwnd);
            shown.okVisible = drive::isVisible(::GetDlgItem(hwnd, IDOK));
            drive::click(::GetDlgItem(hwnd, IDCANCEL));
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        // Shows that the handler really ran. Otherwise the result would be empty.
        EXPECT_TRUE(script.finished());
        return shown;
    }

    ulvo_wire::UlvoWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(UlvoROConfigDlgTest, ShowsWhatTheInstrumentReported) {
    CUlvoROConfig config;
    config.SetDefault();
    config.SetSerialNumber(L"SN-7");
    config.SetUSpec(L"lab 3");
    // 7200 s is shown as 2.00 h.
    config.SetTime(0, 7200);
    // The defaults have both lamps, as the demo test shows, so this leaves D2 alone in the lamp
    // text.
    config.m_HWConfig.IsWLamp = false;
    config.m_HWConfig.IsOptFilterWhite = config.m_HWConfig.IsCellTempReg = true;
    const Shown shown = Run(config);
    EXPECT_EQ(shown.caption, L"Hardware Configuration");
    EXPECT_FALSE(shown.okVisible);
    const std::map<int, std::wstring> want = {
        {IDC_ULVO_HW_MODEL, L"Corvel-QX7"},       {IDC_ULVO_HW_CONNECTION, L"TCP 127.0.3.100:10001"},
        {IDC_ULVO_HW_FIRMWARE, L"1.17 (2016/1/1)"}, {IDC_ULVO_HW_SERIAL, L"SN-7"},
        {IDC_ULVO_HW_WL_RANGE, L"190\u2013800"},   {IDC_ULVO_HW_LAMPS, L"D2"},
        {IDC_ULVO_HW_LAMP_TIMES, L"2.00 h"},       {IDC_ULVO_HW_LEAK_SENSOR, L"Disabled"},
        {IDC_ULVO_HW_FILTERS, L"White"},           {IDC_ULVO_HW_HEATED_CELL, L"Enabled"},
        {IDC_ULVO_HW_USER_SPEC, L"lab 3"},
    };
    EXPECT_EQ(shown.texts, want);
}

TEST_F(UlvoROConfigDlgTest, DemoModeNamesTheDemoInstrument) {
    // Has to come before Run, which builds and shows the dialog.
    m_Module.SetDemo(true);
    CUlvoROConfig config;
    config.SetDefault();
    const Shown shown = Run(config);
    // OK is visible in demo mode only. In the test above, with the same defaults as a base, it is
    // hidden.
    EXPECT_TRUE(shown.okVisible);
    EXPECT_EQ(shown.texts.at(IDC_ULVO_HW_MODEL), L"Ulvo Demo");
    EXPECT_EQ(shown.texts.at(IDC_ULVO_HW_LAMPS), L"D2 + W");
}

}  // namespace
