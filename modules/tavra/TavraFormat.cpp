#include "TavraFormat.h"

#include <algorithm>

#include "kvobase.h"

CTavraFormat::CTavraFormat(CProtocolCommand* protocol) : CLittleEndianFormat(protocol) {}

CTavraFormat::~CTavraFormat() = default;

void CTavraFormat::PutCommand(WORD code, const void* data, WORD len) {
    if (len != 0 && data == nullptr) {
        // The header still announces `len`: the frame layer then cannot
        // complete the request and it goes nowhere (a time-out), rather than
        // as a command without the payload it needs.
        KvoAssertFailed(__FILE__, __LINE__, "len == 0 || data");
    }
    PutWord(TAVRA_HOST_MAGIC);
    PutWord(0);
    PutWord(len);
    PutWord(code);
    if (len != 0 && data) WriteBytes(static_cast<const BYTE*>(data), len);
}

bool CTavraFormat::ReadHeader(WORD& code, WORD& length) {
    if (GetReplyLength() < TAVRA_HEADER_SIZE) return false;
    SetReadPos(0);
    WORD magic = 0, reserved = 0;
    return GetWord(magic) && GetWord(reserved) && GetWord(length) && GetWord(code);
}

bool CTavraFormat::ReadReply(WORD code, void* buf, WORD len) {
    return ReadReplyUpTo(code, buf, len, len);
}

bool CTavraFormat::ReadReplyUpTo(WORD code, void* buf, WORD minLen, WORD maxLen) {
    WORD replyCode = 0, length = 0;
    if (!ReadHeader(replyCode, length)) return false;
    if (replyCode >= TAVRA_ERROR_REPLY || replyCode != code || length < minLen) return false;
    if (buf == nullptr) return true;
    // The length field is the instrument's word; the bytes actually received
    // bound what is copied.
    const int count = std::min<int>(length, maxLen);
    if (GetRemaining() < count) return false;
    return ReadBytes(static_cast<BYTE*>(buf), count);
}

bool CTavraFormat::ReadReplyHeader() {
    WORD code = 0, length = 0;
    return ReadHeader(code, length) && code < TAVRA_ERROR_REPLY;
}
