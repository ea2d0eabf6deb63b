// Where a frame of one of the instrument's data streams (channel data or
// spectra) belongs: how many sample places were lost before it, so that the
// frame's samples go to the channels at their true time.
//
// Within a stream the sequence number says it: each number the instrument
// skipped (a frame it never sent, or one the frame layer dropped for a bad
// CRC or a cut) is one lost place. When the stream starts again - the
// numbers went back, or the link was made anew, possibly to another
// instrument - the numbers no longer tell, and the arrival clock does: the
// time since the last frame, in periods, less the frame itself. After a new
// link an instrument that kept counting is believed when the clock agrees.
// The time is counted from where the last frame lay, not from its arrival:
// the clock carries how far each frame came from the place its numbers gave
// it (a frame queued on the link comes late, the frames after it catch up),
// and the fraction of a place a silence was rounded by. Outage after outage
// then adds up to nothing: neither the delay of the first frame of each new
// link nor the rounding is summed.
//
// A silence within a stream whose numbers go on is told only by what
// follows it. Frames held back on the way (a stalled link) come as a burst
// behind the first of them, numbered on, nothing lost; an instrument that
// stood still numbers on from where it stopped and then sends at its pace,
// and the time it stood is lost. The first frame after such a silence is
// HELD until the next frame of the stream tells which: it then goes to the
// place right after the frame before (a burst) or after the lost places
// (anything slower, a new link included) - no more of them than the time
// to the next frame leaves, when that one comes at the pace (the held frame
// read a little late counts no place of its own).
// A burst may also be the first frames after a stand-still that the host
// read late, together: the first frame at the pace again came at its own
// time, so the places since the frame before the silence are counted again
// from it, and what the burst did not fill of the silence is lost, gap
// places before that frame, told as a stand-still. The recount lessens what
// the burst left, never adds to it: a burst that filled every place that was
// due when it came lost nothing, though the frame behind it comes a little
// late.
//
// The fill is bounded: a clock jump or a wild number must not make the
// module allocate gigabytes. At most one hour of places, and at most
// TAVRA_MAX_FILL_POINTS values (a spectrum's place holds one per point);
// what is beyond is reported, not written.
//
// Pure: the caller keeps the clock in the device record (under its lock) and
// hands in the time; the receive thread calls it once per data frame.
#pragma once

#include "kvo/win/types.h"

// What the device remembers of a stream between its frames.
struct TAVRA_STREAM_CLOCK {
    BYTE Known;       // a frame of the stream arrived since the device started
    BYTE Restarted;   // the link was made anew since that frame
    WORD PeriodMs;    // that frame's period
    double ArrivalMs; // and when it arrived (HiResTimer milliseconds)
    double Carry;     // how far that frame came from its place, in periods
    // That frame is held: it ended a silence with the numbers going on.
    BYTE Holding;
    ULONGLONG HeldLost;   // the places lost before it if the instrument stood still
    ULONGLONG HeldDue;    // of them, those due when it came (the silence rounded down)
    double HeldSilenceMs; // the silence it ended
    double HeldLateCarry; // its carry if it was only late
    double HeldFromMs;    // where the frame before that silence lay: its arrival
    double HeldFromCarry; // and its carry
    // Places an earlier stand-still lost that its burst had not filled when
    // this silence began: gaps before the held frame, whatever it is.
    ULONGLONG HeldOwed;
    // Frames came at once behind the held one: how many so far (the held one
    // included), the places of its silence they have not filled, and that
    // silence (HeldFromMs and HeldFromCarry say where it began).
    BYTE Burst;
    ULONGLONG BurstFrames;
    ULONGLONG BurstOwed;
    ULONGLONG BurstDue;  // of them, those that were due when the burst came
    double BurstSilenceMs;
};

constexpr double TAVRA_MAX_FILL_MS = 3600.0 * 1000.0;
constexpr DWORD TAVRA_MAX_FILL_POINTS = 1u << 23;
// A silence takes at most this much of how far the frame before it came
// from its place (and at least one period): more is no delay of one frame
// but the instrument's clock running apart from the host's over a long
// stream, which the numbers keep. The first frame of a new link may wait a
// few places for it, and the frames after it catch up: what they carry back
// is kept whole, or every new link would leave the places later by the rest.
constexpr double TAVRA_MAX_CARRY_MS = 500.0;
// A frame in step that ends a silence longer than this many periods (and
// than TAVRA_SILENCE_MIN_MS) is held; less is the link's jitter.
constexpr double TAVRA_SILENCE_PERIODS = 2.5;
constexpr double TAVRA_SILENCE_MIN_MS = 600.0;
// A frame this close behind a held one is a burst of frames held back.
constexpr double TAVRA_BURST_PERIODS = 0.5;

enum TAVRA_STREAM_EVENT {
    TAVRA_STREAM_IN_STEP,   // the expected number, or the stream's first frame
    TAVRA_STREAM_GAP,       // numbers skipped within the stream
    TAVRA_STREAM_RESTART,   // numbers went back, or a new link
};

struct TAVRA_STREAM_STEP {
    TAVRA_STREAM_EVENT Event = TAVRA_STREAM_IN_STEP;
    ULONGLONG Lost = 0;    // places lost before the frame, as counted
    DWORD Fill = 0;        // the places to write as gaps: Lost within the bound
    double SilenceMs = 0;  // since the stream's last frame (restarts)
    // Keep this frame: it is placed when the next one comes.
    bool Hold = false;
    // Before this frame (and its Fill): HeldFill gap places, then the held
    // frame. HeldLost places were lost when the instrument stood still for
    // HeldSilenceMs (0: the held frame was late, nothing lost).
    bool ReleaseHeld = false;
    ULONGLONG HeldLost = 0;
    DWORD HeldFill = 0;
    double HeldSilenceMs = 0;
    // This frame came at the pace again after a burst that did not fill the
    // stand-still of StillSilenceMs before it: StillLost places were lost,
    // Fill of them gap places before this frame.
    ULONGLONG StillLost = 0;
    double StillSilenceMs = 0;
};

// The step of a frame numbered `sequence` with period `periodMs` arriving at
// `nowMs`, when `expected` was the next number; `pointsPerPlace` values make
// one place (1 for channel data, the point count for a spectrum). The clock
// moves on to this frame (the held one is released first).
TAVRA_STREAM_STEP StepTavraStream(TAVRA_STREAM_CLOCK& clock, DWORD expected, DWORD sequence, WORD periodMs,
                                  double nowMs, DWORD pointsPerPlace);
