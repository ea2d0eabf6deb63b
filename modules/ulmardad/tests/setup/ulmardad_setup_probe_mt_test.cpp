// The setup dialog's connection test over the in-process serial pair: the
// scripted detector behind the port hears the host at one baud rate only,
// and the test tries 38400, 19200, 57600 and 115200 Bd in that order. A
// detector found leaves its rate in the configuration and its model in the
// list; when nothing answers the configuration keeps the rate it had.
#include <cstdint>
#include <string>
#include <vector>

#include "ulmardad_setup_fixture.h"

namespace ulmardad_setup_test {
namespace {

using Rates = std::vector<std::uint32_t>;

class UlmarDADSetupProbeTest : public UlmarDADSetupTest {
protected:
    struct Outcome {
        std::wstring status;
        std::wstring modelShown;
        int namesEnabled = 0;
        long baudAfterTest = 0;
    };
    // Test clicked, then the dialog closed with `close`.
    Outcome TestThenClose(int close) {
        Outcome outcome;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            UlmarSetupClick(dialog, IDC_ULMARDAD_RW_TEST);
            outcome.status = UlmarSetupItem(dialog, IDC_ULMARDAD_RW_STATUS);
            outcome.modelShown = drive::selectionText(::GetDlgItem(dialog, IDC_ULMARDAD_RW_MODEL));
            for (int i = 0; i < 4; ++i)
                outcome.namesEnabled += UlmarSetupEnabled(dialog, IDC_ULMARDAD_RW_CHANNEL_NAME + i);
            outcome.baudAfterTest = RW().m_SerialPipeConfig.m_nBaudRate;
            UlmarSetupClick(dialog, close);
        });
        EXPECT_EQ(RunSetup(script), close);
        return outcome;
    }
};

TEST_F(UlmarDADSetupProbeTest, TheDetectorIsFoundAtItsModelsRateAndItsModelChosen) {
    const struct {
        long port;
        char letter;
        std::uint32_t baud;
        Rates tried;
        const wchar_t* model;
        int channels;
    } cases[] = {
        {150, 'D', 19200, {38400, 19200}, L"Ulmar(Sendo)DAD400 2ch (Model D)", 2},
        {151, 'H', 57600, {38400, 19200, 57600}, L"OrvexDAD800 4ch (Model H)", 4},
        {152, 'B', 38400, {38400}, L"Ulmar(Sendo)DAD400 1ch (Model B)", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        ListenAt(c.port, c.baud, UlmarSetupIdentity(c.letter));
        AddDevice(0, c.port, 38400);
        const Outcome outcome = TestThenClose(IDOK);
        EXPECT_EQ(outcome.status,
                  std::wstring(L"ULMARDAD-") + wchar_t(c.letter) + L", sw: 1.15, sn: 1234, lamp: 12.34 hr");
        EXPECT_EQ(outcome.modelShown, c.model);
        EXPECT_EQ(outcome.namesEnabled, c.channels);
        EXPECT_EQ(outcome.baudAfterTest, static_cast<long>(c.baud));
        EXPECT_EQ(m_pGate->rates(), c.tried);
        // OK stores the model found and the rate it answered at.
        EXPECT_EQ(RW().m_nModel, UlmarDADModelFromLetter(c.letter));
        EXPECT_EQ(RW().m_SerialPipeConfig.m_nBaudRate, static_cast<long>(c.baud));
        EXPECT_EQ(RW().m_SerialPipeConfig.m_nPort, c.port);
        m_pDevice.reset();
        m_pEndpoint->stop();
        m_pEndpoint.reset();
    }
}

TEST_F(UlmarDADSetupProbeTest, NothingAnsweringKeepsTheRateThatWasConfigured) {
    ListenAt(155, 0, UlmarSetupIdentity('D'));
    AddDevice(3, 155, 19200);
    const Outcome outcome = TestThenClose(IDOK);
    EXPECT_EQ(outcome.status, L"Device not found.");
    EXPECT_EQ(outcome.baudAfterTest, 19200) << "not the last rate tried";
    EXPECT_EQ(m_pGate->rates(), (Rates{38400, 19200, 57600, 115200}));
    EXPECT_EQ(outcome.modelShown, L"Ulmar(Sendo)DAD400 2ch (Model D)") << "the user's model stays";
    EXPECT_EQ(RW().m_SerialPipeConfig.m_nBaudRate, 19200);
    EXPECT_EQ(RW().m_nModel, 3);
}

TEST_F(UlmarDADSetupProbeTest, ASendoDetectorIsShownUnderItsOwnName) {
    auto replies = UlmarSetupIdentity('E');
    replies["#XNr\n"] = "XNrSENDODAD\n";
    ListenAt(156, 38400, replies);
    AddDevice(0, 156, 38400);
    const Outcome outcome = TestThenClose(IDCANCEL);
    EXPECT_EQ(outcome.status, L"SENDODAD-E, sw: 1.15, sn: 1234, lamp: 12.34 hr");
    // Cancel undoes what the test changed.
    EXPECT_EQ(RW().m_nModel, 0);
}

TEST_F(UlmarDADSetupProbeTest, RunningCommunicationIsHandedBackAfterTheTest) {
    ListenAt(157, 57600, UlmarSetupIdentity('I'));
    AddDevice(7, 157, 57600);
    m_pDevice->StartCommunication(0);
    ASSERT_TRUE(m_pDevice->IsRunning());
    const Outcome outcome = TestThenClose(IDOK);
    EXPECT_EQ(outcome.status, L"ULMARDAD-I, sw: 1.15, sn: 1234, lamp: 12.34 hr");
    EXPECT_TRUE(m_pDevice->IsRunning());
    EXPECT_EQ(RW().m_SerialPipeConfig.m_nBaudRate, 57600);
}

}  // namespace
}  // namespace ulmardad_setup_test
