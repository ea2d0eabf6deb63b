/*
 * Turns a detector's numeric states, error bits and absorbances into display text, and lays out
 * its device report as a table. The state and error routines first map a number to a string id and
 * then load it through one shared loader, which decides where the string is searched. The report
 * takes another path: it is split into records, related records are merged, and the result
 * replaces the caller's text.
 */
#include "DADTexts.h"

#include <vector>

#include "afxwin.h"

namespace {

constexpr int kErrorBits = 32;
// Bits above this one have no text of their own.
constexpr int kLastNamedErrorBit = 25;

CString LoadDADString(UINT id, bool fromModuleResources) {
    CString text;
    if (fromModuleResources)
        text.LoadString(AfxGetResourceHandle(), id);
    else
        text.LoadString(id);
    return text;
}

// The note stays empty after splitting; only the merge in FormatDeviceReport fills it.
struct ReportRecord {
    CString key;  // with its colon
    CString value;
    CString note;
};

// Cuts at semicolons, then at the first colon of each item, so "T:12:30" gives the key "T:" and
// the value "12:30".
std::vector<ReportRecord> SplitReport(const CString& text) {
    std::vector<ReportRecord> records;
    int start = 0;
    const int length = text.GetLength();
    while (start <= length) {
        int end = text.Find(L';', start);
        CString item;
        if (end < 0) {
            // The rest is the last item; the line's end (CR, LF, blanks) is not part of it.
            item = text.Mid(start);
            item.TrimRight();
            // Puts start one past the length below, which ends the loop.
            end = length;
        } else {
            item = text.Mid(start, end - start);
        }
        start = end + 1;
        const int colon = item.Find(L':');
        if (colon < 0) continue;
        records.push_back({item.Left(colon + 1), item.Mid(colon + 1), CString()});
    }
    return records;
}

}  // namespace

int GetDADErrorSeverity(DWORD errorBits) {
    return (errorBits & kDADSevereErrorMask) ? DAD_SEVERITY_ERROR : DAD_SEVERITY_WARNING;
}

UINT GetDADDeviceStateTextId(int deviceState) {
    switch (deviceState) {
        case DAD_STATE_LAMP_OFF: return IDS_DAD_LAMP_OFF;
        case DAD_STATE_LAMP_WARMING: return IDS_DAD_LAMP_WARMING;
        case DAD_STATE_AUTOZERO: return IDS_DAD_AUTOZERO;
        case DAD_STATE_SELFTEST: return IDS_DAD_SELFTEST;
        default: return IDS_DAD_LAMP_ON;
    }
}

CString GetDADDeviceStateText(int deviceState) { return LoadDADString(GetDADDeviceStateTextId(deviceState), false); }

// Bit 25 gives 3901 + 25 = 3926; bits 26 to 31 share one id.
UINT GetDADErrorBitTextId(int bit) {
    if (bit < 0 || bit >= kErrorBits) return 0;
    return bit <= kLastNamedErrorBit ? IDS_DAD_ERROR_FIRST + static_cast<UINT>(bit) : IDS_DAD_ERROR_UNKNOWN;
}

CString FormatErrorBits(DWORD bits, bool fromModuleResources) {
    CString text;
    for (int bit = 0; bit < kErrorBits; ++bit) {
        if (!(bits & (DWORD{1} << bit))) continue;
        if (!text.IsEmpty()) text += L"\n";
        // Bit 10 prints as "ERR1 bit2: ".
        text.AppendFormat(L"ERR%u bit%u: ", static_cast<unsigned>(bit / 8), static_cast<unsigned>(bit % 8));
        text += LoadDADString(GetDADErrorBitTextId(bit), fromModuleResources);
    }
    if (text.IsEmpty()) text = LoadDADString(IDS_DAD_NO_ERROR, fromModuleResources);
    return text;
}

CString FormatAbsorbanceText(double value) {
    // The value is compared before it is rounded, so 899.999 still prints as "900.00".
    if (value >= 900.0) return LoadDADString(IDS_DAD_ABSORBANCE_OVER, false);
    CString text;
    text.Format(L"%.2lf", value);
    return text;
}

bool FormatDeviceReport(CString& text) {
    std::vector<ReportRecord> records = SplitReport(text);
    // A later record whose key contains this one's adds to it: its value
    // becomes this record's note, in this record's line.
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (std::size_t j = i + 1; j < records.size(); ++j) {
            // The colon belongs to the key, so a match has to reach the end of the later key:
            // "Lamp:" is found in "Old Lamp:" but not in "Lamp Hours:".
            if (records[j].key.Find(records[i].key.GetString()) < 0) continue;
            records[i].note = records[j].value;
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(j));
            // Each record takes in at most one other: "A:1;A:2;A:3" gives a line with 1 and the
            // note 2, then a line of its own for 3. Erasing only behind i keeps that index valid.
            break;
        }
    }
    CString report;
    for (const auto& r : records) {
        report.AppendFormat(L"%-20s \t%s", r.key.GetString(), r.value.GetString());
        // An absorbed record with the same value vanishes without a note.
        if (!r.note.IsEmpty() && r.note != r.value) report.AppendFormat(L" (%s)", r.note.GetString());
        report += L"\n";
    }
    text = report;
    return true;
}
