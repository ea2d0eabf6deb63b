/*
 * Splits a pipe's bytes into lines at the line feed and matches replies to requests. FindFrame
 * answers true with a length for a line at the cursor; on false the cursor may be unchanged, moved
 * past a dropped line or null.
 */
#include "AsciiLinePipeProtocol.h"

#include <cstring>

#include "kvobase.h"

CAsciiLinePipeProtocol::CAsciiLinePipeProtocol(int maxLineLength)
    : m_nMaxLineLength(maxLineLength > 0 && maxLineLength <= kMaxLineLength ? maxLineLength : kMaxLineLength) {}

CAsciiLinePipeProtocol::~CAsciiLinePipeProtocol() = default;

void CAsciiLinePipeProtocol::CompleteFrame(BYTE*, int len, int, int* outLen) {
    if (outLen) *outLen = len;
}

void CAsciiLinePipeProtocol::StripChecksum(BYTE*, int len, int* outLen) {
    if (outLen) *outLen = len;
}

bool CAsciiLinePipeProtocol::FindFrame(int, int, BYTE** cursor, int len, int* frameLen) {
    if (!cursor) return false;
    if (len < 1 || !*cursor) {
        if (len < 1) KvoAssertFailed(__FILE__, __LINE__, "nLen >= 1");
        return false;
    }
    BYTE* const start = *cursor;
    const auto* lf = static_cast<BYTE*>(std::memchr(start, '\n', static_cast<size_t>(len)));
    if (!lf) {
        // With a maximum of 10, ten bytes still wait and eleven are dropped. The flag keeps the
        // tail, perhaps a short "10\n", from being taken for a line of its own.
        if (len > m_nMaxLineLength) {
            *cursor = nullptr;
            m_bDiscarding = true;
        }
        return false;
    }
    const int found = static_cast<int>(lf - start) + 1;
    if (m_bDiscarding || found > m_nMaxLineLength) {
        // The tail of a line already dropped, or a whole line too long to be
        // one the instrument sends: step over it to the next line.
        m_bDiscarding = false;
        *cursor = start + found;
        return false;
    }
    if (frameLen) *frameLen = found;
    return true;
}

bool CAsciiLinePipeProtocol::IsReplyTo(const BYTE* request, int requestLen, const BYTE* reply, int replyLen) {
    if (!reply) return false;
    // Skipping the "#" lets "#SFr\n" match "SFr10\n"; the length tests keep the comparison inside
    // both buffers.
    if (request && requestLen >= 4 && replyLen >= 3 && std::memcmp(reply, request + 1, 3) == 0) return true;
    return replyLen >= 6 && std::memcmp(reply, "???ERR", 6) == 0;
}
