// The Qor Detector monitor panel with communication running against the
// simulator's Qor model over TCP (each test on its own loopback address,
// 127.0.0.230 to 127.0.0.235, an ephemeral port): its buttons reach the
// instrument through their own protocols beside the device's polling, and
// what the instrument then reports shows on the panel.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "DevReport_ids.h"
#include "QorTexts.h"
#include "kvo/sdk/messages.h"
#include "kvo/sim/qor_model.h"
#include "kvo/sim/tcp_endpoint.h"
#include "qor_monitor_fixture.h"
#include "qor_stream.h"
#include "qor_warnings.h"
#include "sockets_started.h"
#include "wait_for.h"

namespace qor_monitor_test {
namespace {

using namespace std::chrono_literals;

class QorMonitorWithInstrument : public QorMonitorTest {
protected:
    explicit QorMonitorWithInstrument(const char* address) : m_Address(address) {}

    void SetUp() override {
        kvo::sim::qor::Options options = kvo::sim::qor::series18();
        options.autozeroMs = 100;
        m_pEndpoint = std::make_unique<kvo::sim::TcpEndpoint>(std::make_unique<kvo::sim::QorModel>(options),
                                                              m_Address, 0);
        QorMonitorTest::SetUp();
        if (HasFatalFailure()) return;
        m_pDevice->StartCommunication(0);
        ASSERT_TRUE(WaitOnPanel([&] { return m_pDevice->IsConnected() && Record().m_bStreaming.load(); }));
        ASSERT_TRUE(Record().m_bSeries18.load());
        OpenPanel();
    }
    void TearDown() override {
        if (m_pDevice) m_pDevice->StopCommunication();
        if (m_pEndpoint) m_pEndpoint->stop();
    }
    void ConfigureDevice(CQorRWConfig& rw, CQorROConfig& ro) override {
        QorMonitorTest::ConfigureDevice(rw, ro);
        unsigned a = 0, b = 0, c = 0, d = 0;
        std::sscanf(m_Address, "%u.%u.%u.%u", &a, &b, &c, &d);
        rw.m_nInterface = CQorRWConfig::INTERFACE_LAN;
        rw.m_TCPPipeConfig.SetAddress(BYTE(a), BYTE(b), BYTE(c), BYTE(d), m_pEndpoint->port());
    }

    // Waits on the test's (window) thread, letting posted messages through
    // and refreshing the panel as the runtime's notices would.
    bool WaitOnPanel(const std::function<bool()>& done) {
        return kvo::test::waitFor(
            [&] {
                drive::pump();
                if (m_pHost) Refresh();
                return done();
            },
            5s);
    }
    template <class T>
    T FromModel(const std::function<T(kvo::sim::QorModel&)>& read) {
        T value{};
        m_pEndpoint->withModel(
            [&](kvo::sim::Model& model, kvo::sim::Session&) { value = read(static_cast<kvo::sim::QorModel&>(model)); });
        return value;
    }
    void ToModel(const std::string& request) {
        m_pEndpoint->withModel([&](kvo::sim::Model& model, kvo::sim::Session&) {
            static_cast<kvo::sim::QorModel&>(model).answer(request);
        });
    }
    bool LampOn() { return FromModel<bool>([](kvo::sim::QorModel& m) { return m.lampOn(); }); }
    bool DataStream() { return FromModel<bool>([](kvo::sim::QorModel& m) { return m.dataStream(); }); }
    // The lamp burning and the stream running, as the poll restarts it.
    void Measuring() {
        if (!LampOn()) {
            CQorProtocol protocol(m_pDevice);
            ASSERT_TRUE(protocol.SetLamp(true));
        }
        ASSERT_TRUE(WaitOnPanel([&] { return DataStream() && IsMeasuringState(Record().m_nState.load()); }));
    }

    kvo::test::SocketsStarted m_Sockets;
    const char* m_Address;
    std::unique_ptr<kvo::sim::TcpEndpoint> m_pEndpoint;
};

// The lamp button switches the lamp on when the instrument is idle; when it
// is busy it stops the stream first and switches the lamp off.
class QorMonitorLamp : public QorMonitorWithInstrument {
protected:
    QorMonitorLamp() : QorMonitorWithInstrument("127.0.0.230") {}
};

TEST_F(QorMonitorLamp, LampButtonSwitchesTheInstrumentsLamp) {
    QorMonitorHost& host = *m_pHost;
    ToModel("#LPwF");
    ASSERT_TRUE(WaitOnPanel([&] { return host.Text(IDC_QOR_MON_LAMP) == L"Turn Lamp On"; }));
    ASSERT_TRUE(drive::click(host.Item(IDC_QOR_MON_LAMP)));
    EXPECT_TRUE(LampOn());
    EXPECT_TRUE(WaitOnPanel([&] { return host.Text(IDC_QOR_MON_LAMP) == L"Turn Lamp Off"; }));
    EXPECT_TRUE(WaitOnPanel([&] { return host.m_Panel.m_Lamp.m_nState == 1 && DataStream(); }));

    ASSERT_TRUE(drive::click(host.Item(IDC_QOR_MON_LAMP)));
    EXPECT_FALSE(LampOn());
    EXPECT_FALSE(DataStream()) << "the stream is stopped with the lamp";
    EXPECT_TRUE(WaitOnPanel([&] { return host.Text(IDC_QOR_MON_LAMP) == L"Turn Lamp On"; }));
    EXPECT_EQ(host.m_Panel.m_Lamp.m_nState, 0);
    EXPECT_FALSE(host.Enabled(IDC_QOR_MON_AUTOZERO));
}

// Autozero during an analysis asks first: No sends nothing and records
// nothing; Yes records the audit line and runs the autozero. Idle, it asks
// nothing.
class QorMonitorAutozero : public QorMonitorWithInstrument {
protected:
    QorMonitorAutozero() : QorMonitorWithInstrument("127.0.0.231") {}
    int Autozeros() { return FromModel<int>([](kvo::sim::QorModel& m) { return m.autozeros(); }); }
};

TEST_F(QorMonitorAutozero, AutozeroDuringAnAnalysisAsksFirst) {
    Measuring();
    QorMonitorHost& host = *m_pHost;
    ASSERT_TRUE(WaitOnPanel([&] { return host.Enabled(IDC_QOR_MON_AUTOZERO); }));
    const int before = Autozeros();
    State().SetDetectorFlag(true);
    kvo::sdk::MessageCapture messages;
    auto audits = [&] {
        std::vector<kvo::sdk::RuntimeMessage> found;
        for (const auto& m : messages.messages())
            if (m.kind == kvo::sdk::MessageKind::SubDeviceEvent) found.push_back(m);
        return found;
    };
    {
        drive::Script script;
        script.answer(IDNO);
        ASSERT_TRUE(drive::click(host.Item(IDC_QOR_MON_AUTOZERO)));
        EXPECT_TRUE(script.finished());
    }
    auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Analysis is running! Are you sure to execute autozero now?");
    EXPECT_EQ(boxes[0].caption, L"Warning");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2));
    EXPECT_EQ(Autozeros(), before);
    EXPECT_TRUE(audits().empty());
    {
        drive::Script script;
        script.answer(IDYES);
        ASSERT_TRUE(drive::click(host.Item(IDC_QOR_MON_AUTOZERO)));
    }
    EXPECT_EQ(Autozeros(), before + 1);
    ASSERT_EQ(audits().size(), 1u);
    EXPECT_EQ(audits()[0].code, 3951);
    EXPECT_EQ(audits()[0].text, L"Manual autozero was done during analysis.");
    State().SetDetectorFlag(false);

    // The instrument comes back from its autozero; idle, nothing is asked.
    ASSERT_TRUE(WaitOnPanel([&] { return FromModel<int>([](kvo::sim::QorModel& m) { return m.state(); }) != 3; }));
    kvo::user::clearMessageBoxLog();
    ASSERT_TRUE(drive::click(host.Item(IDC_QOR_MON_AUTOZERO)));
    EXPECT_EQ(Autozeros(), before + 2);
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());
    EXPECT_EQ(audits().size(), 1u);

    // A refused autozero is told, not passed over.
    auto refusals = [&] { return qor_test::CountWarnings(messages, IDS_QOR_AUTOZERO_FAILED); };
    EXPECT_EQ(refusals(), 0);
    m_pEndpoint->withModel([](kvo::sim::Model& m, kvo::sim::Session&) { m.setOption("refuse", "ZRw"); });
    ASSERT_TRUE(WaitOnPanel([&] { return FromModel<int>([](kvo::sim::QorModel& m) { return m.state(); }) != 3; }));
    ASSERT_TRUE(drive::click(host.Item(IDC_QOR_MON_AUTOZERO)));
    EXPECT_EQ(Autozeros(), before + 2);
    EXPECT_EQ(refusals(), 1);
}

// An output the method leaves to the user toggles at each click, and the
// panel shows what the instrument then reports; an output in mode 0 is
// not switched.
class QorMonitorOutputs : public QorMonitorWithInstrument {
protected:
    QorMonitorOutputs() : QorMonitorWithInstrument("127.0.0.232") {}
    int Outputs() { return FromModel<int>([](kvo::sim::QorModel& m) { return m.outputs(); }); }
};

TEST_F(QorMonitorOutputs, OutputsToggleOnlyInRemoteMode) {
    QorMonitorHost& host = *m_pHost;
    CQor_DetectorMonitorPanel& panel = host.m_Panel;
    Common().m_nDOutCfg[0] = 0;
    Common().m_nDOutCfg[1] = 1;
    Refresh();
    ASSERT_EQ(Outputs(), 0);
    EXPECT_FALSE(panel.m_Outputs[0].IsClickable());
    ASSERT_TRUE(drive::click(host.Item(IDC_QOR_MON_OUTPUT1)));
    EXPECT_EQ(Outputs(), 0) << "mode 0: not the user's to switch";

    const struct {
        int button;
        int expected;
    } clicks[] = {{IDC_QOR_MON_OUTPUT2, 2}, {IDC_QOR_MON_OUTPUT2, 0}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.expected);
        ASSERT_TRUE(drive::click(host.Item(c.button)));
        EXPECT_EQ(Outputs(), c.expected);
        EXPECT_TRUE(WaitOnPanel([&] { return panel.m_Outputs[1].GetState() == (c.expected != 0); }));
        EXPECT_TRUE(panel.m_Outputs[1].IsClickable());
    }
    EXPECT_FALSE(panel.m_Outputs[0].GetState());
}

// A scan the instrument refuses (its lamp went out) is said in a message;
// the stream, stopped for the scan, runs again afterwards as after a scan
// that came.
class QorMonitorScan : public QorMonitorWithInstrument {
protected:
    QorMonitorScan() : QorMonitorWithInstrument("127.0.0.233") {}
};

TEST_F(QorMonitorScan, FailedScanSaysSoAndTheStreamComesBack) {
    Measuring();
    CQor_DetectorMonitorPanel& panel = m_pHost->m_Panel;
    ToModel("#LPwF");  // the lamp goes out behind the device's back
    kvo::user::clearMessageBoxLog();
    bool streamDuringBox = true;
    bool dialogShown = false;
    // At the message the stream is off; the lamp is lit again meanwhile so
    // that the instrument can take the stream back. A scan dialog would be
    // wrong: it is noted and closed.
    auto previous = kvo::user::setModalResponder([&](const kvo::user::ModalEvent& event) {
        if (event.kind == kvo::user::ModalKind::DialogEntry || event.kind == kvo::user::ModalKind::DialogIdle) {
            dialogShown = true;
            ::PostMessageW(event.window, WM_COMMAND, IDCANCEL, 0);
            return 1;
        }
        if (event.kind != kvo::user::ModalKind::MessageBox) return 0;
        streamDuringBox = DataStream();
        ToModel("#LPwT");
        return IDOK;
    });
    EXPECT_TRUE(panel.OnCommand(IDC_QOR_MON_SCAN, BN_CLICKED));
    kvo::user::setModalResponder(std::move(previous));
    const auto boxes = kvo::user::messageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"The scan is not available. Probably the lamp is off or the unit is busy!");
    EXPECT_EQ(boxes[0].caption, L"Warning");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_FALSE(dialogShown);
    EXPECT_FALSE(streamDuringBox);
    EXPECT_TRUE(DataStream()) << "switched on again after the failed scan";
    EXPECT_TRUE(Record().m_bStreaming.load());

    // The CCD scan: refused with its own text; scan mode is left again.
    ToModel("#LPwF");
    kvo::user::clearMessageBoxLog();
    {
        drive::Script script;
        script.answer(IDOK);
        EXPECT_TRUE(panel.OnCommand(IDC_QOR_MON_SCAN_CCD, BN_CLICKED));
    }
    ASSERT_EQ(kvo::user::messageBoxLog().size(), 1u);
    EXPECT_EQ(kvo::user::messageBoxLog()[0].text, L"The scan is not available. Probably the unit is busy!");
    EXPECT_FALSE(FromModel<bool>([](kvo::sim::QorModel& m) { return m.scanMode(); }));
}

// A scan that comes is shown in the scan dialog; the stream runs again
// after the dialog closed.
class QorMonitorScanShown : public QorMonitorWithInstrument {
protected:
    QorMonitorScanShown() : QorMonitorWithInstrument("127.0.0.234") {}
};

TEST_F(QorMonitorScanShown, ScanShowsTheDialogAndTheStreamComesBack) {
    Measuring();
    bool streamWhileShown = true;
    std::wstring caption;
    drive::Script script;
    script.dialog([&](HWND dialog) {
        streamWhileShown = DataStream();
        caption = drive::text(dialog);
        drive::click(drive::findById(dialog, IDCANCEL));
    });
    ASSERT_TRUE(drive::click(m_pHost->Item(IDC_QOR_MON_SCAN)));
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(caption, L"Detector Scan");
    EXPECT_FALSE(streamWhileShown);
    EXPECT_TRUE(DataStream());
}

// Info reads the instrument's value table into the information dialog under
// the instrument's identity; while an analysis runs it asks first, and No
// reads nothing.
class QorMonitorInfo : public QorMonitorWithInstrument {
protected:
    QorMonitorInfo() : QorMonitorWithInstrument("127.0.0.235") {}
};

TEST_F(QorMonitorInfo, InfoShowsTheInstrumentsValuesUnderItsIdentity) {
    std::wstring shown;
    auto readDialog = [&](HWND dialog) {
        shown = drive::text(drive::findById(dialog, IDC_DEV_REPORT_TEXT));
        drive::click(drive::findById(dialog, IDCANCEL));
    };
    {
        drive::Script script;
        script.dialog(readDialog);
        ASSERT_TRUE(drive::click(m_pHost->Item(IDC_QOR_MON_INFO)));
        EXPECT_TRUE(script.finished());
    }
    for (const wchar_t* expected : {L"Qor18DAD800-SQX7", L"18-0042", L"KvoVakuQor v1.8.0.0", L"D2-7731"})
        EXPECT_NE(shown.find(expected), std::wstring::npos) << testing::PrintToString(expected);

    State().SetDetectorFlag(true);
    shown.clear();
    {
        drive::Script script;
        script.answer(IDNO);
        EXPECT_FALSE(m_pHost->m_Panel.OnCommand(IDC_QOR_MON_INFO, BN_CLICKED));
        EXPECT_TRUE(script.finished());
        EXPECT_TRUE(script.unexpected().empty());
    }
    ASSERT_EQ(kvo::user::messageBoxLog().size(), 1u);
    EXPECT_EQ(kvo::user::messageBoxLog()[0].text,
              L"Analysis is running! Are you sure to execute demanded operation now?");
    {
        drive::Script script;
        script.answer(IDYES).dialog(readDialog);
        EXPECT_TRUE(m_pHost->m_Panel.OnCommand(IDC_QOR_MON_INFO, BN_CLICKED));
        EXPECT_TRUE(script.finished());
    }
    EXPECT_NE(shown.find(L"18-0042"), std::wstring::npos);
    State().SetDetectorFlag(false);
}

}  // namespace
}  // namespace qor_monitor_test
