/*
 * Decodes the instrument's scan replies into parallel arrays of wavelength, signal and status,
 * makes demo scans, and writes a scan as RTF or delimited text. For a CCD scan the pixel offset
 * and dispersion have to be read first, as decoding uses them. The kind is set last, after the
 * arrays are filled, so a scan that failed to decode stays marked empty and the exports write a
 * no-data line for it.
 */
#include "QorScanData.h"

#include <cmath>
#include <cstdlib>
#include <cwctype>

#include "AsciiLineProtocol.h"
#include "EmfRtfPicture.h"
#include "ReportFileName.h"
#include "ReportRtf.h"

namespace {

// Reply layout behind the echo: "X" first index (3 hex), "Y" last index
// (3 hex), "Z" item width (1 hex), ":", the items, ":", six checksum digits,
// ten characters of the instrument's own, the line feed.
constexpr int kFirstAt = 4;
constexpr int kLastAt = 8;
constexpr int kWidthAt = 12;
constexpr int kItemsAt = 14;
// One colon, six checksum digits and ten further characters make 17.
constexpr int kLineFeedBehindItems = 17;
// Header (14) plus tail (17) without items or line feed. It guarantees that the fixed header
// positions can be read; the exact length is checked once the item count is known.
constexpr int kMinScanReply = 31;

// The CCD's pixel axis starts at the mercury line the instrument is
// calibrated on.
constexpr double kCcdReferenceNm = 253.7;
// Width of the Gauss curve of the demo absorbance scan (k^2 / 2000).
constexpr double kDemoGaussWidth = 2000.0;

struct ScanTitles {
    LPCTSTR title;
    LPCTSTR quantity;
    LPCTSTR unit;
};

// The default serves the CCD scan and also an empty scan, which is therefore exported under the
// CCD title.
ScanTitles TitlesOf(int kind) {
    switch (kind) {
    case QOR_SCAN_INTENSITY: return {L"Intensity Scan", L"Intensity", L"%"};
    case QOR_SCAN_ABSORBANCE: return {L"Absorbance Scan", L"Absorbance", L"mAU"};
    default: return {L"CCD Scan", L"Transmitance", L"mV"};
    }
}

void DecodeItem(int kind, unsigned v, int index, const QorCcdCalibration& ccd, double& nm, double& value, int& status) {
    switch (kind) {
    case QOR_SCAN_INTENSITY:
        nm = index;
        // The low 15 bits are hundredths, bit 15 is the status: 0x9F40 gives 8000 * 0.01 = 80.00
        // with status 1.
        value = (v & 0x7FFF) * 0.01;
        status = static_cast<int>((v >> 15) & 1);
        return;
    case QOR_SCAN_ABSORBANCE:
        nm = index;
        // Sign and magnitude, not two's complement: 21 bits of hundredths, the sign in bit 21, the
        // status in bits 22 and 23. 0x6003E8 gives -10.00 with status 1.
        value = (v & 0x1FFFFF) * 0.01;
        if (v & (1u << 21)) value = -value;
        status = static_cast<int>((v >> 22) & 3);
        return;
    default:
        // The dispersion is in pixels per nm. With offset 2.0 and dispersion 0.5, index 102 lies
        // at 100 / 0.5 + 253.7 = 453.7 nm.
        nm = (index - ccd.pixelOffset) / ccd.dispersion + kCcdReferenceNm;
        value = v;
        status = 0;
        return;
    }
}

// The decimal number behind a three-character echo, trailing white space
// (the line feed) excluded; false unless it is whole.
bool ReadNumberBehindEcho(const CAsciiLine& line, int* value) {
    // For "PHr10" and a line feed, end drops from 6 to 5 and the two characters from position 3
    // are read as 10.
    int end = line.Length();
    while (end > 3 && std::iswspace(static_cast<unsigned char>(line.At(end - 1)))) --end;
    return end > 3 && line.ReadPaddedDec(3, end - 3, value);
}

}  // namespace

void CQorScanData::Clear() {
    m_nKind = QOR_SCAN_EMPTY;
    m_dWavelength.clear();
    m_dSignal.clear();
    m_nError.clear();
}

// Every check comes before the arrays are sized, so a refused reply leaves the scan cleared.
bool DecodeQorScanReply(const CAsciiLine& line, const char* echo, int kind, const QorCcdCalibration& ccd,
                        CQorScanData& scan) {
    scan.Clear();
    if (!LineAccepted(line, echo) || line.Length() < kMinScanReply) return false;
    unsigned first = 0, last = 0, width = 0;
    if (line.At(3) != 'X' || line.At(7) != 'Y' || line.At(11) != 'Z' || line.At(13) != ':') return false;
    if (!line.ReadPaddedHex(kFirstAt, 3, &first) || !line.ReadPaddedHex(kLastAt, 3, &last) ||
        !line.ReadPaddedHex(kWidthAt, 1, &width))
        return false;
    // A range that runs backwards has no items; its length would point
    // before the line.
    if (last < first) return false;
    // Items of no characters carry no signal; taken, they would read as a
    // flat zero scan.
    if (width == 0) return false;
    // Both ends count: 0C8 to 190 is 200 to 400, or 201 items. At width 4 they take 804
    // characters, which puts the line feed at 14 + 804 + 17 = 835. Three-digit indices and a
    // one-digit width keep the product at 61440 or less.
    const int count = static_cast<int>(last - first) + 1;
    const int itemChars = count * static_cast<int>(width);
    const int lineFeedAt = kItemsAt + itemChars + kLineFeedBehindItems;
    if (line.Length() < lineFeedAt + 1 || line.At(lineFeedAt) != '\n') return false;
    // The checksum is taken over the items alone, without the header.
    if (!line.HasCheckSum24(kItemsAt, itemChars)) return false;

    scan.m_dWavelength.resize(count);
    scan.m_dSignal.resize(count);
    scan.m_nError.resize(count);
    for (int i = 0; i < count; ++i) {
        const unsigned v = line.Hex(kItemsAt + i * static_cast<int>(width), static_cast<int>(width));
        DecodeItem(kind, v, static_cast<int>(first) + i, ccd, scan.m_dWavelength[i], scan.m_dSignal[i],
                   scan.m_nError[i]);
    }
    scan.m_nKind = kind;
    return true;
}

// Raw values differ by series: 16 on series 18 and 10 on the others both mean an offset of 2.0. On
// failure the target is not written.
bool ReadQorPixelOffset(const CAsciiLine& line, bool series18, double* offset) {
    int v = 0;
    if (!ReadNumberBehindEcho(line, &v)) return false;
    *offset = series18 ? v * 0.125 : (v - 2) * 0.25;
    return true;
}

bool ReadQorDispersion(const CAsciiLine& line, bool series18, double* dispersion) {
    int v = 0;
    // Zero is refused because DecodeItem divides by the dispersion. Raw 5000 on series 18 and
    // 20000 on the others both give 0.5.
    if (!ReadNumberBehindEcho(line, &v) || v == 0) return false;
    *dispersion = series18 ? v / 10000.0 : v / 40000.0;
    return true;
}

void FillQorDemoScan(int kind, CQorScanData& scan) {
    scan.Clear();
    if (kind < QOR_SCAN_INTENSITY || kind > QOR_SCAN_CCD) return;
    // 201 points from 200 to 400 nm, whatever the kind. Intensity scatters from 79.5 to 80.4,
    // absorbance peaks at 100 at 300 nm and falls to about 0.67 at both ends, CCD scatters from
    // 5000 to 5099.
    for (int k = -100; k <= 100; ++k) {
        double value = 0.0;
        switch (kind) {
        case QOR_SCAN_INTENSITY: value = 80.0 + (std::rand() % 10 - 5) * 0.1; break;
        case QOR_SCAN_ABSORBANCE: value = 100.0 * std::exp(-(k * k) / kDemoGaussWidth); break;
        default: value = 5000.0 + std::rand() % 100; break;
        }
        scan.m_dWavelength.push_back(300.0 + k);
        scan.m_dSignal.push_back(value);
        scan.m_nError.push_back(0);
    }
    scan.m_nKind = kind;
}

// Replaces whatever out held. A null metafile leaves the graph section out.
void CQorScanData::ToRtf(CString& out, HENHMETAFILE metafile) const {
    const ScanTitles t = TitlesOf(m_nKind);
    out = RtfDocumentStart(t.title, t.title, 20);
    out.AppendFormat(L"{\\b\\i Total Items:}\\tab %d\\par\n\\par\n", GetCount());
    if (metafile) {
        out += L"{\\fs18\\b Graph\\par}\n";
        out += EmfToRtfPicture(metafile, 13000);
        out += L"\\par\n\\par\n";
    }
    out.AppendFormat(L"\\pard\\tx2300\\tx4000\n{\\ul\\b Wavelength [nm]\\tab %s [%s]\\tab Error}\\par\n", t.quantity,
                     t.unit);
    if (m_nKind < QOR_SCAN_INTENSITY) {
        out += RtfNoDataLine();
    } else {
        for (int i = 0; i < GetCount(); ++i)
            out.AppendFormat(L"%.2lf\\tab %.6lf\\tab %d\\par\n", m_dWavelength[i], m_dSignal[i], m_nError[i]);
    }
    // Closes the document's outer group, so the text added in between has to keep its own braces
    // balanced.
    out += L"}";
}

void CQorScanData::ToText(CString& out, bool semicolon) const {
    const ScanTitles t = TitlesOf(m_nKind);
    // One separator serves both the heading lines and the table columns.
    const LPCTSTR sep = semicolon ? L";" : L"\t";
    out.Format(L"%s\n\n", t.title);
    // The communication text is the document's, not the data file's.
    out.AppendFormat(L"Device Name:%s %s\n", sep, GetDeviceName().GetString());
    out.AppendFormat(L"Serial Number:%s %s\n", sep, GetSerialNumber().GetString());
    out.AppendFormat(L"Firmware Version:%s %s\n", sep, GetFirmwareVersion().GetString());
    out.AppendFormat(L"Driver:%s %s\n", sep, GetDriver().GetString());
    out.AppendFormat(L"Total Items:%s %d\n\n", sep, GetCount());
    out.AppendFormat(L"Wavelength [nm]%s%s [%s]%sError\n", sep, t.quantity, t.unit, sep);
    if (m_nKind < QOR_SCAN_INTENSITY) {
        out += L"No data!\n";
        return;
    }
    for (int i = 0; i < GetCount(); ++i)
        out.AppendFormat(L"%.2lf%s%.6lf%s%d\n", m_dWavelength[i], sep, m_dSignal[i], sep, m_nError[i]);
}

LPCTSTR GetQorScanKindText(int kind) {
    switch (kind) {
    case QOR_SCAN_INTENSITY: return L"INT";
    case QOR_SCAN_ABSORBANCE: return L"ABS";
    case QOR_SCAN_CCD: return L"CCD";
    default: return L"Unknown";
    }
}

// An absorbance scan passes "scanABS" as the name part.
CString MakeQorScanFileName(const CString& serialNumber, int kind, const CTime& time) {
    return MakeReportFileName(L"Qor", serialNumber, CString(L"scan") + GetQorScanKindText(kind), time);
}

bool IsQorCsvPath(LPCTSTR path) {
    if (!path) return false;
    const CString text(path);
    // Case does not matter, and the bare name ".csv" counts as well.
    return text.GetLength() >= 4 && text.Right(4).CompareNoCase(L".csv") == 0;
}
