// CSyncFrameFormat: composes one sync-word request in a protocol object's
// request buffer and reads the header and payload of its reply (frame layout
// in SyncFrame.h; the pipe layer adds the sequence number and the CRC).
//
// A command wrapper builds one on the stack over its device or subdevice
// protocol for a single command, on the wrapper's thread: PutCommand, the
// protocol's send-and-wait, then one reply reader. Every reader answers false
// with nothing copied for a reply shorter than a header, a refusal (code
// 0x8000 or above), another code than the expected one, or a payload shorter
// than required. The sequence number and sync word of the reply are not
// checked here: the frame layer matched them already. A null destination
// makes the checks and copies nothing.
#pragma once

#include "Format.h"
#include "SyncFrame.h"

class CSyncFrameFormat : public CBigEndianFormat {
public:
    // `source` names the class in assertion reports ("CUlvoFormat").
    CSyncFrameFormat(CProtocolCommand* protocol, LPCTSTR source);
    ~CSyncFrameFormat() override;

    // Header (sequence number 0) and `len` payload bytes.
    void PutCommand(WORD code, const void* data, WORD len);
    // At least `len` payload bytes; exactly `len` are copied (a longer
    // payload's tail is ignored).
    bool ReadReply(WORD code, void* dest, WORD len);
    // At least `minLen` payload bytes; min(payload, maxLen) are copied.
    bool ReadReplyUpTo(WORD code, void* dest, WORD minLen, WORD maxLen);
    // At least `minLen` payload bytes; the payload is copied as far as
    // `capacity` reaches, and `outLen` (when given) receives the payload's
    // length as the instrument announced it, which may exceed what was copied.
    bool ReadReplyAll(WORD code, void* dest, WORD capacity, WORD minLen, WORD* outLen);
    // True when a reply header is there and it is no refusal; its code is not
    // compared with the request's.
    bool ReadReplyHeader();

private:
    // The reply's code and payload length; false for a reply shorter than a
    // header.
    bool ReadHeader(WORD& code, WORD& length);
    // The header checks shared by the readers. An error reply is noted as
    // the instrument's refusal, another command's or a short one as a reply
    // that cannot be read (the device's last failed exchange).
    bool Accept(WORD expected, WORD minLen, WORD& length);
    void NoteRefusal(WORD code);
    // `count` payload bytes to `dest`, bounded by what was received.
    bool CopyPayload(void* dest, int count);

    LPCTSTR m_pszSource;
};
