// CWLItem: one row of the Ulvo detector's wavelength program, the time from
// the start of the run (minutes) from which on the instrument measures at a
// wavelength (nm). Held by the 100-row table of CUlvoCommonDetectorMethod;
// used under the pool method's lock (station, window and poll threads).
#pragma once

#include "DataClass.h"

class CWLItem : public CDataClass {
public:
    // Times and wavelengths come back from the pages and the key tree
    // rounded; within this they are the same row.
    static constexpr double kTolerance = 1e-6;

    CWLItem() = default;
    CWLItem(const CWLItem&) = default;
    CWLItem& operator=(const CWLItem& other) {
        CWLItem::operator=(static_cast<const CDataClass&>(other));
        return *this;
    }

    // Embedded in the table's "MethodTabStep<n>" children: no class name.
    LPCTSTR GetClassName() const override { return nullptr; }
    void SetDefault() override;
    // Both keys are tried; true only when both were there.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // Another class of data copies nothing / is unequal.
    CDataClass& operator=(const CDataClass& other) override;
    // Both values within kTolerance.
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;

    // A row holds a time of 0 or more.
    bool IsValid() const { return m_dTime >= 0.0; }
    // 0 when the row's time is `minutes`, 1 when it is earlier, -1 when later.
    int CompareTime(double minutes) const { return m_dTime == minutes ? 0 : m_dTime < minutes ? 1 : -1; }
    // The table's last row query: a wavelength row never answers yes.
    bool SpareQuery() const { return false; }

    double m_dTime = 0.0;        // minutes from the run's start
    double m_dWavelength = 0.0;  // nm
};
