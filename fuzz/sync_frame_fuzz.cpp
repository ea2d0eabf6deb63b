// Bytes from a sync-word instrument are outside input. The frame layer finds
// reply frames among them, strips the CRC and the format reads the reply;
// whatever arrives, nothing may be read past what was received nor written
// past a reader's capacity, every frame found must be whole, intact and at
// most the longest payload long, and the search must always move on.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Crc32.h"
#include "SyncFrameFormat.h"
#include "SyncFramePipeProtocol.h"
#include "frame_walk.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

constexpr BYTE kGuard = 0xA5;

void readReply(const BYTE* frame, int length, std::uint8_t choice) {
    CProtocolCommand command;
    command.SetReply(frame, length);
    const WORD code = length >= SYNC_HEADER_SIZE ? SyncWordAt(frame + SYNC_OFS_CODE) : 0;
    const WORD want = static_cast<WORD>(choice * 33);
    std::vector<BYTE> buffer(SYNC_MAX_PAYLOAD, 0);
    CSyncFrameFormat(&command, nullptr).ReadReply(code, buffer.data(), want);
    CSyncFrameFormat(&command, nullptr).ReadReplyUpTo(code, buffer.data(), static_cast<WORD>(want / 2), want);
    CSyncFrameFormat(&command, nullptr).ReadReplyHeader();
    // A small destination with guard bytes behind its capacity, as the status
    // reader passes one: the reader must stop at the capacity.
    const WORD capacity = choice % 61;
    std::vector<BYTE> small(static_cast<size_t>(capacity) + 16, kGuard);
    WORD announced = 0;
    if (CSyncFrameFormat(&command, nullptr).ReadReplyAll(code, small.data(), capacity, 0, &announced)) {
        if (announced != SyncWordAt(frame + SYNC_OFS_LENGTH)) fail();
    }
    for (size_t i = capacity; i < small.size(); ++i)
        if (small[i] != kGuard) fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t choice = data[0];
    // A copy the size of the input: anything read beyond it is caught.
    std::vector<BYTE> bytes(data + 1, data + size);
    if (bytes.empty()) return 0;

    static const BYTE request[12] = {0x67, 0x1E, 0, 0, 0, 0, 0x00, 0x80, 0, 0, 0, 0};
    CSyncFramePipeProtocol pipe(SYNC_SEQUENCE_OBJECT, nullptr);
    CCrc32 crc(1);
    BYTE* const begin = bytes.data();
    kvo::fuzz::WalkFrames(pipe, begin, begin + bytes.size(), [&](BYTE* frame, int frameLength, BYTE*) {
        if (frameLength < SYNC_MIN_FRAME || frameLength > SYNC_MAX_PAYLOAD + SYNC_MIN_FRAME) fail();
        if (frame[0] != SYNC_REPLY_0 || frame[1] != SYNC_REPLY_1) fail();
        const int covered = frameLength - SYNC_CRC_SIZE;
        if (crc.Calc(frame + 2, static_cast<UINT>(covered - 2)) != SyncDWordAt(frame + covered)) fail();
        kvo::fuzz::StripAndRead(pipe, frame, frameLength, SYNC_CRC_SIZE, request, sizeof request,
                                [&](const BYTE* reply, int length) { readReply(reply, length, choice); });
    });
    // Whatever is left, read as a reply as it stands.
    readReply(begin, static_cast<int>(bytes.size()), choice);
    return 0;
}
