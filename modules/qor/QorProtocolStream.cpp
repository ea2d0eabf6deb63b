// CQorProtocol's data stream: the lines the detector sends by itself, taken
// by the stream state (QorStream.h) and delivered to the channels at their
// places, and the set-up that precedes the stream and the take-down that
// ends it.
#include <algorithm>
#include <limits>
#include <vector>

#include "CtrlApp.h"
#include "HiResTimer.h"
#include "Pipe.h"
#include "QorClassIds.h"
#include "QorProtocol.h"
#include "QorTexts.h"
#include "SubDevice.h"
#include "kvobase.h"
#include "qor_stream.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

CPBDetectorSubDevice* ActiveChannel(CDevice* device, long channel, REFCLSID kind) {
    auto* sub = dynamic_cast<CPBDetectorSubDevice*>(device->GetSubDevice(channel, kind));
    return sub && sub->IsActive() ? sub : nullptr;
}

}  // namespace

void CQorProtocol::TraceLine(int pipeIndex, LPCTSTR text) {
    CPipeProxy* proxy = GetDevice() ? GetDevice()->GetPipeProxy(pipeIndex) : nullptr;
    if (IPipe* pipe = proxy ? proxy->GetPipe() : nullptr) pipe->Trace(text);
}

bool CQorProtocol::ParseStream(int pipeIndex) {
    CQorDeviceRecord* record = Record("pD");
    if (!record) return false;
    int length = 0;
    const BYTE* line = PrepareReceivedFrame(&length);
    if (!line || length < 4) return false;
    const double now = m_pStreamNowMs ? m_pStreamNowMs() : GetHiResTimeMs();
    QorStreamOutput& out = m_StreamOut;
    record->m_Stream.Take(line, length, now, out);
    if (!out.Taken) return false;
    if (out.Kind != QOR_LINE_SY) record->m_dLastLineTime = now;
    if (out.State >= 0) record->m_nState = out.State;
    if (out.StatusRecord) ApplyStatusRecord(out.Status);
    if (out.SyncGap || out.SyncRestart) {
        CString trace;
        trace.Format(_T("*** Sync %u (%u) ***"), out.SyncReceived, out.SyncExpected);
        TraceLine(pipeIndex, trace);
    }
    // A detector that restarted and has not taken the method again streams
    // on its power-on settings: none of its lines is the method's. Their
    // places count as the silence the next line of the method ends, gaps at
    // their time.
    if (out.Write && !RestoreOwed()) {
        std::lock_guard g(m_PlacesLock);
        m_Places.Clock().SetPeriodMs(1000.0 / std::max(record->m_Stream.GetSettings().SampleRate, 1));
        m_nSilenceSpectrumPoints = out.GapSpectrumPoints;
        // A line whose sync number skipped has its lost lines counted by the
        // numbers (across a reconnection too: the instrument numbered on
        // while the link was down), and the clock counts no silence for it
        // as well - unless the time holds more than the numbers and a
        // silence besides: the numbering stood still with the stream (it
        // was off until the reconnection started it), and the time places
        // the line, the lost lines within its silence.
        bool numbered = out.SyncGap;
        if (numbered && m_Places.Clock().HoldsMoreThan(now, out.Lost + 1)) {
            numbered = false;
            out.GapPlaces = 0;
            out.SyncGapInSilence = true;
        }
        ReportSilence(m_Places.Take(
            now, out, [this](unsigned places) { WriteSilenceGaps(places); },
            [this](const QorStreamOutput& place) { DeliverStream(place); }, numbered));
    }
    ReportStreamLosses(out);
    return true;
}

bool CQorProtocol::RestoreOwed() {
    CDevice* device = GetDevice();
    if (!device) return false;
    for (long channel = 0; channel < QOR_CHANNELS; ++channel)
        if (CSubDevice* sub = device->GetSubDevice(channel, QOR_CLSID_DETECTOR); sub && sub->IsRestoreOwed()) return true;
    CSubDevice* pda = device->GetSubDevice(0, QOR_CLSID_PDADETECTOR);
    return pda && pda->IsRestoreOwed();
}

void CQorProtocol::FlushStreamPlaces() {
    std::lock_guard g(m_PlacesLock);
    ReportSilence(m_Places.Flush([this](unsigned places) { WriteSilenceGaps(places); },
                                 [this](const QorStreamOutput& place) { DeliverStream(place); }));
}

void CQorProtocol::WriteSilenceGaps(unsigned places) {
    QorStreamOutput gap;
    gap.Write = true;
    gap.GapPlaces = places - 1;
    gap.GapSpectrumPoints = m_nSilenceSpectrumPoints;
    std::fill(std::begin(gap.Channel), std::end(gap.Channel), kNaN);
    gap.Spectrum.assign(static_cast<size_t>(m_nSilenceSpectrumPoints), kNaN);
    DeliverStream(gap);
}

void CQorProtocol::ReportSilence(const StreamClockStep& step) {
    if (step.Gaps() == 0 && step.Unwritten == 0) return;
    CString text;
    text.Format(LoadQorString(IDS_QOR_LOSS_SILENCE), step.Gaps(), step.Unwritten);
    if (CDevice* device = GetDevice()) device->ReportDeviceError(QOR_SEVERITY_WARNING, IDS_QOR_LOSS_SILENCE, text);
}

void CQorProtocol::DeliverStream(const QorStreamOutput& out) {
    if (!out.Write) return;
    CDevice* device = GetDevice();
    CQorDeviceRecord* record = Record(nullptr);
    // Only the channels the instrument has: a configuration of four over a
    // two-channel instrument leaves C and D unwritten, not a gap per line.
    const long channels = record ? std::clamp(record->m_nChannelCount.load(), 0, QOR_CHANNELS) : QOR_CHANNELS;
    // Each channel: the gap places of the lost lines, then the line's own.
    std::vector<double> column(static_cast<size_t>(out.GapPlaces) + 1, kNaN);
    for (long channel = 0; channel < channels; ++channel) {
        CPBDetectorSubDevice* sub = ActiveChannel(device, channel, QOR_CLSID_DETECTOR);
        if (!sub) continue;
        column.back() = out.Channel[channel];
        sub->WriteData(static_cast<int>(column.size()), column.data());
    }
    CPBDetectorSubDevice* pda = ActiveChannel(device, 0, QOR_CLSID_PDADETECTOR);
    if (!pda) return;
    if (out.GapPlaces > 0 && out.GapSpectrumPoints > 0) {
        const std::vector<double> gap(static_cast<size_t>(out.GapSpectrumPoints), kNaN);
        for (unsigned i = 0; i < out.GapPlaces; ++i) pda->WriteData(out.GapSpectrumPoints, gap.data());
    }
    if (!out.Spectrum.empty()) pda->WriteData(static_cast<int>(out.Spectrum.size()), out.Spectrum.data());
}

void CQorProtocol::ReportStreamLosses(const QorStreamOutput& out) {
    if (out.Losses == QOR_LOSS_NONE) return;
    CDevice* device = GetDevice();
    const CString kind = LoadQorString(out.Kind == QOR_LINE_AB || out.Kind == QOR_LINE_AX ? IDS_QOR_LINE_READINGS
                                                                                            : IDS_QOR_LINE_SPECTRUM);
    auto report = [&](UINT id, const CString& text) { device->ReportDeviceError(QOR_SEVERITY_WARNING, id, text); };
    CString text;
    if (out.Losses & QOR_LOSS_SYNC_GAP) {
        text.Format(LoadQorString(IDS_QOR_LOSS_SYNC_GAP), out.SyncExpected, (out.SyncReceived + 65535u) % 65536u,
                    out.Lost);
        if (out.GapPlaces < out.Lost && !out.SyncGapInSilence)
            text.AppendFormat(LoadQorString(IDS_QOR_LOSS_GAP_BOUNDED), out.GapPlaces, out.Lost - out.GapPlaces);
        report(IDS_QOR_LOSS_SYNC_GAP, text);
    }
    if (out.Losses & QOR_LOSS_SYNC_RESTART) {
        text.Format(LoadQorString(IDS_QOR_LOSS_SYNC_RESTART), out.SyncExpected, out.SyncReceived, out.Lost,
                    out.SyncBound);
        report(IDS_QOR_LOSS_SYNC_RESTART, text);
    }
    if (out.Losses & QOR_LOSS_DAMAGED) {
        text.Format(LoadQorString(IDS_QOR_LOSS_DAMAGED), static_cast<LPCTSTR>(kind));
        report(IDS_QOR_LOSS_DAMAGED, text);
    }
    if (out.Losses & QOR_LOSS_REFUSED) {
        text.Format(LoadQorString(IDS_QOR_LOSS_REFUSED), static_cast<LPCTSTR>(kind));
        report(IDS_QOR_LOSS_REFUSED, text);
    }
    if (out.Losses & QOR_LOSS_EMPTY) report(IDS_QOR_LOSS_EMPTY, LoadQorString(IDS_QOR_LOSS_EMPTY));
    if (out.Losses & QOR_LOSS_CHANNELS) {
        CString letters;
        for (int k = 0; k < QOR_CHANNELS; ++k)
            if (out.MissingChannels & (1 << k)) letters.AppendFormat(letters.IsEmpty() ? _T("%c") : _T(", %c"), 'A' + k);
        text.Format(LoadQorString(IDS_QOR_LOSS_CHANNELS), static_cast<LPCTSTR>(letters));
        report(IDS_QOR_LOSS_CHANNELS, text);
    }
}

bool CQorProtocol::OpenStream(int) {
    CQorDeviceRecord* record = Record("pD");
    if (!record) return false;
    if (IsDemoMode()) {
        // The demo instrument is ready to measure as it connects, lamp on,
        // so that a demo run has readings to show.
        Connect(nullptr);
        SetLamp(true);
        return true;
    }
    // The sync numbers are kept: the instrument numbers on across a
    // reconnection, and the first line's number tells what the link lost
    // (or that the instrument restarted).
    record->m_bStreaming = false;
    // What each command answers does not stop the set-up: the poll restarts
    // the stream. A failed connection is told, for the data may then not
    // match the detector's settings.
    SetSpectraStream(false);
    SetDataStream(false);
    if (!Connect(nullptr))
        if (CDevice* device = GetDevice())
            device->ReportDeviceError(QOR_SEVERITY_WARNING, IDS_QOR_STREAM_UNCONNECTED,
                                      LoadQorString(IDS_QOR_STREAM_UNCONNECTED));
    WriteMF(false);
    WriteSR();
    WriteWavelengthWindow(record->m_nWLMin.load(), record->m_nWLMax.load());
    record->m_bFirstStatus = true;
    record->m_nLinesAtStreamStart = record->m_Stream.GetLineCount();
    record->m_bStreaming = true;
    return true;
}

bool CQorProtocol::CloseStream(int) {
    CQorDeviceRecord* record = Record("pD");
    if (!record) return false;
    if (IsDemoMode()) return true;
    record->m_bStreaming = false;
    FlushStreamPlaces();
    SetSpectraStream(false);
    SetDataStream(false);
    return true;
}
