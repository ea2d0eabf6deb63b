#include "Heliq_ThermostatMethodCheck.h"

#include "HeliqUserTemperature.h"
#include "Heliq_ThermostatMethod.h"
#include "MyNumEdit.h"
#include "heliq_method_ids.h"

namespace {

// A value that converts to almost nothing is told as 0, not as -1.4e-14.
double HeliqCheckShown(double value) { return IsEqualDbl(value, 0.0) ? 0.0 : value; }

void HeliqCheckRange(CMethodCheck& check, UINT id, double value, double lower, double upper, const CString& unit) {
    value = HeliqCheckShown(value);
    if (IsOutOfRangeDbl(value, lower, upper)) check.Fail(id, value, unit.GetString(), lower, upper, unit.GetString());
}

}  // namespace

void HeliqCheckThermostatMethod(const CHeliq_ThermostatMethod& method, const HeliqMethodLimits& limits,
                                long userUnit, CMethodCheck& check) {
    const CHeliqUserTemperature user(userUnit);
    const CString unit = user.GetText();
    HeliqCheckRange(check, IDS_HELIQ_CHECK_TEMPERATURE, user.ToUser(method.m_dTemperature), user.ToUser(limits.minTemp),
                    user.ToUser(limits.maxTemp), unit);
    HeliqCheckRange(check, IDS_HELIQ_CHECK_TOLERANCE, user.DifferenceToUser(method.m_dTempTolerance),
                    user.DifferenceToUser(kHeliqMinTolerance), user.DifferenceToUser(kHeliqMaxTolerance), unit);
}
