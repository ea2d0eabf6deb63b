// CQorStream: what the Qor device knows of its instrument's data stream, and
// the one place that decides what each streamed line becomes for the
// channels A to D and the spectra: smoothing, the computed D channel, the
// thinning by the sample rate, and the gaps.
//
// A sample keeps its place: a line that was lost (a sync number skipped) or
// that arrived damaged or refused leaves a gap at its place - NaN in every
// channel, an all-NaN spectrum - and is named in the line's Loss for the
// station's event log. Values are never repeated to stand in for a lost line,
// and a channel the line did not carry is a gap, not its old value.
//
// Owned by the device record (CQorDeviceRecord::m_Stream). Take runs on the
// receive thread; the settings come from a method transfer on the station's
// or the poll thread, the snapshot is read by the poll and the monitor. Every
// operation holds the stream's lock for its own duration only and calls
// nothing outside the class; the caller writes the output to the subdevices
// after Take returned.
#pragma once

#include <cmath>
#include <mutex>
#include <vector>

#include "BitMask64.h"
#include "GapBudget.h"
#include "QorStreamLines.h"

constexpr int QOR_CHANNELS = 4;
// A sync gap is written as at most this many gap places (a gap spectrum has
// as many values as a spectrum); the rest is reported, not written. A sync
// number that jumps (an instrument restarted) must not make the module
// allocate without end.
constexpr unsigned QOR_MAX_GAP_PLACES = 4096;
// Sync gaps hold at most the lines the time since the stream's first
// numbered line had room for at the sample rate, plus this margin for the
// lines' jitter, granted once per stream (CGapBudget), less the lines and
// gaps written; and no more than the time since the line before holds, plus
// the margin. A jump beyond that is no run of lost lines but the
// instrument's numbering starting over (a restart): told and counted, never
// filled.
constexpr double QOR_SYNC_GAP_MARGIN_MS = 2000.0;

// What one line lost, for the station's event log (bits; a line may have
// lost the lines before it and its own data too).
enum QorStreamLoss : int {
    QOR_LOSS_NONE = 0,
    QOR_LOSS_SYNC_GAP = 1,  // lines skipped before this one: Lost of them
    QOR_LOSS_DAMAGED = 2,   // this line arrived damaged; its place is a gap
    QOR_LOSS_REFUSED = 4,   // the instrument sent "ERR" for this line's data
    QOR_LOSS_EMPTY = 8,     // the line's spectrum had no point; its place is a gap
    QOR_LOSS_CHANNELS = 16, // a readings line lacked channels (MissingChannels); they have a gap
    QOR_LOSS_SYNC_RESTART = 32,  // the sync number jumped further than the time allows: SyncBound
};

// The outcome of one line: what the caller writes to the subdevices, and
// what it traces and reports.
struct QorStreamOutput {
    bool Taken = false;  // the line was a data or status line (ParseStream's answer)
    QorLineKind Kind = QOR_LINE_UNKNOWN;
    bool StatusRecord = false;  // an "SYs" record, decoded into Status
    QorStatusRecord Status;
    int State = -1;  // the instrument's state when the line carried one

    // Gap places before the line's own place (a sync gap), already bounded.
    // A silence of the stream is the protocol's stream clock's to count.
    unsigned GapPlaces = 0;
    // The line's own place reaches the channels (after thinning).
    bool Write = false;
    double Channel[QOR_CHANNELS] = {};  // NaN where the channel has a gap
    // The PDA's part of the spectrum for the line's own place; all NaN when
    // the place is a gap. Empty: no spectrum for the PDA (readings lines,
    // or no spectrum written yet to size a gap with).
    std::vector<double> Spectrum;
    int GapSpectrumPoints = 0;  // the length of each gap spectrum before it

    int Losses = QOR_LOSS_NONE;
    unsigned Lost = 0;  // lines lost as the sync numbers count them
    unsigned SyncReceived = 0, SyncExpected = 0;  // for the trace of a sync gap
    bool SyncGap = false;
    bool SyncRestart = false;  // a jump beyond SyncBound lines: not filled
    // The skipped lines lie in a silence the stream clock counts (the
    // protocol's): GapPlaces is 0, the silence's gaps hold them.
    bool SyncGapInSilence = false;
    unsigned SyncBound = 0;    // the lines the stream's gap budget still held
    int MissingChannels = 0;  // bit k: channel A + k
};

// The settings a method gives the stream.
struct QorStreamSettings {
    int SampleRate = 5;  // Hz; 1 and 2 thin the spectrum lines
    double Smoothing = 1.0;  // weight of the newest spectrum
    int DFunction = 0;
    double DThreshold = 1.0;
    int Wavelength[QOR_CHANNELS] = {254, 254, 254, 254};
    int PdaFirst = 200, PdaLast = 400;
};

// A copy of what the poll and the monitor show.
struct QorStreamSnapshot {
    int LineCount = 0;
    double StatusTime = -1.0;  // -1: no status yet
    int State = 0;
    CBitMask64 ErrorMask;
    double Channel[QOR_CHANNELS] = {};
    DWORD ChannelStatus[QOR_CHANNELS] = {};
    unsigned SyncGaps = 0;
    unsigned SyncRestarts = 0;
    int WrittenCount = 0;
    QorStreamSettings Settings;
    std::vector<double> Smoothed;  // the smoothed spectrum, one point per nm
    double FirstWavelength = 0.0;
    std::vector<int> PointStatus;  // each point's status (flag word) as the line gave it
};

class CQorStream {
public:
    explicit CQorStream(double smoothing = 1.0);

    // The initial values of a new device.
    void Reset(double smoothing);
    // The instrument's model: a series-18 instrument smooths its spectra
    // itself and forms channel D without the module.
    void SetSeries18(bool series18);
    // The channels the instrument has (A to A + count - 1): a readings line
    // that lacks one of them leaves a gap; the others are not expected.
    void SetChannelCount(int count);

    // ---- settings (method transfer) ----------------------------------------------------------
    QorStreamSettings GetSettings() const;
    void SetSampleRate(int hz);
    void SetSmoothing(double weight);
    void SetDFunction(int function, double threshold);
    void SetWavelengths(const int nm[QOR_CHANNELS]);
    void SetPdaRange(int first, int last);
    // A status command's record (the poll).
    void NoteStatus(double nowMs, int state, const CBitMask64& errors);

    // ---- lines (receive thread) --------------------------------------------------------------
    // Decodes `line` and moves the stream on; `out` is reused from line to
    // line (its spectrum keeps its capacity).
    void Take(const BYTE* line, int length, double nowMs, QorStreamOutput& out);

    // The demo instrument's spectrum over the PDA range: a band of 100 mAU
    // at 300 nm with a little noise from `noise` (0 to 9 tenths of a mAU).
    // The range's width is the count; an empty range leaves no points.
    template <class Noise>
    void MakeDemoSpectrum(Noise&& noise);

    QorStreamSnapshot GetSnapshot() const;
    int GetLineCount() const;
    CBitMask64 GetErrorMask() const;
    int GetWrittenCount() const;

private:
    void StoreDemoPoint(int index, double wavelength, double value);
    void SetSpectrumCount(int count);
    void TakeSA(const BYTE* line, int length, double nowMs, QorStreamOutput& out);
    void TakeSZ(const BYTE* line, int length, double nowMs, QorStreamOutput& out);
    void TakeReadings(const BYTE* line, int length, bool checked, QorStreamOutput& out);
    void NoteLine();
    // The thinning test for the current rate counter.
    bool PassesThinning() const;
    // Channel values and statuses from the smoothed spectrum (A to D, or A
    // to C when D is computed or left to the instrument).
    void ChannelsFromSpectrum(int channels);
    void ApplyDFunction();
    // Channels A to D from the spectrum line just taken.
    void ChannelsFromSpectrumLine();
    // The line's own place into `out`: the channels and the PDA's part of the
    // spectrum, or a gap in both.
    void WritePlace(QorStreamOutput& out, bool gap);
    int GapSpectrumLength() const;
    // A line whose stream prefix lies behind other bytes (noise glued in
    // front): damaged, its place a gap. False when no data prefix is in it.
    bool TakeGlued(const BYTE* line, int length, QorStreamOutput& out);
    // A sync number other than the expected one: a gap of the lines lost, or
    // a restart when the stream's gap budget holds fewer.
    void TakeSyncJump(unsigned sync, double nowMs, QorStreamOutput& out);

    mutable std::mutex m_Lock;
    QorStreamSettings m_Settings;
    bool m_bSeries18 = false;
    int m_nChannels = QOR_CHANNELS;
    int m_nLineCount = 0;
    double m_dStatusTime = -1.0;
    int m_nState = 0;
    CBitMask64 m_ErrorMask;
    double m_Channel[QOR_CHANNELS] = {};
    DWORD m_ChannelStatus[QOR_CHANNELS] = {};
    QorSALine m_SA;  // decoding buffers: no allocation per line
    QorSZLine m_SZ;
    QorSpectrum m_Raw;
    std::vector<double> m_Smoothed;
    bool m_bSmoothingStarted = false;
    unsigned m_nExpectedSync = 0;
    bool m_bSyncKnown = false;
    unsigned m_nSyncGaps = 0;
    unsigned m_nSyncRestarts = 0;
    // What the sync numbers may still claim, from the device's first
    // numbered line (across reconnections: the instrument numbers on).
    CGapBudget m_SyncBudget{QOR_SYNC_GAP_MARGIN_MS / 1000.0, 0.0};
    unsigned m_nRateCounter = 0;
    int m_nWrittenCount = 0;
    int m_nLastSpectrumPoints = 0;
};

// The demo instrument's absorbance (mAU) at `wl` nm: a band of 100 mAU at
// 300 nm, with `noise` (its last digit) tenths of a mAU on top, in the
// hundredths a readings line carries.
inline double QorDemoAbsorbance(double wl, int noise) {
    const double band = (wl - 300.0) * (wl - 300.0) / 1000.0;
    return std::round(100.0 * std::exp(-band) * 100.0 + (noise % 10) * 10.0) / 100.0;
}

template <class Noise>
void CQorStream::MakeDemoSpectrum(Noise&& noise) {
    const QorStreamSettings settings = GetSettings();
    const int n = settings.PdaLast - settings.PdaFirst + 1;
    for (int i = 0; i < n && i < QOR_SPECTRUM_POINTS; ++i) {
        const double wl = settings.PdaFirst + i;
        StoreDemoPoint(i, wl, QorDemoAbsorbance(wl, noise()));
    }
    SetSpectrumCount(n);
}
