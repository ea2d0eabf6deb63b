// Formats: per-command writers and readers over a protocol's buffers. A
// wrapper builds one on the stack, writes the request into the protocol's
// request buffer, lets the protocol send and wait, and reads the accepted
// reply from a read position that starts at 0. Every read is bounded by the
// reply: past its end a read answers false and leaves the target alone.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class CProtocolCommand;

class KVO_API CBaseFormat {
public:
    // Starts a new command: the protocol's request buffer is emptied.
    explicit CBaseFormat(CProtocolCommand* protocol);
    virtual ~CBaseFormat();
    CBaseFormat(const CBaseFormat&) = delete;
    CBaseFormat& operator=(const CBaseFormat&) = delete;

    // False (nothing written) for a null pointer with a non-zero count, or
    // when the request would outgrow the protocol's buffer.
    virtual bool WriteBytes(const BYTE* data, int count);
    // Copies `count` reply bytes from the read position and moves it on;
    // false, with nothing copied, when fewer remain. A null target skips.
    virtual bool ReadBytes(BYTE* target, int count);
    virtual void Reset() { m_nReadPos = 0; }
    virtual int GetReadPos() const { return m_nReadPos; }
    // False for a position outside 0..reply length.
    virtual bool SetReadPos(int position);

    bool PutByte(BYTE value) { return WriteBytes(&value, 1); }
    bool GetByte(BYTE& value);
    // 16-bit values, low byte first unless the format says otherwise.
    bool PutWord(WORD value);
    bool GetWord(WORD& value);
    // Length of the accepted reply, 0 when there is none.
    int GetReplyLength() const;
    int GetRemaining() const { return GetReplyLength() - m_nReadPos; }
    CProtocolCommand* GetProtocol() const { return m_pProtocol; }

protected:
    const BYTE* ReplyBytes() const;

    CProtocolCommand* m_pProtocol;
    int m_nReadPos = 0;
    bool m_bBigEndian = false;
};

class KVO_API CBaseBinaryFormat : public CBaseFormat {
public:
    explicit CBaseBinaryFormat(CProtocolCommand* protocol);
    ~CBaseBinaryFormat() override;

    bool PutDWord(DWORD value);
    bool GetDWord(DWORD& value);
    bool PutFloat(float value);
    bool GetFloat(float& value);
};

class KVO_API CLittleEndianFormat : public CBaseBinaryFormat {
public:
    explicit CLittleEndianFormat(CProtocolCommand* protocol);
    ~CLittleEndianFormat() override;
    bool PutWord(WORD value);
    bool GetWord(WORD& value);
};

class KVO_API CBigEndianFormat : public CBaseBinaryFormat {
public:
    explicit CBigEndianFormat(CProtocolCommand* protocol);
    ~CBigEndianFormat() override;
    bool PutWord(WORD value);
    bool GetWord(WORD& value);
    // Block write and read of raw bytes.
    bool PutBlock(const BYTE* data, int count) { return WriteBytes(data, count); }
    bool GetBlock(BYTE* target, int count) { return ReadBytes(target, count); }
};

// Text commands in the ANSI code page.
class KVO_API CANSIFormat : public CBaseFormat {
public:
    explicit CANSIFormat(CProtocolCommand* protocol);
    ~CANSIFormat() override;

    // Appends the text, converted to the ANSI code page.
    bool WriteText(LPCTSTR text);
    // Nonzero when the unread reply begins with `text`; the read position
    // then moves behind it, otherwise it stays.
    BOOL ReplyStartsWith(LPCTSTR text);
    // `length` characters from the read position (-1: the rest of the reply
    // without its trailing CR/LF); false when fewer remain.
    bool ReadString(CString& text, int length = -1);
    // A number in `radix` (2..36) from the read position, at most `length`
    // characters (-1: up to the end of the reply); leading blanks and a sign
    // are allowed. False, with the position and `value` unchanged, when no
    // digit is there or the value overflows a long.
    bool ReadInteger(long& value, int radix = 10, int length = -1);
    // The whole reply as text, without its trailing CR/LF.
    bool GetReply(CString& text) const;

private:
    // The reply's length without trailing CR/LF.
    int TextEnd() const;
};
