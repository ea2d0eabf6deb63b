#include <algorithm>

#include <gtest/gtest.h>

#include "KeyNode.h"
#include "kvo/station/config_check.h"
#include "kvo/station/text.h"

namespace kvo::station {
namespace {

// A small user configuration as a module reports it.
CKeyNode tavraConfiguration() {
    CKeyNode rw(L"RWConfig");
    rw.SetValue(L"ClassName", L"TavraRWConfig");
    rw.SetValue(L"Channels", 4L);
    rw.SetValue(L"MathChannels", 0L);
    rw.SetValue(L"EnablePDA", 1L);
    rw.AddChild(L"CTCPPipeConfig 0")->SetValue(L"Address", 0x7F000001L);
    return rw;
}

TEST(ConfigurationRefusals, NameEachKeyTheModuleLacksAndEachValueItsDialogRefuses) {
    const CKeyNode own = tavraConfiguration();
    EXPECT_TRUE(configurationRefusals(own, own).empty()) << "the module's own configuration passes";
    const struct {
        const char* what;
        void (*change)(CKeyNode&);
        std::vector<std::string> refusals;
    } cases[] = {
        // Keys compare without regard to case, as the module reads them.
        {"another case", [](CKeyNode& rw) { rw.SetValue(L"enablepda", 0L); }, {}},
        {"a typo", [](CKeyNode& rw) { rw.SetValue(L"EnablePAD", 0L); },
         {"EnablePAD is not a key the module knows (its keys: ClassName, Channels, MathChannels, EnablePDA)"}},
        {"a typo one level down", [](CKeyNode& rw) { rw.FindChild(L"CTCPPipeConfig 0")->SetValue(L"Adress", 1L); },
         {"CTCPPipeConfig 0/Adress is not a key the module knows (keys of CTCPPipeConfig 0: Address)"}},
        {"too many channels", [](CKeyNode& rw) { rw.SetValue(L"Channels", 9L); },
         {"Channels is 9; the setup dialog allows 1 to 8"}},
        {"no channel", [](CKeyNode& rw) { rw.SetValue(L"Channels", 0L); },
         {"Channels is 0; the setup dialog allows 1 to 8"}},
        {"a flag of 2", [](CKeyNode& rw) { rw.SetValue(L"EnablePDA", 2L); },
         {"EnablePDA is 2; the setup dialog allows 0 or 1"}},
        {"the ends of a range", [](CKeyNode& rw) { rw.SetValue(L"Channels", 8L), rw.SetValue(L"MathChannels", 2L); },
         {}},
    };
    for (const auto& c : cases) {
        CKeyNode given = own;
        c.change(given);
        EXPECT_EQ(configurationRefusals(given, own), c.refusals) << c.what;
    }
}

// A key name from the user's file reaches the terminal and events.log in
// the refusal: escaped as any outside text, and cut when absurdly long.
TEST(ConfigurationRefusals, KeyNamesFromTheFileAreShownPrintable) {
    const CKeyNode own = tavraConfiguration();
    CKeyNode given = own;
    given.SetValue(L"\x1B]0;owned\x07\x1B[2J", 1L);
    std::string huge(4 << 20, 'k');
    huge += "\xC2\x9B";
    given.AddChild(L"CTCPPipeConfig 0")->SetValue(widen(huge).c_str(), 1L);
    std::vector<std::string> refusals = configurationRefusals(given, own);
    ASSERT_EQ(refusals.size(), 2u);
    std::sort(refusals.begin(), refusals.end());  // "C..." before "\\x1B..."
    EXPECT_EQ(refusals[1], "\\x1B]0;owned\\x07\\x1B[2J is not a key the module knows (its keys: ClassName, "
                           "Channels, MathChannels, EnablePDA)");
    EXPECT_EQ(refusals[0].rfind("CTCPPipeConfig 0/" + std::string(kShownLength, 'k') + "... (cut, 4194305 characters", 0),
              0u);
    EXPECT_LT(refusals[0].size(), kShownLength + 200);
}

// The ranges are the module's: another module's configuration with a key of
// the same name is held to its own dialog's.
TEST(ConfigurationRefusals, RangesAreThoseOfTheConfigurationsModule) {
    CKeyNode own(L"RWConfig");
    own.SetValue(L"ClassName", L"ORVEXDADRWConfig");
    own.SetValue(L"Channels", 4L);
    CKeyNode given = own;
    given.SetValue(L"Channels", 6L);
    EXPECT_EQ(configurationRefusals(given, own),
              std::vector<std::string>{"Channels is 6; the setup dialog allows 1 to 4"});
}


// Each module's dialog bounds its own numbers: one value outside them per
// module, set as --config-set sets it (a whole number) or as a file may
// hold it (a real), is refused with the key and the dialog's range.
TEST(ConfigurationRefusals, EveryModulesDialogBoundsItsNumbers) {
    const struct {
        const wchar_t* configClass;
        const wchar_t* key;
        double value;
        const char* refusal;
    } cases[] = {
        {L"UlvoRWConfig", L"DB_StopLamps", 2, "DB_StopLamps is 2; the setup dialog allows 0 or 1"},
        {L"UlvoRWConfig", L"DB_Interface", -1, "DB_Interface is -1; the setup dialog allows 0 or 1"},
        {L"ULMARDADRWConfig", L"Model", 11, "Model is 11; the setup dialog allows 0 to 10"},
        {L"GantuRWConfig", L"DB_LCCount", 5, "DB_LCCount is 5; the setup dialog allows 1 to 4"},
        {L"GantuRWConfig", L"DB_GradCycles", 4, "DB_GradCycles is 4; the setup dialog allows 0 to 3"},
        {L"UbraRWConfig", L"AuxMonitor", 3, "AuxMonitor is 3; the setup dialog allows 0 or 1"},
        {L"HeliqRWConfig", L"DB_KeepRunning", -1, "DB_KeepRunning is -1; the setup dialog allows 0 or 1"},
        {L"NerioRWConfig", L"FCType", 3, "FCType is 3; the setup dialog allows 0 to 2"},
        {L"NerioRWConfig", L"InputFilter2", 10000.5, "InputFilter2 is 10000.5; the setup dialog allows 0 to 10000"},
        {L"RILOHIDRWConfig", L"Input3UpThreshold", 4097,
         "Input3UpThreshold is 4097; the setup dialog allows 0 to 4096"},
        {L"RILOHIDRWConfig", L"InputFilter0", -0.5, "InputFilter0 is -0.5; the setup dialog allows 0 to 10000"},
    };
    for (const auto& c : cases) {
        CKeyNode own(L"RWConfig");
        own.SetValue(L"ClassName", c.configClass);
        own.SetValue(c.key, 0L);
        CKeyNode given = own;
        if (c.value == static_cast<long>(c.value))
            given.SetValue(c.key, static_cast<long>(c.value));
        else
            given.SetValue(c.key, c.value);
        EXPECT_EQ(configurationRefusals(given, own), std::vector<std::string>{c.refusal}) << c.refusal;
    }
}

// A signal box's input 3 switches off at the down threshold: the dialog
// refuses it above the up threshold, whichever of the two the user set.
TEST(ConfigurationRefusals, DownThresholdMayNotLieAboveTheUpThreshold) {
    CKeyNode own(L"RWConfig");
    own.SetValue(L"ClassName", L"RILOHIDRWConfig");
    own.SetValue(L"Input3UpThreshold", 800.0);
    own.SetValue(L"Input3DownThreshold", 600.0);
    const struct {
        const wchar_t* key;
        double value;
        std::vector<std::string> refusals;
    } cases[] = {
        {L"Input3DownThreshold", 800, {}},
        {L"Input3DownThreshold", 900,
         {"Input3DownThreshold is 900, above Input3UpThreshold (800); the setup dialog allows it up to "
          "Input3UpThreshold"}},
        {L"Input3UpThreshold", 500,
         {"Input3DownThreshold is 600, above Input3UpThreshold (500); the setup dialog allows it up to "
          "Input3UpThreshold"}},
    };
    for (const auto& c : cases) {
        // Only the one value, as a file that names no other key holds it.
        CKeyNode given(L"RWConfig");
        given.SetValue(c.key, c.value);
        EXPECT_EQ(configurationRefusals(given, own), c.refusals) << narrow(c.key) << " " << c.value;
    }
}

// A detector's method as the module hands it out: values, a table whose
// rows the user adds, and a list it keeps empty.
CKeyNode detectorMethod() {
    CKeyNode method(L"Method");
    method.SetValue(L"ClassName", L"Tavra_DetectorPoolMethod");
    method.SetValue(L"MET_DBTREE_dRate", 10.0);
    method.SetValue(L"Wavelength", 254.0);
    CKeyNode* row = method.AddChild(L"PumpGradient")->AddChild(L"Row0");
    row->SetValue(L"Time", 0.0);
    row->SetValue(L"Flow", 1.0);
    method.AddChild(L"DB_ExtSignalDataArr");
    method.AddChild(L"DB_FCTable")->SetValue(L"DB_FCTableCnt", 0L);
    return method;
}

// A key the module lacks is passed over by its load: told, and the method
// goes. Rows a user adds are judged as the module's first row is.
TEST(MethodKeyCheck, KeysTheModuleLacksAreToldAndRowsJudgedAsItsFirst) {
    const CKeyNode own = detectorMethod();
    const struct {
        const char* what;
        void (*change)(CKeyNode&);
        std::vector<std::string> ignored;
    } cases[] = {
        {"the module's own", [](CKeyNode&) {}, {}},
        {"a key the module lacks", [](CKeyNode& m) { m.SetValue(L"NoSuchKey", 1L); },
         {"Detector/NoSuchKey is not a key of the Tavra method; ignored"}},
        {"a key the module lacks one level down",
         [](CKeyNode& m) { m.FindChild(L"PumpGradient")->FindChild(L"Row0")->SetValue(L"Flwo", 1.0); },
         {"Detector/PumpGradient/Row0/Flwo is not a key of the Tavra method; ignored"}},
        {"rows added to a table",
         [](CKeyNode& m) {
             CKeyNode* table = m.FindChild(L"PumpGradient");
             table->AddChild(L"Row1")->SetValue(L"Time", 1.0);
             table->AddChild(L"Row2")->SetValue(L"Time", 2.0);
         },
         {}},
        {"a key the module lacks in a row it adds",
         [](CKeyNode& m) {
             CKeyNode* row = m.FindChild(L"PumpGradient")->AddChild(L"Row1");
             row->SetValue(L"Time", 1.0);
             row->SetValue(L"Flow", 1.0);
             row->SetValue(L"Comment", L"column flush");
         },
         {"Detector/PumpGradient/Row1/Comment is not a key of the Tavra method; ignored"}},
        {"entries of a list the module keeps empty",
         [](CKeyNode& m) { m.FindChild(L"DB_ExtSignalDataArr")->AddChild(L"0")->SetValue(L"Signal", 1L); }, {}},
        {"rows of a table the module saves with its count alone",
         [](CKeyNode& m) {
             CKeyNode* table = m.FindChild(L"DB_FCTable");
             table->SetValue(L"DB_FCTableCnt", 1L);
             table->AddChild(L"DB_FCTableRow 0")->SetValue(L"Start", 1.0);
         },
         {}},
    };
    for (const auto& c : cases) {
        CKeyNode given = own;
        c.change(given);
        const MethodKeyCheck check = checkMethodKeys(given, own, "Detector", "tavra", "Tavra");
        EXPECT_EQ(check.refusal, "") << c.what;
        EXPECT_TRUE(check.refused.empty()) << c.what;
        EXPECT_EQ(check.told, c.ignored) << c.what;
    }
}

// A pump's method as the module hands it out: limits in the unit its
// "PressureUnits" names, a flow, a name, and a counted table of one row.
CKeyNode pumpMethod() {
    CKeyNode method(L"Method");
    method.SetValue(L"ClassName", L"Gantu_LCMethod");
    method.SetValue(L"PressureUnits", 2L);
    method.SetValue(L"MinPressure", 0.0);
    method.SetValue(L"MaxPressure", 40.0);
    method.SetValue(L"AuxInitFlow", 1.0);
    method.AddChild(L"Aux")->SetValue(L"Mode", 3L);
    CKeyNode* table = method.AddChild(L"PumpGradient");
    table->SetValue(L"RowCount", 1L);
    CKeyNode* row = table->AddChild(L"Row0");
    row->SetValue(L"Time", 0.0);
    row->SetValue(L"Flow", 1.0);
    table->SetValue(L"SolventA", L"Solvent A");
    return method;
}

void renameKey(CKeyNode& node, const wchar_t* from, const wchar_t* to) {
    CKeyNode moved(to);
    moved.CopyFrom(node.FindChild(from));
    node.RemoveChild(from);
    node.AddChild(to)->CopyFrom(&moved);
}

CKeyNode* addRow(CKeyNode& method, const wchar_t* name, long rowCount) {
    CKeyNode* table = method.FindChild(L"PumpGradient");
    table->SetValue(L"RowCount", rowCount);
    CKeyNode* row = table->AddChild(name);
    row->SetValue(L"Time", 1.0);
    row->SetValue(L"Flow", 2.0);
    return row;
}

// The file against the module's method both ways: a key mistyped (the
// module's key missing beside one it does not know) and a value of another
// kind stop the method; a key left out is told with the module's value in
// the method's unit; keys beside a table's count and rows beyond it are told.
TEST(MethodKeyCheck, AMethodRunsAsWrittenOrSaysWhatItCouldNotTake) {
    const CKeyNode own = pumpMethod();
    const struct {
        const char* what;
        void (*change)(CKeyNode&);
        std::vector<std::string> refused;
        std::vector<std::string> told;
    } cases[] = {
        {"a limit mistyped", [](CKeyNode& m) { renameKey(m, L"MaxPressure", L"MaxPresure"); },
         {"LC/MaxPresure is not a key of the Gantu method: is it LC/MaxPressure?"},
         {}},
        {"two mistyped and a new key: each named with its nearest",
         [](CKeyNode& m) {
             m.SetValue(L"NewFeatureKey", 1L);
             renameKey(m, L"MinPressure", L"MinPresure");
             renameKey(m, L"MaxPressure", L"maxpressur");
         },
         {"LC/NewFeatureKey is not a key of the Gantu method",
          "LC/MinPresure is not a key of the Gantu method: is it LC/MinPressure?",
          "LC/maxpressur is not a key of the Gantu method: is it LC/MaxPressure?"},
         {}},
        {"a row's key mistyped", [](CKeyNode& m) { renameKey(*addRow(m, L"Row1", 2), L"Flow", L"Flwo"); },
         {"LC/PumpGradient/Row1/Flwo is not a key of the Gantu method: is it LC/PumpGradient/Row1/Flow?"},
         {}},
        {"the limit as text", [](CKeyNode& m) { m.SetValue(L"MaxPressure", L"5,0"); },
         {"LC/MaxPressure holds the text \"5,0\" where the Gantu method wants a number"},
         {}},
        {"a record as a number", [](CKeyNode& m) { m.RemoveChild(L"Aux"); m.SetValue(L"Aux", 2.5); },
         {"LC/Aux holds the number 2.5 where the Gantu method wants keys of its own"},
         {}},
        {"the limit as an integer", [](CKeyNode& m) { m.SetValue(L"MaxPressure", 5L); }, {}, {}},
        {"the limit left out", [](CKeyNode& m) { m.RemoveChild(L"MaxPressure"); },
         {},
         {"LC/MaxPressure is not in the method; the module's 40 MPa is used"}},
        {"the limit left out of a method in bar",
         [](CKeyNode& m) {
             m.SetValue(L"PressureUnits", 1L);
             m.RemoveChild(L"MaxPressure");
         },
         {},
         {"LC/MaxPressure is not in the method; the module's 40 bar is used"}},
        {"a flow, a count, a name and a record left out",
         [](CKeyNode& m) {
             m.RemoveChild(L"AuxInitFlow");
             m.RemoveChild(L"Aux");
             m.FindChild(L"PumpGradient")->RemoveChild(L"SolventA");
         },
         {},
         {"LC/PumpGradient/SolventA is not in the method; the module's \"Solvent A\" is used",
          "LC/AuxInitFlow is not in the method; the module's 1 ml/min is used",
          "LC/Aux/Mode is not in the method; the module's 3 is used"}},
        {"a row added without a key of the module's first", [](CKeyNode& m) { addRow(m, L"Row1", 2)->RemoveChild(L"Flow"); },
         {},
         {}},
        {"a table without rows", [](CKeyNode& m) {
             CKeyNode* table = m.FindChild(L"PumpGradient");
             table->SetValue(L"RowCount", 0L);
             table->RemoveChild(L"Row0");
         },
         {},
         {}},
        {"a key beside the count", [](CKeyNode& m) { m.FindChild(L"PumpGradient")->SetValue(L"Comment", L"flush"); },
         {},
         {"LC/PumpGradient/Comment is not a key of the Gantu method; ignored"}},
        {"a row beyond the count", [](CKeyNode& m) { addRow(m, L"Row1", 1); },
         {},
         {"LC/PumpGradient/Row1 lies beyond RowCount 1; ignored"}},
        {"a row within the count", [](CKeyNode& m) { addRow(m, L"Row1", 2); }, {}, {}},
    };
    for (const auto& c : cases) {
        CKeyNode given = own;
        c.change(given);
        const MethodKeyCheck check = checkMethodKeys(given, own, "LC", "gantu", "Gantu");
        EXPECT_EQ(check.refusal, "") << c.what;
        EXPECT_EQ(check.refused, c.refused) << c.what;
        EXPECT_EQ(check.told, c.told) << c.what;
    }
}

// A method of which the module knows fewer keys than it does not is
// another model's: refused as a whole, no key told.
TEST(MethodKeyCheck, AnotherModelsMethodIsRefused) {
    CKeyNode given(L"Method");
    given.SetValue(L"MET_DBTREE_dRate", 10.0);
    given.SetValue(L"Temperature", 30.0);
    given.SetValue(L"TempTolerance", 1.0);
    const MethodKeyCheck check = checkMethodKeys(given, detectorMethod(), "Detector", "tavra", "Tavra");
    EXPECT_EQ(check.refusal, "this is not a method of tavra (the module knows 1 of its 3 keys)");
    EXPECT_TRUE(check.refused.empty());
    EXPECT_TRUE(check.told.empty());
}

TEST(MethodKeyRefusals, AConfigurationIsToldFromAMethod) {
    CKeyNode rw = tavraConfiguration();
    CKeyNode config(L"Config");
    config.AddChild(L"RWConfig")->CopyFrom(rw);
    CKeyNode renamed(L"Settings");
    renamed.SetValue(L"ClassName", L"GantuRWConfig");
    CKeyNode methods(L"Methods");
    methods.AddChild(L"Detector")->CopyFrom(detectorMethod());
    EXPECT_TRUE(isConfigurationTree(rw));
    EXPECT_TRUE(isConfigurationTree(config));
    EXPECT_TRUE(isConfigurationTree(renamed));
    EXPECT_FALSE(isConfigurationTree(methods));
    EXPECT_FALSE(isConfigurationTree(detectorMethod()));
}

}  // namespace
}  // namespace kvo::station
