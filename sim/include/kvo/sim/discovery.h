// The LAN discovery responders, each on a loopback UDP address of its own.
//
// DiscoveryResponder answers the family's discovery, for any model: a
// request (frame CD F1, command 0x0900, no payload, intact CRC; the frame
// layout of kvo/sim/tavra_frame.h) from any sender gets one reply datagram
// (frame E1 98, command 0x0900) carrying the payload its model gave.
//
// XPortResponder answers as the XPort serial-to-Ethernet module inside an
// instrument: the address query (00 01 00 F6) with the address reply and
// its MAC address, the description query (00 01 00 E2) with the description
// reply, its serial number and device text ("Vaku;" and the name for the
// maker's instruments); on request it sends malformed replies instead, or
// besides.
//
// Anything else is ignored. Hosts reach a responder by sending their
// broadcast to its address (KVO_BROADCAST_IPV4 or the search's broadcast
// destination in tests and demos).
//
// A responder is owned by its model (or a test); it answers on a thread of
// its own, and its setters and answered() are safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kvo/sim/detail/fd_util.h"
#include "kvo/sim/model.h"

namespace kvo::sim {

// What an instrument tells about itself in its 192-byte reply payload.
// Texts longer than their fields are cut; a text that fills its field goes
// without a terminating zero (the host cuts the suffix at four characters).
struct DiscoveryReply {
  std::string tag;                    // the family tag, "DALVE5" or "DALVE7" (15 characters)
  std::array<std::uint8_t, 6> mac{};  // at offset 72
  std::string model;                  // 15, at 96: where the host's model filter looks
  std::string suffix;                 // 4, at 112: the model code
  std::string name;                   // 15, at 116
  std::string serial;                 // 59, at 132
};

Bytes discoveryPayload(const DiscoveryReply& reply);

// One loopback UDP socket answered on a thread of its own: every datagram
// received goes to `answer` (on that thread), and what it returns goes back
// to the sender, datagram by datagram, in order.
class UdpResponder {
 public:
  using Answer = std::function<std::vector<Bytes>(ByteView request)>;

  // Binds `address` (127.0.0.0/8 only) and `port` (0: an ephemeral port).
  // Throws std::invalid_argument or std::system_error.
  UdpResponder(const std::string& address, std::uint16_t port, Answer answer);
  ~UdpResponder();
  UdpResponder(const UdpResponder&) = delete;
  UdpResponder& operator=(const UdpResponder&) = delete;

  const std::string& address() const { return address_; }
  std::uint16_t port() const { return port_; }
  // Requests that got at least one datagram back.
  std::uint64_t answered() const;

 private:
  void run();

  std::string address_;
  std::uint16_t port_ = 0;
  Answer answer_;
  detail::Fd socket_;
  detail::WakeFd wake_;
  mutable std::mutex mutex_;
  std::uint64_t answered_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

// What a discovery responder sends in place of its true reply.
enum class DiscoveryReplyFault {
  None,          // the reply
  Noise,         // before the reply: a 3-byte fragment, the length field 191 (resealed), a bad CRC,
                 // the tag "DALVX", the reply without its CRC; a host lists the instrument once
  Unterminated,  // the reply with the last text (at 132 of the payload) running to the CRC without a zero
};
// The fault by its option name ("none", "noise", "unterminated"); nullopt for an unknown name.
std::optional<DiscoveryReplyFault> discoveryReplyFaultFromName(std::string_view name);

class DiscoveryResponder {
 public:
  // Binds `address` (127.0.0.0/8 only) and `port` (0: an ephemeral port) and
  // answers with `payload`. Throws std::invalid_argument or
  // std::system_error.
  DiscoveryResponder(const std::string& address, std::uint16_t port, Bytes payload);
  ~DiscoveryResponder();
  DiscoveryResponder(const DiscoveryResponder&) = delete;
  DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

  const std::string& address() const { return udp_.address(); }
  std::uint16_t port() const { return udp_.port(); }
  void setPayload(Bytes payload);
  void setFault(DiscoveryReplyFault fault);
  std::uint64_t answered() const { return udp_.answered(); }

 private:
  std::vector<Bytes> answer(ByteView request);

  mutable std::mutex mutex_;
  Bytes payload_;
  DiscoveryReplyFault fault_ = DiscoveryReplyFault::None;
  UdpResponder udp_;  // last: its thread ends before the payload goes
};

// A model's discovery setting applied: no responder while `address` is
// empty; a new one when the address or the asked port (0: any) changed; the
// payload replaced in any case.
void applyDiscoverySetting(std::unique_ptr<DiscoveryResponder>& responder, const std::string& address,
                           std::uint16_t port, Bytes payload);

// What an XPort tells about its instrument.
struct XPortIdentity {
  std::array<std::uint8_t, 6> mac{0x00, 0x20, 0x4A, 0x10, 0x20, 0x30};
  std::string serial = "SIM00001";        // bytes 31-63 of the description
  std::string deviceText = "Vaku;Ulvo";   // bytes 97-129: "Vaku;" and the name
};

// The device text of one of the maker's instruments.
std::string xportDeviceText(const std::string& name);

// The replies as an XPort sends them: the address reply of 30 bytes (00 00
// 00 F7, "X" at 8, the MAC address at 24) and the description reply of 130
// (00 00 00 D2, the texts in fields of 33 bytes, zero-ended when shorter,
// cut to the field when longer).
Bytes xportAddressReply(const XPortIdentity& identity);
Bytes xportDescriptionReply(const XPortIdentity& identity);

// What the responder sends in place of the true replies.
enum class XPortReplyFault {
  None,              // the two replies
  Noise,             // before each reply: a fragment, a wrong signature, one byte short, 513 bytes
  ShortReplies,      // each reply one byte short of its minimum
  NoDeviceText,      // the description's device text empty (byte 97 zero)
  Oversized,         // each reply padded to 513 bytes, past the host's buffer
  AddressOnly,       // no description reply
  DescriptionOnly,   // no address reply
  TwoAddressReplies, // the address reply twice
};
// The fault by its option name ("none", "noise", "short", "no-device-text",
// "oversized", "address-only", "description-only", "two-address"); nullopt
// for an unknown name.
std::optional<XPortReplyFault> xportReplyFaultFromName(std::string_view name);

class XPortResponder {
 public:
  // The XPort's configuration port, where the queries go.
  static constexpr std::uint16_t kConfigPort = 30718;

  // Binds `address` (127.0.0.0/8 only) and `port` (0: an ephemeral port).
  // Throws std::invalid_argument or std::system_error.
  XPortResponder(const std::string& address, std::uint16_t port, XPortIdentity identity);

  const std::string& address() const { return udp_.address(); }
  std::uint16_t port() const { return udp_.port(); }
  void setIdentity(XPortIdentity identity);
  void setFault(XPortReplyFault fault);
  std::uint64_t answered() const { return udp_.answered(); }

 private:
  std::vector<Bytes> answer(ByteView request);

  mutable std::mutex mutex_;
  XPortIdentity identity_;
  XPortReplyFault fault_ = XPortReplyFault::None;
  UdpResponder udp_;  // last: its thread ends before the identity goes
};

// A model's XPort setting applied, as applyDiscoverySetting does: no
// responder while `address` is empty; a new one when the address or the
// asked port (0: any) changed; the identity replaced in any case.
void applyXPortSetting(std::unique_ptr<XPortResponder>& responder, const std::string& address, std::uint16_t port,
                       XPortIdentity identity);

}  // namespace kvo::sim
