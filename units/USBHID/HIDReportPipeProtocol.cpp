/*
 * Cuts the bytes received from the pipe into frames of one input report each, taking the size from
 * the pipe at every call, and passes lengths through unchanged.
 */
#include "HIDReportPipeProtocol.h"

#include "Pipe.h"
#include "kvobase.h"

CHIDReportPipeProtocol::CHIDReportPipeProtocol(LPCTSTR source) : m_pszSource(source) {}

CHIDReportPipeProtocol::~CHIDReportPipeProtocol() = default;

void CHIDReportPipeProtocol::CompleteFrame(BYTE*, int length, int, int* newLength) {
    if (newLength) *newLength = length;
}

void CHIDReportPipeProtocol::StripChecksum(BYTE*, int length, int* outLength) {
    if (outLength) *outLength = length;
}

bool CHIDReportPipeProtocol::FindFrame(int, int, BYTE** cursor, int length, int* frameLength) {
    if (length < 1) KvoAssertFailed(m_pszSource, __LINE__, L"nLen >= 1");
    IPipe* pipe = GetPipe();
    if (!pipe) KvoAssertFailed(m_pszSource, __LINE__, L"GetPipeProxy()");
    // A missing pipe gives size 0, which the next check reports too, in place of a call through
    // null.
    const int frameSize = pipe ? pipe->GetInputReportLength() : 0;
    if (frameSize < 1) KvoAssertFailed(m_pszSource, __LINE__, L"framesize >= 1");
    return FindHIDReportFrame(cursor, length, frameSize, frameLength);
}
