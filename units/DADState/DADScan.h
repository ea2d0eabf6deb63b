// A scan of a diode-array detector taken on request, and the decoder of the
// scan reply both detectors send ("SAr" absorbance, "SIr" intensity).
//
// Reply layout, by offset: the echo (3) | "X" hhh first nm | "Y" hhh last nm
// | "Z" h digits per sample | ":" | one sample per nm from first to last, Z
// hexadecimal digits each | ":" | 6-digit checksum, the sum of the sample
// characters mod 2^24. What follows the checksum (some detectors add their
// state and error bytes) is not read, so a reply is whole once it holds
// samples x Z + 21 characters before its line feed.
// Absorbance sample w: bits 0-20 x 0.01, negative when bit 21 is set, range
// flag bits 22-23. Intensity sample: bits 0-14 x 0.01 (percent), flag bit 15.
//
// Pure: bytes and a length in, a record out. No byte past `length` is read;
// a reply that fails any check leaves the record as it was. The window
// thread (scans), tests and fuzz targets call it.
#pragma once

#include <vector>

#include "kvo/win/types.h"

enum DADScanKind : int { DAD_SCAN_ABSORBANCE = 0, DAD_SCAN_INTENSITY = 1 };

// Range flags of a scan sample.
enum DADScanFlag : int { DAD_SCAN_FLAG_NONE = 0, DAD_SCAN_FLAG_OVER = 1, DAD_SCAN_FLAG_UNDER = 2,
                         DAD_SCAN_FLAG_BACKGROUND = 3 };

struct CScanData {
    int m_nKind = DAD_SCAN_ABSORBANCE;  // 0 absorbance, any other intensity
    std::vector<double> m_Wavelength;   // nm
    std::vector<double> m_Value;        // mAU (absorbance) or percent (intensity)
    std::vector<int> m_Flag;            // DADScanFlag
};

// Characters a reply of `samples` samples of `width` digits needs before its
// line feed.
constexpr int DADScanReplyLength(int samples, int width) { return samples * width + 21; }

// Decodes a scan reply of `kind` (echo "SAr" for DAD_SCAN_ABSORBANCE, "SIr"
// for any other kind). False, `scan` unchanged, when the echo, a tag, a field,
// the order of first and last, the length or the checksum does not hold.
bool ParseDADScanReply(const BYTE* reply, int length, int kind, CScanData* scan);
