// Bytes from the Tavra detector are outside input. The frame layer finds
// instrument frames among them, strips the CRC and the format reads the
// reply; whatever arrives, nothing may be read past what was received, every
// frame found must be whole and intact, and the search must always move on.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Crc32.h"
#include "TavraFormat.h"
#include "TavraPipeProtocol.h"
#include "frame_walk.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

void readReply(const BYTE* frame, int length, std::uint8_t choice) {
    CProtocolCommand command;
    command.SetReply(frame, length);
    const WORD code = static_cast<WORD>(length >= 8 ? frame[6] | frame[7] << 8 : 0);
    std::vector<BYTE> buffer(TAVRA_MAX_PAYLOAD, 0);
    const WORD want = static_cast<WORD>(choice * 33);
    {
        CTavraFormat format(&command);
        format.ReadReply(code, buffer.data(), want);
    }
    {
        CTavraFormat format(&command);
        format.ReadReplyUpTo(code, buffer.data(), static_cast<WORD>(want / 2), want);
    }
    CTavraFormat(&command).ReadReplyHeader();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t choice = data[0];
    // A copy the size of the input: anything read beyond it is caught.
    std::vector<BYTE> bytes(data + 1, data + size);
    if (bytes.empty()) return 0;

    static const BYTE request[12] = {0xCD, 0xF1, 0, 0, 0, 0, 0x20, 0x01, 0, 0, 0, 0};
    CTavraPipeProtocol pipe;
    CCrc32 crc(1);
    BYTE* const begin = bytes.data();
    kvo::fuzz::WalkFrames(pipe, begin, begin + bytes.size(), [&](BYTE* cursor, int frameLength, BYTE*) {
        const int covered = frameLength - TAVRA_CRC_SIZE;
        if (frameLength < 12 || frameLength > TAVRA_MAX_PAYLOAD + 12) fail();
        if (cursor[0] != 0xE1 || cursor[1] != 0x98) fail();
        if (CTavraPipeProtocol::FrameCrc(crc, cursor, covered) !=
            (DWORD(cursor[covered]) | DWORD(cursor[covered + 1]) << 8 | DWORD(cursor[covered + 2]) << 16 |
             DWORD(cursor[covered + 3]) << 24))
            fail();
        kvo::fuzz::StripAndRead(pipe, cursor, frameLength, TAVRA_CRC_SIZE, request, sizeof request,
                                [&](const BYTE* reply, int length) { readReply(reply, length, choice); });
    });
    // Whatever is left, read as a reply as it stands.
    readReply(begin, static_cast<int>(bytes.size()), choice);
    return 0;
}
