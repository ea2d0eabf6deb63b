// ReportActiveLowInputEdges: what the instruments' status polls do with their
// digital-input byte (a clear bit is an active input): each of the first
// `inputs` lines whose bit differs between two readings is told to the
// device, active when its new bit is clear. Called on the polling thread,
// outside any record lock (the notification reaches the station).
#pragma once

#include "Device.h"

inline void ReportActiveLowInputEdges(CDevice& device, BYTE previous, BYTE current, int inputs) {
    for (int input = 0; input < inputs; ++input) {
        const BYTE bit = static_cast<BYTE>(1u << input);
        if ((previous ^ current) & bit) device.OnInputChanged(input, (current & bit) == 0);
    }
}
