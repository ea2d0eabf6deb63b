// The lines a receive thread would cut from a fuzz input: any bytes go through
// a line module's frame layer, and each line it finds is handed on as a copy
// of its exact size, so that a read past its end is caught.
#pragma once

#include <vector>

#include "AsciiLinePipeProtocol.h"

template <class Take>
void ForEachReceivedLine(CAsciiLinePipeProtocol& layer, std::vector<BYTE>& bytes, Take&& take) {
    BYTE* const end = bytes.data() + bytes.size();
    BYTE* pos = bytes.data();
    while (pos < end) {
        BYTE* cursor = pos;
        int frameLength = 0;
        const bool found = layer.FindFrame(0, 0, &cursor, static_cast<int>(end - pos), &frameLength);
        if (!cursor || cursor < pos || cursor > end) break;
        if (found) {
            take(std::vector<BYTE>(cursor, cursor + frameLength));
            pos = cursor + frameLength;
        } else if (cursor == pos) {
            break;  // the rest of a line that is still coming
        } else {
            pos = cursor;
        }
    }
}
