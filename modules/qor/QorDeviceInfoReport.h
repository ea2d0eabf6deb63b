// The Qor instrument's device information: its value table ("#CRr", with
// the display name text of "#XNr" appended) split into labelled items under
// group headings, and the RTF report with the decoded error history. The
// information dialog owns the report; the reader (CQorReportProtocol) fills
// it on the window thread that shows it. Parsing and export are pure.
#pragma once

#include <vector>

#include "DeviceReportHeader.h"
#include "kvo/win/cstring.h"

// Flags of an item: its group (bits 0-15), the memory it lives in, and
// whether another item of the same label holds a different value.
enum : DWORD {
    QOR_INFO_GENERAL = 0x0001,
    QOR_INFO_CONFIGURATION = 0x0002,
    QOR_INFO_PARAMETER = 0x0004,
    QOR_INFO_CALIBRATION = 0x0008,
    QOR_INFO_LIMIT = 0x0010,
    QOR_INFO_INFORMATION = 0x0020,
    QOR_INFO_MEASURED = 0x0040,
    QOR_INFO_SYSTEM = 0x0080,
    QOR_INFO_OTHER = 0x8000,
    QOR_INFO_GROUP_MASK = 0xFFFF,
    QOR_INFO_MEM_CODE = 0x10000,
    QOR_INFO_MEM_FRAM = 0x20000,
    QOR_INFO_MEM_RAM = 0x40000,
    QOR_INFO_MEM_OTHER = 0x80000,
    QOR_INFO_DIFFERENT = 0x2000000,
};

class QorInfoItem {
public:
    QorInfoItem() = default;
    QorInfoItem(LPCTSTR label, LPCTSTR value, DWORD flags)
        : m_strLabel(label ? label : L""), m_strValue(value ? value : L""), m_dwFlags(flags) {}
    static QorInfoItem Heading(LPCTSTR text, DWORD group) { return QorInfoItem(nullptr, text, group); }

    bool IsHeader() const { return m_strLabel.IsEmpty() && !m_strValue.IsEmpty(); }
    DWORD GetGroup() const { return m_dwFlags & QOR_INFO_GROUP_MASK; }
    // Group order, a heading before the items of its group.
    bool Less(const QorInfoItem& other) const;
    // A heading in bold; an item as "label: \tab value \tab (memory)", red
    // and bold when it differs from another of its label. Texts escaped.
    CString ToRtf() const;

    CString m_strLabel;
    CString m_strValue;
    DWORD m_dwFlags = 0;
};

using QorInfoItemList = std::vector<QorInfoItem>;

// Splits the instrument's value text (items "MG_Label:Value" joined by ";",
// M the memory letter and G the group letter) into `list`, adds the headings
// of the groups (Configuration only for a series-18 instrument) and sorts
// it. The first seven items are General whatever their letter; an item
// without the "MG_" prefix is not listed. A label that comes twice with one
// value is listed once; with two values both are listed and marked.
void ParseQorDeviceValues(const CString& text, bool series18, QorInfoItemList& list);

class QorDeviceInfoReport : public DeviceReportHeader {
public:
    using DeviceReportHeader::DeviceReportHeader;

    // The whole document; a null title gives "Device Info List".
    CString ToRtf(LPCTSTR title) const;
    // Items marked as differing from another of their label.
    int CountDifferent() const;

    QorInfoItemList m_Items;
};

// The decoded error text of an "ERRORS_HISTORY" (history form) or
// "ERRORS_LOG" (log form) value, as the report prints it under "Decode
// error history".
CString DecodeQorErrorHistory(const CString& text, bool logForm);
