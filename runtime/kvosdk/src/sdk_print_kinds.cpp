// The pump method print base and the extension print object.
#include <cmath>

#include "DataClass.h"
#include "KeyNode.h"
#include "PumpGradient.h"
#include "SDKPrint.h"
#include "Units.h"

// ---- CLCPrintOEM ----------------------------------------------------------------------------

CLCPrintOEM::CLCPrintOEM() = default;
CLCPrintOEM::~CLCPrintOEM() = default;

CPumpGradient* CLCPrintOEM::GetGradient() const {
    CBasePoolMethod* method = GetPrintSource();
    // The cast yields null when the method has no common part or one of another type, so callers
    // have to test the result.
    return method ? dynamic_cast<CPumpGradient*>(method->GetCommon()) : nullptr;
}

CLCSpecificMethod* CLCPrintOEM::GetLCSpecific() const {
    CBasePoolMethod* method = GetPrintSource();
    return method ? dynamic_cast<CLCSpecificMethod*>(method->GetSpecific()) : nullptr;
}

const CUserUnits* CLCPrintOEM::GetUserUnits() {
    CSubDeviceRWConfig* config = GetSubDeviceRWConfig();
    return config ? &config->m_Units : nullptr;
}

CString CLCPrintOEM::FormatFlow(double mlPerMin, LPCTSTR numberFormat) {
    return FormatQuantity(mlPerMin, KVO_QUANTITY_FLOW, numberFormat);
}

CString CLCPrintOEM::FormatPressure(double mpa, LPCTSTR numberFormat) {
    return FormatQuantity(mpa, KVO_QUANTITY_PRESSURE, numberFormat);
}

CString CLCPrintOEM::FormatQuantity(double value, long quantity, LPCTSTR numberFormat) {
    const CUserUnits* units = GetUserUnits();
    CUserUnits base;  // code 0 everywhere: the base units
    // Number and unit text both use this one set of units, so they cannot disagree when no
    // configuration is available.
    const CUserUnits& shown = units ? *units : base;
    CString unit;
    KvoUserUnitText(unit, shown, quantity);
    CString number;
    // Infinity and NaN show as dashes, still followed by the unit. A caller's format must take
    // exactly one double: "%.2f" turns a converted 1.5 into "1.50".
    if (std::isfinite(value))
        number.Format(numberFormat ? numberFormat : L"%.6g", KvoConvertToUserUnit(value, quantity, shown));
    else
        number = L"---";
    // A quantity without a unit text gets no trailing space.
    return unit.IsEmpty() ? number : number + L" " + unit;
}

// ---- CSDKExtensionPrint -------------------------------------------------------------------------

CSDKExtensionPrint::CSDKExtensionPrint() = default;
CSDKExtensionPrint::~CSDKExtensionPrint() = default;

bool CSDKExtensionPrint::SetCustomData(LPCTSTR signature, LPCTSTR dataName, LPCTSTR description,
                                       const CKeyNode* data) {
    if (!data) return false;
    // Copied before any member changes: if the copy throws, the old data and names remain
    // together, and passing the node already held here works too. The caller keeps its own node.
    auto copy = std::make_unique<CKeyNode>(*data);
    m_pCustomData = std::move(copy);
    m_strSignature = signature ? signature : L"";
    m_strDataName = dataName ? dataName : L"";
    m_strDescription = description ? description : L"";
    m_bModified = true;
    return true;
}
