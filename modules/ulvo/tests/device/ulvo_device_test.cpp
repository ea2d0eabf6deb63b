// The Ulvo device: one detector bound per configuration record (named from
// its user record, cut to the read-only records), and the texts the station
// asks for its device and channel descriptions.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "CtrlApp.h"
#include "SubDevice.h"
#include "UlvoClassIds.h"
#include "UlvoDevice.h"
#include "UlvoFactory.h"
#include "UlvoROConfig.h"
#include "UlvoRWConfig.h"
#include "Ulvo_Detector.h"
#include "kvo/base/assert.h"
#include "kvo/mfc/module_state.h"
#include "ulvo_protocol.h"

namespace {

// A detector the test can switch off (the real one is always enabled).
class UlvoSwitchableDetector : public CUlvo_Detector {
public:
    bool IsEnabled() override { return m_bEnabled; }
    bool m_bEnabled = true;
};

class UlvoSwitchableFactory : public CUlvoFactory {
public:
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override {
        if (!IsEqualGUID(kind, ULVO_CLSID_DETECTOR)) return nullptr;
        auto* sub = new UlvoSwitchableDetector;
        sub->Init(device);
        return sub;
    }
};

// A running device as the serial texts see it: the read session opens (or
// not) as the test says, and every session opened is counted closed.
class UlvoFreshReadDevice : public CUlvoDevice {
public:
    bool IsFreshReadNeeded() override { return true; }
    long OpenForRead() override {
        ++m_nOpened;
        return m_bOpens ? 1 : 0;
    }
    void CloseForRead(int) override { ++m_nClosed; }
    bool m_bOpens = true;
    int m_nOpened = 0, m_nClosed = 0;
};

class UlvoDeviceTest : public ::testing::Test {
protected:
    UlvoDeviceTest() {
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"UlvoDeviceTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
    }
    ~UlvoDeviceTest() override {
        AFX_MANAGE_STATE(&m_State);
        SetDemoMode(0);
        m_pApp->ExitInstance();
        delete m_pApp;
    }

    // A device of `records` detector records (user and read-only alike),
    // identified as Ulvo model A, serial S1.
    template <class Device = CUlvoDevice>
    std::unique_ptr<Device> MakeDevice(size_t rwRecords = 1, size_t roRecords = 1) {
        auto device = std::make_unique<Device>();
        device->Init(1);
        auto* rw = static_cast<CUlvoRWConfig*>(m_Factory.CreateRWConfig(nullptr));
        auto* ro = static_cast<CUlvoROConfig*>(m_Factory.CreateROConfig(nullptr));
        rw->m_Ulvo_DetectorConfig.resize(rwRecords);
        ro->m_Ulvo_DetectorConfig.resize(roRecords);
        ro->SetDevName(L"Ulvo");
        ro->SetModel(L"A");
        ro->SetSerialNumber(L"S1");
        device->SetRWConfig(rw);
        device->SetROConfig(ro);
        return device;
    }
    static std::wstring Text(CDevice& device, CSubDevice* sub, int id, bool expected = true) {
        CString text;
        EXPECT_EQ(device.GetInfoText(sub, id, text), expected) << "text " << id;
        return std::wstring(text.GetString());
    }

    AFX_MODULE_STATE m_State{TRUE};
    UlvoSwitchableFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
};

TEST_F(UlvoDeviceTest, InitialisationTimesThePollAndAsksForTheOutput) {
    AFX_MANAGE_STATE(&m_State);
    std::unique_ptr<CDevice> device(m_Factory.CreateDevice(3));
    auto* ulvo = dynamic_cast<CUlvoDevice*>(device.get());
    ASSERT_NE(ulvo, nullptr);
    EXPECT_EQ(ulvo->GetDevNo(), 3);
    EXPECT_TRUE(ulvo->IsOutputRefreshRequested());
    EXPECT_FALSE(ulvo->IsIdentified());
    EXPECT_EQ(ulvo->GetProtocol(), ulvo->GetUlvoProtocol());
}

TEST_F(UlvoDeviceTest, EachRecordGetsItsDetectorNamedFromItsUserRecord) {
    AFX_MANAGE_STATE(&m_State);
    auto device = MakeDevice(2, 2);
    device->GetRWConfig()->m_Ulvo_DetectorConfig[0].m_strName = L"Left";
    device->GetRWConfig()->m_Ulvo_DetectorConfig[1].m_strName = L"Right";
    kvo::base::AssertCapture asserts;
    device->CreateSubDevices();
    EXPECT_EQ(asserts.count(), 0u);
    ASSERT_EQ(device->ChannelCount(ULVO_CLSID_DETECTOR), 2);
    const wchar_t* names[] = {L"Left", L"Right"};
    for (long channel = 0; channel < 2; ++channel) {
        auto* detector = dynamic_cast<CUlvo_Detector*>(device->GetSubDevice(channel, ULVO_CLSID_DETECTOR));
        ASSERT_NE(detector, nullptr);
        EXPECT_EQ(detector->GetChannelNo(), channel);
        EXPECT_EQ(std::wstring(detector->GetName()), names[channel]);
        // Its records are the device's at its own channel number.
        EXPECT_EQ(detector->GetDetectorRWConfig(), &device->GetRWConfig()->m_Ulvo_DetectorConfig[channel]);
    }
    // A second run binds nothing more.
    device->CreateSubDevices();
    EXPECT_EQ(device->ChannelCount(ULVO_CLSID_DETECTOR), 2);
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.reports()[0].expression, L"m_SubDeviceSet.GetCount() == 0");
}

TEST_F(UlvoDeviceTest, UnequalRecordsAreReportedAndNoChannelLooksPastThem) {
    AFX_MANAGE_STATE(&m_State);
    const struct {
        size_t rw, ro;
        long channels;
    } cases[] = {{2, 1, 1}, {1, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rw << " user records, " << c.ro << " read-only");
        auto device = MakeDevice(c.rw, c.ro);
        kvo::base::AssertCapture asserts;
        device->CreateSubDevices();
        EXPECT_EQ(device->ChannelCount(ULVO_CLSID_DETECTOR), c.channels);
        ASSERT_EQ(asserts.count(), 1u);
        EXPECT_EQ(asserts.reports()[0].source, L"CUlvoDevice");
        EXPECT_EQ(asserts.reports()[0].expression,
                  L"GetRWConfig()->m_Ulvo_DetectorConfig.size()==GetROConfig()->m_Ulvo_DetectorConfig.size()");
    }
}

TEST_F(UlvoDeviceTest, MissingConfigurationsBindNothing) {
    AFX_MANAGE_STATE(&m_State);
    const struct {
        bool rw, ro;
        const wchar_t* report;
    } cases[] = {{false, true, L"GetRWConfig()"}, {true, false, L"GetROConfig()"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        CUlvoDevice device;
        device.Init(1);
        device.SetRWConfig(c.rw ? m_Factory.CreateRWConfig(nullptr) : nullptr);
        device.SetROConfig(c.ro ? m_Factory.CreateROConfig(nullptr) : nullptr);
        kvo::base::AssertCapture asserts;
        device.CreateSubDevices();
        EXPECT_EQ(device.ChannelCount(ULVO_CLSID_DETECTOR), 0);
        ASSERT_EQ(asserts.count(), 1u);
        EXPECT_EQ(asserts.reports()[0].expression, c.report);
    }
}

TEST_F(UlvoDeviceTest, ChannelDescriptionNamesModelSerialChannelAndDisabling) {
    AFX_MANAGE_STATE(&m_State);
    auto device = MakeDevice();
    device->CreateSubDevices();
    auto* detector = dynamic_cast<UlvoSwitchableDetector*>(device->GetSubDevice(0, ULVO_CLSID_DETECTOR));
    ASSERT_NE(detector, nullptr);
    EXPECT_EQ(Text(*device, detector, 118), L"Ulvo-A, SN S1, Channel 1");
    detector->m_bEnabled = false;
    EXPECT_EQ(Text(*device, detector, 118), L"Ulvo-A, SN S1, Channel 1, Disabled");
    // Without a serial number there is no serial part.
    device->GetROConfig()->SetSerialNumber(L"");
    detector->m_bEnabled = true;
    EXPECT_EQ(Text(*device, detector, 118), L"Ulvo-A, Channel 1");
    // Without a read-only configuration the module's name stands first.
    device->SetROConfig(nullptr);
    EXPECT_EQ(Text(*device, detector, 118), L"Ulvo, Channel 1");
}

TEST_F(UlvoDeviceTest, TitlesAndNamesOfDeviceAndChannel) {
    AFX_MANAGE_STATE(&m_State);
    auto device = MakeDevice();
    device->GetRWConfig()->m_Ulvo_DetectorConfig[0].m_strName = L"UV";
    device->CreateSubDevices();
    CSubDevice* detector = device->GetSubDevice(0, ULVO_CLSID_DETECTOR);
    ASSERT_NE(detector, nullptr);
    EXPECT_EQ(Text(*device, detector, 2), L"UV (SN S1)");
    EXPECT_EQ(Text(*device, nullptr, 14), L"S1");
    EXPECT_EQ(Text(*device, nullptr, 15), L"S1");
    // Without the station's name of the device: the module's name.
    for (int id : {5, 6, 7, 10, 11, 12}) EXPECT_EQ(Text(*device, detector, id), L"Ulvo UV") << id;
    device->SetText(10000, L"Column UV");
    EXPECT_EQ(Text(*device, detector, 5), L"Column UV UV");
    EXPECT_EQ(Text(*device, nullptr, 12), L"Column UV ");
    for (int id : {10021, 10037}) Text(*device, detector, id, false);
    // A channel without a name leaves its title to the station's texts.
    detector->SetName(L"");
    device->SetText(2, L"Station title");
    EXPECT_EQ(Text(*device, detector, 2), L"Station title");
}

TEST_F(UlvoDeviceTest, ARunningDeviceIsAskedAfreshForItsSerial) {
    AFX_MANAGE_STATE(&m_State);
    auto device = MakeDevice<UlvoFreshReadDevice>();
    // The read fails to open: "Error", and the session is closed.
    device->m_bOpens = false;
    EXPECT_EQ(Text(*device, nullptr, 14), L"Error");
    EXPECT_EQ(device->m_nClosed, device->m_nOpened);
    // The demo instrument answers its own serial; the device's configuration
    // is not touched by the read.
    SetDemoMode(1);
    device->m_bOpens = true;
    CString demoSerial;
    ASSERT_TRUE(demoSerial.LoadString(IDS_ULVO_DEMO_SERIAL));
    EXPECT_EQ(Text(*device, nullptr, 15), std::wstring(demoSerial.GetString()));
    EXPECT_EQ(device->m_nClosed, device->m_nOpened);
    EXPECT_EQ(std::wstring(device->GetROConfig()->GetSerialNumber()), L"S1");
}

}  // namespace
