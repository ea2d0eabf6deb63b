// The fraction method in the key tree: exact keys in order with their
// defaults, round trips, the driver-version rule for "DB_AfterLast", the
// fraction table's rows (missing ones, filter 0, stored counts out of
// range), copies and comparisons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Pemra_FRCMethod.h"
#include "kvo/base/assert.h"

namespace {

// Returns the names as stored, so comparing with a fixed list checks the order as well as the
// names.
std::vector<std::wstring> ChildNames(const CKeyNode& node) {
    std::vector<std::wstring> names;
    for (int i = 0; i < node.GetChildCount(); ++i) names.push_back(node.GetChild(i)->GetName());
    return names;
}

// Fills the remaining fields with distinct values, so two keys swapped in storing would show. The
// filter is 7 because a load turns values below 1 into 1, and a default there could not be told
// from a corrected one.
FCTableRow MakeFractionRow(const wchar_t* name, double start, double stop, int condition, int index) {
    FCTableRow row;
    row.Name = name;
    row.StartTime = start;
    row.StopTime = stop;
    row.FracVolume = 2.5;
    row.Index = index;
    row.Condition = condition;
    row.StartLevel = 10.0;
    row.StopLevel = 20.0;
    row.StartSlope = 0.25;
    row.StopSlope = 0.5;
    row.Filter = 7;
    return row;
}

// A method with every field away from its default.
CPemra_FRCMethod FullMethod() {
    CPemra_FRCMethod m;
    m.m_nRackAIndex = 3;
    m.m_nRackBIndex = 0;
    m.m_dFlowRate = 2.5;
    m.m_dDeadVolume = 0.75;
    m.m_nBrightness = 5;
    m.m_nBeepMask = 6;
    m.m_nLeakMode = 2;
    m.m_nKeyLock = 1;
    m.m_nAutoNext = 0;
    m.m_nSpeedRate = 2;
    m.m_nAInCfg = 0;
    m.m_nDIn1Cfg = 4;
    m.m_nDIn2Cfg = 5;
    m.m_nDOutCfg = 7;
    m.m_nStartTube = 3;
    m.m_nLastTube = 20;
    m.m_nResetAt = 2;
    m.m_nAfterLast = 1;
    m.m_nExtFlowIdx = 1;
    // Two names that differ in case alone, so storing or comparing them without regard to case
    // would be noticed.
    m.m_ExtSignalDataArr = {L"UV 254", L"uv 254"};
    m.m_FCTable = {MakeFractionRow(L"Peak 1", 0.5, 2.0, 2, 0), MakeFractionRow(L"Peak 2", 3.0, 4.5, 7, 1)};
    return m;
}

// Pins the stored form of a new method: each key, its place and its default. Methods already
// stored depend on these names.
TEST(PemraMethod, DefaultsAndExactKeysInOrder) {
    CPemra_FRCMethod m;
    EXPECT_EQ(m.GetClassName(), std::wstring(L"Pemra_FRCMethod"));
    CKeyNode node;
    ASSERT_TRUE(m.Save(&node));
    const std::vector<std::wstring> keys = {
        L"ClassName",     L"DB_DriverVer",  L"DB_RackAIndex", L"DB_RackBIndex", L"DB_FlowRate",
        L"DB_DeadVolume", L"DB_Brightness", L"DB_BeepMask",   L"DB_LeakMode",   L"DB_KeyLock",
        L"DB_AutoNext",   L"DB_SpeedRate",  L"DB_AInCfg",     L"DB_DIn1Cfg",    L"DB_DIn2Cfg",
        L"DB_DOutCfg",    L"DB_StartTube",  L"DB_LastTube",   L"DB_ResetAt",    L"DB_AfterLast",
        L"DB_ExtFlowIdx", L"DB_ExtSignalDataArr", L"DB_FCTable",
    };
    EXPECT_EQ(ChildNames(node), keys);

    struct IntKey {
        const wchar_t* key;
        long value;
    } ints[] = {
        {L"DB_DriverVer", 107}, {L"DB_RackAIndex", 1}, {L"DB_RackBIndex", 1}, {L"DB_Brightness", 3},
        {L"DB_BeepMask", 15},   {L"DB_LeakMode", 1},   {L"DB_KeyLock", 0},    {L"DB_AutoNext", 1},
        {L"DB_SpeedRate", 1},   {L"DB_AInCfg", 0},     {L"DB_DIn1Cfg", 0},    {L"DB_DIn2Cfg", 0},
        {L"DB_DOutCfg", 1},     {L"DB_StartTube", 1},  {L"DB_LastTube", 96},  {L"DB_ResetAt", 0},
        {L"DB_AfterLast", 0},   {L"DB_ExtFlowIdx", 0},
    };
    for (const auto& k : ints) {
        // No default has this value, so a key that was not read cannot pass by chance.
        long value = -99;
        EXPECT_TRUE(node.GetValue(k.key, &value)) << std::wstring(k.key);
        EXPECT_EQ(value, k.value) << std::wstring(k.key);
    }
    double flow = 0.0, dead = -1.0;
    ASSERT_TRUE(node.GetValue(L"DB_FlowRate", flow));
    ASSERT_TRUE(node.GetValue(L"DB_DeadVolume", dead));
    EXPECT_EQ(flow, 100.0);
    EXPECT_EQ(dead, 0.0);
    long count = -1;
    // The table and the name list are nodes of their own and are written even when empty, each
    // with its own count key.
    EXPECT_TRUE(node.FindChild(L"DB_FCTable")->GetValue(L"DB_FCTableCnt", &count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(node.FindChild(L"DB_ExtSignalDataArr")->GetValue(L"Count", &count));
    EXPECT_EQ(count, 0);
    // Without a node to write to, Save reports failure.
    EXPECT_FALSE(m.Save(nullptr));
}

// Saves, loads and compares, then saves a shorter method into the same node and loads it into the
// same object.
TEST(PemraMethod, RowKeysAndRoundTrip) {
    const CPemra_FRCMethod saved = FullMethod();
    CKeyNode node;
    ASSERT_TRUE(const_cast<CPemra_FRCMethod&>(saved).Save(&node));
    const CKeyNode* table = node.FindChild(L"DB_FCTable");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(ChildNames(*table),
              (std::vector<std::wstring>{L"DB_FCTableCnt", L"DB_FCTableRow 0", L"DB_FCTableRow 1"}));
    EXPECT_EQ(ChildNames(*table->FindChild(L"DB_FCTableRow 1")),
              (std::vector<std::wstring>{L"Name", L"StartTime", L"StopTime", L"FracVolume", L"Index", L"Condition",
                                         L"StartLevel", L"StopLevel", L"StartSlope", L"StopSlope", L"Filter"}));

    CPemra_FRCMethod loaded;
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_TRUE(loaded.IsEqual(saved));
    ASSERT_EQ(loaded.m_FCTable.size(), 2u);
    EXPECT_EQ(loaded.m_FCTable[1].Name, L"Peak 2");
    EXPECT_EQ(loaded.m_FCTable[1].Condition, 7);
    EXPECT_EQ(loaded.m_ExtSignalDataArr[1], L"uv 254");

    // Saving over a tree that held more rows and names leaves no stale names.
    CPemra_FRCMethod shorter = saved;
    shorter.m_ExtSignalDataArr.pop_back();
    shorter.m_FCTable.pop_back();
    ASSERT_TRUE(shorter.Save(&node));
    // The object still holds two rows and two names from the first load. Load has to replace them,
    // because appending would give three of each.
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_TRUE(loaded.IsEqual(shorter));
}

// Before version 102 a missing "DB_AfterLast" is accepted; from 102 on it fails the load. A tree
// without a version counts as old. Save writes 107, so each case has to change or remove the
// version itself.
TEST(PemraMethod, AfterLastIsRequiredFromDriverVersion102) {
    struct Case {
        const char* name;
        long driverVersion;  // -1: no key
        bool loads;
    } cases[] = {{"no version", -1, true}, {"version 101", 101, true}, {"version 102", 102, false},
                 {"version 107", 107, false}};
    for (const auto& c : cases) {
        CPemra_FRCMethod saved = FullMethod();
        CKeyNode node;
        saved.Save(&node);
        node.RemoveChild(L"DB_AfterLast");
        if (c.driverVersion < 0)
            node.RemoveChild(L"DB_DriverVer");
        else
            node.SetValue(L"DB_DriverVer", c.driverVersion);
        CPemra_FRCMethod loaded;
        EXPECT_EQ(loaded.Load(&node), c.loads) << c.name;
        // Everything present was read all the same; AfterLast kept its value.
        EXPECT_EQ(loaded.m_nAfterLast, 0) << c.name;
        // Fills in the one value that could not be read, so that IsEqual can check the remaining
        // fields in one go.
        loaded.m_nAfterLast = saved.m_nAfterLast;
        EXPECT_TRUE(loaded.IsEqual(saved)) << c.name;
    }
}

// Takes out the first value, one from the middle, the last one and a nested node. The output
// setting and the table must arrive each time, so a missing key does not end the reading.
TEST(PemraMethod, MissingKeysFailButTheRestIsRead) {
    for (const wchar_t* key : {L"DB_RackAIndex", L"DB_FlowRate", L"DB_ExtFlowIdx", L"DB_ExtSignalDataArr"}) {
        CPemra_FRCMethod saved = FullMethod();
        CKeyNode node;
        saved.Save(&node);
        node.RemoveChild(key);
        CPemra_FRCMethod loaded;
        EXPECT_FALSE(loaded.Load(&node)) << std::wstring(key);
        EXPECT_EQ(loaded.m_nDOutCfg, 7) << std::wstring(key);
        EXPECT_EQ(loaded.m_FCTable.size(), 2u) << std::wstring(key);
    }
    CPemra_FRCMethod loaded;
    // A null node fails like a missing key.
    EXPECT_FALSE(loaded.Load(nullptr));
}

TEST(PemraMethod, FractionTableLoadRules) {
    CPemra_FRCMethod saved = FullMethod();
    CKeyNode base;
    saved.Save(&base);

    {  // no table node: the load fails, the rest is read
        // Each block works on its own copy of the tree, so removing something in one does not
        // reach the others.
        CKeyNode node(base);
        node.RemoveChild(L"DB_FCTable");
        CPemra_FRCMethod loaded;
        EXPECT_FALSE(loaded.Load(&node));
        EXPECT_EQ(loaded.m_nLastTube, 20);
    }
    {  // no count: the table is left empty
        CKeyNode node(base);
        node.FindChild(L"DB_FCTable")->RemoveChild(L"DB_FCTableCnt");
        // Starts from a filled method, so the empty table below shows that the old rows were
        // cleared and not just that none were added.
        CPemra_FRCMethod loaded = saved;
        EXPECT_FALSE(loaded.Load(&node));
        EXPECT_TRUE(loaded.m_FCTable.empty());
    }
    {  // a missing row fails the load; the row keeps the row defaults
        CKeyNode node(base);
        node.FindChild(L"DB_FCTable")->RemoveChild(L"DB_FCTableRow 0");
        CPemra_FRCMethod loaded;
        EXPECT_FALSE(loaded.Load(&node));
        // The count decides the number of rows. The missing row keeps its place with default
        // values, so "Peak 2" stays row 1 and does not move up.
        ASSERT_EQ(loaded.m_FCTable.size(), 2u);
        EXPECT_TRUE(loaded.m_FCTable[0] == FCTableRow{});
        EXPECT_EQ(loaded.m_FCTable[1].Name, L"Peak 2");
    }
    {  // a row missing one key fails; its other fields are read
        CKeyNode node(base);
        node.FindChild(L"DB_FCTable")->FindChild(L"DB_FCTableRow 1")->RemoveChild(L"StopSlope");
        CPemra_FRCMethod loaded;
        EXPECT_FALSE(loaded.Load(&node));
        EXPECT_EQ(loaded.m_FCTable[1].StopSlope, 0.0);
        // "Filter" is stored after the removed "StopSlope", so reading went on past the gap within
        // the row.
        EXPECT_EQ(loaded.m_FCTable[1].Filter, 7);
    }
    {  // filter 0 (or below) is read as 1
        CKeyNode node(base);
        node.FindChild(L"DB_FCTable")->FindChild(L"DB_FCTableRow 0")->SetValue(L"Filter", 0L);
        node.FindChild(L"DB_FCTable")->FindChild(L"DB_FCTableRow 1")->SetValue(L"Filter", -5L);
        CPemra_FRCMethod loaded;
        // Raising the filter to 1 is a correction and not a failure.
        EXPECT_TRUE(loaded.Load(&node));
        EXPECT_EQ(loaded.m_FCTable[0].Filter, 1);
        EXPECT_EQ(loaded.m_FCTable[1].Filter, 1);
    }
    // Stored counts come from a file: one that promises more entries than
    // the node holds, or fewer than none, fails without taking the room.
    for (long count : {-1L, 2000000000L}) {
        CKeyNode node(base);
        node.FindChild(L"DB_FCTable")->SetValue(L"DB_FCTableCnt", count);
        node.FindChild(L"DB_ExtSignalDataArr")->SetValue(L"Count", count);
        CPemra_FRCMethod loaded;
        EXPECT_FALSE(loaded.Load(&node)) << count;
        // The table node has three children, its count and two rows, which bounds how many entries
        // a load may create.
        EXPECT_LE(loaded.m_FCTable.size(), 3u) << count;
        EXPECT_LE(loaded.m_ExtSignalDataArr.size(), 3u) << count;
    }
}

// Resetting has to clear the lists too. Otherwise the old names and rows would stay in a method
// that is meant to be new.
TEST(PemraMethod, ResetEmptiesNamesAndTable) {
    CPemra_FRCMethod m = FullMethod();
    m.SetDefault();
    EXPECT_TRUE(m.IsEqual(CPemra_FRCMethod()));
    EXPECT_TRUE(m.m_FCTable.empty());
    EXPECT_TRUE(m.m_ExtSignalDataArr.empty());
}

// Flow and dead volume are compared with a tolerance of 1e-6, while the values of a row must match
// exactly: 1e-9 on a stop time already counts as a change. Names are compared with their case, and
// the method's text takes part as well.
TEST(PemraMethod, Comparison) {
    const CPemra_FRCMethod full = FullMethod();
    struct Case {
        const char* name;
        void (*change)(CPemra_FRCMethod&);
        bool equal;
    } cases[] = {
        {"same", [](CPemra_FRCMethod&) {}, true},
        {"flow within 1e-6", [](CPemra_FRCMethod& m) { m.m_dFlowRate += 5e-7; }, true},
        {"flow beyond 1e-6", [](CPemra_FRCMethod& m) { m.m_dFlowRate += 2e-6; }, false},
        {"dead volume within 1e-6", [](CPemra_FRCMethod& m) { m.m_dDeadVolume -= 5e-7; }, true},
        {"dead volume beyond", [](CPemra_FRCMethod& m) { m.m_dDeadVolume += 1e-5; }, false},
        {"rack B", [](CPemra_FRCMethod& m) { m.m_nRackBIndex = 2; }, false},
        {"key lock", [](CPemra_FRCMethod& m) { m.m_nKeyLock = 2; }, false},
        {"after last", [](CPemra_FRCMethod& m) { m.m_nAfterLast = 0; }, false},
        {"flow by", [](CPemra_FRCMethod& m) { m.m_nExtFlowIdx = 0; }, false},
        {"signal name case", [](CPemra_FRCMethod& m) { m.m_ExtSignalDataArr[0] = L"uv 254"; }, false},
        {"one name fewer", [](CPemra_FRCMethod& m) { m.m_ExtSignalDataArr.pop_back(); }, false},
        {"row name case", [](CPemra_FRCMethod& m) { m.m_FCTable[0].Name = L"peak 1"; }, false},
        {"row time exactly", [](CPemra_FRCMethod& m) { m.m_FCTable[1].StopTime += 1e-9; }, false},
        {"row filter", [](CPemra_FRCMethod& m) { m.m_FCTable[1].Filter = 8; }, false},
        {"one row fewer", [](CPemra_FRCMethod& m) { m.m_FCTable.pop_back(); }, false},
        {"description", [](CPemra_FRCMethod& m) { m.m_strMethodText = L"other"; }, false},
    };
    for (const auto& c : cases) {
        CPemra_FRCMethod changed = full;
        c.change(changed);
        EXPECT_EQ(changed.IsEqual(full), c.equal) << c.name;
        // Asked from both sides, because a comparison that walked just its own rows or names could
        // miss the extra ones on the other side.
        EXPECT_EQ(full.IsEqual(changed), c.equal) << c.name;
    }
}

// A sibling of the Pemra method that shares nothing but the base class, used to hand over an
// object of the wrong kind.
class OtherFrcMethod : public CFRCMethod {
public:
    LPCTSTR GetClassName() const override { return L"OtherFrcMethod"; }
};

TEST(PemraMethod, CopyFromAnotherKindIsReportedAndStops) {
    kvo::base::AssertCapture asserts;
    CPemra_FRCMethod m = FullMethod();
    CPemra_FRCMethod copy;
    copy.Assign(m);
    EXPECT_TRUE(copy.IsEqual(m));
    // Assigning the same kind reports nothing, so the counts below belong to the wrong kind alone.
    EXPECT_EQ(asserts.count(), 0u);

    OtherFrcMethod other;
    other.m_strMethodText = L"other";
    // The base part is copied first and the kind is checked after it, so a wrong kind leaves the
    // target partly changed: a new text with the old Pemra values.
    copy.Assign(other);
    EXPECT_EQ(copy.m_strMethodText, L"other");  // the base part is taken
    EXPECT_EQ(copy.m_nDOutCfg, 7);               // the Pemra part is not
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.reports()[0].source, CPemra_FRCMethod::kSource);
    EXPECT_EQ(asserts.reports()[0].expression, L"dynamic_cast<const CPemra_FRCMethod *>(&a)");
    EXPECT_FALSE(copy.IsEqual(other));
    // The comparison is false and adds a report of its own to the one from the assignment.
    EXPECT_EQ(asserts.count(), 2u);
}

}  // namespace
