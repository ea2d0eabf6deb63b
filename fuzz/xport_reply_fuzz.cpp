// XPort replies come from anyone on the network. Whatever arrives, the reply
// reader reads nothing past the bytes received (the copy below has exactly
// their size); what it accepts has the signature and length of its kind,
// texts of at most 32 characters with no control characters, and a record
// that holds only what that kind carries; what it refuses leaves the record
// empty.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "XPortReply.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

bool hasControl(const CString& text) {
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] < 0x20 || (text[i] >= 0x7F && text[i] <= 0x9F)) return true;
    return false;
}

bool boundedText(const CString& text) { return text.GetLength() <= kXPortTextMax && !hasControl(text); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<BYTE> datagram(data, data + size);
    CDevSearch record;
    record.m_strSerial = L"stale";
    const XPortReplyKind kind =
        ReadXPortReply(datagram.data(), static_cast<int>(datagram.size()), L"127.0.0.1", record);
    if (kind != XPORT_REPLY_NONE && (size > static_cast<std::size_t>(kXPortReplyBufferSize) ||
                                     record.m_strAddress != L"127.0.0.1" || record.m_nFound != 0))
        fail();
    switch (kind) {
    case XPORT_REPLY_NONE:
        if (!record.m_strAddress.IsEmpty() || !record.m_strSerial.IsEmpty() || !record.m_strDevice.IsEmpty() ||
            !record.m_strMac.IsEmpty())
            fail();
        break;
    case XPORT_REPLY_ADDRESS: {
        static constexpr BYTE signature[4] = {0x00, 0x00, 0x00, 0xF7};
        if (size < static_cast<std::size_t>(kXPortAddressReplyMin) || std::memcmp(data, signature, 4) != 0 ||
            data[8] != 'X')
            fail();
        CString mac;
        const std::uint8_t* m = data + kXPortMacAt;
        mac.Format(L"%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
        if (record.m_strMac != mac || !record.m_strSerial.IsEmpty() || !record.m_strDevice.IsEmpty()) fail();
        break;
    }
    case XPORT_REPLY_DESCRIPTION: {
        static constexpr BYTE signature[4] = {0x00, 0x00, 0x00, 0xD2};
        if (size < static_cast<std::size_t>(kXPortDescriptionReplyMin) || std::memcmp(data, signature, 4) != 0 ||
            data[kXPortDeviceTextAt] == 0)
            fail();
        if (!boundedText(record.m_strSerial) || !boundedText(record.m_strDevice) || !record.m_strMac.IsEmpty()) fail();
        if (record.m_strType != record.GetDeviceName() || record.m_strName != record.GetDeviceName()) fail();
        break;
    }
    default: fail();
    }
    return 0;
}
