// The frame search as the runtime walks it over received bytes, for the
// fuzz targets of the frame layers: search from a position, take a found
// frame, go on behind it or from where the layer says, and stop where it
// waits for more bytes or discards the rest. Traps when the layer sends the
// search backwards or outside the bytes, or hands out a frame that does not
// lie inside them.
#pragma once

#include <vector>

#include "Protocol.h"

namespace kvo::fuzz {

[[noreturn]] inline void walkFailed() { __builtin_trap(); }

// `onFrame(frame, length, from)` for every frame found between `begin` and
// `end`, `from` where the search that found it began.
template <class OnFrame>
void WalkFrames(IPipeProtocol& layer, BYTE* begin, BYTE* end, OnFrame onFrame) {
    BYTE* pos = begin;
    while (pos < end) {
        BYTE* cursor = pos;
        int frameLength = 0;
        const bool found = layer.FindFrame(0, 1, &cursor, static_cast<int>(end - pos), &frameLength);
        if (!cursor) break;
        if (cursor < pos || cursor > end) walkFailed();
        if (found) {
            if (frameLength < 1 || frameLength > end - cursor) walkFailed();
            onFrame(cursor, frameLength, pos);
            pos = cursor + frameLength;
        } else if (cursor == pos) {
            break;  // waits for more bytes
        } else {
            pos = cursor;
        }
    }
}

// A binary frame found by the walk, on its way to the readers: a copy of its
// exact size loses its `checkBytes` trailing check bytes through the layer
// (trap when the layer strips another number), is matched against `request`
// and handed to `read(reply, length)`.
template <class Read>
void StripAndRead(IPipeProtocol& layer, const BYTE* frame, int frameLength, int checkBytes, const BYTE* request,
                  int requestLength, Read read) {
    std::vector<BYTE> copy(frame, frame + frameLength);
    int stripped = 0;
    layer.StripChecksum(copy.data(), frameLength, &stripped);
    if (stripped != frameLength - checkBytes) walkFailed();
    layer.IsReplyTo(request, requestLength, copy.data(), stripped);
    copy.resize(static_cast<size_t>(stripped));
    read(copy.data(), stripped);
}

}  // namespace kvo::fuzz
