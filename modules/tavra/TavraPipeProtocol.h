// CTavraPipeProtocol: the Tavra frame layer on the pipe. It completes each
// outgoing request with its CRC, finds intact instrument frames among the
// received bytes, strips their CRC and matches replies to requests.
//
// The received bytes are outside input: lengths are bounded by
// TAVRA_MAX_PAYLOAD, every candidate frame is checked against its CRC, and a
// rejected candidate costs as few bytes as possible so that a real frame right
// behind garbage is still found.
#pragma once

#include "Crc32.h"
#include "Protocol.h"
#include "TavraFormat.h"

class CTavraPipeProtocol : public CPipeProtocol {
public:
    CTavraPipeProtocol();
    ~CTavraPipeProtocol() override;

    void CompleteFrame(BYTE* frame, int len, int capacity, int* outLen) override;
    void StripChecksum(BYTE* frame, int len, int* outLen) override;
    bool FindFrame(int pipeIndex, int requestPending, BYTE** cursor, int len, int* frameLen) override;
    bool IsReplyTo(const BYTE* request, int requestLen, const BYTE* reply, int replyLen) override;
    bool IsStreamFrame(const BYTE* frame, int length) override { return false; }

    // The word-wise CRC-32/MPEG-2 of a frame's first `len` bytes, as both
    // sides compute it (whole 4-byte groups only).
    static DWORD FrameCrc(CCrc32& crc, const BYTE* data, int len);

private:
    // Outgoing frames are completed on the sending thread, received bytes
    // searched on the receiving one: each side has its own CRC register.
    CCrc32 m_Crc{1};
    CCrc32 m_RxCrc{1};
};
