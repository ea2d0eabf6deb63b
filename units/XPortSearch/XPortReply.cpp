#include "XPortReply.h"

#include <cstring>

namespace {

constexpr BYTE kAddressSignature[4] = {0x00, 0x00, 0x00, 0xF7};
constexpr BYTE kDescriptionSignature[4] = {0x00, 0x00, 0x00, 0xD2};
// Byte 8 of an address reply names the module kind.
constexpr int kKindAt = 8;
constexpr BYTE kKindXPort = 'X';
// A first byte of 0xFF is an erased field: the text is empty.
constexpr BYTE kErased = 0xFF;

// A description text: up to its zero byte within the field's 33 bytes,
// else its first 32 characters.
CString DescriptionText(const BYTE* field) {
    if (field[0] == kErased) return CString();
    const bool ends = std::memchr(field, 0, kXPortTextRoom) != nullptr;
    return CDevSearch::ReadFieldText(field, ends ? kXPortTextRoom : kXPortTextMax);
}

}  // namespace

XPortReplyKind ReadXPortReply(const BYTE* data, int received, LPCTSTR sender, CDevSearch& record) {
    record.Clear();
    if (!data || received <= 0 || received > kXPortReplyBufferSize) return XPORT_REPLY_NONE;
    if (received >= kXPortAddressReplyMin && std::memcmp(data, kAddressSignature, 4) == 0 &&
        data[kKindAt] == kKindXPort) {
        const BYTE* mac = data + kXPortMacAt;
        record.m_strMac.Format(L"%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
        record.m_strAddress = sender ? sender : L"";
        return XPORT_REPLY_ADDRESS;
    }
    if (received >= kXPortDescriptionReplyMin && std::memcmp(data, kDescriptionSignature, 4) == 0 &&
        data[kXPortDeviceTextAt] != 0) {
        record.m_strSerial = DescriptionText(data + kXPortSerialAt);
        record.SetDeviceText(DescriptionText(data + kXPortDeviceTextAt));
        record.m_strAddress = sender ? sender : L"";
        return XPORT_REPLY_DESCRIPTION;
    }
    return XPORT_REPLY_NONE;
}
