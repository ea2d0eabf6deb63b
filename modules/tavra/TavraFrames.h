// The payloads of the Tavra detector's frames, decoded: the status, channel
// data and spectrum frames it sends by itself, and the identification and
// capability replies of the connection.
//
// Each decoder takes the payload bytes as received and its length, and
// answers the decoded record, or nothing when the payload cannot be one
// (too short, a spectrum span the record cannot hold, a foreign family).
// They read no byte past `length`, keep no state and touch no device, lock
// or pipe: the receive thread calls them for every frame, the connecting
// thread for the replies, tests and fuzz targets with any bytes at all.
#pragma once

#include <optional>
#include <vector>

#include "TavraAllData.h"
#include "TavraCapabilities.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

// One sample of a channel or spectrum frame. A pattern with every exponent
// bit set is no measurement but the point's error code (its low 16 bits):
// the point then keeps its previous value.
struct TAVRA_SAMPLE {
    bool Measured = false;
    double Value = 0.0;  // the measurement times the frame's scale (Measured only)
    LONG Error = 0;      // the instrument's code for the point (0 for a measurement)
};

struct TAVRA_STATUS_FRAME {
    BYTE Header[TAVRA_STATUS_HEADER_SIZE] = {};
    // Header byte 0 names the page the frame carries; an index past the
    // record's pages carries none.
    bool HasPage = false;
    BYTE Page[TAVRA_STATUS_PAGE_SIZE] = {};
};

struct TAVRA_CHANNEL_FRAME {
    DWORD Sequence = 0;
    WORD PeriodMs = 0;  // 0 means the instrument gave no period
    WORD DetectorWL[TAVRA_DETECTOR_CHANNELS] = {};
    BYTE MathFunction[TAVRA_MATH_CHANNELS] = {};
    TAVRA_SAMPLE Detector[TAVRA_DETECTOR_CHANNELS];
    TAVRA_SAMPLE Math[TAVRA_MATH_CHANNELS];
};

struct TAVRA_SPECTRUM_FRAME {
    DWORD Sequence = 0;
    WORD PeriodMs = 0;
    BYTE UnitMode = 0;  // 4 and above: the values came in thousandths
    double StartNm = 0.0;
    // One point per nm from StartNm: 1 to TAVRA_MAX_SPECTRUM_POINTS.
    std::vector<TAVRA_SAMPLE> Points;
};

struct TAVRA_IDENTIFICATION {
    CString Model;
    CString DevName;
    CString Serial;
    WORD FirmwareVersion = 0;  // x 100
    CString Firmware;          // "1.04"
    CString FirmwareDate;      // year/month/day as the instrument keeps them
};

// The frames' minimum payloads and the replies' sizes.
constexpr int TAVRA_STATUS_MIN_PAYLOAD = 72;
constexpr int TAVRA_CHANNELS_MIN_PAYLOAD = 68;
constexpr int TAVRA_SPECTRUM_MIN_PAYLOAD = 16;
constexpr int TAVRA_IDENT_SIZE = 64;
constexpr int TAVRA_CAPABILITIES_SIZE = 76;

// The value of one raw sample pattern at `scale`.
TAVRA_SAMPLE DecodeTavraSample(DWORD raw, double scale);

std::optional<TAVRA_STATUS_FRAME> DecodeStatusFrame(const BYTE* payload, int length);
std::optional<TAVRA_CHANNEL_FRAME> DecodeChannelDataFrame(const BYTE* payload, int length);
std::optional<TAVRA_SPECTRUM_FRAME> DecodeSpectrumFrame(const BYTE* payload, int length);
// Nothing for a reply that does not begin with the family's name: another
// family speaks the same frames but not the same commands.
std::optional<TAVRA_IDENTIFICATION> DecodeIdentificationFrame(const BYTE* payload, int length);
// The fields the capability reply carries, written over `base` (the block
// keeps what the reply does not carry); the critical error level becomes 52.
std::optional<CTavraCapabilities> DecodeCapabilitiesFrame(const BYTE* payload, int length,
                                                          const CTavraCapabilities& base);
