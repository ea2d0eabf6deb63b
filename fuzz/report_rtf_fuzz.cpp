// The device information and log documents carry texts from the instrument
// (names, serial numbers, board names, log descriptions, a text the user
// wrote to it). Fed any texts - single bytes in the ANSI code page as the
// instrument sends them, or any wide characters - every document must stay
// well-formed and show each text literally on its own line.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DeviceInfoReport.h"
#include "DeviceLogReport.h"
#include "report_rtf_check.h"

using namespace report_rtf_check;

namespace {

// The text of the next piece of input.
CString NextText(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) {
        // Bytes as the instrument sends them, read in the ANSI code page.
        const std::string bytes = in.ConsumeRandomLengthString(200);
        return CString(bytes.c_str(), static_cast<int>(bytes.size()));
    }
    std::wstring wide;
    const size_t count = in.ConsumeIntegralInRange<size_t>(0, 64);
    for (size_t k = 0; k < count && in.remaining_bytes() > 0; ++k) {
        auto c = in.ConsumeIntegralInRange<std::uint32_t>(1, 0x11FFFF);
        // Halves of a pair are no characters of a wide string here (wchar_t
        // holds whole code points).
        if (c >= 0xD800 && c <= 0xDFFF) c -= 0x800;
        wide += static_cast<wchar_t>(c);
    }
    return CString(wide);
}

// The five identity lines every document starts with.
void RequireIdentity(const std::vector<std::wstring>& lines, const CString (&identity)[5]) {
    static const wchar_t* const labels[] = {L"Device Name:\t", L"Serial Number:\t", L"Firmware Version:\t",
                                            L"Communication:\t", L"Driver:\t"};
    for (int k = 0; k < 5; ++k) RequireLine(lines, labels[k] + Shown(identity[k]));
}

CString g_stateTexts[2];
CString StateText(int state) { return g_stateTexts[state & 1]; }

void CheckInfoReport(FuzzedDataProvider& in) {
    CString identity[5];
    for (CString& text : identity) text = NextText(in);
    DeviceInfoReport report(identity[0], identity[1], identity[2], identity[3], identity[4]);
    std::vector<CString> headers, names, values;
    while (in.remaining_bytes() > 0 && report.m_Items.size() < 16) {
        if (in.ConsumeBool()) {
            headers.push_back(NextText(in));
            report.m_Items.AddHeader(headers.back());
        } else {
            names.push_back(NextText(in));
            values.push_back(NextText(in));
            report.m_Items.Add(names.back(), values.back());
        }
    }
    const CString title = NextText(in);
    const auto lines = VisibleLines(report.ToRtf(title.IsEmpty() ? nullptr : title.GetString()));
    RequireLine(lines, title.IsEmpty() ? std::wstring(L"Device Info List") : Shown(title));
    RequireIdentity(lines, identity);
    for (const CString& h : headers) RequireLine(lines, Shown(h));
    for (size_t k = 0; k < names.size(); ++k) {
        // A line without a name is a heading.
        const bool heading = Shown(names[k]).empty() && !Shown(values[k]).empty();
        RequireLine(lines, heading ? Shown(values[k]) : Shown(names[k]) + L": \t" + Shown(values[k]) + L" ");
    }
}

void CheckLogReport(FuzzedDataProvider& in) {
    CString identity[5];
    for (CString& text : identity) text = NextText(in);
    g_stateTexts[0] = NextText(in);
    g_stateTexts[1] = NextText(in);
    DeviceLogReport report(identity[0], identity[1], identity[2], identity[3], identity[4], &StateText);
    while (in.remaining_bytes() > 0 && report.m_ErrorLog.size() + report.m_EventLog.size() < 12) {
        if (in.ConsumeBool()) {
            ErrorLogEntry entry;
            entry.m_nID = static_cast<LONG>(report.m_ErrorLog.size());
            entry.m_nState = in.ConsumeIntegral<std::uint8_t>();
            entry.m_nPreviousState = in.ConsumeIntegral<std::uint8_t>();
            entry.m_strText = NextText(in);
            report.m_ErrorLog.push_back(entry);
        } else {
            EventLogEntry entry;
            entry.Set(static_cast<LONG>(report.m_EventLog.size()), in.ConsumeIntegral<std::uint16_t>(),
                      in.ConsumeIntegral<std::int32_t>(), NextText(in));
            report.m_EventLog.push_back(entry);
        }
    }
    const auto lines = VisibleLines(report.ToRtf(nullptr));
    RequireIdentity(lines, identity);
    for (const ErrorLogEntry& e : report.m_ErrorLog) {
        CString head;
        head.Format(L"%d\t", e.m_nID);
        RequireLine(lines,
                    std::wstring(head.GetString()) + Shown(StateText(e.m_nState)) + L"\t" +
                        Shown(StateText(e.m_nPreviousState)) + L"\t",
                    L"\t" + Shown(e.m_strText));
    }
    for (const EventLogEntry& e : report.m_EventLog) {
        CString head;
        head.Format(L"%d\t%d\t", e.m_nID, e.m_nOperation);
        RequireLine(lines, head.GetString(), L"\t" + Shown(e.m_strText));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool())
        CheckInfoReport(in);
    else
        CheckLogReport(in);
    return 0;
}
