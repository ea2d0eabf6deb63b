// The pump gradient: the time table a pump method runs, shared by every
// pump channel of a device (it is the common part of the pump method pools,
// kept in the device's shared common slot 3), and the runtime part of the
// pump-specific method (pressure unit and limits).
//
// A row gives, at a time in minutes from the injection, the total flow
// (ml/min) and the composition as four shares %A..%D of the solvents A to
// D. Between rows the table is interpolated linearly; before the first row
// the first row holds, after the last row the last. Each pump channel
// delivers one solvent (its solvent index), so the channel's flow is
// total x share / 100; the per-channel step lists are that view of the
// rows.
//
// The table is edited by method pages on the window thread and read by
// the gradient runner on its own thread, so every access goes through a
// lock and readers get copies.
#pragma once

#include <mutex>
#include <vector>

#include "DataClass.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

struct KVO_API CPumpGradientRow {
    static constexpr int kSolvents = 4;
    double m_dTime = 0.0;  // minutes
    double m_dFlow = 0.0;  // total, ml/min
    double m_dPercent[kSolvents] = {100.0, 0.0, 0.0, 0.0};
    bool operator==(const CPumpGradientRow& o) const;
};

// One step of a channel's view: its own flow at a row's time.
struct KVO_API CPumpGradientStep {
    double m_dTime = 0.0;
    double m_dFlow = 0.0;
};

class KVO_API CPumpGradient : public CCommonMethod {
public:
    static constexpr int kSolvents = CPumpGradientRow::kSolvents;
    // Rows a stored table may have (outside input: the station's files).
    static constexpr int kMaxRows = 1000;
    // The child key the table is kept under.
    static constexpr LPCTSTR kKeyName = L"PumpGradient";

    CPumpGradient();
    CPumpGradient(const CPumpGradient& other);
    ~CPumpGradient() override;

    // One row at 0 min: 1 ml/min of solvent A.
    void SetDefault() override;
    CCommonMethod& operator=(const CCommonMethod& other) override;
    bool operator==(const CCommonMethod& other) const override;
    // The table as child "PumpGradient" of the node: "RowCount", rows
    // "Row<n>" with "Time", "Flow", "A".."D", and "SolventA".."SolventD".
    void Save(CKeyNode* node) override;
    // All or nothing: a table that is missing, too long, not in time order,
    // or has a negative or non-finite time or flow or a share outside
    // 0..100 is refused and the table in force stays.
    bool Load(CKeyNode* node) override;

    // The station sends each channel's method in its own solvent order: the
    // column `solventOrderIndex` of the node's table is what this device's
    // column `solventIndex` delivers. The rows' times and flows come from
    // the node. False (nothing changed) for an index outside 0..3 or a node
    // without a usable table.
    bool ApplySolventOrder(CKeyNode* node, int solventIndex, int solventOrderIndex, CSpecificMethod* specific);

    // ---- the table -------------------------------------------------------------
    int GetRowCount() const;
    std::vector<CPumpGradientRow> GetRows() const;
    // False (nothing changed) for rows Load would refuse.
    bool SetRows(const std::vector<CPumpGradientRow>& rows);
    bool AddRow(const CPumpGradientRow& row);
    void RemoveAllRows();
    CString GetSolventName(int solvent) const;
    void SetSolventName(int solvent, LPCTSTR name);
    // The last row's time (0 without rows).
    double GetLength() const;
    // The channel view of solvent `solvent`: one step per row.
    std::vector<CPumpGradientStep> GetChannelSteps(int solvent) const;

    // The table at `minutes`: total flow and the four shares, rounded to
    // tenths of a percent and summing to exactly 100 (zero flow: the shares
    // as they stand). False without rows.
    bool Evaluate(double minutes, double& totalFlow, double percent[kSolvents]) const;

    // Whether the rows are a table Load accepts.
    static bool IsValid(const std::vector<CPumpGradientRow>& rows);
    // The rows of the node's table as they stand, unchecked (for telling
    // what in them Load refuses): false when the table is missing, its row
    // count is outside 1..kMaxRows or a row lacks a value.
    static bool ReadRows(const CKeyNode* node, std::vector<CPumpGradientRow>& rows);
    // Shares rounded to one place that sum to 100: each share is rounded,
    // and what rounding lost or gained goes to the largest share.
    static void NormalizeShares(double percent[kSolvents]);

private:
    static bool LoadTable(const CKeyNode* node, std::vector<CPumpGradientRow>& rows, CString names[kSolvents]);

    mutable std::mutex m_Lock;
    std::vector<CPumpGradientRow> m_Rows;
    CString m_strSolvent[kSolvents];
};

// The runtime part of a pump-specific method: the pressure unit and the
// method's pressure limits. The limits are kept in the unit they were set
// in; the pump code checks that it is MPa (code 2).
class KVO_API CLCSpecificMethod : public CSpecificMethod {
public:
    CLCSpecificMethod();
    CLCSpecificMethod(const CLCSpecificMethod&) = default;
    CLCSpecificMethod& operator=(const CLCSpecificMethod&) = default;
    // MPa, 0 .. 40.
    void SetDefault() override;
    CSpecificMethod& operator=(const CSpecificMethod& other) override;
    // Limits within 1e-6.
    bool operator==(const CSpecificMethod& other) const override;
    // "PressureUnits", "MinPressure", "MaxPressure".
    void Save(CKeyNode* node) override;
    // False when a key is missing or the limits are not finite with
    // low <= high; what was read stays.
    bool Load(CKeyNode* node) override;

    // The limit setter: low and high in `unit` (a pressure unit code).
    void SetPressureLimits(double low, double high, long unit);
    double GetMinPressure() const { return m_dMinPressure; }
    double GetMaxPressure() const { return m_dMaxPressure; }

    long m_nPressureUnits = 2;
    double m_dMinPressure = 0.0;
    double m_dMaxPressure = 40.0;
};
