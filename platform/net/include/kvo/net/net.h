// Platform extensions of the Winsock stand-in, for the station and tests.
//
// Settings read by the socket layer (kvo::win::setting):
//   KVO_LOCAL_IPV4        comma-separated IPv4 addresses that gethostbyname
//                         answers for the local host in place of the up,
//                         non-loopback interfaces.
//   KVO_NET_LOOPBACK_ONLY connect and sendto to an address outside
//                         127.0.0.0/8 (broadcast included) fail with
//                         WSAENETUNREACH, bind to one (the wildcard
//                         included) with WSAEADDRNOTAVAIL; host names are
//                         not resolved.
//   KVO_BROADCAST_IPV4    a loopback address that datagrams sent to
//                         255.255.255.255 go to instead (so a module's LAN
//                         discovery reaches simulators on that address).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kvo/win/types.h"

namespace kvo::net {

// The local IPv4 addresses gethostbyname("") answers, in network byte order.
KVO_API std::vector<std::uint32_t> localIPv4Addresses();
// Parses dotted IPv4 text (the inet_addr forms); nullopt when malformed.
// The result is in network byte order.
KVO_API std::optional<std::uint32_t> parseIPv4(const std::string& text);
// Sockets open now (the station and tests check that cycles leave none).
KVO_API std::size_t openSocketCount();
// WSAStartup calls not yet matched by WSACleanup.
KVO_API int startupCount();
// Waits until one of `count` sockets (at most 8) has something for a receive
// (bytes, the peer's close or an error) or `timeoutMs` passes (negative: no
// limit). Sets ready[i] for each such socket and answers how many; 0 after
// the time-out; SOCKET_ERROR (the last error set) for a socket that is not
// one. select() answers the same, at a cost per call (fd sets, a snapshot of
// every socket's record) that a reader waking for every frame should not pay.
KVO_API int waitReadable(const UINT_PTR* sockets, bool* ready, int count, long timeoutMs);

}  // namespace kvo::net
