// Winsock 2 TCP/IP extras: text conversion of addresses and getaddrinfo.
// Same rules as winsock2.h: no C library socket header beside this one.
#pragma once

#include "winsock2.h"

#define socklen_t kvo_ws_socklen_t
typedef int socklen_t;

struct in6_addr {
    union {
        u_char Byte[16];
        u_short Word[8];
    } u;
};
#define s6_addr u.Byte
typedef struct in6_addr IN6_ADDR;

struct sockaddr_in6 {
    short sin6_family;
    u_short sin6_port;
    u_long sin6_flowinfo;
    struct in6_addr sin6_addr;
    u_long sin6_scope_id;
};
typedef struct sockaddr_in6 SOCKADDR_IN6;

#define INET_ADDRSTRLEN 22
#define INET6_ADDRSTRLEN 65

// The Windows field order: ai_canonname comes before ai_addr.
struct addrinfo {
    int ai_flags;
    int ai_family;
    int ai_socktype;
    int ai_protocol;
    size_t ai_addrlen;
    char* ai_canonname;
    struct sockaddr* ai_addr;
    struct addrinfo* ai_next;
};
typedef struct addrinfo ADDRINFOA;
typedef struct addrinfo* PADDRINFOA;

#define AI_PASSIVE 0x00000001
#define AI_CANONNAME 0x00000002
#define AI_NUMERICHOST 0x00000004

#define EAI_AGAIN WSATRY_AGAIN
#define EAI_BADFLAGS WSAEINVAL
#define EAI_FAIL WSANO_RECOVERY
#define EAI_FAMILY WSAEAFNOSUPPORT
#define EAI_MEMORY WSA_NOT_ENOUGH_MEMORY
#define EAI_NONAME WSAHOST_NOT_FOUND
#define EAI_NODATA EAI_NONAME
#define EAI_SERVICE WSATYPE_NOT_FOUND
#define EAI_SOCKTYPE WSAESOCKTNOSUPPORT

// IPv4 results only. Host names other than the local ones, "localhost" and
// numeric addresses are resolved by the system unless the process is held
// to loopback (KVO_NET_LOOPBACK_ONLY), where they answer EAI_NONAME.
KVO_API int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res);
KVO_API void freeaddrinfo(struct addrinfo* ai);
KVO_API int inet_pton(int family, const char* src, void* dst);
KVO_API const char* inet_ntop(int family, const void* src, char* dst, size_t size);

static_assert(sizeof(struct sockaddr_in6) == 28 && sizeof(struct in6_addr) == 16);
