// The Winsock stand-in must not meet the C library's socket headers in one
// translation unit: nothing here may bring them in.
#include <winsock2.h>

#include "DevSearchSocket.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace {

// Dotted text as the 8-bit form the socket calls take; nullopt-like empty
// result for a text that cannot be an address.
std::string Narrow(LPCTSTR text) {
    std::string out;
    for (const wchar_t* p = text; p && *p; ++p) {
        // One character outside ASCII voids the whole text; dropping just that character could
        // leave a different, valid address.
        if (*p > 0x7F) return std::string();
        out += static_cast<char>(*p);
    }
    return out;
}

bool MakeAddress(LPCTSTR text, int port, sockaddr_in& out) {
    const std::string dotted = Narrow(text);
    if (dotted.empty()) return false;
    const unsigned long addr = inet_addr(dotted.c_str());
    // inet_addr answers INADDR_NONE for bad text and for 255.255.255.255,
    // which is a valid target of a broadcast.
    if (addr == INADDR_NONE && dotted != "255.255.255.255") return false;
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<u_short>(port));
    out.sin_addr.s_addr = static_cast<u_long>(addr);
    return true;
}

}  // namespace

int SetSocketNonBlocking(SOCKET s, bool on) {
    u_long mode = on ? 1 : 0;
    return ioctlsocket(s, FIONBIO, &mode);
}

int ConnectWithTimeout(SOCKET s, const sockaddr* address, int addressLength, DWORD timeoutMs) {
    int error = 0;
    int result;
    // Should the switch to non-blocking mode fail, the connect blocks and the system's own limit
    // applies in place of timeoutMs.
    if (SetSocketNonBlocking(s, true) != 0) {
        result = connect(s, address, addressLength);
        if (result != 0) error = WSAGetLastError();
    } else {
        result = connect(s, address, addressLength);
        if (result != 0) error = WSAGetLastError();
        // Only a connect still in progress is waited for; success at once or another error goes
        // straight to the end.
        if (result != 0 && error == WSAEWOULDBLOCK) {
            const DWORD start = GetTickCount();
            for (;;) {
                // Unsigned difference: a wrap of the tick count does not end
                // the wait early.
                if (GetTickCount() - start >= timeoutMs) {
                    // error still holds WSAEWOULDBLOCK here; it is cleared below and then reported
                    // as WSAETIMEDOUT. With the 100 ms pauses a limit of 350 ms is noticed at
                    // about 400 ms.
                    result = -1;
                    break;
                }
                fd_set writable, failed;
                FD_ZERO(&writable);
                FD_ZERO(&failed);
                FD_SET(s, &writable);
                FD_SET(s, &failed);
                timeval zero{0, 0};
                const int ready = select(0, nullptr, &writable, &failed, &zero);
                if (ready == SOCKET_ERROR) {
                    result = -1;
                    error = WSAGetLastError();
                    break;
                }
                if (FD_ISSET(s, &writable)) {
                    result = 0;
                    error = 0;
                    break;
                }
                // A refused connection lands in the exception set: report it
                // now, with its own error, instead of waiting out the time.
                if (FD_ISSET(s, &failed)) {
                    int soError = 0;
                    int soLength = sizeof soError;
                    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &soLength);
                    result = -1;
                    // With no pending error to read, a refusal is reported, since an error of 0
                    // would come out as a time-out below.
                    error = soError ? soError : WSAECONNREFUSED;
                    break;
                }
                Sleep(100);
            }
            if (result == -1 && error == WSAEWOULDBLOCK) error = 0;
        }
        // Blocking mode comes back on success and failure alike, and before the error is set,
        // because this call may itself change the last error.
        SetSocketNonBlocking(s, false);
    }
    if (result == -1) WSASetLastError(error ? error : WSAETIMEDOUT);
    return result;
}

bool ProbeTcpPort(LPCTSTR address, int port, DWORD timeoutMs) {
    sockaddr_in target;
    // Checked before a socket exists, so this return has nothing to close.
    if (!MakeAddress(address, port, target)) return false;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    const bool connected =
        ConnectWithTimeout(s, reinterpret_cast<const sockaddr*>(&target), sizeof target, timeoutMs) == 0;
    closesocket(s);
    return connected;
}

CString GetLocalIpAddress(int index) {
    if (index < 0) return CString();
    // The empty name is the local host.
    const hostent* host = gethostbyname("");
    if (!host || host->h_addrtype != AF_INET || !host->h_addr_list) return CString();
    // The array ends with a null pointer. With two addresses, indexes 0 and 1 give text and 2 runs
    // off the end to the empty string, by which FindDevices ends its loop.
    for (int i = 0; host->h_addr_list[i]; ++i) {
        if (i == index) {
            in_addr addr;
            // The entry is raw bytes in network order behind a char pointer, so it is copied
            // rather than cast, which could read misaligned memory.
            std::memcpy(&addr, host->h_addr_list[i], sizeof addr);
            return CString(inet_ntoa(addr));
        }
    }
    return CString();
}

bool BindSocketToAddress(SOCKET s, LPCTSTR address, int port) {
    if (s == INVALID_SOCKET || !address) return false;
    sockaddr_in local;
    if (!MakeAddress(address, port, local)) return false;
    const BOOL on = TRUE;
    // Takes effect only when set before bind. Its result is not looked at: bind decides the
    // answer.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    return bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool BindSocketToPort(SOCKET s, int port) {
    if (s == INVALID_SOCKET) return false;
    const BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<u_short>(port));
    // Any local address: datagrams to this port are taken from every interface, unlike the bind to
    // one address above.
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    return bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool SetSocketBroadcast(SOCKET s, bool on) {
    // The option is read as a four-byte BOOL, so the one-byte bool is widened first.
    const BOOL value = on ? TRUE : FALSE;
    return setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

// Expects SetSocketBroadcast to have succeeded on this socket; without it the system refuses a
// send to 255.255.255.255.
bool SendBroadcast(SOCKET s, const BYTE* data, int length, int port, LPCTSTR target) {
    sockaddr_in to;
    if (!MakeAddress(target ? target : L"255.255.255.255", port, to)) return false;
    const int sent =
        sendto(s, reinterpret_cast<const char*>(data), length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent > 0;
}
