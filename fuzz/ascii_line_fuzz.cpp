// Bytes from a line instrument are outside input. The line layer cuts them
// into lines and the wrappers read fields out of each; whatever arrives, a
// line found must end with its line feed inside what was received and be no
// longer than the limit, the search must always move on, and no field read,
// checksum test or acceptance test may look past the line.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "AsciiLineFields.h"
#include "AsciiLinePipeProtocol.h"
#include "AsciiLineProtocol.h"
#include "frame_walk.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

void readLine(const BYTE* bytes, int length, std::uint8_t choice) {
    // A copy the size of the line: anything read beyond it is caught.
    std::vector<BYTE> copy(bytes, bytes + length);
    const CAsciiLine line(copy.data(), length);
    const int pos = choice % 24;
    const int width = choice / 24 + 1;
    line.Dec(pos, width);
    line.Hex(pos, width);
    int value = 0;
    unsigned hex = 0;
    if (line.ReadDec(pos, width, &value) && (pos + width > length || line.Dec(pos, width) != value)) fail();
    if (line.ReadHex(pos, width, &hex) && pos + width > length) fail();
    line.Letters(3, 4, width, 'A');
    line.HasCheckSum16(3, length - 8);
    line.HasCheckSum24(3, choice);
    line.TextFrom(pos);
    LineAccepted(line, "SYr");
    CProtocolCommand command;
    command.SetReply(copy.data(), length);
    CANSIFormat format(&command);
    ReplyAccepted(format, L"SYr");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t choice = data[0];
    // Any limit from 1 byte up: short limits drive the dropping of noise.
    const int limit = data[1] == 0 ? CAsciiLinePipeProtocol::kMaxLineLength : data[1];
    std::vector<BYTE> bytes(data + 2, data + size);
    if (bytes.empty()) return 0;

    static const BYTE request[] = "#SYr0\n";
    CAsciiLinePipeProtocol layer(limit);
    BYTE* const begin = bytes.data();
    kvo::fuzz::WalkFrames(layer, begin, begin + bytes.size(), [&](BYTE* cursor, int frameLength, BYTE* from) {
        // A line starts where the search began: nothing is skipped before it.
        if (cursor != from || frameLength > limit) fail();
        if (cursor[frameLength - 1] != '\n') fail();
        for (int i = 0; i + 1 < frameLength; ++i)
            if (cursor[i] == '\n') fail();
        layer.IsReplyTo(request, sizeof request - 1, cursor, frameLength);
        readLine(cursor, frameLength, choice);
    });
    return 0;
}
