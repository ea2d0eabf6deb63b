// The small pieces the subdevices' method checks share: each failed check
// appends its message (module string table) to the method errors and turns
// the result to 0, and every check runs, so the user sees all problems of a
// method at once.
#pragma once

#include "SDKFunctions.h"
#include "Units.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CMethodCheck {
public:
    explicit CMethodCheck(CString& methodErrors) : m_Errors(methodErrors) {}

    long GetResult() const { return m_nResult; }

    // Appends message `id` with the arguments and marks the method bad.
    template <class... A>
    void Fail(UINT id, const A&... args) {
        KvoAppendResourceMessage(m_Errors, L"\n", id, args...);
        m_nResult = 0;
    }
    // A bound check of an instrument value (inclusive, unsigned): message
    // `id` with (letter, value, lower, upper).
    void CheckBounds(UINT id, TCHAR letter, DWORD value, DWORD lower, DWORD upper) {
        if (value < lower || value > upper) Fail(id, letter, value, lower, upper);
    }

    // The same without a channel letter: message `id` with (value, lower,
    // upper).
    void CheckBounds(UINT id, DWORD value, DWORD lower, DWORD upper) {
        if (value < lower || value > upper) Fail(id, value, lower, upper);
    }

    // Values converted from the method's integer units compare with a small
    // tolerance, so that a limit reached exactly is not rejected by rounding.
    static bool IsOutOfRangeDbl(double value, double lower, double upper) {
        return value < lower - 1e-6 || value > upper + 1e-6;
    }

private:
    CString& m_Errors;
    long m_nResult = 1;
};

// Flows and pressures as a check message shows them: converted from ml/min
// and MPa into the user's units of a subdevice's record, with the units'
// texts (the base units without a record).
class CMethodCheckUnits {
public:
    explicit CMethodCheckUnits(const CUserUnits* units) : m_pUnits(units) {
        KvoUserUnitText(m_strFlow, units, KVO_QUANTITY_FLOW);
        KvoUserUnitText(m_strPressure, units, KVO_QUANTITY_PRESSURE);
    }
    double Flow(double mlPerMinute) const { return KvoConvertToUserUnit(mlPerMinute, KVO_QUANTITY_FLOW, m_pUnits); }
    double Pressure(double mpa) const { return KvoConvertToUserUnit(mpa, KVO_QUANTITY_PRESSURE, m_pUnits); }
    LPCTSTR FlowText() const { return m_strFlow; }
    LPCTSTR PressureText() const { return m_strPressure; }

private:
    const CUserUnits* m_pUnits;
    CString m_strFlow, m_strPressure;
};
