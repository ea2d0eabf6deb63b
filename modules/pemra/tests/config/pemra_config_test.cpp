// The Pemra configurations: exact keys and defaults, round trips through the
// key tree and the station's JSON, stored trees missing a key, what the load
// forces, comparisons and copies (what takes part and what does not), the
// pipe chosen, misuse, and the hardware dialog's lines.
#include <gtest/gtest.h>

#include <string>

#include "KeyNode.h"
#include "PemraROConfig.h"
#include "PemraRWConfig.h"
#include "kvo/base/assert.h"
#include "kvo/base/keytree_json.h"
#include "pemra_config.h"

namespace {

std::wstring pemraConfigText(const CString& text) { return text.GetString(); }

// Lists the names in the order they were stored. Plain values and nested configurations are both
// children of the node, so both appear in this list.
std::vector<std::wstring> pemraKeys(const CKeyNode& node) {
    std::vector<std::wstring> keys;
    for (int i = 0; i < node.GetChildCount(); ++i) keys.emplace_back(node.GetChild(i)->GetName());
    return keys;
}

std::wstring pemraHardwareLine(const std::vector<std::pair<int, CString>>& lines, int id) {
    for (const auto& [control, text] : lines)
        if (control == id) return pemraConfigText(text);
    // Keeps a control that got no line apart from one whose line is an empty text.
    return L"<none>";
}

// Moves the texts and both racks away from their defaults, so a field lost in storing or copying
// cannot hide behind an equal default.
CPemraROConfig pemraChangedRO() {
    CPemraROConfig c;
    c.SetDevName(L"Pemra48");
    c.SetModel(L"QX9");
    c.SetSerialNumber(L"SN-77");
    c.SetFW(L"2.03");
    c.SetFWDate(L"2021/4/9");
    c.SetASpec(L"adv");
    c.SetUSpec(L"bench");
    c.SetRack(0, 3);
    c.SetRack(1, 0);
    // The rack type list is not stored. The entry is here so that a load or copy that carried it
    // along would be noticed.
    c.m_RackTypes.push_back(RackRecord{});
    return c;
}

// Leaves the serial framing at its defaults and uses the standard port, because a load forces
// those values and a round trip could not give others back.
CPemraRWConfig pemraChangedRW() {
    CPemraRWConfig c;
    c.m_nInterface = CPemraRWConfig::INTERFACE_SERIAL;
    c.m_nModel = 2;
    c.m_strSerialNumber = L"SN-77";
    c.m_strDigitalInput[2] = L"Door";
    c.m_strDigitalOutput[0] = L"Pump";
    c.m_Pemra_FRCConfig[0].m_strName = L"Left collector";
    c.m_SerialPipeConfig.m_nPort = 3;
    c.m_SerialPipeConfig.m_nBaudRate = 57600;
    c.m_TCPPipeConfig.SetAddress(10, 1, 2, 3, CPemraRWConfig::kTcpPort);
    return c;
}

// Pins the names and the order of the stored keys. Trees already stored are read by these names,
// so renaming one here means that old configurations no longer load completely.
TEST(PemraROConfig, DefaultsUnderTheExactKeys) {
    CPemraROConfig c;
    // Gives the list an entry, so the key list below also proves that no key is written for it.
    c.m_RackTypes.push_back(RackRecord{});
    CKeyNode node(L"config");
    ASSERT_TRUE(c.Save(&node));
    EXPECT_EQ(pemraKeys(node), (std::vector<std::wstring>{L"ClassName", L"DBDevName", L"DBModel", L"DBSerialNumber",
                                                          L"DBFW", L"DBFWDate", L"DBASpec", L"DBUSpec", L"DBRackA",
                                                          L"DBRackB", L"Pemra_FRCROConfig 0"}));
    const std::pair<const wchar_t*, const wchar_t*> texts[] = {
        {L"ClassName", L"PemraROConfig"}, {L"DBDevName", L"Pemra96"}, {L"DBModel", L"QX7"},
        {L"DBSerialNumber", L""},         {L"DBFW", L"1.15"},         {L"DBFWDate", L"1.1.2018"},
        {L"DBASpec", L""},                {L"DBUSpec", L""}};
    for (const auto& [key, text] : texts) {
        CString value;
        ASSERT_TRUE(node.GetValue(key, &value)) << key;
        EXPECT_EQ(pemraConfigText(value), text) << key;
    }
    long rack = 0;
    ASSERT_TRUE(node.GetValue(L"DBRackA", &rack));
    EXPECT_EQ(rack, 1);
    ASSERT_TRUE(node.GetValue(L"DBRackB", &rack));
    EXPECT_EQ(rack, 1);
    EXPECT_EQ(pemraConfigText(c.GetDeviceModelText()), L"Pemra96-QX7");
    EXPECT_EQ(pemraConfigText(c.GetFirmwareText()), L"1.15 (1.1.2018)");
    // The one collector that a new configuration holds is what "Pemra_FRCROConfig 0" above stands
    // for; the number is its position.
    EXPECT_EQ(c.m_Pemra_FRCConfig.size(), 1u);
}

TEST(PemraROConfig, RoundTripKeepsEverythingStoredAndNotTheRackTypeList) {
    const CPemraROConfig original = pemraChangedRO();
    CKeyNode node(L"config");
    // Save is not const, hence the cast.
    ASSERT_TRUE(const_cast<CPemraROConfig&>(original).Save(&node));
    const auto parsed = kvo::base::parseKeyTreeJson(kvo::base::keyTreeToJson(node));
    ASSERT_TRUE(parsed);
    // The same checks run on the tree as saved and on the one that went through JSON, so a
    // difference between them points to the JSON step.
    for (CKeyNode* tree : {&node, parsed.get()}) {
        CPemraROConfig loaded;
        ASSERT_TRUE(loaded.Load(tree));
        // The cast picks the comparison that takes the base class, the one that checks the other
        // object's kind while running.
        EXPECT_TRUE(loaded == static_cast<const CDataClass&>(original));
        EXPECT_EQ(loaded.GetRack(0), 3);
        EXPECT_EQ(loaded.GetRack(1), 0);
        EXPECT_EQ(pemraConfigText(loaded.GetUSpec()), L"bench");
        EXPECT_TRUE(loaded.m_RackTypes.empty());
    }
    // Copies leave the list alone, and it takes no part in comparisons.
    CPemraROConfig copy;
    copy.m_RackTypes.resize(4);
    // The copy had four rack types and the original has one. It keeps its four, and the next
    // comparison still finds the two equal.
    copy = original;
    EXPECT_EQ(copy.m_RackTypes.size(), 4u);
    EXPECT_TRUE(copy == static_cast<const CDataClass&>(original));
    // Rack B goes from 0 to 2, to show that the equality just seen was not a comparison that
    // passes everything.
    copy.SetRack(1, 2);
    EXPECT_FALSE(copy == static_cast<const CDataClass&>(original));
}

// Takes out one key at a time, from near the start of the tree to its last child. Load remembers
// the failure and goes on, so callers get false together with whatever could be read.
TEST(PemraROConfig, MissingKeyLoadsTheRestButFails) {
    for (const wchar_t* key : {L"DBRackB", L"DBDevName", L"DBUSpec", L"Pemra_FRCROConfig 0"}) {
        CPemraROConfig source = pemraChangedRO();
        CKeyNode node(L"config");
        source.Save(&node);
        ASSERT_TRUE(node.RemoveChild(key));
        CPemraROConfig loaded;
        EXPECT_FALSE(loaded.Load(&node)) << std::wstring(key);
        // Rack A and the model are never among the removed keys, so they must arrive in each case,
        // also when "DBDevName", which comes before both, is gone.
        EXPECT_EQ(loaded.GetRack(0), 3) << std::wstring(key);
        EXPECT_EQ(pemraConfigText(loaded.GetModel()), L"QX9") << std::wstring(key);
    }
}

// Checks the texts without opening the dialog. Rack types: 1 is 6 x 8 = 48 tubes, 2 adds 36 to
// reach 84, and 3 is 4 x 6 = 24. A rack index of 0 or one outside the known types counts as no
// rack.
TEST(PemraROConfig, HardwareLinesFollowTheRacks) {
    struct Case {
        int a, b;
        const wchar_t *nameA, *tubes, *volume;
    };
    const Case cases[] = {
        {0, 3, L"---- (0x0, 0ml)", L"24", L"40.0 ml"},
        {1, 2, L"RK8 (6x8, 8ml)", L"84", L"8.0 ml"},
        {7, -1, L"---- (0x0, 0ml)", L"0", L"0.0 ml"},
    };
    for (const Case& c : cases) {
        CPemraROConfig config;
        config.SetRack(0, c.a);
        config.SetRack(1, c.b);
        // The last argument is the demo flag. The connection text is passed through as given.
        const auto lines = PemraHardwareTexts(config, L"LAN 10.0.0.2", false);
        auto line = [&](int id) { return pemraHardwareLine(lines, id); };
        EXPECT_EQ(line(IDC_PEMRA_HW_RACK_A), c.nameA);
        EXPECT_EQ(line(IDC_PEMRA_HW_TUBES), c.tubes);
        EXPECT_EQ(line(IDC_PEMRA_HW_VOLUME), c.volume);
        EXPECT_EQ(line(IDC_PEMRA_HW_MODEL), L"Pemra96-QX7");
        EXPECT_EQ(line(IDC_PEMRA_HW_CONNECTION), L"LAN 10.0.0.2");
    }
    const auto demo = PemraHardwareTexts(pemraChangedRO(), L"", true);
    // Demo mode replaces the model line, while the serial number still comes from the
    // configuration.
    EXPECT_EQ(pemraHardwareLine(demo, IDC_PEMRA_HW_MODEL), L"Pemra Demo");
    EXPECT_EQ(pemraHardwareLine(demo, IDC_PEMRA_HW_SERIAL), L"SN-77");
}

TEST(PemraRWConfig, DefaultsUnderTheExactKeys) {
    CPemraRWConfig c;
    // Set so that the key list below shows that the serial number has no key of its own.
    c.m_strSerialNumber = L"never stored";
    CKeyNode node(L"config");
    ASSERT_TRUE(c.Save(&node));
    EXPECT_EQ(pemraKeys(node),
              (std::vector<std::wstring>{L"ClassName", L"Group", L"DB_Interface", L"Model", L"DigitalInput0",
                                         L"DigitalInput1", L"DigitalInput2", L"DigitalOutput0",
                                         L"Pemra_FRCRWConfig 0", L"CSerialPipeConfig 0", L"CTCPPipeConfig 0"}));
    long value = -1;
    ASSERT_TRUE(node.GetValue(L"DB_Interface", &value));
    // This default leads to the TCP pipe, as the pipe test further down shows.
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(node.GetValue(L"Model", &value));
    EXPECT_EQ(value, 0);
    // The keys count from 0 and the names shown to the user from 1, so "DigitalInput0" holds
    // "Digital Input 1".
    const std::pair<const wchar_t*, const wchar_t*> names[] = {{L"DigitalInput0", L"Digital Input 1"},
                                                               {L"DigitalInput1", L"Digital Input 2"},
                                                               {L"DigitalInput2", L"Digital Input 3"},
                                                               {L"DigitalOutput0", L"Digital Output 1"}};
    for (const auto& [key, text] : names) {
        CString value;
        ASSERT_TRUE(node.GetValue(key, &value));
        EXPECT_EQ(pemraConfigText(value), text);
    }
    EXPECT_EQ(c.m_SerialPipeConfig.m_nBaudRate, 115200);
    EXPECT_EQ(c.m_SerialPipeConfig.m_nParity, 0);
    EXPECT_EQ(c.m_SerialPipeConfig.m_nDataBits, 8);
    EXPECT_EQ(c.m_SerialPipeConfig.m_nStopBits, 0);
    // Both pipes have their defaults ready whichever interface is chosen, and both are stored.
    EXPECT_EQ(pemraConfigText(c.m_TCPPipeConfig.GetAddressText()), L"192.168.91.50:10001");
    ASSERT_EQ(c.m_Pemra_FRCConfig.size(), 1u);
    EXPECT_EQ(pemraConfigText(c.m_Pemra_FRCConfig[0].m_strName), L"Fraction Collector");
}

// The serial number takes part in comparisons but not in storing, so a loaded configuration first
// differs from its source. Once the number is copied over by hand the two must be equal, which
// proves that nothing else was lost.
TEST(PemraRWConfig, RoundTripLeavesOutTheSerialNumberText) {
    const CPemraRWConfig original = pemraChangedRW();
    CKeyNode node(L"config");
    ASSERT_TRUE(const_cast<CPemraRWConfig&>(original).Save(&node));
    const auto parsed = kvo::base::parseKeyTreeJson(kvo::base::keyTreeToJson(node));
    ASSERT_TRUE(parsed);
    for (CKeyNode* tree : {&node, parsed.get()}) {
        CPemraRWConfig loaded;
        ASSERT_TRUE(loaded.Load(tree));
        EXPECT_TRUE(loaded.m_strSerialNumber.IsEmpty());
        EXPECT_FALSE(loaded == static_cast<const CDataClass&>(original));
        loaded.m_strSerialNumber = original.m_strSerialNumber;
        EXPECT_TRUE(loaded == static_cast<const CDataClass&>(original));
        EXPECT_EQ(loaded.m_SerialPipeConfig.m_nBaudRate, 57600);
        EXPECT_EQ(pemraConfigText(loaded.m_Pemra_FRCConfig[0].m_strName), L"Left collector");
    }
}

// Stores values the collector is not used with and checks that Load replaces them. Save writes
// them as they are, so the correction happens on the way in.
TEST(PemraRWConfig, LoadForcesFramingPortAndKnownInterface) {
    CPemraRWConfig source = pemraChangedRW();
    // Neither of the two known interfaces. Load turns it into the serial one, not into the TCP
    // default of a new configuration.
    source.m_nInterface = 5;
    source.m_SerialPipeConfig.m_nDataBits = 7;
    source.m_SerialPipeConfig.m_nParity = 2;
    source.m_SerialPipeConfig.m_nStopBits = 2;
    source.m_TCPPipeConfig.SetAddress(10, 1, 2, 3, 2101);
    CKeyNode node(L"config");
    source.Save(&node);
    CPemraRWConfig loaded;
    // Corrected values do not make the load fail; a missing key does, as the loop below shows.
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_EQ(loaded.m_nInterface, CPemraRWConfig::INTERFACE_SERIAL);
    EXPECT_EQ(loaded.m_SerialPipeConfig.m_nDataBits, 8);
    EXPECT_EQ(loaded.m_SerialPipeConfig.m_nParity, 0);
    EXPECT_EQ(loaded.m_SerialPipeConfig.m_nStopBits, 0);
    // The baud rate is the one serial setting checked here that is left to the user, so it passes
    // unchanged, and so does the IP address next to its forced port.
    EXPECT_EQ(loaded.m_SerialPipeConfig.m_nBaudRate, 57600);
    EXPECT_EQ(pemraConfigText(loaded.m_TCPPipeConfig.GetAddressText()), L"10.1.2.3:10001");

    // One plain value, one entry of an array and one nested configuration: each is required, and
    // the output name is read in spite of the gap.
    for (const wchar_t* key : {L"Model", L"DigitalInput2", L"CTCPPipeConfig 0"}) {
        CKeyNode partial(L"config");
        pemraChangedRW().Save(&partial);
        ASSERT_TRUE(partial.RemoveChild(key));
        CPemraRWConfig c;
        EXPECT_FALSE(c.Load(&partial)) << std::wstring(key);
        EXPECT_EQ(pemraConfigText(c.m_strDigitalOutput[0]), L"Pump") << std::wstring(key);
    }
}

TEST(PemraRWConfig, PipeByInterfaceAndMisuseReported) {
    CPemraRWConfig c;
    EXPECT_EQ(c.GetPipeConfig(0), static_cast<CPipeConfig*>(&c.m_TCPPipeConfig));
    c.m_nInterface = CPemraRWConfig::INTERFACE_SERIAL;
    EXPECT_EQ(c.GetPipeConfig(0), static_cast<CPipeConfig*>(&c.m_SerialPipeConfig));
    // A value that is neither interface falls back to the serial pipe, the same choice that Load
    // makes.
    c.m_nInterface = -3;
    EXPECT_EQ(c.GetPipeConfig(0), static_cast<CPipeConfig*>(&c.m_SerialPipeConfig));

    // Collects the assertion reports from here to the end of the test, so their number and order
    // can be compared. The calls above must stay outside it or be free of reports.
    kvo::base::AssertCapture capture;
    // There is one pipe, number 0. Any other number is reported and answered with null.
    EXPECT_EQ(c.GetPipeConfig(1), nullptr);
    CPemraROConfig ro = pemraChangedRO();
    CPemraRWConfig rw = pemraChangedRW();
    // Assigning another kind of configuration compiles through the common base, so it is caught
    // while running: it is reported, and the target keeps its fields.
    rw = static_cast<const CDataClass&>(ro);
    EXPECT_EQ(rw.m_nModel, 2);
    EXPECT_FALSE(rw == static_cast<const CDataClass&>(ro));
    ro = static_cast<const CDataClass&>(rw);
    EXPECT_EQ(ro.GetRack(0), 3);
    EXPECT_FALSE(ro == static_cast<const CDataClass&>(rw));
    const auto reports = capture.reports();
    // One report for each misuse in order: the pipe number, then assigning to and comparing rw,
    // then assigning to and comparing ro. A comparison with another kind is false and reported
    // too.
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[0].expression, L"nPipe >= 0 && nPipe < 1");
    EXPECT_EQ(reports[1].source, L"CPemraRWConfig");
    EXPECT_EQ(reports[1].expression, L"dynamic_cast<const CPemraRWConfig *>(&a)");
    EXPECT_EQ(reports[3].source, L"CPemraROConfig");
    EXPECT_EQ(reports[4].expression, L"dynamic_cast<const CPemraROConfig *>(&a)");
}

}  // namespace
