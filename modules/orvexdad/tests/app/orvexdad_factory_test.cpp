// The OrvexDAD module factory: which class each subdevice kind gets, the
// handshake serial pipe whatever the pipe configuration, the dialogs, and
// nothing for identifiers of no subdevice kind.
#include <memory>

#include <gtest/gtest.h>

#include "Buffers.h"
#include "CtrlApp.h"
#include "FIFOPDADetectorBuffer.h"
#include "KvoVakuOrvexDAD_h.h"
#include "OrvexDADAbout.h"
#include "OrvexDADClassIds.h"
#include "OrvexDADDevice.h"
#include "OrvexDADFactory.h"
#include "OrvexDADPipeProtocol.h"
#include "OrvexDADROConfigDlg.h"
#include "OrvexDADRWConfigDlg.h"
#include "OrvexDAD_Detector.h"
#include "OrvexDAD_DetectorPoolMethod.h"
#include "OrvexDAD_DetectorPrint.h"
#include "OrvexDAD_DetectorProtocol.h"
#include "OrvexDAD_PDADetector.h"
#include "OrvexDAD_PDADetectorPoolMethod.h"
#include "OrvexDAD_PDADetectorPrint.h"
#include "OrvexDAD_PDADetectorProtocol.h"
#include "OrvexDAD_PDADetectorState.h"
#include "SerialPipeCTS_DSR.h"
#include "kvo/mfc/module_state.h"

namespace {

// {3C9E51A0-7B2D-4C8E-9F10-5A6B7C8D9E0F}: no identifier of this module.
KVO_DEFINE_GUID(kOrvexFactoryForeignKind, 0x3C9E51A0, 0x7B2D, 0x4C8E, 0x9F, 0x10, 0x5A, 0x6B, 0x7C, 0x8D, 0x9E, 0x0F);

// Runs the factory under a module state of its own and registers no device, so each test owns what
// it creates through unique_ptr.
class OrvexDADFactoryTest : public ::testing::Test {
protected:
    OrvexDADFactoryTest() {
        // The macro switches the state only until the end of the enclosing function, which is why
        // the destructor and each test body repeat it.
        AFX_MANAGE_STATE(&m_State);
        m_pApp = new CCtrlApp(L"OrvexDADFactoryTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
    }
    ~OrvexDADFactoryTest() override {
        AFX_MANAGE_STATE(&m_State);
        m_pApp->ExitInstance();
        delete m_pApp;
    }

    AFX_MODULE_STATE m_State{TRUE};
    COrvexDADFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
};

// Checks that one subdevice kind gets a matching set of classes: subdevice, protocol, state,
// method and data buffer. A failed ASSERT leaves only this helper, so the caller still goes on to
// the next kind.
template <class Sub, class Protocol, class Pool, class Buffer>
void ExpectOrvexKind(COrvexDADFactory& factory, CDevice* device, REFCLSID kind, const wchar_t* poolClass) {
    std::unique_ptr<CSubDevice> sub(factory.CreateSubDevice(device, kind));
    ASSERT_NE(dynamic_cast<Sub*>(sub.get()), nullptr);
    EXPECT_EQ(sub->GetDevice(), device);
    // The protocol is built on the subdevice and declared after it, so it is destroyed first and
    // does not outlive the object it was given.
    std::unique_ptr<ISubDeviceProtocol> protocol(factory.CreateSubDeviceProtocol(sub.get()));
    EXPECT_NE(dynamic_cast<Protocol*>(protocol.get()), nullptr);
    std::unique_ptr<IState> state(factory.CreateState(kind));
    // Both kinds can share this check because the spectral state derives from CDADDetectorState as
    // well; it does not tell the two state classes apart.
    EXPECT_NE(dynamic_cast<CDADDetectorState*>(state.get()), nullptr);
    std::unique_ptr<CBasePoolMethod> pool(factory.CreatePoolMethod(kind, nullptr));
    ASSERT_NE(dynamic_cast<Pool*>(pool.get()), nullptr);
    // The class name is compared as text besides the cast, since a class could have the right type
    // and still report another name.
    EXPECT_STREQ(pool->GetClassName(), poolClass);
    std::unique_ptr<CBaseFIFOBuffer> buffer(factory.CreateDataBuffer(kind));
    EXPECT_NE(dynamic_cast<Buffer*>(buffer.get()), nullptr);
}

TEST_F(OrvexDADFactoryTest, EachKindGetsItsOwnClasses) {
    AFX_MANAGE_STATE(&m_State);
    // Any number but 1 would do; 4 shows that the number passed in reaches the device and is not a
    // fixed default.
    std::unique_ptr<CDevice> device(m_Factory.CreateDevice(4));
    ASSERT_NE(dynamic_cast<COrvexDADDevice*>(device.get()), nullptr);
    EXPECT_EQ(device->GetDevNo(), 4);
    {
        // The trace lasts for this block only, so a failure inside the shared helper names the
        // kind being checked.
        SCOPED_TRACE("Detector");
        ExpectOrvexKind<COrvexDAD_Detector, COrvexDAD_DetectorProtocol, COrvexDAD_DetectorPoolMethod,
                        CFIFODataBuffer>(m_Factory, device.get(), ORVEXDAD_CLSID_DETECTOR,
                                         L"OrvexDAD_DetectorPoolMethod");
    }
    {
        SCOPED_TRACE("PDADetector");
        ExpectOrvexKind<COrvexDAD_PDADetector, COrvexDAD_PDADetectorProtocol, COrvexDAD_PDADetectorPoolMethod,
                        CFIFOPDADetectorBuffer>(m_Factory, device.get(), ORVEXDAD_CLSID_PDADETECTOR,
                                                L"OrvexDAD_PDADetectorPoolMethod");
    }
    std::unique_ptr<IPipeProtocol> lines(m_Factory.CreatePipeProtocol(device.get(), 0));
    EXPECT_NE(dynamic_cast<COrvexDADPipeProtocol*>(lines.get()), nullptr);
    // The dialogs are only constructed and their class checked; none is opened, so no user input
    // is needed.
    std::unique_ptr<CROConfigDlg> hardware(m_Factory.CreateROConfigDlg(device.get(), nullptr));
    EXPECT_NE(dynamic_cast<COrvexDADROConfigDlg*>(hardware.get()), nullptr);
    std::unique_ptr<CRWConfigDlg> setup(m_Factory.CreateRWConfigDlg(device.get(), nullptr));
    EXPECT_NE(dynamic_cast<COrvexDADRWConfigDlg*>(setup.get()), nullptr);
    std::unique_ptr<CDialog> about(m_Factory.CreateAboutDlg(nullptr));
    EXPECT_NE(dynamic_cast<COrvexDADAbout*>(about.get()), nullptr);
}

TEST_F(OrvexDADFactoryTest, OtherIdentifiersGetNothing) {
    AFX_MANAGE_STATE(&m_State);
    std::unique_ptr<CDevice> device(m_Factory.CreateDevice(1));
    // Three ways to be no subdevice kind: a foreign identifier, the null one, and a class
    // identifier of the module's own type library that stands for something else. The last one
    // shows that belonging to the module is not enough.
    for (const GUID* clsid : {&kOrvexFactoryForeignKind, &GUID_NULL, &CLSID_CclsOrvexDAD_DetectorProperty}) {
        SCOPED_TRACE(::testing::PrintToString(*clsid));
        // A real device is passed, so the null answer can only come from the identifier. The
        // results need no owner because null is what is expected.
        EXPECT_EQ(m_Factory.CreateSubDevice(device.get(), *clsid), nullptr);
        EXPECT_EQ(m_Factory.CreateState(*clsid), nullptr);
        EXPECT_EQ(m_Factory.CreatePoolMethod(*clsid, nullptr), nullptr);
        EXPECT_EQ(m_Factory.CreateDataBuffer(*clsid), nullptr);
        EXPECT_EQ(m_Factory.CreatePrint(nullptr, *clsid, 1), nullptr);
    }
}

// The station prints a method through the factory: each kind its own table.
TEST_F(OrvexDADFactoryTest, EachKindGetsItsMethodPrint) {
    // Prints are asked for by kind alone, with a null first argument and no device created, so the
    // choice of class cannot depend on a device.
    AFX_MANAGE_STATE(&m_State);
    std::unique_ptr<CSDKPrint> detector(m_Factory.CreatePrint(nullptr, ORVEXDAD_CLSID_DETECTOR, 1));
    EXPECT_NE(dynamic_cast<COrvexDAD_DetectorPrint*>(detector.get()), nullptr);
    std::unique_ptr<CSDKPrint> pda(m_Factory.CreatePrint(nullptr, ORVEXDAD_CLSID_PDADETECTOR, 1));
    EXPECT_NE(dynamic_cast<COrvexDAD_PDADetectorPrint*>(pda.get()), nullptr);
}

// The instrument has only its serial line: a TCP pipe configuration does
// not choose another pipe.
TEST_F(OrvexDADFactoryTest, EveryPipeIsTheHandshakeSerialPipe) {
    AFX_MANAGE_STATE(&m_State);
    CTCPPipeConfig tcp;
    CSerialPipeConfig serial;
    // The casts give the list one element type. The null entry covers a request without any
    // configuration, which must still yield the handshake serial pipe.
    for (CPipeConfig* config : {static_cast<CPipeConfig*>(&tcp), static_cast<CPipeConfig*>(&serial),
                                static_cast<CPipeConfig*>(nullptr)}) {
        std::unique_ptr<CPipe> pipe(m_Factory.CreatePipe(config, nullptr));
        EXPECT_NE(dynamic_cast<CSerialPipeCTS_DSR*>(pipe.get()), nullptr);
    }
}

// Needs no fixture, since it compares constants only. The factory answers null for an identifier
// it does not know, so if the type library and the module's own identifiers drifted apart, a
// request made with the coclass identifier would get no subdevice.
TEST(OrvexDADTypeLib, SubdeviceCoclassesAreTheKindsTheCoreLooksUp) {
    EXPECT_TRUE(IsEqualGUID(CLSID_CclsOrvexDAD_Detector, ORVEXDAD_CLSID_DETECTOR));
    EXPECT_TRUE(IsEqualGUID(CLSID_CclsOrvexDAD_PDADetector, ORVEXDAD_CLSID_PDADETECTOR));
}

}  // namespace
