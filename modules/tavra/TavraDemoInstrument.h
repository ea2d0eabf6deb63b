// CTavraDemoInstrument: the instrument that demo mode stands in for. The
// Detector's demo poll runs it on the polling thread: it sends the channel
// frames (and, while the PDA has a spectrum range, the spectrum frames) that
// the instrument would have sent since the last poll, at the rates the
// method set, through the same frame handlers as the real instrument's
// frames. So the record, the monitors and the station's data take one path
// in both modes, and demo mode opens no socket.
//
// Like the instrument after power-on it lights its lamps once (both when the
// instrument has the second lamp), unless a method switched them before; it
// streams only while ready, as the instrument does once its lamps burn.
#pragma once

#include <mutex>
#include <vector>

#include "kvo/win/types.h"

class CTavraDevice;

class CTavraDemoInstrument {
public:
    // Longest time the simulated instrument catches up after a late poll;
    // beyond it the missed frames are skipped, as a stalled link loses them.
    static constexpr double kMaxLagMs = 1000.0;
    // Frames of one stream sent by one run at most.
    static constexpr int kMaxFramesPerRun = 200;
    // Signal time after which the demo chromatogram repeats.
    static constexpr double kCycleSeconds = 30.0;

    // Sends what is due by `nowMs` (milliseconds of GetHiResTimeMs). Does
    // nothing outside demo mode.
    void Run(CTavraDevice& device, double nowMs);
    // A method switched a lamp of the simulated instrument: the power-on
    // lights none any more.
    void NoteLampsSwitched();

    // The demo sample's absorbance (AU) at `nm` after `seconds` of signal
    // time: a few compounds eluting over a faint background.
    static double Absorbance(double nm, double seconds);
    // Math channel `which` (0: function 1, 1: function 2) from the eight
    // channel values; false for a function the instrument does not have or
    // a ratio over zero.
    static bool MathValue(int which, BYTE function, const double* values, double& result);

private:
    // The frames due, composed under the lock and handed on outside it.
    struct Frames {
        std::vector<std::vector<BYTE>> channels;
        std::vector<std::vector<BYTE>> spectra;
    };
    void Compose(CTavraDevice& device, double nowMs, Frames& frames);
    double Noise();

    std::mutex m_Lock;
    bool m_bPowered = false;
    double m_dNextChannelMs = 0.0;
    double m_dNextSpectrumMs = 0.0;
    double m_dSignalSeconds = 0.0;
    DWORD m_dwNoise = 0x2545F491u;
};
