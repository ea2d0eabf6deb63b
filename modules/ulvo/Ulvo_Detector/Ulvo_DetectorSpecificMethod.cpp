/*
 * Resets, copies, compares, saves and loads the detector's own part of a method. Each operation
 * runs the base class's version first and then handles the wavelength and, except when saving, the
 * flags byte. Copying and comparing accept any kind of method part, so both cast to this class and
 * report a mismatch. The wavelength is written and read under one key, while the flags are only
 * read.
 */
#include "Ulvo_DetectorSpecificMethod.h"

#include "EqualWithin.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"Ulvo_Detector\\CUlvo_DetectorMethod";
constexpr LPCTSTR kCast = L"dynamic_cast<const CUlvo_DetectorSpecificMethod *>(& a)";
constexpr LPCTSTR kWavelengthKey = L"Wavelength";
// The lines the assertion reports name, the same in every build of the module.
constexpr int kAssignLine = 47, kCompareLine = 63;
}  // namespace

void CUlvo_DetectorSpecificMethod::SetDefault() {
    CDetectorSpecificMethod::SetDefault();
    m_dWavelength = kDefaultWavelength;
    m_nFlags = kDefaultFlags;
}

CSpecificMethod& CUlvo_DetectorSpecificMethod::operator=(const CSpecificMethod& a) {
    CDetectorSpecificMethod::operator=(a);
    auto* other = dynamic_cast<const CUlvo_DetectorSpecificMethod*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, kAssignLine, kCast);
        return *this;
    }
    m_dWavelength = other->m_dWavelength;
    m_nFlags = other->m_nFlags;
    return *this;
}

bool CUlvo_DetectorSpecificMethod::operator==(const CSpecificMethod& a) const {
    if (!CDetectorSpecificMethod::operator==(a)) return false;
    auto* other = dynamic_cast<const CUlvo_DetectorSpecificMethod*>(&a);
    if (!other) {
        KvoAssertFailed(kSource, kCompareLine, kCast);
        return false;
    }
    // Wavelengths of 254.0 and 254.0000005 differ by 5e-7, less than the tolerance, and count as
    // equal.
    return CompareModeFlags(m_nFlags, other->m_nFlags) &&
           IsEqualWithin(m_dWavelength, other->m_dWavelength, kTolerance);
}

void CUlvo_DetectorSpecificMethod::Save(CKeyNode* node) {
    if (!node) return;
    CDetectorSpecificMethod::Save(node);
    node->SetValue(kWavelengthKey, m_dWavelength, 0);
}

bool CUlvo_DetectorSpecificMethod::Load(CKeyNode* node) {
    if (!CDetectorSpecificMethod::Load(node)) return false;
    bool ok = node->GetValue(kWavelengthKey, &m_dWavelength);
    if (const CKeyNode* instrument = node->FindChild(L"m_Instrument")) {
        bool sign = false;
        // When the instrument data is there but holds no sign value, the flags keep what they were
        // and the load answers false.
        if (instrument->GetValue(L"m_ExtSign", &sign))
            m_nFlags = sign ? 1 : 0;
        else
            ok = false;
    } else {
        m_nFlags = kDefaultFlags;
    }
    return ok;
}
