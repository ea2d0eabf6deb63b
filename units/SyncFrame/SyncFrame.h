// The sync-word frame: the binary wire of the Ulvo detector and of the
// instruments that took its frame layer over (the Pemra collector among
// them). Constants shared by the frame layer (CSyncFramePipeProtocol) and the
// per-command format (CSyncFrameFormat); no state, no threads.
//
//   request  67 1E | length | sequence | code | payload | CRC
//   reply    B3 8F | length | sequence | code | payload | CRC
//
// Every word is big-endian. The CRC is CRC-32/MPEG-2 over the length field to
// the end of the payload (the sync bytes are not covered). A reply repeats
// the request's sequence number and code, or carries a code with the top bit
// set: the instrument's refusal, whose payload means nothing.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

constexpr BYTE SYNC_REQUEST_0 = 0x67;
constexpr BYTE SYNC_REQUEST_1 = 0x1E;
constexpr WORD SYNC_REQUEST_WORD = 0x671E;
constexpr BYTE SYNC_REPLY_0 = 0xB3;
constexpr BYTE SYNC_REPLY_1 = 0x8F;
constexpr int SYNC_HEADER_SIZE = 8;
constexpr int SYNC_CRC_SIZE = 4;
constexpr int SYNC_MIN_FRAME = SYNC_HEADER_SIZE + SYNC_CRC_SIZE;
// The longest payload a reply may announce; anything longer is a damaged
// length field, not a frame to wait for.
constexpr int SYNC_MAX_PAYLOAD = 8192;
constexpr WORD SYNC_ERROR_REPLY = 0x8000;

// Header offsets.
constexpr int SYNC_OFS_LENGTH = 2;
constexpr int SYNC_OFS_SEQUENCE = 4;
constexpr int SYNC_OFS_CODE = 6;

inline WORD SyncWordAt(const BYTE* p) { return static_cast<WORD>((p[0] << 8) | p[1]); }

inline DWORD SyncDWordAt(const BYTE* p) {
    return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | DWORD(p[3]);
}

inline void SyncPutWord(BYTE* p, WORD value) {
    p[0] = static_cast<BYTE>(value >> 8);
    p[1] = static_cast<BYTE>(value);
}

inline void SyncPutDWord(BYTE* p, DWORD value) {
    p[0] = static_cast<BYTE>(value >> 24);
    p[1] = static_cast<BYTE>(value >> 16);
    p[2] = static_cast<BYTE>(value >> 8);
    p[3] = static_cast<BYTE>(value);
}

// A text field of single-byte characters in the ANSI code page: up to its
// first zero byte, the whole field without one.
inline CString SyncTextAt(const BYTE* field, int width) {
    int length = 0;
    while (length < width && field[length]) ++length;
    return CString(reinterpret_cast<const char*>(field), length);
}

// The other way: `text` in the ANSI code page for a field of `width` bytes,
// cut to the field or zero-padded (the U-spec text's 20 bytes).
inline std::vector<BYTE> SyncTextField(LPCTSTR text, int width) {
    const int size = std::max(width, 0);
    std::vector<BYTE> field(static_cast<size_t>(size), 0);
    const CStringA narrow(text ? text : L"");
    const int count = std::min(narrow.GetLength(), size);
    if (count > 0) std::memcpy(field.data(), narrow.GetString(), static_cast<size_t>(count));
    return field;
}
