// The Qor device configurations and their channel records: save -> load -> ==
// over every class (also through the station's JSON file), a stored tree
// missing one key, the values forced on load, the defaults and model texts,
// and misuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KeyNode.h"
#include "QorROConfig.h"
#include "QorRWConfig.h"
#include "SubDeviceKindTexts.h"
#include "kvo/base/assert.h"
#include "kvo/base/keytree_json.h"

namespace {

// Turns a CString into a std::wstring, so that the checks compare contents and not pointers.
std::wstring str(const CString& text) { return text.GetString(); }

// Each class with a way to change it so it differs from its defaults.
struct ConfigCase {
    // The name is used in failure messages, and AStoredTreeMissingOneKeyLoadsTheRestButFails finds
    // its case by it, so the names there must match these.
    const char* name;
    std::function<std::unique_ptr<CDataClass>()> make;
    // The function casts its argument to the concrete class without a check, so it may be given
    // objects from the same row's make and no others. It has to alter something that the class
    // compares.
    std::function<void(CDataClass&)> change;
};

// Gives a function that makes a new T on each call, already set to its defaults and held by its
// base class. Two objects from one maker therefore start out equal, and a later difference comes
// from the row's change.
template <class T>
std::function<std::unique_ptr<CDataClass>()> maker() {
    return [] {
        auto p = std::make_unique<T>();
        p->SetDefault();
        return p;
    };
}

std::vector<ConfigCase> configCases() {
    return {
        {"DetectorRO", maker<CQor_DetectorROConfig>(),
         [](CDataClass& c) { static_cast<CQor_DetectorROConfig&>(c).m_strName = L"A"; }},
        {"PDADetectorRO", maker<CQor_PDADetectorROConfig>(),
         [](CDataClass& c) { static_cast<CQor_PDADetectorROConfig&>(c).m_nValue = 3; }},
        {"DetectorRW", maker<CQor_DetectorRWConfig>(),
         [](CDataClass& c) {
             auto& r = static_cast<CQor_DetectorRWConfig&>(c);
             // A value inside the nested units record is changed as well as a plain text, so the
             // round trip also covers the child node of the units.
             r.m_SignalUnits.m_dCoefToBase = 0.5;
             r.m_strName = L"UV 1";
         }},
        {"PDADetectorRW", maker<CQor_PDADetectorRWConfig>(),
         [](CDataClass& c) { static_cast<CQor_PDADetectorRWConfig&>(c).m_strName = L"3D"; }},
        {"QorRO", maker<CQorROConfig>(),
         [](CDataClass& c) {
             auto& r = static_cast<CQorROConfig&>(c);
             r.SetNames(L"Qor18FIX", L"2EX1", L"Brand 9");
             r.SetSerialNumber(L"SN-17");
             r.SetFirmware(L"1.2A");
             r.SetASpec(L"EX");
             r.SetVFDName(L"Panel");
             // 1234.56 has no exact binary form, and the comparison allows no tolerance, so the
             // JSON text must carry enough digits to give back the very same number.
             r.SetLampHours(1234.56);
             r.SetLampID(L"L-42");
             r.m_nWLMin = 190;
             r.m_nWLMax = 800;
             r.m_nBaudRate = 57600;
             // 0x7C is 0x04 + 0x08 + 0x10 + 0x20 + 0x40, which sets all five option flags at once.
             r.SetOptionFlags(0x7C);
             // Record 0 of each kind: kept apart in the one node.
             r.m_Qor_DetectorConfig[0].m_nValue = 1;
             // Index 3 is the last of the four Detector records, so a loop that stops one short
             // would lose this name.
             r.m_Qor_DetectorConfig[3].m_strName = L"D";
             r.m_Qor_PDADetectorConfig[0].m_nValue = 2;
         }},
        {"QorRW", maker<CQorRWConfig>(),
         [](CDataClass& c) {
             auto& r = static_cast<CQorRWConfig&>(c);
             r.m_nInterface = CQorRWConfig::INTERFACE_LAN;
             r.m_nAvailChannels = 2;
             // The count has to lie within 0 to 4, because loading limits it to that range and a
             // larger one would not come back equal.
             r.m_nChannels = 2;
             // Each of the five switches from here on is the opposite of its default, so one that
             // is not stored or not read shows up as a difference.
             r.m_bIsPDA = false;
             r.m_bEnablePDA = true;
             r.m_bEnableMonPDA = false;
             r.m_bStopLamps = true;
             r.m_bUseDID = true;
             r.m_strTestSN = L"SN-3";
             r.m_strDigitalInput[1] = L"Injection";
             r.m_Qor_DetectorConfig[0].m_strName = L"UV";
             r.m_Qor_PDADetectorConfig[0].m_strName = L"3D";
             r.m_SerialPipeConfig.m_nPort = 3;
             r.m_SerialPipeConfig.m_nBaudRate = 115200;
             // Loading puts the port back to the instrument's fixed one, so any other port here
             // would break the round trip. The data bits, parity and stop bits are left at their
             // defaults for the same reason.
             r.m_TCPPipeConfig.SetAddress(10, 1, 2, 3, CQorRWConfig::kTcpPort);
         }},
    };
}

TEST(QorConfigs, SaveLoadRoundTripOfEveryClass) {
    for (const auto& c : configCases()) {
        auto source = c.make();
        c.change(*source);
        auto fresh = c.make();
        // Guards the test itself: if the change did not show, the equality after loading would
        // prove nothing.
        EXPECT_FALSE(*fresh == *source) << c.name << ": the change must show";
        CKeyNode node(L"config");
        ASSERT_TRUE(source->Save(&node)) << c.name;
        EXPECT_TRUE(fresh->Load(&node)) << c.name;
        EXPECT_TRUE(*fresh == *source) << c.name;
        // The same through the station's JSON file.
        auto parsed = kvo::base::parseKeyTreeJson(kvo::base::keyTreeToJson(node));
        // A null result means that the written text could not be parsed; the test stops here
        // because the tree is used next.
        ASSERT_TRUE(parsed) << c.name;
        // A third object is loaded from the parsed tree. Reusing the one already loaded could hide
        // a value that the file lost, since it would still hold the right one.
        auto fromFile = c.make();
        EXPECT_TRUE(fromFile->Load(parsed.get())) << c.name;
        EXPECT_TRUE(*fromFile == *source) << c.name;
        // Copies compare equal, and a null node is neither written nor read.
        auto copy = c.make();
        *copy = *source;
        EXPECT_TRUE(*copy == *source) << c.name;
        EXPECT_FALSE(source->Save(nullptr)) << c.name;
        EXPECT_FALSE(copy->Load(nullptr)) << c.name;
    }
}

TEST(QorConfigs, TheStoredKeysAreTheInstrumentsNames) {
    // Stored configurations outlive the module version: the key names and
    // the value kinds are the storage format.
    CQorROConfig ro;
    ro.SetDefault();
    CKeyNode roNode(L"ro");
    ro.Save(&roNode);
    for (const wchar_t* key : {L"DevName", L"Model", L"OEMName", L"SerialNumber", L"Firmware", L"ASpec", L"VFDName",
                               L"LampID"})
        EXPECT_EQ(roNode.GetValueKind(key), CKeyNode::Kind::Text) << std::wstring(key).size();
    EXPECT_EQ(roNode.GetValueKind(L"LampHours"), CKeyNode::Kind::Real);
    for (const wchar_t* key : {L"WLMin", L"WLMax", L"BaudRate", L"ROF_HTD", L"ROF_ETH", L"ROF_AOM", L"ROF_LSEN",
                               L"ROF_DISP"})
        EXPECT_EQ(roNode.GetValueKind(key), CKeyNode::Kind::Integer) << std::wstring(key).size();
    // The lamp hours grow on their own: marked, the identity is not.
    EXPECT_TRUE(roNode.FindChild(L"LampHours")->GetMark());
    // The mark is what separates a value that changes by itself from one that identifies the
    // instrument. A newly stored key needs the same decision.
    EXPECT_FALSE(roNode.FindChild(L"DevName")->GetMark());

    // No SetDefault is called here, since the constructor already fills in the defaults that are
    // read back below.
    CQorRWConfig rw;
    CKeyNode rwNode(L"rw");
    rw.Save(&rwNode);
    // The switches are stored as integers too, with no kind of their own; changing the kind would
    // alter the storage format.
    for (const wchar_t* key : {L"DB_Interface", L"AvailChannels", L"Channels", L"IsPDA", L"EnablePDA", L"EnableMonPDA",
                               L"DB_StopLamps", L"DB_UseDID"})
        EXPECT_EQ(rwNode.GetValueKind(key), CKeyNode::Kind::Integer) << std::wstring(key).size();
    // Input names are keyed from 0 while their default texts count from 1.
    long value = 0;
    CString text;
    EXPECT_TRUE(rwNode.GetValue(L"DigitalInput0", text));
    EXPECT_EQ(str(text), L"Digital Input 1");
    EXPECT_TRUE(rwNode.GetValue(L"DigitalInput1", text));
    EXPECT_EQ(str(text), L"Digital Input 2");
    // There are two inputs, keyed 0 and 1, so a key for index 2 must not exist.
    EXPECT_FALSE(rwNode.GetValue(L"DigitalInput2", &value));
    EXPECT_NE(rwNode.FindChild(L"CSerialPipeConfig 0"), nullptr);
    EXPECT_NE(rwNode.FindChild(L"CTCPPipeConfig 0"), nullptr);
    // Child records are stored under the class name, a space and the index. Four Detector records
    // therefore end at 3, while the single PDA record has index 0.
    EXPECT_NE(rwNode.FindChild(L"Qor_DetectorRWConfig 3"), nullptr);
    EXPECT_NE(rwNode.FindChild(L"Qor_PDADetectorRWConfig 0"), nullptr);
}

TEST(QorConfigs, AStoredTreeMissingOneKeyLoadsTheRestButFails) {
    struct Missing {
        const char* name;
        const wchar_t* key;
    };
    // The rows cover a text, a real number, switches, a pipe configuration, channel records at
    // different positions and a nested units record, because each of these is read in its own way.
    const Missing rows[] = {
        {"QorRO", L"LampHours"},
        {"QorRO", L"ROF_DISP"},
        {"QorRO", L"OEMName"},
        {"QorRO", L"Qor_DetectorROConfig 2"},
        {"QorRO", L"Qor_PDADetectorROConfig 0"},
        {"QorRW", L"DB_UseDID"},
        {"QorRW", L"DB_TestSN"},
        {"QorRW", L"DigitalInput1"},
        {"QorRW", L"CSerialPipeConfig 0"},
        {"QorRW", L"Qor_DetectorRWConfig 0"},
        {"DetectorRW", L"Units"},
    };
    // The list is kept in a variable because the loop holds a reference into it; a temporary would
    // be gone after the lookup.
    const auto cases = configCases();
    for (const auto& r : rows) {
        const auto& c = *std::find_if(cases.begin(), cases.end(),
                                      [&](const ConfigCase& k) { return k.name == std::string(r.name); });
        auto source = c.make();
        c.change(*source);
        CKeyNode node(L"config");
        source->Save(&node);
        // The removal must succeed, so a key that is misspelt or no longer written fails here and
        // does not pass as a missing one.
        ASSERT_TRUE(node.RemoveChild(r.key)) << r.name;
        auto loaded = c.make();
        EXPECT_FALSE(loaded->Load(&node)) << r.name;
        // What was present still arrived: saving the loaded object gives the
        // source's tree apart from the removed key (which kept its default).
        CKeyNode again(L"config");
        loaded->Save(&again);
        // The loaded object writes the removed key again with its default, so it is taken out
        // before the trees are compared. Without LampHours, for example, the hours are back at 0,
        // but the serial number SN-17 and all the rest must match the source. Loading must
        // therefore go on after the first missing key.
        again.RemoveChild(r.key);
        EXPECT_TRUE(again == node) << r.name << " without " << std::string(r.key, r.key + wcslen(r.key));
    }
}

TEST(QorConfigs, ReadOnlyDefaultsAndDisplayName) {
    CQorROConfig ro;
    ro.SetDefault();
    EXPECT_EQ(str(ro.GetDisplayName(true)), L"Qor18DAD800-SQX7");
    EXPECT_EQ(ro.m_Qor_DetectorConfig.size(), 4u);
    EXPECT_EQ(ro.m_Qor_PDADetectorConfig.size(), 1u);
    EXPECT_EQ(str(ro.GetFirmware()), L"1.00");
    EXPECT_TRUE(ro.GetSerialNumber().IsEmpty());
    EXPECT_EQ(ro.m_nWLMin, 200);
    EXPECT_EQ(ro.m_nWLMax, 400);
    EXPECT_EQ(ro.m_nBaudRate, 460800);
    EXPECT_EQ(ro.GetLampHours(), 0.0);
    EXPECT_TRUE(ro.IsSeries18Model());
    EXPECT_EQ(ro.GetModelChannelCount(), 4);
    int low = 0, high = 0;
    // The limits are returned through the two arguments, which start at 0 so that a call that
    // fills in nothing is noticed.
    ro.GetBandwidthRange(low, high);
    EXPECT_EQ(low, 3);
    EXPECT_EQ(high, 22);

    struct Case {
        const wchar_t *devName, *model, *oemName, *aSpec;
        bool preferOEM;
        const wchar_t* shown;
    } cases[] = {
        {L"Qor18DAD800", L"SEX7", L"Qor18DAD800", L"", true, L"Qor18DAD800-SEX7 (EX)"},
        {L"Qor18DAD800", L"SQX7", L"Brand 9", L"", true, L"Brand 9-SQX7"},
        {L"Qor18DAD800", L"SQX7", L"Brand 9", L"", false, L"Qor18DAD800-SQX7"},
        {L"Qor18DAD800", L"SQX7", L"", L"", true, L"Qor18DAD800-SQX7"},
        // Older instruments tell an EX model by the ASpec text.
        {L"QorDAD800", L"2", L"QorDAD800", L"EX", true, L"QorDAD800-2 (EX)"},
        {L"QorDAD800", L"2", L"QorDAD800", L"", true, L"QorDAD800-2"},
    };
    for (const auto& c : cases) {
        // One object serves all the rows, so the names and the ASpec text are set afresh each time
        // and nothing carries over. The OEM name is shown when it is preferred and not empty:
        // Brand 9 appears with the flag set, the device name without it or when the OEM name is
        // empty.
        ro.SetNames(c.devName, c.model, c.oemName);
        ro.SetASpec(c.aSpec);
        EXPECT_EQ(str(ro.GetDisplayName(c.preferOEM)), c.shown);
    }
}

TEST(QorConfigs, OptionFlagsAndDemoDefaults) {
    struct Case {
        BYTE options;
        bool htd, eth, aom, lsen, disp;
    } cases[] = {
        {0x00, false, false, false, false, false}, {0x04, true, false, false, false, false},
        {0x08, false, true, false, false, false},  {0x10, false, false, true, false, false},
        {0x20, false, false, false, true, false},  {0x40, false, false, false, false, true},
        {0x83, false, false, false, false, false}, {0xFF, true, true, true, true, true},
    };
    CQorROConfig ro;
    ro.SetDefault();
    for (const auto& c : cases) {
        // The same object takes each byte in turn, so flags must be cleared as well as set: after
        // 0x04 the next byte, 0x08, has to switch m_bHTD off again. 0x83 holds bits 0, 1 and 7,
        // which belong to none of the five flags.
        ro.SetOptionFlags(c.options, 0xFF);
        EXPECT_EQ(ro.m_bHTD, c.htd) << int(c.options);
        EXPECT_EQ(ro.m_bETH, c.eth) << int(c.options);
        EXPECT_EQ(ro.m_bAOM, c.aom) << int(c.options);
        EXPECT_EQ(ro.m_bLSEN, c.lsen) << int(c.options);
        EXPECT_EQ(ro.m_bDISP, c.disp) << int(c.options);
    }
    // The demo identity replaces what the instrument said about itself, but
    // not its options or channel records.
    ro.SetOptionFlags(0x28);
    ro.SetNames(L"Zet18", L"1", L"Z");
    ro.SetSerialNumber(L"X1");
    ro.SetLampHours(5.0);
    ro.m_nWLMax = 600;
    ro.m_Qor_DetectorConfig[1].m_nValue = 9;
    ro.SetDemoDefaults();
    EXPECT_EQ(str(ro.GetDisplayName(true)), L"Qor18DAD800-SQX7");
    EXPECT_TRUE(ro.GetSerialNumber().IsEmpty());
    EXPECT_EQ(ro.GetLampHours(), 0.0);
    EXPECT_EQ(ro.m_nWLMax, 400);
    EXPECT_TRUE(ro.m_bETH && ro.m_bLSEN);
    EXPECT_EQ(ro.m_Qor_DetectorConfig[1].m_nValue, 9);
}

TEST(QorConfigs, ReadOnlyComparisonIsExact) {
    CQorROConfig a, b;
    a.SetDefault();
    b.SetDefault();
    a.SetLampHours(12.5);
    // The two values differ by 0.00001 hours, which a comparison with a tolerance might accept;
    // here they must count as different.
    b.SetLampHours(12.50001);
    EXPECT_FALSE(a == b);
    b.SetLampHours(12.5);
    EXPECT_TRUE(a == b);
    b.SetSerialNumber(L"sn");
    a.SetSerialNumber(L"SN");
    EXPECT_FALSE(a == b);  // case counts
    b.SetSerialNumber(L"SN");
    b.m_bHTD = true;  // shown nowhere, compared all the same
    EXPECT_FALSE(a == b);
    b.m_bHTD = false;
    // Configurations with different record counts are different ones, both
    // ways round.
    b.m_Qor_DetectorConfig.pop_back();
    // Both orders are tried because a comparison that walks the records of one side alone could
    // miss the extra record of the other.
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(b == a);
    b = a;
    // Assignment must bring the shortened list back to four records, not just overwrite the three
    // that are left.
    EXPECT_EQ(b.m_Qor_DetectorConfig.size(), 4u);
    EXPECT_TRUE(a == b);
}

TEST(QorConfigs, UserConfigurationDefaults) {
    CQorRWConfig rw;
    EXPECT_FALSE(rw.IsLan());
    // GetPipeConfig must return the address of the member itself and not of a copy, so changes
    // made through the pointer reach the configuration. The cast gives both sides the same pointer
    // type.
    EXPECT_EQ(rw.GetPipeConfig(0), static_cast<CPipeConfig*>(&rw.m_SerialPipeConfig));
    EXPECT_EQ(rw.m_nAvailChannels, 4);
    EXPECT_EQ(rw.m_nChannels, 4);
    EXPECT_TRUE(rw.m_bIsPDA);
    EXPECT_FALSE(rw.m_bEnablePDA);
    EXPECT_TRUE(rw.m_bEnableMonPDA);
    EXPECT_FALSE(rw.m_bStopLamps);
    EXPECT_FALSE(rw.m_bUseDID);
    EXPECT_TRUE(rw.m_strTestSN.IsEmpty());
    EXPECT_EQ(str(rw.m_strDigitalInput[0]), L"Digital Input 1");
    EXPECT_EQ(str(rw.m_strDigitalInput[1]), L"Digital Input 2");
    EXPECT_EQ(rw.m_Qor_DetectorConfig.size(), 4u);
    EXPECT_EQ(rw.m_Qor_PDADetectorConfig.size(), 1u);
    EXPECT_EQ(rw.m_SerialPipeConfig.m_nBaudRate, 460800);
    EXPECT_EQ(rw.m_SerialPipeConfig.m_nDataBits, 8);
    EXPECT_EQ(rw.m_SerialPipeConfig.m_nParity, 0);
    EXPECT_EQ(rw.m_SerialPipeConfig.m_nStopBits, 0);
    EXPECT_EQ(rw.m_TCPPipeConfig.GetAddress(), 0xC0A85B3Cu);  // 192.168.91.60
    EXPECT_EQ(rw.m_TCPPipeConfig.GetPort(), 10001);

    // Each channel record knows its index; the Detector's carries its letter,
    // the PDA's the kind's name.
    const CString detector = LoadSubDeviceKindText(IDS_SDK_DETECTOR_KIND);
    // With an empty kind text, the expected names would shrink to a space and a letter and could
    // match names built from the same missing text.
    ASSERT_FALSE(detector.IsEmpty());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rw.m_Qor_DetectorConfig[i].m_nIndex, i);
        // The letter is counted up from A by the index, so record 2 is named with C.
        EXPECT_EQ(str(rw.m_Qor_DetectorConfig[i].m_strName),
                  str(detector) + L" " + static_cast<wchar_t>(L'A' + i));
    }
    EXPECT_EQ(str(rw.m_Qor_PDADetectorConfig[0].m_strName), str(LoadSubDeviceKindText(IDS_SDK_PDA_KIND)));
    EXPECT_FALSE(rw.m_Qor_PDADetectorConfig[0].m_strName.IsEmpty());
    const CDetectorUnits& units = rw.m_Qor_DetectorConfig[2].m_SignalUnits;
    EXPECT_EQ(str(units.m_strBaseUnit), L"V");
    EXPECT_EQ(str(units.m_strAxisName), L"Voltage");

    rw.m_nInterface = CQorRWConfig::INTERFACE_LAN;
    EXPECT_EQ(rw.GetPipeConfig(0), static_cast<CPipeConfig*>(&rw.m_TCPPipeConfig));
}

TEST(QorConfigs, LoadForcesTheInstrumentsLineAndPort) {
    CQorRWConfig source;
    // The port, baud rate and address are the user's choice and must survive loading. The data
    // bits, parity, stop bits and TCP port belong to the instrument: 7, 2, 2 and 2000 are stored,
    // and 8, 0, 0 and 10001 must come back.
    source.m_SerialPipeConfig.m_nPort = 4;
    source.m_SerialPipeConfig.m_nDataBits = 7;
    source.m_SerialPipeConfig.m_nParity = 2;
    source.m_SerialPipeConfig.m_nStopBits = 2;
    source.m_SerialPipeConfig.m_nBaudRate = 57600;
    source.m_TCPPipeConfig.SetAddress(10, 0, 0, 9, 2000);
    CKeyNode node(L"rw");
    source.Save(&node);
    CQorRWConfig loaded;
    EXPECT_TRUE(loaded.Load(&node));
    EXPECT_EQ(loaded.m_SerialPipeConfig.m_nDataBits, 8);
    EXPECT_EQ(loaded.m_SerialPipeConfig.m_nParity, 0);
    EXPECT_EQ(loaded.m_SerialPipeConfig.m_nStopBits, 0);
    EXPECT_EQ(loaded.m_SerialPipeConfig.m_nBaudRate, 57600);
    EXPECT_EQ(loaded.m_SerialPipeConfig.m_nPort, 4);
    EXPECT_EQ(loaded.m_TCPPipeConfig.GetPort(), 10001);
    EXPECT_EQ(loaded.m_TCPPipeConfig.GetAddress(), 0x0A000009u);
}

TEST(QorConfigs, StoredChannelCountsStayWithinTheRecords) {
    const struct {
        long stored, loaded;
    } rows[] = {{4, 4}, {1, 1}, {2, 2}, {5, 4}, {0, 0}, {-3, 0}, {100000, 4}};  // 0 is the device's to report
    for (const auto& r : rows) {
        CKeyNode node(L"rw");
        CQorRWConfig().Save(&node);
        // A complete tree is saved first and this one key is then overwritten, so loading meets
        // nothing else unusual. An out-of-range count is corrected without failing the load: 5 and
        // 100000 become 4, and -3 becomes 0.
        node.SetValue(L"Channels", r.stored);
        CQorRWConfig loaded;
        EXPECT_TRUE(loaded.Load(&node));
        EXPECT_EQ(loaded.m_nChannels, r.loaded) << r.stored;
        // The count is used with the record list, so it must not exceed the list's size. A
        // negative count would become a huge unsigned number in the cast and fail here as well.
        EXPECT_LE(static_cast<size_t>(loaded.m_nChannels), loaded.m_Qor_DetectorConfig.size());
    }
}

TEST(QorConfigs, UserComparisonSeesEveryField) {
    // Each row changes a single setting from its default, so a field left out of the comparison or
    // the assignment is named by its own row. A new field needs a row here.
    const std::pair<const char*, std::function<void(CQorRWConfig&)>> changes[] = {
        {"group", [](CQorRWConfig& r) { r.m_nGroup = 2; }},
        {"interface", [](CQorRWConfig& r) { r.m_nInterface = 1; }},
        {"available channels", [](CQorRWConfig& r) { r.m_nAvailChannels = 1; }},
        {"channels", [](CQorRWConfig& r) { r.m_nChannels = 3; }},
        {"PDA model", [](CQorRWConfig& r) { r.m_bIsPDA = false; }},
        {"spectra", [](CQorRWConfig& r) { r.m_bEnablePDA = true; }},
        {"spectra monitor", [](CQorRWConfig& r) { r.m_bEnableMonPDA = false; }},
        {"stop lamps", [](CQorRWConfig& r) { r.m_bStopLamps = true; }},
        {"inputs on the line", [](CQorRWConfig& r) { r.m_bUseDID = true; }},
        {"test serial number", [](CQorRWConfig& r) { r.m_strTestSN = L"Error"; }},
        {"input name case", [](CQorRWConfig& r) { r.m_strDigitalInput[0] = L"digital input 1"; }},
        {"channel record", [](CQorRWConfig& r) { r.m_Qor_DetectorConfig[3].m_SignalUnits.m_bScalable = false; }},
        {"record count", [](CQorRWConfig& r) { r.m_Qor_DetectorConfig.pop_back(); }},
        {"PDA record", [](CQorRWConfig& r) { r.m_Qor_PDADetectorConfig[0].m_strName = L"Spectra"; }},
        {"baud rate", [](CQorRWConfig& r) { r.m_SerialPipeConfig.m_nBaudRate = 230400; }},
        {"LAN address", [](CQorRWConfig& r) { r.m_TCPPipeConfig.SetAddress(127, 0, 0, 9, 10001); }},
    };
    const CQorRWConfig reference;
    for (const auto& [name, change] : changes) {
        CQorRWConfig changed;
        change(changed);
        // The comparison is tried from both sides, and the assignment below must then carry the
        // changed field across, or the copy would still equal the reference.
        EXPECT_FALSE(changed == reference) << name;
        EXPECT_FALSE(reference == changed) << name;
        CQorRWConfig copy;
        copy = changed;
        EXPECT_TRUE(copy == changed) << name;
    }
}

TEST(QorConfigs, MisuseIsReported) {
    kvo::base::AssertCapture capture;
    CQorRWConfig rw;
    // There is a single pipe, number 0. The numbers on either side of it are reported and give
    // null.
    EXPECT_EQ(rw.GetPipeConfig(1), nullptr);
    EXPECT_EQ(rw.GetPipeConfig(-1), nullptr);
    ASSERT_EQ(capture.count(), 2u);
    EXPECT_EQ(capture.reports()[0].expression, L"nPipe >= 0 && nPipe < 1");

    // A device configuration of the other kind: nothing copied, unequal.
    CQorROConfig ro;
    ro.SetDefault();
    ro.SetSerialNumber(L"keep");
    // The cast to the base class selects the assignment that takes any data class, which has to
    // find out the kind at run time. On a mismatch it reports and leaves the target as it was.
    ro = static_cast<const CDataClass&>(rw);
    EXPECT_EQ(str(ro.GetSerialNumber()), L"keep");
    // The reported line number is checked along with the expression, so it has to stay 142 for the
    // assignment and 247 for the comparison.
    EXPECT_EQ(capture.reports().back().line, 142);
    EXPECT_EQ(capture.reports().back().expression, L"dynamic_cast<const CQorROConfig *>(&a)");
    EXPECT_FALSE(ro == static_cast<const CDataClass&>(rw));
    EXPECT_EQ(capture.reports().back().line, 247);

    rw.m_strTestSN = L"keep";
    rw = static_cast<const CDataClass&>(ro);
    EXPECT_EQ(str(rw.m_strTestSN), L"keep");
    EXPECT_EQ(capture.reports().back().expression, L"dynamic_cast<const CQorRWConfig *>(&a)");
    EXPECT_FALSE(rw == static_cast<const CDataClass&>(ro));

    // Records of two kinds with the same runtime part: unequal, reported.
    CQor_DetectorROConfig detector;
    CQor_PDADetectorROConfig pda;
    EXPECT_FALSE(detector == static_cast<const CDataClass&>(pda));
    EXPECT_EQ(capture.reports().back().expression, L"dynamic_cast<const CQor_DetectorROConfig *>(&a)");
    CQor_PDADetectorRWConfig pdaUser;
    CQor_DetectorRWConfig detectorUser;
    // Name and index are made equal first, so the class is what remains to tell the two records
    // apart, and the comparison must not stop at the shared fields.
    detectorUser.m_strName = pdaUser.m_strName;
    detectorUser.m_nIndex = pdaUser.m_nIndex;
    EXPECT_FALSE(pdaUser == static_cast<const CDataClass&>(detectorUser));
    EXPECT_EQ(capture.reports().back().expression, L"dynamic_cast<const CQor_PDADetectorRWConfig *>(&a)");
}

}  // namespace
