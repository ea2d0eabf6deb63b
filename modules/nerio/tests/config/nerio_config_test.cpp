// The box's two configurations in the key tree: their keys and defaults, a
// node missing a key (loaded as far as it goes, refused by the factory),
// the comparisons' tolerance and exactness, and copies.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "CtrlApp.h"
#include "KeyNode.h"
#include "NerioFactory.h"
#include "NerioROConfig.h"
#include "NerioRWConfig.h"
#include "kvo/base/assert.h"
#include "kvo/mfc/module_state.h"

namespace {

// Gives each test an MFC module state of its own and a factory. The order of the members matters:
// they are built from top to bottom and destroyed in reverse, so the state outlives the scope that
// refers to it, and the factory lives entirely inside that scope.
class NerioConfigTest : public ::testing::Test {
protected:
    AFX_MODULE_STATE m_State{TRUE};
    // Makes m_State the current module state for as long as this member lives and puts the
    // previous one back when it is destroyed.
    AFX_MAINTAIN_STATE2 m_Scope{&m_State};
    CNerioFactory m_Factory;
};

// Checks the defaults twice, as fields and as saved keys, then sends a changed configuration
// through the key tree and the factory.
TEST_F(NerioConfigTest, UserConfigurationDefaultsAndKeys) {
    CNerioRWConfig rw;
    EXPECT_EQ(rw.m_strDigitalInput[0], L"Start Input");
    EXPECT_EQ(rw.m_strDigitalInput[1], L"Recycle Input");
    EXPECT_EQ(rw.m_strDigitalInput[2], L"Collect Input");
    ASSERT_EQ(rw.m_Nerio_FRCConfig.size(), 1u);
    EXPECT_EQ(rw.m_Nerio_FRCConfig[0].m_strName, L"FC");
    CKeyNode node;
    ASSERT_TRUE(rw.Save(&node));
    struct Key {
        LPCTSTR key;
        double value;
    } reals[] = {{L"InputFilter0", 40.0}, {L"InputFilter1", 40.0}, {L"InputFilter2", 40.0},
                 {L"Input3UpThreshold", 800.0}, {L"Input3DownThreshold", 600.0}};
    for (const Key& k : reals) {
        double d = 0;
        EXPECT_TRUE(node.GetValue(k.key, &d)) << k.key;
        EXPECT_DOUBLE_EQ(d, k.value) << k.key;
    }
    long l = 0;
    EXPECT_TRUE(node.GetValue(L"LCModel", &l));
    EXPECT_EQ(l, 1);
    EXPECT_TRUE(node.GetValue(L"FCType", &l));
    EXPECT_EQ(l, 2);
    CString name;
    EXPECT_TRUE(node.GetValue(L"DigitalInput2", &name));
    EXPECT_EQ(name, L"Collect Input");
    // The collector record is saved as a child node of its own, with its index in the vector as
    // part of the key.
    EXPECT_NE(node.FindChild(L"Nerio_FRCRWConfig 0"), nullptr);

    // These three values differ from the defaults. The factory's new object starts with the
    // defaults, so a key that is saved but not read back would make the comparison fail.
    rw.m_dInputFilter[1] = 0.0;
    rw.m_nFCType = CNerioRWConfig::FC_OSTIK;
    rw.m_strDigitalInput[0] = L"Inject";
    CKeyNode changed;
    rw.Save(&changed);
    std::unique_ptr<CRWConfig> loaded(m_Factory.CreateRWConfig(&changed));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(*loaded == static_cast<const CDataClass&>(rw));
}

TEST_F(NerioConfigTest, UserConfigurationWithoutAKeyLoadsTheRestAndIsRefusedByTheFactory) {
    CNerioRWConfig source;
    source.m_dInput3UpThreshold = 900.0;
    CKeyNode node;
    source.Save(&node);
    // Values are stored as child nodes, so removing the child takes away exactly one setting.
    ASSERT_TRUE(node.RemoveChild(L"FCType"));
    CNerioRWConfig rw;
    // Set to something other than the default, so that the check below can tell a field left alone
    // from one reset to its default.
    rw.m_nFCType = CNerioRWConfig::FC_FIX;
    // A missing key makes the result false but does not stop the loading: the threshold of 900.0
    // is still taken, and only the field without a key keeps its old value.
    EXPECT_FALSE(rw.Load(&node));
    EXPECT_DOUBLE_EQ(rw.m_dInput3UpThreshold, 900.0);
    EXPECT_EQ(rw.m_nFCType, CNerioRWConfig::FC_FIX);
    // The factory does not hand out a partly loaded configuration; it answers null.
    EXPECT_EQ(m_Factory.CreateRWConfig(&node), nullptr);
}

// The one pipe is the box's HID pipe: its settings start at the box's
// identity, travel under "USBHIDPipeConfig 0", take part in copies and
// comparisons, and no second pipe exists.
TEST_F(NerioConfigTest, UserConfigurationKeepsTheBoxsHIDSettings) {
    CNerioRWConfig rw;
    EXPECT_EQ(rw.GetPipeConfigCount(), 1);
    // The call gives the address of the member itself and not of a copy, so a change to
    // m_PipeConfig is a change to the pipe's settings.
    ASSERT_EQ(rw.GetPipeConfig(0), &rw.m_PipeConfig);
    EXPECT_EQ(rw.m_PipeConfig.vid, 0x03EBu);
    EXPECT_EQ(rw.m_PipeConfig.pid, 0x2013u);
    EXPECT_EQ(rw.m_PipeConfig.devname, L"RILOHID");
    EXPECT_TRUE(rw.m_PipeConfig.serialno.IsEmpty());
    {
        // The capture lives only in this block, so it counts just the one report for pipe 1. The
        // text of the asserted condition is compared as well, so rewording that condition means
        // changing this test.
        kvo::base::AssertCapture asserts;
        EXPECT_EQ(rw.GetPipeConfig(1), nullptr);
        const auto reports = asserts.reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].expression, L"nPipe >= 0 && nPipe < 1");
    }

    rw.m_PipeConfig.serialno = L"SN-9";
    CKeyNode node;
    ASSERT_TRUE(rw.Save(&node));
    const CKeyNode* pipe = node.FindChild(L"USBHIDPipeConfig 0");
    ASSERT_NE(pipe, nullptr);
    CString serial;
    EXPECT_TRUE(pipe->GetValue(L"serialno", &serial));
    EXPECT_EQ(serial, L"SN-9");
    std::unique_ptr<CRWConfig> loaded(m_Factory.CreateRWConfig(&node));
    ASSERT_NE(loaded, nullptr);
    // A dynamic_cast to a reference throws if the factory built another class, which ends the test
    // here instead of reading a wrong object.
    EXPECT_EQ(dynamic_cast<CNerioRWConfig&>(*loaded).m_PipeConfig.serialno, L"SN-9");

    CNerioRWConfig copy;
    copy = rw;
    EXPECT_EQ(copy.m_PipeConfig.serialno, L"SN-9");
    EXPECT_TRUE(copy == static_cast<const CDataClass&>(rw));
    // The serial number is the only difference left after the copy, so it alone must make the two
    // configurations unequal.
    copy.m_PipeConfig.serialno = L"SN-8";
    EXPECT_FALSE(copy == static_cast<const CDataClass&>(rw)) << "another box is another configuration";

    ASSERT_TRUE(node.RemoveChild(L"USBHIDPipeConfig 0"));
    EXPECT_EQ(m_Factory.CreateRWConfig(&node), nullptr) << "a configuration without its pipe is refused";
}

// Each case changes one field of a default configuration. Real values may differ by up to a
// millionth: 40.0000005 is off by 0.0000005 and counts as equal, 40.00001 is off by 0.00001 and
// does not. Names are compared with their case, and whole numbers exactly.
TEST_F(NerioConfigTest, UserConfigurationsCompareNamesExactlyAndTimesWithinAMillionth) {
    struct Case {
        const char* what;
        // A lambda that captures nothing converts to a plain function pointer, so each case can
        // carry its own change in the table.
        void (*change)(CNerioRWConfig&);
        bool equal;
    } cases[] = {
        {"filter 40.0000005", [](CNerioRWConfig& c) { c.m_dInputFilter[2] = 40.0000005; }, true},
        {"filter 40.00001", [](CNerioRWConfig& c) { c.m_dInputFilter[2] = 40.00001; }, false},
        {"threshold 800.0000005", [](CNerioRWConfig& c) { c.m_dInput3UpThreshold = 800.0000005; }, true},
        {"name case", [](CNerioRWConfig& c) { c.m_strDigitalInput[1] = L"recycle input"; }, false},
        {"LC model", [](CNerioRWConfig& c) { c.m_nLCModel = 0; }, false},
        {"collector type", [](CNerioRWConfig& c) { c.m_nFCType = 0; }, false},
        {"group", [](CNerioRWConfig& c) { c.m_nGroup = 3; }, false},
        {"record name", [](CNerioRWConfig& c) { c.m_Nerio_FRCConfig[0].m_strName = L"Other"; }, false},
        {"no record", [](CNerioRWConfig& c) { c.m_Nerio_FRCConfig.clear(); }, false},
    };
    const CNerioRWConfig reference;
    for (const Case& c : cases) {
        CNerioRWConfig changed;
        c.change(changed);
        EXPECT_EQ(changed == reference, c.equal) << c.what;
        // Copying each changed object and comparing again catches a field that the comparison
        // knows but the assignment forgets. In the last case the copy must also lose the collector
        // record it was built with.
        CNerioRWConfig copy;
        copy = changed;
        EXPECT_TRUE(copy == changed) << c.what;
    }
}

TEST_F(NerioConfigTest, CollectorTypesWrapTheirTubes) {
    // 0 stands for no wrap. For the other types it is the last tube before the count returns to 1,
    // the rule that TubesWrapByTheCollectorType runs through with real fractions.
    EXPECT_EQ(CNerioRWConfig::LastTubeOf(CNerioRWConfig::FC_FIX), 0);
    EXPECT_EQ(CNerioRWConfig::LastTubeOf(CNerioRWConfig::FC_OSTIK), 9);
    EXPECT_EQ(CNerioRWConfig::LastTubeOf(CNerioRWConfig::FC_BRENN), 34);
}

TEST_F(NerioConfigTest, ReadOnlyConfigurationKeysCopiesAndComparison) {
    CNerioROConfig ro;
    EXPECT_EQ(ro.GetLCModel(), 1);
    EXPECT_EQ(ro.GetFCType(), 2);
    EXPECT_TRUE(ro.GetSerialNumber().IsEmpty());
    ro.m_strSerialNumber = L"A17";
    ro.m_strFirmware = L"1.02";
    ro.m_nMachineType = 4;
    CKeyNode node;
    ASSERT_TRUE(ro.Save(&node));
    // Only the presence of the five keys is checked here; their values are covered by loading the
    // node again and comparing.
    for (LPCTSTR key : {L"DBTreeMachineType", L"DBTreeSerialNumber", L"DBTreeFirmware", L"DBTreeLCModel",
                        L"DBTreeFCType"})
        EXPECT_NE(node.FindChild(key), nullptr) << key;
    std::unique_ptr<CROConfig> loaded(m_Factory.CreateROConfig(&node));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(*loaded == static_cast<const CDataClass&>(ro));

    ASSERT_TRUE(node.RemoveChild(L"DBTreeFirmware"));
    CNerioROConfig partial;
    // As with the user configuration, loading goes on past the missing key: the serial number
    // arrives although the result is false, and the factory refuses the same node.
    EXPECT_FALSE(partial.Load(&node));
    EXPECT_EQ(partial.GetSerialNumber(), L"A17");
    EXPECT_EQ(m_Factory.CreateROConfig(&node), nullptr);

    CNerioROConfig other = ro;
    other.m_strFirmware = L"1.03";
    EXPECT_FALSE(other == ro);
    CNerioRWConfig wrongKind;
    kvo::base::AssertCapture capture;
    // Comparing with a different configuration class answers false and raises one assertion. The
    // capture is created just before, so nothing earlier is counted.
    EXPECT_FALSE(ro == static_cast<const CDataClass&>(wrongKind));
    EXPECT_EQ(capture.count(), 1u);
}

}  // namespace
