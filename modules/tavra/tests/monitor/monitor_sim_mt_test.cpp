// The Detector monitor panel with communication running against the Tavra
// simulator on 127.0.0.20: its buttons reach the instrument, and what the
// instrument reports (lamps, an injected error, the digital output) shows
// on the panel at the next refresh.
#include <chrono>
#include <thread>

#include "HiResTimer.h"
#include "TavraProtocol.h"
#include "TavraTexts.h"
#include "Tavra_DetectorState.h"
#include "kvo/sdk/messages.h"
#include "kvo/sim/tavra_model.h"
#include "kvo/user/user.h"
#include "monitor_fixture.h"

namespace monitor_test {
namespace {

namespace tavra = kvo::sim::tavra;
using namespace std::chrono_literals;

// Waits on the test's (window) thread, letting posted messages through.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    // The steady clock keeps the limit independent of changes to the system time.
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the time, so one that already holds returns at once, without
    // pumping or sleeping. After the limit, a last failed test ends the wait, which can overrun by
    // about one round.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Messages posted to this thread's windows are handled only when the thread fetches them;
        // sleeping alone would hold back the notices that some tests wait for.
        drive::pump();
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The delays are cut to 50 and 100 ms, so that lamp changes and autozeros finish well within
// WaitFor's default limit of 5 s.
tavra::Options InstrumentOptions() {
    tavra::Options options;
    options.powerOnLamps = 1;  // D2 burning: the instrument is ready
    options.lampInit = 100ms;
    options.lampOff = 50ms;
    options.autozero = 100ms;
    return options;
}

class MonitorWithInstrument : public MonitorTest {
protected:
    static constexpr const char* kAddress = "127.0.0.20";

    // The simulator is a member and so exists before SetUp runs. The panel is opened last, after
    // the device has connected and reported ready, so the tests start from a known state.
    void SetUp() override {
        MonitorTest::SetUp();
        // A fatal assertion leaves just the function it stands in, so a failed base SetUp would
        // otherwise go on to start communication on an incomplete fixture.
        if (HasFatalFailure()) return;
        m_pDevice->StartCommunication(0);
        ASSERT_TRUE(WaitFor([&] { return m_pDevice->IsConnected() && DeviceState() == TAVRA_STATE_READY; }));
        OpenDetector();
    }
    // Communication ends first, so that it is no longer running on the device while the base class
    // takes down the rest.
    void TearDown() override {
        m_pDevice->StopCommunication();
        MonitorTest::TearDown();
    }
    // The base configuration is applied first and then changed: no PDA, and the connection led to
    // the simulator's address.
    void Configure(CTavraRWConfig& config) override {
        MonitorTest::Configure(config);
        config.m_bEnablePDA = false;
        tavra_test::TavraTestModule::useSimulator(config, m_Sim, kAddress);
    }

    // Reads the byte inside WithAllData and returns a copy, so no reference to the record, which
    // communication keeps updating, leaves the call.
    BYTE DeviceState() {
        return m_pDevice->WithAllData([](const TAVRA_ALL_DATA& all) { return all.StatusHeader[TAVRA_SH_STATE]; });
    }
    BYTE Header(int index) {
        return m_pDevice->WithAllData([index](const TAVRA_ALL_DATA& all) { return all.StatusHeader[index]; });
    }
    // The callers must name T, because a lambda does not let the compiler deduce it through
    // std::function. The value is copied out while withModel holds the model, so T must be
    // default-constructible and should not refer into the model.
    template <class T>
    T FromModel(const std::function<T(kvo::sim::TavraModel&)>& read) {
        T value{};
        m_Sim.withModel([&](kvo::sim::TavraModel& model) { value = read(model); });
        return value;
    }
    std::uint8_t SimLamp(int lamp) {
        return FromModel<std::uint8_t>([lamp](kvo::sim::TavraModel& m) { return m.lampStatus(lamp); });
    }
    unsigned Autozeros() {
        return FromModel<unsigned>([](kvo::sim::TavraModel& m) { return m.autozeroCount(); });
    }
    // Refreshes until the panel shows `text` in item `id`.
    bool PanelShows(int id, const std::wstring& text) {
        // Refreshing before each comparison makes this work without the runtime's notices; a test
        // about the notices must not use it.
        return WaitFor([&] {
            Refresh();
            return m_pDetectorHost->Text(id) == text;
        });
    }

    // GoogleTest builds a new fixture for each test, so each one gets its own simulator, with D2
    // burning at the start.
    tavra_test::SimInstrument m_Sim{kAddress, InstrumentOptions()};
};

// Each lamp button sends its mask; the instrument's lamps and the panel's
// indicators follow.
TEST_F(MonitorWithInstrument, LampButtonsSwitchTheInstrumentsLamps) {
    DetectorHost& host = *m_pDetectorHost;
    // In this order each click changes at least one lamp: D2 goes off, both come on, D2 goes off
    // again, then the two swap. The last row leaves D2 burning, which the closing check for
    // "Ready" needs.
    struct Case {
        int button;
        bool d2, w;
    } cases[] = {{IDC_TAVRA_MON_LAMPS_OFF, false, false},
                 {IDC_TAVRA_MON_LAMPS_BOTH, true, true},
                 {IDC_TAVRA_MON_LAMP_W, false, true},
                 {IDC_TAVRA_MON_LAMP_D2, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const unsigned before = m_Sim.count(tavra::kSetLamps);
        Refresh();
        ASSERT_TRUE(drive::click(host.Item(c.button)));
        // The count is read right after the click without waiting, so the command must have
        // reached the instrument before the click returns, and exactly once.
        EXPECT_EQ(m_Sim.count(tavra::kSetLamps), before + 1);
        // A lamp may still be changing at this moment, so the test asks whether its status is one
        // of the two off values and does not insist on a burning lamp.
        EXPECT_EQ(SimLamp(0) != tavra::kLampOff && SimLamp(0) != tavra::kLampDeinit, c.d2);
        EXPECT_EQ(SimLamp(1) != tavra::kLampOff && SimLamp(1) != tavra::kLampDeinit, c.w);
        // The indicators follow the record, which communication updates later than the click,
        // hence the repeated refresh.
        ASSERT_TRUE(WaitFor([&] {
            Refresh();
            return host.m_Panel.m_D2Lamp.m_nState == (c.d2 ? 1 : 0) && host.m_Panel.m_WLamp.m_nState == (c.w ? 1 : 0);
        }));
    }
    EXPECT_TRUE(PanelShows(IDC_TAVRA_MON_STATE, L"Ready"));
}

// Bound to the channel, the panel follows the instrument on the runtime's
// notices alone: nothing but the window's messages refreshes it.
TEST_F(MonitorWithInstrument, PanelFollowsTheInstrumentOnTheRuntimesNotices) {
    DetectorHost& host = *m_pDetectorHost;
    // Registers the host's window for the channel's monitor notices. From here on the test calls
    // no Refresh, and the waits below merely read the texts while WaitFor pumps the messages.
    m_pDetector->AttachProperty(host.m_hWnd, &host, CSubDevice::CONTROL_MONITOR);
    m_Sim.withModel([](kvo::sim::TavraModel& m) {
        m.setError(21, true);
        m.setWarning(2, true);
    });
    EXPECT_TRUE(WaitFor([&] { return host.Text(IDC_TAVRA_MON_ERRORS) == L"21" && host.Text(IDC_TAVRA_MON_WARNINGS) == L"2"; }));
    ASSERT_TRUE(drive::click(host.Item(IDC_TAVRA_MON_LAMPS_OFF)));
    EXPECT_TRUE(WaitFor([&] { return host.Text(IDC_TAVRA_MON_STATE) == L"Lamp is off"; }));
    EXPECT_EQ(host.Text(IDC_TAVRA_MON_VALUE_FIRST), L"---");
    EXPECT_GT(host.m_nNotices, 0);
    // Uses the same pointer and kind as the attachment, so that the channel does not keep the
    // address of a host that is about to go away.
    m_pDetector->DetachProperty(&host, CSubDevice::CONTROL_MONITOR);
}

// An error raised in the instrument appears in the errors item; "Decode
// Errors" lists it, highest first, and acknowledges it at the instrument.
TEST_F(MonitorWithInstrument, InstrumentErrorShowsAndIsDecoded) {
    m_Sim.withModel([](kvo::sim::TavraModel& m) {
        m.setError(3, true);
        m.setError(17, true);
    });
    // The errors have to arrive in the device first; a click made earlier could decode an empty
    // list.
    ASSERT_TRUE(PanelShows(IDC_TAVRA_MON_ERRORS, L"17,3"));
    const unsigned acks = m_Sim.count(tavra::kClearErrors);
    drive::Script script;
    script.answer(IDOK);
    ASSERT_TRUE(drive::click(m_pDetectorHost->Item(IDC_TAVRA_MON_DECODE_ERRORS)));
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Decode Errors");
    EXPECT_EQ(boxes[0].text, L"017: " + std::wstring(GetErrorText(17)) + L"\r\n003: " + std::wstring(GetErrorText(3)) +
                                 L"\r\n");
    // Closing the list sends one clear command. The model's mask is then 0 at once, while the
    // panel's item follows with a later record, so that check waits.
    EXPECT_EQ(m_Sim.count(tavra::kClearErrors), acks + 1);
    EXPECT_EQ(FromModel<std::uint64_t>([](kvo::sim::TavraModel& m) { return m.activeErrors(); }), 0u);
    EXPECT_TRUE(PanelShows(IDC_TAVRA_MON_ERRORS, L"---"));
}

// Autozero during an analysis asks first: No sends nothing and records
// nothing; Yes records the audit line and starts the autozero.
TEST_F(MonitorWithInstrument, AutozeroDuringAnAnalysisAsksFirst) {
    auto* state = dynamic_cast<CTavra_DetectorState*>(m_pDetector->GetState());
    ASSERT_NE(state, nullptr);
    Refresh();
    ASSERT_TRUE(m_pDetectorHost->Enabled(IDC_TAVRA_MON_AUTOZERO));
    const unsigned before = Autozeros();
    // The flag is set without a Refresh, so the button is still enabled from the idle state and
    // the click gets through to the question.
    state->SetDetectorFlag(true);
    // Collects the messages of both answers: still empty after No, one entry after Yes.
    kvo::sdk::MessageCapture messages;
    {
        drive::Script script;
        script.answer(IDNO);
        ASSERT_TRUE(drive::click(m_pDetectorHost->Item(IDC_TAVRA_MON_AUTOZERO)));
        EXPECT_TRUE(script.finished());
    }
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Analysis is running! Are you sure to execute autozero now?");
    EXPECT_EQ(boxes[0].caption, L"Warning");
    // The second button of a yes/no box is No, so pressing Enter by habit does not start an
    // autozero.
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
    EXPECT_EQ(Autozeros(), before);
    EXPECT_TRUE(messages.messages().empty());
    {
        drive::Script script;
        script.answer(IDYES);
        ASSERT_TRUE(drive::click(m_pDetectorHost->Item(IDC_TAVRA_MON_AUTOZERO)));
    }
    EXPECT_EQ(Autozeros(), before + 1);
    const auto logged = messages.messages();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].kind, kvo::sdk::MessageKind::SubDeviceEvent);
    EXPECT_EQ(logged[0].code, 4150);
    EXPECT_EQ(logged[0].text, L"Manual autozero was done during analysis.");
    state->SetDetectorFlag(false);
    // Idle, it asks nothing.
    kvo::user::clearMessageBoxLog();
    // The autozero just started takes 100 ms in the simulator, and the panel disables the button
    // in that state, so the next click has to wait until it is ready again.
    ASSERT_TRUE(WaitFor([&] {
        Refresh();
        return m_pDetectorHost->Enabled(IDC_TAVRA_MON_AUTOZERO);
    }));
    ASSERT_TRUE(drive::click(m_pDetectorHost->Item(IDC_TAVRA_MON_AUTOZERO)));
    EXPECT_EQ(Autozeros(), before + 2);
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
}

// In remote mode the output button switches the instrument's output; the
// lamp shows what the instrument reports.
TEST_F(MonitorWithInstrument, OutputButtonTogglesTheInstrumentsOutput) {
    {
        // The mode is written to the instrument itself. The parameters are read first, so that the
        // other fields go back unchanged.
        CTavraProtocol protocol(m_pDevice);
        TAVRA_CONFIG_PARS pars{};
        ASSERT_TRUE(protocol.ReadConfigPars(&pars));
        pars.nDigitalOutputMode = 1;
        ASSERT_TRUE(protocol.WriteConfigPars(&pars));
    }
    // The panel decides from the device's configuration whether the output can be clicked, so the
    // same mode must be set here too.
    Common().m_ConfigPars.nDigitalOutputMode = 1;
    CTavra_DetectorMonitorPanel& panel = m_pDetectorHost->m_Panel;
    // Two clicks are needed to prove toggling: the first must switch the output on, the second off
    // again.
    for (bool expected : {true, false}) {
        Refresh();
        ASSERT_TRUE(drive::click(m_pDetectorHost->Item(IDC_TAVRA_MON_OUTPUT1)));
        EXPECT_EQ(FromModel<bool>([](kvo::sim::TavraModel& m) { return m.digitalOutput(); }), expected);
        ASSERT_TRUE(WaitFor([&] {
            Refresh();
            // The lamp is compared with bit 0 of the reported header as well, so a panel that
            // merely flipped its own lamp at the click would not satisfy the wait.
            return panel.m_Output.GetState() == expected && ((Header(TAVRA_SH_OUTPUT) & 1) != 0) == expected;
        }));
        EXPECT_TRUE(panel.m_Output.IsClickable());
    }
}

// Info and Log read the instrument's information and logs into their
// dialogs; while an analysis runs (the buttons are then disabled, but the
// commands may still come) they ask first and record the audit line.
TEST_F(MonitorWithInstrument, InfoAndLogShowTheInstrumentsReports) {
    struct Case {
        int button;
        UINT audit;
        const wchar_t* question;
        const wchar_t* shown;
    } cases[] = {{IDC_TAVRA_MON_INFO, 4151, L"Analysis is running! Are you sure to read info data now?", L"SIM00001"},
                 {IDC_TAVRA_MON_LOG, 4152, L"Analysis is running! Are you sure to read log data now?", L"Power on"}};
    auto* state = dynamic_cast<CTavra_DetectorState*>(m_pDetector->GetState());
    ASSERT_NE(state, nullptr);
    CTavra_DetectorMonitorPanel& panel = m_pDetectorHost->m_Panel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        std::wstring shown;
        // Runs while the dialog is open: it copies the text out and then closes the dialog with
        // Cancel, without which the command that opened it would not return. The text goes into a
        // variable outside, as the control is gone afterwards.
        auto readDialog = [&](HWND dialog) {
            shown = drive::text(drive::findById(dialog, 2079));
            drive::click(drive::findById(dialog, IDCANCEL));
        };
        {
            drive::Script script;
            script.dialog(readDialog);
            Refresh();
            ASSERT_TRUE(drive::click(m_pDetectorHost->Item(c.button)));
            EXPECT_TRUE(script.finished());
        }
        // On failure the text is narrowed character by character for the message; that affects the
        // output, not the check.
        EXPECT_NE(shown.find(c.shown), std::wstring::npos) << std::string(shown.begin(), shown.end());

        state->SetDetectorFlag(true);
        Refresh();
        EXPECT_FALSE(m_pDetectorHost->Enabled(c.button));
        // Emptied once for both answers, so the log ends with two boxes: index 0 from No and index
        // 1 from Yes.
        kvo::user::clearMessageBoxLog();
        kvo::sdk::MessageCapture messages;
        {
            drive::Script script;
            script.answer(IDNO);
            // The button is disabled now, so the command is handed to the panel directly. It
            // returns false when the user declines and true when the report was shown.
            EXPECT_FALSE(panel.OnCommand(c.button, BN_CLICKED));
        }
        EXPECT_TRUE(messages.messages().empty());
        {
            drive::Script script;
            // The order matters: the question comes first, and the dialog opens only after Yes.
            script.answer(IDYES).dialog(readDialog);
            EXPECT_TRUE(panel.OnCommand(c.button, BN_CLICKED));
            EXPECT_TRUE(script.finished());
        }
        const auto boxes = kvo::user::messageBoxLog();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].text, c.question);
        const auto logged = messages.messages();
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].code, static_cast<long>(c.audit));
        // The next row starts with a real click, for which its button must be enabled again after
        // the Refresh.
        state->SetDetectorFlag(false);
    }
}

}  // namespace
}  // namespace monitor_test
