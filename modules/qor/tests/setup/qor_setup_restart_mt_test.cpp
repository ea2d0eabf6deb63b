// The Qor setup dialog's Test and AutoDetect with the device's communication
// running against the simulator's model before the dialog opens: each stops
// the polling for its own exchange and the device communicates again
// afterwards (over the connection then edited, and over the one restored at
// Cancel); a device that was not running stays stopped.
// The Test's instrument listens on 127.0.0.236 (an ephemeral port; nothing
// listens on 127.0.0.221). The searches' instrument listens on
// 127.0.0.218:10001; the searches run from 127.0.0.237, .239, .241 and .228
// towards a responder on .238, nothing on .240, a responder with an
// instrument on .242:10001 and a responder without one on .229.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "kvo/sim/qor_model.h"
#include "kvo/sim/tcp_endpoint.h"
#include "qor_setup_search_fixture.h"
#include "wait_for.h"

namespace qor_setup_test {
namespace {

using namespace std::chrono_literals;

constexpr const wchar_t* kRestartIdentity = L"Qor18DAD800-SQX7, fw: 1.05, sn: 18-0042";

class QorSetupRestartTest : public QorSetupSearchTest {
protected:
    void TearDown() override {
        if (m_pDevice) m_pDevice->StopCommunication();
        QorSetupSearchTest::TearDown();
    }
    // The device over `instrument`, communicating or not as `running` says.
    void StartOver(kvo::sim::TcpEndpoint& instrument, bool running) {
        m_pDevice->StopCommunication();
        if (!running) return;
        m_pDevice->StartCommunication(0);
        ASSERT_TRUE(ConnectedTo(instrument)) << "the polling thread connects";
    }
    bool ConnectedTo(const kvo::sim::TcpEndpoint& instrument) {
        return kvo::test::waitFor([&] { return m_pDevice->IsConnected() && instrument.clientConnected(); }, 5s);
    }
};

// Test, with the instrument at the configured address (found) and with the
// address edited to one where nothing listens (not found).
TEST_F(QorSetupRestartTest, TheTestLeavesARunningDeviceRunningAndAStoppedOneStopped) {
    AFX_MANAGE_STATE(&m_State);
    kvo::sim::TcpEndpoint sim(std::make_unique<kvo::sim::QorModel>(kvo::sim::qor::series18()), "127.0.0.236", 0);
    AddDevice(236, sim.port());
    struct Case {
        const char* name;
        const wchar_t* typedAddress;  // none: the configured one
        const wchar_t* result;
    };
    const Case cases[] = {{"found", nullptr, kRestartIdentity}, {"not found", L"127.0.0.221", L"Device not found."}};
    for (const Case& c : cases) {
        for (bool running : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (running ? ", running" : ", stopped"));
            StartOver(sim, running);
            if (HasFatalFailure()) return;
            std::wstring result;
            bool runningAfter = !running, connectedAfter = false;
            drive::Script script;
            script.dialog([&](HWND dialog) {
                if (c.typedAddress) {
                    ASSERT_TRUE(drive::type(::GetDlgItem(dialog, IDC_QOR_RW_IP_ADDRESS), c.typedAddress));
                }
                SetupClick(dialog, IDC_QOR_RW_TEST);
                result = SetupItem(dialog, IDC_QOR_RW_TEST_RESULT);
                runningAfter = m_pDevice->IsRunning();
                // Found: the polling takes the instrument again; not found:
                // it runs over the edited address, where nothing answers.
                if (running && !c.typedAddress) connectedAfter = ConnectedTo(sim);
                SetupClick(dialog, IDCANCEL);
            });
            EXPECT_EQ(RunSetup(), IDCANCEL);
            EXPECT_TRUE(script.finished());
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(runningAfter, running) << "communication runs again as it did before";
            EXPECT_EQ(connectedAfter, running && !c.typedAddress);
            if (running) {
                EXPECT_TRUE(ConnectedTo(sim)) << "Cancel gives the device its configured instrument back";
            } else {
                EXPECT_FALSE(m_pDevice->IsRunning()) << "a device that was not communicating is not started";
            }
        }
    }
}

TEST_F(QorSetupRestartTest, AutoDetectLeavesARunningDeviceRunningAndAStoppedOneStopped) {
    AFX_MANAGE_STATE(&m_State);
    const auto instrumentPort = static_cast<std::uint16_t>(CQorRWConfig::kTcpPort);
    kvo::sim::TcpEndpoint sim(std::make_unique<kvo::sim::QorModel>(), "127.0.0.218", instrumentPort);
    AddDevice(218, CQorRWConfig::kTcpPort);
    struct Case {
        const char* name;
        const char* searcher;
        const char* found;   // where the search goes
        bool answers;        // a Qor instrument answers the search there
        bool listens;        // and takes connections on its data port
        int listButton;      // 0: nothing found, no list
        const wchar_t* shownAddress;
    };
    const Case cases[] = {
        {"cancelled", "127.0.0.237", "127.0.0.238", true, false, IDCANCEL, L"127.0.0.218"},
        {"nothing found", "127.0.0.239", "127.0.0.240", false, false, 0, L"127.0.0.218"},
        {"online instrument chosen", "127.0.0.241", "127.0.0.242", true, true, IDOK, L"127.0.0.242"},
        {"unreachable instrument chosen", "127.0.0.228", "127.0.0.229", true, false, IDOK, L"127.0.0.229"},
    };
    for (const Case& c : cases) {
        for (bool running : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (running ? ", running" : ", stopped"));
            kvo::user::clearMessageBoxLog();
            SearchFrom(c.searcher, c.found);
            // The responder answers one search: one for each run.
            std::optional<kvo::devsearchtest::ScriptedResponder> responder;
            if (c.answers) responder.emplace(c.found, std::vector<kvo::devsearchtest::Datagram>{QorSetupReply()});
            std::optional<kvo::sim::TcpEndpoint> found;
            if (c.listens) found.emplace(std::make_unique<kvo::sim::QorModel>(), c.found, instrumentPort);
            StartOver(sim, running);
            if (HasFatalFailure()) return;

            std::wstring address, before, result;
            bool runningAfter = !running, connectedAfter = false;
            drive::Script script;
            script.dialog([&](HWND dialog) {
                before = SetupItem(dialog, IDC_QOR_RW_TEST_RESULT);
                SetupClick(dialog, IDC_QOR_RW_AUTODETECT);
                address = SetupItem(dialog, IDC_QOR_RW_IP_ADDRESS);
                result = SetupItem(dialog, IDC_QOR_RW_TEST_RESULT);
                runningAfter = m_pDevice->IsRunning();
                // Only the identified instrument's address reaches the
                // configuration; else the device takes its own one again.
                if (running) connectedAfter = ConnectedTo(found ? *found : sim);
                SetupClick(dialog, IDCANCEL);
            });
            if (c.listButton != 0)
                script.dialog([&](HWND list) { SetupClick(list, c.listButton); });
            else
                script.answer(IDOK);
            EXPECT_EQ(RunSearching(), IDCANCEL);
            EXPECT_TRUE(script.finished());
            EXPECT_TRUE(script.unexpected().empty());
            EXPECT_EQ(kvo::user::messageBoxLog().size(), c.listButton == 0 ? 1u : 0u);
            EXPECT_EQ(address, c.shownAddress);
            EXPECT_EQ(result, c.listens ? std::wstring(kRestartIdentity) : before)
                << "only an instrument online is tested";
            EXPECT_EQ(runningAfter, running) << "communication runs again as it did before";
            EXPECT_EQ(connectedAfter, running);
            if (running) {
                EXPECT_TRUE(ConnectedTo(sim)) << "Cancel gives the device its configured instrument back";
            } else {
                EXPECT_FALSE(m_pDevice->IsRunning()) << "a device that was not communicating is not started";
            }
        }
    }
}

}  // namespace
}  // namespace qor_setup_test
