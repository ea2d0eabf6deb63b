// The Heliq configurations: keys and defaults, round trips through the key
// tree, stored trees missing a key, what a load forces (interface, baud rate,
// port), comparisons that leave the instrument's range out, copies, the pipe
// chosen, and misuse.
#include <gtest/gtest.h>

#include <string>

#include "HeliqROConfig.h"
#include "HeliqRWConfig.h"
#include "KeyNode.h"
#include "kvo/base/assert.h"
#include "kvo/mfc/module_state.h"

namespace {

// Turns a CString into a standard string, so that the checks compare by content and a failure
// prints both texts.
std::wstring heliqCfgText(const CString& text) { return text.GetString(); }

// Gives a record whose values differ from the defaults checked in the next test, such as level 40
// against 32 and unit 1 against 2. A value that a load or copy left out would then show as its
// default.
CHeliqROConfig heliqChangedRO() {
    CHeliqROConfig c;
    c.SetDevName(L"HELIQ 300");
    c.SetModel(L"QX9");
    c.SetSerialNumber(L"SN-5");
    c.SetFW(L"2.21");
    c.SetFWDate(L"2024/5/17");
    c.SetASpec(L"two zones");
    c.SetUSpec(L"bench 4");
    c.m_Range = {-10.0, 100.0};
    c.m_nCritErrorLevel = 40;
    c.m_nTUnit = 1;
    return c;
}

// Keeps a module state in force from the fixture's construction to its destruction, so it also
// covers the configurations a test creates.
class HeliqConfigTest : public ::testing::Test {
protected:
    HeliqConfigTest() : m_Scope(AfxGetStaticModuleState()) {}
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(HeliqConfigTest, ReadOnlyDefaultsAndKeys) {
    CHeliqROConfig c;
    EXPECT_EQ(heliqCfgText(c.GetDevName()), L"Tolmen");
    EXPECT_EQ(heliqCfgText(c.GetModel()), L"QX7");
    EXPECT_EQ(heliqCfgText(c.GetFW()), L"3.15");
    EXPECT_EQ(heliqCfgText(c.GetFWDate()), L"1.1.2016");
    EXPECT_TRUE(c.GetSerialNumber().IsEmpty());
    EXPECT_DOUBLE_EQ(c.m_Range.MinTemp, 0.0);
    EXPECT_DOUBLE_EQ(c.m_Range.MaxTemp, 80.0);
    EXPECT_EQ(c.m_nCritErrorLevel, 32);
    EXPECT_EQ(c.m_nTUnit, 2);
    ASSERT_EQ(c.m_Heliq_ThermostatConfig.size(), 1u);

    CKeyNode node(L"ro");
    ASSERT_TRUE(c.Save(&node));
    for (LPCTSTR key : {L"DBDevName", L"DBModel", L"DBSerialNumber", L"DBFW", L"DBFWDate", L"DBASpec", L"DBUSpec",
                        L"MinTemp", L"MaxTemp", L"CritErrorLevel", L"DBTUnit", L"Heliq_ThermostatROConfig 0"})
        EXPECT_NE(node.FindChild(key), nullptr) << key;
    EXPECT_EQ(node.FindChild(L"DBD2Time"), nullptr);  // no lamps
}

TEST_F(HeliqConfigTest, ReadOnlyRoundTripAndMissingKeys) {
    CHeliqROConfig changed = heliqChangedRO();
    CKeyNode node(L"ro");
    ASSERT_TRUE(changed.Save(&node));
    CHeliqROConfig loaded;
    ASSERT_TRUE(loaded.Load(&node));
    // The cast selects the comparison that takes the base class, the one that works out the
    // concrete type at run time.
    EXPECT_TRUE(loaded == static_cast<const CDataClass&>(changed));
    // The range and the error level need checks of their own, because the comparison above passes
    // even when they differ.
    EXPECT_DOUBLE_EQ(loaded.m_Range.MinTemp, -10.0);
    EXPECT_EQ(loaded.m_nCritErrorLevel, 40);
    for (LPCTSTR key : {L"MinTemp", L"CritErrorLevel", L"DBTUnit", L"DBUSpec"}) {
        // Each round takes one key from a fresh copy of the complete tree, so each failure comes
        // from that key alone.
        CKeyNode partial(node);
        ASSERT_TRUE(partial.RemoveChild(key)) << key;
        CHeliqROConfig again;
        // A missing key makes Load return false but does not stop it: the serial number is still
        // read. The object is thus filled in part, and the return value alone does not mean that
        // nothing changed.
        EXPECT_FALSE(again.Load(&partial)) << key;
        EXPECT_EQ(heliqCfgText(again.GetSerialNumber()), L"SN-5") << key;  // the rest is still read
    }
}

TEST_F(HeliqConfigTest, ReadOnlyComparisonLeavesTheInstrumentsRangeOut) {
    const CHeliqROConfig base = heliqChangedRO();
    CHeliqROConfig other = base;
    other.m_Range = {5.0, 60.0};
    other.m_nCritErrorLevel = 10;
    EXPECT_TRUE(other == static_cast<const CDataClass&>(base));
    CHeliqROConfig copy;
    // Assignment carries the range and the error level along although comparison ignores them. Two
    // equal configurations can therefore still hold different ranges.
    copy = other;
    EXPECT_DOUBLE_EQ(copy.m_Range.MaxTemp, 60.0);
    EXPECT_EQ(copy.m_nCritErrorLevel, 10);
    other.m_nTUnit = 2;
    EXPECT_FALSE(other == static_cast<const CDataClass&>(base));
    other = base;
    other.SetUSpec(L"bench 5");
    EXPECT_FALSE(other == static_cast<const CDataClass&>(base));

    // A configuration of the wrong class is no match in either operator: each reports one failed
    // assertion, hence two, the assignment leaves the target as it was and the comparison gives
    // false.
    kvo::base::AssertCapture capture;
    CHeliqRWConfig wrong;
    copy = static_cast<const CDataClass&>(wrong);
    EXPECT_FALSE(copy == static_cast<const CDataClass&>(wrong));
    ASSERT_EQ(capture.count(), 2u);
    // The expected text is the asserted expression as written in the source, so renaming the
    // parameter or reformatting the cast there breaks this check.
    EXPECT_EQ(capture.reports()[0].expression, L"dynamic_cast<const CHeliqROConfig *>(& a)");
    EXPECT_EQ(heliqCfgText(copy.GetUSpec()), L"bench 4");  // unchanged
}

TEST_F(HeliqConfigTest, ResetKeepsTheThermostatRecord) {
    CHeliqROConfig c = heliqChangedRO();
    // Two records is a number the defaults never give, so it tells the two calls apart: Reset
    // restores the values but leaves the list alone, while SetDefault brings it back to one.
    c.m_Heliq_ThermostatConfig.resize(2);
    c.Reset();
    EXPECT_EQ(heliqCfgText(c.GetDevName()), L"Tolmen");
    EXPECT_DOUBLE_EQ(c.m_Range.MinTemp, 0.0);
    EXPECT_EQ(c.m_Heliq_ThermostatConfig.size(), 2u);
    c.SetDefault();
    EXPECT_EQ(c.m_Heliq_ThermostatConfig.size(), 1u);
}

TEST_F(HeliqConfigTest, UserDefaultsAndKeys) {
    CHeliqRWConfig c;
    EXPECT_EQ(c.m_nInterface, CHeliqRWConfig::INTERFACE_LAN);
    EXPECT_EQ(c.m_bKeepRunning, 0);
    EXPECT_EQ(heliqCfgText(c.m_strDigitalInput[0]), L"Digital Input 1");
    EXPECT_EQ(heliqCfgText(c.m_strDigitalInput[1]), L"Digital Input 2");
    EXPECT_EQ(heliqCfgText(c.m_strDigitalOutput[0]), L"Digital Output 1");
    ASSERT_EQ(c.m_Heliq_ThermostatConfig.size(), 1u);
    EXPECT_EQ(heliqCfgText(c.m_Heliq_ThermostatConfig[0].m_strName), L"Heliq");
    EXPECT_EQ(c.m_SerialPipeConfig.m_nBaudRate, 115200);
    EXPECT_EQ(c.m_SerialPipeConfig.m_nDataBits, 8);
    EXPECT_EQ(c.m_TCPPipeConfig.GetPort(), 10001);
    // The pipe configuration follows the interface set at the moment of the call. Equal addresses
    // show that the member itself is handed out, so changes made through the pointer reach this
    // object.
    EXPECT_EQ(c.GetPipeConfig(0), &c.m_TCPPipeConfig);
    c.m_nInterface = CHeliqRWConfig::INTERFACE_SERIAL;
    EXPECT_EQ(c.GetPipeConfig(0), &c.m_SerialPipeConfig);
    kvo::base::AssertCapture capture;
    // There is only pipe 0. Any other index raises the assertion and gives null, so a caller must
    // be ready for a null pointer.
    EXPECT_EQ(c.GetPipeConfig(1), nullptr);
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"nPipe >=0 && nPipe < 1");

    CKeyNode node(L"rw");
    ASSERT_TRUE(c.Save(&node));
    for (LPCTSTR key : {L"DB_Interface", L"DB_KeepRunning", L"DigitalInput0", L"DigitalInput1", L"DigitalOutput0",
                        L"Heliq_ThermostatRWConfig 0"})
        EXPECT_NE(node.FindChild(key), nullptr) << key;
    EXPECT_EQ(node.FindChild(L"DigitalInput2"), nullptr);
}

// Saves values that a load must not take over and reads them back. Interface 3 comes back as the
// serial interface, 9600 baud as 115200 and port 4000 as 10001, while the name "Door" and the
// keep-running flag survive.
TEST_F(HeliqConfigTest, UserLoadForcesTheInterfaceBaudRateAndPort) {
    CHeliqRWConfig stored;
    stored.m_nInterface = 3;
    stored.m_bKeepRunning = 1;
    stored.m_strDigitalInput[1] = L"Door";
    stored.m_SerialPipeConfig.m_nBaudRate = 9600;
    stored.m_TCPPipeConfig.SetPort(4000);
    CKeyNode node(L"rw");
    ASSERT_TRUE(stored.Save(&node));
    CHeliqRWConfig loaded;
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_EQ(loaded.m_nInterface, CHeliqRWConfig::INTERFACE_SERIAL);
    EXPECT_EQ(loaded.m_bKeepRunning, 1);
    EXPECT_EQ(heliqCfgText(loaded.m_strDigitalInput[1]), L"Door");
    EXPECT_EQ(loaded.m_SerialPipeConfig.m_nBaudRate, 115200);
    EXPECT_EQ(loaded.m_TCPPipeConfig.GetPort(), 10001);

    // The forced values don't hide a damaged tree: if one of these keys is missing, Load still
    // returns false.
    for (LPCTSTR key : {L"DB_KeepRunning", L"DigitalOutput0", L"Heliq_ThermostatRWConfig 0"}) {
        CKeyNode partial(node);
        ASSERT_TRUE(partial.RemoveChild(key)) << key;
        CHeliqRWConfig again;
        EXPECT_FALSE(again.Load(&partial)) << key;
    }
}

TEST_F(HeliqConfigTest, UserCopyAndCompareCoverEachPart) {
    CHeliqRWConfig base;
    // Each case changes a single part of a default configuration. A new member should get a case
    // here, since otherwise nothing in this test notices that an operator leaves it out.
    const struct {
        const char* what;
        void (*change)(CHeliqRWConfig&);
    } cases[] = {
        {"interface", [](CHeliqRWConfig& c) { c.m_nInterface = CHeliqRWConfig::INTERFACE_SERIAL; }},
        {"keep running", [](CHeliqRWConfig& c) { c.m_bKeepRunning = 1; }},
        {"input name", [](CHeliqRWConfig& c) { c.m_strDigitalInput[1] = L"Door"; }},
        {"output name", [](CHeliqRWConfig& c) { c.m_strDigitalOutput[0] = L"Lamp"; }},
        {"thermostat name", [](CHeliqRWConfig& c) { c.m_Heliq_ThermostatConfig[0].m_strName = L"Oven"; }},
        {"serial port", [](CHeliqRWConfig& c) { c.m_SerialPipeConfig.m_nPort = 4; }},
        {"address", [](CHeliqRWConfig& c) { c.m_TCPPipeConfig.SetAddress(127, 0, 8, 9, 10001); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CHeliqRWConfig changed;
        c.change(changed);
        // Fails if the comparison overlooks the changed part. The check after the copy fails if
        // the assignment does, and it can be relied on only because the comparison was first shown
        // to see that part.
        EXPECT_FALSE(changed == static_cast<const CDataClass&>(base));
        CHeliqRWConfig copy;
        copy = changed;
        EXPECT_TRUE(copy == static_cast<const CDataClass&>(changed));
    }
}

}  // namespace
