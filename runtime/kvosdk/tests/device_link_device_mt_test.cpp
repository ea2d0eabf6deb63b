// The link of a runtime device: the pipe comes from the device's user
// configuration through its module's factory, protocols over the device reach
// the link, and a lost connection reaches the device's error report.
#include <gtest/gtest.h>

#include "Device.h"
#include "kvo/mfc/module_state.h"
#include "kvo/sdk/messages.h"
#include "support/link_support.h"
#include "support/model_fixture.h"

namespace {

using kvo::sdktest::Layer;
using kvo::sdktest::Peer;
using kvo::sdktest::waitFor;

// The fixture module's factory with a real pipe and frame layer.
class LinkFactory : public kvo::sdk::test::FakeFactory {
public:
    LinkFactory(const char* name, std::shared_ptr<const Layer> layer) : FakeFactory(name), m_Layer(std::move(layer)) {}
    CPipe* CreatePipe(CPipeConfig* config, CRWConfig*) override { return RuntimeFactoryOperationB(config); }
    // Releasing the pointer hands the new protocol object to the caller, which must then dispose
    // of it; the factory keeps no reference.
    IPipeProtocol* CreatePipeProtocol(CDevice*, int) override { return m_Layer->pipeProtocol().release(); }

private:
    std::shared_ptr<const Layer> m_Layer;
};

TEST(DeviceLinkOfARuntimeDevice, ConfiguredPipeExchangesAndReportsItsLoss) {
    kvo::sdktest::SocketsStarted sockets;
    auto layer = kvo::sdktest::syncWordLayer();
    Peer peer(Peer::Kind::Tcp, layer, 190);
    LinkFactory factory("LinkModule", layer);  // outlives the module's devices
    kvo::sdk::test::FakeModule module("LinkModule");
    // The capture exists before communication starts, so an early error report cannot slip past
    // it.
    kvo::sdk::MessageCapture capture;
    kvo::sdk::test::FakeDevice* device = nullptr;
    {
        AFX_MANAGE_STATE(&module.state);
        module.app->SetFactory(&factory);
        device = module.addDevice(1);
        ASSERT_NE(device, nullptr);
        // The address has to be in the configuration before StartCommunication, because the pipe
        // is made from it. Set later, the link would be trying some other address.
        ASSERT_TRUE(device->GetFakeConfig()->m_Tcp.SetAddressText(CString(peer.address().c_str())));
        device->StartCommunication(0);
    }
    ASSERT_TRUE(waitFor([&] { return device->IsConnected(); }));
    EXPECT_EQ(device->GetPipesCount(), 1);
    CString description;
    device->GetPipeProxy(0)->GetPipe()->GetDescription(description);
    EXPECT_EQ(description, CString(("TCP_IP " + peer.address()).c_str()));
    EXPECT_TRUE(kvo::sdktest::exchangeTag(device, *layer, "real"));

    peer.kill();
    EXPECT_FALSE(kvo::sdktest::exchangeTag(device, *layer, "gone", 500));
    // The failed exchange and the report are separate events, so the test waits for the message
    // instead of expecting it at once. This also guarantees that the loop below has at least one
    // device error to check.
    ASSERT_TRUE(waitFor([&] {
        for (const auto& m : capture.messages())
            if (m.kind == kvo::sdk::MessageKind::DeviceError) return true;
        return false;
    }));
    for (const auto& m : capture.messages()) {
        if (m.kind != kvo::sdk::MessageKind::DeviceError) continue;
        EXPECT_EQ(m.devNo, 1);
        EXPECT_EQ(m.severity, kvo::sdk::DeviceLink::kWarningSeverity);
        // Either side can notice the loss first, a pending read or the next write, so both codes
        // are accepted.
        EXPECT_TRUE(m.code == PIPE_ERROR_READ || m.code == PIPE_ERROR_WRITE) << m.code;
        const std::wstring address = CString(peer.address().c_str()).GetString();
        const std::wstring lost = L"Connection to " + address + L" lost: ";
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test. The reason after the colon is left open.
        EXPECT_EQ(m.text.rfind(lost, 0), 0u) << m.text;
    }
    {
        AFX_MANAGE_STATE(&module.state);
        device->Disconnect();
    }
    EXPECT_FALSE(device->IsRunning());
}

}  // namespace
