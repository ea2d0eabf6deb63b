/*
 * Compares two detector methods setting by setting and returns one formatted line for each that
 * differs. Each side is a pair of objects, common and specific, and the order of the tests is the
 * order of the lines. A value reaches its format either as a number, some with a unit, or as text
 * made beforehand, so a format in the string table must fit the argument types passed here. Two
 * equal methods give an empty vector.
 */
#include "UlmarDADMethodChanges.h"

#include "ModuleText.h"
#include "UlmarDADCommonDetectorMethod.h"
#include "UlmarDAD_DetectorMethodValues.h"
#include "UlmarDAD_DetectorSpecificMethod.h"
#include "ulmardad_audit_ids.h"

namespace {

// Format takes its arguments unchecked, so callers pass GetString() pointers, not CString objects;
// the temporaries behind them live until the whole call expression ends.
template <class... Args>
CString UlmarDADChangeLine(UINT format, Args... args) {
    CString line;
    line.Format(LoadModuleText(format, L""), args...);
    return line;
}

CString UlmarDADYesNo(long value) { return LoadModuleText(value ? IDS_ULMARDAD_AUDIT_YES : IDS_ULMARDAD_AUDIT_NO, L""); }

}  // namespace

std::vector<CString> UlmarDADMethodChangeLines(const UlmarDADMethodSide& before, const UlmarDADMethodSide& after) {
    const CUlmarDADCommonDetectorMethod& a = before.common;
    const CUlmarDADCommonDetectorMethod& b = after.common;
    std::vector<CString> lines;
    // Doubles are compared exactly, so even an edit too small for the printed digits to show gives
    // a line.
    if (before.specific.m_dRange != after.specific.m_dRange)
        lines.push_back(
            UlmarDADChangeLine(IDS_ULMARDAD_AUDIT_RANGE, before.specific.m_dRange, after.specific.m_dRange, L"mAU"));
    if (a.m_dRate != b.m_dRate) lines.push_back(UlmarDADChangeLine(IDS_ULMARDAD_AUDIT_RATE, a.m_dRate, b.m_dRate, L"Hz"));
    if (a.m_nTimeConstant != b.m_nTimeConstant)
        lines.push_back(UlmarDADChangeLine(IDS_ULMARDAD_AUDIT_TIME_CONSTANT,
                                           UlmarDADTimeConstantText(a.m_nTimeConstant).GetString(),
                                           UlmarDADTimeConstantText(b.m_nTimeConstant).GetString()));
    // The casts fix the variadic arguments as int, whatever integer type the field has.
    if (a.m_nHalfWidth != b.m_nHalfWidth)
        lines.push_back(UlmarDADChangeLine(IDS_ULMARDAD_AUDIT_HALF_WIDTH, static_cast<int>(a.m_nHalfWidth),
                                           static_cast<int>(b.m_nHalfWidth)));
    if (before.specific.m_dWavelength != after.specific.m_dWavelength)
        lines.push_back(UlmarDADChangeLine(IDS_ULMARDAD_AUDIT_WAVELENGTH, before.specific.m_dWavelength,
                                           after.specific.m_dWavelength, L"nm"));
    if (a.m_nLampState != b.m_nLampState)
        lines.push_back(UlmarDADChangeLine(IDS_ULMARDAD_AUDIT_LAMP, UlmarDADLampStateText(a.m_nLampState).GetString(),
                                           UlmarDADLampStateText(b.m_nLampState).GetString()));
    // Compared as yes or no: 1 against 2 is no change, because both would print the same word.
    if ((a.m_nAutozero != 0) != (b.m_nAutozero != 0))
        lines.push_back(UlmarDADChangeLine(IDS_ULMARDAD_AUDIT_AUTOZERO, UlmarDADYesNo(a.m_nAutozero).GetString(),
                                           UlmarDADYesNo(b.m_nAutozero).GetString()));
    if (a.m_nDFunction != b.m_nDFunction)
        lines.push_back(UlmarDADChangeLine(IDS_ULMARDAD_AUDIT_D_FUNCTION,
                                           UlmarDADDFunctionText(a.m_nDFunction).GetString(),
                                           UlmarDADDFunctionText(b.m_nDFunction).GetString()));
    if (a.m_dDThreshold != b.m_dDThreshold)
        lines.push_back(UlmarDADChangeLine(IDS_ULMARDAD_AUDIT_D_THRESHOLD, a.m_dDThreshold, b.m_dDThreshold, L"mAU"));
    return lines;
}
