// The sync-word frame layer: requests stamped with their sequence number and
// CRC, replies found among arbitrary received bytes and matched to requests.
// Expected frames come from the tests' own encoder (sync_frame_reference.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SyncFrameFormat.h"
#include "SyncFramePipeProtocol.h"
#include "kvo/base/assert.h"
#include "sync_frame_reference.h"

namespace {

using sync_frame_ref::Bytes;
using sync_frame_ref::concat;
using sync_frame_ref::reply;
using sync_frame_ref::request;

// A request as a command wrapper composes it, completed by `pipe`.
Bytes syncCompleted(CSyncFramePipeProtocol& pipe, WORD code, const Bytes& payload) {
    CProtocolCommand command;
    {
        CSyncFrameFormat format(&command, L"CTestFormat");
        format.PutCommand(code, payload.empty() ? nullptr : payload.data(), static_cast<WORD>(payload.size()));
    }
    Bytes frame(command.GetRequest(), command.GetRequest() + command.GetRequestLength());
    // CompleteFrame works in place, so the buffer needs room for the CRC behind the composed
    // request: a bare 8-byte header needs a capacity of 12. With less, the frame would come back
    // without its number and CRC.
    frame.resize(frame.size() + SYNC_CRC_SIZE);
    int outLen = 0;
    pipe.CompleteFrame(frame.data(), command.GetRequestLength(), static_cast<int>(frame.size()), &outLen);
    frame.resize(static_cast<size_t>(outLen));
    return frame;
}

// The sequence stands high byte first, so 00 03 reads as 3. The frame must hold at least a whole
// header.
WORD syncSequenceOf(const Bytes& frame) { return SyncWordAt(frame.data() + SYNC_OFS_SEQUENCE); }

// The first expected frame is written out as literal bytes, so it pins the CRC without leaning on
// the reference encoder. The three calls share one pipe and their order matters: they take the
// numbers 0, 1 and 2.
TEST(SyncFramePipeTest, IdentificationRequestOfANewObjectIsTheKnownFrame) {
    CSyncFramePipeProtocol pipe(SYNC_SEQUENCE_OBJECT, L"CPemraPipeProtocol");
    EXPECT_EQ(syncCompleted(pipe, 0x0000, {}), (Bytes{0x67, 0x1E, 0, 0, 0, 0, 0, 0, 0x3A, 0x7A, 0xBC, 0x72}));
    EXPECT_EQ(syncCompleted(pipe, 0x0129, {0x01}), request(1, 0x0129, {0x01}));
    const Bytes spec(20, 'x');
    EXPECT_EQ(syncCompleted(pipe, 0x0007, spec), request(2, 0x0007, spec));
}

// Three requests on `first` use up 0 to 2; `second` still begins at 0, and `first` goes on with 3.
TEST(SyncFramePipeTest, ObjectCountersAreTheirOwnAndWrap) {
    CSyncFramePipeProtocol first(SYNC_SEQUENCE_OBJECT, nullptr);
    CSyncFramePipeProtocol second(SYNC_SEQUENCE_OBJECT, nullptr);
    for (int i = 0; i < 3; ++i) syncCompleted(first, 0x0080, {});
    EXPECT_EQ(syncSequenceOf(syncCompleted(second, 0x0080, {})), 0);
    EXPECT_EQ(syncSequenceOf(syncCompleted(first, 0x0080, {})), 3);
    // 65,536 requests in all: the last one carries 0xFFFF, the next 0 again.
    for (int i = 4; i < 0xFFFF; ++i) syncCompleted(first, 0x0080, {});
    EXPECT_EQ(syncSequenceOf(syncCompleted(first, 0x0080, {})), 0xFFFF);
    EXPECT_EQ(syncCompleted(first, 0x0080, {}), request(0, 0x0080, {}));
}

TEST(SyncFramePipeTest, ModuleCounterIsSharedByEveryObjectAndWraps) {
    CSyncFramePipeProtocol first(SYNC_SEQUENCE_MODULE, L"CUlvoPipeProtocol");
    // Other tests may already have moved the shared counter, so the test works from the value it
    // finds instead of assuming 0. PeekSequence tells the next number without taking it.
    const WORD start = first.PeekSequence();
    EXPECT_EQ(syncSequenceOf(syncCompleted(first, 0x0000, {})), start);
    CSyncFramePipeProtocol second(SYNC_SEQUENCE_MODULE, L"CUlvoPipeProtocol");
    // The sum is an int; the cast brings 0xFFFF + 1 back to 0, as the counter itself wraps.
    EXPECT_EQ(second.PeekSequence(), WORD(start + 1));
    EXPECT_EQ(syncCompleted(second, 0x0000, {}), request(WORD(start + 1), 0x0000, {}));
    while (first.PeekSequence() != 0xFFFF) syncCompleted(first, 0x0000, {});
    // The loop stops with 0xFFFF still to be taken. `second` takes it and `first` then gets 0, so
    // one counter stands behind both.
    EXPECT_EQ(syncSequenceOf(syncCompleted(second, 0x0000, {})), 0xFFFF);
    EXPECT_EQ(syncSequenceOf(syncCompleted(first, 0x0000, {})), 0);
}

// A request is completed only if it has a whole 8-byte header, a length field equal to its payload
// size and room for 4 CRC bytes. Each case breaks one of these.
TEST(SyncFramePipeTest, RequestsThatDoNotFitGoOutUnchangedAndTakeNoNumber) {
    struct Case {
        const char* name;
        Bytes frame;
        int length, capacity;
    } cases[] = {
        {"shorter than a header", {0x67, 0x1E, 0, 0, 0, 0, 0}, 7, 20},
        {"no room for the CRC", {0x67, 0x1E, 0, 0, 0, 0, 0, 0}, 8, 11},
        {"payload shorter than announced", {0x67, 0x1E, 0, 2, 0, 0, 0, 7, 0xAA}, 9, 20},
        {"payload longer than announced", {0x67, 0x1E, 0, 0, 0, 0, 0, 7, 0xAA}, 9, 20},
    };
    for (const Case& c : cases) {
        // A new object for each case starts at 0, so a number wrongly taken shows in PeekSequence.
        CSyncFramePipeProtocol pipe(SYNC_SEQUENCE_OBJECT, nullptr);
        Bytes frame = c.frame;
        // The filler up to the capacity also makes a write behind the request visible, such as a
        // CRC put at offset 9.
        frame.resize(static_cast<size_t>(c.capacity), 0xEE);
        const Bytes before = frame;
        int outLen = -1;
        pipe.CompleteFrame(frame.data(), c.length, c.capacity, &outLen);
        EXPECT_EQ(outLen, c.length) << c.name;
        EXPECT_EQ(frame, before) << c.name;
        EXPECT_EQ(pipe.PeekSequence(), 0) << c.name;
    }
}

// The checksum comes off only when the length field agrees with the bytes received: 15 bytes
// announcing 3 give 11, while 15 announcing 2 stay 15. Fewer than 12 bytes cannot hold header and
// CRC, and their length also stays as it is.
TEST(SyncFramePipeTest, StripChecksumOnlyFromAWholeFrame) {
    struct Case {
        const char* name;
        Bytes frame;
        int want;
    } cases[] = {
        {"empty payload", reply(0, 0, {}), 8},
        {"three payload bytes", reply(9, 0x0122, {1, 2, 3}), 11},
        {"length field does not fit", concat({reply(0, 0, {1, 2}), {0}}), 15},
        {"shorter than header and CRC", {0xB3, 0x8F, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 11},
    };
    CSyncFramePipeProtocol pipe(SYNC_SEQUENCE_OBJECT, nullptr);
    for (Case& c : cases) {
        int out = -1;
        pipe.StripChecksum(c.frame.data(), static_cast<int>(c.frame.size()), &out);
        EXPECT_EQ(out, c.want) << c.name;
    }
}

// What one FindFrame call says about a window: the frame, or where the next
// search begins (-1: nowhere, the window is discarded).
struct SyncSearch {
    bool found;
    int cursor;
    // The whole frame, CRC included; -1 without a frame, whatever FindFrame left in its output.
    int length;
};

SyncSearch syncFind(CSyncFramePipeProtocol& pipe, Bytes& window) {
    BYTE* cursor = window.data();
    int length = -1;
    const bool found = pipe.FindFrame(0, 1, &cursor, static_cast<int>(window.size()), &length);
    return {found, cursor ? static_cast<int>(cursor - window.data()) : -1, found ? length : -1};
}

// The cursor may not pass a byte that could still begin a frame. A sync byte with fewer than two
// bytes after it is kept; a false pair is skipped whole unless its second byte is itself 0xB3. A
// frame refused for its CRC or length costs only its two sync bytes, so the search resumes at
// offset 2.
TEST(SyncFramePipeTest, FindFrameCases) {
    const Bytes good = reply(5, 0x0082, Bytes(48, 0x11));
    Bytes badCrc = good;
    badCrc.back() ^= 0x01;
    const Bytes largest = reply(1, 0x0034, Bytes(SYNC_MAX_PAYLOAD, 0x5A));
    // Whole and with a correct CRC, so only its length can be the reason for refusing it.
    Bytes tooLong = reply(1, 0x0034, Bytes(SYNC_MAX_PAYLOAD + 1, 0x5A));
    struct Case {
        const char* name;
        Bytes window;
        SyncSearch want;
    } cases[] = {
        {"no sync byte", {0x00, 0x8F, 0x67, 0x1E}, {false, -1, -1}},
        {"lone sync byte at the end", {0x00, 0x01, 0xB3}, {false, 2, -1}},
        {"sync byte and one other byte at the end", {0x00, 0xB3, 0x00}, {false, 1, -1}},
        {"false second sync byte", {0x00, 0xB3, 0x00, 0x00}, {false, 3, -1}},
        {"stray sync byte right before a frame", concat({{0xB3}, good}), {false, 1, -1}},
        {"header incomplete", Bytes(good.begin(), good.begin() + 11), {false, 0, -1}},
        {"payload incomplete", Bytes(good.begin(), good.end() - 1), {false, 0, -1}},
        {"intact frame behind garbage", concat({{0x01, 0x02, 0x03}, good}), {true, 3, 60}},
        {"intact frame followed by more", concat({good, {0xB3, 0x8F}}), {true, 0, 60}},
        {"wrong CRC", badCrc, {false, 2, -1}},
        {"longest payload", largest, {true, 0, SYNC_MAX_PAYLOAD + 12}},
        {"length above the limit", tooLong, {false, 2, -1}},
        {"request frames are not replies", request(0, 0, {}), {false, -1, -1}},
    };
    CSyncFramePipeProtocol pipe(SYNC_SEQUENCE_MODULE, L"CUlvoPipeProtocol");
    for (Case& c : cases) {
        const SyncSearch got = syncFind(pipe, c.window);
        EXPECT_EQ(got.found, c.want.found) << c.name;
        EXPECT_EQ(got.cursor, c.want.cursor) << c.name;
        EXPECT_EQ(got.length, c.want.length) << c.name;
    }
}

// Every frame a stream of received bytes yields, searched as the runtime does:
// discard what lies before the cursor, take a found frame, search again.
std::vector<Bytes> syncAllFrames(CSyncFramePipeProtocol& pipe, Bytes stream) {
    std::vector<Bytes> frames;
    // Offset of the first byte not yet dealt with. Each pass that goes on raises it, so the loop
    // ends.
    size_t at = 0;
    while (at < stream.size()) {
        BYTE* cursor = stream.data() + at;
        int length = 0;
        const bool found = pipe.FindFrame(0, 1, &cursor, static_cast<int>(stream.size() - at), &length);
        if (!cursor) break;
        const size_t next = static_cast<size_t>(cursor - stream.data());
        if (found) {
            frames.emplace_back(stream.begin() + next, stream.begin() + next + length);
            at = next + length;
        } else if (next == at) {
            break;  // waiting for more bytes
        } else {
            at = next;
        }
    }
    return frames;
}

TEST(SyncFramePipeTest, DamagedFramesAreNeverDeliveredAndTheNextIntactOneIs) {
    const Bytes first = reply(1, 0x0080, Bytes(52, 0x22));
    const Bytes second = reply(2, 0x0122, {0x00, 0xFE});
    Bytes damaged = reply(3, 0x0122, {0x01, 0x00});
    damaged[9] ^= 0x40;  // a payload bit flipped on the line
    const Bytes cut = reply(7, 0x0080, Bytes(52, 0x33));
    // It announces 64 bytes, so its CRC check runs over 44 bytes of `first`. The failure skips
    // only two bytes, which is why `first` is still found.
    const Bytes truncated(cut.begin(), cut.begin() + 20);  // the rest never came
    Bytes overLong = reply(4, 0x0000, {});
    overLong[2] = 0x20;
    // Refused on its header alone; waiting for all 8205 bytes would keep the search from reaching
    // `second`.
    overLong[3] = 0x01;  // announces 8193 bytes
    CSyncFramePipeProtocol pipe(SYNC_SEQUENCE_OBJECT, nullptr);
    const std::vector<Bytes> got = syncAllFrames(
        pipe, concat({{0xB3, 0x00, 0xB3}, damaged, truncated, first, overLong, {0xB3, 0xB3}, second, {0xB3, 0x8F}}));
    // The trailing 0xB3 0x8F may begin another frame, so the search ends there, waiting, and
    // yields nothing for it.
    EXPECT_EQ(got, (std::vector<Bytes>{first, second}));
}

TEST(SyncFramePipeTest, AnEmptyWindowIsReportedAndFindsNothing) {
    kvo::base::AssertCapture capture;
    CSyncFramePipeProtocol pipe(SYNC_SEQUENCE_MODULE, L"CUlvoPipeProtocol");
    BYTE byte = 0xB3;
    BYTE* cursor = &byte;
    int length = -1;
    EXPECT_FALSE(pipe.FindFrame(0, 0, &cursor, 0, &length));
    EXPECT_EQ(length, -1);
    // ASSERT, not EXPECT: without a report there would be no reports()[0] to read below.
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"nLen >= 1");
    EXPECT_EQ(capture.reports()[0].source, L"CUlvoPipeProtocol");
}

// A reply matches when its sequence is the request's and its code is either the same or, for a
// refusal, 0x8000 and above: 0x8005 answers 0x0082, 0x7FFF does not. The request must be whole,
// CRC included, and begin with the request sync bytes.
TEST(SyncFramePipeTest, RepliesMatchTheirRequestBySequenceAndCode) {
    const Bytes req = request(0x1234, 0x0082, {});
    struct Case {
        const char* name;
        Bytes request, reply;
        bool want;
    } cases[] = {
        {"same sequence and code", req, reply(0x1234, 0x0082, Bytes(48, 0)), true},
        {"refusal with the same sequence", req, reply(0x1234, 0x8005, {}), true},
        {"refusal 0x8000 with the same sequence", req, reply(0x1234, 0x8000, {}), true},
        {"another sequence", req, reply(0x1233, 0x0082, Bytes(48, 0)), false},
        {"refusal with another sequence", req, reply(0x1235, 0x8005, {}), false},
        {"another code below 0x8000", req, reply(0x1234, 0x7FFF, {}), false},
        {"request without its CRC", Bytes(req.begin(), req.begin() + 11), reply(0x1234, 0x0082, {}), false},
        {"request with reply sync bytes", reply(0x1234, 0x0082, {}), reply(0x1234, 0x0082, {}), false},
        {"reply shorter than a header", req, Bytes{0xB3, 0x8F, 0, 0, 0x12, 0x34, 0}, false},
    };
    // This object sent none of the requests: the match is made from the two frames alone, not from
    // its counter.
    CSyncFramePipeProtocol pipe(SYNC_SEQUENCE_MODULE, nullptr);
    for (const Case& c : cases)
        EXPECT_EQ(pipe.IsReplyTo(c.request.data(), static_cast<int>(c.request.size()), c.reply.data(),
                                 static_cast<int>(c.reply.size())),
                  c.want)
            << c.name;
}

}  // namespace
