// The lines the Qor detector streams by itself once its data stream is on,
// decoded: spectra with a status trailer ("SAs"), spectra with a sync number
// ("SZs"), status records ("SYs") and channel readings ("ABs", "AXs").
//
// Each decoder takes one received line (its three-letter prefix, its text
// and its line feed) with its length, and fills a record the caller owns.
// No byte past `length` is read: every field position is checked against the
// length first, and the instrument's counts and widths never decide how far
// a read goes. No state, no device, lock or pipe: the receive thread calls
// them for every line, tests and the fuzz target with any bytes at all.
#pragma once

#include <array>

#include "QorStatus.h"
#include "kvo/win/types.h"

enum QorLineKind : int {
    QOR_LINE_UNKNOWN,
    QOR_LINE_SA,  // "SAs": spectrum, status trailer
    QOR_LINE_SZ,  // "SZs": spectrum, sync number
    QOR_LINE_SY,  // "SYs": status record
    QOR_LINE_AB,  // "ABs": channel readings
    QOR_LINE_AX,  // "AXs": channel readings with a checksum
};

// The kind named by the first three bytes; unknown below 4 bytes.
QorLineKind GetQorLineKind(const BYTE* line, int length);

enum QorLineResult : int {
    QOR_LINE_OK,
    QOR_LINE_REFUSED,     // the instrument sent "ERR" in place of the data
    QOR_LINE_BAD_HEADER,  // too short for its header, or a tag out of place
    QOR_LINE_BAD_BODY,    // data, trailer or checksum damaged
};

// The spectra hold one point per nanometre, at most this many.
constexpr int QOR_SPECTRUM_POINTS = 610;

// A spectrum as a line carries it: point k lies at Wavelength[k] nm.
struct QorSpectrum {
    int Count = 0;
    std::array<double, QOR_SPECTRUM_POINTS> Value{};
    std::array<double, QOR_SPECTRUM_POINTS> Wavelength{};
    std::array<DWORD, QOR_SPECTRUM_POINTS> Status{};
};

// The state and error word behind an "SAs" spectrum.
struct QorStatusTrailer {
    int State = 0;
    BYTE ErrorBytes[4] = {};  // least significant byte first
};

struct QorSALine {
    QorSpectrum Spectrum;
    QorStatusTrailer Trailer;
};

struct QorSZLine {
    bool HasSync = false;  // the header was whole: Sync is the line's number
    unsigned Sync = 0;
    QorSpectrum Spectrum;
};

// One reading per channel A to D; a channel the line does not carry, or
// whose item is damaged, is not Present.
struct QorChannelReadings {
    bool Present[4] = {};
    double Value[4] = {};  // mAU
    DWORD Status[4] = {};
};

// "SAs": items of width 3 are the compact encoding (x 0.02 mAU), any other
// width a hexadecimal number; items `step` nm apart are joined by straight
// lines at 1 nm. A spectrum that would pass QOR_SPECTRUM_POINTS is cut there.
QorLineResult DecodeSALine(const BYTE* line, int length, QorSALine& out);
// "SZs": compact items of 0.005 mAU, 1 nm apart; items narrower than their
// three characters cannot be decoded and make the body bad. The sync number
// is known (HasSync) for a whole header even when the body is bad.
QorLineResult DecodeSZLine(const BYTE* line, int length, QorSZLine& out);
// "SYs": the 96-digit status record behind its checksum.
QorLineResult DecodeSYLine(const BYTE* line, int length, QorStatusRecord& out);
// "ABs" and "AXs" (`checked`: the items carry a checksum): up to four items
// "A-12345:0" of ten characters, letter, value in 0.01 mAU, ":", status.
QorLineResult DecodeChannelLine(const BYTE* line, int length, bool checked, QorChannelReadings& out);

// The item encodings, for the decoders and whoever writes such lines.
double DecodeCompactSA(const char item[3], DWORD* status);
double DecodeCompactSZ(const char item[3], DWORD* status);
