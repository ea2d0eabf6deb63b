// The Ulvo read-only configuration: defaults, the key tree round trip with
// the keys the station stores, a stored tree missing one key, copies and
// comparisons, misuse, and the texts the hardware dialog shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "KeyNode.h"
#include "UlvoROConfig.h"
#include "kvo/base/assert.h"
#include "kvo/mfc/module_state.h"

namespace {

// Every keyed field away from its defaults, the lamps as the instrument
// without a tungsten lamp reports them.
void ulvoChangeAll(CUlvoROConfig& c) {
    c.SetDevName(L"Ulvo 2");
    c.SetModel(L"RF5");
    c.SetSerialNumber(L"SN-0042");
    c.SetFW(L"1.23");
    c.SetFWDate(L"2019/5/17");
    c.SetASpec(L"adv");
    c.SetUSpec(L"mine");
    c.SetTime(0, 7200);
    // This value is above 2147483647, the largest signed 32-bit number, so a store that passes the
    // time through a signed integer gets caught in the round trip.
    c.SetTime(1, 0x80000001u);
    CUlvoHWConfig& hw = c.m_HWConfig;
    hw.MinWL = 200.0;
    hw.MaxWL = 600.5;
    hw.IsWLamp = false;
    hw.IsLeakSensor = hw.IsOptFilterGray = hw.IsOptFilterWhite = hw.IsOptFilterYellow = true;
    hw.IsXPORT = hw.IsCellTempReg = true;
    // The whole-number fields get different values, 1 to 7 and 52, so two keys swapped between
    // Save and Load cannot cancel out in the comparison.
    hw.Display = 1;
    hw.MotorF = 2;
    hw.MotorW = 3;
    hw.Grating = 4;
    hw.SigProcess = 5;
    hw.TimeConstRange = 6;
    hw.SampleRateRange = 7;
    hw.CritErrorLevel = 52;
    // Record 0 must already exist, so callers run SetDefault or resize the detector list before
    // they call this function.
    c.m_Ulvo_DetectorConfig[0].m_strName = L"UV";
}

// The class's own comparison passes over hardware fields such as MaxWL, as CopiesAndComparisons
// shows, so they are checked one by one here. The two lamp flags are left out because neither the
// key tree nor an assignment carries them.
void ulvoExpectStoredEqual(const CUlvoROConfig& a, const CUlvoROConfig& b) {
    EXPECT_TRUE(a == b);
    const CUlvoHWConfig &x = a.m_HWConfig, &y = b.m_HWConfig;
    EXPECT_EQ(x.MinWL, y.MinWL);
    EXPECT_EQ(x.MaxWL, y.MaxWL);
    EXPECT_EQ(x.IsLeakSensor, y.IsLeakSensor);
    EXPECT_EQ(x.IsOptFilterGray, y.IsOptFilterGray);
    EXPECT_EQ(x.IsOptFilterWhite, y.IsOptFilterWhite);
    EXPECT_EQ(x.IsOptFilterYellow, y.IsOptFilterYellow);
    EXPECT_EQ(x.IsXPORT, y.IsXPORT);
    EXPECT_EQ(x.IsCellTempReg, y.IsCellTempReg);
    // Both vectors list the fields in the same order. One failed check then prints the whole set
    // side by side.
    EXPECT_EQ((std::vector<LONG>{x.Display, x.MotorF, x.MotorW, x.Grating, x.SigProcess, x.TimeConstRange,
                                 x.SampleRateRange, x.CritErrorLevel}),
              (std::vector<LONG>{y.Display, y.MotorF, y.MotorW, y.Grating, y.SigProcess, y.TimeConstRange,
                                 y.SampleRateRange, y.CritErrorLevel}));
}

// Fields are moved away from their defaults before SetDefault runs, so each expectation below
// tells a field that is reset from one that is kept.
TEST(UlvoROConfigTest, DefaultsKeepThePartsTheInstrumentReported) {
    CUlvoROConfig config;
    EXPECT_EQ(config.m_HWConfig.CritErrorLevel, 52);  // until the first SetDefault
    // With three records to begin with, the size of 1 expected below shows that SetDefault cuts
    // the list down. The resize also provides the record 0 that ulvoChangeAll writes to.
    config.m_Ulvo_DetectorConfig.resize(3);
    ulvoChangeAll(config);
    config.SetDefault();
    EXPECT_EQ(config.GetDevName(), L"Corvel");
    EXPECT_EQ(config.GetModel(), L"QX7");
    EXPECT_EQ(config.GetSerialNumber(), L"");
    EXPECT_EQ(config.GetFW(), L"1.17");
    EXPECT_EQ(config.GetFWDate(), L"2016/1/1");
    // The joined text is empty only when both parts are, so one check covers the two
    // specifications.
    EXPECT_EQ(config.GetASpec() + config.GetUSpec(), L"");
    // Both times are unsigned, so a sum of 0 could in principle come from a wrap. The values set
    // before, 7200 and 0x80000001, do not add up to that.
    EXPECT_EQ(config.GetTime(0) + config.GetTime(1), 0u);
    const CUlvoHWConfig& hw = config.m_HWConfig;
    EXPECT_EQ(hw.MinWL, 190.0);
    EXPECT_EQ(hw.MaxWL, 800.0);
    // ulvoChangeAll cleared IsWLamp, so a true value here means SetDefault fits the tungsten lamp
    // again.
    EXPECT_TRUE(hw.IsD2Lamp && hw.IsWLamp);
    // A fresh object and ulvoChangeAll both hold 52 here, so 32 can only come from SetDefault.
    EXPECT_EQ(hw.CritErrorLevel, 32);
    // What the instrument reported of its optional parts stays.
    EXPECT_TRUE(hw.IsLeakSensor && hw.IsXPORT && hw.IsCellTempReg && hw.IsOptFilterYellow);
    EXPECT_EQ(hw.SampleRateRange, 7);
    EXPECT_EQ(config.m_Ulvo_DetectorConfig.size(), 1u);
    EXPECT_EQ(config.GetDeviceModelText(), L"Corvel-QX7");
    EXPECT_EQ(config.GetFirmwareText(), L"1.17 (2016/1/1)");
    // The firmware text 1.17 comes out as the integer 117, without the point.
    EXPECT_EQ(config.GetFWNumber(), 117);
}

// Only indexes 0 and 1 name a lamp. A write to 2 or -1 is dropped and a read there gives 0, and
// the neighbouring times 11 and 22 must survive such calls.
TEST(UlvoROConfigTest, LampTimesByIndex) {
    CUlvoROConfig config;
    config.SetDefault();
    config.SetTime(0, 11);
    config.SetTime(1, 22);
    config.SetTime(2, 33);
    config.SetTime(-1, 44);
    EXPECT_EQ((std::vector<DWORD>{config.GetTime(0), config.GetTime(1), config.GetTime(2), config.GetTime(-1)}),
              (std::vector<DWORD>{11, 22, 0, 0}));
}

// The fields are checked in two steps: first that the tree has the expected keys, then that
// another object reads the same values back from it.
TEST(UlvoROConfigTest, SavedConfigurationLoadsBackWithTheLampsOfTheLoadingObject) {
    CUlvoROConfig saved;
    saved.SetDefault();
    ulvoChangeAll(saved);
    CKeyNode node(L"ro");
    ASSERT_TRUE(saved.Save(&node));
    // The key names are spelled out because stored trees depend on them. After a renaming, Load
    // would miss the key in an older tree and return false, as the next test shows for single
    // keys.
    for (LPCTSTR key : {L"DBDevName", L"DBModel", L"DBSerialNumber", L"DBFW", L"DBFWDate", L"DBASpec", L"DBUSpec",
                        L"DBD2Time", L"DBWTime", L"MinWL", L"MaxWL", L"IsLeakSensor", L"IsOptFilterGray",
                        L"IsOptFilterWhite", L"IsOptFilterYellow", L"IsXPORT", L"IsCellTempReg", L"Display",
                        L"MotorF", L"MotorW", L"Grating", L"SigProcess", L"TimeConstRange", L"SampleRateRange",
                        L"CritErrorLevel"})
        EXPECT_NE(node.FindChild(key), nullptr) << std::wstring(key);
    // The lamp flags must have no key. That is why the loading object keeps its own flags further
    // down.
    EXPECT_EQ(node.FindChild(L"IsD2Lamp"), nullptr);
    EXPECT_EQ(node.FindChild(L"IsWLamp"), nullptr);
    // The mark belongs to the node and is separate from the stored number, so it is checked on the
    // tree itself.
    EXPECT_TRUE(node.FindChild(L"DBD2Time")->GetMark());
    EXPECT_TRUE(node.FindChild(L"DBWTime")->GetMark());

    CUlvoROConfig loaded;
    // SetDefault gives this object both lamps, level 32 and empty times. Equal fields after Load
    // must therefore come from the tree, while IsWLamp stays true although the saved object had it
    // false.
    loaded.SetDefault();
    ASSERT_TRUE(loaded.Load(&node));
    ulvoExpectStoredEqual(loaded, saved);
    EXPECT_EQ(loaded.GetTime(1), 0x80000001u);
    EXPECT_EQ(std::wstring(loaded.m_Ulvo_DetectorConfig[0].m_strName.GetString()), L"UV");
    EXPECT_TRUE(loaded.m_HWConfig.IsWLamp);  // not stored: SetDefault's
}

// Each case takes one key out of a full tree. Load must return false, leave that field as it was,
// and still read the other keys instead of stopping at the gap.
TEST(UlvoROConfigTest, AStoredTreeMissingOneKeyLoadsTheRestAndFails) {
    struct Case {
        const char* name;
        LPCTSTR key;
        // Returns true while the field of the removed key still has its value from SetDefault. In
        // each case that value differs from the saved one, for example level 32 against 52, so a
        // field that was loaded after all is noticed.
        std::function<bool(const CUlvoROConfig&)> keptOld;
    } cases[] = {
        {"Ethernet module flag", L"IsXPORT", [](const CUlvoROConfig& c) { return !c.m_HWConfig.IsXPORT; }},
        {"user specification", L"DBUSpec", [](const CUlvoROConfig& c) { return c.GetUSpec() == L""; }},
        {"tungsten lamp time", L"DBWTime", [](const CUlvoROConfig& c) { return c.GetTime(1) == 0; }},
        {"critical error level", L"CritErrorLevel",
         [](const CUlvoROConfig& c) { return c.m_HWConfig.CritErrorLevel == 32; }},
        {"detector record", L"Ulvo_DetectorROConfig 0",
         [](const CUlvoROConfig& c) { return c.m_Ulvo_DetectorConfig[0].m_strName.IsEmpty(); }},
    };
    for (const Case& c : cases) {
        CUlvoROConfig saved;
        saved.SetDefault();
        ulvoChangeAll(saved);
        CKeyNode node(L"ro");
        saved.Save(&node);
        // The removal is asserted because a misspelled key would leave the tree full, and the case
        // would then test nothing.
        ASSERT_TRUE(node.RemoveChild(c.key)) << c.name;
        CUlvoROConfig loaded;
        loaded.SetDefault();
        EXPECT_FALSE(loaded.Load(&node)) << c.name;
        EXPECT_TRUE(c.keptOld(loaded)) << c.name;
        // Every other key was read all the same.
        EXPECT_EQ(loaded.GetDevName(), L"Ulvo 2") << c.name;
        // SetDefault puts 800.0 here, so 600.5 can only have been read from the tree.
        EXPECT_EQ(loaded.m_HWConfig.MaxWL, 600.5) << c.name;
        EXPECT_EQ(loaded.m_HWConfig.SampleRateRange, 7) << c.name;
    }
}

// Assignment and comparison follow different rules. Assignment carries the hardware fields except
// the lamp flags, while the comparison looks at texts, lamp times and detector records and ignores
// the hardware part.
TEST(UlvoROConfigTest, CopiesAndComparisons) {
    CUlvoROConfig source;
    source.SetDefault();
    ulvoChangeAll(source);
    CUlvoROConfig copy;
    copy.SetDefault();
    copy.m_Ulvo_DetectorConfig.resize(2);
    // The cast selects the assignment that takes a CDataClass, the one that has to find out the
    // real class of its argument at run time.
    static_cast<CDataClass&>(copy) = source;
    ulvoExpectStoredEqual(copy, source);
    EXPECT_TRUE(copy.m_HWConfig.IsWLamp);  // the fitted lamps are not copied
    // The target had two records and the source one, so the list is replaced and not merely
    // overwritten from the front.
    EXPECT_EQ(copy.m_Ulvo_DetectorConfig.size(), 1u);

    // Each case changes one thing in a copy of the source. Texts compare with letter case: the
    // source holds "mine", so "Mine" makes the objects unequal.
    struct Case {
        const char* name;
        std::function<void(CUlvoROConfig&)> change;
        // The result expected from the comparison. It is true for the hardware cases because a
        // difference there does not count.
        bool equal;
    } cases[] = {
        {"hardware range only", [](CUlvoROConfig& c) { c.m_HWConfig.MaxWL = 900.0; }, true},
        {"hardware flags and level",
         [](CUlvoROConfig& c) {
             c.m_HWConfig.IsXPORT = false;
             c.m_HWConfig.CritErrorLevel = 1;
         },
         true},
        {"user specification letter case", [](CUlvoROConfig& c) { c.SetUSpec(L"Mine"); }, false},
        {"serial number", [](CUlvoROConfig& c) { c.SetSerialNumber(L"SN-0043"); }, false},
        {"deuterium lamp time", [](CUlvoROConfig& c) { c.SetTime(0, 7201); }, false},
        {"detector record", [](CUlvoROConfig& c) { c.m_Ulvo_DetectorConfig[0].m_strName = L"VIS"; }, false},
        {"more detector records", [](CUlvoROConfig& c) { c.m_Ulvo_DetectorConfig.resize(2); }, false},
    };
    for (const Case& c : cases) {
        // A new copy for each case keeps the changes from adding up.
        CUlvoROConfig other = source;
        c.change(other);
        EXPECT_EQ(other == source, c.equal) << c.name;
    }
}

// A sibling under CROConfig. It converts to CDataClass, so the compiler accepts the assignment and
// the comparison below, but a dynamic_cast to CUlvoROConfig gives null.
class UlvoForeignConfig : public CROConfig {
public:
    LPCTSTR GetClassName() const override { return L"Foreign"; }
};

TEST(UlvoROConfigTest, AnotherClassIsReportedAndLeftAlone) {
    // The capture has to exist before the misuse, since it collects the reports that are read back
    // below.
    kvo::base::AssertCapture capture;
    CUlvoROConfig config;
    config.SetDefault();
    UlvoForeignConfig foreign;
    static_cast<CDataClass&>(config) = foreign;
    // A comparison with a foreign class gives false in addition to its report.
    EXPECT_FALSE(config == static_cast<const CDataClass&>(foreign));
    EXPECT_EQ(config.GetDevName(), L"Corvel");
    const auto reports = capture.reports();
    // The assignment and the comparison report once each. This is an ASSERT because both entries
    // are then read by index.
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& r : reports) {
        EXPECT_EQ(r.source, L"CUlvoROConfig");
        // The expression is matched character by character, including the spaces the report puts
        // into it.
        EXPECT_EQ(r.expression, L"dynamic_cast<const CUlvoROConfig *>(& a)");
    }
    // The first report belongs to the assignment, the second to the comparison. Both numbers are
    // literal, so a change in what the class reports has to be followed here.
    EXPECT_EQ(reports[0].line, 193);
    EXPECT_EQ(reports[1].line, 283);
}

TEST(UlvoROConfigTest, HardwareDialogTexts) {
    // The macro switches the module state until the end of this scope, so it stands ahead of every
    // call that may load a string resource. Otherwise MFC would look up texts such as "Enabled" in
    // another module's resources.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());  // the module's string table
    struct Case {
        const char* name;
        // Runs after SetDefault, so a case only states how it departs from the defaults.
        std::function<void(CUlvoROConfig&)> setUp;
        bool demo;
        // Lamp times are in seconds and shown in hours with two decimals: 7200 gives 2.00 h. The
        // time 0x80000000 is 2147483648 seconds, which gives 596523.24 h; read as a signed number
        // it would come out negative.
        std::vector<std::pair<int, std::wstring>> want;  // the items this case is about
    } cases[] = {
        {"defaults", [](CUlvoROConfig&) {}, false,
         {{IDC_ULVO_HW_MODEL, L"Corvel-QX7"},
          {IDC_ULVO_HW_CONNECTION, L"TCP 127.0.0.1"},
          {IDC_ULVO_HW_FIRMWARE, L"1.17 (2016/1/1)"},
          {IDC_ULVO_HW_WL_RANGE, L"190\u2013800"},
          {IDC_ULVO_HW_LAMPS, L"D2 + W"},
          {IDC_ULVO_HW_LAMP_TIMES, L"0.00 h + 0.00 h"},
          {IDC_ULVO_HW_LEAK_SENSOR, L"Disabled"},
          {IDC_ULVO_HW_FILTERS, L""},
          {IDC_ULVO_HW_HEATED_CELL, L"Disabled"}}},
        {"demo", [](CUlvoROConfig&) {}, true, {{IDC_ULVO_HW_MODEL, L"Ulvo Demo"}}},
        {"two hours on the deuterium lamp",
         [](CUlvoROConfig& c) { c.SetTime(0, 7200); }, false, {{IDC_ULVO_HW_LAMP_TIMES, L"2.00 h + 0.00 h"}}},
        {"tungsten lamp only",
         [](CUlvoROConfig& c) {
             // The deuterium lamp is switched off but keeps 7200 seconds, which must not appear.
             // Only the 5400 seconds of the tungsten lamp are shown, as 1.50 h and without a plus
             // sign.
             c.m_HWConfig.IsD2Lamp = false;
             c.SetTime(0, 7200);
             c.SetTime(1, 5400);
         },
         false, {{IDC_ULVO_HW_LAMPS, L"W"}, {IDC_ULVO_HW_LAMP_TIMES, L"1.50 h"}}},
        {"no lamp", [](CUlvoROConfig& c) { c.m_HWConfig.IsD2Lamp = c.m_HWConfig.IsWLamp = false; }, false,
         {{IDC_ULVO_HW_LAMPS, L""}, {IDC_ULVO_HW_LAMP_TIMES, L""}}},
        {"a lamp time with the top bit set",
         [](CUlvoROConfig& c) { c.SetTime(0, 0x80000000u); c.m_HWConfig.IsWLamp = false; }, false,
         {{IDC_ULVO_HW_LAMP_TIMES, L"596523.24 h"}}},
        {"gray and yellow filters, sensor, heated cell",
         [](CUlvoROConfig& c) {
             // The white filter stays off, so the list must skip it and put a single comma between
             // the two names.
             c.m_HWConfig.IsOptFilterGray = c.m_HWConfig.IsOptFilterYellow = true;
             c.m_HWConfig.IsLeakSensor = c.m_HWConfig.IsCellTempReg = true;
         },
         false,
         {{IDC_ULVO_HW_FILTERS, L"Gray, Yellow"},
          {IDC_ULVO_HW_LEAK_SENSOR, L"Enabled"},
          {IDC_ULVO_HW_HEATED_CELL, L"Enabled"}}},
        {"fractional range, texts",
         [](CUlvoROConfig& c) {
             // The lower bound keeps its fraction in the text while the upper one, 800.0, is shown
             // without decimals.
             c.m_HWConfig.MinWL = 195.5;
             c.SetSerialNumber(L"SN1");
             c.SetUSpec(L"lab 3");
         },
         false,
         {{IDC_ULVO_HW_WL_RANGE, L"195.5\u2013800"}, {IDC_ULVO_HW_SERIAL, L"SN1"}, {IDC_ULVO_HW_USER_SPEC, L"lab 3"}}},
    };
    for (const Case& c : cases) {
        CUlvoROConfig config;
        config.SetDefault();
        c.setUp(config);
        const auto texts = UlvoHardwareTexts(config, L"TCP 127.0.0.1", c.demo);
        // The number of items does not depend on the setup. Without a lamp, for instance, the lamp
        // items are still there with empty texts.
        ASSERT_EQ(texts.size(), 11u) << c.name;
        for (const auto& [item, text] : c.want) {
            const auto found =
                std::find_if(texts.begin(), texts.end(), [id = item](const auto& t) { return t.first == id; });
            // Stops the test here if the item is absent, because the iterator is dereferenced
            // next.
            ASSERT_NE(found, texts.end()) << c.name << " item " << item;
            EXPECT_EQ(std::wstring(found->second.GetString()), text) << c.name << " item " << item;
        }
    }
}

}  // namespace
