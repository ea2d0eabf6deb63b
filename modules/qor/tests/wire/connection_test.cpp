// The connection's reading of the instrument against the simulated one: the
// commands in their order, the identity, the model classes in the device
// record, the wavelength range cut to 200 to 800 nm and the option flags of
// a series-18 status record; and what a failed step leaves.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "QorTexts.h"
#include "kvo/sdk/messages.h"
#include "qor_stream.h"
#include "qor_link_module.h"
#include "qor_model_link.h"

namespace {

using qor_test::ModelLinkProtocol;
using qor_test::QorTestDevice;

TEST(QorConnection, Series18InstrumentInOrder) {
    QorTestDevice device;
    ModelLinkProtocol protocol(&device);
    QorInstrumentFacts facts;
    ASSERT_TRUE(protocol.ReadInstrument(facts));
    EXPECT_EQ(protocol.m_Sent,
              (std::vector<std::string>{"#DTr\n", "#MDr\n", "#SNr\n", "#SWr\n", "#EXr\n", "#ASr\n", "#XNr\n",
                                        "#SFr\n", "#LLr\n", "#LNr\n", "#WRr\n", "#SYr0\n"}));
    EXPECT_EQ(std::wstring(facts.devName), L"Qor18DAD800");
    EXPECT_EQ(std::wstring(facts.model), L"SQX7");
    EXPECT_EQ(std::wstring(facts.serialNumber), L"18-0042");
    EXPECT_EQ(std::wstring(facts.firmware), L"1.05");
    EXPECT_EQ(std::wstring(facts.lampId), L"D2-7731");
    EXPECT_DOUBLE_EQ(facts.lampHours, 123.45);
    EXPECT_EQ(facts.wlMin, 200);  // the instrument says 190
    EXPECT_EQ(facts.wlMax, 800);
    // Option byte 0x7C: every flag, the display among them, so the display
    // name is the extended name.
    ASSERT_TRUE(facts.hasOptions);
    EXPECT_EQ(facts.optionByte, 0x7C);
    EXPECT_EQ(std::wstring(facts.vfdName), L"Qor18DAD800");
    EXPECT_TRUE(device.m_Record.m_bSeries18.load());
    EXPECT_FALSE(device.m_Record.m_bFix.load());
    EXPECT_EQ(device.m_Record.m_nChannelCount.load(), 4);
    EXPECT_EQ(device.m_Record.m_nWLMin.load(), 200);
    EXPECT_EQ(device.m_Record.m_Stream.GetSettings().SampleRate, protocol.m_Model.sampleRate());
}

// A range wholly above what the module measures leaves no window: the
// connection fails, says why, and the record keeps its range.
TEST(QorConnection, ARangeOutsideTwoHundredToEightHundredIsRefused) {
    kvo::sdk::MessageCapture capture;
    QorTestDevice device;
    kvo::sim::qor::Options options = kvo::sim::qor::series18();
    options.wavelengthMin = 850;
    options.wavelengthMax = 900;
    ModelLinkProtocol protocol(&device, options);
    QorInstrumentFacts facts;
    EXPECT_FALSE(protocol.ReadInstrument(facts));
    std::vector<std::wstring> errors;
    for (const auto& m : capture.messages())
        if (m.kind == kvo::sdk::MessageKind::DeviceError) errors.push_back(m.text);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(L"850 to 900 nm"), std::wstring::npos) << errors[0];
    EXPECT_EQ(device.m_Record.m_nWLMin.load(), 200);
    EXPECT_EQ(device.m_Record.m_nWLMax.load(), 400);
}

// The stream set-up goes on without a connection but says so.
TEST(QorConnection, AStreamOpenedWithoutAConnectionIsTold) {
    kvo::sdk::MessageCapture capture;
    QorTestDevice device;
    ModelLinkProtocol protocol(&device);
    protocol.m_bInstrumentError = true;
    EXPECT_TRUE(protocol.OpenStream(0));
    std::vector<std::wstring> warnings;
    for (const auto& m : capture.messages())
        if (m.kind == kvo::sdk::MessageKind::DeviceError) warnings.push_back(m.text);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], std::wstring(LoadQorString(IDS_QOR_STREAM_UNCONNECTED)));
}

TEST(QorConnection, OlderInstrumentHasNoStatusOptions) {
    QorTestDevice device;
    ModelLinkProtocol protocol(&device, kvo::sim::qor::olderTwoChannel());
    QorInstrumentFacts facts;
    ASSERT_TRUE(protocol.ReadInstrument(facts));
    EXPECT_FALSE(device.m_Record.m_bSeries18.load());
    EXPECT_EQ(device.m_Record.m_nChannelCount.load(), 2);
    EXPECT_FALSE(facts.hasOptions);
    EXPECT_EQ(protocol.LastSent(), "#WRr\n");
}

// A link on which the instrument does not answer one request.
class SilentOn : public ModelLinkProtocol {
public:
    SilentOn(CDevice* device, std::string request) : ModelLinkProtocol(device), m_Request(std::move(request)) {}

protected:
    bool Exchange(const std::string& request, DWORD timeoutMs) override {
        if (request != m_Request) return ModelLinkProtocol::Exchange(request, timeoutMs);
        m_Sent.push_back(request);
        return false;
    }

private:
    std::string m_Request;
};

TEST(QorConnection, FailedStepsEndTheReading) {
    for (const char* request : {"#DTr\n", "#LLr\n", "#WRr\n"}) {
        QorTestDevice device;
        SilentOn protocol(&device, request);
        QorInstrumentFacts facts;
        EXPECT_FALSE(protocol.ReadInstrument(facts)) << request;
        EXPECT_EQ(protocol.LastSent(), request) << "nothing is asked after the failed step";
    }
    // The sample rate is not needed: its failure is passed over.
    QorTestDevice device;
    SilentOn protocol(&device, "#SFr\n");
    QorInstrumentFacts facts;
    EXPECT_TRUE(protocol.ReadInstrument(facts));
    EXPECT_EQ(device.m_Record.m_Stream.GetSettings().SampleRate, 5);
    // An instrument the module does not drive.
    QorTestDevice other;
    ModelLinkProtocol foreign(&other);
    foreign.m_Model.setOption("type", "XYZ100");
    EXPECT_FALSE(foreign.ReadInstrument(facts));
}

// The device with its own configurations, as the factory gives them.
class ConfiguredDevice : public QorTestDevice {
public:
    ConfiguredDevice() {
        auto* rw = new CQorRWConfig;
        rw->m_SerialPipeConfig.m_nBaudRate = 115200;
        SetRWConfig(rw);
        SetROConfig(new CQorROConfig);
    }
    CQorROConfig& RO() { return *static_cast<CQorROConfig*>(GetROConfig()); }
};

TEST(QorConnection, ConnectFillsTheReadOnlyConfiguration) {
    ConfiguredDevice device;
    ModelLinkProtocol protocol(&device);
    ASSERT_TRUE(protocol.Connect(nullptr));
    CQorROConfig& ro = device.RO();
    EXPECT_EQ(std::wstring(ro.m_strDevName), L"Qor18DAD800");
    EXPECT_EQ(std::wstring(ro.m_strSerialNumber), L"18-0042");
    EXPECT_EQ(std::wstring(ro.m_strVFDName), L"Qor18DAD800");
    EXPECT_EQ(ro.m_nWLMin, 200);
    EXPECT_EQ(ro.m_nWLMax, 800);
    EXPECT_EQ(ro.m_nBaudRate, 115200);  // the user's serial rate
    EXPECT_TRUE(ro.m_bDISP && ro.m_bHTD && ro.m_bLSEN);
    EXPECT_DOUBLE_EQ(ro.m_dLampHours, 123.45);

    // A configuration given by the caller is the one filled.
    CQorROConfig other;
    ASSERT_TRUE(protocol.Connect(&other));
    EXPECT_EQ(std::wstring(other.m_strSerialNumber), L"18-0042");

    // While the instrument streams, nothing is asked.
    device.m_Record.m_bStreaming = true;
    device.m_Record.m_nState = QOR_STATE_CONT_SCAN;
    const size_t sent = protocol.m_Sent.size();
    EXPECT_TRUE(protocol.Connect(nullptr));
    EXPECT_EQ(protocol.m_Sent.size(), sent);
}

TEST(QorConnection, AFailedConnectionLeavesTheConfigurationAlone) {
    ConfiguredDevice device;
    SilentOn protocol(&device, "#WRr\n");
    device.RO().m_strSerialNumber = L"before";
    EXPECT_FALSE(protocol.Connect(nullptr));
    EXPECT_EQ(std::wstring(device.RO().m_strSerialNumber), L"before");
    // No device, or a configuration of another class: no connection.
    CQorProtocol orphan(nullptr);
    EXPECT_FALSE(orphan.Connect(nullptr));
}

TEST(QorConnection, DemoInstrument) {
    qor_test::LinkModule module;
    AFX_MANAGE_STATE(module.State());
    SetDemoMode(1);
    ConfiguredDevice device;
    device.m_Record.m_bSeries18 = false;
    device.m_Record.m_nChannelCount = 2;
    ModelLinkProtocol protocol(&device);
    ASSERT_TRUE(protocol.Connect(nullptr));
    SetDemoMode(0);
    EXPECT_TRUE(protocol.m_Sent.empty());
    CQorROConfig& ro = device.RO();
    EXPECT_EQ(std::wstring(ro.m_strDevName), L"Qor18DAD800");
    EXPECT_EQ(std::wstring(ro.m_strModel), L"SQX7");
    EXPECT_EQ(std::wstring(ro.m_strSerialNumber), L"DemoSN");
    EXPECT_EQ(ro.m_nWLMin, 200);
    EXPECT_EQ(ro.m_nWLMax, 400);
    EXPECT_EQ(ro.m_nBaudRate, 460800);
    EXPECT_TRUE(device.m_Record.m_bSeries18.load());
    EXPECT_EQ(device.m_Record.m_nChannelCount.load(), 4);
}

}  // namespace
