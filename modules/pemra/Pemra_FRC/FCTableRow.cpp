/*
 * Stores a fraction row in a configuration node, loads it and compares two rows. Tables pair each
 * numeric field except Filter with its key through a member pointer, and Save, Load and the
 * comparison walk the same tables. A numeric field added to a table is therefore covered by all
 * three, while Name and Filter are handled by hand in each.
 */
#include "FCTableRow.h"

#include "ConfigKeys.h"

namespace {
struct RealKey {
    LPCTSTR key;
    double FCTableRow::*field;
};
struct IntKey {
    LPCTSTR key;
    int FCTableRow::*field;
};

// In field order; Name comes first, Index and Condition between the
// volume and the levels, Filter last.
constexpr RealKey kTimes[] = {
    {L"StartTime", &FCTableRow::StartTime},
    {L"StopTime", &FCTableRow::StopTime},
    {L"FracVolume", &FCTableRow::FracVolume},
};
constexpr IntKey kSignal[] = {{L"Index", &FCTableRow::Index}, {L"Condition", &FCTableRow::Condition}};
constexpr RealKey kThresholds[] = {
    {L"StartLevel", &FCTableRow::StartLevel},
    {L"StopLevel", &FCTableRow::StopLevel},
    {L"StartSlope", &FCTableRow::StartSlope},
    {L"StopSlope", &FCTableRow::StopSlope},
};
constexpr LPCTSTR kName = L"Name";
constexpr LPCTSTR kFilter = L"Filter";
}  // namespace

void FCTableRow::Save(CKeyNode* node) const {
    if (!node) return;
    node->SetValue(kName, Name);
    for (const auto& k : kTimes) node->SetValue(k.key, this->*k.field);
    // Integers are passed to the node as long, Filter below as well.
    for (const auto& k : kSignal) node->SetValue(k.key, static_cast<long>(this->*k.field));
    for (const auto& k : kThresholds) node->SetValue(k.key, this->*k.field);
    node->SetValue(kFilter, static_cast<long>(Filter));
}

bool FCTableRow::Load(const CKeyNode* node) {
    if (!node) return false;
    bool ok = node->GetValue(kName, Name);
    // The read stands left of && so that it runs even after an earlier miss; with `ok` first, one
    // missing key would skip all later fields.
    for (const auto& k : kTimes) ok = node->GetValue(k.key, this->*k.field) && ok;
    for (const auto& k : kSignal) ok = node->GetValue(k.key, this->*k.field) && ok;
    for (const auto& k : kThresholds) ok = node->GetValue(k.key, this->*k.field) && ok;
    ok = node->GetValue(kFilter, Filter) && ok;
    // A filter below the minimum is raised to it without turning the result false.
    if (Filter < kMinFilter) Filter = kMinFilter;
    return ok;
}

// Numbers are compared exactly, without tolerance, so 1.0 and 1.0000001 make different rows.
bool FCTableRow::operator==(const FCTableRow& other) const {
    if (!ConfigTextsEqual(Name, other.Name)) return false;
    for (const auto& k : kTimes)
        if (this->*k.field != other.*k.field) return false;
    for (const auto& k : kSignal)
        if (this->*k.field != other.*k.field) return false;
    for (const auto& k : kThresholds)
        if (this->*k.field != other.*k.field) return false;
    return Filter == other.Filter;
}
