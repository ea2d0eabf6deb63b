/*
 * Tests a method's set temperature and tolerance against their ranges, with the numbers in the
 * user's unit, and gathers failures in a CMethodCheck built on the caller's text.
 * HeliqCheckThermostatMethodOf collects what the test needs and answers 0 at the first piece that
 * is missing, before the check object exists; otherwise the check's own result is the answer.
 */
#include "Heliq_ThermostatMethodCheck.h"

#include "DataClass.h"
#include "HeliqUserTemperature.h"
#include "Heliq_ThermostatMethod.h"
#include "MyNumEdit.h"
#include "heliq_method_ids.h"
#include "kvobase.h"

namespace {

constexpr LPCTSTR kHeliqCheckSource = L"Heliq_Thermostat\\Heliq_ThermostatMethodCheck";

// A value that converts to almost nothing is told as 0, not as -1.4e-14.
double HeliqCheckShown(double value) { return IsEqualDbl(value, 0.0) ? 0.0 : value; }

void HeliqCheckRange(CMethodCheck& check, UINT id, double value, double lower, double upper, const CString& unit) {
    // Flattened before the test, so the number judged is also the number told in the message.
    value = HeliqCheckShown(value);
    if (IsOutOfRangeDbl(value, lower, upper)) check.Fail(id, value, unit.GetString(), lower, upper, unit.GetString());
}

}  // namespace

void HeliqCheckThermostatMethod(const CHeliq_ThermostatMethod& method, const HeliqMethodLimits& limits,
                                long userUnit, CMethodCheck& check) {
    const CHeliqUserTemperature user(userUnit);
    const CString unit = user.GetText();
    // Value and limits take the same conversion, so a value equal to a limit meets the same number
    // afterwards: 30 degrees C against 30 becomes 86 against 86 in degrees F.
    HeliqCheckRange(check, IDS_HELIQ_CHECK_TEMPERATURE, user.ToUser(method.m_dTemperature), user.ToUser(limits.minTemp),
                    user.ToUser(limits.maxTemp), unit);
    HeliqCheckRange(check, IDS_HELIQ_CHECK_TOLERANCE, user.DifferenceToUser(method.m_dTempTolerance),
                    user.DifferenceToUser(kHeliqMinTolerance), user.DifferenceToUser(kHeliqMaxTolerance), unit);
}

long HeliqCheckThermostatMethodOf(const CMethod* method, const CSubDeviceRWConfig* userConfig,
                                  const CROConfig* roConfig, CString& errors) {
    auto* heliq = dynamic_cast<const CHeliq_ThermostatMethod*>(method);
    if (!heliq) {
        KvoAssertFailed(kHeliqCheckSource, __LINE__, L"p");
        return 0;
    }
    if (!userConfig) {
        KvoAssertFailed(kHeliqCheckSource, __LINE__, L"pSC");
        return 0;
    }
    HeliqMethodLimits limits;
    if (!GetHeliqMethodLimits(roConfig, limits)) {
        KvoAssertFailed(kHeliqCheckSource, __LINE__, L"pRO");
        return 0;
    }
    CMethodCheck check(errors);
    HeliqCheckThermostatMethod(*heliq, limits, userConfig->m_Units.GetTemperatureUnit(), check);
    return check.GetResult();
}
