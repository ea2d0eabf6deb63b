// CHIDReportPipeProtocol: the frame layer over the USB HID pipe. Every read of
// the pipe gives one input report led by its report-id byte 0, so a frame is
// one input-report length of bytes from a 0 byte on. Nothing is sent, so
// every frame answers whatever is asked and none carries check bytes.
//
// The modules of the signal boxes derive their pipe protocol from it (the
// name in assertion reports is theirs). The runtime owns the object; FindFrame
// runs on the receive thread.
#pragma once

#include "InputReport.h"
#include "Protocol.h"

class CHIDReportPipeProtocol : public CPipeProtocol {
public:
    // `source` names the class in assertion reports.
    explicit CHIDReportPipeProtocol(LPCTSTR source = L"CHIDReportPipeProtocol");
    ~CHIDReportPipeProtocol() override;

    // Lengths pass unchanged.
    void CompleteFrame(BYTE* frame, int length, int capacity, int* newLength) override;
    void StripChecksum(BYTE* frame, int length, int* outLength) override;
    // The frame size is the input report length of the pipe (report-id byte
    // included). A received length below 1, no pipe or no report length are
    // reported as assertions.
    bool FindFrame(int pipeIndex, int requestPending, BYTE** cursor, int length, int* frameLength) override;
    bool IsReplyTo(const BYTE* request, int requestLength, const BYTE* reply, int replyLength) override {
        return true;
    }
    bool IsStreamFrame(const BYTE* frame, int length) override { return false; }

private:
    LPCTSTR m_pszSource;
};
