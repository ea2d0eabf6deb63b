/*
 * Resets, copies, compares, saves and loads one channel's part of a method. Each operation runs
 * the base class's version first and then handles the wavelength, absorbance and flags. Save and
 * Load share the two key names, so renaming a key makes earlier saved methods fail to load.
 */
#include "UlmarDAD_DetectorSpecificMethod.h"

#include "EqualWithin.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kUlmarDADSpecificSource = L"UlmarDAD_Detector\\CUlmarDAD_DetectorSpecificMethod";
constexpr LPCTSTR kUlmarDADSpecificCast = L"dynamic_cast<const CUlmarDAD_DetectorSpecificMethod *>(& a)";
constexpr LPCTSTR kUlmarDADWavelengthKey = L"Wavelength";
constexpr LPCTSTR kUlmarDADAbsorbanceKey = L"Absorbance";
}  // namespace

void CUlmarDAD_DetectorSpecificMethod::SetDefault() {
    CDetectorSpecificMethod::SetDefault();
    m_dWavelength = kDefaultWavelength;
    m_dAbsorbance = 0.0;
    m_ExtSign = kDefaultExtSign;
}

CSpecificMethod& CUlmarDAD_DetectorSpecificMethod::operator=(const CSpecificMethod& a) {
    CDetectorSpecificMethod::operator=(a);
    auto* other = dynamic_cast<const CUlmarDAD_DetectorSpecificMethod*>(&a);
    if (!other) {
        KvoAssertFailed(kUlmarDADSpecificSource, __LINE__, kUlmarDADSpecificCast);
        return *this;
    }
    m_dWavelength = other->m_dWavelength;
    m_dAbsorbance = other->m_dAbsorbance;
    m_ExtSign = other->m_ExtSign;
    return *this;
}

bool CUlmarDAD_DetectorSpecificMethod::operator==(const CSpecificMethod& a) const {
    if (!CDetectorSpecificMethod::operator==(a)) return false;
    auto* other = dynamic_cast<const CUlmarDAD_DetectorSpecificMethod*>(&a);
    if (!other) {
        KvoAssertFailed(kUlmarDADSpecificSource, __LINE__, kUlmarDADSpecificCast);
        return false;
    }
    // The last streamed absorbance counts too, so two methods with the same settings differ once
    // their traces stand apart. Wavelengths 254.0 and 254.1 differ, while values 5e-7 apart are
    // equal.
    return CompareModeFlags(m_ExtSign, other->m_ExtSign) &&
           IsEqualWithin(m_dWavelength, other->m_dWavelength, kTolerance) &&
           IsEqualWithin(m_dAbsorbance, other->m_dAbsorbance, kTolerance);
}

void CUlmarDAD_DetectorSpecificMethod::Save(CKeyNode* node) {
    if (!node) return;
    CDetectorSpecificMethod::Save(node);
    node->SetValue(kUlmarDADWavelengthKey, m_dWavelength, 0);
    node->SetValue(kUlmarDADAbsorbanceKey, m_dAbsorbance, 0);
}

bool CUlmarDAD_DetectorSpecificMethod::Load(CKeyNode* node) {
    if (!CDetectorSpecificMethod::Load(node)) return false;
    bool ok = node->GetValue(kUlmarDADWavelengthKey, &m_dWavelength);
    // The read stands left of && so that it runs even when the wavelength was missing.
    ok = node->GetValue(kUlmarDADAbsorbanceKey, &m_dAbsorbance) && ok;
    if (const CKeyNode* instrument = node->FindChild(L"m_Instrument")) {
        long stored = 0;
        // Only the low byte is kept: a stored 0x103 gives 0x03. Without the value the flags stay
        // as they were and the load fails.
        if (instrument->GetValue(L"m_ExtSign", &stored))
            m_ExtSign = static_cast<BYTE>(stored & 0xFF);
        else
            ok = false;
    } else {
        // Clears flags left from earlier use of this object; the missing node is no failure.
        m_ExtSign = kDefaultExtSign;
    }
    return ok;
}
