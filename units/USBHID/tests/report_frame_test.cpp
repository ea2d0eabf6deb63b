// The frame search over received HID bytes: skipping to a 0 byte, a frame of
// one input-report length, an incomplete report kept for later, and the
// frame layer's assertions when it has no pipe or no report length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HIDReportPipeProtocol.h"
#include "Pipe.h"
#include "report_support.h"

namespace {

using namespace usbhid_test;

// The first argument is taken by value and extended, so the caller's bytes stay as they are and
// the same report may be passed twice.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The cursor is input and output. It ends on the frame when one is found, on the first 0 byte when
// the bytes behind it are too few, and at null when there is nothing worth keeping. With two bytes
// of noise and five of a report, the 0 byte at offset 2 leaves 5 of 9 bytes, so nothing is found
// yet and offset 2 is kept.
TEST(HIDReportFrame, SearchFindsOneReportLengthFromTheFirstZeroByte) {
    const Bytes report = Report(1000, 1, 0, 700);
    struct Case {
        const char* name;
        Bytes bytes;
        int frameSize;
        bool found;
        int cursor;  // offset, -1 for null
    } cases[] = {
        {"report alone", report, 9, true, 0},
        {"noise before the report", Concat({0x41, 0x42}, report), 9, true, 2},
        {"two reports: the first", Concat(report, report), 9, true, 0},
        {"incomplete report kept at its 0 byte", Concat({0x41, 0x42}, Bytes(report.begin(), report.begin() + 5)), 9,
         false, 2},
        {"no 0 byte at all", {0x41, 0x42, 0x43}, 9, false, -1},
        {"zero byte last", {0x41, 0x00}, 9, false, 1},
        {"frame size 1", {0x07, 0x00}, 1, true, 1},
        {"no frame size", report, 0, false, -1},
    };
    for (const auto& c : cases) {
        Bytes bytes = c.bytes;
        BYTE* cursor = bytes.data();
        // A marker that no search returns: the length must be written on success only.
        int frameLength = -7;
        EXPECT_EQ(FindHIDReportFrame(&cursor, static_cast<int>(bytes.size()), c.frameSize, &frameLength), c.found)
            << c.name;
        if (c.cursor < 0)
            EXPECT_EQ(cursor, nullptr) << c.name;
        else
            EXPECT_EQ(cursor, bytes.data() + c.cursor) << c.name;
        EXPECT_EQ(frameLength, c.found ? c.frameSize : -7) << c.name;
    }
}

// Shows the contract with the caller over two reads. The first leaves 4 bytes from the cursor on;
// the remaining 5 complete the 9 that the second search needs.
TEST(HIDReportFrame, ReportSplitAcrossTwoReadsIsFoundOnceWhole) {
    const Bytes report = Report(42, 0, 1, 850);
    Bytes received = Concat({0x41, 0x42}, Bytes(report.begin(), report.begin() + 4));
    BYTE* cursor = received.data();
    int frameLength = 0;
    ASSERT_FALSE(FindHIDReportFrame(&cursor, static_cast<int>(received.size()), 9, &frameLength));
    // The caller drops what lay before the cursor and appends the rest.
    received.erase(received.begin(), received.begin() + (cursor - received.data()));
    received.insert(received.end(), report.begin() + 4, report.end());
    // Set anew because erasing and inserting may move the vector's bytes, which would leave the
    // old pointer dangling.
    cursor = received.data();
    ASSERT_TRUE(FindHIDReportFrame(&cursor, static_cast<int>(received.size()), 9, &frameLength));
    EXPECT_EQ(Bytes(cursor, cursor + frameLength), report);
}

// A pipe that only tells its input report length.
struct LengthPipe : CPipe {
    int length = 9;
    // Stands in for the open device; 0 plays a closed pipe, which also answers 0 for its report
    // length.
    int GetInputReportLength() override { return length; }
};

TEST(HIDReportFrame, LayerTakesTheFrameSizeFromItsPipe) {
    CHIDReportPipeProtocol layer(L"CNerioPipeProtocol");
    LengthPipe pipe;
    pipe.length = 12;
    layer.SetPipe(&pipe);
    // One byte of noise and a 12-byte report. With a fixed size of 9 the frame would end too
    // early, so the length found proves that the size came from the pipe.
    Bytes bytes = Concat({0x55}, Report(3, 1, 1, 0, 3, 12));
    BYTE* cursor = bytes.data();
    int frameLength = 0;
    AssertCapture asserts;
    ASSERT_TRUE(layer.FindFrame(0, 0, &cursor, static_cast<int>(bytes.size()), &frameLength));
    EXPECT_EQ(cursor, bytes.data() + 1);
    EXPECT_EQ(frameLength, 12);
    EXPECT_TRUE(asserts.Expressions().empty());

    // Every frame answers any request and keeps its length.
    EXPECT_TRUE(layer.IsReplyTo(nullptr, 0, bytes.data(), 12));
    int out = 0;
    layer.StripChecksum(bytes.data(), 12, &out);
    EXPECT_EQ(out, 12);
    layer.CompleteFrame(bytes.data(), 5, 64, &out);
    EXPECT_EQ(out, 5);
}

// A missing precondition is asserted and then answered with false. Without a pipe two assertions
// follow each other, first for the pipe and then for the frame size, as no pipe means no length.
TEST(HIDReportFrame, MissingPipeOrLengthIsReportedAndFindsNothing) {
    struct Case {
        const char* name;
        bool withPipe;
        int reportLength;
        int received;
        std::vector<std::wstring> asserts;
    } cases[] = {
        {"no pipe", false, 9, 9, {L"GetPipeProxy()", L"framesize >= 1"}},
        {"closed pipe", true, 0, 9, {L"framesize >= 1"}},
        {"nothing received", true, 9, 0, {L"nLen >= 1"}},
    };
    for (const auto& c : cases) {
        CHIDReportPipeProtocol layer;
        LengthPipe pipe;
        pipe.length = c.reportLength;
        if (c.withPipe) layer.SetPipe(&pipe);
        // A complete report, so only the missing pipe, length or byte count can be why nothing is
        // found.
        Bytes bytes = Report(1, 0, 0, 0);
        BYTE* cursor = bytes.data();
        int frameLength = 0;
        // Starts after the set-up, so just the assertions of FindFrame are recorded.
        AssertCapture asserts;
        EXPECT_FALSE(layer.FindFrame(0, 0, &cursor, c.received, &frameLength)) << c.name;
        EXPECT_EQ(cursor, nullptr) << c.name << ": the bytes are dropped";
        EXPECT_EQ(asserts.Expressions(), c.asserts) << c.name;
    }
}

}  // namespace
