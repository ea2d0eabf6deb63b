// The OrvexDAD device configurations and their channel records: save -> load
// -> == over every class (also through the station's JSON file), the stored
// keys and defaults, a stored tree missing one key, the channel count and the
// serial line kept within what the instrument and the records allow, the
// model texts, and misuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KeyNode.h"
#include "OrvexDADROConfig.h"
#include "OrvexDADRWConfig.h"
#include "SubDeviceKindTexts.h"
#include "kvo/base/assert.h"
#include "kvo/base/keytree_json.h"

namespace {

std::wstring orvexText(const CString& text) { return text.GetString(); }

// One configuration class as the loops see it: make gives an object in its default state, change
// moves it away from that state. Both work through CDataClass, so change casts unchecked and has
// to stand beside the maker of the same class.
struct OrvexConfigCase {
    const char* name;
    std::function<std::unique_ptr<CDataClass>()> make;
    std::function<void(CDataClass&)> change;
};

template <class T>
std::function<std::unique_ptr<CDataClass>()> orvexMaker() {
    // SetDefault runs on every object made, so two from one maker differ only by what a test does
    // to them afterwards. The lambda returns a unique_ptr to T, which std::function converts to
    // the base pointer.
    return [] {
        auto p = std::make_unique<T>();
        p->SetDefault();
        return p;
    };
}

std::vector<OrvexConfigCase> orvexConfigCases() {
    return {
        {"DetectorRO", orvexMaker<COrvexDAD_DetectorROConfig>(),
         [](CDataClass& c) { static_cast<COrvexDAD_DetectorROConfig&>(c).m_strName = L"A"; }},
        {"PDADetectorRO", orvexMaker<COrvexDAD_PDADetectorROConfig>(),
         [](CDataClass& c) { static_cast<COrvexDAD_PDADetectorROConfig&>(c).m_nValue = 3; }},
        {"DetectorRW", orvexMaker<COrvexDAD_DetectorRWConfig>(),
         [](CDataClass& c) {
             auto& r = static_cast<COrvexDAD_DetectorRWConfig&>(c);
             r.m_SignalUnits.m_dCoefToBase = 0.5;
             r.m_strName = L"UV 1";
         }},
        {"PDADetectorRW", orvexMaker<COrvexDAD_PDADetectorRWConfig>(),
         [](CDataClass& c) { static_cast<COrvexDAD_PDADetectorRWConfig&>(c).m_strName = L"3D"; }},
        {"OrvexDADRO", orvexMaker<COrvexDADROConfig>(),
         [](CDataClass& c) {
             auto& r = static_cast<COrvexDADROConfig&>(c);
             r.SetMachineName(L"ULMARDAD X");
             r.SetSerialNumber(L"1234");
             r.SetSoftwareVersion(L"1.30");
             r.SetLampHours(L"812.25");
             r.SetMachineType(COrvexDADROConfig::MACHINE_400);
             // Record 0 of each kind: kept apart in the one node.
             r.m_OrvexDAD_DetectorConfig[0].m_nValue = 1;
             // The last record is changed as well, so a save or load that stops before index 3
             // fails the comparison.
             r.m_OrvexDAD_DetectorConfig[3].m_strName = L"D";
             r.m_OrvexDAD_PDADetectorConfig[0].m_nValue = 2;
         }},
        {"OrvexDADRW", orvexMaker<COrvexDADRWConfig>(),
         [](CDataClass& c) {
             auto& r = static_cast<COrvexDADRWConfig&>(c);
             r.m_nGroup = 3;
             r.m_nModel = COrvexDADRWConfig::MODEL_400;
             // Two is inside 1 to 4 and so survives Load; a count outside would be corrected, and
             // both the Load result and the comparison would fail.
             r.m_nChannels = 2;
             r.m_bEnablePDA = false;
             r.m_bEnableMonPDA = false;
             r.m_OrvexDAD_DetectorConfig[1].m_strName = L"UV 280";
             r.m_OrvexDAD_PDADetectorConfig[0].m_strName = L"Spectra";
             // Only the port of the serial line is changed, because the baud rate is put back to
             // 57600 on load and on copy and the objects would then differ.
             r.m_SerialPipeConfig.m_nPort = 3;
         }},
    };
}

// The name is compared by content and has to be one of those in the list, as the search result is
// dereferenced directly. The reference returned points into the caller's vector, which must stay
// alive.
const OrvexConfigCase& orvexCase(const std::vector<OrvexConfigCase>& cases, const char* name) {
    return *std::find_if(cases.begin(), cases.end(),
                         [&](const OrvexConfigCase& k) { return k.name == std::string(name); });
}

TEST(OrvexDADConfigs, SaveLoadRoundTripOfEveryClass) {
    for (const auto& c : orvexConfigCases()) {
        auto source = c.make();
        c.change(*source);
        auto fresh = c.make();
        // Without this check, a change that the comparison does not notice would let every later
        // equality pass for nothing.
        EXPECT_FALSE(*fresh == *source) << c.name << ": the change must show";
        CKeyNode node(L"config");
        ASSERT_TRUE(source->Save(&node)) << c.name;
        EXPECT_TRUE(fresh->Load(&node)) << c.name;
        EXPECT_TRUE(*fresh == *source) << c.name;
        auto parsed = kvo::base::parseKeyTreeJson(kvo::base::keyTreeToJson(node));
        ASSERT_TRUE(parsed) << c.name;
        auto fromFile = c.make();
        EXPECT_TRUE(fromFile->Load(parsed.get())) << c.name;
        EXPECT_TRUE(*fromFile == *source) << c.name;
        auto copy = c.make();
        *copy = *source;
        EXPECT_TRUE(*copy == *source) << c.name;
        EXPECT_FALSE(source->Save(nullptr)) << c.name;
        EXPECT_FALSE(copy->Load(nullptr)) << c.name;
    }
}

// The names of a node's children in their stored order.
std::vector<std::wstring> orvexChildNames(const CKeyNode& node) {
    std::vector<std::wstring> names;
    for (int i = 0; i < node.GetChildCount(); ++i) names.emplace_back(node.GetChild(i)->GetName());
    return names;
}

// Each key holds its value, stored as an integer / as a text.
void expectOrvexIntegers(const CKeyNode& node, std::initializer_list<std::pair<const wchar_t*, long>> integers) {
    // The start value -1 is none of the expected numbers, so a value that was not written shows. A
    // failure prints the length of the key instead of its name: in the user configuration 5 means
    // Model and 8 means Channels.
    for (const auto& [key, expected] : integers) {
        long value = -1;
        EXPECT_EQ(node.GetValueKind(key), CKeyNode::Kind::Integer) << std::wstring(key).size();
        EXPECT_TRUE(node.GetValue(key, &value)) << std::wstring(key).size();
        EXPECT_EQ(value, expected) << std::wstring(key).size();
    }
}
void expectOrvexTexts(const CKeyNode& node,
                      std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> texts) {
    // The kind is checked apart from the value: version and lamp hours look like numbers but are
    // stored as texts, which keeps 0.00 with both its decimals.
    for (const auto& [key, expected] : texts) {
        CString value;
        EXPECT_EQ(node.GetValueKind(key), CKeyNode::Kind::Text) << std::wstring(key).size();
        EXPECT_TRUE(node.GetValue(key, value)) << std::wstring(key).size();
        EXPECT_EQ(orvexText(value), expected);
    }
}

TEST(OrvexDADConfigs, ReadOnlyKeysDefaultsAndOrder) {
    // Stored configurations outlive the module version: the key names, kinds,
    // order and defaults are the storage format.
    COrvexDADROConfig ro;
    ro.SetDefault();
    EXPECT_EQ(orvexText(ro.GetClassName()), L"ORVEXDADROConfig");
    CKeyNode node(L"ro");
    ASSERT_TRUE(ro.Save(&node));
    // The channel records come before the instrument's own values here, whereas the user
    // configuration stores its own values first. Each record key is the record's class name
    // without the leading C, plus an index counted per kind from 0.
    const std::vector<std::wstring> order = {
        L"ClassName",
        L"OrvexDAD_DetectorROConfig 0",
        L"OrvexDAD_DetectorROConfig 1",
        L"OrvexDAD_DetectorROConfig 2",
        L"OrvexDAD_DetectorROConfig 3",
        L"OrvexDAD_PDADetectorROConfig 0",
        L"DBTreeMachineType",
        L"DBTreeMachineName",
        L"DBTreeSerialNumber",
        L"DBTreeSoftwareVer",
        L"DBTreeLampHours",
    };
    EXPECT_EQ(orvexChildNames(node), order);
    expectOrvexIntegers(node, {{L"DBTreeMachineType", 0L}});
    expectOrvexTexts(node, {{L"DBTreeMachineName", L"ULMARDAD"},
                            {L"DBTreeSerialNumber", L""},
                            {L"DBTreeSoftwareVer", L"1.21"},
                            {L"DBTreeLampHours", L"0.00"}});
    EXPECT_EQ(ro.m_OrvexDAD_DetectorConfig.size(), 4u);
    EXPECT_EQ(ro.m_OrvexDAD_PDADetectorConfig.size(), 1u);
    EXPECT_EQ(orvexText(ro.GetMachineName()), L"ULMARDAD");
    EXPECT_EQ(orvexText(ro.GetSoftwareVersion()), L"1.21");
    EXPECT_EQ(orvexText(ro.GetLampHours()), L"0.00");
    EXPECT_TRUE(ro.GetSerialNumber().IsEmpty());
}

TEST(OrvexDADConfigs, UserKeysDefaultsAndOrder) {
    // SetDefault is not called: the constructor alone has to give the user configuration its
    // defaults and its records.
    COrvexDADRWConfig rw;
    EXPECT_EQ(orvexText(rw.GetClassName()), L"ORVEXDADRWConfig");
    CKeyNode node(L"rw");
    ASSERT_TRUE(rw.Save(&node));
    // The serial line's key keeps the leading C of its class name, unlike the keys of the channel
    // records, and comes last.
    const std::vector<std::wstring> order = {
        L"ClassName",
        L"Group",
        L"Model",
        L"Channels",
        L"EnablePDA",
        L"EnableMonPDA",
        L"OrvexDAD_DetectorRWConfig 0",
        L"OrvexDAD_DetectorRWConfig 1",
        L"OrvexDAD_DetectorRWConfig 2",
        L"OrvexDAD_DetectorRWConfig 3",
        L"OrvexDAD_PDADetectorRWConfig 0",
        L"CSerialPipeConfig 0",
    };
    EXPECT_EQ(orvexChildNames(node), order);
    // The two switches are set as true or false in code but stored as integers, 1 by default.
    // Group is left out, so this list does not pin its default.
    expectOrvexIntegers(node, {{L"Model", 0L}, {L"Channels", 4L}, {L"EnablePDA", 1L}, {L"EnableMonPDA", 1L}});
    EXPECT_EQ(rw.GetPipeConfigCount(), 1);
    // The pointer has to be the member itself, not a copy, so that a change made through it
    // reaches the stored line; the configuration keeps ownership.
    EXPECT_EQ(rw.GetPipeConfig(0), static_cast<CPipeConfig*>(&rw.m_SerialPipeConfig));
    EXPECT_EQ(rw.m_SerialPipeConfig.m_nBaudRate, 57600);
    EXPECT_EQ(rw.m_SerialPipeConfig.m_nParity, 0);
    EXPECT_EQ(rw.m_SerialPipeConfig.m_nDataBits, 8);
    EXPECT_EQ(rw.m_SerialPipeConfig.m_nStopBits, 0);

    // Each channel record knows its index; a channel carries its letter, the
    // PDA record the kind's name; the channels report in the module's units.
    const CString detector = LoadSubDeviceKindText(IDS_SDK_DETECTOR_KIND);
    // The expected names are built from the same resource text. If it were empty, names without a
    // kind would still match, so an empty text stops the test.
    ASSERT_FALSE(detector.IsEmpty());
    ASSERT_EQ(rw.m_OrvexDAD_DetectorConfig.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rw.m_OrvexDAD_DetectorConfig[i].m_nIndex, i);
        EXPECT_EQ(orvexText(rw.m_OrvexDAD_DetectorConfig[i].m_strName),
                  orvexText(detector) + L" " + static_cast<wchar_t>(L'A' + i));
    }
    ASSERT_EQ(rw.m_OrvexDAD_PDADetectorConfig.size(), 1u);
    EXPECT_EQ(orvexText(rw.m_OrvexDAD_PDADetectorConfig[0].m_strName),
              orvexText(LoadSubDeviceKindText(IDS_SDK_PDA_KIND)));
    EXPECT_EQ(orvexText(rw.m_OrvexDAD_DetectorConfig[0].m_SignalUnits.m_strBaseUnit), L"V");
    EXPECT_EQ(orvexText(rw.m_OrvexDAD_DetectorConfig[0].m_SignalUnits.m_strAxisName), L"Voltage");
}

TEST(OrvexDADConfigs, AStoredTreeMissingOneKeyLoadsTheRestButFails) {
    // The rows cover the ways a key can be held: an integer, a text, a whole channel record, the
    // serial line and, with Units, a part inside a channel record.
    const std::pair<const char*, const wchar_t*> rows[] = {
        {"OrvexDADRO", L"DBTreeLampHours"},
        {"OrvexDADRO", L"DBTreeMachineType"},
        {"OrvexDADRO", L"DBTreeMachineName"},
        {"OrvexDADRO", L"OrvexDAD_DetectorROConfig 2"},
        {"OrvexDADRO", L"OrvexDAD_PDADetectorROConfig 0"},
        {"OrvexDADRW", L"Model"},
        {"OrvexDADRW", L"Channels"},
        {"OrvexDADRW", L"EnableMonPDA"},
        {"OrvexDADRW", L"OrvexDAD_DetectorRWConfig 0"},
        {"OrvexDADRW", L"OrvexDAD_PDADetectorRWConfig 0"},
        {"OrvexDADRW", L"CSerialPipeConfig 0"},
        {"DetectorRW", L"Units"},
    };
    const auto cases = orvexConfigCases();
    for (const auto& [name, key] : rows) {
        const auto& c = orvexCase(cases, name);
        auto source = c.make();
        // The source is moved off its defaults before saving; otherwise a Load that gave up at the
        // missing key would leave defaults that look like loaded values.
        c.change(*source);
        CKeyNode node(L"config");
        source->Save(&node);
        ASSERT_TRUE(node.RemoveChild(key)) << name;
        auto loaded = c.make();
        EXPECT_FALSE(loaded->Load(&node)) << name;
        // What was present still arrived: saving the loaded object gives the
        // source's tree apart from the removed key (which kept its default).
        CKeyNode again(L"config");
        loaded->Save(&again);
        again.RemoveChild(key);
        EXPECT_TRUE(again == node) << name << " without " << std::string(key, key + wcslen(key));
    }
}

TEST(OrvexDADConfigs, StoredChannelCountsStayWithinTheRecords) {
    // The device makes one channel per counted record and reaches the
    // records by channel: a count outside 1..4 is brought into range and the
    // configuration reported broken.
    const struct {
        // ok is the result of Load and loaded the count afterwards: 5 becomes 4 and -3 becomes 1,
        // both with Load returning false, so a caller gets a count within the records and still
        // learns that the stored one was wrong.
        long stored, loaded;
        bool ok;
    } rows[] = {{4, 4, true}, {1, 1, true}, {3, 3, true}, {5, 4, false},
                {0, 1, false}, {-3, 1, false}, {2147483647, 4, false}};
    for (const auto& r : rows) {
        CKeyNode node(L"rw");
        COrvexDADRWConfig().Save(&node);
        node.SetValue(L"Channels", r.stored);
        COrvexDADRWConfig loaded;
        EXPECT_EQ(loaded.Load(&node), r.ok) << r.stored;
        EXPECT_EQ(loaded.m_nChannels, r.loaded) << r.stored;
    }
}

TEST(OrvexDADConfigs, BoundChannelsNeverPassEitherConfigurationsRecords) {
    // The count is raised to at least 1 and then cut to the smaller of the two record lists, in
    // that order: with 2 channels and no user records the result is 0, not 1. withReadOnly is
    // separate from readOnlyRecords because a missing read-only configuration sets no limit (4),
    // while one without records allows no channel (0).
    const struct {
        const char* name;
        long channels;
        std::size_t userRecords, readOnlyRecords;
        bool withReadOnly;
        long bound;
    } rows[] = {
        {"all four", 4, 4, 4, true, 4},
        {"two in use", 2, 4, 4, true, 2},
        {"count above the records", 9, 4, 4, true, 4},
        {"count below one", -1, 4, 4, true, 1},
        {"read-only holds fewer", 4, 4, 2, true, 2},
        {"user holds fewer", 4, 3, 4, true, 3},
        {"no read-only configuration", 4, 4, 0, false, 4},
        {"read-only holds none", 4, 4, 0, true, 0},
        {"user holds none", 2, 0, 4, true, 0},
    };
    for (const auto& r : rows) {
        COrvexDADRWConfig rw;
        // Setting the member directly skips the correction made by Load, so the function itself
        // has to cope with 9 and -1.
        rw.m_nChannels = r.channels;
        rw.m_OrvexDAD_DetectorConfig.resize(r.userRecords);
        COrvexDADROConfig ro;
        ro.SetDefault();
        ro.m_OrvexDAD_DetectorConfig.resize(r.readOnlyRecords);
        EXPECT_EQ(rw.GetBoundChannelCount(r.withReadOnly ? &ro : nullptr), r.bound) << r.name;
    }
}

// The rate is the instrument's whatever was stored or copied; the framing
// the station stored is kept.
TEST(OrvexDADConfigs, TheRateIsForcedOnLoadAndCopyAndTheFramingKept) {
    COrvexDADRWConfig source;
    source.m_SerialPipeConfig.m_nPort = 4;
    // Rate and framing all differ from the defaults of 57600, 8, 0 and 0, so a line that was
    // merely reset cannot pass for one that kept its framing.
    source.m_SerialPipeConfig.m_nBaudRate = 9600;
    source.m_SerialPipeConfig.m_nDataBits = 7;
    source.m_SerialPipeConfig.m_nParity = 2;
    source.m_SerialPipeConfig.m_nStopBits = 2;
    CKeyNode node(L"rw");
    source.Save(&node);

    COrvexDADRWConfig loaded;
    // Unlike a bad channel count, a different stored rate does not make Load report failure; it is
    // simply replaced.
    EXPECT_TRUE(loaded.Load(&node));
    COrvexDADRWConfig copied;
    copied = source;
    for (const auto* line : {&loaded.m_SerialPipeConfig, &copied.m_SerialPipeConfig}) {
        EXPECT_EQ(line->m_nBaudRate, 57600);
        EXPECT_EQ(line->m_nDataBits, 7);
        EXPECT_EQ(line->m_nParity, 2);
        EXPECT_EQ(line->m_nStopBits, 2);
        EXPECT_EQ(line->m_nPort, 4);  // the port is the user's
    }
    for (long model : {0L, 1L, 7L}) EXPECT_EQ(COrvexDADRWConfig::GetDefaultBaudRate(model), 57600);
}

TEST(OrvexDADConfigs, ModelsNamesAndWavelengthRanges) {
    // The two name functions treat unknown models differently. GetModelName gives an empty text
    // for 2 but the name of model 0 for 3 and -1, while GetMachineTypeName gives an empty text for
    // all three. The wavelength range falls back to 200 to 800 nm in each of these cases.
    const struct {
        long model;
        const wchar_t* name;
        long maximum;
        const wchar_t* machineTypeName;
    } rows[] = {
        {0, L"OrvexDAD800 4ch (Model H)", 800, L"OrvexDAD800 4ch (Model H)"},
        {1, L"OrvexDAD400 4ch (Model I)", 400, L"OrvexDAD400 4ch (Model I)"},
        {2, L"", 800, L""},
        {3, L"OrvexDAD800 4ch (Model H)", 800, L""},
        {-1, L"OrvexDAD800 4ch (Model H)", 800, L""},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(orvexText(COrvexDADRWConfig::GetModelName(r.model)), r.name) << r.model;
        long minimum = 0, maximum = 0;
        COrvexDADRWConfig::GetWavelengthRange(r.model, minimum, maximum);
        EXPECT_EQ(minimum, 200) << r.model;
        EXPECT_EQ(maximum, r.maximum) << r.model;
        COrvexDADRWConfig rw;
        rw.m_nModel = r.model;
        // Cleared so that the results of the static call above cannot stand in for those of the
        // member overload, which takes the model from the object.
        minimum = maximum = 0;
        rw.GetWavelengthRange(minimum, maximum);
        EXPECT_EQ(maximum, r.maximum) << r.model;
        // The hardware dialog's type line: the name outside demo mode, the
        // demo text in it whatever the type.
        COrvexDADROConfig ro;
        ro.SetDefault();
        ro.SetMachineType(r.model);
        EXPECT_EQ(orvexText(COrvexDADROConfig::GetMachineTypeName(r.model)), r.machineTypeName) << r.model;
        EXPECT_EQ(orvexText(ro.GetHardwareTypeText(false)), r.machineTypeName) << r.model;
        EXPECT_EQ(orvexText(ro.GetHardwareTypeText(true)), L"OrvexDAD Demo") << r.model;
    }
}

TEST(OrvexDADConfigs, HardwareDialogLampTime) {
    COrvexDADROConfig ro;
    ro.SetDefault();
    EXPECT_EQ(orvexText(ro.GetLampTimeText()), L"0.00 h");
    // The hours are kept as text, so 1234.5 is shown as given and not padded to two decimals. An
    // empty text, set next, gives no line at all rather than a unit standing alone.
    ro.SetLampHours(L"1234.5");
    EXPECT_EQ(orvexText(ro.GetLampTimeText()), L"1234.5 h");
    ro.SetLampHours(L"");
    EXPECT_TRUE(ro.GetLampTimeText().IsEmpty());
}

TEST(OrvexDADConfigs, ComparisonSeesEveryField) {
    // Each entry changes one thing, so a field left out of the comparison fails under its own
    // name. MakeLower turns the channel letter D into d, which requires a case-sensitive
    // comparison, and pop_back requires the list lengths to be compared.
    const std::pair<const char*, std::function<void(COrvexDADRWConfig&)>> userChanges[] = {
        {"group", [](COrvexDADRWConfig& r) { r.m_nGroup = 2; }},
        {"model", [](COrvexDADRWConfig& r) { r.m_nModel = 1; }},
        {"channels", [](COrvexDADRWConfig& r) { r.m_nChannels = 3; }},
        {"spectra", [](COrvexDADRWConfig& r) { r.m_bEnablePDA = false; }},
        {"spectra monitor", [](COrvexDADRWConfig& r) { r.m_bEnableMonPDA = false; }},
        {"channel name case", [](COrvexDADRWConfig& r) { r.m_OrvexDAD_DetectorConfig[3].m_strName.MakeLower(); }},
        {"channel units", [](COrvexDADRWConfig& r) { r.m_OrvexDAD_DetectorConfig[0].m_SignalUnits.m_bScalable = false; }},
        {"record count", [](COrvexDADRWConfig& r) { r.m_OrvexDAD_DetectorConfig.pop_back(); }},
        {"PDA record", [](COrvexDADRWConfig& r) { r.m_OrvexDAD_PDADetectorConfig[0].m_strName = L"Spectra"; }},
        {"port", [](COrvexDADRWConfig& r) { r.m_SerialPipeConfig.m_nPort = 7; }},
    };
    const COrvexDADRWConfig user;
    for (const auto& [name, change] : userChanges) {
        COrvexDADRWConfig changed;
        change(changed);
        // Both directions are tried because a loop over only the left side's records would miss an
        // extra record on the right.
        EXPECT_FALSE(changed == user) << name;
        EXPECT_FALSE(user == changed) << name;
        COrvexDADRWConfig copy;
        copy = changed;
        EXPECT_TRUE(copy == changed) << name;
    }

    // The machine name differs only in case and the software version only by a trailing space, so
    // texts have to be compared exactly, without trimming or folding.
    const std::pair<const char*, std::function<void(COrvexDADROConfig&)>> readOnlyChanges[] = {
        {"machine name", [](COrvexDADROConfig& r) { r.SetMachineName(L"ulmardad"); }},
        {"serial number", [](COrvexDADROConfig& r) { r.SetSerialNumber(L"1"); }},
        {"software", [](COrvexDADROConfig& r) { r.SetSoftwareVersion(L"1.21 "); }},
        {"lamp hours", [](COrvexDADROConfig& r) { r.SetLampHours(L"0.01"); }},
        {"machine type", [](COrvexDADROConfig& r) { r.SetMachineType(1); }},
        {"channel record", [](COrvexDADROConfig& r) { r.m_OrvexDAD_DetectorConfig[2].m_nValue = 5; }},
        {"record count", [](COrvexDADROConfig& r) { r.m_OrvexDAD_DetectorConfig.pop_back(); }},
        {"PDA record", [](COrvexDADROConfig& r) { r.m_OrvexDAD_PDADetectorConfig.clear(); }},
    };
    COrvexDADROConfig readOnly;
    readOnly.SetDefault();
    for (const auto& [name, change] : readOnlyChanges) {
        COrvexDADROConfig changed;
        changed.SetDefault();
        change(changed);
        EXPECT_FALSE(changed == readOnly) << name;
        EXPECT_FALSE(readOnly == changed) << name;
        COrvexDADROConfig copy;
        // The target starts with the full default records, so after the entries that remove
        // records the copy has to shrink its lists as well as overwrite values.
        copy.SetDefault();
        copy = changed;
        EXPECT_TRUE(copy == changed) << name;
    }
}

TEST(OrvexDADConfigs, MisuseIsReported) {
    kvo::base::AssertCapture capture;
    COrvexDADRWConfig rw;
    EXPECT_EQ(rw.GetPipeConfig(1), nullptr);
    EXPECT_EQ(rw.GetPipeConfig(-1), nullptr);
    ASSERT_EQ(capture.count(), 2u);
    // Reports are matched as literal text, spacing included: this one has no space after >=, and
    // the casts below differ in (& a) and (&a). Reformatting the asserted expressions breaks these
    // lines.
    EXPECT_EQ(capture.reports()[0].expression, L"nPipe >=0 && nPipe < 1");
    EXPECT_EQ(capture.reports()[0].source, L"COrvexDADRWConfig");

    // A device configuration of the other kind: nothing copied, unequal.
    COrvexDADROConfig ro;
    ro.SetDefault();
    ro.SetSerialNumber(L"keep");
    // The cast to the base selects the assignment that checks the type at run time; a refused
    // source must leave the target as it was, here with its serial number.
    ro = static_cast<const CDataClass&>(rw);
    EXPECT_EQ(orvexText(ro.GetSerialNumber()), L"keep");
    EXPECT_EQ(capture.reports().back().expression, L"dynamic_cast<const COrvexDADROConfig *>(& a)");
    EXPECT_EQ(capture.reports().back().source, L"COrvexDADROConfig");
    const auto before = capture.count();
    EXPECT_FALSE(ro == static_cast<const CDataClass&>(rw));
    EXPECT_EQ(capture.count(), before + 1);

    // 2 is not the default of 4, so a target that was reset rather than left alone would also
    // show.
    rw.m_nChannels = 2;
    rw = static_cast<const CDataClass&>(ro);
    EXPECT_EQ(rw.m_nChannels, 2);
    EXPECT_EQ(capture.reports().back().expression, L"dynamic_cast<const COrvexDADRWConfig *>(& a)");
    EXPECT_FALSE(rw == static_cast<const CDataClass&>(ro));

    // Records of two kinds with the same runtime part: unequal, reported.
    COrvexDAD_DetectorROConfig detector;
    COrvexDAD_PDADetectorROConfig pda;
    EXPECT_FALSE(detector == static_cast<const CDataClass&>(pda));
    EXPECT_EQ(capture.reports().back().expression, L"dynamic_cast<const COrvexDAD_DetectorROConfig *>(&a)");
}

}  // namespace
