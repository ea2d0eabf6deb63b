/*
 * Links the station's detector signals with the filters and with two output signals. A signal has
 * to be defined through DefineSignalInput before PutSignalData accepts its samples. The results
 * for signal 0 are appended to the outputs, which notify the host, and the station fetches the
 * points through GetSignalData.
 */
#include "Pemra_FRCSignals.h"

#include "ConfigKeys.h"
#include "PemraTexts.h"
#include "pemra_texts.h"

bool CPemra_FRCSignals::ClearSignalInputs() {
    m_Host.RemoveSignalInputs();
    return true;
}

bool CPemra_FRCSignals::DefineSignalInput(const CFRCInputDescriptor& descriptor, const CPemra_FRCMethod* method) {
    const long id = descriptor.m_nID;
    m_Host.SetSignalInput(descriptor);
    // Only the samples are forgotten, so a signal that no table row names keeps the filter length
    // it had before.
    m_Filters.ResetSignalFilter(id);
    if (!method || method->m_ExtSignalDataArr.empty()) return false;
    const auto& names = method->m_ExtSignalDataArr;
    for (const FCTableRow& row : method->m_FCTable) {
        // Rows whose index points outside the signal names are skipped, which also protects the
        // array access below.
        if (row.Index < 0 || row.Index >= static_cast<int>(names.size())) continue;
        if (!ConfigTextsEqual(names[static_cast<std::size_t>(row.Index)], descriptor.m_strName)) continue;
        return m_Filters.SetSignalFilter(id, row.Filter);
    }
    return false;
}

bool CPemra_FRCSignals::PutSignalData(long id, const double* samples, long count) {
    if (!m_Host.HasSignalInput(id)) return false;
    double level = 0.0, slope = 0.0;
    // The filter lock is let go before the outputs take theirs.
    if (!m_Filters.PutSamples(id, samples, count, level, slope)) return true;
    if (id == 0) {
        // One time is taken for both outputs, so their points line up. Each call adds a single
        // point however many samples it brought: 100 samples still give one level and one slope.
        const double now = m_Host.GetRunTime();
        AppendLevel(now, level);
        AppendSlope(now, slope);
    }
    return true;
}

// An identifier of -1 marks an output as not yet described; GetSignalInfo relies on this to tell
// its first call from its second.
void CPemra_FRCSignals::PrepareSignals() {
    m_Level.SetId(-1);
    m_Slope.SetId(-1);
}

long CPemra_FRCSignals::GetSignalCount() const { return m_Host.IsMasterSubDevice() ? 2 : 0; }

bool CPemra_FRCSignals::GetSignalInfo(long index, long* signalId, long& signalType, CString& name,
                                      CString& baseUnits, bool& scalable, double* coefToBase) {
    UINT nameId;
    long id;
    if (m_Level.GetId() == -1) {
        // The station's index is kept as the identifier OutputById searches for; the 0 or 1 in
        // `id` is only handed back through signalId.
        m_Level.SetId(index);
        nameId = IDS_PEMRA_SIGNAL_LEVEL;
        id = 0;
    } else if (m_Slope.GetId() == -1) {
        m_Slope.SetId(index);
        nameId = IDS_PEMRA_SIGNAL_SLOPE;
        id = 1;
    } else {
        return false;
    }
    if (signalId) *signalId = id;
    signalType = kSignalType;
    name.Format(L"%s1 %s", LoadPemraText(nameId).GetString(), m_Host.GetName().GetString());
    baseUnits = LoadPemraText(IDS_PEMRA_SIGNAL_UNITS);
    scalable = true;
    if (coefToBase) *coefToBase = kCoefficientToBase;
    return true;
}

CPemra_FRCOutputSignal* CPemra_FRCSignals::OutputById(long id) {
    // An output the station has not described has no identifier yet.
    if (id == -1) return nullptr;
    if (id == m_Level.GetId()) return &m_Level;
    if (id == m_Slope.GetId()) return &m_Slope;
    return nullptr;
}

bool CPemra_FRCSignals::GetSignalData(long id, long* count, double* times, double* values) {
    CPemra_FRCOutputSignal* output = OutputById(id);
    return output && output->Take(count, times, values);
}

void CPemra_FRCSignals::ClearAuxiliaryData() {
    m_Level.Clear();
    m_Slope.Clear();
}

bool CPemra_FRCSignals::AppendLevel(double time, double value) {
    return m_Level.Append(time, value, [this](long id, long n) { m_Host.FireAuxiliarySignal(id, n); });
}

bool CPemra_FRCSignals::AppendSlope(double time, double value) {
    return m_Slope.Append(time, value, [this](long id, long n) { m_Host.FireAuxiliarySignal(id, n); });
}
