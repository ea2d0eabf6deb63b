// CSyncFramePipeProtocol: the sync-word frame layer on a device's pipe (frame
// layout in SyncFrame.h). It stamps each outgoing request with a sequence
// number and its CRC, finds intact reply frames among the received bytes,
// strips their CRC and matches replies to requests.
//
// Where the sequence numbers come from is the one thing the instruments
// differ in, so it is the counter policy given at construction:
// - SYNC_SEQUENCE_MODULE: one counter for every object of the module (every
//   device of it), 0 when the library loads and never reset;
// - SYNC_SEQUENCE_OBJECT: a counter of this object, 0 when it is made.
// Each completed request takes the counter's value, then the counter steps on
// (0xFFFF is followed by 0). A reply is only ever matched against a request
// of its own connection, so a shared counter needs no more than an atomic
// step.
//
// The runtime owns the object (made by the module's factory for each pipe,
// deleted with it). CompleteFrame runs on the thread that sends, FindFrame on
// the receive thread (or the caller's, while communication is stopped): each
// side has its own CRC register. The received bytes are outside input: a
// candidate is bounded by SYNC_MAX_PAYLOAD and checked against its CRC, and a
// rejected one is passed over by as few bytes as can hold no frame start.
#pragma once

#include <atomic>

#include "Crc32.h"
#include "Protocol.h"
#include "SyncFrame.h"

enum SyncSequencePolicy { SYNC_SEQUENCE_MODULE, SYNC_SEQUENCE_OBJECT };

class CSyncFramePipeProtocol : public CPipeProtocol {
public:
    // `source` names the class in assertion reports ("CUlvoPipeProtocol").
    CSyncFramePipeProtocol(SyncSequencePolicy policy, LPCTSTR source);
    ~CSyncFramePipeProtocol() override;

    // A request of exactly header + announced payload, with room for the CRC,
    // gets the next sequence number and its CRC; any other goes out as it is
    // (the instrument ignores it and the exchange ends with its time-out).
    void CompleteFrame(BYTE* frame, int length, int capacity, int* newLength) override;
    // A frame of exactly header + payload + CRC loses its CRC; any other
    // length stays.
    void StripChecksum(BYTE* frame, int length, int* outLength) override;
    // One intact reply frame in the `length` bytes at *cursor; the sequence
    // number and code are not looked at here. Without a frame, *cursor says
    // where the next search begins: null when no byte can start a frame, on
    // the sync byte while a frame is incomplete, behind it when it was damaged.
    bool FindFrame(int pipeIndex, int requestPending, BYTE** cursor, int length, int* frameLength) override;
    // The same sequence number and the same code, or the same sequence number
    // and a refusal (a refusal answers whatever was asked).
    bool IsReplyTo(const BYTE* request, int requestLength, const BYTE* reply, int replyLength) override;
    bool IsStreamFrame(const BYTE* frame, int length) override { return false; }

    // The number the next completed request of this object will carry.
    WORD PeekSequence() const;

private:
    WORD TakeSequence();
    static DWORD FrameCrc(CCrc32& crc, const BYTE* frame, int payloadLength);

    SyncSequencePolicy m_nPolicy;
    LPCTSTR m_pszSource;
    std::atomic<WORD> m_nSequence{0};
    CCrc32 m_TxCrc{1};
    CCrc32 m_RxCrc{1};
};
