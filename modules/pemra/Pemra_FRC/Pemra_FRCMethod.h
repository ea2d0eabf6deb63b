// CPemra_FRCMethod: the Pemra collector's part of the station's method:
// the racks and tubes to use, the flow and dead volume that turn signal
// times into valve times, the collector's panel and input/output settings,
// the names of the detector signals the rows refer to, and the fraction
// table.
//
// The collector subdevice owns its method. The station's thread loads,
// saves, checks and sends it, the property control copies and compares it,
// and the collection worker reads it; the object has no lock, its owner
// guards it.
#pragma once

#include <vector>

#include "FCTableRow.h"
#include "FRCMethod.h"

class CPemra_FRCMethod : public CFRCMethod {
public:
    static constexpr LPCTSTR kSource = L"Pemra_FRC\\CPemra_FRCMethod";
    // Written with every method; the version that first stored "DB_AfterLast".
    static constexpr long kDriverVersion = 107;
    static constexpr long kAfterLastVersion = 102;

    CPemra_FRCMethod();
    CPemra_FRCMethod(const CPemra_FRCMethod&) = default;

    LPCTSTR GetClassName() const override { return L"Pemra_FRCMethod"; }
    void SetDefault() override;
    // Every key is attempted; true only when all were there ("DB_DriverVer"
    // may be missing, and "DB_AfterLast" when the method was written before
    // that key existed). Missing keys leave their fields as they were.
    bool Load(CKeyNode* node) override;
    bool Save(CKeyNode* node) override;
    // The base copy, then (from another Pemra method only, else reported)
    // every field, the signal names and the rows.
    CDataClass& operator=(const CDataClass& other) override;
    // Flow and dead volume equal within 1e-6, everything else exactly.
    bool operator==(const CDataClass& other) const override;
    using CDataClass::operator!=;
    CPemra_FRCMethod& operator=(const CPemra_FRCMethod& other) {
        operator=(static_cast<const CDataClass&>(other));
        return *this;
    }

    int m_nRackAIndex;   // rack type in position A (PemraRacks.h); 0 none
    int m_nRackBIndex;
    double m_dFlowRate;    // ml/min
    double m_dDeadVolume;  // ml between detector and valve
    int m_nBrightness;
    int m_nBeepMask;  // bit n: kPemraBeepBitTexts[n]
    int m_nLeakMode;
    int m_nKeyLock;
    int m_nAutoNext;
    int m_nSpeedRate;
    int m_nAInCfg;
    int m_nDIn1Cfg;
    int m_nDIn2Cfg;
    int m_nDOutCfg;
    int m_nStartTube;
    int m_nLastTube;
    int m_nResetAt;
    int m_nAfterLast;
    int m_nExtFlowIdx;  // 0 the constant flow, 1 the LC gradient's total flow
    std::vector<CString> m_ExtSignalDataArr;
    std::vector<FCTableRow> m_FCTable;

private:
    bool LoadTable(CKeyNode* node);
    void SaveTable(CKeyNode* node) const;
    void CopyFields(const CPemra_FRCMethod& other);
};
