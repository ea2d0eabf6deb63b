// The Qor data stream over the runtime's link: the device protocol's
// stream set-up when communication starts, then lines the instrument sends by
// itself (scripted through the simulator's session on the in-process serial
// pair) reach the stream parser on the runtime's receive thread and the
// channels at their places, a lost line as a gap with its warning.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QorClassIds.h"
#include "QorROConfig.h"
#include "SubDevice.h"
#include "kvo/sdk/messages.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/win/settings.h"
#include "qor_link_module.h"
#include "wait_for.h"
#include "../stream/qor_line_writer.h"

namespace {

using namespace std::chrono_literals;
using kvo::test::waitFor;
using kvo::sim::QorModel;

// A channel that keeps what the receive thread writes, under its own lock.
class LockedChannel : public CPBDetectorSubDevice {
public:
    const GUID* GetCLSID() const override { return &QOR_CLSID_DETECTOR; }
    bool IsActive() override { return true; }
    bool WriteData(int count, const double* values) override {
        std::lock_guard g(m_Lock);
        m_Values.insert(m_Values.end(), values, values + count);
        return true;
    }
    std::vector<double> Values() const {
        std::lock_guard g(m_Lock);
        return m_Values;
    }

private:
    mutable std::mutex m_Lock;
    std::vector<double> m_Values;
};

class StreamingDevice : public qor_test::QorTestDevice {
public:
    StreamingDevice() { m_SubDeviceSet.Add(m_pChannel = new LockedChannel); }
    CDeviceProtocol* GetProtocol() override { return &m_Protocol; }

    LockedChannel* m_pChannel = nullptr;
    CQorProtocol m_Protocol{this};
};

TEST(QorStreamLink, StreamedLinesReachTheChannelsAtTheirPlaces) {
    qor_test::LinkModule module;
    AFX_MANAGE_STATE(module.State());
    kvo::sdk::MessageCapture capture;
    kvo::sim::SerialPairEndpoint endpoint(std::make_unique<QorModel>(), "qor-stream-pair");
    kvo::win::setSetting("KVO_COM45", "pair:qor-stream-pair");
    StreamingDevice device;
    device.Init(7);
    auto* config = new qor_test::LinkRWConfig;
    config->m_Serial.m_nPort = 45;
    config->m_Serial.m_nBaudRate = 460800;
    device.SetRWConfig(config);
    device.SetROConfig(new CQorROConfig);  // the connection fills it
    const int nm[4] = {200, 201, 202, 203};
    device.m_Record.m_Stream.SetWavelengths(nm);

    device.StartCommunication(0);
    // The set-up: both streams off, then the window and the protocol.
    ASSERT_TRUE(waitFor([&] { return device.m_Record.m_bStreaming.load(); }, 5000ms));
    endpoint.withModel([](kvo::sim::Model& m, kvo::sim::Session&) {
        EXPECT_FALSE(static_cast<QorModel&>(m).dataStream());
    });

    endpoint.withModel([](kvo::sim::Model&, kvo::sim::Session& session) {
        session.send(qor_lines::szLine(200, 40, {1.5, 2, 3}));
        session.send(qor_lines::szLine(200, 42, {2.5, 2, 3}));  // 41 is lost
        session.send(qor_lines::readingsLine("AXs", {{4.25, 0}}, true));
    });
    ASSERT_TRUE(waitFor([&] { return device.m_pChannel->Values().size() == 4; }, 5000ms))
        << device.m_pChannel->Values().size();
    const std::vector<double> values = device.m_pChannel->Values();
    EXPECT_DOUBLE_EQ(values[0], 1.5);
    EXPECT_TRUE(std::isnan(values[1]));
    EXPECT_DOUBLE_EQ(values[2], 2.5);
    EXPECT_DOUBLE_EQ(values[3], 4.25);
    device.StopCommunication();
    EXPECT_EQ(std::wstring(static_cast<CQorROConfig*>(device.GetROConfig())->m_strSerialNumber), L"18-0042");

    int gaps = 0;
    for (const auto& m : capture.messages())
        if (m.kind == kvo::sdk::MessageKind::DeviceError && m.text.find(L"sync number 41 to 41") != std::wstring::npos)
            ++gaps;
    EXPECT_EQ(gaps, 1);
    kvo::win::setSetting("KVO_COM45", std::nullopt);
}

}  // namespace
