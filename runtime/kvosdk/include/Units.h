// The user's units of flow, pressure and temperature: one table of unit
// codes with their texts and conversions, reached through three families of
// entry points that different generations of module code call:
//   - KvoConvertToUserUnit / KvoUserUnitText: a quantity code and the user's
//     units record (CUserUnits of a subdevice's user configuration);
//   - KvoConvertTemperature / KvoTemperatureUnitText: temperature codes;
//   - ConvertFlow, ConvertFlowToBase, ConvertPressure, ConvertPressureToBase,
//     ConvertTemperature and FlowUnitText, PressureUnitText,
//     TemperatureUnitText: one quantity each.
//
// Methods and instruments keep values in the base units: ml/min, MPa and
// degrees Celsius, each of which has unit code 2. A code the table does not
// know (a station newer than the runtime, a damaged configuration) is taken
// as the base unit, so the value shown and its unit text always agree.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CUserUnits;

// Flow unit codes.
class CFlow {
public:
    enum eFlowUnits { fu_ulmin = 1, fu_mlmin = 2, fu_lmin = 3 };
};

// Pressure unit codes.
class CPressure {
public:
    enum ePressureUnits { pu_bar = 1, pu_MPa = 2, pu_psi = 3, pu_kPa = 4, pu_atm = 5, pu_mmHg = 6, pu_kgfcm2 = 7 };
};

// Temperature unit codes.
class CTemperature {
public:
    enum eTemperatureUnits { tu_F = 1, tu_C = 2, tu_K = 3 };
};

// Quantity codes of KvoConvertToUserUnit and KvoUserUnitText.
enum eKvoQuantity { KVO_QUANTITY_FLOW = 1, KVO_QUANTITY_TEMPERATURE = 2, KVO_QUANTITY_PRESSURE = 3 };

// ---- one quantity each ---------------------------------------------------------
// Flow: ml/min -> unit, and back.
KVO_API double ConvertFlow(double mlPerMinute, long unit);
KVO_API double ConvertFlowToBase(double value, long unit);
// Pressure: MPa -> unit, and back.
KVO_API double ConvertPressure(double megapascal, long unit);
KVO_API double ConvertPressureToBase(double value, long unit);
// Temperature from one unit code into another; the two-argument form
// converts from degrees Celsius (code 2). Differences convert as
// ConvertTemperature(d, from, to) - ConvertTemperature(0, from, to).
KVO_API double ConvertTemperature(double value, long fromUnit, long toUnit);
KVO_API double ConvertTemperature(double celsius, long unit);

// Unit texts ("ml/min", "MPa", "\u00b0C", ...), also as the caller's out text.
KVO_API CString FlowUnitText(long unit);
KVO_API CString PressureUnitText(long unit);
KVO_API CString TemperatureUnitText(long unit);
KVO_API void FlowUnitText(CString& text, long unit);
KVO_API void PressureUnitText(CString& text, long unit);
KVO_API void TemperatureUnitText(CString& text, long unit);

// ---- temperature codes ------------------------------------------------------------
KVO_API double KvoConvertTemperature(double value, long fromUnit, long toUnit);
KVO_API CString KvoTemperatureUnitText(long unit);
KVO_API void KvoTemperatureUnitText(CString& text, long unit);

// ---- quantity and the user's units record ---------------------------------------------
// The user's unit code of a quantity in the record; the base unit (2) for a
// null record or a quantity the record does not carry.
KVO_API long KvoUserUnitCode(const CUserUnits* units, long quantity);
// A value in the quantity's base unit converted into the user's unit.
KVO_API double KvoConvertToUserUnit(double value, long quantity, const CUserUnits* units);
KVO_API double KvoConvertToUserUnit(double value, long quantity, const CUserUnits& units);
// A value in the user's unit converted back into the base unit.
KVO_API double KvoConvertFromUserUnit(double value, long quantity, const CUserUnits* units);
KVO_API double KvoConvertFromUserUnit(double value, long quantity, const CUserUnits& units);
// The text of the user's unit; the quantity defaults to temperature, the one
// quantity whose text the framework asks this way.
KVO_API void KvoUserUnitText(CString& text, const CUserUnits* units, long quantity = KVO_QUANTITY_TEMPERATURE);
KVO_API void KvoUserUnitText(CString& text, const CUserUnits& units, long quantity = KVO_QUANTITY_TEMPERATURE);

// ---- rounding -------------------------------------------------------------------
// `value` rounded to `decimals` places (0 to 15), halves away from zero as
// a person rounds the number written: the value's shortest decimal text is
// rounded, so 0.15 to one place is 0.2 although the double lies a little
// below 0.15. Pump shares pass through it with one place (the wire carries
// tenths of a percent). NaN and infinities come back unchanged; a negative
// count is taken as 0 and a count above 15 as 15.
KVO_API double KvoRoundValue(double value, int decimals);

// A float reading taken into a unit a power of ten away (`scale` 1000: from
// units into thousandths): the float's shortest decimal text with its point
// moved, so that the value keeps the digits the instrument sent (0.010094838
// is 10.094838 thousandths, where the product of the binary values would be
// 10.094838216900826). A scale that is no power of ten, a text that would
// read back to another float, NaN and infinities give the plain product.
KVO_API double KvoScaledFloat(float value, double scale);

// The numeric adjustment of values handed to the station (detector data):
// mode 0 makes a value the station can store and draw: NaN becomes 0.0,
// infinities the largest finite value of their sign, values too small to be
// represented normally (subnormals) and -0.0 become 0.0; other values pass
// unchanged. A mode above 0 also rounds to that many decimal places.
KVO_API double KvoAdjustValue(double value, int mode);
