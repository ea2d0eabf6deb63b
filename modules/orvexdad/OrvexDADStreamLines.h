// The two spectrum texts of the OrvexDAD detector, decoded: the "SAs" line it
// streams by itself while its stream is on, and the reply to a scan request
// ("SAr" absorbance, "SIr" intensity).
//
// Pure functions: bytes and a length in, a record out, no device, lock or
// pipe. No byte past `length` is read and no value is written past the
// record's capacity, whatever counts and widths the instrument sends; a text
// that fails a check leaves the record exactly as it was. The receive thread
// (stream lines), a window's thread (scans), tests and the fuzz target call
// them.
//
// Hexadecimal fields take upper- and lower-case digits; leading blanks count
// toward a field's width. Any other character in a field means the text was
// damaged on the way (nothing but the samples is under the checksum): the
// text is refused rather than a value read from part of a field.
//
// Stream line, by offset: "SAs" | "X" hhh first nm | "S" h step nm | "N" hhh
// samples | "Z" h digits per sample | ":" | N*Z sample digits | ":" | 6-digit
// checksum (sum of the sample characters mod 2^24) | 2-digit state | 3 or 4
// error bytes of 2 digits, lowest first | line feed.
// Sample word w: value bits 0-12 in mAU, negative when bit 13 is set; range
// flag bits 14-15. Sample j lies at index j*S; the indexes between two
// samples lie on the straight line between them.
//
// Scan reply: "SAr"/"SIr" | "X" hhh first nm | "Y" hhh last nm | "Z" h | ":"
// | one point per nm, Z digits each | ":" | 6-digit checksum | (state and
// error bytes, not read).
#pragma once

#include <vector>

#include "DADScan.h"
#include "OrvexDADStreamScan.h"

// The shortest stream line (no samples, three error bytes, line feed).
constexpr int ORVEXDAD_STREAM_MIN_LENGTH = 32;

// Decodes a stream line into `scan` (raw values, flags, start, count, step,
// state and error word; smoothed and output values are the smoothing's).
// Answers the number of values, or -1 for a line that is no stream line or
// fails a check, among them a line whose values ((N-1)*S + 1) would not fit
// the scan's ORVEXDAD_SCAN_POINTS.
// The indexes between two samples get interpolated values but keep their
// earlier range flags.
int ParseStreamPacket(const BYTE* line, int length, CStreamScan* scan);

// Where a stream line's header ("SAs", then the X, S, N, Z tags and ":" in
// their places) begins in `line`: 0 for a line that starts with one, further
// on for a line with other bytes glued in front of it, -1 for none. A line
// with a header is a stream line even when the rest fails its checks; one
// without is no stream line, whatever its first letters.
int FindStreamHeader(const BYTE* line, int length);

// The output value of a scan at `wavelength` nm: 0.0 for an empty scan; the
// nearest index inside the scan otherwise, with 5000.0 for an over-range and
// -5000.0 for an under-range flag.
double GetChannelValue(const CStreamScan& scan, int wavelength);

// A scan the detector took on request (the diode-array scan of units/DADState).
enum OrvexDADScanKind : int { ORVEXDAD_SCAN_ABSORBANCE = DAD_SCAN_ABSORBANCE, ORVEXDAD_SCAN_INTENSITY = DAD_SCAN_INTENSITY };

// Decodes a scan reply of `kind` into `scan` (ParseDADScanReply: the state and
// error bytes after the checksum are not read). False, `scan` unchanged, for a
// reply that fails a check.
inline bool ParseScanReply(const BYTE* reply, int length, int kind, CScanData* scan) {
    return ParseDADScanReply(reply, length, kind, scan);
}
