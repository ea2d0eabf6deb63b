// The two replies of an XPort serial-to-Ethernet module to the LAN search,
// read from one received datagram: no sockets, no state. Called by the
// search on its caller's thread (and by the fuzz target). Any host on the
// LAN can send to the search's port, so every byte read lies inside the
// datagram and every text is cut at its field.
#pragma once

#include "DevSearch.h"
#include "kvo/win/types.h"

// What one datagram turned out to be.
enum XPortReplyKind : int {
    XPORT_REPLY_NONE = 0,         // neither reply: ignored
    XPORT_REPLY_ADDRESS = 1,      // answer to the address query: sender and MAC address
    XPORT_REPLY_DESCRIPTION = 2,  // answer to the description query: serial number and device text
};

// The queries, four bytes each, sent to the module's configuration port.
inline constexpr BYTE kXPortAddressQuery[4] = {0x00, 0x01, 0x00, 0xF6};
inline constexpr BYTE kXPortDescriptionQuery[4] = {0x00, 0x01, 0x00, 0xE2};

// Reply layouts.
inline constexpr int kXPortAddressReplyMin = 30;
inline constexpr int kXPortDescriptionReplyMin = 130;
inline constexpr int kXPortMacAt = 24;
inline constexpr int kXPortSerialAt = 31;
inline constexpr int kXPortDeviceTextAt = 97;
// A text field's room: a text that ends inside it ends at its zero byte,
// one that fills it is cut to kXPortTextMax characters.
inline constexpr int kXPortTextRoom = 33;
inline constexpr int kXPortTextMax = 32;
// The receive buffer: a longer datagram is not a reply.
inline constexpr int kXPortReplyBufferSize = 512;

// Reads `received` bytes from `sender` (dotted). An address reply fills the
// record's address and MAC address; a description reply its address, serial
// number and device text (SetDeviceText). Every other field is cleared, both
// words are 0 and the caller decides what they become. XPORT_REPLY_NONE
// (record cleared) for anything else: shorter than its reply, a wrong
// signature, a description without a device text, more than 512 bytes.
XPortReplyKind ReadXPortReply(const BYTE* data, int received, LPCTSTR sender, CDevSearch& record);
