// The Gantu configurations: exact keys and defaults, round trips through the
// key tree, stored trees missing a key, the channel records following the
// channel count, comparisons and copies, the pipe chosen, misuse, and the
// hardware dialog's lines.
#include <gtest/gtest.h>

#include <string>

#include "GantuROConfig.h"
#include "GantuRWConfig.h"
#include "KeyNode.h"
#include "gantu_key_reads.h"
#include "kvo/base/assert.h"
#include "gantu_config.h"

namespace {

// Turns a CString into a std::wstring, so the expectations compare text with the wide literals
// rather than pointers and can print both sides.
std::wstring gantuCfgText(const CString& text) { return text.GetString(); }

// A missing key fails the running test through EXPECT_TRUE but does not stop it, so a loop over
// many keys still checks the rest and names the bad one.
std::wstring gantuCfgString(const CKeyNode& node, LPCTSTR key) {
    CString value = L"<missing>";
    EXPECT_TRUE(node.GetValue(key, value)) << key;
    return gantuCfgText(value);
}

std::wstring gantuHardwareLine(const std::vector<std::pair<int, CString>>& lines, int id) {
    for (const auto& [control, text] : lines)
        if (control == id) return gantuCfgText(text);
    return L"<none>";
}

// The values differ from the defaults on purpose, for example MaxFlow 25 against 10, MaxValves 6
// against 4 and the pressure unit 1 against 2. A load that skips one of them leaves the default
// and is noticed.
CGantuROConfig gantuChangedRO() {
    CGantuROConfig c;
    c.SetDevName(L"GANTU P-2");
    c.SetModel(L"PX01");
    c.SetSerialNumber(L"SN-77");
    c.SetFW(L"5.64");
    c.SetFWDate(L"2024/5/17");
    c.SetASpec(L"quaternary");
    c.SetUSpec(L"bench 2");
    c.m_Limits.MaxFlow = 25.0;
    c.m_Limits.MaxValves = 6;
    // Volumes are indexed from zero, so 2 is solvent C, stored under DBSolventVolumeC.
    c.SetSolventVolume(2, 480.5);
    c.m_nPressUnit = 1;
    c.m_Gantu_LCConfig[1].m_strSerialNumber = L"H-1";
    return c;
}

// Like its read-only counterpart, it moves away from the defaults: three channels instead of four,
// the serial interface instead of TCP, and the pump name "Binary" instead of "Gantu".
CGantuRWConfig gantuChangedRW() {
    CGantuRWConfig c;
    c.m_nInterface = CGantuRWConfig::INTERFACE_SERIAL;
    c.m_nLCCount = 3;
    c.m_nGradCycles = 2;
    c.m_bAuxPump = 1;
    c.m_bKeepRunningOnClose = 1;
    c.m_strPumpName = L"Binary";
    c.m_strDigitalInput[2] = L"Door";
    c.m_strDigitalOutput[0] = L"Valve";
    // Must come after the channel count and the pump name are set, because both feed it: 3 and
    // "Binary" give three records, "Binary - A" to "Binary - C".
    c.NameChannels();
    c.m_SerialPipeConfig.m_nPort = 3;
    c.m_TCPPipeConfig.SetAddress(10, 1, 2, 3, CGantuRWConfig::kTcpPort);
    return c;
}

TEST(GantuROConfig, DefaultsAreSavedUnderTheirKeys) {
    CGantuROConfig c;
    CKeyNode node(L"ro");
    ASSERT_TRUE(c.Save(&node));
    const struct {
        LPCTSTR key;
        const wchar_t* text;
    } texts[] = {{L"DBDevName", L"Gantor"}, {L"DBModel", L"QX7"},     {L"DBSerialNumber", L""}, {L"DBFW", L"5.00"},
                 {L"DBFWDate", L"1.1.2017"}, {L"DBASpec", L""},       {L"DBUSpec", L""}};
    for (const auto& t : texts) EXPECT_EQ(gantuCfgString(node, t.key), t.text) << t.key;
    const struct {
        LPCTSTR key;
        double value;
    } numbers[] = {{L"MaxFlow", 10},      {L"MinPurgeFlow", 1},        {L"MaxPurgeFlow", 11},
                   {L"MaxPressure", 40},  {L"MinPurgePressure", 0.1},  {L"MaxPurgePressure", 2},
                   {L"MinCompPress", 0.1}, {L"MaxCompPress", 5},        {L"MinPressDifference", 1},
                   {L"DBSolventVolumeA", 0}, {L"DBSolventVolumeD", 0}};
    for (const auto& n : numbers) EXPECT_DOUBLE_EQ(GantuKeyNumber(node, n.key), n.value) << n.key;
    EXPECT_EQ(GantuKeyLong(node, L"CritErrorLevel"), 32);
    EXPECT_EQ(GantuKeyLong(node, L"MaxValves"), 4);
    EXPECT_EQ(GantuKeyLong(node, L"DBFlowUnit"), 2);
    EXPECT_EQ(GantuKeyLong(node, L"DBPressUnit"), 2);
    // No lamp times: the pump has no lamps.
    EXPECT_EQ(node.FindChild(L"DBD2Time"), nullptr);
    ASSERT_EQ(c.m_Gantu_LCConfig.size(), 4u);
    // Record keys end in a zero-based index, so number 3 is the last of four.
    EXPECT_NE(node.FindChild(L"Gantu_LCROConfig 3"), nullptr);
}

// Saves a changed configuration and loads it into a default one, then repeats the load with one
// key removed at a time. A load must report the gap by returning false and still read what is
// there.
TEST(GantuROConfig, RoundTripKeepsEveryFieldAndAMissingKeyFailsTheLoad) {
    CGantuROConfig changed = gantuChangedRO();
    CKeyNode node(L"ro");
    ASSERT_TRUE(changed.Save(&node));
    CGantuROConfig loaded;
    ASSERT_TRUE(loaded.Load(&node));
    // The cast hands the argument over as the base class, so the comparison is tested as a caller
    // would use it that knows only CDataClass.
    EXPECT_TRUE(loaded == static_cast<const CDataClass&>(changed));
    EXPECT_DOUBLE_EQ(loaded.GetSolventVolume(2), 480.5);
    EXPECT_EQ(loaded.m_Limits.MaxValves, 6);
    EXPECT_EQ(gantuCfgText(loaded.m_Gantu_LCConfig[1].m_strSerialNumber), L"H-1");

    // The keys sample the different kinds of field: a decimal limit, a whole-number limit, a
    // solvent volume, a unit and a text.
    for (LPCTSTR key : {L"MaxFlow", L"MaxValves", L"DBSolventVolumeC", L"DBPressUnit", L"DBUSpec"}) {
        // Working on a copy keeps the full tree for the next pass, so one key is missing at a
        // time.
        CKeyNode partial(node);
        ASSERT_TRUE(partial.RemoveChild(key)) << key;
        CGantuROConfig again;
        EXPECT_FALSE(again.Load(&partial)) << key;
        // The other keys are still read.
        EXPECT_EQ(gantuCfgText(again.GetSerialNumber()), L"SN-77") << key;
        // The stored unit is 1 and the default is 2. When DBPressUnit itself is removed the
        // default 2 must remain; with another key removed the stored 1 must arrive. Building a
        // std::wstring makes this a comparison of text, not of pointers.
        EXPECT_EQ(again.m_nPressUnit, key == std::wstring(L"DBPressUnit") ? 2 : 1) << key;
    }
}

TEST(GantuROConfig, CopyAndCompareCoverEachPart) {
    const CGantuROConfig base = gantuChangedRO();
    const struct {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything and work
        // on their argument alone.
        void (*change)(CGantuROConfig&);
    } cases[] = {
        {"identity", [](CGantuROConfig& c) { c.SetFW(L"5.65"); }},
        {"limit", [](CGantuROConfig& c) { c.m_Limits.MinCompPress = 0.2; }},
        {"count", [](CGantuROConfig& c) { c.m_Limits.CritErrorLevel = 30; }},
        {"solvent", [](CGantuROConfig& c) { c.SetSolventVolume(3, 1.0); }},
        {"unit", [](CGantuROConfig& c) { c.m_nFlowUnit = 1; }},
        {"channel text", [](CGantuROConfig& c) { c.m_Gantu_LCConfig[0].m_strASpec = L"x"; }},
        {"channel count", [](CGantuROConfig& c) { c.m_Gantu_LCConfig.pop_back(); }},
    };
    for (const auto& c : cases) {
        // The copy constructor is tested here and assignment further down. Changing the copy must
        // make it unequal to the base, which proves that the comparison looks at that part.
        CGantuROConfig other = base;
        c.change(other);
        EXPECT_FALSE(other == static_cast<const CDataClass&>(base)) << c.what;
        // Assignment has to undo the change completely. In the "channel count" case it must also
        // grow the records from three back to four.
        other = base;
        EXPECT_TRUE(other == static_cast<const CDataClass&>(base)) << c.what;
    }
}

// Valid solvent indexes are 0 to 3. One read just above the range and one write below it must give
// one report each, with the read returning zero.
TEST(GantuROConfig, SolventIndexBeyondDIsReportedAndReadsZero) {
    CGantuROConfig c = gantuChangedRO();
    kvo::base::AssertCapture capture;
    EXPECT_DOUBLE_EQ(c.GetSolventVolume(4), 0.0);
    c.SetSolventVolume(-1, 5.0);
    const auto reports = capture.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].expression, L"nIndex < 4");
    // The rejected write to index -1 must not have landed in the first volume, which was never set
    // and is still 0.
    EXPECT_DOUBLE_EQ(c.GetSolventVolume(0), 0.0);
}

TEST(GantuLCROConfig, FiveTextsTravelAndAMissingOneFailsTheLoad) {
    CGantu_LCROConfig c;
    c.m_strModel = L"PX01";
    c.m_strSerialNumber = L"H-1";
    c.m_strFirmware = L"5.64";
    c.m_strFwDate = L"2024/5/17";
    c.m_strASpec = L"quaternary";
    CKeyNode node(L"lc");
    ASSERT_TRUE(c.Save(&node));
    CGantu_LCROConfig loaded;
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_TRUE(loaded == static_cast<const CDataClass&>(c));
    EXPECT_EQ(gantuCfgText(loaded.m_strFwDate), L"2024/5/17");
    for (LPCTSTR key : {L"m_strModel", L"m_strSerialNumber", L"m_strFirmware", L"m_strFwDate", L"m_strASpec"}) {
        CKeyNode partial(node);
        ASSERT_TRUE(partial.RemoveChild(key)) << key;
        CGantu_LCROConfig again;
        EXPECT_FALSE(again.Load(&partial)) << key;
        // The last pass alters m_strASpec and the others alter m_strModel; one added character
        // must be enough to make the records unequal.
        CGantu_LCROConfig changed = c;
        (key == std::wstring(L"m_strASpec") ? changed.m_strASpec : changed.m_strModel) += L"!";
        EXPECT_FALSE(changed == static_cast<const CDataClass&>(c)) << key;
    }
}

TEST(GantuRWConfig, DefaultsAreSavedUnderTheirKeys) {
    CGantuRWConfig c;
    CKeyNode node(L"rw");
    ASSERT_TRUE(c.Save(&node));
    const struct {
        LPCTSTR key;
        long value;
    } numbers[] = {{L"DB_Interface", 1}, {L"DB_LCCount", 4},    {L"DB_GradCycles", 0},
                   {L"DB_AuxPump", 0},   {L"DB_AuxMonitor", 1}, {L"KeepLCRunningOnInstrumentClose", 0}};
    for (const auto& n : numbers) EXPECT_EQ(GantuKeyLong(node, n.key), n.value) << n.key;
    EXPECT_EQ(gantuCfgString(node, L"DB_PumpName"), L"Gantu");
    // The keys count from 0 but the default labels count from 1, so DigitalInput2 holds "Digital
    // Input 3".
    EXPECT_EQ(gantuCfgString(node, L"DigitalInput0"), L"Digital Input 1");
    EXPECT_EQ(gantuCfgString(node, L"DigitalInput2"), L"Digital Input 3");
    EXPECT_EQ(gantuCfgString(node, L"DigitalOutput0"), L"Digital Output 1");
    ASSERT_EQ(c.m_Gantu_LCConfig.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The channel letter follows from the index: 0 gives "Gantu - A" and 3 gives "Gantu - D".
        const std::wstring expected = std::wstring(L"Gantu - ") + static_cast<wchar_t>(L'A' + i);
        EXPECT_EQ(gantuCfgText(c.m_Gantu_LCConfig[i].m_strName), expected);
        EXPECT_EQ(c.m_Gantu_LCConfig[i].m_nIndex, i);
    }
    EXPECT_EQ(c.m_SerialPipeConfig.m_nBaudRate, 115200);
    EXPECT_EQ(c.m_SerialPipeConfig.m_nDataBits, 8);
    EXPECT_EQ(c.m_SerialPipeConfig.m_nParity, 0);
    EXPECT_EQ(c.m_SerialPipeConfig.m_nStopBits, 0);
    EXPECT_EQ(c.m_TCPPipeConfig.m_nPort, CGantuRWConfig::kTcpPort);
    EXPECT_NE(node.FindChild(L"Gantu_LCRWConfig 3"), nullptr);
}

TEST(GantuRWConfig, ThreeChannelsSavedComeBackAsThreeNamedAfterThePump) {
    CGantuRWConfig saved = gantuChangedRW();
    CKeyNode node(L"rw");
    ASSERT_TRUE(saved.Save(&node));
    // Starting with four records shows that the load shrinks the list to the stored count instead
    // of just filling it.
    CGantuRWConfig loaded;  // four channels before the load
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_TRUE(loaded == static_cast<const CDataClass&>(saved));
    ASSERT_EQ(loaded.m_Gantu_LCConfig.size(), 3u);
    EXPECT_EQ(gantuCfgText(loaded.m_Gantu_LCConfig[0].m_strName), L"Binary - A");
    EXPECT_EQ(gantuCfgText(loaded.m_Gantu_LCConfig[2].m_strName), L"Binary - C");
    EXPECT_EQ(loaded.m_bKeepRunningOnClose, 1);
    EXPECT_EQ(gantuCfgText(loaded.m_strDigitalInput[2]), L"Door");

    // A tree that lost its channel records still gets one per channel, named
    // after the pump, and says it was not whole.
    CKeyNode lost(node);
    // Record 1 is the second channel, so its rebuilt name must be "Binary - B" although its stored
    // one is gone.
    ASSERT_TRUE(lost.RemoveChild(L"Gantu_LCRWConfig 1"));
    CGantuRWConfig partial;
    EXPECT_FALSE(partial.Load(&lost));
    ASSERT_EQ(partial.m_Gantu_LCConfig.size(), 3u);
    EXPECT_EQ(gantuCfgText(partial.m_Gantu_LCConfig[1].m_strName), L"Binary - B");
}

TEST(GantuRWConfig, ChannelCountIsHeldToOneToFour) {
    // A stored count of 0 is raised to one record and 9 is cut to four, while 2 lies in range and
    // is used as it stands.
    for (const auto& [stored, records] : {std::pair{0L, 1u}, std::pair{2L, 2u}, std::pair{9L, 4u}}) {
        CGantuRWConfig c;
        c.m_nLCCount = stored;
        c.NameChannels();
        EXPECT_EQ(c.m_Gantu_LCConfig.size(), records) << stored;
    }
}

TEST(GantuRWConfig, PipeByInterfaceAndMisuseReported) {
    CGantuRWConfig c;
    // The default interface is the TCP one. The two pipe configurations are members of different
    // types, so the cast to their common base gives both sides the same pointer type.
    EXPECT_EQ(c.GetPipeConfig(0), static_cast<CPipeConfig*>(&c.m_TCPPipeConfig));
    c.m_nInterface = CGantuRWConfig::INTERFACE_SERIAL;
    EXPECT_EQ(c.GetPipeConfig(0), static_cast<CPipeConfig*>(&c.m_SerialPipeConfig));

    // Capturing starts after the valid calls, so the reports counted below come from the misuse
    // alone: one from the pipe index, two from the read-write configuration and two from the
    // channel record.
    kvo::base::AssertCapture capture;
    EXPECT_EQ(c.GetPipeConfig(1), nullptr);
    CGantuROConfig ro = gantuChangedRO();
    CGantuRWConfig rw = gantuChangedRW();
    // The base-class cast lets an object of the wrong type compile here. The dynamic_cast inside
    // the assignment turns it down at run time, and the target must keep its old values, hence
    // "Binary" below.
    rw = static_cast<const CDataClass&>(ro);
    EXPECT_EQ(gantuCfgText(rw.m_strPumpName), L"Binary");
    EXPECT_FALSE(rw == static_cast<const CDataClass&>(ro));
    CGantu_LCROConfig lc;
    lc = static_cast<const CDataClass&>(rw);
    EXPECT_FALSE(lc == static_cast<const CDataClass&>(rw));
    const auto reports = capture.reports();
    ASSERT_EQ(reports.size(), 5u);
    // The reports are matched by order and by the exact text of the asserted expression, so
    // rewording or respacing an assertion in the configuration classes breaks these lines.
    EXPECT_EQ(reports[0].expression, L"nPipe >= 0 && nPipe < 1");
    EXPECT_EQ(reports[1].expression, L"dynamic_cast<const CGantuRWConfig *>(& a)");
    EXPECT_EQ(reports[2].expression, L"dynamic_cast<const CGantuRWConfig *>(& a)");
    EXPECT_EQ(reports[3].expression, L"dynamic_cast<const CGantu_LCROConfig *>(& a)");
    EXPECT_EQ(reports[4].expression, L"dynamic_cast<const CGantu_LCROConfig *>(& a)");
}

TEST(GantuHardwareTexts, LinesInTheUsersUnitsAndTheDemoModel) {
    CGantuROConfig c = gantuChangedRO();
    c.SetSolventVolume(0, 1.25);
    const auto lines = GantuHardwareTexts(c, L"TCP_IP 10.1.2.3", false);
    EXPECT_EQ(gantuHardwareLine(lines, IDC_GANTU_HW_CONNECTION), L"TCP_IP 10.1.2.3");
    // The model line shows the device name, not the model text "PX01".
    EXPECT_EQ(gantuHardwareLine(lines, IDC_GANTU_HW_MODEL), L"GANTU P-2");
    EXPECT_EQ(gantuHardwareLine(lines, IDC_GANTU_HW_FIRMWARE), L"5.64");
    EXPECT_EQ(gantuHardwareLine(lines, IDC_GANTU_HW_SERIAL), L"SN-77");
    EXPECT_EQ(gantuHardwareLine(lines, IDC_GANTU_HW_MAX_FLOW), L"25 ml/min");
    // The limit is still the default 40 and is held in MPa. Pressure unit 1 selects bar, and 40
    // MPa is 400 bar.
    EXPECT_EQ(gantuHardwareLine(lines, IDC_GANTU_HW_MAX_PRESSURE), L"400 bar");
    EXPECT_EQ(gantuHardwareLine(lines, IDC_GANTU_HW_MAX_VALVES), L"6");
    EXPECT_EQ(gantuHardwareLine(lines, IDC_GANTU_HW_USER_SPEC), L"bench 2");
    // The four volumes share one control, one per line with three decimals; B and D were never set
    // and appear as zero.
    EXPECT_EQ(gantuHardwareLine(lines, IDC_GANTU_HW_SOLVENTS),
              L"A 1.250 ml\nB 0.000 ml\nC 480.500 ml\nD 0.000 ml");
    // With the demo flag set, the same configuration must give the fixed demo name in place of
    // "GANTU P-2".
    EXPECT_EQ(gantuHardwareLine(GantuHardwareTexts(c, L"", true), IDC_GANTU_HW_MODEL), L"Gantu Demo");
}

}  // namespace
