// The line frame layer over received bytes, the reply matching and the
// acceptance rule the command wrappers share.
#include "AsciiLinePipeProtocol.h"
#include "AsciiLineProtocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kvo/base/assert.h"

namespace {

// What one FindFrame call did, compared field by field with a row's expectation. On a miss length
// holds -7, so rows without a frame have a fixed value to expect.
struct Found {
    bool found;
    long skipped;  // -1: the cursor went null (everything dropped)
    int length;
};

// Runs a single FindFrame call over the string's own buffer. The layer answers by moving the
// cursor, so skipped is the distance it moved, and a null cursor must be tested before the
// subtraction.
Found find(CAsciiLinePipeProtocol& layer, std::string& bytes) {
    BYTE* start = reinterpret_cast<BYTE*>(bytes.data());
    BYTE* cursor = start;
    // No frame can have this length, so a found frame whose length was never written shows up as a
    // mismatch.
    int length = -7;
    const bool found = layer.FindFrame(0, 1, &cursor, static_cast<int>(bytes.size()), &length);
    return {found, cursor ? static_cast<long>(cursor - start) : -1, found ? length : -7};
}

// The length counts the line feed: "SFw10\n" gives 6 and a lone "\n" gives 1. The frame starts at
// the cursor, and bytes behind the first line feed do not change the result.
TEST(AsciiLinePipe, FindsTheFirstLineAndLeavesTheRest) {
    struct Case {
        const char* name;
        std::string bytes;
        Found expected;
    } cases[] = {
        {"reply followed by a stream line's start", "SFw10\nAXsA+000", {true, 0, 6}},
        {"no line feed yet", "AXsA+00012345", {false, 0, -7}},
        {"bytes before the line feed are the frame", "\x01\xffgarbage\n", {true, 0, 10}},
        {"an empty line is a frame", "\nSFr", {true, 0, 1}},
        {"one byte", "\n", {true, 0, 1}},
    };
    for (auto& c : cases) {
        // A new layer for each row, because a layer remembers between calls that it is dropping an
        // overlong line.
        CAsciiLinePipeProtocol layer;
        const Found f = find(layer, c.bytes);
        EXPECT_EQ(f.found, c.expected.found) << c.name;
        EXPECT_EQ(f.skipped, c.expected.skipped) << c.name;
        EXPECT_EQ(f.length, c.expected.length) << c.name;
    }
}

// One layer serves all the calls, since the state under test lives in it. With a limit of 16, the
// 17 bytes are dropped and the cursor goes null; the next call steps over "yyy\n", 4 bytes, and
// reports no frame even though a whole line follows. Only the call after that, given the remaining
// bytes, finds the 6-byte line.
TEST(AsciiLinePipe, OverlongLinesAreDroppedWithTheirTail) {
    CAsciiLinePipeProtocol layer(16);
    std::string noise(17, 'x');
    EXPECT_EQ(find(layer, noise).skipped, -1) << "17 bytes without a line feed cannot become a line";
    std::string tail = "yyy\nSFr05\n";
    Found f = find(layer, tail);
    EXPECT_FALSE(f.found);
    EXPECT_EQ(f.skipped, 4) << "the tail of the dropped line goes up to its line feed";
    std::string next = "SFr05\n";
    f = find(layer, next);
    EXPECT_TRUE(f.found);
    EXPECT_EQ(f.length, 6);

    // 20 characters and the line feed make 21 bytes, over the limit of 16 although the line is
    // complete. The cursor moves behind it, and "TCr3\n" is again left for a later call.
    std::string whole(20, 'z');
    whole += "\nTCr3\n";
    f = find(layer, whole);
    EXPECT_FALSE(f.found);
    EXPECT_EQ(f.skipped, 21) << "a complete line over the limit is stepped over";
    std::string within(15, 'q');
    within += '\n';
    EXPECT_TRUE(find(layer, within).found) << "16 bytes with the line feed are within the limit";
}

TEST(AsciiLinePipe, EmptyInputIsReportedAndKept) {
    kvo::base::AssertCapture capture;
    CAsciiLinePipeProtocol layer;
    std::string bytes = "x";
    BYTE* cursor = reinterpret_cast<BYTE*>(bytes.data());
    // The string holds a byte, but the length passed is 0, and it is the length that the layer's
    // precondition tests.
    EXPECT_FALSE(layer.FindFrame(0, 0, &cursor, 0, nullptr));
    // This has to stop the test on a mismatch, because the next line indexes the first report.
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"nLen >= 1");
}

TEST(AsciiLinePipe, RepliesMatchTheirRequestByEcho) {
    struct Case {
        const char* name;
        std::string request, reply;
        bool match;
    } cases[] = {
        {"echo of letters and access letter", "#SFr\n", "SFr10\n", true},
        {"same letters, other access letter", "#SFr\n", "SFw\n", false},
        {"refusal carries the echo", "#SFw99\n", "SFwERR\n", true},
        {"unknown command answers any request", "#QQr\n", "???ERR\n", true},
        {"short request matched only by ???ERR", "#SF", "SF\n", false},
        {"short request and ???ERR", "#S", "???ERR\n", true},
        {"stream line is not a reply", "#SFr\n", "AXsA+00100\n", false},
        {"??? without ERR", "#XXr\n", "???\n", false},
    };
    for (const auto& c : cases) {
        CAsciiLinePipeProtocol layer;
        EXPECT_EQ(layer.IsReplyTo(reinterpret_cast<const BYTE*>(c.request.data()), static_cast<int>(c.request.size()),
                                  reinterpret_cast<const BYTE*>(c.reply.data()), static_cast<int>(c.reply.size())),
                  c.match)
            << c.name;
    }
}

// Both calls give back a length of 5: nothing is appended to the request, though the buffer has
// room for 8, and nothing is cut off as a checksum.
TEST(AsciiLinePipe, RequestsAndRepliesKeepTheirBytes) {
    CAsciiLinePipeProtocol layer;
    BYTE frame[8] = "#SFr\n";
    int out = 0;
    layer.CompleteFrame(frame, 5, 8, &out);
    EXPECT_EQ(out, 5);
    layer.StripChecksum(frame, 5, &out);
    EXPECT_EQ(out, 5);
}

TEST(AsciiLineAccept, FormAndLineGiveTheSameOutcome) {
    struct Case {
        const char* reply;
        const char* code;
        bool accepted;
    } cases[] = {
        {"SNr12345\n", "SNr", true},
        {"SNrERR\n", "SNr", false},
        {"SNr\n", "SNr", true},
        {"SNw12\n", "SNr", false},
        {"???ERR\n", "SNr", false},
        {"ZRwT\n", "ZRw", true},
        {"SNrER\n", "SNr", true},
        {"SN", "SNr", false},
    };
    for (const auto& c : cases) {
        CProtocolCommand command;
        command.SetReply(reinterpret_cast<const BYTE*>(c.reply), static_cast<int>(std::strlen(c.reply)));
        CANSIFormat format(&command);
        const CString code(c.code);
        EXPECT_EQ(ReplyAccepted(format, code), c.accepted) << c.reply;
        if (c.accepted) {
            EXPECT_EQ(format.GetReadPos(), 3) << "reading goes on behind the code: " << c.reply;
        }
        const CAsciiLine line(reinterpret_cast<const BYTE*>(c.reply), static_cast<int>(std::strlen(c.reply)));
        EXPECT_EQ(LineAccepted(line, c.code), c.accepted) << c.reply;
    }
}

}  // namespace
