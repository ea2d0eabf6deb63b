// CUlvoScanData: one wavelength scan of the Ulvo detector as the scan dialog
// keeps it and the exports (UlvoScanReport) read it - the report's header
// texts, the scan kind, the channel count, the wavelengths and one value
// list per channel (0 reference, 1 sample). Beside it the decoding of the
// scan status and scan data replies (commands 0x012E, 0x012F), apart from
// the link. The monitor's scan handler owns the object; the reader
// (CUlvoReportProtocol::ReadScan) fills it on the dialog's thread. Pure data
// and functions, no lock.
#pragma once

#include <vector>

#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

enum : WORD {
    ULVO_CMD_START_SCAN = 0x012D,
    ULVO_CMD_SCAN_STATUS = 0x012E,
    ULVO_CMD_SCAN_DATA = 0x012F,
};

constexpr WORD ULVO_SCAN_ENERGY = 2;  // any other kind is an intensity scan
constexpr int ULVO_SCAN_CHANNELS = 2;
constexpr int ULVO_SCAN_STATUS_SIZE = 12;
constexpr int ULVO_SCAN_BLOCK_HEAD = 16;
constexpr int ULVO_SCAN_MAX_VALUES = 200;  // values per block
constexpr int ULVO_SCAN_BLOCK_MAX = ULVO_SCAN_BLOCK_HEAD + 4 * ULVO_SCAN_MAX_VALUES;

class CUlvoScanData {
public:
    CUlvoScanData(LPCTSTR deviceName, LPCTSTR serialNumber, LPCTSTR firmware, LPCTSTR communication,
                  LPCTSTR driver);

    // No kind, no channels, no points; the header texts stay.
    void Clear();
    bool IsEnergy() const { return m_nKind == ULVO_SCAN_ENERGY; }

    CString m_strDeviceName;
    CString m_strSerialNumber;
    CString m_strFirmware;
    CString m_strCommunication;
    CString m_strDriver;
    int m_nKind = 0;
    int m_nChannels = 0;
    std::vector<double> m_dWavelength;                  // nm
    std::vector<double> m_dSignal[ULVO_SCAN_CHANNELS];  // as long as m_dWavelength
};

// The scan status reply: the state word (0 while no result is there), and,
// when the step is above 0, the instrument's count word and the number of
// wavelengths the range holds; both 0 otherwise.
struct ULVO_SCAN_STATUS {
    int state = 0;
    int count = 0;
    int points = 0;
};
ULVO_SCAN_STATUS DecodeUlvoScanStatus(const BYTE* reply);

// One scan data block: its kind, channels, the wavelengths of its points and
// the values of each channel at them.
struct ULVO_SCAN_BLOCK {
    int kind = 0;
    int channels = 0;
    int valueCount = 0;  // all channels together, after the cut to 200
    std::vector<double> wavelength;
    std::vector<double> signal[ULVO_SCAN_CHANNELS];
};
// Decodes a data reply of `length` payload bytes asked from `startIndex` on
// with room for `channelCapacity` channels (1 or 2). False, `block` left
// alone, for a short reply, another start index, kind 0, no values, no
// channels, format bytes other than 6 and 4, or fewer values than the reply
// announces. The announced count is cut to 200 and the channels to the
// capacity.
bool DecodeUlvoScanBlock(const BYTE* reply, int length, WORD startIndex, int channelCapacity, ULVO_SCAN_BLOCK& block);
