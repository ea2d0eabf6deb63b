/*
 * Writes one scan as an RTF document and as tabbed text. Both exports take title, unit and rows
 * from the same helpers, so their values agree and only separators and row ends differ. A scan
 * whose kind is still 0 gets a "no data" line where the rows would stand.
 */
#include "UlvoScanReport.h"

#include <algorithm>

#include "ReportFileName.h"
#include "ReportRtf.h"

namespace {

LPCTSTR ScanTitle(const CUlvoScanData& scan) { return scan.IsEnergy() ? L"Energy Scan" : L"Intensity Scan"; }
LPCTSTR ScanUnit(const CUlvoScanData& scan) { return scan.IsEnergy() ? L"mV" : L"%"; }

// The rows: the wavelength, then each channel's value at it, cells joined
// by `separator`, each row ended by `rowEnd`.
CString ScanRows(const CUlvoScanData& scan, LPCTSTR separator, LPCTSTR rowEnd) {
    CString rows;
    // The clamp keeps j inside the fixed array of channel lists, whatever channel count the scan
    // carries.
    const int channels = std::clamp(scan.m_nChannels, 0, ULVO_SCAN_CHANNELS);
    for (size_t i = 0; i < scan.m_dWavelength.size(); ++i) {
        rows.AppendFormat(L"%.0lf", scan.m_dWavelength[i]);
        for (int j = 0; j < channels; ++j) {
            const std::vector<double>& signal = scan.m_dSignal[j];
            // A channel list shorter than the wavelengths shows 0.000000 in its missing places, so
            // the row keeps its columns and nothing is read past the list's end.
            rows.AppendFormat(L"%s%.6lf", separator, i < signal.size() ? signal[i] : 0.0);
        }
        rows += rowEnd;
    }
    return rows;
}

}  // namespace

CString UlvoScanToRtf(const CUlvoScanData& scan, const CString& pictureRtf) {
    CString rtf = RtfDocumentHeader();
    // The braces end the title's bold and size with the title; \pard then resets the paragraph and
    // sets one tab stop for the label lines below.
    rtf.AppendFormat(L"{\\qc\\fs20\\b %s\\par\\par }\n\\fs18\n\\pard\\tx2300\n", ScanTitle(scan));
    rtf += RtfIdentityLines(scan.m_strDeviceName, scan.m_strSerialNumber, scan.m_strFirmware,
                            scan.m_strCommunication, scan.m_strDriver);
    rtf.AppendFormat(L"{\\b\\i Total Items:}\\tab %d\\par\n\\par\n", static_cast<int>(scan.m_dWavelength.size()));
    if (!pictureRtf.IsEmpty()) {
        rtf += L"{\\fs18\\b Graph\\par}\n";
        // Inserted as it stands, since it is RTF already; its braces must balance or the
        // document's groups break.
        rtf += pictureRtf;
        rtf += L"\\par\n\\par\n";
    }
    // A fresh \pard drops the single tab stop from above, and the two new ones line up the three
    // columns of heads and rows.
    rtf.AppendFormat(L"\\pard\\tx2300\\tx4000\n{\\ul\\b Wavelength [nm]\\tab REF [%s]\\tab SAM [%s]}\\par\n",
                     ScanUnit(scan), ScanUnit(scan));
    rtf += scan.m_nKind >= 1 ? ScanRows(scan, L"\\tab ", L"\\par\n") : RtfNoDataLine();
    rtf += L"}";
    return rtf;
}

CString UlvoScanToText(const CUlvoScanData& scan) {
    CString text;
    text.Format(L"%s\n\n", ScanTitle(scan));
    text.AppendFormat(L"Device Name:\t %s\nSerial Number:\t %s\nFirmware Version:\t %s\nTotal Items:\t %d\n\n",
                      scan.m_strDeviceName.GetString(), scan.m_strSerialNumber.GetString(),
                      scan.m_strFirmware.GetString(), static_cast<int>(scan.m_dWavelength.size()));
    text.AppendFormat(L"Wavelength [nm]\tREF [%s]\tSAM [%s]\n", ScanUnit(scan), ScanUnit(scan));
    text += scan.m_nKind >= 1 ? ScanRows(scan, L"\t", L"\n") : CString(L"No data!\n");
    return text;
}

CString MakeUlvoReportFileName(const CString& model, const CString& serialNumber, LPCTSTR kind, const CTime& time) {
    return MakeReportFileName(model, serialNumber, kind, time);
}
