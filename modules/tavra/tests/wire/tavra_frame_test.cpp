// The Tavra frame layer: requests completed with their CRC, instrument frames
// found among arbitrary received bytes, replies matched to requests and read
// by the format. Device frames are built with the simulator's own frame
// codec, an implementation apart from the module's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TavraFormat.h"
#include "TavraPipeProtocol.h"
#include "kvo/base/assert.h"
#include "kvo/sim/tavra_frame.h"

namespace {

using Bytes = std::vector<BYTE>;
namespace simtavra = kvo::sim::tavra;

Bytes deviceFrame(WORD code, const Bytes& payload) {
    // A frame is an 8-byte header, the payload and a 4-byte CRC, so 72 payload bytes give 84. The
    // payload length is in bytes 4 and 5 and the code in bytes 6 and 7, low byte first; tests
    // below change bytes at these offsets.
    simtavra::FrameCodec codec;
    return codec.build(simtavra::kDeviceMagic, code, kvo::sim::ByteView(payload.data(), payload.size()));
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A request as a command wrapper composes it, completed by the pipe protocol.
Bytes completedRequest(WORD code, const Bytes& payload) {
    CProtocolCommand command;
    {
        CTavraFormat format(&command);
        format.PutCommand(code, payload.empty() ? nullptr : payload.data(), static_cast<WORD>(payload.size()));
    }
    Bytes frame(command.GetRequest(), command.GetRequest() + command.GetRequestLength());
    // Four spare bytes for the CRC. CompleteFrame gets the length without them and the capacity
    // with them, and outLen tells whether they were used; if not, the resize below drops them
    // again.
    frame.resize(frame.size() + 4);
    CTavraPipeProtocol pipe;
    int outLen = 0;
    pipe.CompleteFrame(frame.data(), command.GetRequestLength(), static_cast<int>(frame.size()), &outLen);
    frame.resize(static_cast<size_t>(outLen));
    return frame;
}

TEST(TavraFrameTest, RequestsCarryTheWordWiseCrcLittleEndian) {
    // After the two start bytes come the zero reserved word, length 4, code 0x014A as 4A 01, and
    // the payload. The last four bytes are the CRC 0x2462A394, low byte first.
    EXPECT_EQ(completedRequest(0x014A, {0x01, 0, 0, 0}),
              (Bytes{0xCD, 0xF1, 0, 0, 4, 0, 0x4A, 0x01, 0x01, 0, 0, 0, 0x94, 0xA3, 0x62, 0x24}));
    EXPECT_EQ(completedRequest(0x0000, {}), (Bytes{0xCD, 0xF1, 0, 0, 0, 0, 0, 0, 0x44, 0x3A, 0x2F, 0xFA}));
}

TEST(TavraFrameTest, CompleteFrameClearsTheReservedWordAndLeavesIncompleteRequestsAlone) {
    Bytes frame{0xCD, 0xF1, 0x55, 0x66, 0, 0, 0, 0, 0, 0, 0, 0};
    CTavraPipeProtocol pipe;
    int outLen = 0;
    pipe.CompleteFrame(frame.data(), 8, 12, &outLen);
    EXPECT_EQ(outLen, 12);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{0xCD, 0xF1, 0, 0}));
    // The same CRC as that of the empty request above, whose reserved word was 0 from the start:
    // the word must be cleared before the CRC is computed.
    EXPECT_EQ(Bytes(frame.begin() + 8, frame.end()), (Bytes{0x44, 0x3A, 0x2F, 0xFA}));

    struct Case {
        const char* name;
        Bytes frame;
        // Each pair breaks one condition: 7 bytes are less than the 8-byte header, 8 plus 4
        // exceeds a capacity of 11, and a length field of 8 would need 16 bytes where only 12 are
        // given.
        int len, capacity;
    } cases[] = {
        {"shorter than a header", {0xCD, 0xF1, 0, 0, 0, 0, 0}, 7, 16},
        {"no room for the CRC", {0xCD, 0xF1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, 11},
        {"length field disagrees", {0xCD, 0xF1, 0, 0, 8, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0}, 12, 16},
    };
    for (Case& c : cases) {
        const Bytes before = c.frame;
        // Starts at -1 to prove that the length is reported even when the frame is left alone.
        int n = -1;
        pipe.CompleteFrame(c.frame.data(), c.len, c.capacity, &n);
        EXPECT_EQ(n, c.len) << c.name;
        EXPECT_EQ(c.frame, before) << c.name;
    }
}

TEST(TavraFrameTest, StripChecksumOnlyForWholeFrames) {
    CTavraPipeProtocol pipe;
    // Four payload bytes make a frame of 16, so only a length of exactly 16 loses its CRC. 15 is
    // cut off, 20 is more than the length field announces, and 11 is less than the smallest frame
    // of 12.
    Bytes frame = deviceFrame(0x0120, {1, 2, 3, 4});
    struct Case {
        int len, expected;
    } cases[] = {{16, 12}, {15, 15}, {20, 20}, {11, 11}};
    for (const Case& c : cases) {
        int out = -1;
        // Gives the length of 20 real bytes behind it.
        frame.resize(20);
        pipe.StripChecksum(frame.data(), c.len, &out);
        EXPECT_EQ(out, c.expected) << "len " << c.len;
    }
}

// What FindFrame answers for one call over the whole buffer.
struct Found {
    bool ok;
    long cursor;  // offset from the buffer start, -1 for null
    int frameLen;
};

Found findOnce(Bytes& bytes) {
    CTavraPipeProtocol pipe;
    BYTE* cursor = bytes.data();
    int frameLen = -1;
    const bool ok = pipe.FindFrame(0, 0, &cursor, static_cast<int>(bytes.size()), &frameLen);
    // A refused call says nothing through frameLen, so it is reported as -1 and the table need not
    // depend on it.
    return {ok, cursor ? static_cast<long>(cursor - bytes.data()) : -1L, ok ? frameLen : -1};
}

// The cursor tells the caller what to discard. Null gives up the whole buffer; a possible start
// that lacks bytes keeps the cursor on its E1; a frame start proved wrong costs its two bytes E1
// 98, hence offset 2; an E1 followed by something else costs one.
TEST(TavraFrameTest, FindFrameCursorTable) {
    const Bytes good = deviceFrame(0x0144, Bytes(72, 0x11));
    Bytes badCrc = good;
    badCrc.back() ^= 0x01;
    Bytes tooLong = deviceFrame(0x0120, Bytes(8, 0));
    // The length field is read low byte first: 0x2004 is 8196, four more than the largest payload.
    tooLong[4] = 0x04, tooLong[5] = 0x20;  // 8196
    Bytes unaligned = deviceFrame(0x0120, Bytes(8, 0));
    // Payload lengths are multiples of four, so 6 rules out a frame before its CRC matters.
    unaligned[4] = 6;
    const Bytes biggest = deviceFrame(0x0146, Bytes(8192, 0x42));
    // 40 of the 84 bytes: the header is complete and valid, so the scan must wait rather than
    // skip.
    const Bytes cut(good.begin(), good.begin() + 40);

    struct Case {
        const char* name;
        Bytes bytes;
        Found expected;
    } cases[] = {
        {"no E1 at all", {0x00, 0x98, 0x12, 0xCD, 0xF1}, {false, -1, -1}},
        {"E1 98 and fewer than ten more bytes", {0x33, 0xE1, 0x98, 1, 2, 3}, {false, 1, -1}},
        {"a lone E1 at the end waits", {0x10, 0x20, 0xE1}, {false, 2, -1}},
        {"length field 8196", tooLong, {false, 2, -1}},
        {"length field 6", unaligned, {false, 2, -1}},
        {"incomplete frame waits on its start", concat({{0x01}, cut}), {false, 1, -1}},
        {"CRC mismatch", badCrc, {false, 2, -1}},
        {"frame behind garbage", concat({{0x00, 0x13, 0x98}, good}), {true, 3, 84}},
        {"largest payload", biggest, {true, 0, 8204}},
        {"E1 not followed by 98 costs one byte", concat({{0xE1}, good}), {false, 1, -1}},
    };
    for (Case& c : cases) {
        const Found f = findOnce(c.bytes);
        EXPECT_EQ(f.ok, c.expected.ok) << c.name;
        EXPECT_EQ(f.cursor, c.expected.cursor) << c.name;
        EXPECT_EQ(f.frameLen, c.expected.frameLen) << c.name;
    }
}

// The runtime's use of FindFrame: discard up to the cursor, take the frame,
// go on; stop when it waits for more bytes.
std::vector<Bytes> scanAll(Bytes bytes) {
    CTavraPipeProtocol pipe;
    std::vector<Bytes> frames;
    size_t pos = 0;
    while (pos < bytes.size()) {
        // Each call sees only the bytes not yet discarded or taken, so the cursor is never behind
        // pos.
        BYTE* cursor = bytes.data() + pos;
        int frameLen = 0;
        const bool ok = pipe.FindFrame(0, 0, &cursor, static_cast<int>(bytes.size() - pos), &frameLen);
        // Nothing in the rest can begin a frame.
        if (!cursor) break;
        const size_t at = static_cast<size_t>(cursor - bytes.data());
        if (ok) {
            frames.emplace_back(bytes.begin() + at, bytes.begin() + at + frameLen);
            pos = at + static_cast<size_t>(frameLen);
        } else if (at == pos) {
            break;  // waits for more bytes
        } else {
            // The cursor moved on without a frame, so the scan tries again from there. For 10 20
            // E1 the first call moves to offset 2, and the second stays there and ends the loop.
            // As pos grows in every round that goes on, the loop cannot hang.
            pos = at;
        }
    }
    return frames;
}

TEST(TavraFrameTest, RealFramesSurviveTheGarbageInFrontOfThem) {
    const Bytes status = deviceFrame(0x0144, Bytes(72, 0x22));
    const Bytes reply = deviceFrame(0x0120, {4, 3, 2, 1});
    Bytes damaged = reply;
    damaged[9] ^= 0xFF;  // payload byte: the CRC no longer matches

    // A stray E1 right before a frame start must not swallow the frame.
    auto frames = scanAll(concat({{0xE1}, reply, {0xE1, 0xE1}, status, damaged, {0x00, 0xE1, 0x98}, reply}));
    // The damaged reply is dropped. The false start E1 98 runs straight into the last reply;
    // because only those two bytes are skipped, the next try begins at the real start.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], reply);
    EXPECT_EQ(frames[1], status);
    EXPECT_EQ(frames[2], reply);
}

TEST(TavraFrameTest, FindFrameReportsAnEmptyBuffer) {
    kvo::base::AssertCapture capture;
    CTavraPipeProtocol pipe;
    // Had this byte been read, it would count as a possible start and keep the cursor; the null
    // cursor shows that length 0 is answered without looking at it.
    BYTE byte = 0xE1;
    BYTE* cursor = &byte;
    int frameLen = -1;
    EXPECT_FALSE(pipe.FindFrame(0, 0, &cursor, 0, &frameLen));
    EXPECT_EQ(cursor, nullptr);
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"nLen >= 1");
}

TEST(TavraFrameTest, IsReplyToTable) {
    // A request without payload is 12 bytes, the smallest frame; one case cuts it to 11, and then
    // even the matching code is no match.
    const Bytes request = completedRequest(0x0120, {});
    struct Case {
        const char* name;
        Bytes request;
        Bytes reply;
        bool expected;
    } cases[] = {
        {"same code", request, deviceFrame(0x0120, {1, 2, 3, 4}), true},
        {"error reply answers any request", request, deviceFrame(0x8123, {0x20, 0x01, 2, 0}), true},
        {"other code", request, deviceFrame(0x0122, {}), false},
        {"device-initiated frame", request, deviceFrame(0x0144, Bytes(72, 0)), false},
        {"request shorter than a frame", Bytes(request.begin(), request.begin() + 11), deviceFrame(0x0120, {}),
         false},
        {"request not from the host", deviceFrame(0x0120, {}), deviceFrame(0x0120, {}), false},
    };
    CTavraPipeProtocol pipe;
    for (const Case& c : cases) {
        // The request is passed with its CRC, the reply without: hence the 4 taken off its length
        // only. An error reply has the top bit set in its code, and 0x8123 is accepted for request
        // 0x0120 although the lower bits differ.
        EXPECT_EQ(pipe.IsReplyTo(c.request.data(), static_cast<int>(c.request.size()), c.reply.data(),
                                 static_cast<int>(c.reply.size()) - 4),
                  c.expected)
            << c.name;
    }
}

// A reply as the runtime hands it over: the CRC stripped.
void setReply(CProtocolCommand& command, const Bytes& frame) {
    // Takes the last four bytes off whatever they are, so the hand-written frames in the table
    // below end in four filler bytes: 12 bytes arrive as a bare header of 8, and 10 arrive as 6.
    command.SetReply(frame.data(), static_cast<int>(frame.size()) - 4);
}

// A reply counts only with the exact code and at least the wanted number of payload bytes: 60
// serve a read of 56, 52 do not. The received bytes decide, not the length field: the bare header
// announces 0x38, 56 bytes, and is refused. Even a read of 0 bytes needs a complete header.
TEST(TavraFrameTest, ReadReplyCopiesOnlyWholeMatchingReplies) {
    Bytes payload(56);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<BYTE>(i + 1);

    struct Case {
        const char* name;
        Bytes reply;
        WORD code, len;
        bool expected;
    } cases[] = {
        {"whole reply", deviceFrame(0x0124, payload), 0x0124, 56, true},
        {"longer reply, the rest unread", deviceFrame(0x0124, concat({payload, {9, 9, 9, 9}})), 0x0124, 56, true},
        {"short reply", deviceFrame(0x0124, Bytes(payload.begin(), payload.begin() + 52)), 0x0124, 56, false},
        {"refusal", deviceFrame(0x8124, Bytes(56, 0)), 0x0124, 56, false},
        {"other code", deviceFrame(0x0120, payload), 0x0124, 56, false},
        {"header only", Bytes{0xE1, 0x98, 0, 0, 0x38, 0, 0x24, 0x01, 0, 0, 0, 0}, 0x0124, 56, false},
        {"shorter than a header", Bytes{0xE1, 0x98, 0, 0, 0, 0, 0, 0, 0, 0}, 0x0124, 0, false},
    };
    for (const Case& c : cases) {
        CProtocolCommand command;
        setReply(command, c.reply);
        // A fill value that does not occur in the payload shows that a refused read writes
        // nothing, not even a part.
        Bytes buffer(56, 0xEE);
        CTavraFormat format(&command);
        EXPECT_EQ(format.ReadReply(c.code, buffer.data(), c.len), c.expected) << c.name;
        EXPECT_EQ(buffer, c.expected ? payload : Bytes(56, 0xEE)) << c.name;
    }
}

TEST(TavraFrameTest, ReadReplyUpToAndHeader) {
    Bytes payload(100);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<BYTE>(i);
    CProtocolCommand command;
    setReply(command, deviceFrame(0x0034, payload));
    {
        Bytes buffer(420, 0);
        CTavraFormat format(&command);
        // The last two numbers are the least payload accepted and the most copied. All 100 bytes
        // lie between 52 and 420, so all are copied and byte 100 keeps its zero.
        ASSERT_TRUE(format.ReadReplyUpTo(0x0034, buffer.data(), 52, 420));
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), buffer.begin()));
        EXPECT_EQ(buffer[100], 0);
    }
    {
        Bytes buffer(60, 0);
        CTavraFormat format(&command);
        // With a maximum of 60 the longer payload is cut to the buffer and the read still
        // succeeds.
        ASSERT_TRUE(format.ReadReplyUpTo(0x0034, buffer.data(), 52, 60));
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), payload.begin()));
        // The minimum of 104 is more than the 100 bytes received, so this read is refused.
        EXPECT_FALSE(CTavraFormat(&command).ReadReplyUpTo(0x0034, buffer.data(), 104, 420));
        EXPECT_TRUE(CTavraFormat(&command).ReadReplyHeader());
    }
    // A complete frame, but the top bit of its code marks a refusal, so the header check fails
    // just as it does with no reply at all.
    setReply(command, deviceFrame(0x8053, {0x53, 0, 1, 0}));
    EXPECT_FALSE(CTavraFormat(&command).ReadReplyHeader());
    command.ClearReply();
    EXPECT_FALSE(CTavraFormat(&command).ReadReplyHeader());
}

TEST(TavraFrameTest, PutCommandWithoutItsPayloadIsReportedAndNeverCompleted) {
    kvo::base::AssertCapture capture;
    CProtocolCommand command;
    {
        CTavraFormat format(&command);
        format.PutCommand(0x0106, nullptr, 16);
    }
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"len == 0 || data");
    // The request holds the 8-byte header alone, as there was no payload to append. Its length
    // field still says 16, and that mismatch makes CompleteFrame leave it alone.
    Bytes frame(command.GetRequest(), command.GetRequest() + command.GetRequestLength());
    frame.resize(frame.size() + 4);
    CTavraPipeProtocol pipe;
    int outLen = 0;
    pipe.CompleteFrame(frame.data(), command.GetRequestLength(), static_cast<int>(frame.size()), &outLen);
    EXPECT_EQ(outLen, 8);  // announced 16 bytes that are not there: no CRC, the instrument ignores it
}

}  // namespace
