#include "LCGradientCheck.h"

#include <cmath>

#include "KeyNode.h"
#include "LCGradient_ids.h"
#include "ModuleText.h"
#include "PumpGradient.h"

namespace {

// Shares are given to a tenth of a percent; each of the four may be off its
// exact value by half a tenth, which the runtime's scaling absorbs. A sum
// further off than that is a share missing or given twice.
constexpr double kShareSumTolerance = CPumpGradient::kSolvents * 0.05 + 1e-9;

CString RowText(UINT id, int row, double value, double bound) {
    CString text;
    text.Format(LoadModuleText(id), row, value, bound);
    return text;
}

}  // namespace

std::vector<CPumpGradientFault> PumpGradientFaults(const CKeyNode* node) {
    std::vector<CPumpGradientFault> faults;
    if (!node || !node->FindChild(CPumpGradient::kKeyName)) return faults;
    std::vector<CPumpGradientRow> rows;
    if (!CPumpGradient::ReadRows(node, rows)) {
        CString text;
        text.Format(LoadModuleText(IDS_LC_GRADIENT_UNREADABLE), CPumpGradient::kKeyName, CPumpGradient::kMaxRows);
        faults.push_back({text});
        return faults;
    }
    double previous = 0.0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const CPumpGradientRow& row = rows[r];
        const int n = static_cast<int>(r);
        if (!std::isfinite(row.m_dTime) || row.m_dTime < previous)
            faults.push_back({RowText(IDS_LC_GRADIENT_TIME, n, row.m_dTime, previous)});
        else
            previous = row.m_dTime;
        const bool flowInRange = std::isfinite(row.m_dFlow) && row.m_dFlow >= 0.0;
        if (!flowInRange) faults.push_back({RowText(IDS_LC_GRADIENT_FLOW, n, row.m_dFlow, 0.0)});
        bool sharesInRange = true;
        double sum = 0.0;
        for (int i = 0; i < CPumpGradient::kSolvents; ++i) {
            const double share = row.m_dPercent[i];
            sum += share;
            if (std::isfinite(share) && share >= 0.0 && share <= 100.0) continue;
            sharesInRange = false;
            CString text;
            text.Format(LoadModuleText(IDS_LC_GRADIENT_SHARE), n, static_cast<wchar_t>(L'A' + i), share);
            faults.push_back({text});
        }
        // A stop row (flow 0) delivers nothing, whatever its shares say.
        const bool delivers = flowInRange && row.m_dFlow > 0.0;
        if (sharesInRange && delivers && std::fabs(sum - 100.0) > kShareSumTolerance) {
            CString text;
            text.Format(LoadModuleText(IDS_LC_GRADIENT_SHARE_SUM), n, sum);
            faults.push_back({text, true});
        }
    }
    return faults;
}
