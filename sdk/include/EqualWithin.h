// Tolerant comparison of real method settings (time constants, voltages,
// temperatures, wavelengths): what the pages, the key tree and the
// instrument round to must not make two methods differ. Pure; any thread.
#pragma once

// Whether two real numbers are equal within `delta` (> 0, else reported and
// false): two non-finite numbers are, a finite and a non-finite one are not;
// numbers of opposite sign only when both lie within delta of zero.
bool IsEqualWithin(double a, double b, double delta);
