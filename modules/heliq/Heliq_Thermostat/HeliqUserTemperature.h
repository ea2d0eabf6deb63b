// CHeliqUserTemperature: the one place where the thermostat's temperatures
// meet the user's temperature unit. Methods and the instrument hold degrees
// Celsius; the method check, the pages, the change audit and the print show
// them in the unit of the subdevice's user configuration and take the
// pages' values back. A set temperature converts as a point on the scale,
// the equilibration tolerance as a difference (1 K is 1.8 degrees F, not
// -457.87), so both are offered here and nowhere else.
//
// A small value object made where it is needed from the unit code; pure, any
// thread.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CSubDeviceRWConfig;

class CHeliqUserTemperature {
public:
    // A unit code the runtime does not know is shown as degrees Celsius, as
    // the runtime converts it.
    explicit CHeliqUserTemperature(long userUnit) : m_nUnit(userUnit) {}
    // The user's temperature unit of the subdevice's configuration; degrees
    // Celsius without one.
    static CHeliqUserTemperature Of(const CSubDeviceRWConfig* config);

    long GetUnit() const { return m_nUnit; }
    // "\u00b0C", "\u00b0F", "K".
    CString GetText() const;
    // Decimals of the pages' fields: two for degrees Fahrenheit and kelvin
    // (codes 1 and 3), whose readings are finer or offset, one otherwise.
    int GetDecimals() const;

    double ToUser(double celsius) const;
    double DifferenceToUser(double celsius) const;
    double FromUser(double value) const;
    double DifferenceFromUser(double value) const;

    // The value as a page shows it: in the user's unit, rounded to the
    // page's decimals. A page stores what it shows, taken back with Taken
    // or TakenDifference.
    double Shown(double celsius) const;
    double ShownDifference(double celsius) const;
    // A page's number taken back into degrees Celsius, rounded to the
    // hundredths the instrument is sent: the send cuts what is finer, and
    // 42.8 degrees F, a hair under 6 degrees C by arithmetic, would go out
    // as 5.99.
    double Taken(double value) const;
    double TakenDifference(double value) const;

private:
    long m_nUnit;
};
