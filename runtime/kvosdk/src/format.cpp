/*
 * Builds requests and parses replies for one protocol command. The command holds the bytes of
 * both; the format adds a read position and a byte order. Writing appends to the request, while a
 * successful read moves the position past what it used and a failed one leaves it alone. The
 * binary formats compose words, double words and floats from these byte operations, and the text
 * format converts through the ANSI code page.
 */
#include "Format.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "Protocol.h"
#include "kvo/win/codepage.h"

// ---- CBaseFormat ----------------------------------------------------------------

CBaseFormat::CBaseFormat(CProtocolCommand* protocol) : m_pProtocol(protocol) {
    // Creating a format resets the command's request, so a second format on the same command must
    // wait until the first one's request is finished with.
    if (m_pProtocol) m_pProtocol->ResetRequest();
}

CBaseFormat::~CBaseFormat() = default;

const BYTE* CBaseFormat::ReplyBytes() const { return m_pProtocol ? m_pProtocol->GetReply(nullptr) : nullptr; }

// Without a command or a reply the length is 0, which makes the bounds checks built on it refuse
// any read of a byte or more.
int CBaseFormat::GetReplyLength() const {
    int length = 0;
    if (!m_pProtocol || !m_pProtocol->GetReply(&length)) return 0;
    return length;
}

bool CBaseFormat::WriteBytes(const BYTE* data, int count) {
    if (!m_pProtocol || count < 0 || (count > 0 && !data)) return false;
    return m_pProtocol->AppendRequest(data, count);
}

// Reads all of the bytes or none. A null target skips them: the position still advances.
bool CBaseFormat::ReadBytes(BYTE* target, int count) {
    if (count < 0 || count > GetRemaining()) return false;
    if (target && count > 0) std::memcpy(target, ReplyBytes() + m_nReadPos, static_cast<std::size_t>(count));
    m_nReadPos += count;
    return true;
}

// A position equal to the reply length is valid and means that nothing is left to read.
bool CBaseFormat::SetReadPos(int position) {
    if (position < 0 || position > GetReplyLength()) return false;
    m_nReadPos = position;
    return true;
}

bool CBaseFormat::GetByte(BYTE& value) { return ReadBytes(&value, 1); }

// 0x1234 goes out as 12 34 in big-endian order and as 34 12 otherwise.
bool CBaseFormat::PutWord(WORD value) {
    BYTE b[2];
    if (m_bBigEndian) {
        b[0] = static_cast<BYTE>(value >> 8);
        b[1] = static_cast<BYTE>(value);
    } else {
        b[0] = static_cast<BYTE>(value);
        b[1] = static_cast<BYTE>(value >> 8);
    }
    return WriteBytes(b, 2);
}

bool CBaseFormat::GetWord(WORD& value) {
    BYTE b[2];
    if (!ReadBytes(b, 2)) return false;
    value = m_bBigEndian ? static_cast<WORD>((b[0] << 8) | b[1]) : static_cast<WORD>((b[1] << 8) | b[0]);
    return true;
}

// ---- binary formats -----------------------------------------------------------

CBaseBinaryFormat::CBaseBinaryFormat(CProtocolCommand* protocol) : CBaseFormat(protocol) {}
CBaseBinaryFormat::~CBaseBinaryFormat() = default;

bool CBaseBinaryFormat::PutDWord(DWORD value) {
    BYTE b[4];
    for (int i = 0; i < 4; ++i) {
        // For 0x11223344 the first byte uses shift 24 in big-endian order, giving 0x11, and shift
        // 0 in little-endian order, giving 0x44. GetDWord must use the same shifts.
        const int shift = m_bBigEndian ? 8 * (3 - i) : 8 * i;
        b[i] = static_cast<BYTE>(value >> shift);
    }
    return WriteBytes(b, 4);
}

bool CBaseBinaryFormat::GetDWord(DWORD& value) {
    BYTE b[4];
    if (!ReadBytes(b, 4)) return false;
    DWORD v = 0;
    for (int i = 0; i < 4; ++i) {
        const int shift = m_bBigEndian ? 8 * (3 - i) : 8 * i;
        // Widened to DWORD before the shift, because a byte of 0x80 or more moved up by 24 would
        // not fit a signed int.
        v |= static_cast<DWORD>(b[i]) << shift;
    }
    value = v;
    return true;
}

bool CBaseBinaryFormat::PutFloat(float value) {
    DWORD bits = 0;
    static_assert(sizeof bits == sizeof value);
    // Copies the bit pattern instead of converting the number: 1.0f becomes 0x3F800000, and
    // PutDWord then applies the byte order.
    std::memcpy(&bits, &value, sizeof bits);
    return PutDWord(bits);
}

bool CBaseBinaryFormat::GetFloat(float& value) {
    DWORD bits = 0;
    if (!GetDWord(bits)) return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

CLittleEndianFormat::CLittleEndianFormat(CProtocolCommand* protocol) : CBaseBinaryFormat(protocol) {}
CLittleEndianFormat::~CLittleEndianFormat() = default;
bool CLittleEndianFormat::PutWord(WORD value) { return CBaseFormat::PutWord(value); }
bool CLittleEndianFormat::GetWord(WORD& value) { return CBaseFormat::GetWord(value); }

CBigEndianFormat::CBigEndianFormat(CProtocolCommand* protocol) : CBaseBinaryFormat(protocol) {
    // The word, double word and float methods all consult this flag, so setting it once switches
    // the whole format.
    m_bBigEndian = true;
}
CBigEndianFormat::~CBigEndianFormat() = default;
bool CBigEndianFormat::PutWord(WORD value) { return CBaseFormat::PutWord(value); }
bool CBigEndianFormat::GetWord(WORD& value) { return CBaseFormat::GetWord(value); }

// ---- CANSIFormat -------------------------------------------------------------------

CANSIFormat::CANSIFormat(CProtocolCommand* protocol) : CBaseFormat(protocol) {}
CANSIFormat::~CANSIFormat() = default;

bool CANSIFormat::WriteText(LPCTSTR text) {
    if (!text) return false;
    // The length is taken after conversion, since one character can need several bytes. No line
    // end is added; the text must bring its own.
    const std::string bytes = kvo::win::wideToCodePage(text, kvo::win::ansiCodePage());
    return WriteBytes(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()));
}

// Length of the reply without its trailing line ends: "OK\r\n" gives 2. Line ends inside the text
// stay.
int CANSIFormat::TextEnd() const {
    const BYTE* reply = ReplyBytes();
    int end = GetReplyLength();
    while (end > 0 && (reply[end - 1] == '\n' || reply[end - 1] == '\r')) --end;
    return end;
}

// Compares at the read position, not at the start of the reply. A match is consumed; a mismatch
// leaves the position, so the caller can try another text.
BOOL CANSIFormat::ReplyStartsWith(LPCTSTR text) {
    if (!text) return FALSE;
    const std::string bytes = kvo::win::wideToCodePage(text, kvo::win::ansiCodePage());
    const int n = static_cast<int>(bytes.size());
    if (n > GetRemaining()) return FALSE;
    if (std::memcmp(ReplyBytes() + m_nReadPos, bytes.data(), static_cast<std::size_t>(n)) != 0) return FALSE;
    m_nReadPos += n;
    return TRUE;
}

// A negative length reads up to the trailing line ends and leaves those unread. Otherwise the
// length counts bytes, not characters, and line ends are included.
bool CANSIFormat::ReadString(CString& text, int length) {
    const BYTE* reply = ReplyBytes();
    int count;
    if (length < 0) {
        count = TextEnd() - m_nReadPos;
        // The position can already lie beyond the text end once a line end was read; the result is
        // then an empty string.
        if (count < 0) count = 0;
    } else {
        if (length > GetRemaining()) return false;
        count = length;
    }
    const char* start = reinterpret_cast<const char*>(reply ? reply + m_nReadPos : nullptr);
    text = CString(kvo::win::codePageToWide(std::string_view(start ? start : "", static_cast<std::size_t>(count)),
                                            kvo::win::ansiCodePage())
                       .c_str());
    m_nReadPos += count;
    return true;
}

// Skips spaces, takes one optional sign, then reads digits up to the first character that is not
// one: "-12.5" in radix 10 gives -12 and leaves the position at the point. On failure neither the
// value nor the position changes.
bool CANSIFormat::ReadInteger(long& value, int radix, int length) {
    if (radix < 2 || radix > 36) return false;
    const char* reply = reinterpret_cast<const char*>(ReplyBytes());
    int end = length < 0 ? GetReplyLength() : m_nReadPos + length;
    if (!reply || end > GetReplyLength() || end <= m_nReadPos) return false;
    int pos = m_nReadPos;
    while (pos < end && reply[pos] == ' ') ++pos;
    bool negative = false;
    if (pos < end && (reply[pos] == '-' || reply[pos] == '+')) {
        negative = reply[pos] == '-';
        ++pos;
    }
    unsigned long magnitude = 0;
    const auto [stop, error] = std::from_chars(reply + pos, reply + end, magnitude, radix);
    if (error != std::errc() || stop == reply + pos) return false;
    // The negative range reaches one further: with a 32-bit long, 2147483648 is accepted only
    // after a minus sign.
    const unsigned long limit = negative ? static_cast<unsigned long>(std::numeric_limits<long>::max()) + 1
                                         : static_cast<unsigned long>(std::numeric_limits<long>::max());
    if (magnitude > limit) return false;
    // Negated while still unsigned, because the lowest long has no positive counterpart to negate.
    value = negative ? static_cast<long>(0 - magnitude) : static_cast<long>(magnitude);
    // Ends after the last digit, even when the given length allowed a wider field.
    m_nReadPos = static_cast<int>(stop - reply);
    return true;
}

// Returns the text from the start of the reply, whatever the read position, and does not move it.
bool CANSIFormat::GetReply(CString& text) const {
    const char* reply = reinterpret_cast<const char*>(ReplyBytes());
    if (!reply) return false;
    text = CString(kvo::win::codePageToWide(std::string_view(reply, static_cast<std::size_t>(TextEnd())),
                                            kvo::win::ansiCodePage())
                       .c_str());
    return true;
}
