// Pipe settings. Stored settings are outside input (a station's file may
// hold anything): values no line or socket can take are refused on load.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>
#include <string>

#include "DataClass.h"

namespace {
// Load and Save share these names, and they are the stored form: changing one cuts the code off
// from settings already saved.
constexpr LPCTSTR kAddressValue = L"AddressValue";
constexpr LPCTSTR kAddressKey = L"AddressKey";
constexpr LPCTSTR kAddressText = L"AddressText";
constexpr LPCTSTR kPort = L"Port";
constexpr LPCTSTR kBaudRate = L"BaudRate";
constexpr LPCTSTR kParity = L"Parity";
constexpr LPCTSTR kDataBits = L"DataBits";
constexpr LPCTSTR kStopBits = L"StopBits";
constexpr LPCTSTR kIPAddress = L"IPAddress";
constexpr LPCTSTR kIPPort = L"IPPort";
// The COM port numbers the platform maps (COM1..COM255).
constexpr long kMaxComPort = 255;
}  // namespace

// ---- CPipeConfig ----------------------------------------------------------------------

CPipeConfig& CPipeConfig::operator=(const CPipeConfig& other) {
    m_Address = other.m_Address;
    return *this;
}

void CPipeConfig::SetDefault() {
    CDataClass::SetDefault();
    m_Address = CPipeAddressInfo{};
}

// The selected address is optional: a configuration made by hand has none.
bool CPipeConfig::Load(CKeyNode* node) {
    if (!CDataClass::Load(node)) return false;
    node->GetValue(kAddressValue, m_Address.m_nValue);
    node->GetValue(kAddressKey, m_Address.m_strKey);
    node->GetValue(kAddressText, m_Address.m_strText);
    return true;
}

bool CPipeConfig::Save(CKeyNode* node) {
    if (!CDataClass::Save(node)) return false;
    node->SetValue(kAddressValue, m_Address.m_nValue);
    node->SetValue(kAddressKey, m_Address.m_strKey);
    node->SetValue(kAddressText, m_Address.m_strText);
    return true;
}

// The pointer has the type CPipeConfig, so the assignment picks the overload above and does not
// call itself. An object that is no pipe configuration leaves the target unchanged.
CDataClass& CPipeConfig::operator=(const CDataClass& other) {
    if (auto* c = dynamic_cast<const CPipeConfig*>(&other)) *this = *c;
    return *this;
}

bool CPipeConfig::operator==(const CDataClass& other) const {
    auto* c = dynamic_cast<const CPipeConfig*>(&other);
    // The cast succeeds for every class derived from CPipeConfig, so the pipe types are compared
    // too; equal addresses alone do not make two configurations equal.
    return c && c->GetPipeType() == GetPipeType() && m_Address == c->m_Address;
}

CString CPipeConfig::GetAddressText() const { return m_Address.m_strText; }

long CPipeConfig::GetSelectedValue() const { return m_Address.m_nValue; }

// ---- CBaseSerialPipeConfig ------------------------------------------------------------

CBaseSerialPipeConfig& CBaseSerialPipeConfig::operator=(const CBaseSerialPipeConfig& other) {
    // Takes over the selected address, which the serial fields below do not cover.
    CPipeConfig::operator=(static_cast<const CPipeConfig&>(other));
    m_nPort = other.m_nPort;
    m_nBaudRate = other.m_nBaudRate;
    m_nParity = other.m_nParity;
    m_nDataBits = other.m_nDataBits;
    m_nStopBits = other.m_nStopBits;
    return *this;
}

void CBaseSerialPipeConfig::SetDefault() {
    CPipeConfig::SetDefault();
    // -1 stands for no port chosen: Load accepts it and GetAddressText returns an empty text for
    // it.
    m_nPort = -1;
    m_nBaudRate = 19200;
    m_nParity = 0;
    m_nDataBits = 8;
    m_nStopBits = 0;
}

bool CBaseSerialPipeConfig::Load(CKeyNode* node) {
    if (!CPipeConfig::Load(node)) return false;
    // The locals start from the present values, so whatever GetValue does not overwrite stays as
    // it was. The serial fields are assigned only after both range checks; the base's selected
    // address has been loaded by then and is not put back on a refusal.
    long port = m_nPort, baud = m_nBaudRate, parity = m_nParity, data = m_nDataBits, stop = m_nStopBits;
    node->GetValue(kPort, port);
    node->GetValue(kBaudRate, baud);
    node->GetValue(kParity, parity);
    node->GetValue(kDataBits, data);
    node->GetValue(kStopBits, stop);
    // -1, 1 and 255 pass; 0 and 256 are refused.
    if (port != -1 && (port < 1 || port > kMaxComPort)) return false;
    if (baud <= 0 || parity < 0 || parity > 4 || data < 5 || data > 8 || stop < 0 || stop > 2) return false;
    m_nPort = port;
    m_nBaudRate = baud;
    m_nParity = parity;
    m_nDataBits = data;
    m_nStopBits = stop;
    return true;
}

bool CBaseSerialPipeConfig::Save(CKeyNode* node) {
    if (!CPipeConfig::Save(node)) return false;
    node->SetValue(kPort, m_nPort);
    node->SetValue(kBaudRate, m_nBaudRate);
    node->SetValue(kParity, m_nParity);
    node->SetValue(kDataBits, m_nDataBits);
    node->SetValue(kStopBits, m_nStopBits);
    return true;
}

CDataClass& CBaseSerialPipeConfig::operator=(const CDataClass& other) {
    // A configuration of another kind changes nothing, not even the selected address.
    if (auto* c = dynamic_cast<const CBaseSerialPipeConfig*>(&other)) *this = *c;
    return *this;
}

bool CBaseSerialPipeConfig::operator==(const CDataClass& other) const {
    auto* c = dynamic_cast<const CBaseSerialPipeConfig*>(&other);
    // The base comparison covers the pipe type and the selected address, so two configurations
    // with the same line settings still differ if their selections do.
    return c && CPipeConfig::operator==(other) && m_nPort == c->m_nPort && m_nBaudRate == c->m_nBaudRate &&
           m_nParity == c->m_nParity && m_nDataBits == c->m_nDataBits && m_nStopBits == c->m_nStopBits;
}

// Built from the port number, not from the stored address text the base returns: 3 gives "COM3",
// and -1 gives an empty text.
CString CBaseSerialPipeConfig::GetAddressText() const {
    CString text;
    if (m_nPort > 0) text.Format(L"COM%d", static_cast<int>(m_nPort));
    return text;
}

// ---- CTCPPipeConfig ---------------------------------------------------------------------

CTCPPipeConfig& CTCPPipeConfig::operator=(const CTCPPipeConfig& other) {
    CPipeConfig::operator=(static_cast<const CPipeConfig&>(other));
    m_dwAddress = other.m_dwAddress;
    m_nPort = other.m_nPort;
    return *this;
}

void CTCPPipeConfig::SetDefault() {
    CPipeConfig::SetDefault();
    m_dwAddress = 0;
    m_nPort = 0;
}

bool CTCPPipeConfig::Load(CKeyNode* node) {
    if (!CPipeConfig::Load(node)) return false;
    // Each 32-bit value is a possible IPv4 address, so only the port is checked below. Both fields
    // are set together after that check.
    DWORD address = m_dwAddress;
    long port = m_nPort;
    node->GetValue(kIPAddress, address);
    node->GetValue(kIPPort, port);
    if (port < 0 || port > 65535) return false;
    m_dwAddress = address;
    m_nPort = port;
    return true;
}

bool CTCPPipeConfig::Save(CKeyNode* node) {
    if (!CPipeConfig::Save(node)) return false;
    node->SetValue(kIPAddress, m_dwAddress);
    node->SetValue(kIPPort, m_nPort);
    return true;
}

CDataClass& CTCPPipeConfig::operator=(const CDataClass& other) {
    if (auto* c = dynamic_cast<const CTCPPipeConfig*>(&other)) *this = *c;
    return *this;
}

bool CTCPPipeConfig::operator==(const CDataClass& other) const {
    auto* c = dynamic_cast<const CTCPPipeConfig*>(&other);
    return c && CPipeConfig::operator==(other) && m_dwAddress == c->m_dwAddress && m_nPort == c->m_nPort;
}

void CTCPPipeConfig::SetAddress(BYTE a, BYTE b, BYTE c, BYTE d, long port) {
    m_dwAddress = (DWORD(a) << 24) | (DWORD(b) << 16) | (DWORD(c) << 8) | DWORD(d);
    m_nPort = port;
}

CString CTCPPipeConfig::GetHostText() const {
    CString text;
    text.Format(L"%i.%i.%i.%i", int(m_dwAddress >> 24 & 0xFF), int(m_dwAddress >> 16 & 0xFF),
                int(m_dwAddress >> 8 & 0xFF), int(m_dwAddress & 0xFF));
    return text;
}

CString CTCPPipeConfig::GetAddressText() const {
    CString text;
    text.Format(L"%i.%i.%i.%i:%i", int(m_dwAddress >> 24 & 0xFF), int(m_dwAddress >> 16 & 0xFF),
                int(m_dwAddress >> 8 & 0xFF), int(m_dwAddress & 0xFF), int(m_nPort));
    return text;
}

// Reads "a.b.c.d" with an optional ":port". Address and port are stored only after the whole text
// has been accepted, so a refused text changes neither.
bool CTCPPipeConfig::SetAddressText(LPCTSTR text) {
    if (!text) return false;
    std::string s;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p > 0x7F || s.size() > 32) return false;
        s += static_cast<char>(*p);
    }
    const char* p = s.data();
    const char* end = s.data() + s.size();
    DWORD address = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned octet = 0;
        auto [next, ec] = std::from_chars(p, end, octet);
        // from_chars takes no sign and no leading blank for an unsigned number and reports
        // overflow, so "-1", " 1" and an empty octet all end here, as does 256.
        if (ec != std::errc() || next == p || octet > 255) return false;
        address = address << 8 | octet;
        p = next;
        if (i < 3) {
            if (p == end || *p != '.') return false;
            ++p;
        }
    }
    // A text without a port keeps the port already set.
    long port = m_nPort;
    if (p != end) {
        if (*p != ':') return false;
        ++p;
        unsigned value = 0;
        auto [next, ec] = std::from_chars(p, end, value);
        // The number has to reach the end of the text: ":80x" is refused for its tail, and a lone
        // ":" because no digit follows.
        if (ec != std::errc() || next != end || value > 65535) return false;
        port = static_cast<long>(value);
    }
    m_dwAddress = address;
    m_nPort = port;
    return true;
}

void CTCPPipeConfig::FillSockAddr(sockaddr_in* address) const {
    if (!address) return;
    // Clears the padding bytes of the structure along with its fields.
    std::memset(address, 0, sizeof(*address));
    address->sin_family = AF_INET;
    // The socket structure wants network byte order, while the members are kept in host order.
    address->sin_addr.s_addr = htonl(m_dwAddress);
    address->sin_port = htons(static_cast<uint16_t>(m_nPort));
}
