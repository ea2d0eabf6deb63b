#include "LCGradientCheck.h"

#include <cmath>

#include "KeyNode.h"
#include "PumpGradient.h"

namespace {

// Shares are tenths of a percent on the wire; their sum is exact within
// this much.
constexpr double kShareSumTolerance = 1e-6;

CString Format(LPCTSTR format, int row, double value, double bound) {
    CString text;
    text.Format(format, row, value, bound);
    return text;
}

}  // namespace

std::vector<CString> PumpGradientFaults(const CKeyNode* node) {
    std::vector<CString> faults;
    if (!node || !node->FindChild(CPumpGradient::kKeyName)) return faults;
    std::vector<CPumpGradientRow> rows;
    if (!CPumpGradient::ReadRows(node, rows)) {
        CString text;
        text.Format(L"The gradient table %s cannot be read: it needs 1 to %d rows, each with Time, Flow and A to D.",
                    CPumpGradient::kKeyName, CPumpGradient::kMaxRows);
        faults.push_back(text);
        return faults;
    }
    double previous = 0.0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const CPumpGradientRow& row = rows[r];
        const int n = static_cast<int>(r);
        if (!std::isfinite(row.m_dTime) || row.m_dTime < previous)
            faults.push_back(
                Format(L"Gradient Row%d: the time is %.6g min but should be %.6g min or later.", n, row.m_dTime, previous));
        else
            previous = row.m_dTime;
        if (!std::isfinite(row.m_dFlow) || row.m_dFlow < 0.0)
            faults.push_back(
                Format(L"Gradient Row%d: the flow is %.6g ml/min but should be %.6g ml/min or more.", n, row.m_dFlow, 0.0));
        bool sharesInRange = true;
        double sum = 0.0;
        for (int i = 0; i < CPumpGradient::kSolvents; ++i) {
            const double share = row.m_dPercent[i];
            sum += share;
            if (std::isfinite(share) && share >= 0.0 && share <= 100.0) continue;
            sharesInRange = false;
            CString text;
            text.Format(L"Gradient Row%d: %%%c is %.6g but should be between 0 and 100 %%.", n,
                        static_cast<wchar_t>(L'A' + i), share);
            faults.push_back(text);
        }
        if (sharesInRange && std::fabs(sum - 100.0) > kShareSumTolerance) {
            CString text;
            text.Format(L"Gradient Row%d: the shares add up to %.6g %% but should add up to 100 %%.", n, sum);
            faults.push_back(text);
        }
    }
    return faults;
}
