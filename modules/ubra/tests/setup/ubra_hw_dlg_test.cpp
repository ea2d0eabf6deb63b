// The Ubra hardware configuration dialog: the lines it shows of its copy of
// the device's read-only configuration (the machine by its model index, the
// counters in their formats), the demo pump, and the help on the machine
// type and the connection.
#include <map>

#include "UbraROConfigDlg.h"
#include "ubra_setup_fixture.h"

namespace ubra_setup_test {
namespace {

constexpr int kUbraHardwareFields[] = {IDC_UBRA_HW_MODEL,       IDC_UBRA_HW_CONNECTION,  IDC_UBRA_HW_FIRMWARE,
                                       IDC_UBRA_HW_SERIAL,      IDC_UBRA_HW_TOTAL_HOURS, IDC_UBRA_HW_MOTOR_HOURS,
                                       IDC_UBRA_HW_REVOLUTIONS};

class UbraHardwareDlgTest : public UbraSetupTest {
protected:
    // The lines shown for a copy of `config`.
    std::map<int, std::wstring> RunHardwareDialog(const CUbraROConfig& config) {
        CUbraROConfigDlg dialog(Device(), nullptr);
        EXPECT_NE(dialog.GetUbraROConfig(), nullptr);
        if (!dialog.GetUbraROConfig()) return {};
        *dialog.GetUbraROConfig() = config;
        dialog.SetConnectionText(L"COM3  (19200bd)");
        std::map<int, std::wstring> shown;
        drive::Script script;
        script.dialog([&](HWND hwnd) {
            EXPECT_EQ(drive::text(hwnd), L"Hardware Configuration");
            for (int id : kUbraHardwareFields) shown[id] = drive::text(::GetDlgItem(hwnd, id));
            m_Help[IDC_UBRA_HW_MODEL] = UbraHelpOver(hwnd, IDC_UBRA_HW_MODEL);
            m_Help[IDC_UBRA_HW_CONNECTION] = UbraHelpOver(hwnd, IDC_UBRA_HW_CONNECTION);
            drive::click(::GetDlgItem(hwnd, IDCANCEL));
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_TRUE(script.finished());
        return shown;
    }

    // The help each line's control gave at the last run.
    std::map<int, std::pair<DWORD_PTR, std::wstring>> m_Help;
};

TEST_F(UbraHardwareDlgTest, ShowsWhatThePumpReported) {
    CUbraROConfig config;
    config.SetModelText(L"UBRAS100");
    config.SetFW(L"2.05");
    config.SetSerialNumber(L"4711");
    config.m_dTotalHours = 1234.5;
    config.m_dMotorHours = 0.004;
    // Above the largest signed count: shown unsigned.
    config.m_nTotalRevolutions = 4000000000u;
    const auto shown = RunHardwareDialog(config);
    const std::map<int, std::wstring> expected{
        {IDC_UBRA_HW_MODEL, L"Ubra S 100"},         {IDC_UBRA_HW_CONNECTION, L"COM3  (19200bd)"},
        {IDC_UBRA_HW_FIRMWARE, L"2.05"},            {IDC_UBRA_HW_SERIAL, L"4711"},
        {IDC_UBRA_HW_TOTAL_HOURS, L"1234.50"},      {IDC_UBRA_HW_MOTOR_HOURS, L"0.00"},
        {IDC_UBRA_HW_REVOLUTIONS, L"4000000000"},
    };
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(m_Help[IDC_UBRA_HW_MODEL], (std::pair<DWORD_PTR, std::wstring>{1160, L"Machine type"}));
    EXPECT_EQ(m_Help[IDC_UBRA_HW_CONNECTION],
              (std::pair<DWORD_PTR, std::wstring>{1162, L"communication port settings"}));
}

TEST_F(UbraHardwareDlgTest, TheMachineIsNamedByItsModelOrIsTheDemoPump) {
    const struct {
        const char* name;
        const wchar_t* modelText;
        bool demo;
        const wchar_t* machine;
    } cases[] = {
        {"default head", L"UBRAS050", false, L"Ubra S 50"},
        {"10 ml/min head", L"UBRAS010", false, L"Ubra S 10"},
        {"model not in the table", L"UBRAS999", false, L"Ubra Unknown"},
        {"demo", L"UBRAS100", true, L"Ubra Demo"},
    };
    for (const auto& c : cases) {
        SetDemoMode(c.demo ? 1 : 0);
        CUbraROConfig config;
        config.SetModelText(c.modelText);
        EXPECT_EQ(RunHardwareDialog(config)[IDC_UBRA_HW_MODEL], c.machine) << c.name;
    }
}

}  // namespace
}  // namespace ubra_setup_test
