// The Qor connection test over a serial line: the simulator's model behind
// an in-process serial pair (COM45) hears the host at one baud rate only,
// and the test tries 460800, 57600, 115200 and 230400 Bd in that order.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvo/sim/baud_gated_model.h"
#include "kvo/sim/qor_model.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/win/settings.h"
#include "qor_setup_fixture.h"

namespace qor_setup_test {
namespace {

// Runs the connection test over an in-process serial line whose model hears one baud rate, and
// checks which rates were tried and which one is stored. A test calls Listen first to put the
// model behind the COM setting, then UseSerialLine to configure the device, then TestThenClose to
// click Test and close the dialog. The model's record of rates shows the search itself, the
// configuration shows its outcome.
constexpr long kQorSetupComPort = 45;
constexpr const char* kQorSetupPair = "qor-setup-com45";
constexpr const char* kQorSetupComSetting = "KVO_COM45";

class QorSetupSerialTest : public QorSetupDialogTest {
protected:
    void Listen(std::uint32_t baud) {
        auto model = std::make_unique<kvo::sim::BaudGatedModel>(std::make_unique<kvo::sim::QorModel>(), baud);
        // The endpoint takes the model over on the next line; this plain pointer stays for reading
        // the rates and is valid as long as m_pEndpoint lives.
        m_pModel = model.get();
        m_pEndpoint = std::make_unique<kvo::sim::SerialPairEndpoint>(std::move(model), kQorSetupPair);
        // The pair belongs to the endpoint, which needed the model to be built, so the two can be
        // joined only now.
        m_pModel->attach(&m_pEndpoint->pair());
        kvo::win::setSetting(kQorSetupComSetting, std::string("pair:") + kQorSetupPair);
    }
    // The COM setting is no member and would outlast the fixture, still naming a pair whose
    // endpoint is gone.
    ~QorSetupSerialTest() override {
        if (m_pEndpoint) m_pEndpoint->stop();
        kvo::win::setSetting(kQorSetupComSetting, std::nullopt);
    }
    void UseSerialLine(LONG baudRate) {
        // An address and a TCP port are filled in too, but the callback switches the interface to
        // serial.
        AddDevice(221, CQorRWConfig::kTcpPort, [baudRate](CQorRWConfig& config) {
            config.m_nInterface = CQorRWConfig::INTERFACE_SERIAL;
            config.m_SerialPipeConfig.m_nPort = kQorSetupComPort;
            config.m_SerialPipeConfig.m_nBaudRate = baudRate;
        });
    }
    struct Outcome {
        std::wstring result;
        LONG baudAfterTest = 0;
        bool okEnabled = false;
    };
    Outcome TestThenClose(int close) {
        Outcome outcome;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            outcome.okEnabled = SetupEnabled(dialog, IDOK);
            SetupClick(dialog, IDC_QOR_RW_TEST);
            outcome.result = SetupItem(dialog, IDC_QOR_RW_TEST_RESULT);
            // Read with the dialog still open: this is the rate the test left behind, before OK or
            // Cancel acts on it.
            outcome.baudAfterTest = Config().m_SerialPipeConfig.m_nBaudRate;
            SetupClick(dialog, close);
        });
        EXPECT_EQ(RunSetup(), close);
        EXPECT_TRUE(script.finished());
        return outcome;
    }

    kvo::sim::BaudGatedModel* m_pModel = nullptr;
    std::unique_ptr<kvo::sim::SerialPairEndpoint> m_pEndpoint;
};

TEST_F(QorSetupSerialTest, TheRatesAreTriedInOrderAndTheOneThatAnsweredIsStored) {
    AFX_MANAGE_STATE(&m_State);
    Listen(115200);
    UseSerialLine(460800);
    const Outcome outcome = TestThenClose(IDOK);
    EXPECT_TRUE(outcome.okEnabled) << "a serial port exists";
    EXPECT_EQ(outcome.result, L"Qor18DAD800-SQX7, fw: 1.05, sn: 18-0042  (115200bd)");
    EXPECT_EQ(outcome.baudAfterTest, 115200);
    // In order until one answered, at the test and again at OK.
    EXPECT_EQ(m_pModel->rates(), (std::vector<std::uint32_t>{460800, 57600, 115200, 460800, 57600, 115200}));
    EXPECT_EQ(Config().m_SerialPipeConfig.m_nBaudRate, 115200);
    EXPECT_EQ(Config().m_SerialPipeConfig.m_nPort, kQorSetupComPort);
    EXPECT_EQ(std::wstring(Config().m_strTestSN.GetString()), L"18-0042");
}

TEST_F(QorSetupSerialTest, NoRateAnsweringKeepsTheRateThatWasConfigured) {
    AFX_MANAGE_STATE(&m_State);
    // 0 equals none of the four rates, so every attempt goes unanswered.
    Listen(0);
    UseSerialLine(57600);
    const Outcome outcome = TestThenClose(IDCANCEL);
    EXPECT_EQ(outcome.result, L"Device not found.");
    EXPECT_EQ(outcome.baudAfterTest, 57600) << "not the last rate tried";
    // Each rate once, from 460800 on although 57600 is configured; Cancel adds no second round as
    // OK does above.
    EXPECT_EQ(m_pModel->rates(), (std::vector<std::uint32_t>{460800, 57600, 115200, 230400}));
}

}  // namespace
}  // namespace qor_setup_test
