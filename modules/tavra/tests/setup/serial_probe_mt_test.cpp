// The connection test over a serial line: the instrument answers at one
// baud rate only (the simulator behind an in-process serial pair, COM36,
// hears nothing at the others), and the test tries the rates in order.
#include <optional>
#include <vector>

#include "kvo/sim/baud_gated_model.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/sim/tavra_model.h"
#include "kvo/win/settings.h"
#include "setup_fixture.h"

namespace setup_test {
namespace {

// Runs the setup dialog's connection test against a simulated instrument on an in-process serial
// pair, once with a rate that answers and once with none. Listen puts the simulator on the pair
// and points the port's setting at it, UseSerialLine configures the device for that port, and
// TestAndCancel drives the dialog and returns an Outcome. The tests compare that Outcome with the
// rates the gated model recorded and with the configuration after Cancel. Listen comes before the
// dialog run, because the setting is what ties the port to the pair.
constexpr long kPort = 36;
constexpr const char* kPairName = "tavra-setup-com36";

class SerialProbeTest : public SetupDialogTest {
protected:
    void Listen(std::uint32_t baud) {
        auto model = std::make_unique<kvo::sim::BaudGatedModel>(std::make_unique<kvo::sim::TavraModel>(), baud);
        // Taken before the move below: the endpoint owns the model from then on, so this pointer
        // is good only while m_pEndpoint lives.
        m_pModel = model.get();
        m_pEndpoint = std::make_unique<kvo::sim::SerialPairEndpoint>(std::move(model), kPairName);
        // The pair belongs to the endpoint, so the model can be attached only once the endpoint
        // has been built.
        m_pModel->attach(&m_pEndpoint->pair());
        kvo::win::setSetting("KVO_COM" + std::to_string(kPort), std::string("pair:") + kPairName);
    }
    void TearDown() override {
        // The device lets go of the line first, then the endpoint stops and the setting is
        // removed; the base class counts the windows last.
        if (m_pDevice) m_pDevice->StopCommunication();
        if (m_pEndpoint) m_pEndpoint->stop();
        kvo::win::setSetting("KVO_COM" + std::to_string(kPort), std::nullopt);
        SetupDialogTest::TearDown();
    }
    void UseSerialLine() {
        ASSERT_NE(AddDevice([](CTavraRWConfig& config) {
                      config.m_nInterface = CTavraRWConfig::INTERFACE_SERIAL;
                      config.m_SerialPipeConfig.m_nPort = kPort;
                      config.m_SerialPipeConfig.m_nBaudRate = 115200;
                  }),
                  nullptr);
    }
    struct Outcome {
        std::wstring result, testSN;
        LONG baudDuringDialog = 0;
        bool okEnabled = false;
    };
    Outcome TestAndCancel() {
        Outcome outcome;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            outcome.okEnabled = Enabled(dialog, IDOK);
            ClickAndRead(IDC_TAVRA_RW_TEST, IDC_TAVRA_RW_TEST_RESULT, outcome.result, 0)(dialog);
            // Read while the dialog is still open (the 0 above keeps it so), since Cancel restores
            // the configuration: 460800 here becomes 115200 afterwards in the first test.
            outcome.baudDuringDialog = Config().m_SerialPipeConfig.m_nBaudRate;
            outcome.testSN = Config().m_strTestSN.GetString();
            Click(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(), IDCANCEL);
        EXPECT_TRUE(script.finished());
        return outcome;
    }

    kvo::sim::BaudGatedModel* m_pModel = nullptr;
    std::unique_ptr<kvo::sim::SerialPairEndpoint> m_pEndpoint;
};

TEST_F(SerialProbeTest, TheRatesAreTriedUntilTheInstrumentAnswers) {
    TAVRA_TEST_SCOPE(m_Module);
    Listen(460800);
    UseSerialLine();
    const Outcome outcome = TestAndCancel();
    EXPECT_TRUE(outcome.okEnabled) << "a serial port exists";
    EXPECT_EQ(outcome.result, L"Tavra-T600, fw: 1.06, sn: SIM00001  (460800bd)");
    EXPECT_EQ(outcome.baudDuringDialog, 460800) << "the rate that answered stays";
    EXPECT_EQ(outcome.testSN, L"SIM00001");
    // 921600 is absent because the probe stops at the first answer.
    EXPECT_EQ(m_pModel->rates(), (std::vector<std::uint32_t>{115200, 230400, 460800})) << "in order, until one answered";
    EXPECT_EQ(Config().m_SerialPipeConfig.m_nBaudRate, 115200) << "Cancel restores the rate";
    EXPECT_EQ(Config().m_SerialPipeConfig.m_nPort, kPort);
}

TEST_F(SerialProbeTest, NoRateAnsweringKeepsTheRateThatWasConfigured) {
    TAVRA_TEST_SCOPE(m_Module);
    // 0 matches none of the four rates, so the probe runs through its whole list.
    Listen(0);
    UseSerialLine();
    const Outcome outcome = TestAndCancel();
    EXPECT_EQ(outcome.result, L"Device not found.");
    EXPECT_EQ(outcome.baudDuringDialog, 115200) << "not the last rate tried";
    EXPECT_EQ(outcome.testSN, L"Error");
    EXPECT_EQ(m_pModel->rates(), (std::vector<std::uint32_t>{115200, 230400, 460800, 921600}));
}

}  // namespace
}  // namespace setup_test
