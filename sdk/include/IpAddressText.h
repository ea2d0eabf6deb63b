// The LAN address of an instrument as the setup dialogs show and read it:
// free functions, no state, any thread.
#pragma once

#include <afx.h>

// "a.b.c.d" of an address whose most significant byte is the first octet.
CString IpAddressText(DWORD address);
// Reads "a.b.c.d" or "a.b.c.d:port" (the port is ignored). False, with the
// address unchanged, for anything else, an octet outside 0..255 included.
bool ParseIpAddress(DWORD& address, const CString& text);
