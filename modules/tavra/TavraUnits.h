// The units in which a Tavra detector reports its signal: the base unit,
// the axis name, whether the signal may be scaled, and the coefficients to
// the base unit and back. Each subdevice kind derives its own units class.
#pragma once

#include "DataClass.h"

class CTavraUnits : public CDataClass {
public:
    CTavraUnits();
    CTavraUnits(const CTavraUnits&) = default;
    CTavraUnits& operator=(const CTavraUnits& other);
    ~CTavraUnits() override;

    LPCTSTR GetClassName() const override { return nullptr; }
    void SetDefault() override;
    // True only when all five keys were there; missing keys keep their values.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another kind of data class copies / compares as nothing.
    CDataClass& operator=(const CDataClass& other) override;
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    CString m_strBaseUnit;
    CString m_strAxisName;
    bool m_bScalable = true;
    double m_dCoefToBase = 0.001;
    double m_dCoefToUnits = 1.0;
};
