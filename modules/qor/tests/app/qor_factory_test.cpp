// The Qor module factory: which class each subdevice kind gets (subdevice,
// protocol, state, pool method, data buffer), how configurations are
// loaded, and which pipe the interface setting chooses.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Buffers.h"
#include "CtrlApp.h"
#include "FIFOPDADetectorBuffer.h"
#include "KeyNode.h"
#include "QorClassIds.h"
#include "QorDevice.h"
#include "QorFactory.h"
#include "QorRWConfigDlg.h"
#include "Qor_DetectorPrint.h"
#include "Qor_PDADetectorPrint.h"
#include "QorPipeProtocol.h"
#include "QorProtocol.h"
#include "QorROConfig.h"
#include "QorROConfigDlg.h"
#include "QorRWConfig.h"
#include "Qor_Detector.h"
#include "Qor_DetectorPoolMethod.h"
#include "Qor_DetectorProtocol.h"
#include "Qor_DetectorState.h"
#include "Qor_PDADetector.h"
#include "Qor_PDADetectorPoolMethod.h"
#include "Qor_PDADetectorProtocol.h"
#include "Qor_PDADetectorState.h"
#include "SerialPipeCTS_DSR.h"
#include "TCPPipe2.h"
#include "kvo/base/assert.h"
#include "kvo/mfc/module_state.h"

namespace {

// {7F1A0B4E-2C3D-4E5F-8A9B-0C1D2E3F4A5B}: no identifier of this module
// (as the property and monitor controls' are not).
KVO_DEFINE_GUID(kQorFactoryForeignKind, 0x7F1A0B4E, 0x2C3D, 0x4E5F, 0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B);

// The module as the runtime sees it: an application whose factory is the
// Qor one, so that the device's own requests reach it too.
class QorFactoryTest : public ::testing::Test {
protected:
    // The module state is made current before the application object is created, and the factory
    // is set before InitInstance runs, so anything that asks the application for its factory from
    // then on finds m_Factory.
    QorFactoryTest() {
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"QorFactoryTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
    }
    // Takes the set-up down in reverse, again under the module state. The body runs before the
    // members are destroyed, so m_Factory and m_State still exist while the application leaves and
    // is deleted.
    ~QorFactoryTest() override {
        AFX_MANAGE_STATE(&m_State);
        m_pApp->ExitInstance();
        delete m_pApp;
    }

    // The application holds a plain pointer to m_Factory, so both members must outlive it; the
    // destructor ensures this by deleting the application itself.
    AFX_MODULE_STATE m_State{TRUE};
    CQorFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
};

// Each kind: the subdevice bound to the device, the protocol its own kind
// asks for, its state, its pool method and its buffer.
template <class Sub, class Protocol, class State, class Pool, class Buffer>
void ExpectQorKind(CQorFactory& factory, CDevice* device, REFCLSID kind, const wchar_t* poolClass) {
    // Each unique_ptr takes over what the factory returns. The subdevice comes first because the
    // protocol is made from it rather than from the class identifier, and so it is also destroyed
    // last. A failed ASSERT leaves this helper but not the calling test, which goes on to the next
    // kind.
    std::unique_ptr<CSubDevice> sub(factory.CreateSubDevice(device, kind));
    ASSERT_NE(dynamic_cast<Sub*>(sub.get()), nullptr);
    EXPECT_EQ(sub->GetDevice(), device);
    // GetCLSID returns a pointer, so the identifiers are compared by value; two equal identifiers
    // at different addresses still match.
    EXPECT_EQ(*sub->GetCLSID(), kind);
    std::unique_ptr<ISubDeviceProtocol> protocol(factory.CreateSubDeviceProtocol(sub.get()));
    EXPECT_NE(dynamic_cast<Protocol*>(protocol.get()), nullptr);
    std::unique_ptr<IState> state(factory.CreateState(kind));
    EXPECT_NE(dynamic_cast<State*>(state.get()), nullptr);
    // A null node asks for a new pool method with nothing to load. An existing node without the
    // expected keys gives null instead, as ANodeThatCannotBeLoadedGivesNothing checks.
    std::unique_ptr<CBasePoolMethod> pool(factory.CreatePoolMethod(kind, nullptr));
    ASSERT_NE(dynamic_cast<Pool*>(pool.get()), nullptr);
    EXPECT_STREQ(pool->GetClassName(), poolClass);
    std::unique_ptr<CBaseFIFOBuffer> buffer(factory.CreateDataBuffer(kind));
    EXPECT_NE(dynamic_cast<Buffer*>(buffer.get()), nullptr);
}

TEST_F(QorFactoryTest, EachKindGetsItsOwnClasses) {
    AFX_MANAGE_STATE(&m_State);
    // The device is declared before everything made from it and so is destroyed after the protocol
    // and the subdevices that refer to it. The number 5 must come back unchanged from GetDevNo.
    std::unique_ptr<CDevice> device(m_Factory.CreateDevice(5));
    ASSERT_NE(dynamic_cast<CQorDevice*>(device.get()), nullptr);
    EXPECT_EQ(device->GetDevNo(), 5);
    std::unique_ptr<CDeviceProtocol> protocol(m_Factory.CreateProtocol(device.get()));
    EXPECT_NE(dynamic_cast<CQorProtocol*>(protocol.get()), nullptr);
    {
        SCOPED_TRACE("Detector");
        ExpectQorKind<CQor_Detector, CQor_DetectorProtocol, CQor_DetectorState, CQor_DetectorPoolMethod,
                      CFIFODataBuffer>(m_Factory, device.get(), QOR_CLSID_DETECTOR, L"Qor_DetectorPoolMethod");
    }
    {
        SCOPED_TRACE("PDADetector");
        ExpectQorKind<CQor_PDADetector, CQor_PDADetectorProtocol, CQor_PDADetectorState, CQor_PDADetectorPoolMethod,
                      CFIFOPDADetectorBuffer>(m_Factory, device.get(), QOR_CLSID_PDADETECTOR,
                                              L"Qor_PDADetectorPoolMethod");
        // The station reaches a spectral channel's protocol through its PDA view.
        std::unique_ptr<CSubDevice> sub(m_Factory.CreateSubDevice(device.get(), QOR_CLSID_PDADETECTOR));
        // The factory returns the general protocol interface, so the spectral one has to be
        // reachable by a dynamic_cast from it. The helper's cast to the concrete class does not
        // show that by itself.
        std::unique_ptr<ISubDeviceProtocol> pda(m_Factory.CreateSubDeviceProtocol(sub.get()));
        EXPECT_NE(dynamic_cast<IPDADetectorProtocol*>(pda.get()), nullptr);
    }
    // The point buffer is not the spectrum buffer's base: the Detector's is
    // the plain one.
    std::unique_ptr<CBaseFIFOBuffer> points(m_Factory.CreateDataBuffer(QOR_CLSID_DETECTOR));
    // The helper's cast to CFIFODataBuffer would also succeed for a class derived from it, so this
    // negative cast is what rules out a spectrum buffer.
    EXPECT_EQ(dynamic_cast<CFIFOPDADetectorBuffer*>(points.get()), nullptr);
}

TEST_F(QorFactoryTest, TheDeviceMakesItsChannelsThroughTheFactory) {
    AFX_MANAGE_STATE(&m_State);
    std::unique_ptr<CQorDevice> device(static_cast<CQorDevice*>(m_Factory.CreateDevice(2)));
    auto* rw = static_cast<CQorRWConfig*>(m_Factory.CreateRWConfig(nullptr));
    auto* ro = static_cast<CQorROConfig*>(m_Factory.CreateROConfig(nullptr));
    // Both settings differ from the defaults, which are four channels and no spectra. The counts
    // of 2 and 1 below therefore show that the device read this configuration, and it must be set
    // before CreateSubDevices.
    rw->m_nChannels = 2;
    rw->m_bEnablePDA = true;
    // The configurations are handed to the device as raw pointers, and the test does not delete
    // them afterwards.
    device->SetRWConfig(rw);
    device->SetROConfig(ro);
    device->CreateSubDevices();
    EXPECT_EQ(device->ChannelCount(QOR_CLSID_DETECTOR), 2);
    EXPECT_EQ(device->ChannelCount(QOR_CLSID_PDADETECTOR), 1);
}

TEST_F(QorFactoryTest, OtherClassIdentifiersGetNothing) {
    AFX_MANAGE_STATE(&m_State);
    std::unique_ptr<CDevice> device(m_Factory.CreateDevice(1));
    // One identifier is well formed but foreign, the other is all zero. Each creator must answer
    // null for both, so a caller can tell an unknown kind by the result alone.
    for (const GUID* clsid : {&kQorFactoryForeignKind, &GUID_NULL}) {
        SCOPED_TRACE(::testing::PrintToString(*clsid));
        EXPECT_EQ(m_Factory.CreateSubDevice(device.get(), *clsid), nullptr);
        EXPECT_EQ(m_Factory.CreateState(*clsid), nullptr);
        // The node is null here too, which for a known kind gives a new pool method; the null
        // result therefore comes from the identifier.
        EXPECT_EQ(m_Factory.CreatePoolMethod(*clsid, nullptr), nullptr);
        EXPECT_EQ(m_Factory.CreateDataBuffer(*clsid), nullptr);
        EXPECT_EQ(m_Factory.CreatePrint(nullptr, *clsid, 1), nullptr);
    }
}

TEST_F(QorFactoryTest, MethodReportsAndTheSetupDialogAreTheModulesOwn) {
    AFX_MANAGE_STATE(&m_State);
    std::unique_ptr<CSDKPrint> detector(m_Factory.CreatePrint(nullptr, QOR_CLSID_DETECTOR, 1));
    EXPECT_NE(dynamic_cast<CQor_DetectorPrint*>(detector.get()), nullptr);
    std::unique_ptr<CSDKPrint> pda(m_Factory.CreatePrint(nullptr, QOR_CLSID_PDADETECTOR, 1));
    EXPECT_NE(dynamic_cast<CQor_PDADetectorPrint*>(pda.get()), nullptr);
    // No configuration has been set on this device, and the setup dialog must be made all the
    // same. The dialog is declared later and so goes before the device.
    std::unique_ptr<CDevice> device(m_Factory.CreateDevice(1));
    std::unique_ptr<CRWConfigDlg> dialog(m_Factory.CreateRWConfigDlg(device.get(), nullptr));
    EXPECT_NE(dynamic_cast<CQorRWConfigDlg*>(dialog.get()), nullptr);
}

TEST_F(QorFactoryTest, SubdeviceProtocolOfNoSubdeviceIsReported) {
    // The capture collects the assertion report so that the test can read it. The call must do
    // both things: report the missing subdevice and return null.
    kvo::base::AssertCapture capture;
    EXPECT_EQ(m_Factory.CreateSubDeviceProtocol(nullptr), nullptr);
    const auto reports = capture.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].source, L"QorFactory");
    EXPECT_EQ(reports[0].expression, L"pSD");
}

TEST_F(QorFactoryTest, ConfigurationsHoldDefaultsOrWhatTheirNodeHolds) {
    std::unique_ptr<CRWConfig> rw(m_Factory.CreateRWConfig(nullptr));
    ASSERT_NE(dynamic_cast<CQorRWConfig*>(rw.get()), nullptr);
    CQorRWConfig rwDefaults;
    rwDefaults.SetDefault();
    // The operator is called by name so that the Qor class on the left does the comparing, with
    // the base-typed object from the factory as its argument.
    EXPECT_TRUE(rwDefaults.operator==(*rw));
    std::unique_ptr<CROConfig> ro(m_Factory.CreateROConfig(nullptr));
    ASSERT_NE(dynamic_cast<CQorROConfig*>(ro.get()), nullptr);
    CQorROConfig roDefaults;
    roDefaults.SetDefault();
    EXPECT_TRUE(roDefaults.operator==(*ro));

    CQorRWConfig saved;
    saved.SetDefault();
    saved.m_nInterface = CQorRWConfig::INTERFACE_LAN;
    // Flipping the default and choosing the LAN makes the saved configuration differ from a fresh
    // one, so a factory that ignored the node and returned defaults would fail the last
    // comparison.
    saved.m_bEnablePDA = !saved.m_bEnablePDA;
    CKeyNode node(L"RWConfig");
    ASSERT_TRUE(saved.Save(&node));
    std::unique_ptr<CRWConfig> loaded(m_Factory.CreateRWConfig(&node));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(saved.operator==(*loaded));
}

TEST_F(QorFactoryTest, ANodeThatCannotBeLoadedGivesNothing) {
    // An empty node is not the same as no node: a null pointer means defaults, while a node that
    // lacks its keys makes loading fail. The factory then returns null and not a half-filled
    // object.
    CKeyNode empty(L"Empty");
    EXPECT_EQ(m_Factory.CreateRWConfig(&empty), nullptr);
    EXPECT_EQ(m_Factory.CreateROConfig(&empty), nullptr);
    EXPECT_EQ(m_Factory.CreatePoolMethod(QOR_CLSID_DETECTOR, &empty), nullptr);
    EXPECT_EQ(m_Factory.CreatePoolMethod(QOR_CLSID_PDADETECTOR, &empty), nullptr);
}

TEST_F(QorFactoryTest, TheInterfaceSettingChoosesThePipe) {
    const struct {
        // Of these values 1 alone leads to the TCP pipe. Values outside the two interfaces, such
        // as 2 and -1, fall back to the serial pipe and do not give null.
        long interfaceValue;
        bool tcp;
    } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interfaceValue);
        CQorRWConfig config;
        config.SetDefault();
        config.m_nInterface = c.interfaceValue;
        // The address is filled in for each case, serial ones included, so the choice cannot come
        // from whether an address is present.
        config.m_TCPPipeConfig.SetAddress(127, 0, 0, 90, 10001);
        std::unique_ptr<CPipe> pipe(m_Factory.CreatePipe(config.GetPipeConfig(0), &config));
        ASSERT_NE(pipe, nullptr);
        // Both casts are checked against the same flag, so each case must give one kind of pipe
        // and not the other.
        EXPECT_EQ(dynamic_cast<CTCPPipe2*>(pipe.get()) != nullptr, c.tcp);
        EXPECT_EQ(dynamic_cast<CSerialPipeCTS_DSR*>(pipe.get()) != nullptr, !c.tcp);
    }
    // Without a Qor configuration: the handshake serial pipe.
    std::unique_ptr<CPipe> noConfig(m_Factory.CreatePipe(nullptr, nullptr));
    EXPECT_NE(dynamic_cast<CSerialPipeCTS_DSR*>(noConfig.get()), nullptr);
}

TEST_F(QorFactoryTest, TheTcpPipeGetsTheConfiguredAddress) {
    CQorRWConfig config;
    config.SetDefault();
    config.m_nInterface = CQorRWConfig::INTERFACE_LAN;
    config.m_TCPPipeConfig.SetAddress(127, 0, 0, 91, 10001);
    std::unique_ptr<CPipe> pipe(m_Factory.CreatePipe(config.GetPipeConfig(0), &config));
    auto* tcp = dynamic_cast<CTCPPipe2*>(pipe.get());
    ASSERT_NE(tcp, nullptr);
    CString text;
    // The address is read back as text from the pipe object; the test itself opens no connection,
    // so nothing needs to listen there.
    EXPECT_STREQ(tcp->GetAddressText(text), L"127.0.0.91:10001");
}

TEST_F(QorFactoryTest, FramedByTheQorLineLayerAndTheHardwareDialogCopiesTheDevice) {
    AFX_MANAGE_STATE(&m_State);
    EXPECT_TRUE(m_Factory.GetName().IsEmpty());
    std::unique_ptr<IPipeProtocol> framing(m_Factory.CreatePipeProtocol(nullptr, 0));
    EXPECT_NE(dynamic_cast<CQorPipeProtocol*>(framing.get()), nullptr);

    std::unique_ptr<CDevice> device(m_Factory.CreateDevice(1));
    auto* ro = new CQorROConfig;
    ro->SetDefault();
    // 195 to 720 differs from the default range of 200 to 400, so finding these limits in the
    // dialog shows that they came from the device.
    ro->m_nWLMin = 195;
    ro->m_nWLMax = 720;
    device->SetROConfig(ro);
    std::unique_ptr<CROConfigDlg> dialog(m_Factory.CreateROConfigDlg(device.get(), nullptr));
    auto* qorDialog = dynamic_cast<CQorROConfigDlg*>(dialog.get());
    ASSERT_NE(qorDialog, nullptr);
    ASSERT_NE(qorDialog->GetQorROConfig(), nullptr);
    // The dialog must hold another object with the same values. If it shared the device's
    // configuration, whatever the dialog changed would reach the device at once.
    EXPECT_NE(qorDialog->GetQorROConfig(), ro);
    EXPECT_EQ(qorDialog->GetQorROConfig()->m_nWLMin, 195);
    EXPECT_EQ(qorDialog->GetQorROConfig()->m_nWLMax, 720);
}

}  // namespace
