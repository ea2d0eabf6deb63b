// Winsock 2 over POSIX sockets.
//
// The records below have the Windows layouts (in_addr with its S_un union,
// timeval with 32-bit fields, fd_set as a counted array of SOCKETs, the
// Windows hostent and WSADATA). They cannot live beside the C library's
// socket headers, so no translation unit that includes this header may
// include <sys/socket.h>, <netinet/in.h>, <arpa/inet.h> or <netdb.h>; the
// library translates to POSIX in a separate unit.
//
// The C library's <sys/select.h>, <sys/time.h> and <unistd.h> come in with
// almost any standard header (fd_set, timeval, select, gethostname, u_long).
// They are included first so their include guards hold, and the Windows
// names are then mapped onto our own types and functions by macros.
//
// The functions have C++ linkage on purpose: with C linkage, connect, send
// or select exported from a shared library would replace the C library's
// for the whole process.
#pragma once

#include <sys/types.h>
#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

#include "kvo/net/wsa_errors.h"
#include "kvo/win/types.h"

#undef FD_SETSIZE
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#undef FD_ZERO
#define fd_set kvo_ws_fd_set
#define timeval kvo_ws_timeval
#define select kvo_ws_select
#define gethostname kvo_ws_gethostname
#define u_long kvo_ws_u_long

#define WSAAPI
#define WINSOCK_API_LINKAGE KVO_API

typedef unsigned char u_char;
typedef unsigned short u_short;
typedef unsigned int u_int;
typedef ULONG u_long;  // 32-bit, as on Windows (the C library's is 64-bit)

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)

// ---- select -----------------------------------------------------------------
#define FD_SETSIZE 64
typedef struct fd_set {
    u_int fd_count;
    SOCKET fd_array[FD_SETSIZE];
} fd_set;

struct timeval {
    LONG tv_sec;
    LONG tv_usec;
};
typedef struct timeval TIMEVAL;
typedef struct timeval* PTIMEVAL;
typedef struct timeval* LPTIMEVAL;

KVO_API int __WSAFDIsSet(SOCKET s, fd_set* set);

inline void kvo_ws_fd_add(SOCKET s, fd_set* set) {
    u_int i = 0;
    while (i < set->fd_count && set->fd_array[i] != s) ++i;
    if (i == set->fd_count && set->fd_count < FD_SETSIZE) set->fd_array[set->fd_count++] = s;
}
inline void kvo_ws_fd_remove(SOCKET s, fd_set* set) {
    for (u_int i = 0; i < set->fd_count; ++i) {
        if (set->fd_array[i] == s) {
            for (u_int j = i; j + 1 < set->fd_count; ++j) set->fd_array[j] = set->fd_array[j + 1];
            --set->fd_count;
            return;
        }
    }
}
#define FD_SET(fd, set) kvo_ws_fd_add((SOCKET)(fd), (fd_set*)(set))
#define FD_CLR(fd, set) kvo_ws_fd_remove((SOCKET)(fd), (fd_set*)(set))
#define FD_ISSET(fd, set) __WSAFDIsSet((SOCKET)(fd), (fd_set*)(set))
#define FD_ZERO(set) (((fd_set*)(set))->fd_count = 0)

// ---- addresses ----------------------------------------------------------------
#define AF_UNSPEC 0
#define AF_INET 2
#define AF_INET6 23
#define PF_UNSPEC AF_UNSPEC
#define PF_INET AF_INET
#define PF_INET6 AF_INET6

#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define SOCK_RAW 3

#define IPPROTO_IP 0
#define IPPROTO_ICMP 1
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17

#define INADDR_ANY ((ULONG)0x00000000)
#define INADDR_LOOPBACK ((ULONG)0x7f000001)
#define INADDR_BROADCAST ((ULONG)0xffffffff)
#define INADDR_NONE 0xffffffff

struct in_addr {
    union {
        struct {
            u_char s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        struct {
            u_short s_w1, s_w2;
        } S_un_w;
        ULONG S_addr;
    } S_un;
};
#define s_addr S_un.S_addr
#define s_host S_un.S_un_b.s_b2
#define s_net S_un.S_un_b.s_b1
#define s_imp S_un.S_un_w.s_w2
#define s_impno S_un.S_un_b.s_b4
#define s_lh S_un.S_un_b.s_b3
typedef struct in_addr IN_ADDR;
typedef struct in_addr* PIN_ADDR;
typedef struct in_addr* LPIN_ADDR;

struct sockaddr {
    u_short sa_family;
    CHAR sa_data[14];
};
typedef struct sockaddr SOCKADDR;
typedef struct sockaddr* PSOCKADDR;
typedef struct sockaddr* LPSOCKADDR;

struct sockaddr_in {
    short sin_family;
    u_short sin_port;
    struct in_addr sin_addr;
    CHAR sin_zero[8];
};
typedef struct sockaddr_in SOCKADDR_IN;
typedef struct sockaddr_in* PSOCKADDR_IN;
typedef struct sockaddr_in* LPSOCKADDR_IN;

struct sockaddr_storage {
    short ss_family;
    CHAR ss_pad1[6];
    __int64 ss_align;
    CHAR ss_pad2[112];
};
typedef struct sockaddr_storage SOCKADDR_STORAGE;

struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};
#define h_addr h_addr_list[0]
typedef struct hostent HOSTENT;
typedef struct hostent* PHOSTENT;
typedef struct hostent* LPHOSTENT;

struct linger {
    u_short l_onoff;
    u_short l_linger;
};
typedef struct linger LINGER;

// ---- start-up ---------------------------------------------------------------
#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
// The 64-bit Windows field order (the counts before the strings).
typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
} WSADATA;
typedef WSADATA* LPWSADATA;

// ---- options, flags, control codes ----------------------------------------
#define SOL_SOCKET 0xffff
#define SO_DEBUG 0x0001
#define SO_ACCEPTCONN 0x0002
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_DONTROUTE 0x0010
#define SO_BROADCAST 0x0020
#define SO_USELOOPBACK 0x0040
#define SO_LINGER 0x0080
#define SO_OOBINLINE 0x0100
#define SO_DONTLINGER ((int)(~SO_LINGER))
#define SO_EXCLUSIVEADDRUSE ((int)(~SO_REUSEADDR))
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_SNDLOWAT 0x1003
#define SO_RCVLOWAT 0x1004
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
#define TCP_NODELAY 0x0001

#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define MSG_DONTROUTE 0x4
#define MSG_WAITALL 0x8

#define SD_RECEIVE 0x00
#define SD_SEND 0x01
#define SD_BOTH 0x02

#define SOMAXCONN 0x7fffffff

#define FIONREAD ((LONG)0x4004667Fu)
#define FIONBIO ((LONG)0x8004667Eu)
#define SIOCATMARK ((LONG)0x40047307u)

// ---- functions ----------------------------------------------------------------
KVO_API int WSAStartup(WORD versionRequested, LPWSADATA data);
KVO_API int WSACleanup();
KVO_API int WSAGetLastError();
KVO_API void WSASetLastError(int error);

KVO_API SOCKET socket(int af, int type, int protocol);
KVO_API int closesocket(SOCKET s);
KVO_API int bind(SOCKET s, const struct sockaddr* name, int namelen);
KVO_API int listen(SOCKET s, int backlog);
KVO_API SOCKET accept(SOCKET s, struct sockaddr* addr, int* addrlen);
KVO_API int connect(SOCKET s, const struct sockaddr* name, int namelen);
KVO_API int send(SOCKET s, const char* buf, int len, int flags);
KVO_API int recv(SOCKET s, char* buf, int len, int flags);
KVO_API int sendto(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen);
KVO_API int recvfrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen);
KVO_API int shutdown(SOCKET s, int how);
// The first argument is ignored, as on Windows. A null time-out blocks; a
// zero one polls. A connecting socket is writable only once connected; a
// failed connect is reported in the exception set, never as writable.
KVO_API int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const struct timeval* timeout);
KVO_API int ioctlsocket(SOCKET s, LONG cmd, u_long* argp);
KVO_API int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
KVO_API int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
KVO_API int getsockname(SOCKET s, struct sockaddr* name, int* namelen);
KVO_API int getpeername(SOCKET s, struct sockaddr* name, int* namelen);

KVO_API int gethostname(char* name, int namelen);
// The result lives in a per-thread buffer, valid until the thread's next call.
KVO_API struct hostent* gethostbyname(const char* name);
KVO_API ULONG inet_addr(const char* cp);
// The text lives in a per-thread buffer, valid until the thread's next call.
KVO_API char* inet_ntoa(struct in_addr in);

inline u_short htons(u_short v) { return __builtin_bswap16(v); }
inline u_short ntohs(u_short v) { return __builtin_bswap16(v); }
inline u_long htonl(u_long v) { return __builtin_bswap32(v); }
inline u_long ntohl(u_long v) { return __builtin_bswap32(v); }

static_assert(sizeof(u_long) == 4 && sizeof(struct in_addr) == 4);
static_assert(sizeof(struct sockaddr) == 16 && sizeof(struct sockaddr_in) == 16);
static_assert(sizeof(struct timeval) == 8 && sizeof(struct linger) == 4);
static_assert(sizeof(fd_set) == 8 + FD_SETSIZE * sizeof(SOCKET));
static_assert(sizeof(struct sockaddr_storage) == 128);
