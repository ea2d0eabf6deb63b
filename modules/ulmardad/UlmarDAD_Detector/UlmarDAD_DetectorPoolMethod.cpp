/*
 * Translates between the method's two stored parts and one flat field structure: the getter hands
 * out a copy and the setter overwrites each field from one, so a caller changing a single value
 * starts from a fresh copy.
 */
#include "UlmarDAD_DetectorPoolMethod.h"

ULMARDAD_METHOD_FIELDS CUlmarDAD_DetectorPoolMethod::GetUlmarDADFields() const {
    CSingleLock lock(&m_Lock, TRUE);
    const CUlmarDADCommonDetectorMethod& c = Common();
    ULMARDAD_METHOD_FIELDS f;
    f.Rate = c.m_dRate;
    f.TimeConstant = static_cast<LONG>(c.m_nTimeConstant);
    f.HalfWidth = static_cast<LONG>(c.m_nHalfWidth);
    f.LampState = static_cast<LONG>(c.m_nLampState);
    f.Autozero = c.m_nAutozero != 0;
    f.DFunction = static_cast<LONG>(c.m_nDFunction);
    f.DThreshold = c.m_dDThreshold;
    f.Wavelength = m_Specific.m_dWavelength;
    f.Absorbance = m_Specific.m_dAbsorbance;
    return f;
}

void CUlmarDAD_DetectorPoolMethod::SetUlmarDADFields(const ULMARDAD_METHOD_FIELDS& f) {
    CSingleLock lock(&m_Lock, TRUE);
    CUlmarDADCommonDetectorMethod& c = Common();
    c.m_dRate = f.Rate;
    c.m_nTimeConstant = f.TimeConstant;
    c.m_nHalfWidth = f.HalfWidth;
    c.m_nLampState = f.LampState;
    // Stored as exactly 1 or 0, while the getter takes any nonzero number as true.
    c.m_nAutozero = f.Autozero ? 1 : 0;
    c.m_nDFunction = f.DFunction;
    c.m_dDThreshold = f.DThreshold;
    m_Specific.m_dWavelength = f.Wavelength;
    m_Specific.m_dAbsorbance = f.Absorbance;
}

// Sets this one value in place; a read and write back of the structure could undo another thread's
// change made in between.
void CUlmarDAD_DetectorPoolMethod::SetAbsorbance(double absorbance) {
    CSingleLock lock(&m_Lock, TRUE);
    m_Specific.m_dAbsorbance = absorbance;
}
