// Formats, parse buffers, the runtime's line layer and the pipe bases,
// without any link or thread.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Format.h"
#include "KeyNode.h"
#include "Pipe.h"
#include "Protocol.h"
#include "SDKException.h"
#include "kvo/sdk/messages.h"

namespace {

// A protocol with no device: what formats see is its buffers.
struct BareProtocol : CIndivisibleDeviceProtocol {
    BareProtocol() : CIndivisibleDeviceProtocol(nullptr) {}
    void reply(const std::string& bytes) {
        // The length is passed along with the pointer, so a reply may contain zero bytes.
        SetReply(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()));
    }
    std::string request() const {
        // Built from pointer and length for the same reason: a zero byte in a binary request must
        // not end the string.
        return std::string(reinterpret_cast<const char*>(GetRequest()), static_cast<std::size_t>(GetRequestLength()));
    }
};

TEST(Formats, WordsFollowTheFormatsByteOrder) {
    BareProtocol p;
    {
        // Low byte first: 0xF1CD goes out as CD F1 and 0x01020304 as 04 03 02 01. Both values are
        // appended to one request.
        CLittleEndianFormat f(&p);
        EXPECT_TRUE(f.PutWord(0xF1CD));
        EXPECT_TRUE(f.PutDWord(0x01020304));
    }
    EXPECT_EQ(p.request(), std::string("\xCD\xF1\x04\x03\x02\x01", 6));
    {
        CBigEndianFormat f(&p);  // a new command starts with an empty request
        EXPECT_TRUE(f.PutWord(0x671E));
        EXPECT_TRUE(f.PutDWord(0x01020304));
    }
    EXPECT_EQ(p.request(), std::string("\x67\x1E\x01\x02\x03\x04", 6));

    p.reply(std::string("\xCD\xF1\x04\x03\x02\x01", 6));
    CLittleEndianFormat le(&p);
    WORD w = 0;
    DWORD d = 0;
    EXPECT_TRUE(le.GetWord(w));
    EXPECT_TRUE(le.GetDWord(d));
    EXPECT_EQ(w, 0xF1CD);
    EXPECT_EQ(d, 0x01020304u);
    // A new format reads from the start of the reply again, although the one before consumed all
    // six bytes. The same CD F1 now gives 0xCDF1.
    CBigEndianFormat be(&p);
    EXPECT_TRUE(be.GetWord(w));
    EXPECT_EQ(w, 0xCDF1);
}

TEST(Formats, ReadsPastTheReplyFailAndLeaveTheTargetAlone) {
    BareProtocol p;
    p.reply("abc");
    CLittleEndianFormat f(&p);
    WORD w = 0x7777;
    DWORD d = 0x12345678;
    BYTE block[4] = {9, 9, 9, 9};
    // Three bytes are too few for a DWORD. The failed reads do not move the position either, since
    // the word read after them still starts at the first byte and ends at 2.
    EXPECT_FALSE(f.GetDWord(d));
    EXPECT_EQ(d, 0x12345678u);
    EXPECT_FALSE(f.ReadBytes(block, 4));
    EXPECT_EQ(block[0], 9);
    EXPECT_TRUE(f.GetWord(w));
    EXPECT_EQ(f.GetReadPos(), 2);
    EXPECT_FALSE(f.GetWord(w)) << "one byte left";
    BYTE b = 0;
    EXPECT_TRUE(f.GetByte(b));
    EXPECT_EQ(b, 'c');
    EXPECT_FALSE(f.GetByte(b));
    // For a three-byte reply the positions 0 to 3 are valid. 3 is the end, where nothing is left
    // to read, and 4 is already outside.
    EXPECT_FALSE(f.SetReadPos(4));
    EXPECT_FALSE(f.SetReadPos(-1));
    EXPECT_TRUE(f.SetReadPos(3));
    EXPECT_FALSE(f.ReadBytes(block, -1));

    BareProtocol empty;
    // With no reply ever set, the length is 0 and reads fail in the ordinary way.
    CBigEndianFormat none(&empty);
    EXPECT_EQ(none.GetReplyLength(), 0);
    EXPECT_FALSE(none.GetWord(w));
}

TEST(Formats, RequestsAreBounded) {
    BareProtocol p;
    CBaseBinaryFormat f(&p);
    // Exactly the limit is accepted. One more byte is refused as a whole and leaves the request
    // length as it was.
    std::vector<BYTE> big(CParseBuffer::kMaxFrameLength, 0x55);
    EXPECT_TRUE(f.WriteBytes(big.data(), static_cast<int>(big.size())));
    EXPECT_FALSE(f.PutByte(1)) << "the request is full";
    EXPECT_EQ(p.GetRequestLength(), CParseBuffer::kMaxFrameLength);
    EXPECT_FALSE(f.WriteBytes(nullptr, 3));
}

TEST(AnsiFormat, ParsesRepliesWithinTheirBounds) {
    BareProtocol p;
    {
        CANSIFormat f(&p);
        // Successive writes join into one request, and each wide character here becomes a single
        // byte.
        f.WriteText(L"#SFw");
        f.WriteText(L"05\n");
    }
    EXPECT_EQ(p.request(), "#SFw05\n");

    p.reply("SWr1A2b rest\r\n");
    CANSIFormat f(&p);
    EXPECT_FALSE(f.ReplyStartsWith(L"SWw"));
    EXPECT_EQ(f.GetReadPos(), 0) << "a mismatch leaves the position";
    // A match moves the position past the prefix to 3. The integer then takes the four hex digits
    // 1A2b, in either case, and ReadString starts at 7 behind them.
    EXPECT_TRUE(f.ReplyStartsWith(L"SWr"));
    long v = -1;
    EXPECT_TRUE(f.ReadInteger(v, 16, 4));
    EXPECT_EQ(v, 0x1A2B);
    CString rest;
    EXPECT_TRUE(f.ReadString(rest));
    EXPECT_EQ(rest, CString(L" rest")) << "the line end is not part of the text";
    CString whole;
    // Returns the text from the first byte, whatever has been read already.
    EXPECT_TRUE(f.GetReply(whole));
    EXPECT_EQ(whole, CString(L"SWr1A2b rest"));

    struct Case {
        const char* reply;
        int radix;
        int length;
        bool ok;
        long value;
        int endPos;
    };
    // A length of -1 sets no limit. Leading blanks and a sign are skipped: "  17x" gives 17 and
    // stops at 4, before the x, while "12345" with length 2 gives 12. No digits, a number too
    // large for long, a length beyond the reply or a radix of 40 fail with the position still 0.
    const Case cases[] = {
        {"-42\n", 10, -1, true, -42, 3},    {"  17x", 10, -1, true, 17, 4},
        {"+9", 10, -1, true, 9, 2},         {"x12", 10, -1, false, 0, 0},
        {"", 10, -1, false, 0, 0},          {"12345", 10, 2, true, 12, 2},
        {"99999999999999999999", 10, -1, false, 0, 0},
        {"123", 10, 9, false, 0, 0},        {"ff", 40, -1, false, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh protocol for each case, so neither a reply nor a read position carries over.
        BareProtocol q;
        q.reply(c.reply);
        CANSIFormat g(&q);
        long value = 0;
        EXPECT_EQ(g.ReadInteger(value, c.radix, c.length), c.ok) << c.reply;
        EXPECT_EQ(value, c.value) << c.reply;
        EXPECT_EQ(g.GetReadPos(), c.endPos) << c.reply;
    }

    BareProtocol shortReply;
    shortReply.reply("AB");
    CANSIFormat h(&shortReply);
    CString text = L"kept";
    // Asking for three characters of a two-character reply fails as a whole; the two that exist
    // are not handed out.
    EXPECT_FALSE(h.ReadString(text, 3));
    EXPECT_EQ(text, CString(L"kept"));
    EXPECT_FALSE(h.ReplyStartsWith(L"ABC"));
}

TEST(ParseBuffer, ReceivedFrameAndReplyAreKeptApart) {
    BareProtocol p;
    const BYTE frame[] = {'P', 'U', 's', '7', '\r', '\n'};
    // The frame goes in first and the reply second, so a reply that shared the frame's storage
    // would spoil the checks that follow.
    p.SetReceived(frame, sizeof frame);
    p.reply("ECr1\n");
    int length = 0;
    // The frame is handed out in place, not as a copy. Its length of 6 counts the CR LF, which
    // GetLine leaves out of the text.
    EXPECT_EQ(p.PrepareReceivedFrame(&length), p.GetData());
    EXPECT_EQ(length, 6);
    CString line;
    EXPECT_TRUE(p.GetLine(line));
    EXPECT_EQ(line, CString(L"PUs7"));
    int replyLength = 0;
    ASSERT_NE(p.GetReplyData(&replyLength), nullptr);
    EXPECT_EQ(replyLength, 5) << "a text reply keeps its LF";
    p.ClearReceived();
    EXPECT_FALSE(p.GetLine(line));
    EXPECT_EQ(p.GetData(), nullptr);

    // A received frame that is too long is cut to the limit, unlike a request, where the write
    // that would pass the limit is refused.
    std::vector<BYTE> huge(CParseBuffer::kMaxFrameLength + 10, 1);
    p.SetReceived(huge.data(), static_cast<int>(huge.size()));
    EXPECT_EQ(p.GetLength(), CParseBuffer::kMaxFrameLength);
}

TEST(ParseBuffer, SendAndWaitWithoutALinkFailsAndConsumesTheRequest) {
    BareProtocol p;
    // An earlier reply is put in place so that the failed exchange has something to clear;
    // otherwise a caller could take it for the answer.
    p.reply("old");
    // The temporary format writes into the protocol's request, which outlives it. That request
    // must be empty after the failure, or the next command would be appended to it.
    CANSIFormat(&p).WriteText(L"#ECr\n");
    EXPECT_FALSE(p.SendAndWait(0, 100, 0));
    EXPECT_EQ(p.GetRequestLength(), 0);
    EXPECT_EQ(p.GetReply(nullptr), nullptr) << "no stale reply survives a failed exchange";
    EXPECT_EQ(p.GetPipeProtocol(0), nullptr);
}

TEST(LinePipeProtocol, FramesEndWithTheirLineFeed) {
    CLinePipeProtocol line;
    struct Case {
        std::string bytes;
        bool found;
        int frameLength;
        // Tells the caller how to go on when no frame is found. 0 keeps the bytes until more
        // arrive, a positive value is where to resume, and a null cursor means that no such place
        // exists in the buffer.
        long cursorMove;  // -1: null cursor
    };
    const std::string longLine(CLinePipeProtocol::kMaxLineLength + 1, 'x');
    // The frame length counts the line feed, so "ECr1\n" is 5, and the bytes after it stay in the
    // buffer. An overlong line is never a frame: with its line feed present the cursor moves just
    // past it, to the start of "next", which is left for another call.
    const Case cases[] = {
        {"ECr1\nPUs", true, 5, 0},
        {"\n", true, 1, 0},
        {"partial", false, 0, 0},
        {longLine, false, 0, -1},
        {longLine + "\nnext\n", false, 0, static_cast<long>(longLine.size()) + 1},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> buffer(c.bytes.begin(), c.bytes.end());
        BYTE* cursor = buffer.data();
        int frameLength = 0;
        EXPECT_EQ(line.FindFrame(0, 0, &cursor, static_cast<int>(buffer.size()), &frameLength), c.found);
        // The length is compared only for a found frame, as the other cases promise nothing about
        // it.
        if (c.found) {
            EXPECT_EQ(frameLength, c.frameLength);
        }
        if (c.cursorMove < 0) {
            EXPECT_EQ(cursor, nullptr);
        } else {
            EXPECT_EQ(cursor, buffer.data() + c.cursorMove);
        }
    }
    BYTE request[] = {'#', 'A', '\n'};
    int n = 0;
    // This layer has no checksum, so completing and stripping both leave the length at 3.
    line.CompleteFrame(request, 3, 3, &n);
    EXPECT_EQ(n, 3);
    line.StripChecksum(request, 3, &n);
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(line.IsReplyTo(request, 3, request, 3));
    EXPECT_FALSE(line.IsStreamFrame(request, 3));
    line.SetFirstProperty(7);
    line.SetSecondProperty(-2);
    EXPECT_EQ(line.GetFirstProperty(), 7);
    EXPECT_EQ(line.GetSecondProperty(), -2);
}

// A pipe of no real kind, for the base's behaviour.
struct NamedPipe : CPipe {
    CString GetTypeName() const override { return CString(L"TEST"); }
    // Fills the caller's string and returns a reference to that same string. The base joins it to
    // the type name to form the description and the error source.
    CString& GetAddressText(CString& text) override {
        text = L"10.0.0.5:10001";
        return text;
    }
};

TEST(Pipe, ReportErrorThrowsTheRuntimeMessageAndTracesIt) {
    NamedPipe pipe;
    std::vector<std::wstring> trace;
    pipe.SetTraceSink([&](const std::wstring& line) { trace.push_back(line); });
    struct Case {
        LONG code;
        UINT message;
        const wchar_t* text;
    };
    const Case cases[] = {
        {PIPE_ERROR_OPEN, IDS_PIPE_OPEN_FAILED, L"The connection COM7 cannot be opened."},
        {PIPE_ERROR_WRITE, IDS_PIPE_WRITE_FAILED, L"Data cannot be sent over the connection COM7."},
        {PIPE_ERROR_READ, IDS_PIPE_READ_FAILED, L"The connection COM7 is not available or was lost."},
    };
    for (const Case& c : cases) {
        try {
            CPipe::ReportError(&pipe, 1, 12, c.code, 10061, c.message, L"COM7");
            // Reached only if ReportError returns, which callers must be able to rule out.
            ADD_FAILURE() << "ReportError returned";
        } catch (CSDKException* e) {
            EXPECT_EQ(e->GetCode(), c.code);
            EXPECT_EQ(e->GetSystemError(), 10061u);
            // The last argument, COM7, is filled into the message text, while the source comes
            // from the pipe's own type name and address.
            EXPECT_EQ(e->m_Info.m_strText, CString(c.text));
            EXPECT_EQ(e->m_Info.m_strSource, CString(L"TEST 10.0.0.5:10001"));
            e->Delete();
        }
    }
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_NE(trace[0].find(L"1040"), std::wstring::npos);

    try {
        // Without a pipe there is no type name or address, so the source stays empty, but the
        // exception is thrown all the same.
        CPipe::ReportError(nullptr, 1, 12, PIPE_ERROR_CONFIG, 0, IDS_PIPE_WRONG_CONFIG);
    } catch (CSDKException* e) {
        EXPECT_EQ(e->GetCode(), PIPE_ERROR_CONFIG);
        EXPECT_TRUE(e->m_Info.m_strSource.IsEmpty());
        e->Delete();
    }
}

TEST(Pipe, DescriptionsAndDefaults) {
    CString text;
    NamedPipe named;
    EXPECT_EQ(named.GetDescription(text), CString(L"TEST 10.0.0.5:10001"));
    CSocketPipe tcp;
    tcp.SetAddress(L"10.0.0.5", 10001);
    EXPECT_EQ(tcp.GetDescription(text), CString(L"TCP_IP 10.0.0.5:10001"));
    EXPECT_FALSE(tcp.IsOpen());
    EXPECT_EQ(tcp.GetType(), PIPE_TYPE_TCP);
    CSerialPipe serial;
    serial.SetLine(3, 9600);
    // The type name COM and the address text COM3 are joined with a blank, hence the doubled COM.
    EXPECT_EQ(serial.GetDescription(text), CString(L"COM COM3"));
    EXPECT_EQ(serial.GetType(), PIPE_TYPE_SERIAL);
    CDemoPipe demo;
    // A demo pipe counts as open without a call to Open. It takes all bytes written and answers
    // reads with success and zero bytes.
    EXPECT_TRUE(demo.IsOpen());
    DWORD written = 0;
    const BYTE bytes[] = {1, 2, 3};
    EXPECT_TRUE(demo.Write(bytes, 3, &written));
    EXPECT_EQ(written, 3u);
    BYTE in[4];
    DWORD read = 9;
    EXPECT_TRUE(demo.Read(in, sizeof in, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(demo.GetType(), PIPE_TYPE_DEMO);
    int a = 0, b = 0, c = 0;
    EXPECT_FALSE(named.GetReportLengths(&a, &b, &c));
    EXPECT_EQ(named.GetHandleValue(), -1);

    CPipeProxy proxy;
    EXPECT_EQ(proxy.GetPipe(), nullptr);
    // The demo pipe is a local declared before the proxy, so it outlives the proxy, which must not
    // delete it.
    proxy.SetPipe(&demo);
    EXPECT_EQ(proxy.GetPipe(), &demo);
}

TEST(Pipe, PortListsGoUnderPortsAndReplaceTheOldOnes) {
    CKeyNode root(L"Root");
    CPipeList list(10);
    list.Add(new CPipeAddress("192.168.1.10:10001", L"Detector A", 1, 10001));
    list.Add(new CPipeAddress("192.168.1.11:10001", L"Detector B", 1, 10002));
    // A null entry is ignored and takes no place, so the count stays 2 and index 2 is past the
    // end, which gives null.
    list.Add(nullptr);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(2), nullptr);
    // The last argument picks the selected entry by the number given as the fourth argument of
    // CPipeAddress: 10002 marks Detector B with 1 and Detector A with 0.
    EXPECT_TRUE(CPipe::WritePortList(&root, list, L"TCP_IP", 10002));
    const CKeyNode* kind = root.FindChild(L"Ports") ? root.FindChild(L"Ports")->FindChild(L"TCP_IP") : nullptr;
    ASSERT_NE(kind, nullptr);
    ASSERT_EQ(kind->GetChildCount(), 2);
    CString key, text;
    long selected = -1;
    const CKeyNode* second = kind->GetChild(1);
    EXPECT_TRUE(second->GetValue(L"Key", &key));
    EXPECT_TRUE(second->GetValue(L"Text", &text));
    EXPECT_TRUE(second->GetValue(L"Selected", &selected));
    EXPECT_EQ(key, CString(L"192.168.1.11:10001"));
    EXPECT_EQ(text, CString(L"Detector B"));
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(kind->GetChild(0)->GetValue(L"Selected", &selected));
    EXPECT_EQ(selected, 0);

    CPipeList shorter;
    shorter.Add(new CPipeAddress("COM1", L"COM1"));
    // One entry after two must leave a single child; merging the lists would leave old ports to
    // choose from.
    EXPECT_TRUE(CPipe::WritePortList(&root, shorter, L"TCP_IP", 0));
    EXPECT_EQ(root.FindChild(L"Ports")->FindChild(L"TCP_IP")->GetChildCount(), 1);

    EXPECT_FALSE(CPipe::WritePortList(nullptr, list, L"TCP_IP", 0));
    EXPECT_FALSE(CPipe::WritePortList(&root, list, nullptr, 0));
}

TEST(ReportDeviceError, WithoutADeviceTheReportStillReachesTheLog) {
    // Has to exist before the report is made, since it collects the messages raised while it is
    // alive.
    kvo::sdk::MessageCapture capture;
    BareProtocol p;
    // The arguments after the format text fill its places in order, 2 for %d and D2 for %s, and 77
    // comes back as the message's code.
    ReportDeviceError(&p, 5, 77, 0, L"lamp %d failed: %s", 2, L"D2");
    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].code, 77);
    EXPECT_EQ(messages[0].text, L"lamp 2 failed: D2");
}

}  // namespace
