// The Windows communications API (serial ports).
//
// CreateFile(L"COMn") or (L"\\\\.\\COMn") opens port n as the setting
// KVO_COM<n> says: a device path (/dev/ttyUSB0, a pseudo-terminal) or
// "pair:<name>", the host end of an in-process kvo::serial::SerialPair.
// Ports are opened exclusively. No hardware flow control: CTS, DSR, RING
// and RLSD are inputs read on demand; DTR and RTS are set by
// EscapeCommFunction. Pseudo-terminals carry no modem lines; they read as
// all off and setting them is accepted and has no effect.
// Reads follow COMMTIMEOUTS as ReadFile on a port does; an overlapped
// request on a port is carried out at once and completes before the call
// returns.
#pragma once

#include "kvo/win/kernel.h"
#include "kvo/win/types.h"

#ifndef MAXDWORD
#define MAXDWORD 0xffffffffu
#endif

// Bit fields keep the Windows order within their DWORD; the record is the
// Windows 28 bytes.
struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};
using LPDCB = DCB*;
static_assert(sizeof(DCB) == 28);

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};
using LPCOMMTIMEOUTS = COMMTIMEOUTS*;

struct COMSTAT {
    DWORD fCtsHold : 1;
    DWORD fDsrHold : 1;
    DWORD fRlsdHold : 1;
    DWORD fXoffHold : 1;
    DWORD fXoffSent : 1;
    DWORD fEof : 1;
    DWORD fTxim : 1;
    DWORD fReserved : 25;
    DWORD cbInQue;
    DWORD cbOutQue;
};
using LPCOMSTAT = COMSTAT*;
static_assert(sizeof(COMSTAT) == 12);

#define CBR_110 110
#define CBR_300 300
#define CBR_600 600
#define CBR_1200 1200
#define CBR_2400 2400
#define CBR_4800 4800
#define CBR_9600 9600
#define CBR_14400 14400
#define CBR_19200 19200
#define CBR_38400 38400
#define CBR_56000 56000
#define CBR_57600 57600
#define CBR_115200 115200
#define CBR_128000 128000
#define CBR_256000 256000

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4

#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

#define DTR_CONTROL_DISABLE 0x00
#define DTR_CONTROL_ENABLE 0x01
#define DTR_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_DISABLE 0x00
#define RTS_CONTROL_ENABLE 0x01
#define RTS_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_TOGGLE 0x03

#define PURGE_TXABORT 0x0001
#define PURGE_RXABORT 0x0002
#define PURGE_TXCLEAR 0x0004
#define PURGE_RXCLEAR 0x0008

#define SETXOFF 1
#define SETXON 2
#define SETRTS 3
#define CLRRTS 4
#define SETDTR 5
#define CLRDTR 6
#define RESETDEV 7
#define SETBREAK 8
#define CLRBREAK 9

#define MS_CTS_ON 0x0010u
#define MS_DSR_ON 0x0020u
#define MS_RING_ON 0x0040u
#define MS_RLSD_ON 0x0080u

#define EV_RXCHAR 0x0001u
#define EV_RXFLAG 0x0002u
#define EV_TXEMPTY 0x0004u
#define EV_CTS 0x0008u
#define EV_DSR 0x0010u
#define EV_RLSD 0x0020u
#define EV_BREAK 0x0040u
#define EV_ERR 0x0080u
#define EV_RING 0x0100u

#define CE_RXOVER 0x0001u
#define CE_OVERRUN 0x0002u
#define CE_RXPARITY 0x0004u
#define CE_FRAME 0x0008u
#define CE_BREAK 0x0010u

extern "C" {

KVO_API BOOL GetCommState(HANDLE h, LPDCB dcb);
KVO_API BOOL SetCommState(HANDLE h, LPDCB dcb);
KVO_API BOOL GetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts);
KVO_API BOOL SetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts);
KVO_API BOOL SetupComm(HANDLE h, DWORD inQueue, DWORD outQueue);
KVO_API BOOL PurgeComm(HANDLE h, DWORD flags);
KVO_API BOOL ClearCommError(HANDLE h, LPDWORD errors, LPCOMSTAT stat);
KVO_API BOOL EscapeCommFunction(HANDLE h, DWORD function);
KVO_API BOOL SetCommBreak(HANDLE h);
KVO_API BOOL ClearCommBreak(HANDLE h);
KVO_API BOOL GetCommModemStatus(HANDLE h, LPDWORD status);
KVO_API BOOL SetCommMask(HANDLE h, DWORD mask);
KVO_API BOOL GetCommMask(HANDLE h, LPDWORD mask);
// Waits (synchronously, also when given an OVERLAPPED) until one of the
// masked events happens; SetCommMask from another thread ends the wait
// with a zero event mask, as on Windows.
KVO_API BOOL WaitCommEvent(HANDLE h, LPDWORD events, LPOVERLAPPED ov);

}  // extern "C"
