// The Ulvo user configuration and the detector's record: the exact keys and
// defaults, round trips through the key tree and the station's JSON, stored
// trees missing a key, the serial and LAN settings the instrument forces,
// interfaces out of range, comparisons, the pipe chosen, and misuse.
#include <gtest/gtest.h>

#include <string>

#include "KeyNode.h"
#include "UlvoRWConfig.h"
#include "kvo/base/assert.h"
#include "kvo/base/keytree_json.h"

namespace {

// Turns a CString into a std::wstring, so that the checks compare characters and can print both
// sides when they fail.
std::wstring ulvoConfigText(const CString& text) { return text.GetString(); }

// A configuration whose flags, names, units and host address differ from the defaults, so that a
// value lost on the way through a tree shows up as a difference. The other tests start from it and
// change single fields.
CUlvoRWConfig changedConfig() {
    CUlvoRWConfig c;
    c.m_nInterface = CUlvoRWConfig::INTERFACE_SERIAL;
    c.m_bStopLamps = true;
    c.m_strDigitalInput[0] = L"Inject";
    c.m_strDigitalInput[1] = L"Stop";
    c.m_strDigitalOutput[0] = L"Valve";
    c.m_Ulvo_DetectorConfig[0].m_strName = L"UV left";
    c.m_Ulvo_DetectorConfig[0].m_SignalUnits.m_dCoefToBase = 0.5;
    c.m_SerialPipeConfig.m_nPort = 3;
    // The port stays at the instrument's own value: loading puts it back to that value, so another
    // one here would make the round trip compare unequal.
    c.m_TCPPipeConfig.SetAddress(10, 1, 2, 3, CUlvoRWConfig::kTcpPort);
    return c;
}

TEST(UlvoRWConfig, DefaultsUnderTheExactKeys) {
    CUlvoRWConfig c;
    CKeyNode node(L"config");
    ASSERT_TRUE(c.Save(&node));
    // The keys in the order Save writes them, which the loop below checks by index. Nested records
    // carry their index after a space, while the input and output names have it attached.
    const wchar_t* const keys[] = {L"ClassName",     L"Group",          L"DB_Interface",
                                   L"DB_StopLamps",  L"DigitalInput0",  L"DigitalInput1",
                                   L"DigitalOutput0", L"Ulvo_DetectorRWConfig 0", L"CSerialPipeConfig 0",
                                   L"CTCPPipeConfig 0"};
    // The exact count also catches a key too many, and it must hold before keys[i] is read in the
    // loop.
    ASSERT_EQ(node.GetChildCount(), static_cast<int>(std::size(keys)));
    for (int i = 0; i < node.GetChildCount(); ++i)
        EXPECT_EQ(std::wstring(node.GetChild(i)->GetName()), keys[i]) << i;
    CString text;
    // Neither of the values expected below is -1, so a read that left it untouched would be
    // noticed.
    long value = -1;
    ASSERT_TRUE(node.GetValue(L"ClassName", &text));
    EXPECT_EQ(ulvoConfigText(text), L"UlvoRWConfig");
    ASSERT_TRUE(node.GetValue(L"DB_Interface", &value));
    // The LAN interface is the default; InterfaceValuesAndThePipeTheyChoose shows 1 selecting the
    // LAN pipe.
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(node.GetValue(L"DB_StopLamps", &value));
    EXPECT_EQ(value, 0);
    const struct {
        const wchar_t* key;
        const wchar_t* text;
    } names[] = {{L"DigitalInput0", L"Digital Input 1"},
                 {L"DigitalInput1", L"Digital Input 2"},
                 {L"DigitalOutput0", L"Digital Output 1"}};
    for (const auto& n : names) {
        ASSERT_TRUE(node.GetValue(n.key, &text));
        EXPECT_EQ(ulvoConfigText(text), n.text);
    }

    EXPECT_EQ(c.m_SerialPipeConfig.m_nBaudRate, 115200);
    EXPECT_EQ(c.m_SerialPipeConfig.m_nParity, 0);
    EXPECT_EQ(c.m_SerialPipeConfig.m_nDataBits, 8);
    EXPECT_EQ(c.m_SerialPipeConfig.m_nStopBits, 0);
    EXPECT_EQ(ulvoConfigText(c.m_TCPPipeConfig.GetAddressText()), L"192.168.91.20:10001");

    // The detector's record: its name and the units its absorbance reaches
    // the station in.
    ASSERT_EQ(c.m_Ulvo_DetectorConfig.size(), 1u);
    const CUlvo_DetectorRWConfig& detector = c.m_Ulvo_DetectorConfig[0];
    EXPECT_EQ(detector.m_nIndex, 0);
    EXPECT_EQ(ulvoConfigText(detector.m_strName), L"Ulvo");
    EXPECT_EQ(ulvoConfigText(detector.m_SignalUnits.m_strAxisName), L"Voltage");
    EXPECT_EQ(ulvoConfigText(detector.m_SignalUnits.m_strBaseUnit), L"V");
    EXPECT_TRUE(detector.m_SignalUnits.m_bScalable);
    EXPECT_EQ(detector.m_SignalUnits.m_dCoefToBase, 0.001);
    EXPECT_EQ(detector.m_SignalUnits.m_dCoefToUnits, 1.0);
    const CKeyNode* record = node.FindChild(L"Ulvo_DetectorRWConfig 0");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->FindChild(L"Units"));
}

TEST(UlvoRWConfig, RoundTripThroughTheTreeAndJson) {
    CUlvoRWConfig original = changedConfig();
    CKeyNode node(L"config");
    ASSERT_TRUE(original.Save(&node));
    // The second tree comes from writing the first as JSON and parsing it back, so types or names
    // the JSON form cannot carry would be found. The parsed result owns its tree and has to
    // outlive the loop.
    const auto parsed = kvo::base::parseKeyTreeJson(kvo::base::keyTreeToJson(node));
    ASSERT_TRUE(parsed);
    for (CKeyNode* tree : {&node, parsed.get()}) {
        // A fresh object for each tree, so that nothing from the first load can cover a value
        // missing in the second.
        CUlvoRWConfig loaded;
        ASSERT_TRUE(loaded.Load(tree));
        // The cast passes the object as its base class, the form of comparison that can also meet
        // another class, as in AnotherClassIsReported.
        EXPECT_TRUE(loaded == static_cast<const CDataClass&>(original));
        EXPECT_EQ(ulvoConfigText(loaded.m_Ulvo_DetectorConfig[0].m_strName), L"UV left");
        EXPECT_EQ(loaded.m_SerialPipeConfig.m_nPort, 3);
    }
}

TEST(UlvoRWConfig, AStoredTreeMissingOneKeyLoadsTheRestButFails) {
    // Eight of the ten saved keys are tried; ClassName and Group are not in the list.
    const wchar_t* const missing[] = {L"DB_Interface",   L"DB_StopLamps",          L"DigitalInput0",
                                      L"DigitalInput1",  L"DigitalOutput0",        L"Ulvo_DetectorRWConfig 0",
                                      L"CSerialPipeConfig 0", L"CTCPPipeConfig 0"};
    for (const wchar_t* key : missing) {
        CUlvoRWConfig source = changedConfig();
        CKeyNode node(L"config");
        source.Save(&node);
        ASSERT_TRUE(node.RemoveChild(key));
        CUlvoRWConfig loaded;
        // A missing key makes Load return false but does not stop it, so after a failure the
        // object is partly loaded and not unchanged.
        EXPECT_FALSE(loaded.Load(&node)) << std::wstring(key);
        // What was there arrived: the loaded object saves the same tree but
        // for the removed key.
        CKeyNode again(L"config");
        // Saving writes all keys again, the missing one with the value the new object had for it.
        // That key is removed here too, which leaves two trees that must match in everything else.
        loaded.Save(&again);
        again.RemoveChild(key);
        EXPECT_TRUE(again == node) << std::wstring(key);
    }
    // The detector record without its units.
    CKeyNode node(L"config");
    changedConfig().Save(&node);
    // A gap inside a nested record has to reach the result of the outer Load, while the record's
    // name, which is present, is still taken.
    ASSERT_TRUE(node.FindChild(L"Ulvo_DetectorRWConfig 0")->RemoveChild(L"Units"));
    CUlvoRWConfig loaded;
    EXPECT_FALSE(loaded.Load(&node));
    EXPECT_EQ(ulvoConfigText(loaded.m_Ulvo_DetectorConfig[0].m_strName), L"UV left");
    // A null tree is answered with false.
    EXPECT_FALSE(loaded.Load(nullptr));
}

TEST(UlvoRWConfig, TheInstrumentsLineAndPortAreForcedOnLoad) {
    CUlvoRWConfig source = changedConfig();
    // Each line setting is given a value the instrument does not use, so that an expected value
    // below can only come from the forcing.
    source.m_SerialPipeConfig.m_nBaudRate = 9600;
    source.m_SerialPipeConfig.m_nDataBits = 7;
    source.m_SerialPipeConfig.m_nParity = 2;
    source.m_SerialPipeConfig.m_nStopBits = 2;
    source.m_TCPPipeConfig.SetPort(4000);
    CKeyNode node(L"config");
    source.Save(&node);
    CUlvoRWConfig loaded;
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_EQ(loaded.m_SerialPipeConfig.m_nBaudRate, 115200);
    EXPECT_EQ(loaded.m_SerialPipeConfig.m_nDataBits, 8);
    EXPECT_EQ(loaded.m_SerialPipeConfig.m_nParity, 0);
    EXPECT_EQ(loaded.m_SerialPipeConfig.m_nStopBits, 0);
    EXPECT_EQ(loaded.m_SerialPipeConfig.m_nPort, 3);  // the port is the user's
    EXPECT_EQ(loaded.m_TCPPipeConfig.GetPort(), 10001);
    // The host is the user's and survives; of the address only the port changes, from 4000 to
    // 10001.
    EXPECT_EQ(ulvoConfigText(loaded.m_TCPPipeConfig.GetHostText()), L"10.1.2.3");
}

TEST(UlvoRWConfig, InterfaceValuesAndThePipeTheyChoose) {
    const struct {
        long stored;
        long loaded;
        bool lan;
    } cases[] = {{0, 0, false}, {1, 1, true}, {2, 0, false}, {5, 0, false}, {-1, -1, false}};
    // Values above the range, 2 and 5, load as 0, while -1 is kept as it is. Both end on the
    // serial pipe, since only 1 selects the LAN, and none of them makes Load fail.
    for (const auto& c : cases) {
        CKeyNode node(L"config");
        // A complete tree is saved first, because a missing key would fail the load for another
        // reason; only the interface is then replaced.
        changedConfig().Save(&node);
        node.SetValue(L"DB_Interface", c.stored);
        CUlvoRWConfig loaded;
        ASSERT_TRUE(loaded.Load(&node)) << c.stored;
        EXPECT_EQ(loaded.m_nInterface, c.loaded) << c.stored;
        ASSERT_EQ(loaded.GetPipeConfigCount(), 1);
        CPipeConfig* pipe = loaded.GetPipeConfig(0);
        ASSERT_TRUE(pipe) << c.stored;
        // Pipe type 1 is the LAN and 2 the serial line, not the same numbers as the interface
        // values.
        EXPECT_EQ(pipe->GetPipeType(), c.lan ? 1 : 2) << c.stored;
    }
    // Catches the asserts of the two bad indexes, one just above and one just below the only valid
    // index 0, so the test can go on and read the reports.
    kvo::base::AssertCapture capture;
    CUlvoRWConfig c;
    EXPECT_EQ(c.GetPipeConfig(1), nullptr);
    EXPECT_EQ(c.GetPipeConfig(-1), nullptr);
    ASSERT_EQ(capture.count(), 2u);
    // Expression and line are compared literally, uneven spacing included, so a change to either
    // in the reported assert has to be repeated here.
    EXPECT_EQ(capture.reports()[0].expression, L"nPipe >=0 && nPipe < 1");
    EXPECT_EQ(capture.reports()[0].line, 249);
}

TEST(UlvoRWConfig, ComparisonAndCopy) {
    using C = CUlvoRWConfig;
    // Each entry changes one field of changedConfig(), so a field left out of the comparison is
    // named by its entry. Names are compared with their case: "Stop" and "stop" differ.
    const struct {
        const char* name;
        void (*change)(C&);
    } cases[] = {
        {"stop lamps", [](C& c) { c.m_bStopLamps = false; }},
        {"interface", [](C& c) { c.m_nInterface = 1; }},
        {"input name case", [](C& c) { c.m_strDigitalInput[1] = L"stop"; }},
        {"output name", [](C& c) { c.m_strDigitalOutput[0] = L"Valve 2"; }},
        {"detector name", [](C& c) { c.m_Ulvo_DetectorConfig[0].m_strName = L"UV"; }},
        {"detector units", [](C& c) { c.m_Ulvo_DetectorConfig[0].m_SignalUnits.m_strBaseUnit = L"mV"; }},
        {"serial port", [](C& c) { c.m_SerialPipeConfig.m_nPort = 4; }},
        {"address", [](C& c) { c.m_TCPPipeConfig.SetAddress(10, 1, 2, 4, 10001); }},
        {"group", [](C& c) { c.m_nGroup = 2; }},
    };
    for (const auto& c : cases) {
        // Both objects are built anew for each entry, so the changes do not add up.
        C base = changedConfig();
        C other = changedConfig();
        ASSERT_TRUE(base == static_cast<const CDataClass&>(other));
        c.change(other);
        EXPECT_FALSE(base == static_cast<const CDataClass&>(other)) << c.name;
        // The copy must carry the changed field, or the two would still differ; comparison and
        // assignment thus have to cover the same fields.
        base = other;
        EXPECT_TRUE(base == static_cast<const CDataClass&>(other)) << c.name;
    }
}

TEST(UlvoRWConfig, AnotherClassIsReported) {
    CUlvo_DetectorRWConfig record;
    CUlvoRWConfig c = changedConfig();
    kvo::base::AssertCapture capture;
    // The cast selects the assignment from the base class. The record is no CUlvoRWConfig, so the
    // assignment is reported and the target keeps its values, as the lamp flag shows.
    c = static_cast<const CDataClass&>(record);
    EXPECT_TRUE(c.m_bStopLamps);
    // Comparing with another class gives false and a report of its own, the second of the two
    // counted below.
    EXPECT_FALSE(c == static_cast<const CDataClass&>(record));
    ASSERT_EQ(capture.count(), 2u);
    EXPECT_EQ(capture.reports()[0].source, L"CUlvoRWConfig");
    EXPECT_EQ(capture.reports()[0].line, 86);
    EXPECT_EQ(capture.reports()[0].expression, L"dynamic_cast<const CUlvoRWConfig *>(& a)");
    EXPECT_EQ(capture.reports()[1].line, 218);
}

}  // namespace
