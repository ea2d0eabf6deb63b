// The identification record (command 0x0000) that every instrument on the
// sync-word wire answers alike: device name, model and serial number texts,
// the firmware number and its date, and the OEM rule that renames an
// edition built for a partner. Only the name prefix that tells one
// instrument family from another, and the partner's names, differ, so they
// are the caller's. Pure; any thread.
#pragma once

#include <cstring>
#include <cwchar>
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

// An OEM partner of an instrument family: its vendor name as the station
// reports it, the letters its editions' model codes begin with, and the
// designation its editions go by.
struct SYNC_OEM_PARTNER {
    LPCTSTR Vendor;
    LPCTSTR ModelPrefix;
    LPCTSTR ModelName;
};

// Whether the station's vendor text names the partner (any letter case).
inline bool SyncIsOemVendor(const SYNC_OEM_PARTNER& partner, const CString& vendor) {
    return vendor.CompareNoCase(partner.Vendor) == 0;
}

// The partner's designation in place of the device name, when the station's
// vendor text names the partner and the model code begins with its prefix;
// false, `devName` untouched, otherwise.
inline bool SyncApplyOemModelRule(const SYNC_OEM_PARTNER& partner, const CString& vendor, const CString& model,
                                  CString& devName) {
    if (!SyncIsOemVendor(partner, vendor)) return false;
    if (model.Left(static_cast<int>(std::wcslen(partner.ModelPrefix))) != partner.ModelPrefix) return false;
    devName = partner.ModelName;
    return true;
}
