// The Ulvo module factory: the classes its slots make for the detector kind,
// nothing for any other identifier, configurations loaded from their nodes,
// and the pipe the interface setting chooses.
#include <memory>

#include <gtest/gtest.h>

#include "Buffers.h"
#include "CtrlApp.h"
#include "KeyNode.h"
#include "KvoVakuUlvo_h.h"
#include "Pipe.h"
#include "TCPPipe2.h"
#include "UlvoAbout.h"
#include "UlvoClassIds.h"
#include "UlvoDevice.h"
#include "UlvoFactory.h"
#include "UlvoPipeProtocol.h"
#include "UlvoProtocol.h"
#include "UlvoROConfig.h"
#include "UlvoROConfigDlg.h"
#include "UlvoRWConfigDlg.h"
#include "UlvoRWConfig.h"
#include "Ulvo_Detector.h"
#include "Ulvo_DetectorPoolMethod.h"
#include "Ulvo_DetectorPrint.h"
#include "Ulvo_DetectorProtocol.h"
#include "Ulvo_DetectorState.h"
#include "kvo/base/assert.h"
#include "kvo/mfc/module_state.h"
#include "ulvo_about_ids.h"

namespace {

// {0E4C1B7A-9D2F-4A63-B85E-71C3F02D9A44}: no identifier of this module.
KVO_DEFINE_GUID(kUlvoFactoryForeignKind, 0x0E4C1B7A, 0x9D2F, 0x4A63, 0xB8, 0x5E, 0x71, 0xC3, 0xF0, 0x2D, 0x9A, 0x44);

// Builds the module's application object around the real factory without the station, so the tests
// can call the factory's slots directly. The application is created and ended by hand, with
// InitInstance and ExitInstance as a pair.
class UlvoFactoryTest : public ::testing::Test {
protected:
    UlvoFactoryTest() {
        // Makes m_State the current MFC module state until this scope ends. The switch does not
        // last beyond the constructor, so tests that need it repeat the line.
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"UlvoFactoryTest");
        // The application gets the address of a member. That is sound because the destructor body
        // deletes the application before the members are destroyed.
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
    }
    ~UlvoFactoryTest() override {
        AFX_MANAGE_STATE(&m_State);
        m_pApp->ExitInstance();
        delete m_pApp;
    }

    // Declared first and so destroyed last, after the factory.
    AFX_MODULE_STATE m_State{TRUE};
    CUlvoFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
};

TEST_F(UlvoFactoryTest, TheDetectorKindGetsTheModulesClasses) {
    AFX_MANAGE_STATE(&m_State);
    // The subdevice kind is the type library's detector coclass.
    EXPECT_TRUE(IsEqualGUID(ULVO_CLSID_DETECTOR, CLSID_CclsUlvo_Detector));
    // The smart pointers in this test are destroyed in reverse order. The device goes last, after
    // the subdevice that points to it and the protocols made for them.
    std::unique_ptr<CDevice> device(m_Factory.CreateDevice(4));
    ASSERT_NE(dynamic_cast<CUlvoDevice*>(device.get()), nullptr);
    EXPECT_EQ(device->GetDevNo(), 4);
    std::unique_ptr<CDeviceProtocol> protocol(m_Factory.CreateProtocol(device.get()));
    EXPECT_NE(dynamic_cast<CUlvoProtocol*>(protocol.get()), nullptr);

    std::unique_ptr<CSubDevice> sub(m_Factory.CreateSubDevice(device.get(), ULVO_CLSID_DETECTOR));
    ASSERT_NE(dynamic_cast<CUlvo_Detector*>(sub.get()), nullptr);
    EXPECT_EQ(sub->GetDevice(), device.get());
    std::unique_ptr<ISubDeviceProtocol> subProtocol(m_Factory.CreateSubDeviceProtocol(sub.get()));
    EXPECT_NE(dynamic_cast<CUlvo_DetectorProtocol*>(subProtocol.get()), nullptr);
    std::unique_ptr<IState> state(m_Factory.CreateState(ULVO_CLSID_DETECTOR));
    EXPECT_NE(dynamic_cast<CUlvo_DetectorState*>(state.get()), nullptr);
    // A null node means there is nothing to load, and the slot still returns an object. A node
    // without the method's keys gives null instead, as a later test checks.
    std::unique_ptr<CBasePoolMethod> pool(m_Factory.CreatePoolMethod(ULVO_CLSID_DETECTOR, nullptr));
    ASSERT_NE(dynamic_cast<CUlvo_DetectorPoolMethod*>(pool.get()), nullptr);
    EXPECT_STREQ(pool->GetClassName(), L"Ulvo_DetectorPoolMethod");
    std::unique_ptr<CBaseFIFOBuffer> buffer(m_Factory.CreateDataBuffer(ULVO_CLSID_DETECTOR));
    EXPECT_NE(dynamic_cast<CFIFODataBuffer*>(buffer.get()), nullptr);
    std::unique_ptr<CSDKPrint> print(m_Factory.CreatePrint(nullptr, ULVO_CLSID_DETECTOR, 1));
    EXPECT_NE(dynamic_cast<CUlvo_DetectorPrint*>(print.get()), nullptr);
    std::unique_ptr<IPipeProtocol> framing(m_Factory.CreatePipeProtocol(device.get(), 0));
    EXPECT_NE(dynamic_cast<CUlvoPipeProtocol*>(framing.get()), nullptr);
    std::unique_ptr<CDialog> about(m_Factory.CreateAboutDlg(nullptr));
    // The slot returns a plain CDialog, so the cast is needed to reach the picture number.
    auto* ulvoAbout = dynamic_cast<CUlvoAbout*>(about.get());
    ASSERT_NE(ulvoAbout, nullptr);
    EXPECT_EQ(ulvoAbout->GetPictureID(), static_cast<UINT>(IDB_ULVO_ABOUT));
}

TEST_F(UlvoFactoryTest, OtherClassIdentifiersGetNothing) {
    AFX_MANAGE_STATE(&m_State);
    std::unique_ptr<CDevice> device(m_Factory.CreateDevice(1));
    // The controls' coclasses are no subdevice kinds either.
    for (const GUID* clsid : {&kUlvoFactoryForeignKind, &GUID_NULL, &CLSID_CclsUlvo_DetectorProperty,
                              &CLSID_CclsUlvo_DetectorMonitor}) {
        SCOPED_TRACE(::testing::PrintToString(*clsid));
        // The raw results need no owner, because the expected value is null.
        EXPECT_EQ(m_Factory.CreateSubDevice(device.get(), *clsid), nullptr);
        EXPECT_EQ(m_Factory.CreateState(*clsid), nullptr);
        EXPECT_EQ(m_Factory.CreatePoolMethod(*clsid, nullptr), nullptr);
        EXPECT_EQ(m_Factory.CreateDataBuffer(*clsid), nullptr);
        EXPECT_EQ(m_Factory.CreatePrint(nullptr, *clsid, 1), nullptr);
    }
    // Capturing starts only after the loop, so the count below belongs to the null subdevice
    // alone.
    kvo::base::AssertCapture capture;
    EXPECT_EQ(m_Factory.CreateSubDeviceProtocol(nullptr), nullptr);
    // Stops the test unless there is exactly one report, since the next line reads element 0.
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"pSD");
}

TEST_F(UlvoFactoryTest, ConfigurationsAndMethodsLoadFromTheirNodes) {
    AFX_MANAGE_STATE(&m_State);
    // Without a node the factory must return a configuration equal to one that was just set to its
    // defaults.
    std::unique_ptr<CRWConfig> rw(m_Factory.CreateRWConfig(nullptr));
    ASSERT_NE(dynamic_cast<CUlvoRWConfig*>(rw.get()), nullptr);
    CUlvoRWConfig rwDefaults;
    rwDefaults.SetDefault();
    EXPECT_TRUE(rwDefaults.operator==(*rw));

    // Round trip: what Save writes into the node must come back through the factory as an equal
    // configuration.
    CUlvoRWConfig saved;
    saved.SetDefault();
    saved.m_nInterface = CUlvoRWConfig::INTERFACE_SERIAL;
    CKeyNode node(L"RWConfig");
    ASSERT_TRUE(saved.Save(&node));
    std::unique_ptr<CRWConfig> loaded(m_Factory.CreateRWConfig(&node));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(saved.operator==(*loaded));

    // A node that exists but holds no keys is a failed load. The slots answer null rather than a
    // half-filled object or the defaults, so callers must check the result.
    CKeyNode empty(L"Empty");
    EXPECT_EQ(m_Factory.CreateRWConfig(&empty), nullptr);
    EXPECT_EQ(m_Factory.CreateROConfig(&empty), nullptr);
    EXPECT_EQ(m_Factory.CreatePoolMethod(ULVO_CLSID_DETECTOR, &empty), nullptr);
}

TEST_F(UlvoFactoryTest, TheInterfaceSettingChoosesThePipe) {
    const struct {
        long interfaceValue;
        bool tcp;
    } cases[] = {{CUlvoRWConfig::INTERFACE_LAN, true}, {CUlvoRWConfig::INTERFACE_SERIAL, false}, {7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interfaceValue);
        CUlvoRWConfig config;
        config.SetDefault();
        config.m_nInterface = c.interfaceValue;
        config.m_TCPPipeConfig.SetAddress(127, 0, 4, 100, 10001);
        std::unique_ptr<CPipe> pipe(m_Factory.CreatePipe(config.GetPipeConfig(0), &config));
        ASSERT_NE(pipe, nullptr);
        // Testing both casts pins the class down: a pipe of some third kind would fail the second
        // check even when it is rightly not TCP.
        EXPECT_EQ(dynamic_cast<CTCPPipe2*>(pipe.get()) != nullptr, c.tcp);
        EXPECT_EQ(dynamic_cast<CSerialPipe*>(pipe.get()) != nullptr, !c.tcp);
    }
}

TEST_F(UlvoFactoryTest, TheHardwareDialogShowsACopyOfTheDevicesConfiguration) {
    AFX_MANAGE_STATE(&m_State);
    std::unique_ptr<CDevice> device(m_Factory.CreateDevice(1));
    // Kept as a raw pointer so that its address can be compared after the device has received it.
    auto* ro = new CUlvoROConfig;
    ro->SetDefault();
    ro->SetSerialNumber(L"HW-7");
    device->SetROConfig(ro);
    std::unique_ptr<CROConfigDlg> dialog(m_Factory.CreateROConfigDlg(device.get(), nullptr));
    auto* ulvoDialog = dynamic_cast<CUlvoROConfigDlg*>(dialog.get());
    ASSERT_NE(ulvoDialog, nullptr);
    ASSERT_NE(ulvoDialog->GetUlvoROConfig(), nullptr);
    // A different address with the same serial number proves a copy, so changes to the dialog's
    // object do not reach the device's configuration.
    EXPECT_NE(ulvoDialog->GetUlvoROConfig(), ro);
    EXPECT_EQ(std::wstring(ulvoDialog->GetUlvoROConfig()->GetSerialNumber()), L"HW-7");
}

TEST_F(UlvoFactoryTest, TheSetupDialogEditsTheDevicesUserConfiguration) {
    AFX_MANAGE_STATE(&m_State);
    std::unique_ptr<CDevice> device(m_Factory.CreateDevice(1));
    auto* rw = new CUlvoRWConfig;
    rw->SetDefault();
    device->SetRWConfig(rw);
    std::unique_ptr<CRWConfigDlg> dialog(m_Factory.CreateRWConfigDlg(device.get(), nullptr));
    auto* ulvoDialog = dynamic_cast<CUlvoRWConfigDlg*>(dialog.get());
    ASSERT_NE(ulvoDialog, nullptr);
    // The same address this time, unlike the hardware dialog: edits go straight into the device's
    // own object. The dialog is declared after the device and so is destroyed before it.
    EXPECT_EQ(ulvoDialog->GetUlvoRWConfig(), rw);
}

}  // namespace
