/*
 * Writes a capability record to a key node and reads it back, driven by tables that pair each key
 * with a pointer to the member it belongs to. Save and Load walk the same tables in the same
 * order, so a new option of a listed type needs one table row next to its field. The critical
 * error level is handled on its own after the tables. Load reports whether the record was complete
 * but still keeps whatever it could read.
 */
#include "TavraCapabilities.h"

namespace {
// One table drives save and load, so the two can never disagree on a key.
struct NumberField {
    LPCTSTR key;
    DWORD CTavraCapabilities::*field;
};
struct FlagField {
    LPCTSTR key;
    bool CTavraCapabilities::*field;
};

constexpr NumberField kLimits[] = {
    {L"WLmin_sam_c", &CTavraCapabilities::WLmin_sam_c}, {L"WLmax_sam_c", &CTavraCapabilities::WLmax_sam_c},
    {L"WLmin_ref_c", &CTavraCapabilities::WLmin_ref_c}, {L"WLmax_ref_c", &CTavraCapabilities::WLmax_ref_c},
    {L"BWmin_c", &CTavraCapabilities::BWmin_c},         {L"BWmax_sam_c", &CTavraCapabilities::BWmax_sam_c},
    {L"BWmax_ref_c", &CTavraCapabilities::BWmax_ref_c}, {L"WLmin_sam", &CTavraCapabilities::WLmin_sam},
    {L"WLmax_sam", &CTavraCapabilities::WLmax_sam},     {L"WLmin_ref", &CTavraCapabilities::WLmin_ref},
    {L"WLmax_ref", &CTavraCapabilities::WLmax_ref},     {L"BWmin", &CTavraCapabilities::BWmin},
    {L"BWmax_sam", &CTavraCapabilities::BWmax_sam},     {L"BWmax_ref", &CTavraCapabilities::BWmax_ref},
    {L"PXmin", &CTavraCapabilities::PXmin},             {L"PXmax", &CTavraCapabilities::PXmax},
};
constexpr FlagField kFlags[] = {
    {L"IsSecLamp", &CTavraCapabilities::IsSecLamp},
    {L"IsLeakSensor", &CTavraCapabilities::IsLeakSensor},
    {L"IsCellTempReg", &CTavraCapabilities::IsCellTempReg},
    {L"IsAmbientTempReg", &CTavraCapabilities::IsAmbientTempReg},
    {L"IsCommModule", &CTavraCapabilities::IsCommModule},
};
constexpr NumberField kVariants[] = {
    {L"Display", &CTavraCapabilities::Display},
    {L"Grating", &CTavraCapabilities::Grating},
    {L"SigProcess", &CTavraCapabilities::SigProcess},
    {L"TimeConstRange", &CTavraCapabilities::TimeConstRange},
    {L"SampleRateRange", &CTavraCapabilities::SampleRateRange},
};
constexpr LPCTSTR kCritErrorLevel = L"CritErrorLevel";
}  // namespace

void CTavraCapabilities::Save(CKeyNode* node) const {
    if (!node) return;
    for (const auto& f : kLimits) node->SetValue(f.key, this->*f.field, 0);
    // A flag goes out as a long, 1 or 0, so the stored form does not depend on how a bool is
    // represented.
    for (const auto& f : kFlags) node->SetValue(f.key, static_cast<long>(this->*f.field ? 1 : 0), 0);
    for (const auto& f : kVariants) node->SetValue(f.key, this->*f.field, 0);
    // This field is a LONG, so a DWORD member pointer cannot address it and it has no row in the
    // number tables.
    node->SetValue(kCritErrorLevel, CritErrorLevel, 0);
}

bool CTavraCapabilities::Load(CKeyNode* node) {
    if (!node) return false;
    bool ok = true;
    // The read stands left of && so that it runs even after an earlier key failed; with ok first,
    // one missing key would skip every later one.
    for (const auto& f : kLimits) ok = node->GetValue(f.key, this->*f.field) && ok;
    for (const auto& f : kFlags) ok = node->GetValue(f.key, &(this->*f.field)) && ok;
    for (const auto& f : kVariants) ok = node->GetValue(f.key, this->*f.field) && ok;
    ok = node->GetValue(kCritErrorLevel, CritErrorLevel) && ok;
    return ok;
}
