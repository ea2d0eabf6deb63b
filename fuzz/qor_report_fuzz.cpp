// The Qor scan and information replies, decoded by the module's core. A
// scan reply decodes into exactly the points its index range announces, all
// within the line, or not at all (the scan left empty); a value table of any
// text becomes grouped items in group order; the documents built from
// either stay one well-formed RTF group.
//
// Input: selector (1 byte: scan kinds 1-3, or the value table), then the
// reply line as received (the value table: the text behind its echo).
#include <cstddef>
#include <cstdint>
#include <string>

#include "QorDeviceInfoReport.h"
#include "QorScanData.h"
#include "kvo/win/codepage.h"
#include "report_rtf_check.h"

using namespace report_rtf_check;

namespace {

void CheckScan(int kind, const std::string& line) {
    CQorScanData scan(L"Qor18DAD800", L"SN", L"1.00", L"TCP_IP 127.0.0.1:10001", L"driver");
    static const char* const echoes[] = {"SIr", "SAr", "SPr"};
    const bool ok = DecodeQorScanReply(CAsciiLine(std::string_view(line)), echoes[kind - 1], kind,
                                       QorCcdCalibration(), scan);
    const size_t n = scan.m_dWavelength.size();
    if (n != scan.m_dSignal.size() || n != scan.m_nError.size()) fail();
    if (!ok) {
        if (n != 0 || scan.m_nKind != QOR_SCAN_EMPTY) fail();
    } else {
        if (n == 0 || scan.m_nKind != kind) fail();
        // Every item lay in the line: 14 characters before them, 18 after.
        if (line.size() < 32 + n) fail();
    }
    CString doc, text;
    scan.ToRtf(doc, nullptr);
    VisibleLines(doc);
    scan.ToText(text, true);
}

void CheckValueTable(const std::string& bytes) {
    QorDeviceInfoReport report(L"Qor18DAD800", L"SN", L"1.00", L"TCP_IP 127.0.0.1:10001", L"driver");
    const CString text(kvo::win::fromAnsi(bytes).c_str());
    ParseQorDeviceValues(text, bytes.size() % 2 == 0, report.m_Items);
    DWORD previous = 0;
    for (const QorInfoItem& item : report.m_Items) {
        if (item.GetGroup() == 0 || item.GetGroup() < previous) fail();
        previous = item.GetGroup();
    }
    VisibleLines(report.ToRtf(nullptr));
    VisibleLines(L"{" + DecodeQorErrorHistory(text, false) + L"}");
    VisibleLines(L"{" + DecodeQorErrorHistory(text, true) + L"}");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 65536) return 0;
    // A copy the size of the reply: anything read beyond it is caught.
    const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    const int selector = data[0] % 4;
    if (selector < 3)
        CheckScan(selector + 1, line);
    else
        CheckValueTable(line);
    return 0;
}
