/*
 * Turns a scan or information request into instrument commands and passes the replies to the
 * decoders. Each reply is read from LastReply before the next command is sent, because the next
 * exchange replaces it.
 */
#include "QorReportProtocol.h"

#include "CtrlApp.h"

namespace {

// The instrument puts three characters of its own before the display name.
constexpr int kDisplayNameSkip = 3;

}  // namespace

bool CQorReportProtocol::Scan(int kind, CQorScanData* scan) {
    if (!scan) return false;
    scan->Clear();
    if (IsDemoMode()) {
        FillQorDemoScan(kind, *scan);
        return true;
    }
    // Filled for the CCD scan only; the other two kinds pass it on unused.
    QorCcdCalibration ccd;
    const char* request = nullptr;
    switch (kind) {
    case QOR_SCAN_INTENSITY: request = "SIr"; break;
    case QOR_SCAN_ABSORBANCE: request = "SAr"; break;
    case QOR_SCAN_CCD: {
        const bool series18 = IsSeries18();
        const char* offset = series18 ? "PPr" : "PHr";
        const char* dispersion = series18 ? "QQr" : "QWr";
        // Both calibration values are fetched before the scan, since decoding needs them to turn
        // pixels into wavelengths. If either fails, no scan is requested.
        if (!Transact(std::string("#") + offset + "\n", offset) ||
            !ReadQorPixelOffset(LastReply(), series18, &ccd.pixelOffset))
            return false;
        if (!Transact(std::string("#") + dispersion + "\n", dispersion) ||
            !ReadQorDispersion(LastReply(), series18, &ccd.dispersion))
            return false;
        request = "SPr";
        break;
    }
    default: return false;
    }
    if (!Transact(std::string("#") + request + "\n", request, kScanTimeout)) return false;
    return DecodeQorScanReply(LastReply(), request, kind, ccd, *scan);
}

bool CQorReportProtocol::ReadDeviceValues(QorInfoItemList& list) {
    list.clear();
    if (!Transact("#CRr\n", "CRr", kValueTableTimeout)) return false;
    // Copied out now, because the name request below replaces the last reply.
    CString text = LastReply().TextFrom(3);
    if (Transact("#XNr\n", "XNr")) {
        const CString name = LastReply().TextFrom(3);
        text += L";";
        // A name shorter than three characters gives an empty text: for two characters Mid starts
        // at 2, the end of the string.
        text += name.Mid(name.GetLength() < kDisplayNameSkip ? name.GetLength() : kDisplayNameSkip);
    }
    if (text.IsEmpty()) return false;
    ParseQorDeviceValues(text, IsSeries18(), list);
    return true;
}
