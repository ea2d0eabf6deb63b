/*
 * Keeps one fraction method in memory and moves it to and from a configuration node. The plain
 * settings are handled by loops over a single field table, so defaults, loading, saving, copying
 * and comparing cannot drift apart; the signal names and the fraction rows have their own helpers.
 * Each operation runs the base class's part first, and a base load, save or comparison that fails
 * ends it there. Loading carries on past missing entries and gathers them into one result.
 */
#include "Pemra_FRCMethod.h"

#include <algorithm>

#include "ConfigKeys.h"
#include "EqualWithin.h"
#include "PemraRacks.h"
#include "kvobase.h"

namespace {
// One table drives defaults, save, load, copy and comparison, in the order
// of the keys in the method's node. Each field is an int or a double.
struct Field {
    // One of the two member pointers is set and the other is null. The loops test the integer one
    // and otherwise use the real one unchecked, so a row with neither would crash.
    LPCTSTR key;
    int CPemra_FRCMethod::*integer;
    double CPemra_FRCMethod::*real;
    double defaultValue;
};

using M = CPemra_FRCMethod;
// Load recognises this key by comparing pointers, not text, so the table row must use this
// constant and not a second literal with the same words.
constexpr LPCTSTR kAfterLast = L"DB_AfterLast";
// A new setting needs one row here to be defaulted, stored, copied and compared. Defaults are held
// as doubles and cut to int for integer fields.
const Field kFields[] = {
    {L"DB_RackAIndex", &M::m_nRackAIndex, nullptr, PEMRA_RACK_RK8},
    {L"DB_RackBIndex", &M::m_nRackBIndex, nullptr, PEMRA_RACK_RK8},
    {L"DB_FlowRate", nullptr, &M::m_dFlowRate, 100.0},
    {L"DB_DeadVolume", nullptr, &M::m_dDeadVolume, 0.0},
    {L"DB_Brightness", &M::m_nBrightness, nullptr, 3},
    {L"DB_BeepMask", &M::m_nBeepMask, nullptr, 15},
    {L"DB_LeakMode", &M::m_nLeakMode, nullptr, 1},
    {L"DB_KeyLock", &M::m_nKeyLock, nullptr, 0},
    {L"DB_AutoNext", &M::m_nAutoNext, nullptr, 1},
    {L"DB_SpeedRate", &M::m_nSpeedRate, nullptr, 1},
    {L"DB_AInCfg", &M::m_nAInCfg, nullptr, 0},
    {L"DB_DIn1Cfg", &M::m_nDIn1Cfg, nullptr, 0},
    {L"DB_DIn2Cfg", &M::m_nDIn2Cfg, nullptr, 0},
    {L"DB_DOutCfg", &M::m_nDOutCfg, nullptr, 1},
    {L"DB_StartTube", &M::m_nStartTube, nullptr, 1},
    {L"DB_LastTube", &M::m_nLastTube, nullptr, 96},  // every tube of two RK8 racks
    {L"DB_ResetAt", &M::m_nResetAt, nullptr, 0},
    {kAfterLast, &M::m_nAfterLast, nullptr, 0},
    {L"DB_ExtFlowIdx", &M::m_nExtFlowIdx, nullptr, 0},
};

constexpr LPCTSTR kDriverVer = L"DB_DriverVer";
// The signal names: a child node with their count and one text per position.
constexpr LPCTSTR kSignalNames = L"DB_ExtSignalDataArr";
constexpr LPCTSTR kSignalCount = L"Count";
constexpr LPCTSTR kTable = L"DB_FCTable";
constexpr LPCTSTR kTableCount = L"DB_FCTableCnt";
constexpr LPCTSTR kTableRow = L"DB_FCTableRow";

// Rows count from zero, so the first is "DB_FCTableRow 0"; loading and saving both build the name
// here and so agree.
CString RowNodeName(int i) {
    CString name;
    name.Format(L"%s %i", kTableRow, i);
    return name;
}

// A stored count comes from a file: it cannot promise more entries than the
// node has children, and a negative one promises none. False when it was
// out of range; `count` is then kept within it.
bool BoundStoredCount(const CKeyNode* node, int& count) {
    // With 4 children, a stored count of 500 becomes 4 and -1 becomes 0, both answering false.
    // This keeps a damaged count from sizing a huge vector.
    const int limit = node->GetChildCount();
    if (count >= 0 && count <= limit) return true;
    count = std::clamp(count, 0, limit);
    return false;
}

// Without the list or its count the names stay as they were. Otherwise every position is tried,
// since the read stands left of the &&, and one missing name only turns the result false.
bool LoadSignalNames(CKeyNode* node, std::vector<CString>& names) {
    const CKeyNode* list = node->FindChild(kSignalNames);
    if (!list) return false;
    int count = 0;
    if (!list->GetValue(kSignalCount, count)) return false;
    bool ok = BoundStoredCount(list, count);
    names.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) ok = list->GetValue(NumberedConfigKey(L"%i", i), names[i]) && ok;
    return ok;
}

void SaveSignalNames(CKeyNode* node, const std::vector<CString>& names) {
    CKeyNode* list = node->AddChild(kSignalNames);
    // Emptying the node first matters when the list got shorter: going from 5 names to 3 would
    // otherwise leave entries 3 and 4 behind.
    list->RemoveAll();
    list->SetValue(kSignalCount, static_cast<long>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i)
        list->SetValue(NumberedConfigKey(L"%i", static_cast<int>(i)), names[i]);
}
}  // namespace

// The numeric members have no initialisers of their own, so this call is what gives them their
// first values.
CPemra_FRCMethod::CPemra_FRCMethod() { SetDefault(); }

void CPemra_FRCMethod::SetDefault() {
    CFRCMethod::SetDefault();
    for (const auto& f : kFields) {
        if (f.integer)
            this->*f.integer = static_cast<int>(f.defaultValue);
        else
            this->*f.real = f.defaultValue;
    }
    m_ExtSignalDataArr.clear();
    m_FCTable.clear();
}

bool CPemra_FRCMethod::Load(CKeyNode* node) {
    if (!CFRCMethod::Load(node)) return false;
    long driverVersion = 0;
    // When the key is missing the version stays 0, which counts as older than every known version.
    node->GetValue(kDriverVer, driverVersion);  // methods of old drivers have none
    bool ok = true;
    for (const auto& f : kFields) {
        const bool found = f.integer ? node->GetValue(f.key, this->*f.integer) : node->GetValue(f.key, this->*f.real);
        // A method of version 101 may lack the "DB_AfterLast" key and still load fully; from 102
        // on its absence makes the result false. The loop goes on either way, so later fields are
        // still read.
        if (!found && (f.key != kAfterLast || driverVersion >= kAfterLastVersion)) ok = false;
    }
    // The call stands before "&& ok" so that it runs even after a field was missing; the table
    // load below is placed the same way.
    ok = LoadSignalNames(node, m_ExtSignalDataArr) && ok;
    return LoadTable(node) && ok;
}

bool CPemra_FRCMethod::Save(CKeyNode* node) {
    if (!CFRCMethod::Save(node)) return false;
    // The current version is written even for a method loaded from an older one, which fits
    // because the loop below also writes the newer key.
    node->SetValue(kDriverVer, kDriverVersion);
    for (const auto& f : kFields) {
        if (f.integer)
            node->SetValue(f.key, static_cast<long>(this->*f.integer));
        else
            node->SetValue(f.key, this->*f.real);
    }
    SaveSignalNames(node, m_ExtSignalDataArr);
    SaveTable(node);
    return true;
}

bool CPemra_FRCMethod::LoadTable(CKeyNode* node) {
    CKeyNode* table = node->FindChild(kTable);
    if (!table) return false;
    int count = 0;
    // A table without a count empties the rows, while a missing table node leaves them untouched.
    if (!table->GetValue(kTableCount, count)) {
        m_FCTable.clear();
        return false;
    }
    bool ok = BoundStoredCount(table, count);
    // Resizing keeps the rows already there, so an index without a node in the file holds its
    // earlier row, or a default one if the vector grew.
    m_FCTable.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const CKeyNode* row = table->FindChild(RowNodeName(i));
        ok = (row && m_FCTable[static_cast<std::size_t>(i)].Load(row)) && ok;
    }
    return ok;
}

void CPemra_FRCMethod::SaveTable(CKeyNode* node) const {
    CKeyNode* table = node->AddChild(kTable);
    table->SetValue(kTableCount, static_cast<long>(m_FCTable.size()));
    for (std::size_t i = 0; i < m_FCTable.size(); ++i)
        m_FCTable[i].Save(table->AddChild(RowNodeName(static_cast<int>(i))));
}

void CPemra_FRCMethod::CopyFields(const CPemra_FRCMethod& other) {
    for (const auto& f : kFields) {
        if (f.integer)
            this->*f.integer = other.*f.integer;
        else
            this->*f.real = other.*f.real;
    }
    m_ExtSignalDataArr = other.m_ExtSignalDataArr;
    m_FCTable = other.m_FCTable;
}

CDataClass& CPemra_FRCMethod::operator=(const CDataClass& other) {
    if (&other == this) return *this;
    // The base part is copied before the type is known: given a different kind of method, the base
    // fields change while this class's own fields stay.
    CFRCMethod::operator=(other);
    const auto* method = dynamic_cast<const CPemra_FRCMethod*>(&other);
    if (!method) {
        KvoAssertFailed(kSource, __LINE__, L"dynamic_cast<const CPemra_FRCMethod *>(&a)");
        return *this;
    }
    CopyFields(*method);
    return *this;
}

bool CPemra_FRCMethod::operator==(const CDataClass& other) const {
    if (!CFRCMethod::operator==(other)) return false;
    const auto* method = dynamic_cast<const CPemra_FRCMethod*>(&other);
    if (!method) {
        KvoAssertFailed(kSource, __LINE__, L"dynamic_cast<const CPemra_FRCMethod *>(&a)");
        return false;
    }
    // Flow and dead volume pass through the pages' number fields and unit
    // conversions: rounding there must not make two methods differ.
    constexpr double kTolerance = 1e-6;
    // Integers must match exactly. Two flows of 100.0 and 100.0000005 count as equal, 100.0 and
    // 100.00001 do not.
    for (const auto& f : kFields) {
        if (f.integer ? this->*f.integer != method->*f.integer
                      : !IsEqualWithin(this->*f.real, method->*f.real, kTolerance))
            return false;
    }
    if (m_ExtSignalDataArr.size() != method->m_ExtSignalDataArr.size()) return false;
    // Names are compared by position, so the same names in another order make the methods differ;
    // the table rows refer to signals by index.
    for (std::size_t i = 0; i < m_ExtSignalDataArr.size(); ++i)
        if (!ConfigTextsEqual(m_ExtSignalDataArr[i], method->m_ExtSignalDataArr[i])) return false;
    return m_FCTable == method->m_FCTable;
}
