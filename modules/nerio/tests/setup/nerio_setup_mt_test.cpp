// The Nerio configuration dialogs with virtual input boxes attached (each
// open box handle runs the platform's reader thread): the box list and when
// OK is possible, AutoDetect, Test finding and not finding a box, OK's value
// checks each refusing its bad value, the collector types the LC model
// allows, Cancel putting the configuration back; and the hardware
// information with and without demo mode.
#include <map>

#include "NerioROConfig.h"
#include "NerioROConfigDlg.h"
#include "Nerio_FRCRWConfig.h"
#include "hid_setup_script.h"
#include "kvo/base/help.h"
#include "nerio_setup_fixture.h"

namespace nerio_setup_test {
namespace {

// Runs the setup and hardware dialogs and checks them from two sides: inside the script while the
// dialog is open, and on the configuration once DoModal has returned. Boxes, demo mode and
// configuration are set before the dialog opens, because its first display depends on them. Setup
// tests that expect Cancel to restore the configuration compare it with a copy taken beforehand.
// Tests that loop over cases share one fixture, so they reset by hand whatever an earlier case may
// have left behind.
constexpr wchar_t kStatusStart[] = L"Press Test to check if unit is connected";

// The second box is the configured one, so a dialog that just selected the first entry would fail.
// Likewise only the middle filter differs from the others, which shows that each row reads its own
// value.
TEST_F(NerioSetupTest, ShowsTheConfigurationAndListsTheAttachedBoxes) {
    Plug({L"SN-A"});
    Plug({L"SN-B"});
    RW().m_PipeConfig.serialno = L"SN-B";
    RW().m_Nerio_FRCConfig[0].m_strName = L"Collector";
    RW().m_dInputFilter[1] = 25.0;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        EXPECT_EQ(drive::text(dialog), L"Device Setup");
        // The number in an entry counts from 0 in the order of plugging, and the serial number
        // stands in brackets.
        EXPECT_EQ(Entries(dialog, IDC_NERIO_RW_PORT), (std::vector<std::wstring>{L"RILOHID:0 (SN-A)", L"RILOHID:1 (SN-B)"}));
        EXPECT_EQ(drive::selectionText(::GetDlgItem(dialog, IDC_NERIO_RW_PORT)), L"RILOHID:1 (SN-B)");
        EXPECT_TRUE(Enabled(dialog, IDOK)) << "the configured box is attached";
        EXPECT_EQ(Item(dialog, IDC_NERIO_RW_STATUS), kStatusStart);
        EXPECT_EQ(Item(dialog, IDC_NERIO_RW_NAME), L"Collector");
        const wchar_t* names[] = {L"Start Input", L"Recycle Input", L"Collect Input"};
        const wchar_t* filters[] = {L"40", L"25", L"40"};
        // The name and filter controls of the three inputs have consecutive ids, so the first id
        // plus i reaches row i.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Item(dialog, IDC_NERIO_RW_INPUT_NAME + i), names[i]) << i;
            EXPECT_EQ(Item(dialog, IDC_NERIO_RW_FILTER_TIME + i), filters[i]) << i;
        }
        EXPECT_EQ(Item(dialog, IDC_NERIO_RW_UP_THRESHOLD), L"800");
        EXPECT_EQ(Item(dialog, IDC_NERIO_RW_DOWN_THRESHOLD), L"600");
        EXPECT_EQ(Entries(dialog, IDC_NERIO_RW_LC_MODEL),
                  (std::vector<std::wstring>{L"Quarn", L"Palvo", L"Other Yuv-LC"}));
        // The test sets neither model nor type, so Palvo and Brenn here are the values a new
        // configuration starts with.
        EXPECT_EQ(drive::selectionText(::GetDlgItem(dialog, IDC_NERIO_RW_LC_MODEL)), L"Palvo");
        EXPECT_EQ(Entries(dialog, IDC_NERIO_RW_FC_TYPE), (std::vector<std::wstring>{L"Fix", L"Ostik", L"Brenn"}));
        EXPECT_EQ(drive::selectionText(::GetDlgItem(dialog, IDC_NERIO_RW_FC_TYPE)), L"Brenn");
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(script), IDCANCEL);
    EXPECT_EQ(OpenHandles(), 0u) << "listing closes the boxes again";
}

TEST_F(NerioSetupTest, OKIsPossibleForAnAttachedConfiguredBoxOrInDemoMode) {
    const struct {
        const char* name;
        bool plugged;
        const wchar_t* configured;
        bool demo;
        bool ok;
    } cases[] = {
        {"configured box attached", true, L"SN-A", false, true},
        {"another box configured", true, L"SN-X", false, false},
        {"no box attached", false, L"SN-A", false, false},
        {"no box, demo mode", false, L"SN-A", true, true},
    };
    for (const auto& c : cases) {
        // Destroying the virtual devices unplugs them, so each case starts with no box attached.
        m_Boxes.clear();
        if (c.plugged) Plug({L"SN-A"});
        SetDemoMode(c.demo ? 1 : 0);
        RW().m_PipeConfig.serialno = c.configured;
        // Emptied so that the serial number set above names the box, not an address an earlier
        // case may have left.
        RW().m_PipeConfig.m_Address = CPipeAddressInfo{};
        drive::Script script;
        script.dialog([&](HWND dialog) {
            // An attached box is not enough: with SN-A plugged and SN-X configured OK stays
            // disabled. Demo mode enables it with no box at all.
            EXPECT_EQ(Enabled(dialog, IDOK), c.ok) << c.name;
            Click(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(script), IDCANCEL) << c.name;
    }
}

// The box is plugged from inside the script, while the dialog is already open with an empty list.
// The text typed before that is only in its control, so it would be lost if AutoDetect refilled
// the dialog from the old configuration.
TEST_F(NerioSetupTest, AutoDetectListsABoxPluggedInMeanwhileAndKeepsTheEdits) {
    RW().m_PipeConfig.serialno = L"SN-L";
    drive::Script script;
    script.dialog([&](HWND dialog) {
        EXPECT_TRUE(Entries(dialog, IDC_NERIO_RW_PORT).empty());
        EXPECT_FALSE(Enabled(dialog, IDOK));
        ASSERT_TRUE(Type(dialog, IDC_NERIO_RW_INPUT_NAME, L"Injection"));
        Plug({L"SN-L"});
        Click(dialog, IDC_NERIO_RW_AUTODETECT);
        EXPECT_EQ(Entries(dialog, IDC_NERIO_RW_PORT), std::vector<std::wstring>{L"RILOHID:0 (SN-L)"});
        EXPECT_EQ(drive::selectionText(::GetDlgItem(dialog, IDC_NERIO_RW_PORT)), L"RILOHID:0 (SN-L)");
        EXPECT_TRUE(Enabled(dialog, IDOK));
        EXPECT_EQ(Item(dialog, IDC_NERIO_RW_INPUT_NAME), L"Injection") << "the edit survives the new list";
        Click(dialog, IDOK);
        // A refusal would keep the dialog open: the run then fails instead of waiting.
        if (::IsWindow(dialog)) Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(script), IDOK);
    // Shows that the edit made before AutoDetect is also what OK stores, not just what the control
    // displays.
    EXPECT_EQ(RW().m_strDigitalInput[0], CString(L"Injection"));
}

// Two other controls are edited first and left unsaved, so the test can tell a button that stores
// just the box choice from one that stores the whole dialog.
TEST_F(NerioSetupTest, TestIdentifiesTheChosenBoxAndChangesOnlyTheBoxChoice) {
    Plug({L"SN-A", L"RILOHID", 0x0102});
    Plug({L"SN-B", L"RILOHID", 0x0A05});
    RW().m_PipeConfig.serialno = L"SN-A";
    const CNerioRWConfig before = RW();
    drive::Script script;
    script.dialog([&](HWND dialog) {
        ASSERT_TRUE(Type(dialog, IDC_NERIO_RW_UP_THRESHOLD, L"900"));
        ASSERT_TRUE(Type(dialog, IDC_NERIO_RW_INPUT_NAME + 1, L"Changed"));
        // Picks the second entry, SN-B, while SN-A is still the configured box. Test has to follow
        // the list and not the stored serial number.
        ASSERT_TRUE(drive::choose(::GetDlgItem(dialog, IDC_NERIO_RW_PORT), 1));
        Click(dialog, IDC_NERIO_RW_TEST);
        // The high byte of the version comes before the dot without a leading zero and the low
        // byte after it with two digits, both in hexadecimal: 0x0A05 gives A.05.
        EXPECT_EQ(Item(dialog, IDC_NERIO_RW_STATUS), L"RILOHID, fw: A.05, sn: SN-B");
        EXPECT_EQ(RW().m_PipeConfig.serialno, CString(L"SN-B"));
        // The 900 typed above is still only in its control, so the configuration keeps its 800.
        EXPECT_DOUBLE_EQ(RW().m_dInput3UpThreshold, 800.0) << "the test takes no other control";
        EXPECT_EQ(RW().m_strDigitalInput[1], before.m_strDigitalInput[1]);
        EXPECT_EQ(OpenHandles(), 0u) << "the test leaves no box open";
        EXPECT_FALSE(m_pDevice->IsConnected());
        // A second run in the same dialog shows that the first one left nothing behind that blocks
        // another box, and that the status text is replaced.
        ASSERT_TRUE(drive::choose(::GetDlgItem(dialog, IDC_NERIO_RW_PORT), 0));
        Click(dialog, IDC_NERIO_RW_TEST);
        EXPECT_EQ(Item(dialog, IDC_NERIO_RW_STATUS), L"RILOHID, fw: 1.02, sn: SN-A");
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(script), IDCANCEL);
    EXPECT_TRUE(RW() == before) << "Cancel puts the box choice back too";
}

// Test does not fall back to another box: with SN-A attached and SN-X configured nothing is found.
// The box named OTHERBOX has the same vendor and product ids as the others, because Plug sets
// them, so it is the product name that rules it out.
TEST_F(NerioSetupTest, TestTellsWhenNoBoxAnswers) {
    const struct {
        const char* name;
        std::vector<Box> boxes;
        const wchar_t* configured;
        bool demo;
        const wchar_t* status;
    } cases[] = {
        {"no box attached", {}, L"", false, L"Device not found."},
        {"the configured box is gone", {{L"SN-A"}}, L"SN-X", false, L"Device not found."},
        {"another product", {{L"SN-O", L"OTHERBOX"}}, L"", false, L"Device not found."},
        {"demo mode", {}, L"", true, L"DemoSN"},
    };
    for (const auto& c : cases) {
        m_Boxes.clear();
        for (const auto& b : c.boxes) Plug(b);
        SetDemoMode(c.demo ? 1 : 0);
        RW().m_PipeConfig.serialno = c.configured;
        RW().m_PipeConfig.m_Address = CPipeAddressInfo{};
        drive::Script script;
        script.dialog([&](HWND dialog) {
            // Pressed without choosing an entry first, so the result rests on the configuration
            // and the attached boxes alone.
            Click(dialog, IDC_NERIO_RW_TEST);
            EXPECT_EQ(Item(dialog, IDC_NERIO_RW_STATUS), c.status) << c.name;
            Click(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(script), IDCANCEL) << c.name;
        // A failed search must close what it opened too, or the handle would stay on a box that
        // was turned down.
        EXPECT_EQ(OpenHandles(), 0u) << c.name;
        EXPECT_FALSE(m_pDevice->IsConnected()) << c.name;
    }
}

// Each bad value is refused with its message; every failed check is in the
// one message box, and the dialog stays open until Cancel.
TEST_F(NerioSetupTest, OKRefusesEachValueOutOfItsRange) {
    const wchar_t* const kFilter = L"Some Filter value is %s ms but should be between 0 and 10000 ms.";
    // Puts the value in as the text that was typed, so the expected message shows 10001 without
    // decimals.
    auto filterText = [&](const wchar_t* value) {
        CString text;
        text.Format(kFilter, value);
        return std::wstring(text.GetString());
    };
    const std::wstring up5000 = L"Up-threshold value is 5000 but should be between 0 and 4096.";
    const std::wstring down5000 = L"Down-threshold value is 5000 but should be between 0 and 4096.";
    const std::wstring order = L"Up-threshold value should be greater or equal than Down-threshold value.";
    // The unedited thresholds are 800 up and 600 down, which decides when the order line appears.
    // Up 5000 is out of range but still above 600, so it gives one line. Down 5000 is out of range
    // and also above 800, so it gives two. Up 500 is in range but below 600, so only the order
    // line is left. With 5000 and 6000 together all three threshold lines appear.
    const struct {
        const char* name;
        kvo::test::TypedValues typed;
        // The expected messages in the order of the checks: filter times by input, up threshold,
        // down threshold, then the order of the two.
        std::vector<std::wstring> lines;
    } cases[] = {
        {"filter time 1", {{IDC_NERIO_RW_FILTER_TIME, L"10001"}}, {filterText(L"10001")}},
        {"filter time 3", {{IDC_NERIO_RW_FILTER_TIME + 2, L"20000"}}, {filterText(L"20000")}},
        {"up threshold", {{IDC_NERIO_RW_UP_THRESHOLD, L"5000"}}, {up5000}},
        {"down threshold, then above up", {{IDC_NERIO_RW_DOWN_THRESHOLD, L"5000"}}, {down5000, order}},
        {"down above up", {{IDC_NERIO_RW_UP_THRESHOLD, L"500"}}, {order}},
        {"all at once",
         {{IDC_NERIO_RW_FILTER_TIME + 1, L"10001"},
          {IDC_NERIO_RW_FILTER_TIME + 2, L"12000"},
          {IDC_NERIO_RW_UP_THRESHOLD, L"5000"},
          {IDC_NERIO_RW_DOWN_THRESHOLD, L"6000"}},
         {filterText(L"10001"), filterText(L"12000"), up5000,
          L"Down-threshold value is 6000 but should be between 0 and 4096.", order}},
    };
    // OK is enabled only with the configured box attached or in demo mode. Without this box the
    // value checks would never be reached.
    Plug({L"SN-A"});
    RW().m_PipeConfig.serialno = L"SN-A";
    const CNerioRWConfig before = RW();
    for (const auto& c : cases) {
        // SetUp clears the log once per test, but each case here expects exactly one message box
        // of its own.
        kvo::user::clearMessageBoxLog();
        // Starts false, so only the helper can report that the dialog was still open after OK.
        bool stayed = false;
        drive::Script script;
        kvo::test::TypeOkThenCancel(script, c.typed, stayed);
        EXPECT_EQ(RunSetup(script), IDCANCEL) << c.name;
        EXPECT_TRUE(stayed) << c.name;
        const auto boxes = kvo::user::messageBoxLog();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        std::wstring joined;
        // The line break goes between messages only, so a single message has none and the last one
        // has none after it.
        for (const auto& line : c.lines) joined += (joined.empty() ? L"" : L"\n") + line;
        EXPECT_EQ(boxes[0].text, joined) << c.name;
        EXPECT_EQ(boxes[0].caption, L"Error") << c.name;
        // The type also carries the button bits; the mask leaves just the icon to compare.
        EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION)) << c.name;
        EXPECT_TRUE(RW() == before) << c.name << ": Cancel puts the configuration back";
    }
}

// Uses the limits themselves: 0 and 10000 ms are both accepted, while 10001 is refused in the test
// above. The thresholds are both 700 because up may equal down.
TEST_F(NerioSetupTest, OKKeepsValuesWithinTheirRanges) {
    Plug({L"SN-A"});
    RW().m_PipeConfig.serialno = L"SN-A";
    drive::Script script;
    script.dialog([&](HWND dialog) {
        ASSERT_TRUE(Type(dialog, IDC_NERIO_RW_FILTER_TIME, L"0"));
        ASSERT_TRUE(Type(dialog, IDC_NERIO_RW_FILTER_TIME + 2, L"10000"));
        ASSERT_TRUE(Type(dialog, IDC_NERIO_RW_UP_THRESHOLD, L"700"));
        ASSERT_TRUE(Type(dialog, IDC_NERIO_RW_DOWN_THRESHOLD, L"700"));
        ASSERT_TRUE(Type(dialog, IDC_NERIO_RW_NAME, L"Fractions"));
        Click(dialog, IDOK);
        // A refusal would keep the dialog open: the run then fails instead of waiting.
        if (::IsWindow(dialog)) Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(script), IDOK) << "equal thresholds are accepted";
    // The result IDOK alone would not show whether a message came up on the way.
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
    EXPECT_DOUBLE_EQ(RW().m_dInputFilter[0], 0.0);
    EXPECT_DOUBLE_EQ(RW().m_dInputFilter[2], 10000.0);
    EXPECT_DOUBLE_EQ(RW().m_dInput3UpThreshold, 700.0);
    EXPECT_DOUBLE_EQ(RW().m_dInput3DownThreshold, 700.0);
    EXPECT_EQ(RW().m_Nerio_FRCConfig[0].m_strName, CString(L"Fractions"));
    EXPECT_EQ(RW().m_PipeConfig.serialno, CString(L"SN-A"));
}

// Ostik is configured and the models are then chosen in turn within one dialog. Quarn and the
// other model cut the list to Fix, yet going back to Palvo selects Ostik again, so the forced Fix
// must not replace the type that was wanted. Palvo comes twice to check this return after each of
// the two other models.
TEST_F(NerioSetupTest, OnlyThePalvoModelOffersEveryCollectorType) {
    RW().m_nFCType = CNerioRWConfig::FC_OSTIK;
    SetDemoMode(1);  // OK without a box
    const struct {
        int model;
        std::vector<std::wstring> types;
        const wchar_t* selected;
    } cases[] = {
        {0, {L"Fix"}, L"Fix"},
        {1, {L"Fix", L"Ostik", L"Brenn"}, L"Ostik"},
        {2, {L"Fix"}, L"Fix"},
        {1, {L"Fix", L"Ostik", L"Brenn"}, L"Ostik"},
    };
    drive::Script script;
    script.dialog([&](HWND dialog) {
        for (const auto& c : cases) {
            ASSERT_TRUE(drive::choose(::GetDlgItem(dialog, IDC_NERIO_RW_LC_MODEL), c.model));
            EXPECT_EQ(Entries(dialog, IDC_NERIO_RW_FC_TYPE), c.types) << c.model;
            EXPECT_EQ(drive::selectionText(::GetDlgItem(dialog, IDC_NERIO_RW_FC_TYPE)), c.selected) << c.model;
        }
        // Leaves the dialog with a model that allows only Fix.
        ASSERT_TRUE(drive::choose(::GetDlgItem(dialog, IDC_NERIO_RW_LC_MODEL), 2));
        Click(dialog, IDOK);
        // A refusal would keep the dialog open: the run then fails instead of waiting.
        if (::IsWindow(dialog)) Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(script), IDOK);
    EXPECT_EQ(RW().m_nLCModel, CNerioRWConfig::LC_OTHER);
    // OK stores the type on display, Fix, and not the Ostik that Palvo would have brought back.
    EXPECT_EQ(RW().m_nFCType, CNerioRWConfig::FC_FIX);
}

// Choosing Quarn by hand cuts the list to Fix, but opening the dialog with Quarn stored does not.
// A stored Brenn therefore stays visible and selected until the model is changed.
TEST_F(NerioSetupTest, OpeningOffersEveryCollectorTypeWhateverTheModel) {
    RW().m_nLCModel = CNerioRWConfig::LC_QUARN;
    RW().m_nFCType = CNerioRWConfig::FC_BRENN;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        EXPECT_EQ(drive::selectionText(::GetDlgItem(dialog, IDC_NERIO_RW_LC_MODEL)), L"Quarn");
        EXPECT_EQ(Entries(dialog, IDC_NERIO_RW_FC_TYPE).size(), 3u);
        EXPECT_EQ(drive::selectionText(::GetDlgItem(dialog, IDC_NERIO_RW_FC_TYPE)), L"Brenn");
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(script), IDCANCEL);
}

TEST_F(NerioSetupTest, CancelPutsEveryEditBack) {
    Plug({L"SN-A"});
    Plug({L"SN-B"});
    RW().m_PipeConfig.serialno = L"SN-A";
    // A full copy taken before the dialog opens; RW() itself changes under the script and could
    // not serve as the reference.
    const CNerioRWConfig before = RW();
    drive::Script script;
    script.dialog([&](HWND dialog) {
        ASSERT_TRUE(Type(dialog, IDC_NERIO_RW_NAME, L"Other"));
        ASSERT_TRUE(Type(dialog, IDC_NERIO_RW_INPUT_NAME + 2, L"Other input"));
        ASSERT_TRUE(Type(dialog, IDC_NERIO_RW_FILTER_TIME + 1, L"80"));
        ASSERT_TRUE(drive::choose(::GetDlgItem(dialog, IDC_NERIO_RW_PORT), 1));
        ASSERT_TRUE(drive::choose(::GetDlgItem(dialog, IDC_NERIO_RW_LC_MODEL), 0));
        // AutoDetect stores the edits into the device's configuration.
        Click(dialog, IDC_NERIO_RW_AUTODETECT);
        // Proves that the edits really reached the configuration before Cancel. Cancel then has to
        // restore the old values; merely not storing the controls would not be enough.
        EXPECT_EQ(RW().m_strDigitalInput[2], CString(L"Other input"));
        EXPECT_EQ(RW().m_PipeConfig.serialno, CString(L"SN-B"));
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(script), IDCANCEL);
    EXPECT_TRUE(RW() == before);
    // Checked by itself, so the box choice is covered whatever the comparison above takes in.
    EXPECT_EQ(RW().m_PipeConfig.serialno, CString(L"SN-A"));
}

TEST_F(NerioSetupTest, HelpOverThePortExplainsIt) {
    // Has to exist before the dialog asks for help, since it collects the requests that the test
    // reads afterwards.
    kvo::base::HelpCapture help;
    SetDemoMode(1);
    drive::Script script;
    script.dialog([&](HWND dialog) {
        AskHelp(dialog, IDC_NERIO_RW_PORT);
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(script), IDCANCEL);
    const auto requests = help.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].context, static_cast<DWORD_PTR>(IDH_NERIO_RW_PORT));
    EXPECT_EQ(requests[0].text, L"TODO: Add tooltip ! HIDC_PORT");
}

// ---- hardware information ---------------------------------------------------------------------------

class NerioHardwareDlgTest : public NerioSetupTest {
protected:
    // Shows the dialog with a given configuration and returns the text of each control by its id.
    // The configuration is copied into the dialog's own one before DoModal, so no device is
    // needed. If the factory makes another dialog or it has no configuration, the result is an
    // empty map, which matches no expected case, and okShown is left as the caller set it.
    std::map<int, std::wstring> RunHardware(const CNerioROConfig& config, bool* okShown) {
        std::unique_ptr<CROConfigDlg> dialog(m_Factory.CreateROConfigDlg(nullptr, nullptr));
        auto* nerio = dynamic_cast<CNerioROConfigDlg*>(dialog.get());
        EXPECT_NE(nerio, nullptr);
        if (!nerio || !nerio->GetNerioROConfig()) return {};
        *nerio->GetNerioROConfig() = config;
        // The connection text is handed over separately and is not part of the configuration, so
        // it reads the same with and without demo mode.
        dialog->SetConnectionText(L"USBHID RILOHID");
        std::map<int, std::wstring> shown;
        drive::Script script;
        script.dialog([&](HWND hwnd) {
            EXPECT_EQ(drive::text(hwnd), L"Hardware Configuration");
            for (int id : {IDC_NERIO_HW_TYPE, IDC_NERIO_HW_CONNECTION, IDC_NERIO_HW_FIRMWARE, IDC_NERIO_HW_SERIAL,
                           IDC_NERIO_HW_LC_MODEL, IDC_NERIO_HW_FC_TYPE})
                shown[id] = Item(hwnd, id);
            *okShown = drive::isVisible(::GetDlgItem(hwnd, IDOK));
            // Closes by Cancel in every case, because OK is visible only in demo mode.
            Click(hwnd, IDCANCEL);
        });
        EXPECT_EQ(dialog->DoModal(), IDCANCEL);
        EXPECT_TRUE(script.finished());
        return shown;
    }
};

// Every case passes the same serial number and firmware 1.02, so the 1.00 of the demo case comes
// from demo mode and not from the configuration. The model and the collector type are still taken
// from the configuration there: 2 and 0 give Other Yuv-LC and Fix. Numbers outside the lists, 7
// and -1, are shown as they are.
TEST_F(NerioHardwareDlgTest, ShowsWhatTheBoxReportedOrTheDemoBox) {
    const struct {
        const char* name;
        bool demo;
        long lcModel, fcType;
        std::map<int, std::wstring> shown;
    } cases[] = {
        {"box",
         false,
         0,
         1,
         {{IDC_NERIO_HW_TYPE, L"RILOHID"},
          {IDC_NERIO_HW_CONNECTION, L"USBHID RILOHID"},
          {IDC_NERIO_HW_FIRMWARE, L"1.02"},
          {IDC_NERIO_HW_SERIAL, L"SN-7"},
          {IDC_NERIO_HW_LC_MODEL, L"Quarn"},
          {IDC_NERIO_HW_FC_TYPE, L"Ostik"}}},
        {"demo box",
         true,
         2,
         0,
         {{IDC_NERIO_HW_TYPE, L"RiloHID Demo"},
          {IDC_NERIO_HW_CONNECTION, L"USBHID RILOHID"},
          {IDC_NERIO_HW_FIRMWARE, L"1.00"},
          {IDC_NERIO_HW_SERIAL, L""},
          {IDC_NERIO_HW_LC_MODEL, L"Other Yuv-LC"},
          {IDC_NERIO_HW_FC_TYPE, L"Fix"}}},
        {"values the lists lack",
         false,
         7,
         -1,
         {{IDC_NERIO_HW_TYPE, L"RILOHID"},
          {IDC_NERIO_HW_CONNECTION, L"USBHID RILOHID"},
          {IDC_NERIO_HW_FIRMWARE, L"1.02"},
          {IDC_NERIO_HW_SERIAL, L"SN-7"},
          {IDC_NERIO_HW_LC_MODEL, L"7"},
          {IDC_NERIO_HW_FC_TYPE, L"-1"}}},
    };
    for (const auto& c : cases) {
        SetDemoMode(c.demo ? 1 : 0);
        CNerioROConfig config;
        config.m_strSerialNumber = L"SN-7";
        config.m_strFirmware = L"1.02";
        config.m_nLCModel = c.lcModel;
        config.m_nFCType = c.fcType;
        // Set here because RunHardware may return before it writes the value.
        bool okShown = false;
        EXPECT_EQ(RunHardware(config, &okShown), c.shown) << c.name;
        EXPECT_EQ(okShown, c.demo) << c.name << ": outside demo mode only a closing button";
    }
}

// The type's label and its value are two controls with one help topic, so F1 over either must give
// the same text.
TEST_F(NerioHardwareDlgTest, HelpOverTheTypeAndTheConnectionExplainsThem) {
    const struct {
        int control;
        DWORD_PTR context;
        const wchar_t* text;
    } cases[] = {
        {IDC_NERIO_HW_TYPE, IDH_NERIO_HW_TYPE, L"Machine type"},
        {IDC_NERIO_HW_TYPE_LABEL, IDH_NERIO_HW_TYPE, L"Machine type"},
        {IDC_NERIO_HW_CONNECTION, IDH_NERIO_HW_CONNECTION, L"communication port settings"},
    };
    kvo::base::HelpCapture help;
    CNerioROConfigDlg dialog(nullptr, nullptr);
    drive::Script script;
    script.dialog([&](HWND hwnd) {
        // All controls are asked in one run of the dialog, so the requests arrive in the order of
        // the cases and can be compared by index.
        for (const auto& c : cases) AskHelp(hwnd, c.control);
        Click(hwnd, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    const auto requests = help.requests();
    // Stops the test on a wrong count, since the loop below uses the index of a request to read
    // the cases.
    ASSERT_EQ(requests.size(), std::size(cases));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].context, cases[i].context) << i;
        EXPECT_EQ(requests[i].text, cases[i].text) << i;
    }
}

}  // namespace
}  // namespace nerio_setup_test
