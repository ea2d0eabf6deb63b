// The UlmarDAD setup dialog without a detector behind its port: what it
// shows of the device's configuration, the channel names the chosen model
// has, edits kept on OK and undone on Cancel, the connection test in demo
// mode, and that the test's rates reach every model.
#include <algorithm>
#include <iterator>

#include "kvo/base/help.h"
#include "ulmardad_setup_fixture.h"

namespace ulmardad_setup_test {
namespace {

// The port exists only in tests that call PresentPort(); in the others the dialog finds it absent.
constexpr long kUlmarSetupPort = 140;

class UlmarDADSetupDlgTest : public UlmarDADSetupTest {};

TEST_F(UlmarDADSetupDlgTest, ShowsTheConfigurationAndTheModelsChannels) {
    PresentPort(kUlmarSetupPort);
    // Must come before RW(), which reaches the configuration through the device made here.
    AddDevice(3, kUlmarSetupPort, 19200);
    RW().m_UlmarDAD_DetectorConfig[1].m_strName = L"Reference";
    drive::Script script;
    script.dialog([&](HWND dialog) {
        EXPECT_EQ(drive::text(dialog), L"Detector Setup");
        HWND models = ::GetDlgItem(dialog, IDC_ULMARDAD_RW_MODEL);
        // One entry for each of the models 0 to 10, in that order, so that a list index can be
        // used as the model number, as the other tests do when they choose one.
        EXPECT_EQ(::SendMessage(models, CB_GETCOUNT, 0, 0), 11);
        EXPECT_EQ(drive::selectionText(models), L"Ulmar(Sendo)DAD400 2ch (Model D)");
        EXPECT_EQ(drive::selectionText(::GetDlgItem(dialog, IDC_ULMARDAD_RW_PORT)), L"COM140");
        EXPECT_EQ(UlmarSetupItem(dialog, IDC_ULMARDAD_RW_CHANNEL_NAME + 1), L"Reference");
        EXPECT_EQ(UlmarSetupItem(dialog, IDC_ULMARDAD_RW_STATUS),
                  L"Press Test to check whether detector is connected.");
        EXPECT_TRUE(UlmarSetupEnabled(dialog, IDOK)) << "the port exists";
        // Model D has two channels.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(UlmarSetupEnabled(dialog, IDC_ULMARDAD_RW_CHANNEL_NAME + i), i < 2) << i;
        UlmarSetupClick(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(script), IDCANCEL);
}

TEST_F(UlmarDADSetupDlgTest, TheModelListNamesBothEditionsAndTheQorModels) {
    // The list cannot know the edition yet, so models such as 0 and 5 name both as "Ulmar(Sendo)",
    // unlike the hardware dialog, which shows one. The letter cannot be computed from the number
    // throughout: 5 is Model F but 6 is Model H.
    const struct {
        int model;
        const wchar_t* text;
    } cases[] = {
        {0, L"Ulmar(Sendo)DAD400 4ch (Model A)"},
        {5, L"Ulmar(Sendo)DAD800 2ch (Model F)"},
        {6, L"OrvexDAD800 4ch (Model H)"},
        {8, L"QOR 1ch"},
        {10, L"QOR 4ch"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(CUlmarDADRWConfigDlg::ModelListText(c.model).GetString()), c.text) << c.model;
}

TEST_F(UlmarDADSetupDlgTest, ChoosingAModelEnablesTheNamesOfItsChannels) {
    PresentPort(kUlmarSetupPort);
    AddDevice(0, kUlmarSetupPort, 38400);
    // Run in this order within one dialog, the channel count goes 1, 2, 4, 2, 2, 1, 4. Names thus
    // have to be disabled and enabled again, not just switched in one direction.
    const struct {
        int model;
        int channels;
    } cases[] = {{1, 1}, {3, 2}, {0, 4}, {5, 2}, {9, 2}, {8, 1}, {10, 4}};
    drive::Script script;
    script.dialog([&](HWND dialog) {
        for (const auto& c : cases) {
            ASSERT_TRUE(drive::choose(::GetDlgItem(dialog, IDC_ULMARDAD_RW_MODEL), c.model));
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(UlmarSetupEnabled(dialog, IDC_ULMARDAD_RW_CHANNEL_NAME + i), i < c.channels)
                    << "model " << c.model << " channel " << i;
        }
        UlmarSetupClick(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(script), IDCANCEL);
}

TEST_F(UlmarDADSetupDlgTest, OkKeepsTheEditsAndCancelUndoesThem) {
    PresentPort(kUlmarSetupPort);
    for (const int close : {IDOK, IDCANCEL}) {
        // A fresh device for each round, so that the Cancel round starts from model 0 and the old
        // names and not from what OK stored before it.
        AddDevice(0, kUlmarSetupPort, 38400);
        RW().m_UlmarDAD_DetectorConfig[0].m_strName = L"A254";
        RW().m_UlmarDAD_DetectorConfig[3].m_strName = L"A280";
        drive::Script script;
        script.dialog([&](HWND dialog) {
            // Model 4 has four channels like model 0, so the fourth name stays enabled and can be
            // typed into below.
            ASSERT_TRUE(drive::choose(::GetDlgItem(dialog, IDC_ULMARDAD_RW_MODEL), 4));
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_ULMARDAD_RW_CHANNEL_NAME + 0), L"Signal"));
            ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_ULMARDAD_RW_CHANNEL_NAME + 3), L"Fourth"));
            UlmarSetupClick(dialog, close);
        });
        EXPECT_EQ(RunSetup(script), close);
        const bool kept = close == IDOK;
        EXPECT_EQ(RW().m_nModel, kept ? 4 : 0) << close;
        EXPECT_EQ(std::wstring(RW().m_UlmarDAD_DetectorConfig[0].m_strName.GetString()), kept ? L"Signal" : L"A254");
        EXPECT_EQ(std::wstring(RW().m_UlmarDAD_DetectorConfig[3].m_strName.GetString()), kept ? L"Fourth" : L"A280");
        // The port and the rate were not touched in the dialog, so they must come through
        // unchanged whichever button closed it, even though OK stored another model.
        EXPECT_EQ(RW().m_SerialPipeConfig.m_nPort, kUlmarSetupPort);
        EXPECT_EQ(RW().m_SerialPipeConfig.m_nBaudRate, 38400);
    }
}

TEST_F(UlmarDADSetupDlgTest, WithoutAPortOnlyDemoModeAllowsOk) {
    for (const bool demo : {false, true}) {
        // PresentPort() is deliberately not called in either round, so demo mode is the only
        // difference between them.
        SetDemoMode(demo ? 1 : 0);
        AddDevice(0, kUlmarSetupPort, 38400);
        // Starts as the wrong answer for the round, so a script that never ran cannot pass the
        // check.
        bool okEnabled = !demo;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            okEnabled = UlmarSetupEnabled(dialog, IDOK);
            UlmarSetupClick(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(script), IDCANCEL);
        EXPECT_EQ(okEnabled, demo);
    }
}

TEST_F(UlmarDADSetupDlgTest, InDemoModeTheTestShowsTheDemoSerialAndSendsNothing) {
    SetDemoMode(1);
    AddDevice(3, kUlmarSetupPort, 19200);
    std::wstring status;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        // The status is read directly after the click and before the dialog closes, because its
        // text goes with the window.
        UlmarSetupClick(dialog, IDC_ULMARDAD_RW_TEST);
        status = UlmarSetupItem(dialog, IDC_ULMARDAD_RW_STATUS);
        UlmarSetupClick(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(script), IDCANCEL);
    EXPECT_EQ(status, L"DemoSN");
    // The configured rate is still the one given to AddDevice(), and no pipe was made: the demo
    // answer must not come from the port.
    EXPECT_EQ(RW().m_SerialPipeConfig.m_nBaudRate, 19200);
    EXPECT_EQ(m_pDevice->GetPipesCount(), 0);
}

TEST_F(UlmarDADSetupDlgTest, TheTestsRatesReachEveryModel) {
    // The connection test tries the rates in this list. A model added with a rate that is not in
    // it would fail here, as a detector at that rate would not understand the test's requests.
    const auto& rates = CUlmarDADRWConfigDlg::kProbeBaudRates;
    for (int model = 0; model < ULMARDAD_MODEL_COUNT; ++model)
        EXPECT_NE(std::find(std::begin(rates), std::end(rates), UlmarDADBaudRate(model)), std::end(rates)) << model;
}

TEST_F(UlmarDADSetupDlgTest, HelpExplainsTheTestButton) {
    PresentPort(kUlmarSetupPort);
    AddDevice(0, kUlmarSetupPort, 38400);
    // Must be in place before the dialog runs, since the script asks for help while DoModal() is
    // still active.
    kvo::base::HelpCapture help;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        UlmarSetupAskHelp(dialog, IDC_ULMARDAD_RW_TEST);
        UlmarSetupClick(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunSetup(script), IDCANCEL);
    const auto requests = help.requests();
    // Stops the test if nothing was recorded, as the next lines read the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].context, static_cast<DWORD_PTR>(IDH_ULMARDAD_RW_TEST));
    EXPECT_EQ(requests[0].text, L"Test checks whether detector is on port and sets valid model automatically.");
}

}  // namespace
}  // namespace ulmardad_setup_test
