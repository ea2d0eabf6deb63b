// TAVRA_ALL_DATA: everything the module knows about the instrument between
// commands - the last status frame, the channel values and the last spectrum
// the instrument sent, frame counters and rates, and the demo simulation.
//
// The device owns one (CTavraDevice); the receive thread writes it, the poll
// thread, the station's threads and the monitor read it. Nobody touches it
// except under the device's record lock (CTavraDevice::WithAllData) or
// through a snapshot copy (CTavraDevice::GetAllData).
//
// Times are milliseconds of GetHiResTimeMs.
#pragma once

#include "TavraStreamClock.h"
#include "kvo/win/types.h"

constexpr int TAVRA_STATUS_HEADER_SIZE = 40;
constexpr int TAVRA_STATUS_PAGE_SIZE = 32;
constexpr int TAVRA_STATUS_PAGES = 8;
constexpr int TAVRA_DETECTOR_CHANNELS = 8;
constexpr int TAVRA_MATH_CHANNELS = 2;
constexpr int TAVRA_MAX_SPECTRUM_POINTS = 1000;

// Bytes of the status header.
enum : int {
    TAVRA_SH_PAGE_INDEX = 0,
    TAVRA_SH_STATE = 1,
    TAVRA_SH_PREV_STATE = 2,
    TAVRA_SH_D2_LAMP = 3,
    TAVRA_SH_W_LAMP = 4,
    TAVRA_SH_INPUTS = 6,         // bit 0 input 0, bit 1 input 1, active low
    TAVRA_SH_OUTPUT = 7,         // bit 0: the digital output
    TAVRA_SH_SUB_STATUS = 8,     // subscription: status frames on
    TAVRA_SH_SUB_SPECTRA = 9,    // spectrum frames on
    TAVRA_SH_SUB_CHANNELS = 10,  // channel-data frames on
    TAVRA_SH_ERRORS = 12,        // 8 bytes, 64 active-error bits
    TAVRA_SH_WARNINGS = 20,      // 8 bytes, 64 active-warning bits
};

struct TAVRA_ALL_DATA {
    BYTE StatusHeader[TAVRA_STATUS_HEADER_SIZE];
    BYTE StatusPages[TAVRA_STATUS_PAGES][TAVRA_STATUS_PAGE_SIZE];
    double LastStatusTime;
    double LastKeepAliveTime;

    DWORD ExpectedChannelSeq;
    double ChannelRate;  // Hz
    LONG DetectorWL[TAVRA_DETECTOR_CHANNELS];  // nm
    LONG MathFunction[TAVRA_MATH_CHANNELS];
    double DetectorValue[TAVRA_DETECTOR_CHANNELS];
    double MathValue[TAVRA_MATH_CHANNELS];
    LONG DetectorPointError[TAVRA_DETECTOR_CHANNELS];
    LONG MathPointError[TAVRA_MATH_CHANNELS];
    LONG ChannelGapCount;

    DWORD ExpectedSpectrumSeq;
    double SpectrumRate;  // Hz
    LONG UnitMode;
    LONG PointCount;
    double Wavelength[TAVRA_MAX_SPECTRUM_POINTS];  // nm
    double SpectrumValue[TAVRA_MAX_SPECTRUM_POINTS];
    LONG SpectrumPointError[TAVRA_MAX_SPECTRUM_POINTS];
    LONG SpectrumGapCount;
    // Non-zero while spectra arrive (their unit mode); the PDA's demo poll
    // keeps it for the spectrum monitor.
    BYTE SpectrumStatus;

    DWORD StatusFrameCount;
    DWORD ChannelFrameCount;
    DWORD SpectrumFrameCount;
    BYTE AutozeroPending;
    BYTE FirstStatus;

    // The subscription last taken (status, spectra, channel data), the
    // connection sequence it was sent in (kvo::sdk::runningConnectionSequence;
    // 0: outside one, or none since a failed one), and the status frames
    // counted when its reply came: the instrument sent its frames in order,
    // so a status frame counted later shows the streams as it left them,
    // while those on their way before it still show the old ones.
    BYTE Subscribed[3];
    unsigned long long SubscribedInSequence;
    DWORD StatusCountAtSubscription;
    // The status poll's watch over the status stream: its last poll, and the
    // poll after its last pause (see CTavra_DetectorProtocol::PollStatus).
    double LastPollTime;
    double WatchStart;

    // Frame rates as the status poll measures them.
    DWORD PrevStatusFrameCount;
    DWORD PrevChannelFrameCount;
    DWORD PrevSpectrumFrameCount;
    double LastRateTime;
    double StatusFrameRate;  // frames per second
    double ChannelFrameRate;
    double SpectrumFrameRate;

    // The instrument's own seconds of status page 0 (run time and age time)
    // with the time their page came; PageZeroSeen once one came. A
    // reconnection's check (CTavra_DetectorProtocol::CheckRestart), whose
    // records alone cannot tell a restart outside a run, keeps the last reading in
    // PageZeroBefore and sets PageZeroCheckDue: the first page 0 after it is
    // judged against it, and RestartSeen set when it shows a restart.
    DWORD PageZeroRunSeconds;
    DWORD PageZeroAgeSeconds;
    double PageZeroTime;
    BYTE PageZeroSeen;
    BYTE PageZeroCheckDue;
    BYTE RestartSeen;
    DWORD PageZeroRunBefore;
    DWORD PageZeroAgeBefore;
    double PageZeroTimeBefore;

    // Where the data streams stand, so that a lost frame leaves a gap at
    // its place rather than moving the later samples early.
    TAVRA_STREAM_CLOCK ChannelClock;
    TAVRA_STREAM_CLOCK SpectrumClock;
    // The values of the frame a clock holds (TavraStreamClock.h).
    double HeldDetector[TAVRA_DETECTOR_CHANNELS];
    double HeldMath[TAVRA_MATH_CHANNELS];
    int HeldPointCount;
    double HeldSpectrum[TAVRA_MAX_SPECTRUM_POINTS];
};
