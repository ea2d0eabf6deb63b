// CTavraProtocol: the frames the instrument sends by itself - status,
// channel data and spectra - decoded (TavraFrames.h), stored in the device
// record, and the samples handed to the active channels at their true
// places: a lost frame leaves a gap (NaN points, an all-NaN spectrum) where
// its samples belonged, and the loss is told to the station as a warning.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "DetectorState.h"
#include "HiResTimer.h"
#include "InputEdges.h"
#include "Pipe.h"
#include "SubDevice.h"
#include "TavraBytes.h"
#include "TavraClassIds.h"
#include "TavraDevice.h"
#include "TavraFormat.h"
#include "TavraProtocol.h"
#include "SampleSink.h"
#include "TavraTexts.h"
#include "kvobase.h"

namespace {

// Takes one frame the instrument sent unasked, picks a handler by the type word in its header,
// decodes the payload and stores it in the device record. Channel data and spectra share one path:
// under the record lock the values are stored and the sequence number is compared with the
// expected one, then, with the lock released, losses are reported and samples are passed to the
// active sub-devices. A frame can be held back in the record until a later one arrives; it must be
// copied out before the new frame may replace it. Status frames only refresh the record and report
// input edges.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Appends to a channel; `announce` false leaves the station's data event to
// another write of the same frame (see ISampleSink).
void Append(CSubDevice* sub, int count, const double* values, bool newArray, bool announce) {
    // Only a sink can be told about new arrays and announcements; a sub-device without that
    // interface gets a plain WriteData, and both flags are dropped.
    if (auto* sink = dynamic_cast<ISampleSink*>(sub))
        sink->AppendSamples(count, values, newArray, announce);
    else
        sub->WriteData(count, values);
}

// The channels a channel-data frame reaches; the last of them announces
// the frame.
class CChannelDelivery {
public:
    explicit CChannelDelivery(CTavraDevice* device) {
        // The record holds eight detector and two math values; further
        // channels have nothing to receive.
        const long detectors = std::min<long>(device->ChannelCount(TAVRA_CLSID_DETECTOR), TAVRA_DETECTOR_CHANNELS);
        // Detectors are added before math channels, so the last active math channel announces the
        // frame, or the last active detector if there is none.
        for (long i = 0; i < detectors; ++i) Add(device->GetSubDevice(i, TAVRA_CLSID_DETECTOR), false, i);
        const long maths = std::min<long>(device->ChannelCount(TAVRA_CLSID_MATHDETECTOR), TAVRA_MATH_CHANNELS);
        for (long j = 0; j < maths; ++j) Add(device->GetSubDevice(j, TAVRA_CLSID_MATHDETECTOR), true, j);
    }
    // `fill` gaps, then the frame's value, in every channel.
    void Write(DWORD fill, const double* detector, const double* math, bool announce) {
        // One buffer serves all channels: with a fill of 3 it holds NaN, NaN, NaN and a last slot
        // for the value, four points in all.
        std::vector<double> column(static_cast<size_t>(fill) + 1, kNaN);
        for (size_t k = 0; k < m_Channels.size(); ++k) {
            const Channel& channel = m_Channels[k];
            // Only the last slot changes from channel to channel, so the NaN places before it stay
            // as they were set.
            column.back() = channel.math ? math[channel.index] : detector[channel.index];
            Append(channel.sub, static_cast<int>(column.size()), column.data(), false,
                   announce && k + 1 == m_Channels.size());
        }
    }

private:
    struct Channel {
        CSubDevice* sub;
        bool math;
        long index;
    };
    // Inactive or absent sub-devices are left out here rather than in Write; otherwise the last
    // entry might be one that receives nothing, and the announcement would be lost with it.
    void Add(CSubDevice* sub, bool math, long index) {
        if (sub && sub->IsActive()) m_Channels.push_back({sub, math, index});
    }
    std::vector<Channel> m_Channels;
};

// Where a data frame stands in its stream, worked out under the record lock
// from the stream's fields: the gap counter the trace shows (-1: the
// expected number), and the places lost before the frame.
struct CStreamArrival {
    DWORD expected = 0;
    LONG gaps = -1;
    TAVRA_STREAM_STEP step;
};

// Moves the stream's counters on by one frame, changing the record's fields through the
// references, so the caller must hold the record lock. With 10 expected and 13 arriving, the gap
// counter goes up by one, the step is worked out from 10 and 13, and 14 is expected next.
CStreamArrival Arrive(DWORD& expectedSeq, LONG& gapCount, DWORD& frameCount, TAVRA_STREAM_CLOCK& clock,
                      DWORD sequence, WORD periodMs, double nowMs, DWORD pointsPerPlace) {
    CStreamArrival arrival;
    arrival.expected = expectedSeq;
    if (sequence != expectedSeq) arrival.gaps = ++gapCount;
    // The step compares the frame with the number expected before it, so this has to run before
    // expectedSeq is moved on below.
    arrival.step = StepTavraStream(clock, expectedSeq, sequence, periodMs, nowMs, pointsPerPlace);
    ++frameCount;
    // The next number follows the frame that did arrive, so one loss is counted once and not again
    // on each later frame. After the highest DWORD the sum wraps to 0.
    expectedSeq = sequence + 1;
    return arrival;
}

// The value a sample leaves in the record: a non-measurement keeps the
// point's previous value.
double Apply(const TAVRA_SAMPLE& sample, double previous, LONG& error) {
    // The error code is stored for measured and unmeasured samples alike, so a point that keeps
    // its older value still carries the newest code.
    error = sample.Error;
    return sample.Measured ? sample.Value : previous;
}

}  // namespace

// The line is dropped silently when there is no device, proxy or pipe to trace to.
void CTavraProtocol::TraceLine(LPCTSTR text) {
    CDevice* device = GetDevice();
    CPipeProxy* proxy = device ? device->GetPipeProxy(0) : nullptr;
    if (IPipe* pipe = proxy ? proxy->GetPipe() : nullptr) pipe->Trace(text);
}

// Both clocks are flagged in one visit to the record, so no frame can be handled with only one of
// them marked.
void CTavraProtocol::MarkStreamsRestarted(CTavraDevice* device) {
    device->WithAllData([](TAVRA_ALL_DATA& all) { all.ChannelClock.Restarted = all.SpectrumClock.Restarted = 1; });
}

// Turns a step already worked out into a trace line and up to three warnings, in stream order: the
// stand-still before the held frame, the one before this frame, then the gap or restart. It runs
// after the record lock is released and takes all it needs as arguments.
void CTavraProtocol::OnStreamStep(CTavraDevice* device, bool spectra, DWORD sequence, DWORD expected, LONG gaps,
                                  const TAVRA_STREAM_STEP& step) {
    // A count of -1 means the sequence number was the expected one, and nothing is traced.
    if (gaps >= 0) {
        CString line;
        line.Format(spectra ? _T("*** Sync Sp. %u (%u) ***") : _T("*** Sync Ch. %u (%u) ***"), sequence,
                    static_cast<DWORD>(gaps));
        TraceLine(line);
    }
    // A stand-still's places, written before the frame numbered `number`.
    auto still = [&](double silenceMs, DWORD number, ULONGLONG lost, DWORD fill) {
        CString text;
        text.Format(LoadModuleString(spectra ? IDS_TAVRA_SPECTRUM_STILL : IDS_TAVRA_CHANNEL_STILL), silenceMs / 1000.0,
                    static_cast<unsigned>(number), static_cast<unsigned long long>(lost));
        // The places left unfilled are named as well: with 500 lost and a fill of 100, the added
        // text gives 100 and 400.
        if (fill < lost)
            text.AppendFormat(LoadModuleString(IDS_TAVRA_FILL_BOUNDED), static_cast<unsigned>(fill),
                              static_cast<unsigned long long>(lost - fill));
        device->ReportDeviceError(TAVRA_SEVERITY_WARNING, TAVRA_LOSS_STREAM_STILL, text);
    };
    // The held frame is the one that arrived just before this one, so its number is one below the
    // expected: after frame 41 the expected number is 42.
    if (step.ReleaseHeld && step.HeldLost > 0) still(step.HeldSilenceMs, expected - 1, step.HeldLost, step.HeldFill);
    if (step.StillLost > 0) still(step.StillSilenceMs, sequence, step.StillLost, step.Fill);
    // A stand-still may have been reported above even though the numbering is in step, so this
    // return must come after those warnings.
    if (step.Event == TAVRA_STREAM_IN_STEP) return;
    CString text;
    if (step.Event == TAVRA_STREAM_GAP) {
        // The missing range is inclusive: with 10 expected and 13 arriving it reads 10 to 12.
        text.Format(LoadModuleString(spectra ? IDS_TAVRA_SPECTRUM_GAP : IDS_TAVRA_CHANNEL_GAP),
                    static_cast<unsigned>(expected), static_cast<unsigned>(sequence - 1),
                    static_cast<unsigned long long>(step.Lost));
    } else {
        text.Format(LoadModuleString(spectra ? IDS_TAVRA_SPECTRUM_RESTART : IDS_TAVRA_CHANNEL_RESTART),
                    step.SilenceMs / 1000.0, static_cast<unsigned>(sequence), static_cast<unsigned>(expected),
                    static_cast<unsigned long long>(step.Lost));
    }
    if (step.Fill < step.Lost)
        text.AppendFormat(LoadModuleString(IDS_TAVRA_FILL_BOUNDED), static_cast<unsigned>(step.Fill),
                          static_cast<unsigned long long>(step.Lost - step.Fill));
    const long code = step.Event == TAVRA_STREAM_GAP ? TAVRA_LOSS_SEQUENCE_GAP : TAVRA_LOSS_STREAM_RESTART;
    device->ReportDeviceError(TAVRA_SEVERITY_WARNING, code, text);
}

// Returns false only when there is no device. Frames that are too short, of a type without a case
// or refused by their handler still return true, as the handlers' results are not used.
bool CTavraProtocol::OnUnsolicitedFrame(int) {
    CTavraDevice* device = GetTavraDevice();
    if (!device) {
        KvoAssertFailed(__FILE__, __LINE__, "pD");
        return false;
    }
    int length = 0;
    const BYTE* frame = PrepareReceivedFrame(&length);
    // The length is checked before the header's length and type words are read.
    if (!frame || length < TAVRA_HEADER_SIZE) return true;
    // The payload length is the instrument's word; what arrived bounds it.
    const int payload = std::min<int>(tavra_bytes::WordAt(frame + 4), length - TAVRA_HEADER_SIZE);
    switch (tavra_bytes::WordAt(frame + 6)) {
        case TAVRA_FRAME_STATUS:
            OnStatusFrame(device, frame + TAVRA_HEADER_SIZE, payload);
            break;
        case TAVRA_FRAME_SPECTRUM:
            OnSpectrumFrame(device, frame + TAVRA_HEADER_SIZE, payload);
            break;
        case TAVRA_FRAME_CHANNELS:
            OnChannelDataFrame(device, frame + TAVRA_HEADER_SIZE, payload);
            break;
        default:
            break;
    }
    return true;
}

// Decodes one raw sample by the same rule as the frame handlers: an unmeasured sample returns
// `previous`. The error pointer is required; without it the result is 0.
double CTavraProtocol::DecodeSample(DWORD raw, double previous, LONG* error, double scale) {
    if (!error) {
        KvoAssertFailed(__FILE__, __LINE__, "v_err");
        return 0;
    }
    return Apply(DecodeTavraSample(raw, scale), previous, *error);
}

// Stores the two running counts of status page 0 and, when a check is due, compares them with the
// counts kept from before the outage. It writes to the record directly, so the caller must hold
// the record lock.
void CTavraProtocol::NotePageZero(TAVRA_ALL_DATA& all, const BYTE* page, double nowMs) {
    // Reads four bytes, lowest first: 10 0E 00 00 in hex gives 3600. Each byte is widened to DWORD
    // before the shift, so a high top byte cannot run into the sign bit of an int.
    auto dword = [page](int at) {
        return DWORD(page[at]) | DWORD(page[at + 1]) << 8 | DWORD(page[at + 2]) << 16 | DWORD(page[at + 3]) << 24;
    };
    all.PageZeroRunSeconds = dword(kPageZeroRunTime);
    all.PageZeroAgeSeconds = dword(kPageZeroAgeTime);
    all.PageZeroTime = nowMs;
    all.PageZeroSeen = 1;
    if (!all.PageZeroCheckDue) return;
    // The request is cleared before the verdict is known, so each outage is judged on the first
    // page 0 that follows, whatever the outcome.
    all.PageZeroCheckDue = 0;
    // Both counts run with the instrument's power: one that went back, fell
    // behind or ran ahead of the host's clock across the outage counts from
    // another power-on.
    using Seconds = CSubDevice::InstrumentSeconds;
    const long verdict = CSubDevice::CombineRestartEvidence(
        {CSubDevice::JudgeInstrumentSeconds(Seconds{all.PageZeroRunBefore, all.PageZeroTimeBefore},
                                            Seconds{all.PageZeroRunSeconds, nowMs}),
         CSubDevice::JudgeInstrumentSeconds(Seconds{all.PageZeroAgeBefore, all.PageZeroTimeBefore},
                                            Seconds{all.PageZeroAgeSeconds, nowMs})});
    // The flag is only ever set here; any other verdict leaves an earlier finding in place.
    if (verdict == CSubDevice::INSTRUMENT_RESTARTED) all.RestartSeen = 1;
}

// Copies the header, and the page if there is one, into the record, then either takes over the
// output state on the first frame or reports input edges on later ones.
bool CTavraProtocol::OnStatusFrame(CTavraDevice* device, const BYTE* payload, int length) {
    if (length < TAVRA_STATUS_MIN_PAYLOAD) return false;
    if (!device) {
        KvoAssertFailed(__FILE__, __LINE__, "pD");
        return false;
    }
    if (!payload) {
        KvoAssertFailed(__FILE__, __LINE__, "pst");
        return false;
    }
    const std::optional<TAVRA_STATUS_FRAME> frame = DecodeStatusFrame(payload, length);
    if (!frame) return false;
    const double now = GetHiResTimeMs();
    BYTE oldInputs = 0, newInputs = 0;
    const bool first = device->WithAllData([&](TAVRA_ALL_DATA& all) {
        // The old input byte has to be read before the header copy overwrites it; the edge report
        // needs both states.
        oldInputs = all.StatusHeader[TAVRA_SH_INPUTS];
        std::memcpy(all.StatusHeader, frame->Header, TAVRA_STATUS_HEADER_SIZE);
        // Header byte 0 is the page number. A frame brings at most one page, so the pages in the
        // record can be of different ages.
        if (frame->HasPage) std::memcpy(all.StatusPages[frame->Header[0]], frame->Page, TAVRA_STATUS_PAGE_SIZE);
        if (frame->HasPage && frame->Header[0] == 0) NotePageZero(all, frame->Page, now);
        all.LastStatusTime = now;
        ++all.StatusFrameCount;
        newInputs = all.StatusHeader[TAVRA_SH_INPUTS];
        // The flag is read and cleared in the same visit to the record, so exactly one frame is
        // treated as the first.
        const bool wasFirst = all.FirstStatus != 0;
        all.FirstStatus = 0;
        return wasFirst;
    });
    if (first) {
        // The stream just opened: take the instrument's output as it is and
        // report no edge against a stale input byte.
        device->SetSimulatedOutput(frame->Header[TAVRA_SH_OUTPUT] & 1);
        return true;
    }
    // Outside the record lock: the notification reaches the station.
    ReportActiveLowInputEdges(*device, oldInputs, newInputs, 2);
    return true;
}

// Stores the values, works out the frame's place in the stream, then writes to the channels in
// time order: the held frame if it is released, then this one unless it is held in turn.
bool CTavraProtocol::OnChannelDataFrame(CTavraDevice* device, const BYTE* payload, int length) {
    if (length < TAVRA_CHANNELS_MIN_PAYLOAD) return false;
    if (!device) {
        KvoAssertFailed(__FILE__, __LINE__, "pD");
        return false;
    }
    if (!payload) {
        KvoAssertFailed(__FILE__, __LINE__, "pch");
        return false;
    }
    const std::optional<TAVRA_CHANNEL_FRAME> frame = DecodeChannelDataFrame(payload, length);
    if (!frame) return false;
    const double now = GetHiResTimeMs();
    double detector[TAVRA_DETECTOR_CHANNELS];
    double math[TAVRA_MATH_CHANNELS];
    double heldDetector[TAVRA_DETECTOR_CHANNELS];
    double heldMath[TAVRA_MATH_CHANNELS];
    const CStreamArrival arrival = device->WithAllData([&](TAVRA_ALL_DATA& all) {
        // The held values are copied out first because this frame may take their place in the
        // record further down.
        std::copy(std::begin(all.HeldDetector), std::end(all.HeldDetector), heldDetector);
        std::copy(std::begin(all.HeldMath), std::end(all.HeldMath), heldMath);
        all.ChannelRate = 1000.0 / frame->PeriodMs;  // a period of 0 gives an infinite rate; readers show it
        for (int i = 0; i < TAVRA_DETECTOR_CHANNELS; ++i) {
            all.DetectorWL[i] = frame->DetectorWL[i];
            // An unmeasured point repeats the last value: 1.5 followed by a non-measurement gives
            // 1.5 again. NaN is left for frames that were lost.
            detector[i] = all.DetectorValue[i] =
                Apply(frame->Detector[i], all.DetectorValue[i], all.DetectorPointError[i]);
        }
        for (int j = 0; j < TAVRA_MATH_CHANNELS; ++j) {
            all.MathFunction[j] = frame->MathFunction[j];
            math[j] = all.MathValue[j] = Apply(frame->Math[j], all.MathValue[j], all.MathPointError[j]);
        }
        const CStreamArrival arrived = Arrive(all.ExpectedChannelSeq, all.ChannelGapCount, all.ChannelFrameCount,
                                              all.ChannelClock, frame->Sequence, frame->PeriodMs, now, 1);
        // A held frame is kept out of the channels for now; its values wait in the record for the
        // frame that releases them.
        if (arrived.step.Hold) {
            std::copy(std::begin(detector), std::end(detector), all.HeldDetector);
            std::copy(std::begin(math), std::end(math), all.HeldMath);
        }
        return arrived;
    });
    OnStreamStep(device, false, frame->Sequence, arrival.expected, arrival.gaps, arrival.step);

    CChannelDelivery delivery(device);
    // When this frame is held, the released one is the last write of this call and has to
    // announce; otherwise the write below does.
    if (arrival.step.ReleaseHeld) delivery.Write(arrival.step.HeldFill, heldDetector, heldMath, arrival.step.Hold);
    if (!arrival.step.Hold) delivery.Write(arrival.step.Fill, detector, math, true);
    return true;
}

// Follows the same path as channel data, but each frame is a whole array for the one diode-array
// sub-device, and the held spectrum keeps its own point count.
bool CTavraProtocol::OnSpectrumFrame(CTavraDevice* device, const BYTE* payload, int length) {
    if (length < TAVRA_SPECTRUM_MIN_PAYLOAD) return false;
    if (!device) {
        KvoAssertFailed(__FILE__, __LINE__, "pD");
        return false;
    }
    if (!payload) {
        KvoAssertFailed(__FILE__, __LINE__, "psp");
        return false;
    }
    const std::optional<TAVRA_SPECTRUM_FRAME> frame = DecodeSpectrumFrame(payload, length);
    if (!frame) return false;
    const int n = static_cast<int>(frame->Points.size());
    const double now = GetHiResTimeMs();
    std::vector<double> values(static_cast<size_t>(n));
    std::vector<double> held;
    const CStreamArrival arrival = device->WithAllData([&](TAVRA_ALL_DATA& all) {
        // The copy is taken before HeldPointCount can change, since the held spectrum may have a
        // different number of points from this one.
        if (all.SpectrumClock.Holding) held.assign(all.HeldSpectrum, all.HeldSpectrum + all.HeldPointCount);
        all.SpectrumRate = 1000.0 / frame->PeriodMs;
        all.UnitMode = frame->UnitMode;
        all.PointCount = n;
        for (int i = 0; i < n; ++i) {
            // Points lie 1 nm apart: with a start of 190, point 10 is at 200 nm.
            all.Wavelength[i] = frame->StartNm + i;
            values[static_cast<size_t>(i)] = all.SpectrumValue[i] =
                Apply(frame->Points[static_cast<size_t>(i)], all.SpectrumValue[i], all.SpectrumPointError[i]);
        }
        const CStreamArrival arrived =
            Arrive(all.ExpectedSpectrumSeq, all.SpectrumGapCount, all.SpectrumFrameCount, all.SpectrumClock,
                   frame->Sequence, frame->PeriodMs, now, static_cast<DWORD>(n));
        if (arrived.step.Hold) {
            std::copy(values.begin(), values.end(), all.HeldSpectrum);
            all.HeldPointCount = n;
        }
        return arrived;
    });
    // Losses are reported before the sub-device is looked up, so the warning is raised even when
    // no active detector takes the spectra.
    OnStreamStep(device, true, frame->Sequence, arrival.expected, arrival.gaps, arrival.step);
    CSubDevice* pda = device->GetSubDevice(0, TAVRA_CLSID_PDADETECTOR);
    if (!pda || !pda->IsActive()) return true;
    auto* state = dynamic_cast<CDetectorState*>(pda->GetState());
    if (!state || !state->IsDetectorFlag()) return true;
    // The spectra lost before a spectrum, each in its place; a gap has the
    // points of the spectrum after it.
    auto write = [&](DWORD fill, const std::vector<double>& spectrum, bool announce) {
        const int points = static_cast<int>(spectrum.size());
        const std::vector<double> gap(spectrum.size(), kNaN);
        // Each lost spectrum is an array of its own, and none of them announces: a fill of 2
        // writes two NaN arrays, then the real spectrum.
        for (DWORD k = 0; k < fill; ++k) Append(pda, points, gap.data(), true, false);
        Append(pda, points, spectrum.data(), true, announce);
    };
    // `held` stays empty if nothing was being held when the frame came in, and then there is no
    // spectrum to release.
    if (arrival.step.ReleaseHeld && !held.empty()) write(arrival.step.HeldFill, held, arrival.step.Hold);
    if (!arrival.step.Hold) write(arrival.step.Fill, values, true);
    return true;
}
