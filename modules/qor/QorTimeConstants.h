// The smoothing weights of the Qor time constants: the first-order filter
// the stream parser applies to spectra (smoothed += (raw - smoothed) x
// weight) takes its weight from the method's time-constant index. Filled
// once when the module is loaded, before any device exists; read-only after
// that, so any thread may read it.
#pragma once

#include "kvo/win/types.h"

// Entries 0..6 are 1 - exp(-0.2 s / time constant) for "0.5 s", "0.75 s",
// "1 s", "2 s", "4 s", "8 s", "16 s"; entries 7 ("0.2 s"), 8 ("0.1 s") and 9
// are 1.0: the smoothed spectrum is the newest one.
inline constexpr int kQorTimeConstWeightCount = 10;

// The weight of a time-constant index. An index outside the table (a method
// stored elsewhere, or an empty list selection) names no time constant: it
// smooths nothing (1.0) rather than reading past the table.
double GetQorTimeConstWeight(LONG index);

// A new device smooths with the method's default time constant.
double GetQorInitialTimeConstWeight();
