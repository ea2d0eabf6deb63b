// The module factory: which class each subdevice kind gets, how data
// objects are loaded, and which pipe the user configuration chooses.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Buffers.h"
#include "FIFOPDADetectorBuffer.h"
#include "KeyNode.h"
#include "KvoVakuTavra_h.h"
#include "TCPPipe2.h"
#include "TavraClassIds.h"
#include "TavraFactory.h"
#include "TavraPipeProtocol.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "Tavra_DetectorPoolMethod.h"
#include "Tavra_DetectorState.h"
#include "Tavra_MathDetectorPoolMethod.h"
#include "Tavra_MathDetectorState.h"
#include "Tavra_PDADetectorPoolMethod.h"
#include "Tavra_PDADetectorState.h"
#include "kvo/base/assert.h"

namespace {

// One row per subdevice kind with what the factory should make for it. The identifier is held by
// pointer, so the tests compare *clsid, the value, and not the address.
struct KindCase {
    const char* name;
    const CLSID* clsid;
    const wchar_t* poolClass;
    // Chooses the expected state and buffer: true wants the PDA state and CFIFOPDADetectorBuffer,
    // false wants CFIFODataBuffer.
    bool pda;
};

const KindCase kKinds[] = {
    {"Detector", &CLSID_CclsTavra_Detector, L"Tavra_DetectorPoolMethod", false},
    {"MathDetector", &CLSID_CclsTavra_MathDetector, L"Tavra_MathDetectorPoolMethod", false},
    {"PDADetector", &CLSID_CclsTavra_PDADetector, L"Tavra_PDADetectorPoolMethod", true},
};

// Class identifiers that name no subdevice kind: the controls of the same
// library, and nothing at all.
const CLSID* const kNoKinds[] = {
    &CLSID_CclsTavra_DetectorProperty, &CLSID_CclsTavra_DetectorMonitor, &CLSID_CclsTavra_MathDetectorProperty,
    &CLSID_CclsTavra_MathDetectorMonitor, &CLSID_CclsTavra_PDADetectorProperty,
    &CLSID_CclsTavra_PDADetectorMonitor, &GUID_NULL,
};

// The class's own comparison (both ways round are candidates otherwise).
bool Same(const CDataClass& a, const CDataClass& b) { return a.operator==(b); }

class TavraFactoryTest : public ::testing::Test {
protected:
    CTavraFactory m_Factory;
};

// The core code and the type library each have their own names for the three identifiers. The
// tables in this file use the type library's, so they stand for the core's only while these pairs
// are equal.
TEST_F(TavraFactoryTest, CoreClassIdentifiersAreTheTypeLibrarys) {
    EXPECT_EQ(TAVRA_CLSID_DETECTOR, CLSID_CclsTavra_Detector);
    EXPECT_EQ(TAVRA_CLSID_MATHDETECTOR, CLSID_CclsTavra_MathDetector);
    EXPECT_EQ(TAVRA_CLSID_PDADETECTOR, CLSID_CclsTavra_PDADetector);
}

TEST_F(TavraFactoryTest, EachKindGetsItsOwnStatePoolAndBuffer) {
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<IState> state(m_Factory.CreateState(*k.clsid));
        ASSERT_NE(state, nullptr);
        // All three casts are tried on each state, so a state that also passed as another kind's
        // class would fail. For the MathDetector row just mathState may be true.
        const bool detectorState = dynamic_cast<CTavra_DetectorState*>(state.get()) != nullptr;
        const bool mathState = dynamic_cast<CTavra_MathDetectorState*>(state.get()) != nullptr;
        const bool pdaState = dynamic_cast<CTavra_PDADetectorState*>(state.get()) != nullptr;
        EXPECT_EQ(detectorState, *k.clsid == CLSID_CclsTavra_Detector);
        EXPECT_EQ(mathState, *k.clsid == CLSID_CclsTavra_MathDetector);
        EXPECT_EQ(pdaState, k.pda);

        // A null node asks for a new method with defaults, in contrast to a node that cannot be
        // loaded, which gives null.
        std::unique_ptr<CBasePoolMethod> pool(m_Factory.CreatePoolMethod(*k.clsid, nullptr));
        ASSERT_NE(pool, nullptr);
        EXPECT_STREQ(pool->GetClassName(), k.poolClass);

        std::unique_ptr<CBaseFIFOBuffer> buffer(m_Factory.CreateDataBuffer(*k.clsid));
        ASSERT_NE(buffer, nullptr);
        // The two checks exclude each other: the PDA buffer must not pass as a CFIFODataBuffer,
        // nor an ordinary buffer as a PDA one.
        EXPECT_EQ(dynamic_cast<CFIFOPDADetectorBuffer*>(buffer.get()) != nullptr, k.pda);
        EXPECT_EQ(dynamic_cast<CFIFODataBuffer*>(buffer.get()) != nullptr, !k.pda);
    }
}

TEST_F(TavraFactoryTest, OtherClassIdentifiersGetNothing) {
    for (const CLSID* clsid : kNoKinds) {
        SCOPED_TRACE(::testing::PrintToString(*clsid));
        EXPECT_EQ(m_Factory.CreateState(*clsid), nullptr);
        EXPECT_EQ(m_Factory.CreatePoolMethod(*clsid, nullptr), nullptr);
        EXPECT_EQ(m_Factory.CreateDataBuffer(*clsid), nullptr);
        // Device and parent are null here, which is enough because an unknown identifier is
        // expected to yield null whatever else is passed.
        EXPECT_EQ(m_Factory.CreateSubDevice(nullptr, *clsid), nullptr);
        EXPECT_EQ(m_Factory.CreatePrint(nullptr, *clsid, 0), nullptr);
    }
}

TEST_F(TavraFactoryTest, SubdeviceProtocolOfNoSubdeviceIsReported) {
    // The capture has to exist before the call, since it collects the report that the call raises.
    kvo::base::AssertCapture capture;
    EXPECT_EQ(m_Factory.CreateSubDeviceProtocol(nullptr), nullptr);
    const auto reports = capture.reports();
    // Fatal, because reports[0] is read next; exactly one report is expected for one bad call.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].source, L"TavraFactory");
    EXPECT_EQ(reports[0].expression, L"pSD");
}

TEST_F(TavraFactoryTest, ConfigurationsWithoutANodeHoldTheirDefaults) {
    std::unique_ptr<CRWConfig> rw(m_Factory.CreateRWConfig(nullptr));
    ASSERT_NE(dynamic_cast<CTavraRWConfig*>(rw.get()), nullptr);
    CTavraRWConfig rwDefaults;
    // Called explicitly, so the reference holds the defaults whatever the constructor leaves in
    // the members.
    rwDefaults.SetDefault();
    EXPECT_TRUE(Same(rwDefaults, *rw));

    std::unique_ptr<CROConfig> ro(m_Factory.CreateROConfig(nullptr));
    ASSERT_NE(dynamic_cast<CTavraROConfig*>(ro.get()), nullptr);
    CTavraROConfig roDefaults;
    roDefaults.SetDefault();
    EXPECT_TRUE(Same(roDefaults, *ro));
}

TEST_F(TavraFactoryTest, ConfigurationsAreLoadedFromTheirNode) {
    CTavraRWConfig saved;
    saved.SetDefault();
    saved.m_nInterface = CTavraRWConfig::INTERFACE_SERIAL;
    // Negating the default makes sure that the stored value differs from it, so a flag that was
    // not loaded would show up.
    saved.m_bStopLamps = !saved.m_bStopLamps;
    saved.m_strDigitalInput[1] = L"Injector";
    CKeyNode node(L"RWConfig");
    ASSERT_TRUE(saved.Save(&node));

    std::unique_ptr<CRWConfig> loaded(m_Factory.CreateRWConfig(&node));
    ASSERT_NE(loaded, nullptr);
    // What was loaded saves as what was stored.
    CKeyNode again(L"RWConfig");
    // Comparing trees instead of objects needs no access to the concrete class. Both nodes carry
    // the name RWConfig, so the name cannot make them differ.
    ASSERT_TRUE(loaded->Save(&again));
    EXPECT_TRUE(again == node);
}

// A node that is present but lacks the values is a failed load: the factory returns null and not
// an object filled with defaults. Only a null node means defaults.
TEST_F(TavraFactoryTest, ANodeThatCannotBeLoadedGivesNothing) {
    CKeyNode empty(L"Empty");
    EXPECT_EQ(m_Factory.CreateRWConfig(&empty), nullptr);
    EXPECT_EQ(m_Factory.CreateROConfig(&empty), nullptr);
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(m_Factory.CreatePoolMethod(*k.clsid, &empty), nullptr);
    }
}

TEST_F(TavraFactoryTest, LoadDataClassSetsDefaultsFirst) {
    // Without an object there is nothing to fill, so the call fails even though a null node alone
    // counts as success.
    EXPECT_FALSE(LoadDataClass(nullptr, nullptr));
    CTavraRWConfig config;
    config.m_nInterface = CTavraRWConfig::INTERFACE_SERIAL;
    config.m_strDigitalOutput[0] = L"Valve";
    // The two members set above must be back at their defaults afterwards, which shows that the
    // object is reset and not merely left alone when there is no node.
    ASSERT_TRUE(LoadDataClass(&config, nullptr));
    CTavraRWConfig defaults;
    defaults.SetDefault();
    EXPECT_TRUE(Same(defaults, config));
}

TEST_F(TavraFactoryTest, TheInterfaceValueChoosesThePipe) {
    const struct {
        LONG interfaceValue;
        bool tcp;
    } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interfaceValue);
        CTavraRWConfig config;
        config.m_nInterface = c.interfaceValue;
        // Every case gets a TCP address, so the serial cases also show that a filled-in address
        // does not choose the pipe.
        config.m_TCPPipeConfig.SetAddress(127, 0, 0, 80, 10001);
        std::unique_ptr<CPipe> pipe(m_Factory.CreatePipe(nullptr, &config));
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(dynamic_cast<CTCPPipe2*>(pipe.get()) != nullptr, c.tcp);
        EXPECT_EQ(dynamic_cast<CSerialPipe*>(pipe.get()) != nullptr, !c.tcp);
    }
    // With no user configuration the choice falls to serial as well.
    std::unique_ptr<CPipe> noConfig(m_Factory.CreatePipe(nullptr, nullptr));
    EXPECT_NE(dynamic_cast<CSerialPipe*>(noConfig.get()), nullptr);
}

TEST_F(TavraFactoryTest, TheTcpPipeGetsTheConfiguredAddress) {
    CTavraRWConfig config;
    config.m_nInterface = CTavraRWConfig::INTERFACE_LAN;
    config.m_TCPPipeConfig.SetAddress(127, 0, 0, 81, 10001);
    // Here the pipe's own configuration is passed along with the user configuration, where the
    // test above passed null for it.
    std::unique_ptr<CPipe> pipe(m_Factory.CreatePipe(config.GetPipeConfig(0), &config));
    auto* tcp = dynamic_cast<CTCPPipe2*>(pipe.get());
    ASSERT_NE(tcp, nullptr);
    CString text;
    // The four numbers and the port given to SetAddress come back as dotted text with the port
    // after a colon.
    EXPECT_STREQ(tcp->GetAddressText(text), L"127.0.0.81:10001");
}

TEST_F(TavraFactoryTest, NamelessAndFramedByTheTavraLayer) {
    EXPECT_TRUE(m_Factory.GetName().IsEmpty());
    // The framing is made without a device or pipe behind it; the test looks at its class alone.
    std::unique_ptr<IPipeProtocol> framing(m_Factory.CreatePipeProtocol(nullptr, 0));
    EXPECT_NE(dynamic_cast<CTavraPipeProtocol*>(framing.get()), nullptr);
}

}  // namespace
