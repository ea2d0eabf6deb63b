// The Pemra module factory: the classes its slots make for the collector
// kind, nothing (and no buffer at all) for any other identifier,
// configurations and methods loaded from their nodes, and the pipe the
// interface setting chooses.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "CtrlApp.h"
#include "KeyNode.h"
#include "PemraAbout.h"
#include "PemraClassIds.h"
#include "PemraDevice.h"
#include "PemraFactory.h"
#include "PemraPipeProtocol.h"
#include "PemraProtocol.h"
#include "PemraROConfig.h"
#include "PemraROConfigDlg.h"
#include "PemraRWConfig.h"
#include "PemraRWConfigDlg.h"
#include "Pemra_FRC.h"
#include "Pemra_FRCMethod.h"
#include "Pemra_FRCPoolMethod.h"
#include "Pemra_FRCPrint.h"
#include "Pemra_FRCProtocol.h"
#include "Pemra_FRCState.h"
#include "Pipe.h"
#include "TCPPipe2.h"
#include "kvo/base/assert.h"
#include "kvo/mfc/module_state.h"
#include "pemra_about_ids.h"

namespace {

// {5B0D7E21-8C4A-4F19-A3D6-0E92B7C41F58}: no identifier of this module.
KVO_DEFINE_GUID(kPemraFactoryForeignKind, 0x5B0D7E21, 0x8C4A, 0x4F19, 0xA3, 0xD6, 0x0E, 0x92, 0xB7, 0xC4, 0x1F, 0x58);

// Calls the factory's slots directly, with a private module state and application in place of a
// registered module. Objects made by the slots come back as raw pointers, which the tests put into
// unique_ptr.
class PemraFactoryTest : public ::testing::Test {
protected:
    PemraFactoryTest() {
        // The switch of module state lasts only until the enclosing function returns, so the
        // constructor, the destructor and the tests that need it each make their own.
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"PemraFactoryTest");
        // The factory is set before InitInstance, so the application already has it when it starts
        // up.
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
    }
    ~PemraFactoryTest() override {
        AFX_MANAGE_STATE(&m_State);
        // ExitInstance runs while the application object, the factory and the module state all
        // still exist; the members are destroyed only after this destructor body.
        m_pApp->ExitInstance();
        delete m_pApp;
    }

    // Declared first, so it is built before the factory and destroyed after it.
    AFX_MODULE_STATE m_State{TRUE};
    CPemraFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
};

TEST_F(PemraFactoryTest, TheCollectorKindGetsTheModulesClasses) {
    AFX_MANAGE_STATE(&m_State);
    // The objects below are destroyed in reverse order of declaration, so the subdevice and its
    // protocol go before the device they were made for. Keep the device first when adding to this
    // test.
    std::unique_ptr<CDevice> device(m_Factory.CreateDevice(3));
    ASSERT_NE(dynamic_cast<CPemraDevice*>(device.get()), nullptr);
    EXPECT_EQ(device->GetDevNo(), 3);
    std::unique_ptr<CDeviceProtocol> protocol(m_Factory.CreateProtocol(device.get()));
    EXPECT_NE(dynamic_cast<CPemraProtocol*>(protocol.get()), nullptr);

    std::unique_ptr<CSubDevice> sub(m_Factory.CreateSubDevice(device.get(), PEMRA_CLSID_FRC));
    ASSERT_NE(dynamic_cast<CPemra_FRC*>(sub.get()), nullptr);
    // The test makes no Init call of its own: the subdevice comes out of the factory already tied
    // to its device.
    EXPECT_EQ(sub->GetDevice(), device.get());
    std::unique_ptr<ISubDeviceProtocol> subProtocol(m_Factory.CreateSubDeviceProtocol(sub.get()));
    EXPECT_NE(dynamic_cast<CPemra_FRCProtocol*>(subProtocol.get()), nullptr);
    std::unique_ptr<IState> state(m_Factory.CreateState(PEMRA_CLSID_FRC));
    EXPECT_NE(dynamic_cast<CPemra_FRCState*>(state.get()), nullptr);
    std::unique_ptr<CBasePoolMethod> method(m_Factory.CreatePoolMethod(PEMRA_CLSID_FRC, nullptr));
    ASSERT_NE(dynamic_cast<CPemra_FRCPoolMethod*>(method.get()), nullptr);
    // The class name is that of the fraction method, not that of the pool class wrapped around it.
    EXPECT_STREQ(method->GetClassName(), L"Pemra_FRCMethod");
    // The collector and its protocol reach the fraction method this way.
    auto* fractions = dynamic_cast<CPemra_FRCMethod*>(static_cast<CMethod*>(method.get()));
    ASSERT_NE(fractions, nullptr);
    // The pool method above was made from a null node; comparing it with a method set to defaults
    // shows that null means default values and not a failure.
    CPemra_FRCMethod defaults;
    defaults.SetDefault();
    EXPECT_TRUE(defaults.operator==(*fractions));
    std::unique_ptr<CSDKPrint> print(m_Factory.CreatePrint(nullptr, PEMRA_CLSID_FRC, 1));
    EXPECT_NE(dynamic_cast<CPemra_FRCPrint*>(print.get()), nullptr);
    std::unique_ptr<IPipeProtocol> framing(m_Factory.CreatePipeProtocol(device.get(), 0));
    EXPECT_NE(dynamic_cast<CPemraPipeProtocol*>(framing.get()), nullptr);
    std::unique_ptr<CRWConfigDlg> setup(m_Factory.CreateRWConfigDlg(device.get(), nullptr));
    EXPECT_NE(dynamic_cast<CPemraRWConfigDlg*>(setup.get()), nullptr);
    std::unique_ptr<CDialog> about(m_Factory.CreateAboutDlg(nullptr));
    auto* pemraAbout = dynamic_cast<CPemraAbout*>(about.get());
    ASSERT_NE(pemraAbout, nullptr);
    // The dialog's type alone would not show which picture it carries, so its resource identifier
    // is checked too.
    EXPECT_EQ(pemraAbout->GetPictureID(), static_cast<UINT>(IDB_PEMRA_ABOUT));
}

// A collector has no data buffer, and the runtime asks for one each time it
// initialises a subdevice: that normal question is answered quietly.
TEST_F(PemraFactoryTest, NoKindGetsADataBufferAndAskingIsNoFault) {
    AFX_MANAGE_STATE(&m_State);
    // Opened before the device and collector are made, so a report raised during their creation
    // would also break the final count of zero.
    kvo::base::AssertCapture capture;
    std::unique_ptr<CDevice> device(m_Factory.CreateDevice(2));
    std::unique_ptr<CSubDevice> sub(m_Factory.CreateSubDevice(device.get(), PEMRA_CLSID_FRC));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(m_Factory.CreateDataBuffer(PEMRA_CLSID_FRC), nullptr);
    EXPECT_EQ(m_Factory.CreateDataBuffer(kPemraFactoryForeignKind), nullptr);
    EXPECT_EQ(capture.count(), 0u);
}

TEST_F(PemraFactoryTest, OtherClassIdentifiersGetNothing) {
    AFX_MANAGE_STATE(&m_State);
    std::unique_ptr<CDevice> device(m_Factory.CreateDevice(1));
    // Both a well-formed foreign identifier and the null GUID are tried; either must give a null
    // pointer from all four slots, and not a default object.
    for (const GUID* clsid : {&kPemraFactoryForeignKind, &GUID_NULL}) {
        SCOPED_TRACE(::testing::PrintToString(*clsid));
        EXPECT_EQ(m_Factory.CreateSubDevice(device.get(), *clsid), nullptr);
        EXPECT_EQ(m_Factory.CreateState(*clsid), nullptr);
        EXPECT_EQ(m_Factory.CreatePoolMethod(*clsid, nullptr), nullptr);
        EXPECT_EQ(m_Factory.CreatePrint(nullptr, *clsid, 1), nullptr);
    }
    // Started only after the loop, so the single report counted below belongs to the null
    // subdevice. That case is treated as a caller's mistake: it returns null and also reports the
    // expression pSD.
    kvo::base::AssertCapture capture;
    EXPECT_EQ(m_Factory.CreateSubDeviceProtocol(nullptr), nullptr);
    // A fatal assertion, because the next line indexes the first report.
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"pSD");
}

TEST_F(PemraFactoryTest, ConfigurationsAndMethodsLoadFromTheirNodes) {
    AFX_MANAGE_STATE(&m_State);
    // A null node means no stored configuration, and the result equals one set to defaults.
    std::unique_ptr<CRWConfig> rw(m_Factory.CreateRWConfig(nullptr));
    ASSERT_NE(dynamic_cast<CPemraRWConfig*>(rw.get()), nullptr);
    CPemraRWConfig rwDefaults;
    rwDefaults.SetDefault();
    EXPECT_TRUE(rwDefaults.operator==(*rw));

    CPemraRWConfig saved;
    saved.SetDefault();
    saved.m_nInterface = CPemraRWConfig::INTERFACE_SERIAL;
    CKeyNode node(L"RWConfig");
    // Round trip: what Save writes into the node, the factory must read back into an object equal
    // to the saved one.
    ASSERT_TRUE(saved.Save(&node));
    std::unique_ptr<CRWConfig> loaded(m_Factory.CreateRWConfig(&node));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(saved.operator==(*loaded));

    CPemra_FRCMethod method;
    method.SetDefault();
    // The default flow rate is 100, so reading 2.5 back proves that the value came from the node
    // and not from SetDefault.
    method.m_dFlowRate = 2.5;
    CKeyNode methodNode(L"Method");
    ASSERT_TRUE(method.Save(&methodNode));
    std::unique_ptr<CBasePoolMethod> loadedMethod(m_Factory.CreatePoolMethod(PEMRA_CLSID_FRC, &methodNode));
    // The cast goes across from the pool base to the fraction method, since the pool method class
    // derives from both; it gives null if the factory returned another class.
    auto* pemraMethod = dynamic_cast<CPemra_FRCMethod*>(loadedMethod.get());
    ASSERT_NE(pemraMethod, nullptr);
    EXPECT_DOUBLE_EQ(pemraMethod->m_dFlowRate, 2.5);

    // A node that exists but holds nothing is a failed load and gives null, unlike a null node,
    // which gives defaults. Callers have to handle both outcomes.
    CKeyNode empty(L"Empty");
    EXPECT_EQ(m_Factory.CreateRWConfig(&empty), nullptr);
    EXPECT_EQ(m_Factory.CreateROConfig(&empty), nullptr);
    EXPECT_EQ(m_Factory.CreatePoolMethod(PEMRA_CLSID_FRC, &empty), nullptr);
}

TEST_F(PemraFactoryTest, TheInterfaceSettingChoosesThePipe) {
    // Only the LAN value selects the TCP pipe. The value 7 stands for a setting that is neither of
    // the two constants, and it ends in a serial pipe and not in null.
    const struct {
        long interfaceValue;
        bool tcp;
    } cases[] = {{CPemraRWConfig::INTERFACE_LAN, true}, {CPemraRWConfig::INTERFACE_SERIAL, false}, {7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interfaceValue);
        CPemraRWConfig config;
        config.SetDefault();
        // Set before GetPipeConfig is asked, as both the pipe configuration and the configuration
        // passed beside it come from this one object.
        config.m_nInterface = c.interfaceValue;
        config.m_TCPPipeConfig.SetAddress(127, 0, 5, 150, 10001);
        std::unique_ptr<CPipe> pipe(m_Factory.CreatePipe(config.GetPipeConfig(0), &config));
        ASSERT_NE(pipe, nullptr);
        // The two casts together require exactly one of the two pipe classes for each row.
        EXPECT_EQ(dynamic_cast<CTCPPipe2*>(pipe.get()) != nullptr, c.tcp);
        EXPECT_EQ(dynamic_cast<CSerialPipe*>(pipe.get()) != nullptr, !c.tcp);
    }
}

TEST_F(PemraFactoryTest, TheHardwareDialogShowsACopyOfTheDevicesConfiguration) {
    AFX_MANAGE_STATE(&m_State);
    std::unique_ptr<CDevice> device(m_Factory.CreateDevice(1));
    auto* ro = new CPemraROConfig;
    ro->SetDefault();
    ro->SetSerialNumber(L"FC-9");
    // After this call the test neither deletes ro nor writes to it; the pointer is kept only for
    // comparison with the dialog's.
    device->SetROConfig(ro);
    std::unique_ptr<CROConfigDlg> dialog(m_Factory.CreateROConfigDlg(device.get(), nullptr));
    auto* pemraDialog = dynamic_cast<CPemraROConfigDlg*>(dialog.get());
    ASSERT_NE(pemraDialog, nullptr);
    ASSERT_NE(pemraDialog->GetPemraROConfig(), nullptr);
    // A different address with the same serial number is what shows a copy: changes made to the
    // dialog's object would not touch the one held by the device.
    EXPECT_NE(pemraDialog->GetPemraROConfig(), ro);
    EXPECT_EQ(std::wstring(pemraDialog->GetPemraROConfig()->GetSerialNumber()), L"FC-9");
}

}  // namespace
