// The factory's products that belong to a device: the device itself, its
// protocol, its subdevices and their protocols, made inside the module.
#include <memory>

#include <gtest/gtest.h>

#include "TavraClassIds.h"
#include "TavraDevice.h"
#include "TavraFactory.h"
#include "TavraProtocol.h"
#include "Tavra_Detector.h"
#include "Tavra_DetectorProtocol.h"
#include "Tavra_MathDetector.h"
#include "Tavra_MathDetectorProtocol.h"
#include "Tavra_PDADetector.h"
#include "Tavra_PDADetectorProtocol.h"
#include "tavra_test_module.h"

namespace {

using tavra_test::TavraTestModule;

// Holds one device per test, created and released by the fixture. Tests borrow it through get(),
// so ownership stays with m_Device.
class TavraFactoryDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        TAVRA_TEST_SCOPE(m_Module);
        // Seven is an arbitrary device number that the first test reads back through GetDevNo.
        m_Device.reset(m_Factory.CreateDevice(7));
    }
    void TearDown() override {
        // The device is released explicitly so that this happens inside the module scope; left to
        // the member destructors, it would go after the scope had ended.
        TAVRA_TEST_SCOPE(m_Module);
        m_Device.reset();
    }

    TavraTestModule m_Module;
    CTavraFactory m_Factory;
    std::unique_ptr<CDevice> m_Device;
};

TEST_F(TavraFactoryDeviceTest, DeviceIsInitialisedWithItsNumber) {
    TAVRA_TEST_SCOPE(m_Module);
    ASSERT_NE(dynamic_cast<CTavraDevice*>(m_Device.get()), nullptr);
    EXPECT_EQ(m_Device->GetDevNo(), 7);
    std::unique_ptr<CDeviceProtocol> protocol(m_Factory.CreateProtocol(m_Device.get()));
    EXPECT_NE(dynamic_cast<CTavraProtocol*>(protocol.get()), nullptr);
}

// Each kind: the subdevice class bound to the device, and the protocol the
// subdevice's own kind asks for.
template <class Sub, class Protocol>
void ExpectKind(CTavraFactory& factory, CDevice* device, REFCLSID kind) {
    // A failed ASSERT in this helper leaves the helper alone, and the calling test goes on to its
    // next kind; the caller's SCOPED_TRACE tells which kind failed.
    std::unique_ptr<CSubDevice> sub(factory.CreateSubDevice(device, kind));
    ASSERT_NE(dynamic_cast<Sub*>(sub.get()), nullptr);
    EXPECT_EQ(sub->GetDevice(), device);
    EXPECT_EQ(*sub->GetCLSID(), kind);
    // The factory gets no class identifier here and has to work out the protocol from the
    // subdevice. The protocol is declared after the subdevice, so it is destroyed first.
    std::unique_ptr<ISubDeviceProtocol> protocol(factory.CreateSubDeviceProtocol(sub.get()));
    EXPECT_NE(dynamic_cast<Protocol*>(protocol.get()), nullptr);
}

TEST_F(TavraFactoryDeviceTest, EachKindGetsItsSubdeviceAndProtocol) {
    TAVRA_TEST_SCOPE(m_Module);
    {
        SCOPED_TRACE("Detector");
        ExpectKind<CTavra_Detector, CTavra_DetectorProtocol>(m_Factory, m_Device.get(), TAVRA_CLSID_DETECTOR);
    }
    {
        SCOPED_TRACE("MathDetector");
        ExpectKind<CTavra_MathDetector, CTavra_MathDetectorProtocol>(m_Factory, m_Device.get(),
                                                                    TAVRA_CLSID_MATHDETECTOR);
    }
    {
        SCOPED_TRACE("PDADetector");
        ExpectKind<CTavra_PDADetector, CTavra_PDADetectorProtocol>(m_Factory, m_Device.get(),
                                                                  TAVRA_CLSID_PDADETECTOR);
    }
}

TEST_F(TavraFactoryDeviceTest, PoolMethodsWithDefaultsComeFromTheModulesFactory) {
    TAVRA_TEST_SCOPE(m_Module);
    // A free function is called with no factory argument; the Tavra class name of the result shows
    // that the module's own factory was reached.
    std::unique_ptr<CBasePoolMethod> pool(CreateSubDevicePoolMethod(TAVRA_CLSID_PDADETECTOR));
    ASSERT_NE(pool, nullptr);
    EXPECT_STREQ(pool->GetClassName(), L"Tavra_PDADetectorPoolMethod");
    // An identifier that names no kind gives null, not some default pool method.
    EXPECT_EQ(CreateSubDevicePoolMethod(GUID_NULL), nullptr);
}

}  // namespace
