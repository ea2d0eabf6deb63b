/*
 * Converts flow, pressure and temperature between base units (ml/min, MPa, °C) and the units a
 * user chose, and gives the unit texts. Each quantity has a table of factors and offsets; find
 * picks the row, and toUnit and toBase do the arithmetic for the public functions. The KvoConvert
 * functions for user units first pick the table by quantity and then take the code from
 * CUserUnits. Codes without a row fall back to the base unit instead of failing.
 */
#include "Units.h"

#include <span>

#include "DataClass.h"

namespace {

// user value = base value x factor + offset
struct Unit {
    long code;
    const wchar_t* text;
    double factor;
    double offset;
};

// One code serves as the base unit in all three tables, so in each it has to belong to the row
// with factor 1 and offset 0.
constexpr long kBaseUnit = 2;

// Texts stay within the ANSI code page (no superscripts), since reports and
// narrow texts carry them too.
constexpr Unit kFlowUnits[] = {
    {CFlow::fu_ulmin, L"\u00b5l/min", 1000.0, 0.0},
    {CFlow::fu_mlmin, L"ml/min", 1.0, 0.0},
    {CFlow::fu_lmin, L"l/min", 0.001, 0.0},
};

// Most factors are the pascals in 1 MPa divided by the pascals in the unit: 1.0e6 / 6894.757 makes
// 1 MPa about 145.04 psi.
constexpr Unit kPressureUnits[] = {
    {CPressure::pu_bar, L"bar", 10.0, 0.0},
    {CPressure::pu_MPa, L"MPa", 1.0, 0.0},
    {CPressure::pu_psi, L"psi", 1.0e6 / 6894.757293168, 0.0},
    {CPressure::pu_kPa, L"kPa", 1000.0, 0.0},
    {CPressure::pu_atm, L"atm", 1.0e6 / 101325.0, 0.0},
    {CPressure::pu_mmHg, L"mmHg", 1.0e6 / 133.322387415, 0.0},
    {CPressure::pu_kgfcm2, L"kgf/cm2", 1.0e6 / 98066.5, 0.0},
};

// 25 °C gives 25 x 1.8 + 32 = 77 °F and 25 + 273.15 = 298.15 K.
constexpr Unit kTemperatureUnits[] = {
    {CTemperature::tu_F, L"\u00b0F", 1.8, 32.0},
    {CTemperature::tu_C, L"\u00b0C", 1.0, 0.0},
    {CTemperature::tu_K, L"K", 1.0, 273.15},
};

// The table must not be empty, since the last resort is its first row; callers that get their
// table from tableOf check that first.
const Unit& find(std::span<const Unit> table, long code) {
    for (const Unit& u : table)
        if (u.code == code) return u;
    for (const Unit& u : table)
        if (u.code == kBaseUnit) return u;
    return table.front();
}

double toUnit(std::span<const Unit> table, double base, long code) {
    const Unit& u = find(table, code);
    return base * u.factor + u.offset;
}

double toBase(std::span<const Unit> table, double value, long code) {
    const Unit& u = find(table, code);
    // The offset comes off before the division, the reverse of toUnit: (77 - 32) / 1.8 = 25 °C.
    return (value - u.offset) / u.factor;
}

std::span<const Unit> tableOf(long quantity) {
    switch (quantity) {
    case KVO_QUANTITY_FLOW: return kFlowUnits;
    case KVO_QUANTITY_PRESSURE: return kPressureUnits;
    case KVO_QUANTITY_TEMPERATURE: return kTemperatureUnits;
    // An empty table tells the callers that the quantity has no conversion.
    default: return {};
    }
}

}  // namespace

double ConvertFlow(double mlPerMinute, long unit) { return toUnit(kFlowUnits, mlPerMinute, unit); }
double ConvertFlowToBase(double value, long unit) { return toBase(kFlowUnits, value, unit); }
double ConvertPressure(double megapascal, long unit) { return toUnit(kPressureUnits, megapascal, unit); }
double ConvertPressureToBase(double value, long unit) { return toBase(kPressureUnits, value, unit); }

double ConvertTemperature(double value, long fromUnit, long toUnitCode) {
    // Equal units return the value bit for bit, without rounding from a trip through °C. The rows'
    // codes are compared, not the arguments, so an unknown code counts as the base unit here too.
    if (find(kTemperatureUnits, fromUnit).code == find(kTemperatureUnits, toUnitCode).code) return value;
    // The way leads through °C: 77 °F becomes 25 °C and then 298.15 K.
    return toUnit(kTemperatureUnits, toBase(kTemperatureUnits, value, fromUnit), toUnitCode);
}

double ConvertTemperature(double celsius, long unit) { return ConvertTemperature(celsius, kBaseUnit, unit); }

CString FlowUnitText(long unit) { return find(kFlowUnits, unit).text; }
CString PressureUnitText(long unit) { return find(kPressureUnits, unit).text; }
CString TemperatureUnitText(long unit) { return find(kTemperatureUnits, unit).text; }
void FlowUnitText(CString& text, long unit) { text = find(kFlowUnits, unit).text; }
void PressureUnitText(CString& text, long unit) { text = find(kPressureUnits, unit).text; }
void TemperatureUnitText(CString& text, long unit) { text = find(kTemperatureUnits, unit).text; }

double KvoConvertTemperature(double value, long fromUnit, long toUnitCode) {
    return ConvertTemperature(value, fromUnit, toUnitCode);
}
CString KvoTemperatureUnitText(long unit) { return TemperatureUnitText(unit); }
void KvoTemperatureUnitText(CString& text, long unit) { TemperatureUnitText(text, unit); }

long KvoUserUnitCode(const CUserUnits* units, long quantity) {
    // Without user units the values stay in base units.
    if (!units) return kBaseUnit;
    switch (quantity) {
    case KVO_QUANTITY_FLOW: return units->GetFlowUnit();
    case KVO_QUANTITY_PRESSURE: return units->GetPressureUnit();
    case KVO_QUANTITY_TEMPERATURE: return units->GetTemperatureUnit();
    default: return kBaseUnit;
    }
}

double KvoConvertToUserUnit(double value, long quantity, const CUserUnits* units) {
    std::span<const Unit> table = tableOf(quantity);
    // A quantity without a table passes its value through unchanged.
    return table.empty() ? value : toUnit(table, value, KvoUserUnitCode(units, quantity));
}
double KvoConvertToUserUnit(double value, long quantity, const CUserUnits& units) {
    // The address selects the pointer overload, so this does not call itself.
    return KvoConvertToUserUnit(value, quantity, &units);
}

double KvoConvertFromUserUnit(double value, long quantity, const CUserUnits* units) {
    std::span<const Unit> table = tableOf(quantity);
    // The same table and unit code as in KvoConvertToUserUnit are used, so the two undo each other
    // up to rounding.
    return table.empty() ? value : toBase(table, value, KvoUserUnitCode(units, quantity));
}
double KvoConvertFromUserUnit(double value, long quantity, const CUserUnits& units) {
    return KvoConvertFromUserUnit(value, quantity, &units);
}

void KvoUserUnitText(CString& text, const CUserUnits* units, long quantity) {
    std::span<const Unit> table = tableOf(quantity);
    if (table.empty())
        text.Empty();
    else
        text = find(table, KvoUserUnitCode(units, quantity)).text;
}
void KvoUserUnitText(CString& text, const CUserUnits& units, long quantity) { KvoUserUnitText(text, &units, quantity); }
