#include "QorStream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "Units.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Places of a value computed here (the smoothing, the straight line between
// two items, the D function): the finest item, 0.005 mAU, and one more. The
// filter keeps its own values unrounded; only what is written is rounded.
constexpr int kComputedPlaces = 4;
constexpr unsigned kSyncModulus = 65536;

CBitMask64 TrailerMask(const QorStatusTrailer& trailer) {
    CBitMask64 mask;
    mask.FromBytes(trailer.ErrorBytes, 4);
    return mask;
}

}  // namespace

CQorStream::CQorStream(double smoothing) : m_Smoothed(QOR_SPECTRUM_POINTS, 0.0) { m_Settings.Smoothing = smoothing; }

void CQorStream::Reset(double smoothing) {
    std::lock_guard g(m_Lock);
    m_Settings = QorStreamSettings{};
    m_Settings.Smoothing = smoothing;
    m_nLineCount = 0;
    m_dStatusTime = -1.0;
    m_nState = 0;
    m_ErrorMask.Clear();
    std::fill(std::begin(m_Channel), std::end(m_Channel), 0.0);
    std::fill(std::begin(m_ChannelStatus), std::end(m_ChannelStatus), 0u);
    m_Raw.Count = 0;
    std::fill(m_Smoothed.begin(), m_Smoothed.end(), 0.0);
    m_bSmoothingStarted = false;
    m_nExpectedSync = 0;
    m_bSyncKnown = false;
    m_nSyncGaps = 0;
    m_nSyncRestarts = 0;
    m_SyncBudget = CGapBudget(QOR_SYNC_GAP_MARGIN_MS / 1000.0, 0.0);
    m_nRateCounter = 0;
    m_nWrittenCount = 0;
    m_nLastSpectrumPoints = 0;
}

void CQorStream::SetSeries18(bool series18) {
    std::lock_guard g(m_Lock);
    m_bSeries18 = series18;
}

void CQorStream::SetChannelCount(int count) {
    std::lock_guard g(m_Lock);
    m_nChannels = std::clamp(count, 0, QOR_CHANNELS);
}

QorStreamSettings CQorStream::GetSettings() const {
    std::lock_guard g(m_Lock);
    return m_Settings;
}

void CQorStream::SetSampleRate(int hz) {
    std::lock_guard g(m_Lock);
    m_Settings.SampleRate = hz;
}

void CQorStream::SetSmoothing(double weight) {
    std::lock_guard g(m_Lock);
    m_Settings.Smoothing = weight;
}

void CQorStream::SetDFunction(int function, double threshold) {
    std::lock_guard g(m_Lock);
    m_Settings.DFunction = function;
    m_Settings.DThreshold = std::round(threshold * 100.0) / 100.0;
}

void CQorStream::SetWavelengths(const int nm[QOR_CHANNELS]) {
    std::lock_guard g(m_Lock);
    std::copy(nm, nm + QOR_CHANNELS, m_Settings.Wavelength);
}

void CQorStream::SetPdaRange(int first, int last) {
    std::lock_guard g(m_Lock);
    m_Settings.PdaFirst = first;
    m_Settings.PdaLast = last;
}

int CQorStream::GetLineCount() const {
    std::lock_guard g(m_Lock);
    return m_nLineCount;
}

CBitMask64 CQorStream::GetErrorMask() const {
    std::lock_guard g(m_Lock);
    return m_ErrorMask;
}

void CQorStream::NoteStatus(double nowMs, int state, const CBitMask64& errors) {
    std::lock_guard g(m_Lock);
    m_dStatusTime = nowMs;
    m_nState = state;
    m_ErrorMask = errors;
}

QorStreamSnapshot CQorStream::GetSnapshot() const {
    std::lock_guard g(m_Lock);
    QorStreamSnapshot s;
    s.LineCount = m_nLineCount;
    s.StatusTime = m_dStatusTime;
    s.State = m_nState;
    s.ErrorMask = m_ErrorMask;
    std::copy(std::begin(m_Channel), std::end(m_Channel), s.Channel);
    std::copy(std::begin(m_ChannelStatus), std::end(m_ChannelStatus), s.ChannelStatus);
    s.SyncGaps = m_nSyncGaps;
    s.SyncRestarts = m_nSyncRestarts;
    s.WrittenCount = m_nWrittenCount;
    s.Settings = m_Settings;
    s.Smoothed.assign(m_Smoothed.begin(), m_Smoothed.begin() + m_Raw.Count);
    s.FirstWavelength = m_Raw.Count > 0 ? m_Raw.Wavelength[0] : 0.0;
    s.PointStatus.assign(m_Raw.Status.begin(), m_Raw.Status.begin() + m_Raw.Count);
    return s;
}

int CQorStream::GetWrittenCount() const {
    std::lock_guard g(m_Lock);
    return m_nWrittenCount;
}

void CQorStream::StoreDemoPoint(int index, double wavelength, double value) {
    std::lock_guard g(m_Lock);
    m_Raw.Wavelength[index] = wavelength;
    m_Raw.Value[index] = value;
    m_Raw.Status[index] = 0;
    m_Smoothed[index] = value;
}

void CQorStream::SetSpectrumCount(int count) {
    std::lock_guard g(m_Lock);
    m_Raw.Count = std::clamp(count, 0, QOR_SPECTRUM_POINTS);
}

// ---- lines ---------------------------------------------------------------------------------------

void CQorStream::Take(const BYTE* line, int length, double nowMs, QorStreamOutput& out) {
    out.Taken = false;
    out.Kind = GetQorLineKind(line, length);
    out.StatusRecord = false;
    out.State = -1;
    out.GapPlaces = 0;
    out.Write = false;
    out.Spectrum.clear();
    out.GapSpectrumPoints = 0;
    out.Losses = QOR_LOSS_NONE;
    out.Lost = 0;
    out.SyncGap = false;
    out.SyncRestart = false;
    out.SyncGapInSilence = false;
    out.SyncBound = 0;
    out.MissingChannels = 0;
    std::lock_guard g(m_Lock);
    switch (out.Kind) {
        case QOR_LINE_SA:
            TakeSA(line, length, nowMs, out);
            break;
        case QOR_LINE_SZ:
            TakeSZ(line, length, nowMs, out);
            break;
        case QOR_LINE_SY:
            // A damaged record is not taken; the next one comes with the next
            // poll or line, and no sample depends on it.
            if (DecodeSYLine(line, length, out.Status) == QOR_LINE_OK) {
                out.Taken = out.StatusRecord = true;
                m_dStatusTime = nowMs;
                m_nState = out.State = out.Status.State();
                m_ErrorMask = out.Status.ErrorMask();
            }
            break;
        case QOR_LINE_AB:
        case QOR_LINE_AX:
            TakeReadings(line, length, out.Kind == QOR_LINE_AX, out);
            break;
        default:
            TakeGlued(line, length, out);
            break;
    }
}

bool CQorStream::TakeGlued(const BYTE* line, int length, QorStreamOutput& out) {
    static constexpr struct {
        const char* prefix;
        QorLineKind kind;
    } kData[] = {{"SAs", QOR_LINE_SA}, {"SZs", QOR_LINE_SZ}, {"ABs", QOR_LINE_AB}, {"AXs", QOR_LINE_AX}};
    const std::string_view text(reinterpret_cast<const char*>(line), static_cast<size_t>(std::max(length, 0)));
    size_t first = std::string_view::npos;
    for (const auto& k : kData) {
        const size_t at = text.find(k.prefix, 1);
        if (at < first) {
            first = at;
            out.Kind = k.kind;
        }
    }
    if (first == std::string_view::npos) {
        out.Kind = QOR_LINE_UNKNOWN;
        return false;
    }
    // What the noise left of the line is not read: a value taken from part
    // of it could be any number. Its place is a gap, told as damaged.
    NoteLine();
    out.Taken = true;
    out.Losses |= QOR_LOSS_DAMAGED;
    switch (out.Kind) {
        case QOR_LINE_SA:
            if (PassesThinning()) WritePlace(out, true);
            break;
        case QOR_LINE_SZ:
            // Its sync number is unread: the next line's number tells its
            // place as lost, so it writes none of its own.
            break;
        default:
            // A readings line carries no spectrum: only the channels get a gap.
            out.Write = true;
            std::fill(std::begin(out.Channel), std::end(out.Channel), kNaN);
            ++m_nWrittenCount;
            break;
    }
    if (out.Kind != QOR_LINE_AB && out.Kind != QOR_LINE_AX) ++m_nRateCounter;
    return true;
}

void CQorStream::NoteLine() { ++m_nLineCount; }

bool CQorStream::PassesThinning() const {
    const unsigned r = m_nRateCounter % 5;
    switch (m_Settings.SampleRate) {
        case 1:
            return r == 0;
        case 2:
            return r == 0 || r == 2;
        default:
            return true;
    }
}

void CQorStream::TakeSA(const BYTE* line, int length, double nowMs, QorStreamOutput& out) {
    NoteLine();
    out.Taken = true;
    const QorLineResult result = DecodeSALine(line, length, m_SA);
    bool gap = true;
    if (result == QOR_LINE_REFUSED) {
        out.Losses |= QOR_LOSS_REFUSED;
    } else if (result != QOR_LINE_OK) {
        out.Losses |= QOR_LOSS_DAMAGED;
    } else {
        m_dStatusTime = nowMs;
        m_nState = out.State = m_SA.Trailer.State;
        m_ErrorMask = TrailerMask(m_SA.Trailer);
        m_Raw = m_SA.Spectrum;
        const int n = m_Raw.Count;
        if (n == 0) {
            out.Losses |= QOR_LOSS_EMPTY;
        } else {
            gap = false;
            // The series-18 instruments smooth their spectra themselves.
            const bool seed = m_bSeries18 || !m_bSmoothingStarted;
            for (int k = 0; k < n; ++k)
                m_Smoothed[k] = seed ? m_Raw.Value[k]
                                     : m_Smoothed[k] + (m_Raw.Value[k] - m_Smoothed[k]) * m_Settings.Smoothing;
            if (!m_bSeries18) m_bSmoothingStarted = true;
            ChannelsFromSpectrumLine();
        }
    }
    if (PassesThinning()) WritePlace(out, gap);
    ++m_nRateCounter;
}

void CQorStream::TakeSZ(const BYTE* line, int length, double nowMs, QorStreamOutput& out) {
    NoteLine();
    out.Taken = true;
    const QorLineResult result = DecodeSZLine(line, length, m_SZ);
    if (m_SZ.HasSync) {
        const unsigned sync = m_SZ.Sync;
        m_SyncBudget.SetRate(std::max(m_Settings.SampleRate, 1), nowMs);
        if (!m_bSyncKnown) m_SyncBudget.Start(nowMs);
        if (m_bSyncKnown && sync != m_nExpectedSync) TakeSyncJump(sync, nowMs, out);
        // The line's own place spends the budget too: a jump claims no more
        // places than the time the lines before it left.
        m_SyncBudget.Charge(nowMs, 1);
        m_nExpectedSync = (sync + 1) % kSyncModulus;
        m_bSyncKnown = true;
    }
    // A refused line or a damaged header carries no number: the next line's
    // number tells the place as lost.
    if (result == QOR_LINE_OK) {
        m_dStatusTime = nowMs;
        m_Raw = m_SZ.Spectrum;
        std::copy(m_Raw.Value.begin(), m_Raw.Value.begin() + m_Raw.Count, m_Smoothed.begin());
        if (m_Raw.Count == 0) {
            out.Losses |= QOR_LOSS_EMPTY;
            WritePlace(out, true);
        } else {
            ChannelsFromSpectrumLine();
            WritePlace(out, false);
        }
    } else if (result == QOR_LINE_BAD_BODY) {
        out.Losses |= QOR_LOSS_DAMAGED;
        WritePlace(out, true);
    }
    ++m_nRateCounter;
}

void CQorStream::TakeSyncJump(unsigned sync, double nowMs, QorStreamOutput& out) {
    out.SyncReceived = sync;
    out.SyncExpected = m_nExpectedSync;
    out.Lost = (sync + kSyncModulus - m_nExpectedSync) % kSyncModulus;
    // The instrument's numbers alone would let one line claim 65535 lost
    // ones, each a full gap spectrum: the time that passed bounds them, once
    // for the whole stream, and the time since the line before.
    out.SyncBound = static_cast<unsigned>(std::min(std::floor(m_SyncBudget.JumpBound(nowMs)), double(kSyncModulus)));
    if (!m_SyncBudget.Spend(nowMs, out.Lost)) {
        out.SyncRestart = true;
        out.Losses |= QOR_LOSS_SYNC_RESTART;
        ++m_nSyncRestarts;
        return;
    }
    out.SyncGap = true;
    out.GapPlaces = std::min(out.Lost, QOR_MAX_GAP_PLACES);
    out.Losses |= QOR_LOSS_SYNC_GAP;
    ++m_nSyncGaps;
}

void CQorStream::TakeReadings(const BYTE* line, int length, bool checked, QorStreamOutput& out) {
    NoteLine();
    out.Taken = true;
    QorChannelReadings readings;
    const QorLineResult result = DecodeChannelLine(line, length, checked, readings);
    if (result == QOR_LINE_REFUSED) out.Losses |= QOR_LOSS_REFUSED;
    if (result == QOR_LINE_BAD_BODY) out.Losses |= QOR_LOSS_DAMAGED;
    out.Write = true;
    for (int k = 0; k < QOR_CHANNELS; ++k) {
        if (readings.Present[k]) {
            m_Channel[k] = readings.Value[k];
            m_ChannelStatus[k] = readings.Status[k];
            out.Channel[k] = m_Channel[k];
        } else {
            out.Channel[k] = kNaN;
            if (result == QOR_LINE_OK && k < m_nChannels) out.MissingChannels |= 1 << k;
        }
    }
    if (out.MissingChannels) out.Losses |= QOR_LOSS_CHANNELS;
    ++m_nWrittenCount;
}

void CQorStream::ChannelsFromSpectrum(int channels) {
    const int n = m_Raw.Count;
    for (int i = 0; i < channels; ++i) {
        const double position = m_Settings.Wavelength[i] - m_Raw.Wavelength[0] + 0.5;
        int index = position < 1.0 ? 0 : static_cast<int>(std::min(position, double(n - 1)));
        index = std::clamp(index, 0, n - 1);
        m_Channel[i] = m_Smoothed[index];
        m_ChannelStatus[i] = m_Raw.Status[index];
    }
}

void CQorStream::ApplyDFunction() {
    const double a = m_Channel[0], b = m_Channel[1];
    const DWORD sa = m_ChannelStatus[0], sb = m_ChannelStatus[1];
    const DWORD larger = std::max(sa, sb);
    double& d = m_Channel[3];
    DWORD& sd = m_ChannelStatus[3];
    switch (m_Settings.DFunction) {
        case 1: d = a + b; sd = larger; break;
        case 2: d = a - b; sd = larger; break;
        case 3: d = (a + b) / 2; sd = larger; break;
        case 4: d = (a - b) / 2; sd = larger; break;
        case 5:
            d = a > b ? a : b;
            sd = a > b ? sa : sb;
            break;
        case 6:
            if (a >= m_Settings.DThreshold && b >= m_Settings.DThreshold) {
                d = a / b;
                sd = larger;
            } else {
                d = 0.0;
                sd = 0;
            }
            break;
        case 7: d = -a; sd = sa; break;
        case 8: d = std::fabs(a); sd = sa; break;
        default:
            // A function the instrument does not know leaves D as it was.
            break;
    }
}

// A spectrum line carries no channel D of its own (the instrument's readings
// lines do): D is formed here by the method's D function from A and B, or
// without one read from the spectrum like the others, so that a run with
// spectra has D as the instrument shows it.
void CQorStream::ChannelsFromSpectrumLine() {
    if (m_Settings.DFunction != 0) {
        ChannelsFromSpectrum(3);
        ApplyDFunction();
    } else {
        ChannelsFromSpectrum(4);
    }
}

int CQorStream::GapSpectrumLength() const {
    if (m_nLastSpectrumPoints > 0) return m_nLastSpectrumPoints;
    return std::max(0, m_Settings.PdaLast - m_Settings.PdaFirst + 1);
}

void CQorStream::WritePlace(QorStreamOutput& out, bool gap) {
    out.Write = true;
    ++m_nWrittenCount;
    if (gap) {
        std::fill(std::begin(out.Channel), std::end(out.Channel), kNaN);
    } else {
        for (int k = 0; k < QOR_CHANNELS; ++k) out.Channel[k] = KvoRoundValue(m_Channel[k], kComputedPlaces);
    }
    out.GapSpectrumPoints = GapSpectrumLength();
    if (gap) {
        out.Spectrum.assign(static_cast<size_t>(out.GapSpectrumPoints), kNaN);
        return;
    }
    const int n = m_Raw.Count;
    const int first = std::clamp(static_cast<int>(m_Settings.PdaFirst - m_Raw.Wavelength[0]), 0, n);
    const int points = std::min(m_Settings.PdaLast - m_Settings.PdaFirst + 1, n - first);
    if (points <= 0) return;  // the PDA's range lies outside this spectrum
    out.Spectrum.resize(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i)
        out.Spectrum[static_cast<size_t>(i)] = KvoRoundValue(m_Smoothed[first + i], kComputedPlaces);
    m_nLastSpectrumPoints = points;
}
