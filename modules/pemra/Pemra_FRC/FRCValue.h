// CFRCValue: the exponential filter of one detector signal the collector
// follows: the filtered level and its change per sample (the slope), which
// the fraction conditions compare with a row's thresholds.
//
// A plain value; the collector subdevice keeps one per signal number in its
// filter map and touches it only under the filter lock.
#pragma once

struct CFRCValue {
    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 256;

    int N = 1;         // filter length
    int count = 0;     // samples since the last reset, held at N
    double alpha = 1.0;  // 2 / (N + 1)
    double raw = 0.0;
    double level = 0.0;
    double previous = 0.0;  // level before the last sample
    double slope = 0.0;     // level - previous: per sample, not per time

    // A new length (below 1 counts as 1, above 256 as 256); the next sample
    // starts the filter anew.
    void SetLength(int length);
    // Forgets every sample; the length stays. Alpha goes back to 1 until
    // the next SetLength, so the filter follows the raw signal.
    void Reset();
    // One sample through the filter. The first sample after a reset or a
    // new length is taken as the level itself, with slope 0.
    void Step(double x);
};
