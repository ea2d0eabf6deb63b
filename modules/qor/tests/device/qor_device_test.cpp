// The Qor device: the channels it creates from the user configuration
// (counts cut to the read-only records), its digital inputs and outputs by
// model and user choice, and the description of a channel.
#include <gtest/gtest.h>

#include <string>

#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "QorClassIds.h"
#include "QorDevice.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "SubDevice.h"
#include "kvo/base/assert.h"
#include "kvo/mfc/module_state.h"
#include "qor_link_module.h"

namespace {

// Each test has the fixture's Device() build a CQorDevice from default configurations altered by a
// lambda, then queries the device. The fixture runs an application whose factory hands out
// PlainChannel objects, so CreateSubDevices() can be checked by kind and count without real
// channels. Configurations have to be in place before CreateSubDevices(), while the input and
// output masks are asked for without creating channels. Each test body first switches to the
// fixture's module state.
class PlainChannel : public CPBDetectorSubDevice {
public:
    explicit PlainChannel(const GUID* kind) : m_pKind(kind) {}
    const GUID* GetCLSID() const override { return m_pKind; }

private:
    // Not owned: the GUID must outlive the channel.
    const GUID* m_pKind;
};

// The link tests' factory, with channels that only keep their kind.
class DeviceFactory : public qor_test::LinkFactory {
public:
    CSubDevice* CreateSubDevice(CDevice*, REFCLSID kind) override {
        // Takes the address of the global class id, not of the `kind` parameter, because the
        // channel keeps the pointer after this call. Any kind other than the PDA becomes a
        // Detector.
        return new PlainChannel(kind == QOR_CLSID_PDADETECTOR ? &QOR_CLSID_PDADETECTOR : &QOR_CLSID_DETECTOR);
    }
};

class QorDeviceTest : public ::testing::Test {
protected:
    QorDeviceTest() {
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"QorDeviceTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
    }
    ~QorDeviceTest() override {
        AFX_MANAGE_STATE(&m_State);
        m_pApp->ExitInstance();
        // Runs in the destructor body, so the factory and the module state, being members, still
        // exist while the application shuts down.
        delete m_pApp;
    }
    // A device with the configurations' defaults, changed by `set`.
    template <class Set>
    std::unique_ptr<CQorDevice> Device(Set&& set) {
        auto device = std::make_unique<CQorDevice>();
        device->Init(1);
        // Both configurations are handed to the device as raw pointers and not deleted here. `set`
        // runs after SetDefault(), which would otherwise overwrite its changes.
        auto* rw = new CQorRWConfig;
        auto* ro = new CQorROConfig;
        rw->SetDefault();
        ro->SetDefault();
        set(*rw, *ro);
        device->SetRWConfig(rw);
        device->SetROConfig(ro);
        return device;
    }
    static long Count(CQorDevice& device, REFCLSID kind) { return device.ChannelCount(kind); }

    AFX_MODULE_STATE m_State{TRUE};
    DeviceFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
};

TEST_F(QorDeviceTest, ChannelsAsTheUserConfigurationCountsThem) {
    AFX_MANAGE_STATE(&m_State);
    auto device = Device([](CQorRWConfig& rw, CQorROConfig&) {
        rw.m_nChannels = 2;
        rw.m_bEnablePDA = true;
    });
    device->CreateSubDevices();
    EXPECT_EQ(Count(*device, QOR_CLSID_DETECTOR), 2);
    EXPECT_EQ(Count(*device, QOR_CLSID_PDADETECTOR), 1);
    EXPECT_NE(device->GetSubDevice(1, QOR_CLSID_DETECTOR), nullptr);
    // Two Detector channels plus the PDA make 3.
    EXPECT_EQ(device->IsIndivisible(), 3);
    // The poll streams spectra and reads the inputs by the record's flags.
    EXPECT_TRUE(device->GetQorRecord().m_bPdaEnabled.load());
    EXPECT_FALSE(device->GetQorRecord().m_bUseDigitalInputs.load());
    auto inputs = Device([](CQorRWConfig& rw, CQorROConfig&) { rw.m_bUseDID = true; });
    inputs->CreateSubDevices();
    EXPECT_FALSE(inputs->GetQorRecord().m_bPdaEnabled.load());
    EXPECT_TRUE(inputs->GetQorRecord().m_bUseDigitalInputs.load());

    // Captures from here on, so the count below belongs to the device with zero channels.
    kvo::base::AssertCapture asserts;
    auto none = Device([](CQorRWConfig& rw, CQorROConfig&) { rw.m_nChannels = 0; });
    none->CreateSubDevices();
    EXPECT_EQ(Count(*none, QOR_CLSID_DETECTOR), 0);
    EXPECT_EQ(Count(*none, QOR_CLSID_PDADETECTOR), 0);
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.reports()[0].expression, L"n>0");

    // More channels than read-only records: reported and cut to them.
    asserts.clear();
    auto many = Device([](CQorRWConfig& rw, CQorROConfig& ro) {
        // Four channels asked for against three records gives three channels.
        rw.m_nChannels = 4;
        ro.m_Qor_DetectorConfig.resize(3);
    });
    many->CreateSubDevices();
    EXPECT_EQ(Count(*many, QOR_CLSID_DETECTOR), 3);
    EXPECT_GE(asserts.count(), 1u);
}

TEST_F(QorDeviceTest, DigitalInputsAndOutputsByModel) {
    AFX_MANAGE_STATE(&m_State);
    // Starts with all bits set, so the 0 expected below proves that a refused call still clears
    // the mask.
    BYTE mask = 0xFF;
    auto older = Device([](CQorRWConfig& rw, CQorROConfig& ro) {
        ro.SetNames(L"QorUV2", L"2A", L"QorUV2");
        rw.m_bUseDID = false;
    });
    EXPECT_FALSE(older->GetInputMask(&mask));
    EXPECT_EQ(mask, 0);
    EXPECT_FALSE(older->GetOutputMask(&mask));
    // Changed on the finished device: the input mask follows the user's choice at the time of the
    // call. 3 is bits 0 and 1, one for each of two inputs.
    static_cast<CQorRWConfig*>(older->GetRWConfig())->m_bUseDID = true;
    EXPECT_TRUE(older->GetInputMask(&mask));
    EXPECT_EQ(mask, 3);
    EXPECT_FALSE(older->GetOutputMask(&mask));
    // The default model has inputs even with the user's choice off, and outputs as well.
    auto series18 = Device([](CQorRWConfig& rw, CQorROConfig&) { rw.m_bUseDID = false; });
    EXPECT_TRUE(series18->GetInputMask(&mask));
    EXPECT_TRUE(series18->GetOutputMask(&mask));
    EXPECT_EQ(mask, 3);
}

TEST_F(QorDeviceTest, ChannelDescription) {
    AFX_MANAGE_STATE(&m_State);
    auto device = Device([](CQorRWConfig& rw, CQorROConfig& ro) {
        rw.m_nChannels = 1;
        rw.m_strTestSN.Empty();
        ro.SetDemoDefaults();
        // Set after the demo defaults so that this serial number is the one that stands.
        ro.SetSerialNumber(L"DemoSN");
    });
    device->CreateSubDevices();
    CString text;
    ASSERT_TRUE(device->GetInfoText(device->GetSubDevice(0, QOR_CLSID_DETECTOR), 118, text));
    // Index 0 is shown to the user as Channel 1.
    EXPECT_EQ(std::wstring(text), L"Qor18DAD800-SQX7, SN DemoSN, Channel 1");
    // Without a channel the device itself is asked; an id it does not answer returns false.
    ASSERT_TRUE(device->GetInfoText(nullptr, 14, text));
    EXPECT_EQ(std::wstring(text), L"DemoSN");
    EXPECT_FALSE(device->GetInfoText(nullptr, 10021, text));
}

}  // namespace
