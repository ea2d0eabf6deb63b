// The sync-word format: the request a command wrapper composes, and the four
// reply readers over a reply as the frame layer accepted it (CRC stripped).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "SyncFrameFormat.h"
#include "kvo/base/assert.h"
#include "sync_frame_reference.h"

namespace {

using sync_frame_ref::Bytes;

// The reply as the readers see it: header and payload, the CRC stripped.
Bytes syncAccepted(unsigned code, const Bytes& payload, unsigned sequence = 7) {
    // The reference builder makes the frame with its CRC, apart from the module's own frame code,
    // so a fault in that code cannot hide itself here.
    Bytes frame = sync_frame_ref::reply(sequence, code, payload);
    // The length field counts payload bytes alone, so it still agrees with the frame once the CRC
    // is cut off.
    frame.resize(frame.size() - SYNC_CRC_SIZE);
    return frame;
}

// Bytes 1, 2, 3 and so on: a copy that starts at the wrong offset shows up, and at the sizes used
// here (60 at most) no byte equals the 0xEE filler.
Bytes syncPayload(int size) {
    Bytes bytes(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<BYTE>(i + 1);
    return bytes;
}

TEST(SyncFrameFormatTest, PutCommandWritesTheHeaderWithoutSequence) {
    CProtocolCommand command;
    {
        // The format is destroyed at the end of this block, so the check below sees what the
        // command object itself holds.
        CSyncFrameFormat format(&command, L"CUlvoFormat");
        const BYTE payload[] = {0x00, 0xC8};
        format.PutCommand(0x0124, payload, sizeof payload);
    }
    // In order: sync word 67 1E, length 2, sequence 0, code 0x0124, then the two payload bytes.
    // The sequence stays 0 because CompleteFrame stamps it later, and there is no CRC yet for the
    // same reason.
    EXPECT_EQ(Bytes(command.GetRequest(), command.GetRequest() + command.GetRequestLength()),
              (Bytes{0x67, 0x1E, 0x00, 0x02, 0x00, 0x00, 0x01, 0x24, 0x00, 0xC8}));
}

TEST(SyncFrameFormatTest, PutCommandWithoutItsPayloadIsReported) {
    // Set up before PutCommand runs, so that the report of its failed assertion is collected here.
    kvo::base::AssertCapture capture;
    CProtocolCommand command;
    {
        CSyncFrameFormat format(&command, L"CPemraFormat");
        format.PutCommand(0x0007, nullptr, 20);
    }
    // The header announces 20 bytes that are not there: the frame layer
    // will not complete it.
    EXPECT_EQ(Bytes(command.GetRequest(), command.GetRequest() + command.GetRequestLength()),
              (Bytes{0x67, 0x1E, 0x00, 0x14, 0x00, 0x00, 0x00, 0x07}));
    // Fatal on purpose: without a report, reports()[0] below would read past the end.
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"len == 0 || data");
    EXPECT_EQ(capture.reports()[0].source, L"CPemraFormat");
}

// One reader on one reply: its answer and the destination afterwards (32
// bytes, 0xEE where nothing was copied).
struct SyncRead {
    bool ok;
    Bytes dest;
};

constexpr BYTE kUntouched = 0xEE;

// Runs one reader over one reply on a fresh command, so no case sees another's state. The reader
// gets a bare pointer to 32 bytes, so a case must not ask for a copy of more than that.
template <class Reader>
SyncRead syncReadWith(const Bytes& reply, Reader read) {
    CProtocolCommand command;
    command.SetReply(reply.data(), static_cast<int>(reply.size()));
    CSyncFrameFormat format(&command, L"CUlvoFormat");
    // Filled before the read, so that a refused reply that still copied something, or a copy that
    // ran too long, leaves a trace.
    SyncRead result{false, Bytes(32, kUntouched)};
    result.ok = read(format, result.dest.data());
    return result;
}

// The destination expected after `count` bytes were copied: for nine bytes and a count of 9, 01 to
// 09 and then 23 filler bytes. `count` must exceed neither the payload nor 32, as nothing checks
// it.
Bytes syncCopied(const Bytes& payload, size_t count) {
    Bytes dest(32, kUntouched);
    std::copy(payload.begin(), payload.begin() + static_cast<long>(count), dest.begin());
    return dest;
}

TEST(SyncFrameFormatTest, ReadersAcceptAndCopy) {
    const Bytes twenty = syncPayload(20);
    const Bytes nine = syncPayload(9);
    Bytes truncated = syncAccepted(0x0082, twenty);
    // 23 of 28 bytes remain: the header still announces 20 payload bytes, but only 15 are there.
    // The announced length alone would satisfy a read of 20, so the reader has to look at what was
    // received.
    truncated.resize(truncated.size() - 5);  // the length field promises more than came
    // Each refusal is set up so that its reason stands out. The reply with code 0x8005 is read
    // with 0x8005 as the expected code and has payload enough, so only the refusal rule can reject
    // it; nine bytes against a minimum of 10 miss by one.
    struct Case {
        const char* name;
        Bytes reply;
        // The readers take different parameters, so each row wraps its own call.
        std::function<bool(CSyncFrameFormat&, BYTE*)> read;
        SyncRead want;
    } cases[] = {
        {"ReadReply takes the head of a longer payload", syncAccepted(0x0082, twenty),
         [](CSyncFrameFormat& f, BYTE* d) { return f.ReadReply(0x0082, d, 10); }, {true, syncCopied(twenty, 10)}},
        {"ReadReply refuses a short payload", syncAccepted(0x0082, nine),
         [](CSyncFrameFormat& f, BYTE* d) { return f.ReadReply(0x0082, d, 10); }, {false, Bytes(32, kUntouched)}},
        {"ReadReply refuses another code", syncAccepted(0x0080, twenty),
         [](CSyncFrameFormat& f, BYTE* d) { return f.ReadReply(0x0082, d, 10); }, {false, Bytes(32, kUntouched)}},
        {"ReadReply refuses a refusal", syncAccepted(0x8005, twenty),
         [](CSyncFrameFormat& f, BYTE* d) { return f.ReadReply(0x8005, d, 10); }, {false, Bytes(32, kUntouched)}},
        {"ReadReply refuses a truncated payload", truncated,
         [](CSyncFrameFormat& f, BYTE* d) { return f.ReadReply(0x0082, d, 20); }, {false, Bytes(32, kUntouched)}},
        {"ReadReply refuses less than a header", Bytes{0xB3, 0x8F, 0, 0, 0, 7, 0},
         [](CSyncFrameFormat& f, BYTE* d) { return f.ReadReply(0x0000, d, 0); }, {false, Bytes(32, kUntouched)}},
        {"ReadReplyUpTo copies up to the maximum", syncAccepted(0x0124, twenty),
         [](CSyncFrameFormat& f, BYTE* d) { return f.ReadReplyUpTo(0x0124, d, 8, 12); },
         {true, syncCopied(twenty, 12)}},
        {"ReadReplyUpTo copies a shorter payload whole", syncAccepted(0x0124, nine),
         [](CSyncFrameFormat& f, BYTE* d) { return f.ReadReplyUpTo(0x0124, d, 8, 12); },
         {true, syncCopied(nine, 9)}},
        {"ReadReplyUpTo refuses below the minimum", syncAccepted(0x0124, nine),
         [](CSyncFrameFormat& f, BYTE* d) { return f.ReadReplyUpTo(0x0124, d, 10, 12); },
         {false, Bytes(32, kUntouched)}},
        {"ReadReplyAll stops at the capacity", syncAccepted(0x0080, twenty),
         [](CSyncFrameFormat& f, BYTE* d) { return f.ReadReplyAll(0x0080, d, 16, 12, nullptr); },
         {true, syncCopied(twenty, 16)}},
        {"ReadReplyAll copies a payload within the capacity whole", syncAccepted(0x0080, twenty),
         [](CSyncFrameFormat& f, BYTE* d) { return f.ReadReplyAll(0x0080, d, 32, 12, nullptr); },
         {true, syncCopied(twenty, 20)}},
        {"ReadReplyAll refuses below the minimum", syncAccepted(0x0080, nine),
         [](CSyncFrameFormat& f, BYTE* d) { return f.ReadReplyAll(0x0080, d, 32, 12, nullptr); },
         {false, Bytes(32, kUntouched)}},
        {"ReadReplyAll refuses a refusal", syncAccepted(0x8080, twenty),
         [](CSyncFrameFormat& f, BYTE* d) { return f.ReadReplyAll(0x0080, d, 32, 0, nullptr); },
         {false, Bytes(32, kUntouched)}},
    };
    for (const Case& c : cases) {
        const SyncRead got = syncReadWith(c.reply, c.read);
        EXPECT_EQ(got.ok, c.want.ok) << c.name;
        // All 32 bytes are compared, so the filler behind the copied part is checked too.
        EXPECT_EQ(got.dest, c.want.dest) << c.name;
    }
}

TEST(SyncFrameFormatTest, ReadReplyAllGivesTheAnnouncedLengthAlsoWithoutDestination) {
    // 60 bytes exceed both the capacity of 24 and the 32-byte destination, so a copy not held to
    // the capacity would overrun. The minimum of 52 lies above the capacity as well: it is
    // measured against the payload, not against what fits.
    const Bytes reply = syncAccepted(0x0080, syncPayload(60));
    for (const bool withDest : {false, true}) {
        // Starts at 0 in each round, so the 60 must come from this call.
        WORD length = 0;
        const SyncRead got = syncReadWith(reply, [&](CSyncFrameFormat& f, BYTE* d) {
            return f.ReadReplyAll(0x0080, withDest ? d : nullptr, 24, 52, &length);
        });
        EXPECT_TRUE(got.ok) << withDest;
        EXPECT_EQ(length, 60) << withDest;
        // In the round with a null destination the buffer is never handed to the reader and must
        // keep its filler.
        EXPECT_EQ(got.dest, withDest ? syncCopied(syncPayload(60), 24) : Bytes(32, kUntouched));
    }
}

// Refusals start at 0x8000, so 0x8005 and 0xFFFF fail while 0x0042 passes, though nobody asked for
// it. An empty reply fails for want of a header.
TEST(SyncFrameFormatTest, ReadReplyHeaderTellsRefusalsOnly) {
    struct Case {
        const char* name;
        Bytes reply;
        bool want;
    } cases[] = {
        {"no payload", syncAccepted(0x0129, {}), true},
        {"another code than asked", syncAccepted(0x0042, {1}), true},
        {"refusal", syncAccepted(0x8005, {}), false},
        {"highest code", syncAccepted(0xFFFF, {}), false},
        {"no reply", {}, false},
    };
    for (const Case& c : cases) {
        const SyncRead got = syncReadWith(c.reply, [](CSyncFrameFormat& f, BYTE*) { return f.ReadReplyHeader(); });
        EXPECT_EQ(got.ok, c.want) << c.name;
    }
}

}  // namespace

// The field has exactly `width` bytes: "ABCDEF" in 4 becomes ABCD with no terminator, and "AB" is
// filled up with zeros. A null text counts as an empty one, and a width of zero or below gives an
// empty field.
TEST(SyncFrameTextFieldTest, CutsOrPadsTheTextToItsField) {
    const struct {
        const wchar_t* text;
        int width;
        std::vector<BYTE> field;
    } cases[] = {
        {L"AB", 4, {'A', 'B', 0, 0}},
        {L"ABCDEF", 4, {'A', 'B', 'C', 'D'}},
        {L"", 3, {0, 0, 0}},
        {nullptr, 2, {0, 0}},
        {L"AB", 0, {}},
        {L"AB", -1, {}},
    };
    // Comparing whole vectors checks the field's size along with its bytes.
    for (const auto& c : cases) EXPECT_EQ(SyncTextField(c.text, c.width), c.field) << c.width;
}
