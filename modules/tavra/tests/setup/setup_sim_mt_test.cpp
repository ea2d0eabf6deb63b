// The setup dialogs against the Tavra simulator: the connection test with
// communication stopped and running, the owner's text read and
// written (and refused while a lamp burns), the LAN search over the
// simulator's discovery responder, and the hardware dialog after a real
// identification. The instrument listens on 127.0.0.36 (an ephemeral
// port; 127.0.0.37 has none); the search runs from 127.0.0.140 and finds
// the responder and instrument on 127.0.0.141 (142: nothing answers).
#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include "TavraDevice.h"
#include "TavraROConfig.h"
#include "kvo/sim/discovery.h"
#include "kvo/sim/tavra_model.h"
#include "kvo/sim/tcp_endpoint.h"
#include "kvo/win/settings.h"
#include "setup_fixture.h"
#include "tavra_sockets.h"

namespace setup_test {
namespace {

using namespace std::chrono_literals;

// Drives the setup, search, owner's-text and hardware dialogs against simulated instruments on
// loopback addresses. A test starts a simulator, configures the device for it, queues the steps of
// a drive::Script and then runs the dialog modally, so the steps execute inside the DoModal call.
// Results come from three sides: texts copied out of the dialog, the device's configuration, and
// the simulator's own command counts and model. Platform settings steer the search to chosen
// addresses and are put back when their Setting object ends. Steps have to be queued before the
// modal run, and values that Cancel undoes have to be read before the step clicks it.
constexpr const char* kInstrument = "127.0.0.36";
constexpr const wchar_t* kIdentityText = L"Tavra-T600, fw: 1.06, sn: SIM00001";

// Tests the condition about each 10 ms and gives up once the limit has passed. The condition is
// checked before the clock, so one that already holds returns at once, and one that came true
// during the last sleep still counts.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

kvo::sim::tavra::Options LampsAtPowerOn(int lamps, const std::string& userSpec = {}) {
    kvo::sim::tavra::Options options;
    options.powerOnLamps = lamps;
    options.identity.uspec = userSpec;
    return options;
}

// A platform setting for the life of the object.
class Setting {
public:
    // m_Before is read through m_Name because the parameter has already been moved from. This
    // relies on m_Name being declared first, and on the old value being read before the body
    // overwrites it.
    Setting(std::string name, const std::string& value) : m_Name(std::move(name)), m_Before(kvo::win::setting(m_Name)) {
        kvo::win::setSetting(m_Name, value);
    }
    ~Setting() { kvo::win::setSetting(m_Name, m_Before); }

private:
    std::string m_Name;
    std::optional<std::string> m_Before;
};

class SetupSimTest : public SetupDialogTest {
protected:
    // The device configured for the simulator.
    void UseSimulator(tavra_test::SimInstrument& sim, long devNo = 1) {
        ASSERT_NE(AddDevice([&](CTavraRWConfig& config) {
                      tavra_test::TavraTestModule::useSimulator(config, sim, kInstrument);
                  },
                            devNo),
                  nullptr);
    }
    void StartCommunication() {
        m_pDevice->StartCommunication(0);
        // Connecting happens on another thread, so the helper waits up to 5 s for the link; the
        // tests that use it then begin from a connected device.
        ASSERT_TRUE(WaitFor([&] { return m_pDevice->IsConnected(); })) << "the polling thread connects";
    }
    void TearDown() override {
        // Communication stops while the fixture's members, m_Sockets among them, still exist, and
        // before the base class checks for windows left behind.
        if (m_pDevice) m_pDevice->StopCommunication();
        SetupDialogTest::TearDown();
    }

    tavra_test::SocketsStarted m_Sockets;
};

TEST_F(SetupSimTest, TheConnectionTestIdentifiesTheInstrumentAndCancelForgetsIt) {
    TAVRA_TEST_SCOPE(m_Module);
    tavra_test::SimInstrument sim(kInstrument);
    UseSimulator(sim);
    // Both passes share one device and one simulator. The stopped case has to come first, because
    // the second pass leaves communication running.
    for (bool running : {false, true}) {
        if (running) StartCommunication();
        std::wstring result;
        bool runningDuringDialog = false;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            ASSERT_TRUE(Click(dialog, IDC_TAVRA_RW_TEST));
            result = Item(dialog, IDC_TAVRA_RW_TEST_RESULT);
            // Sampled after the test click but before Cancel, so it shows that the test itself
            // restored the running state, not the closing of the dialog.
            runningDuringDialog = m_pDevice->IsRunning();
            EXPECT_EQ(Config().m_strTestSN, CString(L"SIM00001"));
            Click(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunSetup(), IDCANCEL);
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(result, kIdentityText) << running;
        EXPECT_EQ(runningDuringDialog, running) << "communication runs again as it did before";
        EXPECT_TRUE(Config().m_strTestSN.IsEmpty()) << "Cancel undoes the test's finding";
        if (running) {
            EXPECT_TRUE(WaitFor([&] { return m_pDevice->IsConnected(); })) << "reconnected after Cancel";
        }
    }
    // One identification for each of the two clicks is the least there can be; no exact number is
    // asked for, as communication also runs in the second pass.
    EXPECT_GE(sim.count(kvo::sim::tavra::kReadIdentification), 2u);
}

TEST_F(SetupSimTest, OKIdentifiesTheInstrumentAgainAndKeepsItsSerialNumber) {
    TAVRA_TEST_SCOPE(m_Module);
    tavra_test::SimInstrument sim(kInstrument);
    UseSimulator(sim);
    drive::Script script;
    script.dialog([&](HWND dialog) { Click(dialog, IDOK); });
    EXPECT_EQ(RunSetup(), 1);
    EXPECT_EQ(Config().m_strTestSN, CString(L"SIM00001"));
    // The test button is not clicked here, so this single identification is the one OK makes.
    EXPECT_EQ(sim.count(kvo::sim::tavra::kReadIdentification), 1u);
    EXPECT_FALSE(m_pDevice->IsRunning()) << "a device that was not communicating is not started";
}

TEST_F(SetupSimTest, TheConnectionTestFindsNothingWhereNoInstrumentListens) {
    TAVRA_TEST_SCOPE(m_Module);
    ASSERT_NE(AddDevice(), nullptr);  // 127.0.0.37:10001
    // A number planted beforehand shows that a failed test followed by Cancel leaves the earlier
    // finding in place; an empty field could not show that.
    Config().m_strTestSN = L"SN-EARLIER";
    std::wstring result;
    drive::Script script;
    script.dialog(ClickAndRead(IDC_TAVRA_RW_TEST, IDC_TAVRA_RW_TEST_RESULT, result));
    EXPECT_EQ(RunSetup(), IDCANCEL);
    EXPECT_EQ(result, L"Device not found.");
    EXPECT_EQ(Config().m_strTestSN, CString(L"SN-EARLIER"));
}

TEST_F(SetupSimTest, TheOwnersTextIsReadEditedAndWritten) {
    TAVRA_TEST_SCOPE(m_Module);
    tavra_test::SimInstrument sim(kInstrument, LampsAtPowerOn(0, "Bench 4"));
    UseSimulator(sim);
    StartCommunication();
    // Cancel goes first because it must leave "Bench 4" in the instrument. With OK first, the
    // second pass would be shown "Bench 5, column B" and the check of the shown text would fail.
    for (UINT button : {IDCANCEL, IDOK}) {
        std::wstring shown;
        drive::Script script;
        script.dialog([&](HWND dialog) {
            // The editor runs modally inside this click, so the second dialog step below completes
            // before the Cancel on the next line closes the setup dialog.
            Click(dialog, IDC_TAVRA_RW_USER_SPEC);
            Click(dialog, IDCANCEL);
        });
        script.dialog([&](HWND editor) {
            shown = Item(editor, IDC_TAVRA_USER_SPEC_EDIT);
            ASSERT_TRUE(drive::type(::GetDlgItem(editor, IDC_TAVRA_USER_SPEC_EDIT), L"Bench 5, column B"));
            Click(editor, button);
        });
        // The setup dialog is cancelled in both passes, yet the text is written when the editor
        // was left with OK: the write does not wait for the setup dialog's own OK.
        EXPECT_EQ(RunSetup(), IDCANCEL);
        EXPECT_TRUE(script.finished());
        EXPECT_TRUE(script.unexpected().empty());
        EXPECT_EQ(shown, L"Bench 4") << "the instrument's text";
        std::string written;
        sim.withModel([&](kvo::sim::TavraModel& model) { written = model.userSpec(); });
        EXPECT_EQ(written, button == IDOK ? "Bench 5, column B" : "Bench 4");
        // The count adds up over the passes: 0 after the cancelled editor, 1 after the accepted
        // one.
        EXPECT_EQ(sim.count(kvo::sim::tavra::kWriteUSpec), button == IDOK ? 1u : 0u);
        EXPECT_TRUE(m_pDevice->IsRunning()) << "communication runs again";
    }
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
}

TEST_F(SetupSimTest, TheOwnersTextIsRefusedWhileALampBurnsOrNothingAnswers) {
    TAVRA_TEST_SCOPE(m_Module);
    tavra_test::SimInstrument sim(kInstrument, LampsAtPowerOn(1));
    struct Case {
        const char* name;
        bool instrument;
        UINT message;
    };
    for (const Case c : {Case{"lamp on", true, IDS_TAVRA_USER_SPEC_LOCKED}, Case{"no answer", false, IDS_TAVRA_COMM_PROBLEM}}) {
        // Emptied for each case, so that the single box expected below belongs to this pass.
        kvo::user::clearMessageBoxLog();
        if (c.instrument)
            UseSimulator(sim, 1);
        else
            ASSERT_NE(AddDevice({}, 2), nullptr);
        drive::Script script;
        script.dialog([&](HWND dialog) {
            Click(dialog, IDC_TAVRA_RW_USER_SPEC);
            Click(dialog, IDCANCEL);
        });
        script.answer(IDOK);  // no editor comes up
        EXPECT_EQ(RunSetup(), IDCANCEL) << c.name;
        EXPECT_TRUE(script.finished()) << c.name;
        EXPECT_TRUE(script.unexpected().empty()) << c.name;
        const auto boxes = kvo::user::messageBoxLog();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].text, ModuleText(c.message)) << c.name;
        EXPECT_EQ(boxes[0].caption, L"Setup User's Specification") << c.name;
        // The mask keeps only the button set, so an icon flag in the type would not matter.
        EXPECT_EQ(boxes[0].type & MB_TYPEMASK, static_cast<UINT>(MB_OK)) << c.name;
    }
    EXPECT_EQ(sim.count(kvo::sim::tavra::kWriteUSpec), 0u);
}

class SetupSearchTest : public SetupSimTest {
protected:
    static constexpr const char* kSearcher = "127.0.0.140";
    static constexpr const char* kFound = "127.0.0.141";

    // The search as the dialog runs it, with a shorter reply window.
    INT_PTR RunSetupSearching() {
        std::unique_ptr<CRWConfigDlg> dialog(m_Factory.CreateRWConfigDlg(m_pDevice, nullptr));
        // The factory hands out the base class, while the reply window is set on the Tavra dialog;
        // hence the cast.
        if (auto* setup = dynamic_cast<CTavraRWConfigDlg*>(dialog.get())) setup->SetSearchReplyWindow(700);
        return dialog->DoModal();
    }

    // Set when the fixture is constructed and restored when it is destroyed, so it covers SetUp,
    // the test and TearDown.
    Setting m_Local{"KVO_LOCAL_IPV4", kSearcher};
};

TEST_F(SetupSearchTest, ChoosingAFoundInstrumentFillsItsAddressAndTestsIt) {
    TAVRA_TEST_SCOPE(m_Module);
    Setting broadcast("KVO_BROADCAST_IPV4", kFound);
    kvo::sim::DiscoveryResponder responder(kFound, 51455, kvo::sim::tavra::discoveryPayload({}));
    // Uses the fixed port that AddDevice configures, unlike the ephemeral one of the other tests,
    // so a changed address alone is enough to reach this instrument.
    kvo::sim::TcpEndpoint instrument(std::make_unique<kvo::sim::TavraModel>(), kFound, CTavraRWConfig::kTcpPort);
    ASSERT_NE(AddDevice(), nullptr);  // 127.0.0.37 until the search

    std::vector<std::wstring> row;
    // Starts at -2 so that a list step that never ran cannot pass for row 0.
    int preselected = -2;
    std::wstring address, result;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        // Returns only after the result list has closed, so the address and the test result read
        // next are those that follow from the chosen row.
        Click(dialog, IDC_TAVRA_RW_AUTODETECT);
        address = Item(dialog, IDC_TAVRA_RW_IP_ADDRESS);
        result = Item(dialog, IDC_TAVRA_RW_TEST_RESULT);
        Click(dialog, IDOK);
    });
    script.dialog([&](HWND list) {
        HWND table = ::GetDlgItem(list, IDC_TAVRA_SEARCH_TABLE);
        preselected = drive::selection(table);
        CListCtrl* view = static_cast<CListCtrl*>(CWnd::FromHandle(table));
        // An empty table leaves row empty, and the size check after the run then ends the test
        // before a cell is indexed.
        if (view->GetItemCount() > 0)
            for (int column = 0; column < 6; ++column) row.push_back(view->GetItemText(0, column).GetString());
        Click(list, IDOK);
    });
    EXPECT_EQ(RunSetupSearching(), 1);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(preselected, 0) << "the configured address is not among them: the first row";
    ASSERT_EQ(row.size(), 6u);
    EXPECT_EQ(row[1], L"127.0.0.141");
    EXPECT_EQ(row[3], L"SIM00001");
    EXPECT_EQ(row[5], L"Online");
    EXPECT_EQ(address, L"127.0.0.141");
    EXPECT_EQ(result, kIdentityText);
    EXPECT_EQ(Config().m_TCPPipeConfig.GetAddress(), Address(127, 0, 0, 141));
    EXPECT_EQ(Config().m_strTestSN, CString(L"SIM00001"));
    EXPECT_GE(responder.answered(), 1u);
    EXPECT_FALSE(m_pDevice->IsRunning()) << "a device that was not communicating is not started";
}

TEST_F(SetupSearchTest, ASearchThatFindsNothingSaysSoAndChangesNothing) {
    TAVRA_TEST_SCOPE(m_Module);
    // Searches from an address of its own: the tests run side by side, and
    // two searches from one address take each other's port.
    Setting local("KVO_LOCAL_IPV4", "127.0.0.143");
    // Nothing answers at this address, so the search ends with the message box that the script
    // answers, and no list step is queued.
    Setting broadcast("KVO_BROADCAST_IPV4", "127.0.0.142");
    tavra_test::SimInstrument sim(kInstrument);
    UseSimulator(sim);
    StartCommunication();
    std::wstring address;
    drive::Script script;
    script.dialog(ClickAndRead(IDC_TAVRA_RW_AUTODETECT, IDC_TAVRA_RW_IP_ADDRESS, address));
    script.answer(IDOK);
    EXPECT_EQ(RunSetupSearching(), IDCANCEL);
    EXPECT_TRUE(script.finished());
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"No device was found! Check connection and power supply.");
    EXPECT_EQ(boxes[0].caption, L"Search Result");
    EXPECT_EQ(address, L"127.0.0.36");
    EXPECT_TRUE(WaitFor([&] { return m_pDevice->IsConnected(); })) << "the search gave the link back";
}

TEST_F(SetupSimTest, TheHardwareDialogShowsWhatTheInstrumentReported) {
    TAVRA_TEST_SCOPE(m_Module);
    tavra_test::SimInstrument sim(kInstrument);
    UseSimulator(sim);
    // Identifies the instrument directly, without a dialog, and closes the pipe again before the
    // hardware dialog is created. The serial number and firmware expected below come from this
    // exchange.
    ASSERT_TRUE(m_pDevice->OpenPipe());
    ASSERT_TRUE(m_pDevice->LoadROConfig(m_pDevice->GetROConfig())) << "identified";
    m_pDevice->ClosePipe();
    std::unique_ptr<CROConfigDlg> dialog(m_Factory.CreateROConfigDlg(m_pDevice, nullptr));
    std::map<int, std::wstring> shown;
    drive::Script script;
    script.dialog([&](HWND hwnd) {
        for (int id : {IDC_TAVRA_RO_MODEL, IDC_TAVRA_RO_SERIAL, IDC_TAVRA_RO_FIRMWARE, IDC_TAVRA_RO_LAMPS,
                       IDC_TAVRA_RO_CONNECTION})
            shown[id] = Item(hwnd, id);
        Click(hwnd, IDCANCEL);
    });
    EXPECT_EQ(dialog->DoModal(), IDCANCEL);
    EXPECT_EQ(shown[IDC_TAVRA_RO_MODEL], L"Tavra-T600");
    EXPECT_EQ(shown[IDC_TAVRA_RO_SERIAL], L"SIM00001");
    // rfind with position 0 can match only at the start, so this is a prefix test: 0 when the text
    // begins with "1.06 (", npos otherwise. What follows the bracket is left open.
    EXPECT_EQ(shown[IDC_TAVRA_RO_FIRMWARE].rfind(L"1.06 (", 0), 0u) << shown[IDC_TAVRA_RO_FIRMWARE].c_str();
    EXPECT_EQ(shown[IDC_TAVRA_RO_LAMPS], L"D2 + W");
    EXPECT_EQ(shown[IDC_TAVRA_RO_CONNECTION].rfind(L"TCP", 0), 0u) << "no baud rate on the LAN";
}

}  // namespace
}  // namespace setup_test
