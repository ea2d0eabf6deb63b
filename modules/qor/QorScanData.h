// CQorScanData: one scan of the Qor instrument (intensity, absorbance or a
// raw CCD read-out over the wavelength range) with the five identity texts
// of the documents it is exported to. The opener (monitor, scan dialog)
// owns it; the scan request fills it (CQorReportProtocol::Scan, through
// DecodeQorScanReply); the exports read it. Not locked: one thread at a time,
// the window thread that runs the scan and shows it.
//
// The decoding and the exports are pure: replies come in as received lines,
// documents go out as text.
#pragma once

#include <vector>

#include "AsciiLineFields.h"
#include "DeviceReportHeader.h"
#include "afx.h"

enum : int {
    QOR_SCAN_EMPTY = 0,
    QOR_SCAN_INTENSITY = 1,
    QOR_SCAN_ABSORBANCE = 2,
    QOR_SCAN_CCD = 3,
};

class CQorScanData : public DeviceReportHeader {
public:
    using DeviceReportHeader::DeviceReportHeader;

    // Kind 0 and no points.
    void Clear();
    int GetCount() const { return static_cast<int>(m_dWavelength.size()); }

    // The scan as an RTF document; with a metafile its picture stands under
    // "Graph", 130 mm wide.
    void ToRtf(CString& out, HENHMETAFILE metafile) const;
    // The scan as delimited text: ";" (the CSV form) or a tab between fields.
    void ToText(CString& out, bool semicolon) const;

    int m_nKind = QOR_SCAN_EMPTY;
    std::vector<double> m_dWavelength;  // nm
    std::vector<double> m_dSignal;      // %, mAU or mV by kind
    std::vector<int> m_nError;          // the instrument's status of each point
};

// The pixel-to-wavelength calibration of a CCD scan: offset in pixels and
// dispersion in pixels per nm, as the instrument reports them.
struct QorCcdCalibration {
    double pixelOffset = 25.0;
    double dispersion = 0.3;
};

// Decodes one scan reply (the whole line, line feed included) whose echo is
// `echo` ("SIr", "SAr", "SPr") into `scan` as `kind`. False, and the scan
// left cleared, for a refusal, a wrong echo, a misplaced tag or colon, an
// index range that runs backwards, a line too short for its items, a
// missing line feed or a wrong checksum.
bool DecodeQorScanReply(const CAsciiLine& line, const char* echo, int kind, const QorCcdCalibration& ccd,
                        CQorScanData& scan);
// The calibration words of a CCD scan ("#PPr"/"#PHr" and "#QQr"/"#QWr"
// replies: a decimal number behind the echo), scaled by the instrument's
// series. False for a line that holds no whole number there, or a zero
// dispersion (it divides every wavelength).
bool ReadQorPixelOffset(const CAsciiLine& line, bool series18, double* offset);
bool ReadQorDispersion(const CAsciiLine& line, bool series18, double* dispersion);

// The demo instrument's scan of `kind`: 201 points 200-400 nm; any other
// kind leaves the scan empty.
void FillQorDemoScan(int kind, CQorScanData& scan);

// "INT", "ABS", "CCD" or "Unknown".
LPCTSTR GetQorScanKindText(int kind);
// "Qor_SN<serial>_scan<kind>_<YYYYMMDDhhmmss>.rtf", with every character a
// file name cannot hold replaced: the serial number is the instrument's
// text and must not lead the proposal out of the chosen folder.
CString MakeQorScanFileName(const CString& serialNumber, int kind, const CTime& time);
// True when a chosen path asks for the CSV form: it ends in ".csv" in any
// letter case (the file dialog's CSV filter may hand back "SCAN.CSV").
bool IsQorCsvPath(LPCTSTR path);
