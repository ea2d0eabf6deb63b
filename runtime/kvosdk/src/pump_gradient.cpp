/*
 * Holds a pump gradient as a table of times, total flows and solvent shares, and beside it a
 * method part with pressure limits. Loaded rows pass through ReadRows, LoadTable and IsValid
 * before they touch the object, so a refused table leaves the present one in place; SetRows and
 * AddRow apply the same check. From the table, GetChannelSteps derives one solvent's flow and
 * Evaluate the mixture at a given time. A lock in each gradient guards its rows and solvent names.
 */
#include "PumpGradient.h"

#include <algorithm>
#include <cmath>

#include "Units.h"
#include "kvobase.h"

namespace {

// The position in this array is the solvent index used throughout, so the order ties stored shares
// to their columns.
const wchar_t* const kShareKeys[CPumpGradient::kSolvents] = {L"A", L"B", L"C", L"D"};

// The stored key has no blank, "SolventA" for index 0, whereas the default name below is "Solvent
// A". The key must stay as it is for saved names to be found.
CString solventKey(int solvent) {
    CString key;
    key.Format(L"Solvent%c", static_cast<wchar_t>(L'A' + solvent));
    return key;
}

CString defaultSolventName(int solvent) {
    CString name;
    name.Format(L"Solvent %c", static_cast<wchar_t>(L'A' + solvent));
    return name;
}

// The tolerance absorbs rounding in computed or stored numbers; a NaN equals nothing, not even
// itself.
bool sameValue(double a, double b) { return std::fabs(a - b) < 1e-9; }

}  // namespace

bool CPumpGradientRow::operator==(const CPumpGradientRow& o) const {
    if (!sameValue(m_dTime, o.m_dTime) || !sameValue(m_dFlow, o.m_dFlow)) return false;
    for (int i = 0; i < kSolvents; ++i)
        if (!sameValue(m_dPercent[i], o.m_dPercent[i])) return false;
    return true;
}

// ---- CPumpGradient -------------------------------------------------------------------------

CPumpGradient::CPumpGradient() { CPumpGradient::SetDefault(); }

CPumpGradient::CPumpGradient(const CPumpGradient& other) : CCommonMethod(other) {
    // Only the source needs locking: no other thread can know the object under construction yet.
    std::lock_guard g(other.m_Lock);
    m_Rows = other.m_Rows;
    for (int i = 0; i < kSolvents; ++i) m_strSolvent[i] = other.m_strSolvent[i];
}

CPumpGradient::~CPumpGradient() = default;

void CPumpGradient::SetDefault() {
    std::lock_guard g(m_Lock);
    // One row at time 0 with flow 1.0 and all of it from the first solvent, so Evaluate has a row
    // to answer from at once.
    m_Rows.assign(1, CPumpGradientRow{0.0, 1.0, {100.0, 0.0, 0.0, 0.0}});
    for (int i = 0; i < kSolvents; ++i) m_strSolvent[i] = defaultSolventName(i);
}

CCommonMethod& CPumpGradient::operator=(const CCommonMethod& other) {
    auto* g = dynamic_cast<const CPumpGradient*>(&other);
    if (!KVO_ASSERT(g != nullptr) || g == this) return *this;
    // Copies out under the source's lock and in under its own, never holding both, so that a = b
    // and b = a on two threads cannot block each other.
    std::vector<CPumpGradientRow> rows;
    CString names[kSolvents];
    {
        std::lock_guard lock(g->m_Lock);
        rows = g->m_Rows;
        for (int i = 0; i < kSolvents; ++i) names[i] = g->m_strSolvent[i];
    }
    std::lock_guard lock(m_Lock);
    m_Rows = std::move(rows);
    for (int i = 0; i < kSolvents; ++i) m_strSolvent[i] = names[i];
    return *this;
}

bool CPumpGradient::operator==(const CCommonMethod& other) const {
    auto* g = dynamic_cast<const CPumpGradient*>(&other);
    if (!g) return false;
    if (g == this) return true;
    // These getters lock and release the other object before this one is locked, for the same
    // reason as in the assignment.
    const std::vector<CPumpGradientRow> rows = g->GetRows();
    CString names[kSolvents];
    for (int i = 0; i < kSolvents; ++i) names[i] = g->GetSolventName(i);
    std::lock_guard lock(m_Lock);
    // Has to come before std::equal, which reads as many rows from m_Rows as the other table has.
    if (rows.size() != m_Rows.size()) return false;
    for (int i = 0; i < kSolvents; ++i)
        if (names[i] != m_strSolvent[i]) return false;
    return std::equal(rows.begin(), rows.end(), m_Rows.begin());
}

void CPumpGradient::Save(CKeyNode* node) {
    if (!node) return;
    const std::vector<CPumpGradientRow> rows = GetRows();
    // Removing the old table first keeps rows of a longer earlier one from staying behind.
    node->RemoveChild(kKeyName);
    CKeyNode* table = node->AddChild(kKeyName);
    if (!table) return;
    table->SetValue(L"RowCount", static_cast<long>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        CString key;
        key.Format(L"Row%d", static_cast<int>(r));
        CKeyNode* row = table->AddChild(key);
        if (!row) continue;
        row->SetValue(L"Time", rows[r].m_dTime);
        row->SetValue(L"Flow", rows[r].m_dFlow);
        for (int i = 0; i < kSolvents; ++i) row->SetValue(kShareKeys[i], rows[r].m_dPercent[i]);
    }
    for (int i = 0; i < kSolvents; ++i) table->SetValue(solventKey(i), GetSolventName(i));
}

bool CPumpGradient::ReadRows(const CKeyNode* node, std::vector<CPumpGradientRow>& rows) {
    const CKeyNode* table = node ? node->FindChild(kKeyName) : nullptr;
    if (!table) return false;
    long count = 0;
    // The count is checked before it sizes the vector, so a wild stored number cannot ask for a
    // huge allocation. An empty table is refused here, though IsValid accepts one.
    if (!table->GetValue(L"RowCount", &count) || count < 1 || count > kMaxRows) return false;
    rows.assign(static_cast<std::size_t>(count), CPumpGradientRow{});
    for (long r = 0; r < count; ++r) {
        CString key;
        key.Format(L"Row%d", static_cast<int>(r));
        const CKeyNode* row = table->FindChild(key);
        CPumpGradientRow& out = rows[static_cast<std::size_t>(r)];
        // A missing row or value refuses the whole table; the rows filled so far stay in the
        // caller's vector, which is to be used only on true.
        if (!row || !row->GetValue(L"Time", &out.m_dTime) || !row->GetValue(L"Flow", &out.m_dFlow)) return false;
        for (int i = 0; i < kSolvents; ++i)
            if (!row->GetValue(kShareKeys[i], &out.m_dPercent[i])) return false;
    }
    return true;
}

bool CPumpGradient::LoadTable(const CKeyNode* node, std::vector<CPumpGradientRow>& rows,
                              CString names[kSolvents]) {
    if (!ReadRows(node, rows)) return false;
    const CKeyNode* table = node->FindChild(kKeyName);
    for (int i = 0; i < kSolvents; ++i) {
        // Names are optional, unlike rows: the default is set first and stands if no name is
        // stored.
        names[i] = defaultSolventName(i);
        table->GetValue(solventKey(i), &names[i]);
    }
    return IsValid(rows);
}

bool CPumpGradient::Load(CKeyNode* node) {
    std::vector<CPumpGradientRow> rows;
    CString names[kSolvents];
    if (!LoadTable(node, rows, names)) return false;
    std::lock_guard lock(m_Lock);
    m_Rows = std::move(rows);
    for (int i = 0; i < kSolvents; ++i) m_strSolvent[i] = names[i];
    return true;
}

// Copies one column of the stored table into another column here: with solventIndex 0 and
// solventOrderIndex 2, the stored C shares and the name of C become those of A. Called once per
// channel, it builds up the reordered table.
bool CPumpGradient::ApplySolventOrder(CKeyNode* node, int solventIndex, int solventOrderIndex, CSpecificMethod*) {
    if (solventIndex < 0 || solventIndex >= kSolvents || solventOrderIndex < 0 || solventOrderIndex >= kSolvents)
        return false;
    std::vector<CPumpGradientRow> station;
    CString names[kSolvents];
    if (!LoadTable(node, station, names)) return false;
    std::lock_guard lock(m_Lock);
    // A table of another shape is taken whole first; the other columns are
    // placed by their own channels' calls.
    bool sameShape = m_Rows.size() == station.size();
    // The same shape means as many rows with matching times; flows and shares may differ.
    for (std::size_t r = 0; sameShape && r < station.size(); ++r)
        sameShape = sameValue(m_Rows[r].m_dTime, station[r].m_dTime);
    // From here on m_Rows has as many rows as the stored table, which the indexing below depends
    // on.
    if (!sameShape) m_Rows = station;
    for (std::size_t r = 0; r < station.size(); ++r) {
        // The flow belongs to the whole row, so each channel's call writes the same value. Between
        // calls the shares of a row need not add up to 100.
        m_Rows[r].m_dFlow = station[r].m_dFlow;
        m_Rows[r].m_dPercent[solventIndex] = station[r].m_dPercent[solventOrderIndex];
    }
    m_strSolvent[solventIndex] = names[solventOrderIndex];
    return true;
}

int CPumpGradient::GetRowCount() const {
    std::lock_guard lock(m_Lock);
    return static_cast<int>(m_Rows.size());
}

std::vector<CPumpGradientRow> CPumpGradient::GetRows() const {
    std::lock_guard lock(m_Lock);
    return m_Rows;
}

bool CPumpGradient::SetRows(const std::vector<CPumpGradientRow>& rows) {
    if (!IsValid(rows)) return false;
    std::lock_guard lock(m_Lock);
    m_Rows = rows;
    return true;
}

bool CPumpGradient::AddRow(const CPumpGradientRow& row) {
    std::lock_guard lock(m_Lock);
    // The check runs on a copy, so a refused row, such as one earlier than the last, leaves the
    // table alone. The lock is held throughout, so no other change can slip in between copy and
    // store.
    std::vector<CPumpGradientRow> rows = m_Rows;
    rows.push_back(row);
    if (!IsValid(rows)) return false;
    m_Rows = std::move(rows);
    return true;
}

void CPumpGradient::RemoveAllRows() {
    std::lock_guard lock(m_Lock);
    // Leaves a table without rows: the length is then 0 and Evaluate returns false until rows are
    // set again.
    m_Rows.clear();
}

CString CPumpGradient::GetSolventName(int solvent) const {
    if (solvent < 0 || solvent >= kSolvents) return CString();
    std::lock_guard lock(m_Lock);
    return m_strSolvent[solvent];
}

void CPumpGradient::SetSolventName(int solvent, LPCTSTR name) {
    if (solvent < 0 || solvent >= kSolvents) return;
    std::lock_guard lock(m_Lock);
    // A null name is stored as an empty text, not as the default name.
    m_strSolvent[solvent] = name ? name : L"";
}

double CPumpGradient::GetLength() const {
    std::lock_guard lock(m_Lock);
    // Rows are kept in order of time, so the last one gives the length.
    return m_Rows.empty() ? 0.0 : m_Rows.back().m_dTime;
}

// One step per row: a total flow of 2.0 with a share of 25 gives this solvent 0.5. The shares are
// used as stored, without the scaling Evaluate does; an index out of range gives no steps.
std::vector<CPumpGradientStep> CPumpGradient::GetChannelSteps(int solvent) const {
    std::vector<CPumpGradientStep> steps;
    if (solvent < 0 || solvent >= kSolvents) return steps;
    std::lock_guard lock(m_Lock);
    steps.reserve(m_Rows.size());
    for (const CPumpGradientRow& r : m_Rows)
        steps.push_back(CPumpGradientStep{r.m_dTime, r.m_dFlow * r.m_dPercent[solvent] / 100.0});
    return steps;
}

bool CPumpGradient::Evaluate(double minutes, double& totalFlow, double percent[kSolvents]) const {
    CPumpGradientRow at;
    {
        std::lock_guard lock(m_Lock);
        if (m_Rows.empty()) return false;
        // Written as a negation so that a NaN time also takes the first row instead of reaching
        // the search below.
        if (!(minutes > m_Rows.front().m_dTime)) {
            at = m_Rows.front();
        } else if (minutes >= m_Rows.back().m_dTime) {
            at = m_Rows.back();
        } else {
            // The first row later than `minutes`; rows of equal time make a
            // step, taken at the later row.
            auto next = std::upper_bound(m_Rows.begin(), m_Rows.end(), minutes,
                                         [](double t, const CPumpGradientRow& r) { return t < r.m_dTime; });
            // The time lies after the first row and before the last, so the search can return
            // neither begin nor end, and both neighbours exist.
            const CPumpGradientRow& b = *next;
            const CPumpGradientRow& a = *(next - 1);
            const double span = b.m_dTime - a.m_dTime;
            // Share of the way from row to row: with 10 percent at 0 min and 50 percent at 10 min,
            // 5 min gives f = 0.5 and so 30 percent.
            const double f = span > 0.0 ? (minutes - a.m_dTime) / span : 1.0;
            at.m_dFlow = a.m_dFlow + (b.m_dFlow - a.m_dFlow) * f;
            for (int i = 0; i < kSolvents; ++i)
                at.m_dPercent[i] = a.m_dPercent[i] + (b.m_dPercent[i] - a.m_dPercent[i]) * f;
        }
    }
    totalFlow = at.m_dFlow;
    for (int i = 0; i < kSolvents; ++i) percent[i] = at.m_dPercent[i];
    NormalizeShares(percent);
    return true;
}

// Times must not be negative or go backwards, though equal times are allowed and make a step.
// Flows must not be negative, and each share lies within 0 to 100; their sum is not tested. An
// empty table passes.
bool CPumpGradient::IsValid(const std::vector<CPumpGradientRow>& rows) {
    if (rows.size() > static_cast<std::size_t>(kMaxRows)) return false;
    double previous = 0.0;
    for (const CPumpGradientRow& r : rows) {
        // Finiteness is tested separately because a NaN would pass the comparisons that follow.
        if (!std::isfinite(r.m_dTime) || !std::isfinite(r.m_dFlow) || r.m_dTime < previous || r.m_dFlow < 0.0)
            return false;
        for (double p : r.m_dPercent)
            if (!std::isfinite(p) || p < 0.0 || p > 100.0) return false;
        previous = r.m_dTime;
    }
    return true;
}

// Scales the shares to a sum of 100 with one decimal. Shares of 1, 1, 1 and 0 become 33.3 three
// times, 99.9 in all, and the first takes the missing 0.1 to reach 33.4; among equals the first
// counts as the largest.
void CPumpGradient::NormalizeShares(double percent[kSolvents]) {
    double sum = 0.0;
    for (int i = 0; i < kSolvents; ++i) sum += percent[i];
    // With nothing to scale the shares stay as they are, which also avoids a division by zero.
    if (!(sum > 0.0)) return;
    int largest = 0;
    double rounded = 0.0;
    for (int i = 0; i < kSolvents; ++i) {
        percent[i] = KvoRoundValue(percent[i] * 100.0 / sum, 1);
        rounded += percent[i];
        if (percent[i] > percent[largest]) largest = i;
    }
    // Rounding each share can miss 100 by a few tenths; the largest share
    // takes the difference, so no share turns negative.
    percent[largest] = KvoRoundValue(percent[largest] + (100.0 - rounded), 1);
}

// ---- CLCSpecificMethod -------------------------------------------------------------------------

CLCSpecificMethod::CLCSpecificMethod() { CLCSpecificMethod::SetDefault(); }

void CLCSpecificMethod::SetDefault() {
    CSpecificMethod::SetDefault();
    SetPressureLimits(0.0, 40.0, CPressure::pu_MPa);
}

CSpecificMethod& CLCSpecificMethod::operator=(const CSpecificMethod& other) {
    CSpecificMethod::operator=(other);
    // A method part of another class leaves the limits as they are.
    if (auto* o = dynamic_cast<const CLCSpecificMethod*>(&other)) {
        m_nPressureUnits = o->m_nPressureUnits;
        m_dMinPressure = o->m_dMinPressure;
        m_dMaxPressure = o->m_dMaxPressure;
    }
    return *this;
}

bool CLCSpecificMethod::operator==(const CSpecificMethod& other) const {
    auto* o = dynamic_cast<const CLCSpecificMethod*>(&other);
    // The units must match exactly: the same pressure written in two units counts as different,
    // since nothing is converted.
    return o && CSpecificMethod::operator==(other) && o->m_nPressureUnits == m_nPressureUnits &&
           std::fabs(o->m_dMinPressure - m_dMinPressure) < 1e-6 && std::fabs(o->m_dMaxPressure - m_dMaxPressure) < 1e-6;
}

void CLCSpecificMethod::Save(CKeyNode* node) {
    if (!node) return;
    CSpecificMethod::Save(node);
    node->SetValue(L"PressureUnits", m_nPressureUnits);
    node->SetValue(L"MinPressure", m_dMinPressure);
    node->SetValue(L"MaxPressure", m_dMaxPressure);
}

bool CLCSpecificMethod::Load(CKeyNode* node) {
    if (!node) return false;
    CSpecificMethod::Load(node);
    long unit = m_nPressureUnits;
    double low = m_dMinPressure, high = m_dMaxPressure;
    bool ok = node->GetValue(L"PressureUnits", &unit);
    // The read stands before "&& ok" so that it runs even when an earlier value was missing.
    // Limits that are not finite or are reversed change nothing; a missing value makes the result
    // false, but the values found are still taken over.
    ok = node->GetValue(L"MinPressure", &low) && ok;
    ok = node->GetValue(L"MaxPressure", &high) && ok;
    if (!std::isfinite(low) || !std::isfinite(high) || low > high) return false;
    m_nPressureUnits = unit;
    m_dMinPressure = low;
    m_dMaxPressure = high;
    return ok;
}

// Stores the numbers as given in the named unit, without converting them or checking their order.
void CLCSpecificMethod::SetPressureLimits(double low, double high, long unit) {
    m_nPressureUnits = unit;
    m_dMinPressure = low;
    m_dMaxPressure = high;
}
