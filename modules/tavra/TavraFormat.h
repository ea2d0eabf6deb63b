// CTavraFormat: composes one Tavra request in the protocol's command buffer
// and reads the header and payload of its reply.
//
// A frame is an 8-byte header (magic, reserved word, payload length, code;
// little-endian), the payload and a CRC-32 that the pipe protocol adds
// (CTavraPipeProtocol). Replies repeat the request's code; a code with bit 15
// set is the instrument's refusal.
#pragma once

#include "Format.h"

constexpr WORD TAVRA_HOST_MAGIC = 0xF1CD;    // bytes CD F1
constexpr WORD TAVRA_DEVICE_MAGIC = 0x98E1;  // bytes E1 98
constexpr int TAVRA_HEADER_SIZE = 8;
constexpr int TAVRA_CRC_SIZE = 4;
constexpr int TAVRA_MAX_PAYLOAD = 8192;
constexpr WORD TAVRA_ERROR_REPLY = 0x8000;

class CTavraFormat : public CLittleEndianFormat {
public:
    explicit CTavraFormat(CProtocolCommand* protocol);
    ~CTavraFormat() override;

    // Header and `len` payload bytes; the payload is not padded.
    void PutCommand(WORD code, const void* data, WORD len);
    // True when the reply is no refusal, carries `code` and at least `len`
    // payload bytes; then exactly `len` bytes go to `buf` (when given).
    bool ReadReply(WORD code, void* buf, WORD len);
    // As ReadReply with at least `minLen` bytes; copies min(length, maxLen).
    bool ReadReplyUpTo(WORD code, void* buf, WORD minLen, WORD maxLen);
    // True when a reply header is there and it is no refusal.
    bool ReadReplyHeader();

private:
    // Reads the four header words from the start of the reply; false when
    // the reply is shorter than a header.
    bool ReadHeader(WORD& code, WORD& length);
};
