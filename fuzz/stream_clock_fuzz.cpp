// The stream clock sees only when each line or block arrived, and the times
// are the instrument's doing: any order of arrivals, silences and bursts,
// numbered lines, polled blocks, flushes and new runs, at any period the
// method gives it.
//
// Input: the period (1 byte choosing its form: a float from the next 4
// bytes, or whole milliseconds from the next 2), the cap of a silence's gap
// places (1 byte, x 64), then events of 3 bytes each: a kind (take a line,
// a numbered line, a block of as many points as the kind's upper bits, a
// flush, a new run, a new period) and the milliseconds since the one before
// (2 bytes; the kind's bit 7 makes them tenths).
//
// For any arrivals: every line is written once, in the order it came (a
// line held when a new run starts is the old run's and is dropped), and
// after a flush none is held; only a line is ever held, and a step releases
// a held line only when one was held; a step's gap places stay within the
// cap (for each of the silences it tells), and the clock's count of gap places is the sum of what its steps
// asked for.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "StreamClock.h"
#include "byte_reader.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

using kvo::fuzz::ByteReader;

double period(ByteReader& in) {
    if (in.byte() & 1) {
        std::uint32_t bits = std::uint32_t{in.word()} << 16;
        bits |= in.word();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    return in.word();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 3 * 4096) return 0;
    ByteReader in{data, size};
    CStreamPlaces<long> places;
    CStreamClock& clock = places.Clock();
    clock.SetPeriodMs(period(in));
    const unsigned cap = 64u * in.byte();
    clock.SetMaxGapPlaces(cap);

    long nextLine = 0;    // the number of the next line taken
    long nextWrite = 0;   // the line the writer expects next
    long heldLine = -1;   // the line the clock holds, if any
    unsigned long gapPlaces = 0;
    double now = 1000.0;
    const auto writeGaps = [&](unsigned count) { gapPlaces += count; };
    const auto writeLine = [&](long line) {
        if (line != nextWrite) fail();
        if (line == heldLine) heldLine = -1;
        ++nextWrite;
    };
    const auto check = [&](const StreamClockStep& step, bool wasHolding, bool mayHold) {
        // Before a line: what a burst left unfilled, and a block's own
        // silence, each within the cap.
        if (step.GapsBeforeHeld > cap || step.GapsBeforeLine > 2ull * cap) fail();
        if (step.ReleaseHeld && !wasHolding) fail();
        if (step.HoldLine && !mayHold) fail();
        if (clock.IsHolding() != (heldLine >= 0)) fail();
        if (clock.GetGapPlaces() != gapPlaces) fail();
    };

    while (in.left() >= 3) {
        const std::uint8_t kind = in.byte();
        const unsigned delay = in.word();
        now += (kind & 0x80) ? delay / 10.0 : delay;
        const bool wasHolding = clock.IsHolding();
        switch (kind % 8) {
        case 0:
        case 1:
        case 2: {
            const bool numbered = kind % 8 == 2;
            const long line = nextLine++;
            // A line held before is released by this one, before it.
            const StreamClockStep step = places.Take(now, line, writeGaps, writeLine, numbered);
            if (step.HoldLine) heldLine = line;
            check(step, wasHolding, !numbered);
            break;
        }
        case 3: {
            // A block's points are written by its caller; the clock only
            // places the gaps before them.
            const StreamClockStep step = clock.TakeBlock(now, (kind >> 3) & 0x0F);
            if (step.ReleaseHeld) writeLine(heldLine);
            gapPlaces += step.Gaps();
            check(step, wasHolding, false);
            break;
        }
        case 4: {
            const StreamClockStep step = places.Flush(writeGaps, writeLine);
            check(step, wasHolding, false);
            if (clock.IsHolding()) fail();
            break;
        }
        case 5:
            places.Restart();
            if (heldLine >= 0) nextWrite = heldLine + 1, heldLine = -1;
            if (clock.IsHolding()) fail();
            break;
        default:
            clock.SetPeriodMs((kind & 0x40) ? delay / 100.0 : delay);
            break;
        }
    }
    places.Flush(writeGaps, writeLine);
    if (clock.IsHolding() || heldLine >= 0 || nextWrite != nextLine) fail();
    return 0;
}
