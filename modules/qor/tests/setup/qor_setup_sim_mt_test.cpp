// The Qor setup dialog against the simulator's model over TCP: the
// connection test identifies the instrument, shows it and limits the
// channels and the PDA to what the model has, at the test and again at OK.
// The instrument listens on 127.0.0.220 (an ephemeral port).
#include <memory>

#include "kvo/sim/qor_model.h"
#include "kvo/sim/tcp_endpoint.h"
#include "qor_setup_fixture.h"

namespace qor_setup_test {
namespace {

// Checks how the connection test fits the dialog's channel count and PDA setting to the instrument
// it finds, with a four-channel and a two-channel model behind a TCP endpoint. Listen must come
// before AddSimDevice, which takes the port from the endpoint. TestThenClose then runs the dialog
// and copies what its controls show into a Shown, while the configuration is checked after
// closing. What is shown and what is stored can differ, as the Cancel case proves.
constexpr BYTE kSimHost = 220;

class QorSetupSimTest : public QorSetupDialogTest {
protected:
    void Listen(kvo::sim::qor::Options options) {
        // Port 0 lets the system pick a free port; m_pEndpoint->port() tells which one it became.
        m_pEndpoint = std::make_unique<kvo::sim::TcpEndpoint>(std::make_unique<kvo::sim::QorModel>(std::move(options)),
                                                              "127.0.0.220", 0);
    }
    ~QorSetupSimTest() override {
        if (m_pEndpoint) m_pEndpoint->stop();
    }
    CQorDevice* AddSimDevice(const std::function<void(CQorRWConfig&)>& configure) {
        return AddDevice(kSimHost, m_pEndpoint->port(), configure);
    }
    struct Shown {
        std::wstring result, available, channels;
        UINT pda = 0;
        // Starts as true because the two-channel test expects false: a step that never ran cannot
        // satisfy it.
        bool pdaNameEnabled = true;
    };
    // Clicks Test, reads what it showed, then closes with `close`.
    INT_PTR TestThenClose(Shown& shown, int close) {
        drive::Script script;
        script.dialog([&](HWND dialog) {
            SetupClick(dialog, IDC_QOR_RW_TEST);
            shown.result = SetupItem(dialog, IDC_QOR_RW_TEST_RESULT);
            shown.available = SetupItem(dialog, IDC_QOR_RW_AVAIL_CHANNELS);
            shown.channels = SetupItem(dialog, IDC_QOR_RW_CHANNELS);
            shown.pda = SetupCheck(dialog, IDC_QOR_RW_ENABLE_PDA);
            shown.pdaNameEnabled = SetupEnabled(dialog, IDC_QOR_RW_PDA_NAME);
            // Last, because the controls read above are gone once the dialog has closed.
            SetupClick(dialog, close);
        });
        const INT_PTR answer = RunSetup();
        EXPECT_TRUE(script.finished());
        return answer;
    }

    // Declared before the endpoint and so destroyed after it: the sockets stay started while the
    // endpoint still exists.
    qor_test::SocketsStarted m_Sockets;
    std::unique_ptr<kvo::sim::TcpEndpoint> m_pEndpoint;
};

TEST_F(QorSetupSimTest, TheTestIdentifiesTheSeries18InstrumentAndKeepsItsChannels) {
    AFX_MANAGE_STATE(&m_State);
    Listen(kvo::sim::qor::series18());
    AddSimDevice([](CQorRWConfig& config) {
        config.m_nChannels = 3;
        // Starts at 0 so that the 4 shown after the test can only come from the instrument, and
        // the 0 found after Cancel from the restored configuration.
        config.m_nAvailChannels = 0;
        config.m_bEnablePDA = true;
    });
    Shown shown;
    EXPECT_EQ(TestThenClose(shown, IDCANCEL), IDCANCEL);
    EXPECT_EQ(shown.result, L"Qor18DAD800-SQX7, fw: 1.05, sn: 18-0042");
    EXPECT_EQ(shown.available, L"4");
    EXPECT_EQ(shown.channels, L"3") << "within what the model has";
    EXPECT_EQ(shown.pda, static_cast<UINT>(BST_CHECKED)) << "a spectral model keeps 3D data";
    const CString model = m_pDevice->GetROConfig()->GetModel();
    EXPECT_EQ(std::wstring(model.GetString()), L"SQX7") << "the read-only configuration takes the names";
    EXPECT_EQ(Config().m_nChannels, 3);
    EXPECT_EQ(Config().m_nAvailChannels, 0) << "Cancel restores the limits";
}

TEST_F(QorSetupSimTest, ATwoChannelModelLowersTheCountAndClearsThePdaAtTheTestAndAtOk) {
    AFX_MANAGE_STATE(&m_State);
    Listen(kvo::sim::qor::olderTwoChannel());
    AddSimDevice([](CQorRWConfig& config) {
        // Valid for the configured limit of 4 but above the model's two channels, so the count has
        // to drop from 3 to 2.
        config.m_nChannels = 3;
        config.m_bEnablePDA = true;
        config.m_nAvailChannels = 4;
    });
    Shown shown;
    // Closing with OK keeps the lowered values, where Cancel in the test above put the old ones
    // back.
    EXPECT_EQ(TestThenClose(shown, IDOK), IDOK);
    EXPECT_EQ(shown.available, L"2");
    EXPECT_EQ(shown.channels, L"2");
    EXPECT_EQ(shown.pda, static_cast<UINT>(BST_UNCHECKED));
    EXPECT_FALSE(shown.pdaNameEnabled);
    EXPECT_EQ(Config().m_nChannels, 2);
    EXPECT_EQ(Config().m_nAvailChannels, 2);
    EXPECT_FALSE(Config().m_bEnablePDA);
    EXPECT_FALSE(Config().m_bIsPDA);
    EXPECT_EQ(std::wstring(Config().m_strTestSN.GetString()), L"07-0815");

    // OK alone identifies again and limits what was read from the controls.
    Config().m_nChannels = 4;
    Config().m_bEnablePDA = true;
    drive::Script script;
    // No Test click this time, and the dialog is a new one over the same device.
    script.dialog([&](HWND dialog) { SetupClick(dialog, IDOK); });
    EXPECT_EQ(RunSetup(), IDOK);
    // The 4 was written after the first dialog had closed, so this 2 is the work of the second run
    // and no leftover.
    EXPECT_EQ(Config().m_nChannels, 2);
    EXPECT_FALSE(Config().m_bEnablePDA);
}

}  // namespace
}  // namespace qor_setup_test
