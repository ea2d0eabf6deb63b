#include "TavraDemoInstrument.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "CtrlApp.h"
#include "TavraAllData.h"
#include "TavraDevice.h"
#include "TavraProtocol.h"
#include "TavraROConfig.h"
#include "kvo/sdk/device_link.h"
#include "TavraTexts.h"
#include "Tavra_PDADetectorProtocol.h"
#include "afxmt.h"

namespace {

struct Compound {
    double retentionSeconds, widthSeconds, heightAu, bandNm, bandWidthNm;
};
constexpr Compound kCompounds[] = {
    {4.0, 0.6, 0.30, 260.0, 30.0},
    {9.0, 0.9, 0.18, 300.0, 40.0},
    {15.0, 1.2, 0.45, 240.0, 25.0},
    {22.0, 1.5, 0.25, 280.0, 35.0},
};

double Gauss(double x, double centre, double sigma) {
    const double z = (x - centre) / sigma;
    return std::exp(-0.5 * z * z);
}

// The period of a stream at `rate` Hz as the instrument's frames carry it
// (whole milliseconds).
WORD PeriodMs(double rate) {
    if (!(rate > 0.0)) return 100;
    return static_cast<WORD>(std::clamp(std::lround(1000.0 / rate), 1L, 60000L));
}

void PutWord(std::vector<BYTE>& frame, size_t at, WORD value) {
    frame[at] = static_cast<BYTE>(value & 0xFF);
    frame[at + 1] = static_cast<BYTE>(value >> 8);
}

void PutDword(std::vector<BYTE>& frame, size_t at, DWORD value) {
    for (int i = 0; i < 4; ++i) frame[at + i] = static_cast<BYTE>(value >> (8 * i));
}

void PutFloat(std::vector<BYTE>& frame, size_t at, double value) {
    const float f = static_cast<float>(value);
    DWORD raw;
    std::memcpy(&raw, &f, sizeof raw);
    PutDword(frame, at, raw);
}

// What the instrument sends for a point it has no value for: the error
// pattern, which keeps the previous value.
constexpr DWORD kNoValue = 0x7F800001u;

}  // namespace

double CTavraDemoInstrument::Absorbance(double nm, double seconds) {
    double t = std::fmod(seconds, kCycleSeconds);
    if (t < 0) t += kCycleSeconds;
    double a = 0.01 * std::exp(-(nm - 190.0) / 40.0);
    for (const Compound& c : kCompounds)
        a += c.heightAu * Gauss(t, c.retentionSeconds, c.widthSeconds) * Gauss(nm, c.bandNm, c.bandWidthNm);
    return a;
}

bool CTavraDemoInstrument::MathValue(int which, BYTE function, const double* v, double& result) {
    auto sum = [v](int from, int to) {
        double s = 0.0;
        for (int i = from; i <= to; ++i) s += v[i];
        return s;
    };
    auto ratio = [&result](double a, double b) {
        if (std::fabs(b) < 1e-12) return false;
        result = a / b;
        return true;
    };
    if (which == 0) {
        switch (function & 7) {
            case 0: result = v[0] + v[1]; return true;
            case 1: result = (v[0] + v[1]) / 2; return true;
            case 2: result = sum(0, 3); return true;
            case 3: result = sum(0, 3) / 4; return true;
            case 4: result = sum(4, 7); return true;
            case 5: result = sum(4, 7) / 4; return true;
            case 6: result = sum(0, 7); return true;
            default: result = sum(0, 7) / 8; return true;
        }
    }
    switch (function & 7) {
        case 0: result = v[0] - v[1]; return true;
        case 1: result = v[4] - v[5]; return true;
        case 2: return ratio(v[0], v[1]);
        case 3: return ratio(v[4], v[5]);
        case 4: result = *std::max_element(v, v + 4); return true;
        case 5: result = *std::max_element(v + 4, v + 8); return true;
        default: return false;
    }
}

double CTavraDemoInstrument::Noise() {
    // A small generator of its own: rand() is shared with the PDA's
    // monitor spectrum on another thread.
    m_dwNoise = m_dwNoise * 1664525u + 1013904223u;
    return (static_cast<double>(m_dwNoise >> 8) / 16777216.0 - 0.5) * 1e-4;
}

void CTavraDemoInstrument::NoteLampsSwitched() {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_bPowered = true;
}

void CTavraDemoInstrument::Compose(CTavraDevice& device, double nowMs, Frames& frames) {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_bPowered) {
        m_bPowered = true;
        bool secondLamp = false;
        {
            CSingleLock deviceLock(device.GetLock(), TRUE);
            if (CTavraROConfig* ro = device.GetROConfig()) secondLamp = ro->m_Capabilities.IsSecLamp != 0;
        }
        CTavraProtocol protocol(&device);
        protocol.SetLamps(static_cast<BYTE>(secondLamp ? 3 : 1));
    }
    const TAVRA_ALL_DATA all = device.GetAllData();
    if (!IsStateReady(all.StatusHeader[TAVRA_SH_STATE])) {
        // Lamps off: the instrument streams nothing; it starts afresh.
        m_dNextChannelMs = m_dNextSpectrumMs = 0.0;
        return;
    }
    auto due = [nowMs](double& next, WORD period, int& count) {
        if (next <= 0.0 || nowMs - next > kMaxLagMs) next = nowMs;
        count = 0;
        while (next <= nowMs && count < kMaxFramesPerRun) {
            next += period;
            ++count;
        }
    };

    const WORD channelPeriod = PeriodMs(all.ChannelRate);
    int channelFrames = 0;
    due(m_dNextChannelMs, channelPeriod, channelFrames);
    DWORD sequence = all.ExpectedChannelSeq;
    for (int k = 0; k < channelFrames; ++k) {
        std::vector<BYTE> frame(TAVRA_CHANNELS_MIN_PAYLOAD, 0);
        PutDword(frame, 0, sequence++);
        PutWord(frame, 4, channelPeriod);
        double values[TAVRA_DETECTOR_CHANNELS];
        for (int i = 0; i < TAVRA_DETECTOR_CHANNELS; ++i) {
            const LONG nm = all.DetectorWL[i];
            PutWord(frame, 8 + 2 * i, static_cast<WORD>(std::clamp<LONG>(nm, 0, 0xFFFF)));
            // What the frame carries, so that the math channels agree with it.
            values[i] = static_cast<float>(Absorbance(nm, m_dSignalSeconds) + Noise());
            PutFloat(frame, 28 + 4 * i, values[i]);
        }
        for (int j = 0; j < TAVRA_MATH_CHANNELS; ++j) {
            const BYTE function = static_cast<BYTE>(all.MathFunction[j]);
            frame[24 + j] = function;
            double math = 0.0;
            if (MathValue(j, function, values, math))
                PutFloat(frame, 60 + 4 * j, math);
            else
                PutDword(frame, 60 + 4 * j, kNoValue);
        }
        frames.channels.push_back(std::move(frame));
        m_dSignalSeconds += channelPeriod / 1000.0;
    }

    const int points = std::clamp<int>(all.PointCount, 0, TAVRA_MAX_SPECTRUM_POINTS);
    if (points == 0) {
        m_dNextSpectrumMs = 0.0;
        return;
    }
    const WORD spectrumPeriod = PeriodMs(all.SpectrumRate);
    int spectrumFrames = 0;
    due(m_dNextSpectrumMs, spectrumPeriod, spectrumFrames);
    sequence = all.ExpectedSpectrumSeq;
    for (int k = 0; k < spectrumFrames; ++k) {
        std::vector<BYTE> frame(static_cast<size_t>(TAVRA_SPECTRUM_MIN_PAYLOAD + 4 * points), 0);
        PutDword(frame, 0, sequence++);
        PutWord(frame, 4, spectrumPeriod);
        frame[6] = static_cast<BYTE>(all.UnitMode);
        PutFloat(frame, 8, all.Wavelength[0]);
        PutFloat(frame, 12, all.Wavelength[points - 1]);
        const double scale = all.UnitMode >= 4 ? 1000.0 : 1.0;  // the frame handler scales back
        for (int i = 0; i < points; ++i) {
            const int noise = static_cast<int>(m_dwNoise >> 16);
            Noise();
            // At the instrument's resolution, a thousandth of a mAU (what its
            // frames carry in the finer unit modes): the band's far tails are
            // 0, not a float's subnormal digits.
            const double mau =
                std::round(CTavra_PDADetectorProtocol::DemoAbsorbance(all.Wavelength[i], noise) * 1000.0) / 1000.0;
            PutFloat(frame, 16 + 4 * static_cast<size_t>(i), mau * scale);
        }
        frames.spectra.push_back(std::move(frame));
    }
}

void CTavraDemoInstrument::Run(CTavraDevice& device, double nowMs) {
    if (!IsDemoMode()) return;
    Frames frames;
    Compose(device, nowMs, frames);
    // Outside the record lock: the frames reach the station's data events.
    // Each frame is handed over under the link's delivery lock, as the
    // receive thread hands over an instrument's, so that a run's start or
    // end mark falls before or after a whole frame in every channel.
    CTavraProtocol protocol(&device);
    std::recursive_mutex& delivery = device.GetLink().deliveryLock();
    for (const std::vector<BYTE>& frame : frames.channels) {
        std::lock_guard<std::recursive_mutex> whole(delivery);
        protocol.OnChannelDataFrame(&device, frame.data(), static_cast<int>(frame.size()));
    }
    for (const std::vector<BYTE>& frame : frames.spectra) {
        std::lock_guard<std::recursive_mutex> whole(delivery);
        protocol.OnSpectrumFrame(&device, frame.data(), static_cast<int>(frame.size()));
    }
}
