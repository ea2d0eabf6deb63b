// The identification record (command 0x0000) that every instrument on the
// sync-word wire answers alike: device name, model and serial number texts,
// the firmware number and its date. Only the name prefix that tells one
// instrument family from another differs, so it is the caller's. Pure; any
// thread.
#pragma once

#include <cstring>
#include <optional>

#include "SyncFrame.h"

// Bytes of the record that are read.
constexpr int SYNC_IDENT_SIZE = 50;

// The identity texts of an identification reply.
struct SYNC_IDENTITY {
    CString DevName;
    CString Model;
    CString Serial;
    CString Firmware;      // "%d.%02d": 123 -> "1.23"
    CString FirmwareDate;  // "%d/%d/%d": year word, then two bytes
};

// The texts of `reply` (SYNC_IDENT_SIZE bytes); nothing when the device name
// does not begin with `prefix` (compared byte by byte).
inline std::optional<SYNC_IDENTITY> SyncDecodeIdentity(const BYTE* reply, const char* prefix) {
    constexpr int kNameAt = 0, kNameWidth = 16, kModelAt = 16, kModelWidth = 4, kSerialAt = 20, kSerialWidth = 16;
    constexpr int kFirmwareAt = 36, kDateYearAt = 38, kDateMonthAt = 40, kDateDayAt = 41;
    if (!reply || !prefix || std::memcmp(reply + kNameAt, prefix, std::strlen(prefix)) != 0) return std::nullopt;
    SYNC_IDENTITY id;
    id.DevName = SyncTextAt(reply + kNameAt, kNameWidth);
    id.Model = SyncTextAt(reply + kModelAt, kModelWidth);
    id.Serial = SyncTextAt(reply + kSerialAt, kSerialWidth);
    const WORD firmware = SyncWordAt(reply + kFirmwareAt);
    id.Firmware.Format(L"%d.%02d", firmware / 100, firmware % 100);
    id.FirmwareDate.Format(L"%d/%d/%d", SyncWordAt(reply + kDateYearAt), reply[kDateMonthAt], reply[kDateDayAt]);
    return id;
}
