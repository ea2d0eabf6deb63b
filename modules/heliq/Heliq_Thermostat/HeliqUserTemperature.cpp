/*
 * Converts between degrees Celsius and the unit code the object holds, with no other state. Points
 * go straight through ConvertTemperature; differences are built from two point conversions, so a
 * scale's offset cancels out. The rounding methods sit on top of these: towards the page with the
 * unit's decimals, back to degrees Celsius with two.
 */
#include "HeliqUserTemperature.h"

#include "DataClass.h"
#include "Units.h"

namespace {

// The instrument's temperatures and tolerances are hundredths of a degree.
constexpr int kSentPlaces = 2;

}  // namespace

CHeliqUserTemperature CHeliqUserTemperature::Of(const CSubDeviceRWConfig* config) {
    return CHeliqUserTemperature(config ? config->m_Units.GetTemperatureUnit() : static_cast<long>(CTemperature::tu_C));
}

CString CHeliqUserTemperature::GetText() const { return TemperatureUnitText(m_nUnit); }

int CHeliqUserTemperature::GetDecimals() const {
    return m_nUnit == CTemperature::tu_F || m_nUnit == CTemperature::tu_K ? 2 : 1;
}

double CHeliqUserTemperature::ToUser(double celsius) const {
    return ConvertTemperature(celsius, CTemperature::tu_C, m_nUnit);
}

double CHeliqUserTemperature::DifferenceToUser(double celsius) const { return ToUser(celsius) - ToUser(0.0); }

double CHeliqUserTemperature::FromUser(double value) const {
    return ConvertTemperature(value, m_nUnit, CTemperature::tu_C);
}

double CHeliqUserTemperature::DifferenceFromUser(double value) const { return FromUser(ToUser(0.0) + value); }

double CHeliqUserTemperature::Shown(double celsius) const { return KvoRoundValue(ToUser(celsius), GetDecimals()); }

double CHeliqUserTemperature::ShownDifference(double celsius) const {
    return KvoRoundValue(DifferenceToUser(celsius), GetDecimals());
}

double CHeliqUserTemperature::Taken(double value) const { return KvoRoundValue(FromUser(value), kSentPlaces); }

double CHeliqUserTemperature::TakenDifference(double value) const {
    return KvoRoundValue(DifferenceFromUser(value), kSentPlaces);
}
