// CAsciiLinePipeProtocol: the frame layer of the instruments that talk in
// ASCII lines. A request is "#", two command letters, an access letter
// (r read, w write, s start a stream, u stop it), its arguments and a line
// feed; the instrument answers with the echo of the three letters, its
// payload and a line feed ("SFwERR" refuses, "???ERR" answers a command it
// does not know). Lines that answer nothing are the instrument's streams and
// go to the device protocol's stream parser.
//
// Each line module names its own layer after this one (CQorPipeProtocol, ...)
// and adds nothing: only command sets and time-outs differ between them.
// The factory makes one per pipe; FindFrame runs on the receive thread (or on
// the caller's while communication is stopped, never both at once), the
// other operations on the thread of the transaction. Only the discarding
// state of FindFrame outlives a call.
#pragma once

#include "Protocol.h"

class CAsciiLinePipeProtocol : public CPipeProtocol {
public:
    // The longest line the instruments' field widths can describe (a scan of
    // 4095 items of 15 characters, with its header and trailer) fits; the
    // runtime's frame buffers hold no more either.
    static constexpr int kMaxLineLength = CParseBuffer::kMaxFrameLength;

    explicit CAsciiLinePipeProtocol(int maxLineLength = kMaxLineLength);
    ~CAsciiLinePipeProtocol() override;

    // A request goes out exactly as the format wrote it: no checksum.
    void CompleteFrame(BYTE* frame, int len, int capacity, int* outLen) override;
    // A reply keeps its length, line feed included.
    void StripChecksum(BYTE* frame, int len, int* outLen) override;
    // The frame is everything up to and including the first line feed; the
    // cursor never moves for a line that is still coming. A run of bytes
    // longer than the maximum without a line feed is noise: it is dropped,
    // and so is the rest of it up to its line feed when that arrives.
    bool FindFrame(int pipeIndex, int requestPending, BYTE** cursor, int len, int* frameLen) override;
    // The reply echoes request bytes 1-3; "???ERR" answers whatever waits.
    bool IsReplyTo(const BYTE* request, int requestLen, const BYTE* reply, int replyLen) override;
    bool IsStreamFrame(const BYTE*, int) override { return false; }

    int GetMaxLineLength() const { return m_nMaxLineLength; }

private:
    const int m_nMaxLineLength;
    bool m_bDiscarding = false;
};
