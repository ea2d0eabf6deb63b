/*
 * Writes requests and reads replies of the sync-word frame, field by field. The payload readers
 * share one path: parse the header from the reply's start, check its code and announced length,
 * then copy from where the header ended. Refusals and mismatched replies are noted on the protocol
 * command, if there is one, and the read returns false.
 */
#include "SyncFrameFormat.h"

#include <algorithm>
#include <cstdio>

#include "Protocol.h"
#include "kvobase.h"

CSyncFrameFormat::CSyncFrameFormat(CProtocolCommand* protocol, LPCTSTR source)
    : CBigEndianFormat(protocol), m_pszSource(source ? source : L"CSyncFrameFormat") {}

CSyncFrameFormat::~CSyncFrameFormat() = default;

// The sequence word goes out as zero and no CRC is appended here.
void CSyncFrameFormat::PutCommand(WORD code, const void* data, WORD len) {
    if (len != 0 && !data) {
        // The header still announces `len`: the frame layer then cannot
        // complete the request, and it ends with a time-out rather than
        // reaching the instrument without the payload it needs.
        KvoAssertFailed(m_pszSource, __LINE__, L"len == 0 || data");
    }
    PutWord(SYNC_REQUEST_WORD);
    PutWord(len);
    PutWord(0);
    PutWord(code);
    if (CProtocolCommand* protocol = GetProtocol()) {
        // A failure names the command, not the frame's bytes.
        char name[24];
        std::snprintf(name, sizeof name, "command 0x%03X", static_cast<unsigned>(code));
        protocol->SetCommandName(name);
    }
    if (len != 0 && data) WriteBytes(static_cast<const BYTE*>(data), len);
}

// Leaves the read position at byte 8, the payload's start, which CopyPayload relies on.
bool CSyncFrameFormat::ReadHeader(WORD& code, WORD& length) {
    if (GetReplyLength() < SYNC_HEADER_SIZE) return false;
    SetReadPos(0);
    WORD sync = 0, sequence = 0;
    return GetWord(sync) && GetWord(length) && GetWord(sequence) && GetWord(code);
}

bool CSyncFrameFormat::Accept(WORD expected, WORD minLen, WORD& length) {
    WORD code = 0;
    if (!ReadHeader(code, length)) return false;
    // Tested before the code comparison, or a refusal such as 0x8005 would be noted as unreadable.
    if (code >= SYNC_ERROR_REPLY) {
        NoteRefusal(code);
        return false;
    }
    if (code != expected || length < minLen) {
        if (CProtocolCommand* protocol = GetProtocol()) protocol->NoteUnreadable();
        return false;
    }
    return true;
}

void CSyncFrameFormat::NoteRefusal(WORD code) {
    CProtocolCommand* protocol = GetProtocol();
    if (!protocol) return;
    CString reason;
    reason.Format(L"the instrument answered error 0x%04X", static_cast<unsigned>(code));
    protocol->NoteRefused(reason);
}

// With a null `dest` the payload is skipped and its received size is not checked.
bool CSyncFrameFormat::CopyPayload(void* dest, int count) {
    if (!dest || count == 0) return true;
    // The length field is the instrument's word; the bytes received bound
    // what is read.
    if (GetRemaining() < count) return false;
    return ReadBytes(static_cast<BYTE*>(dest), count);
}

bool CSyncFrameFormat::ReadReply(WORD code, void* dest, WORD len) {
    WORD length = 0;
    return Accept(code, len, length) && CopyPayload(dest, len);
}

// With minLen 4 and maxLen 8, a length of 12 copies 8 bytes; a length of 6 copies 6 and leaves the
// rest of `dest` untouched.
bool CSyncFrameFormat::ReadReplyUpTo(WORD code, void* dest, WORD minLen, WORD maxLen) {
    WORD length = 0;
    return Accept(code, minLen, length) && CopyPayload(dest, std::min(length, maxLen));
}

bool CSyncFrameFormat::ReadReplyAll(WORD code, void* dest, WORD capacity, WORD minLen, WORD* outLen) {
    WORD length = 0;
    if (!Accept(code, minLen, length)) return false;
    if (!CopyPayload(dest, std::min(length, capacity))) return false;
    // The announced length, which can exceed `capacity` and so the bytes copied.
    if (outLen) *outLen = length;
    return true;
}

// Accepts any code below 0x8000, without comparing it to a request's.
bool CSyncFrameFormat::ReadReplyHeader() {
    WORD code = 0, length = 0;
    if (!ReadHeader(code, length)) return false;
    if (code >= SYNC_ERROR_REPLY) {
        NoteRefusal(code);
        return false;
    }
    return true;
}
