// Socket helpers of the LAN discovery. Sockets must already be started in
// the process (the station starts them at launch); nothing here calls
// WSAStartup.
#pragma once

#include <winsock2.h>
#include "kvo/win/cstring.h"

// The instrument's discovery ports: requests go from the first to the second.
#define DEVSEARCH_LOCAL_PORT 51454
#define DEVSEARCH_REMOTE_PORT 51455
// The port an instrument answers on when its data port is taken.
#define DEVSEARCH_SECOND_PORT 10011

// 0 when connected within `timeoutMs`, else -1 with the socket error set
// (10060 when the time ran out without any other error). A refused or
// failed connection ends the wait at once with its own error.
int ConnectWithTimeout(SOCKET s, const sockaddr* address, int addressLength, DWORD timeoutMs);
// Whether a TCP connection to the dotted address and port is made within
// the time-out; false for a null or empty address or a socket that cannot
// be made. The connection is closed again at once.
bool ProbeTcpPort(LPCTSTR address, int port, DWORD timeoutMs);
// The index-th IPv4 address of the local host, dotted; empty when the
// lookup fails or the host has fewer addresses.
CString GetLocalIpAddress(int index);
// Reuse-address on, then bound to the dotted address (or any address) and
// port; false for an invalid socket, a null text or a failure.
bool BindSocketToAddress(SOCKET s, LPCTSTR address, int port);
bool BindSocketToPort(SOCKET s, int port);
bool SetSocketBroadcast(SOCKET s, bool on);
// Sends to `target` (dotted; null: 255.255.255.255) on the port; true when
// at least one byte went out.
bool SendBroadcast(SOCKET s, const BYTE* data, int length, int port, LPCTSTR target = nullptr);
// The system's result: 0 on success.
int SetSocketNonBlocking(SOCKET s, bool on);
