/*
 * Turns the instrument's scan status and scan data replies into plain structures and empties a
 * collected scan for reuse. The decoders work only on the bytes handed in, so they can run apart
 * from any link. A block's values lie channel after channel, while its start index counts the
 * values of all channels together; the decoder converts between the two.
 */
#include "UlvoScanData.h"

#include <algorithm>
#include <cstring>

#include "SyncFrame.h"

CUlvoScanData::CUlvoScanData(LPCTSTR deviceName, LPCTSTR serialNumber, LPCTSTR firmware, LPCTSTR communication,
                             LPCTSTR driver)
    : m_strDeviceName(deviceName ? deviceName : L""),
      m_strSerialNumber(serialNumber ? serialNumber : L""),
      m_strFirmware(firmware ? firmware : L""),
      m_strCommunication(communication ? communication : L""),
      m_strDriver(driver ? driver : L"") {}

void CUlvoScanData::Clear() {
    m_nKind = 0;
    m_nChannels = 0;
    m_dWavelength.clear();
    for (std::vector<double>& signal : m_dSignal) signal.clear();
}

// The reply must hold all ULVO_SCAN_STATUS_SIZE bytes: the count word ends at byte 11 and no
// length is passed in to check.
ULVO_SCAN_STATUS DecodeUlvoScanStatus(const BYTE* reply) {
    ULVO_SCAN_STATUS status;
    status.state = SyncWordAt(reply);
    const int start = SyncWordAt(reply + 2), end = SyncWordAt(reply + 4), step = SyncWordAt(reply + 6);
    if (step > 0) {
        status.count = SyncWordAt(reply + 10);
        // Both ends of the range count, hence the + 1: 200 to 400 in steps of 2 gives 101 points.
        status.points = (end - start) / step + 1;
    }
    return status;
}

bool DecodeUlvoScanBlock(const BYTE* reply, int length, WORD startIndex, int channelCapacity, ULVO_SCAN_BLOCK& block) {
    if (!reply || length < ULVO_SCAN_BLOCK_HEAD) return false;
    const int kind = SyncWordAt(reply);
    const int startWL = SyncWordAt(reply + 2);
    const int perNm = SyncWordAt(reply + 6);
    int channels = SyncWordAt(reply + 10);
    int values = SyncWordAt(reply + 14);
    if (SyncWordAt(reply + 12) != startIndex || kind == 0 || values == 0 || channels == 0) return false;
    if (reply[8] != 6 || reply[9] != 4) return false;
    values = std::min(values, ULVO_SCAN_MAX_VALUES);
    channels = std::min(channels, std::clamp(channelCapacity, 1, ULVO_SCAN_CHANNELS));
    // The values are read from the reply, never beyond what came.
    if (length < ULVO_SCAN_BLOCK_HEAD + 4 * values) return false;
    // Without a point density the wavelengths cannot be placed.
    if (perNm == 0) return false;

    ULVO_SCAN_BLOCK out;
    out.kind = kind;
    out.channels = channels;
    out.valueCount = values;
    const int points = values / channels;
    const int first = startIndex / channels;
    // The index is brought down to points before it is placed: start index 200 with 2 channels is
    // point 100, which at 2 points per nm from 200 nm lies at 250 nm.
    for (int i = 0; i < points; ++i) out.wavelength.push_back(startWL + double(first + i) / perNm);
    for (int j = 0; j < channels; ++j)
        for (int i = 0; i < points; ++i) {
            const DWORD bits = SyncDWordAt(reply + ULVO_SCAN_BLOCK_HEAD + 4 * (j * points + i));
            float value;
            std::memcpy(&value, &bits, sizeof value);
            out.signal[j].push_back(value);
        }
    block = std::move(out);
    return true;
}
