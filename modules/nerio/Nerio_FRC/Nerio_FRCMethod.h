// CNerio_FRCMethod: the Nerio collector's part of the station's method -
// what the station knows of the collector's flow path: the flow rate that
// turns durations into volumes, the dead volume between the detector and
// the collector's outlet (dead volume / flow rate is the fraction delay),
// and the colour in which recycle intervals are drawn.
//
// The collector subdevice owns its method (inside its pool method). The
// station's thread loads, saves, checks and applies it, the property control
// copies and compares it, the polling thread reads the flow and dead volume;
// the object has no lock of its own: its owner guards it.
#pragma once

#include "FRCMethod.h"

class CNerio_FRCMethod : public CFRCMethod {
public:
    static constexpr LPCTSTR kSource = L"Nerio_FRC\\CNerio_FRCMethod";
    static constexpr double kDefaultFlowRate = 10.0;    // ml/min
    static constexpr double kDefaultDeadVolume = 0.0;   // ml
    static constexpr long kDefaultRecycleColor = 0x8080FA;  // RGB(250, 128, 128)

    CNerio_FRCMethod();
    CNerio_FRCMethod(const CNerio_FRCMethod&) = default;
    CNerio_FRCMethod& operator=(const CNerio_FRCMethod& other) {
        operator=(static_cast<const CDataClass&>(other));
        return *this;
    }

    LPCTSTR GetClassName() const override { return L"Nerio_FRCMethod"; }
    void SetDefault() override;
    // Nothing is read when the base part cannot be loaded. Every key is
    // attempted; true only when all three were there (a missing one keeps
    // its field).
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // The base part, then (from another Nerio method only, else reported)
    // the three fields.
    CDataClass& operator=(const CDataClass& other) override;
    // Flow rate and dead volume equal within 1e-6, the colours exactly.
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    double m_dFlowRate = kDefaultFlowRate;
    double m_dDeadVolume = kDefaultDeadVolume;
    long m_nRecycleColor = kDefaultRecycleColor;  // COLORREF
};
