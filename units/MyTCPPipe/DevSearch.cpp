#include "DevSearch.h"

#include <cstring>

#include "Crc32.h"

namespace {

// Payload offsets of the fields the search reads.
constexpr int kTagAt = 0;
constexpr int kMacAt = 72;
constexpr int kModelAt = 96;
constexpr int kModelSize = 16;
constexpr int kSuffixAt = 112;
constexpr int kSuffixSize = 4;
constexpr int kNameAt = 116;
constexpr int kNameSize = 16;
constexpr int kSerialAt = 132;

DWORD ReadLe32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

// Any host on the LAN can answer the search, and its texts end up in list
// controls and on the station's terminal: a control character (C0, DEL, or
// C1, which undefined code-page bytes become) could move a cursor or start
// an escape sequence there. It becomes '?', as a character the code page
// lacks does.
bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

CString FieldText(const BYTE* p, int room) { return CDevSearch::ReadFieldText(p, room); }

// A text that must end inside its room: false when no NUL is found there,
// since such a text runs on into what is not ours to read.
bool TerminatedText(const BYTE* p, int room, CString& out) {
    if (room <= 0 || !std::memchr(p, 0, static_cast<size_t>(room))) return false;
    out = FieldText(p, room);
    return true;
}

// The prefix of the maker's instruments in an XPort's device text.
constexpr wchar_t kMakerPrefix[] = L"Vaku;";

}  // namespace

CString CDevSearch::ReadFieldText(const BYTE* p, int room) {
    if (!p || room <= 0) return CString();
    const void* nul = std::memchr(p, 0, static_cast<size_t>(room));
    const int length = nul ? static_cast<int>(static_cast<const BYTE*>(nul) - p) : room;
    CString text(reinterpret_cast<const char*>(p), length);
    for (int i = 0; i < text.GetLength(); ++i)
        if (IsControl(text[i])) text.SetAt(i, L'?');
    return text;
}

void CDevSearch::SetDeviceText(const CString& text) {
    m_strDevice = text;
    m_strType = GetDeviceName();
    m_strName = m_strType;
}

bool CDevSearch::IsMakerDevice() const {
    const int length = static_cast<int>(std::wcslen(kMakerPrefix));
    return m_strDevice.GetLength() >= length && std::wmemcmp(m_strDevice.GetString(), kMakerPrefix, length) == 0;
}

CString CDevSearch::GetDeviceName() const {
    const int last = m_strDevice.ReverseFind(L';');
    return last < 0 ? m_strDevice : m_strDevice.Mid(last + 1);
}

void CDevSearch::Clear() {
    m_nProbeResult = DEVSEARCH_NOT_PROBED;
    m_nFound = 0;
    m_strAddress.Empty();
    m_strName.Empty();
    m_strType.Empty();
    m_strSerial.Empty();
    m_strMac.Empty();
    m_strDevice.Empty();
}

bool CDevSearch::TypeStartsWith(LPCTSTR filter) const {
    if (!filter) return true;
    const size_t length = std::wcslen(filter);
    return static_cast<size_t>(m_strType.GetLength()) >= length &&
           std::wmemcmp(m_strType.GetString(), filter, length) == 0;
}

bool CDevSearch::TypeStartsWithOneOf(LPCTSTR filter) const {
    if (!filter || !*filter) return true;
    const wchar_t* begin = filter;
    for (const wchar_t* p = filter;; ++p) {
        if (*p != L'|' && *p != L'\0') continue;
        // The text after the last "|" counts only when it is not empty.
        if (*p == L'\0' && p == begin) return false;
        const size_t length = static_cast<size_t>(p - begin);
        const bool fits = static_cast<size_t>(m_strType.GetLength()) >= length;
        if (fits && std::wmemcmp(m_strType.GetString(), begin, length) == 0) return true;
        if (*p == L'\0') return false;
        begin = p + 1;
    }
}

bool CDevSearch::ReadReply(const BYTE* data, int received, const char* tag, CCrc32& crc, LPCTSTR sender,
                           bool tagIsPrefix) {
    Clear();
    if (!data || !tag || received < kHeaderSize) return false;
    // Only this much of a datagram is ever read.
    if (received > kReplyBufferSize) received = kReplyBufferSize;
    const int payloadLength = data[4] | data[5] << 8;
    if (payloadLength < kMinPayload) return false;
    // The CRC must lie inside the datagram: a length field that points past
    // the bytes received describes a reply we do not have.
    const int framed = kHeaderSize + payloadLength;
    if (framed + kCrcSize > received) return false;
    if (crc.CalcWordCrc(data, static_cast<UINT>(framed)) != ReadLe32(data + framed)) return false;

    const BYTE* payload = data + kHeaderSize;
    if (tagIsPrefix) {
        const size_t tagLength = std::strlen(tag);
        if (tagLength > static_cast<size_t>(kMacAt - kTagAt) || std::memcmp(payload + kTagAt, tag, tagLength) != 0)
            return false;
    } else {
        CString tagText;
        if (!TerminatedText(payload + kTagAt, kMacAt - kTagAt, tagText) || tagText != CString(tag)) return false;
    }
    const CString suffix = FieldText(payload + kSuffixAt, kSuffixSize);
    const BYTE* mac = payload + kMacAt;
    m_strMac.Format(L"%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    m_strType = FieldText(payload + kModelAt, kModelSize) + L"-" + suffix;
    m_strName = FieldText(payload + kNameAt, kNameSize) + L"-" + suffix;
    // The serial number runs to the payload's end; one that fills it is
    // listed cut there, like the fixed-width texts.
    m_strSerial = FieldText(payload + kSerialAt, payloadLength - kSerialAt);
    m_strAddress = sender ? sender : L"";
    m_nFound = 1;
    return true;
}

UINT CDevSearch::GetNoteStringId(int probeResult) {
    switch (probeResult) {
    case DEVSEARCH_ONLINE: return IDS_DEVSEARCH_ONLINE;
    case DEVSEARCH_USED: return IDS_DEVSEARCH_USED;
    case DEVSEARCH_UNREACHABLE: return IDS_DEVSEARCH_UNREACHABLE;
    default: return 0;
    }
}

namespace {

// The module's string when its table has one; the unit is also compiled
// into hosts without the modules' string tables.
CString ModuleString(UINT id, const wchar_t* builtIn) {
    CString text;
    if (id && text.LoadString(id) && !text.IsEmpty()) return text;
    return CString(builtIn);
}

}  // namespace

CString CDevSearch::GetNoteText(UINT firstId) const {
    const UINT id = GetNoteStringId(m_nProbeResult);
    if (!id) return CString();
    CString own;
    if (own.LoadString(firstId + static_cast<UINT>(m_nProbeResult - DEVSEARCH_ONLINE))) return own;
    static const wchar_t* const builtIn[] = {L"", L"Online", L"Used", L"Unreachable"};
    return ModuleString(id, builtIn[m_nProbeResult]);
}

CString CDevSearch::GetNoneFoundText() {
    return ModuleString(IDS_DEVSEARCH_NONE_FOUND, L"No device was found! Check connection and power supply.");
}
