// The device and channel configurations: save -> load -> == over every
// class, a stored tree missing one key, the values forced on load, the
// comparisons, and the LAN address texts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IpAddressText.h"
#include "KeyNode.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "TavraTexts.h"
#include "DetectorUnits.h"
#include "kvo/base/assert.h"
#include "kvo/base/keytree_json.h"

namespace {

// Each class with a way to change it so it differs from its defaults.
struct ConfigCase {
    // The missing-key test finds its change function by this text, so a name used there has to
    // match one here exactly.
    const char* name;
    // Returns a new object already at its defaults on each call, so a test can hold source, loaded
    // object and copy side by side without shared state.
    std::function<std::unique_ptr<CDataClass>()> make;
    // Receives the base class and casts down without a check, so it may only be given objects made
    // by the same entry's make.
    std::function<void(CDataClass&)> change;
};

// T needs a default constructor and a SetDefault() that can be called without arguments. A class
// whose constructor alone leaves members unset is still comparable after this.
template <class T>
std::function<std::unique_ptr<CDataClass>()> maker() {
    // The lambda returns a unique_ptr<T>; the std::function around it converts that to a pointer
    // to the base, which lets one table hold all the classes.
    return [] {
        auto p = std::make_unique<T>();
        p->SetDefault();
        return p;
    };
}

// Builds a new table on each call. A new configuration class gets its round-trip test by adding an
// entry whose change alters something that operator== looks at.
std::vector<ConfigCase> configCases() {
    return {
        {"TavraUnits", maker<CDetectorUnits>(),
         [](CDataClass& c) { static_cast<CDetectorUnits&>(c).m_strAxisName = L"Absorbance"; }},
        {"DetectorRO", maker<CTavra_DetectorROConfig>(),
         [](CDataClass& c) { static_cast<CTavra_DetectorROConfig&>(c).m_strName = L"A"; }},
        {"MathDetectorRO", maker<CTavra_MathDetectorROConfig>(),
         [](CDataClass& c) { static_cast<CTavra_MathDetectorROConfig&>(c).m_nValue = 3; }},
        {"PDADetectorRO", maker<CTavra_PDADetectorROConfig>(),
         [](CDataClass& c) { static_cast<CTavra_PDADetectorROConfig&>(c).m_strName = L"P"; }},
        {"DetectorRW", maker<CTavra_DetectorRWConfig>(),
         [](CDataClass& c) {
             auto& r = static_cast<CTavra_DetectorRWConfig&>(c);
             // Changes a value inside the nested units as well as a direct member, so the round
             // trip also fails if the child node is not written or not read.
             r.m_SignalUnits.m_dCoefToBase = 0.5;
             r.m_strName = L"UV 1";
         }},
        {"MathDetectorRW", maker<CTavra_MathDetectorRWConfig>(),
         [](CDataClass& c) { static_cast<CTavra_MathDetectorRWConfig&>(c).m_SignalUnits.m_bScalable = false; }},
        {"PDADetectorRW", maker<CTavra_PDADetectorRWConfig>(),
         [](CDataClass& c) { static_cast<CTavra_PDADetectorRWConfig&>(c).m_strName = L"3D"; }},
        {"TavraRO", maker<CTavraROConfig>(),
         [](CDataClass& c) {
             auto& r = static_cast<CTavraROConfig&>(c);
             r.m_strSerialNumber = L"SN-17";
             r.m_nD2Time = 3600;
             r.m_Capabilities.PXmax = 1024;
             r.m_Capabilities.IsLeakSensor = true;
             r.m_Tavra_DetectorConfig[5].m_strName = L"F";
             // Record 0 of each kind: kept apart in the one node.
             r.m_Tavra_DetectorConfig[0].m_nValue = 1;
             // The three values differ on purpose: if two kinds shared a key, the later save would
             // replace the earlier one and a loaded record would show the wrong number.
             r.m_Tavra_MathDetectorConfig[0].m_nValue = 2;
             r.m_Tavra_PDADetectorConfig[0].m_nValue = 3;
         }},
        {"TavraRW", maker<CTavraRWConfig>(),
         [](CDataClass& c) {
             auto& r = static_cast<CTavraRWConfig&>(c);
             r.m_nInterface = CTavraRWConfig::INTERFACE_SERIAL;
             // Both counts must lie inside the limits Load applies, 1 to 8 and 0 to 2. A 9 here
             // would come back as 8 and the loaded object would no longer equal its source.
             r.m_nChannels = 7;
             r.m_nMathChannels = 2;
             r.m_bStopLamps = true;
             r.m_strDigitalOutput[0] = L"Valve";
             r.m_Tavra_MathDetectorConfig[1].m_strName = L"Ratio";
             // Record 0 of each kind: kept apart in the one node.
             r.m_Tavra_DetectorConfig[0].m_strName = L"UV";
             r.m_Tavra_MathDetectorConfig[0].m_strName = L"Sum";
             r.m_Tavra_PDADetectorConfig[0].m_strName = L"3D";
             r.m_SerialPipeConfig.m_nPort = 3;
             // The baud rate is free to change here because Load keeps it. Data bits, parity and
             // stop bits are forced on load, so other values for them would not survive the round
             // trip.
             r.m_SerialPipeConfig.m_nBaudRate = 921600;
             // The address may be any, but the port has to be the one Load forces; a stored 502,
             // for example, comes back as 10001.
             r.m_TCPPipeConfig.SetAddress(10, 1, 2, 3, CTavraRWConfig::kTcpPort);
         }},
    };
}

TEST(TavraConfigs, SaveLoadRoundTripOfEveryClass) {
    for (const auto& c : configCases()) {
        auto source = c.make();
        c.change(*source);
        auto fresh = c.make();
        // Checked before loading, because a change that operator== ignores would make the equality
        // after Load prove nothing.
        EXPECT_FALSE(*fresh == *source) << c.name << ": the change must show";
        CKeyNode node(L"config");
        // A failed ASSERT ends the whole test, so later classes are not tried; the EXPECT checks
        // let the loop go on.
        ASSERT_TRUE(source->Save(&node)) << c.name;
        EXPECT_TRUE(fresh->Load(&node)) << c.name;
        EXPECT_TRUE(*fresh == *source) << c.name;
        // The same through the station's JSON file.
        auto parsed = kvo::base::parseKeyTreeJson(kvo::base::keyTreeToJson(node));
        ASSERT_TRUE(parsed) << c.name;
        // A third object is used so that values already loaded into fresh cannot hide something
        // lost on the way through the JSON text.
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

// Load must not stop at the first missing key. Each row saves a changed object, removes one key,
// loads the rest into a default object and saves that again; with the key taken out of the second
// tree too, both trees must match. Without DBWTime, for example, Load returns false but the serial
// number SN-17 still arrives.
TEST(TavraConfigs, AStoredTreeMissingOneKeyLoadsTheRestButFails) {
    struct Missing {
        const char* name;
        std::function<std::unique_ptr<CDataClass>()> make;
        const wchar_t* key;  // removed from the saved tree
        const wchar_t* child = nullptr;  // ... or from this child of it
    };
    // The class in each row must be the one its name stands for in configCases(), since that
    // entry's change casts the object to it. Some keys name a single value, others a whole child
    // node such as Units.
    const Missing rows[] = {
        {"TavraUnits", maker<CDetectorUnits>(), L"bScalable"},
        {"TavraRO", maker<CTavraROConfig>(), L"CritErrorLevel"},
        {"TavraRO", maker<CTavraROConfig>(), L"DBWTime"},
        {"TavraRO", maker<CTavraROConfig>(), L"Tavra_DetectorROConfig 1"},
        {"TavraRW", maker<CTavraRWConfig>(), L"DigitalInput1"},
        {"TavraRW", maker<CTavraRWConfig>(), L"EnableMonPDA"},
        {"TavraRW", maker<CTavraRWConfig>(), L"CTCPPipeConfig 0"},
        {"DetectorRW", maker<CTavra_DetectorRWConfig>(), L"Units"},
        {"MathDetectorRW", maker<CTavra_MathDetectorRWConfig>(), L"Units"},
        {"DetectorRW", maker<CTavra_DetectorRWConfig>(), L"nCoefToUnits", L"Units"},
    };
    // Kept in a local because c below refers to an element of it, and because begin() and end()
    // must come from the same vector.
    const auto cases = configCases();
    for (const auto& r : rows) {
        // The result is dereferenced directly, so each row's name has to occur in configCases().
        // Converting to std::string compares the characters, not the two pointers.
        const auto& c = *std::find_if(cases.begin(), cases.end(), [&](const ConfigCase& k) { return k.name == std::string(r.name); });
        auto source = r.make();
        c.change(*source);
        CKeyNode node(L"config");
        source->Save(&node);
        CKeyNode* holder = r.child ? node.FindChild(r.child) : &node;
        // The removal itself is asserted: with a misspelt key the tree would stay complete and the
        // failed load expected below would not be tested.
        ASSERT_TRUE(holder && holder->RemoveChild(r.key)) << r.name;
        auto loaded = r.make();
        EXPECT_FALSE(loaded->Load(&node)) << r.name;
        // What was present still arrived: saving the loaded object gives the
        // source's tree apart from the removed key (which kept its default).
        CKeyNode again(L"config");
        loaded->Save(&again);
        CKeyNode* againHolder = r.child ? again.FindChild(r.child) : &again;
        ASSERT_TRUE(againHolder) << r.name;
        // The loaded object still writes this key with its default value. The source tree no
        // longer has it, so it must go here as well before the trees are compared.
        againHolder->RemoveChild(r.key);
        EXPECT_TRUE(again == node) << r.name << " without " << std::string(r.key, r.key + wcslen(r.key));
    }
}

TEST(TavraConfigs, ReadOnlyConfigurationDefaultsAndAccessors) {
    CTavraROConfig ro;
    ro.SetDefault();
    EXPECT_STREQ(ro.GetDeviceModelText().GetString(), L"Velmor-QX7");
    EXPECT_STREQ(ro.GetFirmwareText().GetString(), L"2.00 (17.9.2018)");
    EXPECT_EQ(ro.GetFWNumber(), 200);
    EXPECT_EQ(ro.m_Tavra_DetectorConfig.size(), 8u);
    EXPECT_EQ(ro.m_Tavra_MathDetectorConfig.size(), 2u);
    EXPECT_EQ(ro.m_Tavra_PDADetectorConfig.size(), 1u);
    DWORD low = 0, high = 0;
    ro.GetSampleWLRange(low, high);
    EXPECT_EQ(low, 200u);
    EXPECT_EQ(high, 800u);
    EXPECT_EQ(ro.m_Capabilities.CritErrorLevel, 52);
    EXPECT_TRUE(ro.m_Capabilities.IsSecLamp);
    EXPECT_EQ(ro.m_nBaudRate, 115200);

    // The number is made of the digits alone, read in order, so "1.04" gives 104 but "2.1b" gives
    // 21, not 210. Text without digits gives 0, and only the first nine digits count, which keeps
    // the result within a 32-bit LONG.
    const struct {
        const wchar_t* fw;
        LONG number;
    } versions[] = {{L"1.04", 104}, {L"", 0}, {L"abc", 0}, {L"2.1b", 21}, {L"12345678901234", 123456789}};
    for (const auto& v : versions) {
        ro.SetFW(v.fw);
        // The message shows the length of the text, as a wide string cannot be written to the
        // narrow message stream directly.
        EXPECT_EQ(ro.GetFWNumber(), v.number) << std::wstring(v.fw).size();
    }

    ro.SetTime(0, 10);
    ro.SetTime(1, 20);
    // Only indexes 0 and 1 hold a time. Setting index 2 is ignored without disturbing the other
    // two, and reading it gives 0, not 30.
    ro.SetTime(2, 30);
    EXPECT_EQ(ro.GetTime(0), 10u);
    EXPECT_EQ(ro.GetTime(1), 20u);
    EXPECT_EQ(ro.GetTime(2), 0u);
    CTavraROConfig other;
    other = ro;
    EXPECT_TRUE(other == ro);
    other.SetTime(0, 11);  // the lamp time alone makes a difference
    EXPECT_FALSE(other == ro);

    // The lamp times are marked as keys that change on their own.
    CKeyNode node(L"ro");
    ro.Save(&node);
    EXPECT_TRUE(node.FindChild(L"DBD2Time")->GetMark());
    EXPECT_FALSE(node.FindChild(L"DBModel")->GetMark());
}

TEST(TavraConfigs, DemoDefaultsKeepWhatTheInstrumentReported) {
    CTavraROConfig ro;
    ro.SetDefault();
    // The first three values must survive SetDemoDefaults(). IsSecLamp and WLmax_sam are moved
    // away from their defaults, true and 800, to show that they are put back, and the serial
    // number must end up empty.
    ro.m_Capabilities.WLmin_sam_c = 190;
    ro.m_Capabilities.PXmax = 1024;
    ro.m_Capabilities.IsLeakSensor = true;
    ro.m_Capabilities.IsSecLamp = false;
    ro.m_Capabilities.WLmax_sam = 700;
    ro.SetSerialNumber(L"X1");
    ro.SetDemoDefaults();
    EXPECT_EQ(ro.m_Capabilities.WLmin_sam_c, 190u);
    EXPECT_EQ(ro.m_Capabilities.PXmax, 1024u);
    EXPECT_TRUE(ro.m_Capabilities.IsLeakSensor);
    EXPECT_TRUE(ro.m_Capabilities.IsSecLamp);
    EXPECT_EQ(ro.m_Capabilities.WLmax_sam, 800u);
    EXPECT_TRUE(ro.GetSerialNumber().IsEmpty());
}

TEST(TavraConfigs, UserConfigurationDefaults) {
    CTavraRWConfig rw;
    rw.SetDefault();
    EXPECT_TRUE(rw.IsLan());
    // The pointer returned is the address of a member of rw, not of a copy, so it is valid only as
    // long as rw is.
    EXPECT_EQ(rw.GetPipeConfig(0), static_cast<CPipeConfig*>(&rw.m_TCPPipeConfig));
    EXPECT_EQ(rw.m_nChannels, 4);
    EXPECT_EQ(rw.m_nMathChannels, 0);
    EXPECT_EQ(rw.m_Tavra_DetectorConfig.size(), 8u);
    EXPECT_EQ(rw.m_Tavra_MathDetectorConfig.size(), 2u);
    EXPECT_EQ(rw.m_Tavra_PDADetectorConfig.size(), 1u);
    EXPECT_STREQ(rw.m_strDigitalInput[0].GetString(), L"Digital Input 1");
    EXPECT_STREQ(rw.m_strDigitalInput[1].GetString(), L"Digital Input 2");
    EXPECT_STREQ(rw.m_strDigitalOutput[0].GetString(), L"Digital Output 1");
    EXPECT_EQ(rw.m_SerialPipeConfig.m_nBaudRate, 115200);
    EXPECT_EQ(rw.m_SerialPipeConfig.m_nDataBits, 8);
    EXPECT_EQ(rw.m_SerialPipeConfig.m_nParity, 0);
    EXPECT_EQ(rw.m_SerialPipeConfig.m_nStopBits, 0);
    EXPECT_STREQ(IpAddressText(rw.m_TCPPipeConfig.GetAddress()).GetString(), L"192.168.91.20");
    EXPECT_EQ(rw.m_TCPPipeConfig.GetPort(), 10001);

    // Each channel record knows its index; the Detector's carries the letter.
    const CString kind = rw.m_Tavra_DetectorConfig[2].GetTypeText();
    // The names below are built from this text instead of a fixed word. Were it empty, they would
    // shrink to " C" and " A" and check hardly anything.
    ASSERT_FALSE(kind.IsEmpty());
    EXPECT_EQ(rw.m_Tavra_DetectorConfig[2].m_nIndex, 2);
    EXPECT_STREQ(rw.m_Tavra_DetectorConfig[2].m_strName.GetString(), (kind + L" C").GetString());
    EXPECT_STREQ(rw.m_Tavra_DetectorConfig[0].m_strName.GetString(), (kind + L" A").GetString());
    EXPECT_EQ(rw.m_Tavra_MathDetectorConfig[1].m_nIndex, 1);
    EXPECT_STREQ(rw.m_Tavra_MathDetectorConfig[1].GetTypeText().GetString(), (L"Math " + kind).GetString());
    const CDetectorUnits& units = rw.m_Tavra_DetectorConfig[2].m_SignalUnits;
    EXPECT_STREQ(units.m_strBaseUnit.GetString(), L"V");
    EXPECT_STREQ(units.m_strAxisName.GetString(), L"Voltage");
    EXPECT_TRUE(units.m_bScalable);
    EXPECT_EQ(units.m_dCoefToBase, 0.001);
    EXPECT_EQ(units.m_dCoefToUnits, 1.0);
}

TEST(TavraConfigs, LoadForcesTheInstrumentsLineAndPort) {
    CTavraRWConfig source;
    source.SetDefault();
    // These line settings differ from the 8, 0, 0 expected after loading, and the port below from
    // 10001. The baud rate and the IP address also differ from their defaults, but those must be
    // kept as stored.
    source.m_SerialPipeConfig.m_nDataBits = 7;
    source.m_SerialPipeConfig.m_nParity = 2;
    source.m_SerialPipeConfig.m_nStopBits = 2;
    source.m_SerialPipeConfig.m_nBaudRate = 57600;
    source.m_TCPPipeConfig.SetAddress(10, 0, 0, 9, 502);
    struct Row {
        LONG stored;
        LONG loaded;
    };
    // Only a stored 1 selects LAN. Any other number tried here, 2 and -1 included, loads as 0, the
    // serial line.
    const Row interfaces[] = {{0, 0}, {1, 1}, {2, 0}, {-1, 0}};
    for (const auto& r : interfaces) {
        source.m_nInterface = r.stored;
        CKeyNode node(L"rw");
        source.Save(&node);
        CTavraRWConfig loaded;
        loaded.SetDefault();
        EXPECT_TRUE(loaded.Load(&node));
        EXPECT_EQ(loaded.m_nInterface, r.loaded) << r.stored;
        EXPECT_EQ(loaded.m_SerialPipeConfig.m_nDataBits, 8);
        EXPECT_EQ(loaded.m_SerialPipeConfig.m_nParity, 0);
        EXPECT_EQ(loaded.m_SerialPipeConfig.m_nStopBits, 0);
        EXPECT_EQ(loaded.m_SerialPipeConfig.m_nBaudRate, 57600);
        EXPECT_EQ(loaded.m_TCPPipeConfig.GetPort(), 10001);
        EXPECT_STREQ(IpAddressText(loaded.m_TCPPipeConfig.GetAddress()).GetString(), L"10.0.0.9");
        CPipeConfig* pipe = loaded.GetPipeConfig(0);
        // Both branches are cast to the base because pointers to two different pipe classes have
        // no common type for the conditional operator.
        EXPECT_EQ(pipe, r.loaded == 1 ? static_cast<CPipeConfig*>(&loaded.m_TCPPipeConfig)
                                      : static_cast<CPipeConfig*>(&loaded.m_SerialPipeConfig));
    }
}

TEST(TavraConfigs, StoredChannelCountsStayWithinTheRecords) {
    struct Row {
        LONG channels, math;
        LONG loadedChannels, loadedMath;
    };
    // Channels are limited to 1 to 8 and math channels to 0 to 2. So 9 and 3 become 8 and 2, 0 and
    // -1 become 1 and 0, and Load still reports success for each of them.
    const Row rows[] = {{8, 2, 8, 2}, {1, 0, 1, 0}, {9, 3, 8, 2}, {0, -1, 1, 0}, {-7, 100000, 1, 2}};
    for (const auto& r : rows) {
        CKeyNode node(L"rw");
        CTavraRWConfig source;
        source.SetDefault();
        source.Save(&node);
        // The numbers are written into the finished tree, after Save, so they reach Load exactly
        // as given.
        node.SetValue(L"Channels", static_cast<long>(r.channels));
        node.SetValue(L"MathChannels", static_cast<long>(r.math));
        CTavraRWConfig loaded;
        loaded.SetDefault();
        EXPECT_TRUE(loaded.Load(&node));
        EXPECT_EQ(loaded.m_nChannels, r.loadedChannels) << r.channels;
        EXPECT_EQ(loaded.m_nMathChannels, r.loadedMath) << r.math;
        // The cast turns a negative count into a huge number, so this also fails for a count below
        // zero.
        EXPECT_LE(static_cast<size_t>(loaded.m_nChannels), loaded.m_Tavra_DetectorConfig.size());
    }
}

TEST(TavraConfigs, TheTestSerialNumberCountsButIsNeverStored) {
    CTavraRWConfig a, b;
    a.SetDefault();
    b.SetDefault();
    EXPECT_TRUE(a == b);
    b.m_strTestSN = L"SN2";
    EXPECT_FALSE(a == b);
    CKeyNode node(L"rw");
    b.Save(&node);
    // Set before loading, to show that Load leaves the member alone. It also returns true, so the
    // absent value does not count as a missing key.
    a.m_strTestSN = L"kept";
    EXPECT_TRUE(a.Load(&node));
    EXPECT_STREQ(a.m_strTestSN.GetString(), L"kept");
    b.m_strTestSN = L"kept";
    EXPECT_TRUE(a == b);
    // Names compare case-sensitively.
    b.m_strDigitalInput[1] = L"digital input 2";
    EXPECT_FALSE(a == b);
}

TEST(TavraConfigs, MisuseIsReported) {
    // Must exist before the first wrong call, since the reports it collects are what the rest of
    // the test reads.
    kvo::base::AssertCapture capture;
    CTavraRWConfig rw;
    rw.SetDefault();
    EXPECT_EQ(rw.GetPipeConfig(1), nullptr);
    EXPECT_EQ(rw.GetPipeConfig(-1), nullptr);
    // Asserted, not just expected, because the next lines index into the reports. Each of the two
    // bad indexes must have produced exactly one.
    ASSERT_EQ(capture.count(), 2u);
    // Line and expression are compared exactly, down to the spacing, so a change to the reported
    // position or wording has to be made here too.
    EXPECT_EQ(capture.reports()[0].line, 318);
    EXPECT_EQ(capture.reports()[0].expression, L"nPipe >=0 && nPipe < 1");

    // Records of two kinds with the same runtime part: unequal, reported.
    CTavra_DetectorRWConfig detector;
    CTavra_MathDetectorRWConfig math;
    detector.SetDefault(0);
    math.SetDefault(0);
    // With the names made equal, a differing name can no longer be the reason for the inequality;
    // the kind of record has to be.
    math.m_strName = detector.m_strName;
    // The cast selects the comparison that takes the common base, where the real type is only
    // known at run time.
    EXPECT_FALSE(detector == static_cast<const CDataClass&>(math));
    EXPECT_EQ(capture.reports().back().line, 78);
    CTavra_PDADetectorRWConfig pda;
    pda.m_strName = math.m_strName;
    EXPECT_FALSE(pda == static_cast<const CDataClass&>(math));
    EXPECT_EQ(capture.reports().back().expression, L"dynamic_cast<const CTavra_PDADetectorRWConfig *>(&a)");

    // A device configuration of the other kind: nothing copied, unequal.
    CTavraROConfig ro;
    ro.SetDefault();
    ro.SetSerialNumber(L"keep");
    // Assigning through the base cannot tell the kinds apart at compile time, so the mismatch is
    // found at run time and the target, with its serial number, stays as it was.
    ro = static_cast<const CDataClass&>(rw);
    EXPECT_STREQ(ro.GetSerialNumber().GetString(), L"keep");
    EXPECT_FALSE(ro == static_cast<const CDataClass&>(rw));
    EXPECT_EQ(capture.reports().back().line, 391);
}

TEST(TavraConfigs, LanAddressTexts) {
    struct Row {
        const wchar_t* text;
        bool ok;
        const wchar_t* stored;  // the address afterwards
    };
    // A text needs exactly four octets from 0 to 255. Spaces around it are accepted, a port after
    // a colon is dropped, and leading zeros do not mean octal: 00010 is read as 10, not 8.
    const Row rows[] = {
        {L"10.0.0.5", true, L"10.0.0.5"},
        {L"10.0.0.5:80", true, L"10.0.0.5"},
        {L" 192.168.1.254 ", true, L"192.168.1.254"},
        {L"255.255.255.255", true, L"255.255.255.255"},
        {L"abc", false, L"1.2.3.4"},
        {L"300.1.1.1", false, L"1.2.3.4"},     // no octet is cut to fit
        {L"1.2.3.256", false, L"1.2.3.4"},
        {L"1.2.3", false, L"1.2.3.4"},
        {L"1.2.3.-4", false, L"1.2.3.4"},
        {L"1.2.3.4.5", false, L"1.2.3.4"},
        {L"", false, L"1.2.3.4"},
        {L"00010.0.0.1", true, L"10.0.0.1"},
    };
    for (const auto& r : rows) {
        DWORD address = 0x01020304;
        EXPECT_EQ(ParseIpAddress(address, r.text), r.ok) << std::wstring(r.text).size();
        EXPECT_STREQ(IpAddressText(address).GetString(), r.stored);
    }
    DWORD address = 0;
    ASSERT_TRUE(ParseIpAddress(address, L"10.1.2.3"));
    EXPECT_EQ(address, 0x0A010203u);  // the first octet is the most significant byte
}

}  // namespace
