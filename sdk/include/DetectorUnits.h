// The units in which a detector channel reports its signal: the base unit,
// the axis name, whether the signal may be scaled, and the coefficients to
// the base unit and back. Each subdevice kind derives its own units class.
// The default texts are the module's strings 2540 and 2541, so each module
// names its own units. Owned by a channel's user record; station and window
// threads.
#pragma once

#include "DataClass.h"

enum : UINT { IDS_DETECTOR_UNIT_BASE = 2540, IDS_DETECTOR_UNIT_AXIS = 2541 };

class CDetectorUnits : public CDataClass {
public:
    CDetectorUnits();
    CDetectorUnits(const CDetectorUnits&) = default;
    CDetectorUnits& operator=(const CDetectorUnits& other);
    ~CDetectorUnits() override;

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
