// The channel monitor's commands against an instrument on the in-process
// serial pair: what each button sends, in which order, and what the user is
// shown when the instrument answers or does not.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../wire/orvexdad_wire_link.h"
#include "OrvexDAD_DetectorMonitorPanel.h"
#include "kvo/sdk/messages.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/user/user.h"
#include "kvo/win/settings.h"
#include "orvexdad_device_module.h"
#include "orvexdad_monitor_ids.h"

namespace {

using namespace orvexdad_device;
using OdMonRequests = std::vector<std::string>;

// The setting for the port names the serial pair, the endpoint puts a scripted detector on that
// pair, and the device is made for the same port. A test scripts the replies, presses a button
// through the panel, then compares the requests that arrived and the message boxes that were
// logged.
class OrvexDADMonitorCommands : public ::testing::Test {
protected:
    // The port number forms the setting's name and is also given to the device; the two must agree
    // or the device would not find the pair.
    static constexpr int kPort = 75;
    static constexpr const char* kPair = "orvexmon-scripted-pair";

    OrvexDADMonitorCommands()
        : m_Setting("KVO_COM" + std::to_string(kPort)),
          m_Endpoint(std::make_unique<orvexdad_wire::ScriptedDetector>(), kPair) {
        kvo::win::setSetting(m_Setting, std::string("pair:") + kPair);
        m_Device = m_Module.MakeDevice([](COrvexDADRWConfig& rw) { rw.m_nChannels = 2; }, kPort);
    }
    // The device lets go of the link here, in the destructor's body, while the endpoint member
    // still exists. The setting is reset last, so that it does not stay behind for later tests.
    ~OrvexDADMonitorCommands() override {
        m_Device->StopCommunication();
        m_Device->ClosePipe();
        kvo::win::setSetting(m_Setting, std::nullopt);
    }
    // Opening the link is asserted here because ASSERT macros cannot be used in a constructor. The
    // message box log is shared by the process, so boxes from earlier tests are cleared.
    void SetUp() override {
        ASSERT_TRUE(m_Device->InitComm());
        m_Panel.Bind(nullptr, m_Device.get(), Detector(*m_Device, 0));
        kvo::user::clearMessageBoxLog();
    }
    // Replaces the whole reply table and empties the request list in one step, so Sent() reports
    // only what came since the last Script(). The cast relies on the constructor having given the
    // endpoint a ScriptedDetector.
    void Script(std::map<std::string, std::string> replies) {
        m_Endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
            auto& detector = static_cast<orvexdad_wire::ScriptedDetector&>(m);
            detector.m_Replies = std::move(replies);
            detector.m_Requests.clear();
        });
    }
    // Copies the list inside withModel, so that the comparison afterwards works on the test's own
    // copy.
    OdMonRequests Sent() {
        OdMonRequests requests;
        m_Endpoint.withModel([&](kvo::sim::Model& m, kvo::sim::Session&) {
            requests = static_cast<orvexdad_wire::ScriptedDetector&>(m).m_Requests;
        });
        return requests;
    }
    // Writes the state straight into the stream's scan, so a test picks a state without the
    // instrument sending a line.
    void SetStreamState(int state) {
        m_Device->GetOrvexDADStream().Modify([state](CStreamScan& scan) { scan.m_nState = state; });
    }
    std::vector<kvo::user::MessageBoxRecord> Boxes() const { return kvo::user::messageBoxLog(); }

    DeviceModule m_Module;
    // Initialised from m_Module, which must therefore be declared before it.
    AFX_MAINTAIN_STATE2 m_State{m_Module.State()};
    std::string m_Setting;
    kvo::sim::SerialPairEndpoint m_Endpoint;
    std::unique_ptr<COrvexDADDevice> m_Device;
    // Declared after the device it is bound to by raw pointer, so it is destroyed first.
    COrvexDAD_DetectorMonitorPanel m_Panel;
};

// From state 0 the button sends the switch-on command alone; from states 2 and 9 #SAu must go out
// before #LPwF.
TEST_F(OrvexDADMonitorCommands, LampButtonSwitchesByTheStreamState) {
    const struct {
        int state;
        OdMonRequests sent;
    } cases[] = {
        {0, {"#LPwT\n"}},
        {2, {"#SAu\n", "#LPwF\n"}},
        {9, {"#SAu\n", "#LPwF\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Script({{"#LPwT\n", "LPw\n"}, {"#LPwF\n", "LPw\n"}, {"#SAu\n", "SAu\n"}});
        SetStreamState(c.state);
        EXPECT_TRUE(m_Panel.OnCommand(IDC_ORVEXDAD_MON_LAMP));
        EXPECT_EQ(Sent(), c.sent);
    }
    // An unanswered lamp command is not retried and shows nothing.
    Script({});
    // The loop left state 9, in which #SAu would come first; state 0 makes the lamp command the
    // only request.
    SetStreamState(0);
    m_Panel.OnLamp();
    EXPECT_EQ(Sent(), OdMonRequests{"#LPwT\n"});
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(OrvexDADMonitorCommands, AutozeroWhileIdleAsksNothing) {
    Script({{"#ZRw\n", "ZRwT\n"}});
    EXPECT_TRUE(m_Panel.OnCommand(IDC_ORVEXDAD_MON_AUTOZERO));
    EXPECT_EQ(Sent(), OdMonRequests{"#ZRw\n"});
    EXPECT_TRUE(Boxes().empty());
}

// Answering No must leave the instrument untouched: no request and no event. Yes sends the
// autozero and also records it as a sub-device event.
TEST_F(OrvexDADMonitorCommands, DuringAnAnalysisAutozeroAndReportAskFirst) {
    // This flag is what makes the panel take the analysis as running; the idle test leaves it
    // unset and gets no question.
    dynamic_cast<CDADDetectorState*>(Detector(*m_Device, 0)->GetState())->SetDetectorFlag(true);
    const struct {
        UINT button;
        int answer;
        OdMonRequests sent;
        bool event;
        const wchar_t* question;
    } cases[] = {
        {IDC_ORVEXDAD_MON_AUTOZERO, IDNO, {}, false, L"Analysis is running! Are you sure to execute autozero now?"},
        {IDC_ORVEXDAD_MON_AUTOZERO,
         IDYES,
         {"#ZRw\n"},
         true,
         L"Analysis is running! Are you sure to execute autozero now?"},
        {IDC_ORVEXDAD_MON_REPORT, IDNO, {}, false, L"Analysis is running! Are you sure to read report now?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.button << " answered " << c.answer);
        Script({{"#ZRw\n", "ZRwT\n"}});
        kvo::user::clearMessageBoxLog();
        const int answer = c.answer;
        // The responder is global, so the previous one is kept and put back after the command;
        // otherwise this row's answer would reach later boxes.
        const kvo::user::ModalResponder previous =
            kvo::user::setModalResponder([answer](const kvo::user::ModalEvent& e) {
                return e.kind == kvo::user::ModalKind::MessageBox ? answer : 0;
            });
        // A new capture for each row, so an event from the row before is not counted again.
        kvo::sdk::MessageCapture events;
        EXPECT_TRUE(m_Panel.OnCommand(c.button));
        kvo::user::setModalResponder(previous);
        EXPECT_EQ(Sent(), c.sent);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, c.question);
        EXPECT_EQ(Boxes()[0].caption, L"Warning");
        // MB_DEFBUTTON2 makes No the default, so pressing Enter by habit does not disturb the
        // analysis.
        EXPECT_EQ(Boxes()[0].type, UINT{MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2});
        bool reported = false;
        for (const auto& m : events.messages())
            reported = reported ||
                       (m.kind == kvo::sdk::MessageKind::SubDeviceEvent && m.code == IDS_ORVEXDAD_MON_CHG_AUTOZERO);
        EXPECT_EQ(reported, c.event);
    }
}

// The read is framed by #SAu before and #SAs after it. The reply CRrERR turns the report box into
// an error box.
TEST_F(OrvexDADMonitorCommands, ReportIsShownOrItsFailureReported) {
    Script({{"#SAu\n", "SAu\n"}, {"#SAs\n", "SAs\n"}, {"#CRr\n", "CRrLamp:on  \n"}});
    EXPECT_TRUE(m_Panel.OnCommand(IDC_ORVEXDAD_MON_REPORT));
    EXPECT_EQ(Sent(), (OdMonRequests{"#SAu\n", "#CRr\n", "#SAs\n"}));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, L"Device Report");
    EXPECT_NE(Boxes()[0].text.find(L"Lamp:"), std::wstring::npos) << "the report's record";

    kvo::user::clearMessageBoxLog();
    Script({{"#SAu\n", "SAu\n"}, {"#SAs\n", "SAs\n"}, {"#CRr\n", "CRrERR\n"}});
    m_Panel.OnReport();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, L"Reading device report failed!");
    EXPECT_EQ(Boxes()[0].caption, L"Error");
    // Only the icon bits are compared, so the box's buttons are left open.
    EXPECT_EQ(Boxes()[0].type & MB_ICONMASK, UINT{MB_ICONERROR});
}

// The script has no reply for #SIr, so the scan fails while the requests around it are answered.
TEST_F(OrvexDADMonitorCommands, AFailedScanIsReportedAndDecodeShowsTheErrorBits) {
    Script({{"#SAu\n", "SAu\n"}, {"#SAs\n", "SAs\n"}});
    EXPECT_TRUE(m_Panel.OnCommand(IDC_ORVEXDAD_MON_SCAN));
    const OdMonRequests sent = Sent();
    // Asserted, since the next check indexes into the list.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1], "#SIr\n") << "an intensity scan";
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, L"Test operation failed!");
    EXPECT_EQ(Boxes()[0].caption, L"Error");

    kvo::user::clearMessageBoxLog();
    Script({});
    // Decoding reads the bits held in the detector's state, so they are set there and no reply is
    // scripted.
    dynamic_cast<CDADDetectorState*>(Detector(*m_Device, 0)->GetState())->SetErrorBits(0x1);
    EXPECT_TRUE(m_Panel.OnCommand(IDC_ORVEXDAD_MON_DECODE));
    EXPECT_TRUE(Sent().empty()) << "decoding asks the instrument nothing";
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, L"Decode Errors");
    EXPECT_NE(Boxes()[0].text.find(L"Bad block of High Voltage"), std::wstring::npos);
    EXPECT_FALSE(m_Panel.OnCommand(IDC_ORVEXDAD_MON_ABS_SCAN)) << "no command behind the further scan buttons";
}

}  // namespace
