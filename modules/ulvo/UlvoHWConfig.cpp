/*
 * Stores the detector's hardware record in a key node and reads it back. Three tables pair key
 * names with members of the record, and Save and Load walk the same tables, so a field added to a
 * table is handled in both directions. IsD2Lamp and IsWLamp have no row, and AssignStored likewise
 * leaves them as they are.
 */
#include "UlvoHWConfig.h"

namespace {
// One table per value kind drives save and load, in the order the record is
// stored.
struct RealField {
    LPCTSTR key;
    double CUlvoHWConfig::*field;
};
struct FlagField {
    LPCTSTR key;
    bool CUlvoHWConfig::*field;
};
struct CodeField {
    LPCTSTR key;
    LONG CUlvoHWConfig::*field;
};

constexpr RealField kRanges[] = {
    {L"MinWL", &CUlvoHWConfig::MinWL},
    {L"MaxWL", &CUlvoHWConfig::MaxWL},
};
constexpr FlagField kFlags[] = {
    {L"IsLeakSensor", &CUlvoHWConfig::IsLeakSensor},       {L"IsOptFilterGray", &CUlvoHWConfig::IsOptFilterGray},
    {L"IsOptFilterWhite", &CUlvoHWConfig::IsOptFilterWhite}, {L"IsOptFilterYellow", &CUlvoHWConfig::IsOptFilterYellow},
    {L"IsXPORT", &CUlvoHWConfig::IsXPORT},                 {L"IsCellTempReg", &CUlvoHWConfig::IsCellTempReg},
};
constexpr CodeField kCodes[] = {
    {L"Display", &CUlvoHWConfig::Display},
    {L"MotorF", &CUlvoHWConfig::MotorF},
    {L"MotorW", &CUlvoHWConfig::MotorW},
    {L"Grating", &CUlvoHWConfig::Grating},
    {L"SigProcess", &CUlvoHWConfig::SigProcess},
    {L"TimeConstRange", &CUlvoHWConfig::TimeConstRange},
    {L"SampleRateRange", &CUlvoHWConfig::SampleRateRange},
    {L"CritErrorLevel", &CUlvoHWConfig::CritErrorLevel},
};
}  // namespace

void CUlvoHWConfig::SetDefault() {
    MinWL = 190.0;
    MaxWL = 800.0;
    IsD2Lamp = true;
    IsWLamp = true;
    CritErrorLevel = 32;
}

void CUlvoHWConfig::Save(CKeyNode* node) const {
    if (!node) return;
    for (const auto& f : kRanges) node->SetValue(f.key, this->*f.field, 0);
    // A flag is stored as a long, 1 or 0.
    for (const auto& f : kFlags) node->SetValue(f.key, static_cast<long>(this->*f.field ? 1 : 0), 0);
    for (const auto& f : kCodes) node->SetValue(f.key, this->*f.field, 0);
}

bool CUlvoHWConfig::Load(CKeyNode* node) {
    if (!node) return false;
    bool ok = true;
    // GetValue stands left of && so that it runs even after ok has turned false: with MinWL
    // missing, MaxWL and the later keys are still read, and the result stays false.
    for (const auto& f : kRanges) ok = node->GetValue(f.key, this->*f.field) && ok;
    for (const auto& f : kFlags) ok = node->GetValue(f.key, &(this->*f.field)) && ok;
    for (const auto& f : kCodes) ok = node->GetValue(f.key, this->*f.field) && ok;
    return ok;
}

void CUlvoHWConfig::AssignStored(const CUlvoHWConfig& other) {
    // Both lamp flags are saved first because the whole-record assignment overwrites them; a
    // record with IsWLamp false keeps it even when the other says true.
    const bool d2 = IsD2Lamp, w = IsWLamp;
    *this = other;
    IsD2Lamp = d2;
    IsWLamp = w;
}
