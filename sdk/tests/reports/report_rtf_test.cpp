// The device information and log documents: their exact RTF, what a reader
// of RTF shows of them, the rows of both logs, the escaping of outside text,
// and the order of a read log.
#include <afxwin.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <limits>
#include <string>
#include <vector>

#include "DeviceInfoReport.h"
#include "DeviceLogReport.h"
#include "ReportRtf.h"
#include "kvo/user/rtf.h"
#include "report_fakes.h"

namespace {

using reports_test::ZoneGuard;

// Builds information and log reports in memory, renders them with ToRtf, and compares the result
// either as an exact string or through visible(), which turns the RTF back into plain text. The
// exact comparisons are put together from this header, identity() and the pieces each test adds.
// Further down, the log tables are parsed back out of the RTF so that their cells can be measured
// against the tab stops. The last test covers the sorting of both log lists without any document.
const std::wstring kHeader =
    L"{\\rtf1\\ansi\\ansicpg1250\\deff0\\deflang1029{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 Microsoft Sans "
    L"Serif;}{\\f1\\fmodern\\fprq1\\fcharset238 Courier New CE;}}\n"
    L"{\\colortbl ;\\red250\\green0\\blue0;\\red0\\green250\\blue0;\\red0\\green0\\blue250;\\red100\\green100\\blue100;}\n";

// Version, communication and driver are the fixed values that rtfInfoReport and logReport pass, so
// they must change together. Name and serial go in unescaped: texts with RTF characters would not
// match the document.
std::wstring identity(const wchar_t* name, const wchar_t* serial) {
    return std::wstring(L"{\\b\\i Device Name:}\\tab ") + name + L"\\par\n{\\b\\i Serial Number:}\\tab " + serial +
           L"\\par\n{\\b\\i Firmware Version:}\\tab 1.06\\par\n{\\b\\i Communication:}\\tab TCP_IP 127.0.0.28:10001\\par\n"
           L"{\\b\\i Driver:}\\tab KvoVakuTavra v2.6.0.0\\par\n";
}

// The narrowing to bytes loses nothing as long as the document is plain ASCII, which the test of
// outside text checks.
std::wstring visible(const CString& rtf) { return kvo::user::rtfToText(kvo::win::toAnsi(rtf.GetString())); }

std::wstring text(const CString& s) { return std::wstring(s.GetString()); }

DeviceInfoReport rtfInfoReport(const wchar_t* name = L"Tavra-T600", const wchar_t* serial = L"SIM00001") {
    return DeviceInfoReport(name, serial, L"1.06", L"TCP_IP 127.0.0.28:10001", L"KvoVakuTavra v2.6.0.0");
}

TEST(DeviceInfoReportTest, DocumentHasTheExactPiecesAndHeadingsGetABlankLineAboveExceptTheFirst) {
    DeviceInfoReport report = rtfInfoReport();
    report.m_Items.AddHeader(L"Parameters");
    report.m_Items.Add(L"Model", L"Tavra-T600");
    report.m_Items.Add(L"Flags", nullptr);  // a name with an empty value
    report.m_Items.Add(nullptr, nullptr);   // both empty: an ordinary line
    report.m_Items.AddHeader(L"Time Info");
    // Of the two headings only "Time Info" has "\\par " before its group; "Parameters" follows the
    // column heads directly.
    const std::wstring expected = kHeader + L"{\\qc\\fs20\\b Device Info List\\par\\par }\n\\fs18\n\\pard\\tx2300\n" +
                                  identity(L"Tavra-T600", L"SIM00001") +
                                  L"\\par\n\\pard\\tx2300\\tx5000\n{\\ul\\b Name\\tab Value}\\par\n"
                                  L"{\\b Parameters}\\par\n"
                                  L"Model: \\tab Tavra-T600 \\par\n"
                                  L"Flags: \\tab  \\par\n"
                                  L": \\tab  \\par\n"
                                  L"\\par {\\b Time Info}\\par\n"
                                  L"}";
    EXPECT_EQ(text(report.ToRtf(nullptr)), expected);
    // A title passed in takes the place of the default one; null keeps "Device Info List".
    EXPECT_NE(text(report.ToRtf(L"Service View")).find(L"{\\qc\\fs20\\b Service View\\par\\par }"), std::wstring::npos);

    const std::wstring shown = visible(report.ToRtf(nullptr));
    // In the last entry the first line break ends the line above and the second is the blank line
    // before a later heading.
    for (const wchar_t* line : {L"Device Info List", L"Device Name:\tTavra-T600", L"Serial Number:\tSIM00001",
                                L"Name\tValue", L"Parameters\r\nModel: \tTavra-T600 \r\n", L"\r\n\r\nTime Info"})
        EXPECT_NE(shown.find(line), std::wstring::npos) << "missing " << testing::PrintToString(std::wstring(line))
                                                        << " in " << testing::PrintToString(shown);
}

TEST(DeviceInfoReportTest, EmptyListShowsNoDataAndClosesTheDocument) {
    DeviceInfoReport report = rtfInfoReport();
    const std::wstring doc = text(report.ToRtf(nullptr));
    const std::wstring tail = L"{\\ul\\b Name\\tab Value}\\par\n{\\fs18\\b\\cf1 No data!\\par}\n}";
    // Without this check a document shorter than the tail would make the unsigned subtraction
    // below wrap around.
    ASSERT_GE(doc.size(), tail.size());
    // Compared from the end, so that nothing may follow the brace that closes the document.
    EXPECT_EQ(doc.substr(doc.size() - tail.size()), tail);
    EXPECT_NE(visible(report.ToRtf(nullptr)).find(L"No data!"), std::wstring::npos);
}

// Instrument texts (names, serial numbers, a user text written to the
// instrument) go into the document: RTF characters in them must show as
// they are and must not end groups or start control words.
TEST(DeviceInfoReportTest, OutsideTextShowsLiterallyWhateverItHolds) {
    // Holds a closing brace, a control word and a group of its own. Copied as it stands, it would
    // end the group around it and break the line.
    const wchar_t* hostile = L"Ta}vra\\par{\\b x}";
    DeviceInfoReport report = rtfInfoReport(hostile, L"S/N{1}");
    report.m_Items.Add(L"User {spec}", L"C:\\temp\\}{");
    // The literal is split after \x00B0 because a hex escape takes in all hex digits that follow,
    // and the "C" would become part of the number.
    report.m_Items.Add(L"Tcell", L"35.0 \x00B0" L"C, \x010D\x0159 \x4E2D \U0001F600");
    // Tab and line feed must turn into spaces: as such they would move the rest into another
    // column or line.
    report.m_Items.Add(L"Tabbed", L"a\tb\nc");
    const CString doc = report.ToRtf(hostile);
    const std::wstring shown = visible(doc);
    for (const wchar_t* expected : {L"Ta}vra\\par{\\b x}\r\n", L"Device Name:\tTa}vra\\par{\\b x}\r\n",
                                    L"Serial Number:\tS/N{1}\r\n", L"User {spec}: \tC:\\temp\\}{ \r\n",
                                    L"Tcell: \t35.0 \x00B0" L"C, \x010D\x0159 \x4E2D \U0001F600 \r\n",
                                    L"Tabbed: \ta b c \r\n"})
        EXPECT_NE(shown.find(expected), std::wstring::npos)
            << testing::PrintToString(std::wstring(expected)) << " not in " << testing::PrintToString(shown);
    // The document is plain ASCII, so saving it through any code page keeps it whole.
    for (wchar_t c : text(doc)) EXPECT_LT(static_cast<unsigned>(c), 0x80u);
    int depth = 0;
    const std::wstring raw = text(doc);
    for (size_t i = 0; i < raw.size(); ++i) {
        // A backslash and the character after it are skipped together, so \{ and \} do not count
        // as groups. For a control word this only drops its first letter.
        if (raw[i] == L'\\') {
            ++i;
            continue;
        }
        depth += raw[i] == L'{' ? 1 : raw[i] == L'}' ? -1 : 0;
        // Checked at each step, since a group closed too early and one left open could still add
        // up to zero at the end.
        ASSERT_GE(depth, 0) << "the document closes a group it never opened at " << i;
    }
    EXPECT_EQ(depth, 0);
}

TEST(RtfEscapeTest, EscapesTable) {
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"plain 1.5", L"plain 1.5"},
        {L"\\", L"\\\\"},
        {L"{}", L"\\{\\}"},
        {L"\x00E9", L"\\u233?"},
        {L"\xFFFD", L"\\u-3?"},
        {L"\U0001F600", L"\\u-10179?\\u-8704?"},
        {L"a\r\nb\x7F", L"a  b "},
    };
    for (const auto& c : cases) EXPECT_EQ(text(RtfEscape(c.in)), c.out) << testing::PrintToString(std::wstring(c.in));
    // Null is accepted and gives an empty text.
    EXPECT_EQ(text(RtfEscape(nullptr)), L"");
}

// State 6 reads "Ready" and any other "Service", so rows show whether the report's state function
// was used or the bare number was written.
DeviceLogReport logReport() {
    return DeviceLogReport(L"Tavra-T600", L"SIM00001", L"1.06", L"TCP_IP 127.0.0.28:10001", L"KvoVakuTavra v2.6.0.0",
                           [](int state) { return state == 6 ? CString(L"Ready") : CString(L"Service"); });
}

TEST(DeviceLogReportTest, EmptyLogsGiveBothTablesWithNoDataAndTheExactFrame) {
    const DeviceLogReport report = logReport();
    const std::wstring noData = L"{\\fs18\\b\\cf1 No data!\\par}\n";
    // \li10300\fi-10300 makes a hanging indent: the first line of a row starts at 0, wrapped lines
    // at 10300, the last tab stop. In the second table the indent is 4000, the stop where the
    // fourth column begins.
    const std::wstring expected =
        kHeader + L"\\paperw16838\\paperh11906\\margl1134\\margr1134\\margt1134\\margb1134\\landscape\n" +
        L"{\\qc\\fs24\\b Device Log Report\\par\\par }\n\\fs18\n\\pard\\tx2300\n" +
        identity(L"Tavra-T600", L"SIM00001") +
        L"{\\qc\\fs20\\b\\par Device Log List\\par\\par }\n\\fs18\n\\pard\\tx2300\n{\\b\\i Total Items:}\\tab 0\\par\n\\par\n"
        L"\\pard\\tx800\\tx2500\\tx4200\\tx5600\\tx7900\\tx9100\\tx10300\n"
        L"{\\ul\\b ID\\tab State\\tab Prev. state\\tab Time [h]\\tab Date and Time\\tab Errors\\tab Warnings\\tab "
        L"Description}\\par\n\\li10300\\fi-10300\n" +
        noData +
        L"{\\qc\\fs20\\b\\par Device Component List\\par\\par }\n\\fs18\n\\pard\\tx2300\n{\\b\\i Total Items:}\\tab 0\\par\n"
        L"\\par\n\\pard\\tx1000\\tx2300\\tx4000\\tx6000\\tx8000\\tx10000\n{\\ul\\b ID\\tab Operation\\tab Time [h]\\tab "
        L"Description}\\par\n\\li4000\\fi-4000\n" +
        noData + L"\\par\n}";
    EXPECT_EQ(text(report.ToRtf(nullptr)), expected);
}

TEST(DeviceLogReportTest, RowsCarryStateTextsHoursLocalDateCodesAndEscapedText) {
    // Dates are written in local time; the fixed zone turns 13:25:03 UTC into 14:25:03.
    ZoneGuard zone("CET-1");
    DeviceLogReport report = logReport();
    ErrorLogEntry error;
    error.m_nID = 12;
    error.m_nState = 6;
    error.m_nPreviousState = 3;
    // 7200 seconds are 2 hours and 500 ms are 500 / 3600000 = 0.000139 hours, which is written as
    // 2.00014.
    error.m_dHours = 7200.0 / 3600 + 500.0 / 3600000;
    error.m_nTime = 1706707503;  // 2024-01-31 13:25:03 UTC
    // Set in the order 2, 40 but expected as "40,2", the higher code first.
    error.m_Errors.Set(2);
    error.m_Errors.Set(40);
    error.m_Warnings.Set(1);
    error.m_strText = L"f:00000001, D2:1, W:0, ERR02:{lamp}";
    report.m_ErrorLog.push_back(error);
    EventLogEntry event;
    // The third argument is in seconds: 5400 / 3600 gives 1.500 hours, and the negative time below
    // gives -1.500.
    event.Set(3, 17, 5400, L"Lamp on");
    report.m_EventLog.push_back(event);
    event.Set(4, 18, -5400, L"clock\\set");
    report.m_EventLog.push_back(event);

    // Without a state function the entry writes the numbers 6 and 3; in the report's own rows they
    // become texts.
    EXPECT_EQ(text(error.ToRtf(nullptr)),
              L"12\\tab 6\\tab 3\\tab 2.00014\\tab 31.01.2024  14:25:03\\tab 40,2\\tab 1\\tab "
              L"f:00000001, D2:1, W:0, ERR02:\\{lamp\\}\\par\n");
    ErrorLogEntry unconvertible = error;
    // Only the content of the date column goes; its tab stays, so the codes behind it keep their
    // columns.
    unconvertible.m_nTime = std::numeric_limits<LONGLONG>::max();
    EXPECT_NE(text(unconvertible.ToRtf(nullptr)).find(L"\\tab 2.00014\\tab \\tab 40,2\\tab "), std::wstring::npos)
        << "a date the platform cannot convert leaves its column empty";
    const std::wstring doc = text(report.ToRtf(nullptr));
    EXPECT_NE(doc.find(L"{\\b\\i Total Items:}\\tab 1\\par\n"), std::wstring::npos);
    EXPECT_NE(doc.find(L"12\\tab Ready\\tab Service\\tab 2.00014\\tab 31.01.2024  14:25:03\\tab 40,2\\tab 1\\tab "),
              std::wstring::npos);
    EXPECT_NE(doc.find(L"{\\b\\i Total Items:}\\tab 2\\par\n"), std::wstring::npos);
    // Both rows in one search string, so they must follow each other directly, with the backslash
    // doubled.
    EXPECT_NE(doc.find(L"3\\tab 17\\tab 1.500\\tab Lamp on\\par\n4\\tab 18\\tab -1.500\\tab clock\\\\set\\par\n"),
              std::wstring::npos);
    const std::wstring shown = visible(report.ToRtf(L"Log of {SIM}"));
    EXPECT_NE(shown.find(L"Log of {SIM}"), std::wstring::npos);
    EXPECT_NE(shown.find(L"ERR02:{lamp}"), std::wstring::npos);
    EXPECT_NE(shown.find(L"clock\\set"), std::wstring::npos);
}

TEST(DeviceLogReportTest, ALogReadOnlyInPartSaysWhyUnderItsRowsUntilCleared) {
    DeviceLogReport report = logReport();
    ErrorLogEntry error;
    error.m_nID = 1;
    report.m_ErrorLog.push_back(error);
    report.m_ErrorLog.m_strIncomplete = L"no reply from {record} 100";
    report.m_EventLog.m_strIncomplete = L"short chunk";
    const std::wstring doc = text(report.ToRtf(nullptr));
    // The state is not set on this entry, and anything but 6 reads "Service".
    const size_t row = doc.find(L"1\\tab Service\\tab Service\\tab ");
    const size_t errorNote = doc.find(L"{\\fs18\\b\\cf1 Incomplete: no reply from \\{record\\} 100\\par}\n");
    const size_t eventTable = doc.find(L"Device Component List");
    // The note follows "No data!" here because the event list is empty; an incomplete log is
    // reported even when no entry was read.
    const size_t eventNote =
        doc.find(L"{\\fs18\\b\\cf1 No data!\\par}\n{\\fs18\\b\\cf1 Incomplete: short chunk\\par}\n");
    // A missing text gives npos, the largest value, which would pass as "later" in the comparisons
    // below; hence the fatal checks first.
    ASSERT_NE(row, std::wstring::npos);
    ASSERT_NE(errorNote, std::wstring::npos);
    ASSERT_NE(eventNote, std::wstring::npos);
    EXPECT_LT(row, errorNote);
    EXPECT_LT(errorNote, eventTable);
    EXPECT_LT(eventTable, eventNote);

    // Clear must drop the reason along with the entries, or a later complete read would still be
    // shown as incomplete.
    report.m_ErrorLog.Clear();
    report.m_EventLog.Clear();
    EXPECT_EQ(text(report.ToRtf(nullptr)).find(L"Incomplete"), std::wstring::npos);
}

// The log tables on their page, measured: every column head and cell (9
// point, in the face the document names) fits between its tab stop and the
// next, the page the document declares leaves the description column room
// beside the others, and a wrapped description stays in its column.
struct RtfTable {
    std::vector<int> stops;                      // twips, 0 first
    std::vector<std::vector<std::wstring>> rows;  // heads first
    // Stays -1 when no \li line follows the heads, so that the comparison with the last tab stop
    // fails.
    int hanging = -1;                            // \li of the rows
};

// Takes the number right behind the first occurrence of `word`: "\\margl1134" gives 1134.
// `missing` is returned when the word is absent; a word with no digits behind it would make stoi
// throw.
int ControlNumber(const std::wstring& doc, const wchar_t* word, int missing) {
    const size_t at = doc.find(word);
    return at == std::wstring::npos ? missing : std::stoi(doc.substr(at + std::wcslen(word)));
}

std::vector<std::wstring> Cells(std::wstring line) {
    // "}\\par" has to go before "\\par", otherwise the closing brace of the heads would stay in
    // the last cell.
    for (const wchar_t* markup : {L"{\\ul\\b ", L"}\\par", L"\\par"})
        for (size_t at; (at = line.find(markup)) != std::wstring::npos;) line.erase(at, std::wcslen(markup));
    std::vector<std::wstring> cells;
    // Cuts at each "\\tab ", five characters with its space, so n tabs give n + 1 cells, empty
    // ones included. Escapes are left as written, so a cell containing them would measure too
    // wide.
    for (size_t start = 0;;) {
        const size_t tab = line.find(L"\\tab ", start);
        cells.push_back(line.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start));
        if (tab == std::wstring::npos) return cells;
        start = tab + 5;
    }
}

// Works line by line: a line of tab stops opens a table, the lines with tabs after it are its
// heads, then a \li line gives the indent, and further lines with tabs are the rows.
std::vector<RtfTable> LogTables(const std::wstring& doc) {
    std::vector<RtfTable> tables;
    std::vector<std::wstring> lines;
    for (size_t start = 0, end; start < doc.size(); start = end + 1) {
        // The last line may lack a line feed; it then ends with the document.
        end = doc.find(L'\n', start);
        if (end == std::wstring::npos) end = doc.size();
        lines.push_back(doc.substr(start, end - start));
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        // The tables are known by their first tab stop, 1000 or 800, which keeps out the identity
        // block with its 2300. A new first stop in the report needs a change here too.
        if (lines[i].rfind(L"\\pard\\tx1000", 0) != 0 && lines[i].rfind(L"\\pard\\tx800", 0) != 0) continue;
        // With 0 in front, column c runs from stops[c] to stops[c + 1].
        RtfTable table{{0}, {}, -1};
        for (size_t at = 0; (at = lines[i].find(L"\\tx", at)) != std::wstring::npos; at += 3)
            table.stops.push_back(std::stoi(lines[i].substr(at + 3)));
        // Shares `i` with the outer loop, so lines taken as heads or rows are not looked at again.
        for (++i; i < lines.size() && lines[i].find(L"\\tab") != std::wstring::npos; ++i)
            table.rows.push_back(Cells(lines[i]));
        if (i < lines.size() && lines[i].rfind(L"\\li", 0) == 0) {
            table.hanging = std::stoi(lines[i].substr(3));
            for (++i; i < lines.size() && lines[i].find(L"\\tab") != std::wstring::npos; ++i)
                table.rows.push_back(Cells(lines[i]));
        }
        // `i` now stands on the first line that is no row, and the outer loop steps over it. That
        // is harmless while another line separates two tables.
        tables.push_back(table);
    }
    return tables;
}

// The text's width in twips, 9 point, at 96 dpi (12 pixels, 15 twips each).
// A word processor without the document's face draws it in a wider one of
// its own ("DejaVu Sans"): the columns hold their texts in either.
int TextTwips(CDC& dc, const std::wstring& text, bool bold, const wchar_t* face = L"Microsoft Sans Serif") {
    LOGFONT lf{};
    // A negative height asks for the character height without internal leading: 12 pixels at 96
    // dpi are 9 point.
    lf.lfHeight = -12;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    std::wcscpy(lf.lfFaceName, face);
    HFONT font = ::CreateFontIndirectW(&lf);
    // The former font is kept to be selected again, because a font must not be deleted while a
    // device context holds it.
    HGDIOBJ old = ::SelectObject(dc.m_hDC, font);
    const CSize size = dc.GetTextExtent(text.c_str(), static_cast<int>(text.size()));
    ::SelectObject(dc.m_hDC, old);
    ::DeleteObject(font);
    // 1440 twips to the inch over 96 pixels make 15 twips a pixel.
    return static_cast<int>(size.cx) * 15;
}

TEST(DeviceLogReportTest, LogTablesFitTheirColumnsAndThePage) {
    for (ErrorLogForm form : {ErrorLogForm::Dated, ErrorLogForm::OperatingTime}) {
        SCOPED_TRACE(form == ErrorLogForm::Dated ? "dated" : "operating time");
        DeviceLogReport report(L"Tavra-T600", L"SIM00001", L"1.06", L"TCP_IP", L"KvoVakuTavra v2.6.0.0",
                               [](int) { return CString(L"Lamps updating"); }, form);
        // The values are chosen wide, five-digit IDs, long hours and several codes, so that
        // columns which hold them have room for ordinary rows.
        ErrorLogEntry error;
        error.m_nID = 65535;
        error.m_dHours = 12345.12345;
        error.m_nTime = 4102444799;  // 2099-12-31 23:59:59 UTC
        for (int code : {2, 10, 40}) error.m_Errors.Set(code);
        for (int code : {1, 12}) error.m_Warnings.Set(code);
        error.m_strText = L"f:00000001, D2:1, W:0, ERR02:Deuterium lamp ignition failed, ERR10:Leak detected";
        report.m_ErrorLog.push_back(error);
        EventLogEntry event;
        event.Set(65535, 65535, 44444444, L"Operation of the simulated history");
        report.m_EventLog.push_back(event);
        const std::wstring doc = text(report.ToRtf(nullptr));

        // The fallbacks are RTF's own defaults for a document that names no page. For the dated
        // form's frame this is 16838 - 1134 - 1134 = 14570 twips.
        const int page = ControlNumber(doc, L"\\paperw", 12240) - ControlNumber(doc, L"\\margl", 1800) -
                         ControlNumber(doc, L"\\margr", 1800);
        HDC screen = ::CreateCompatibleDC(nullptr);
        CDC dc;
        // The CDC only borrows the handle; Detach at the end takes it back, so it is deleted once
        // and not again by the destructor.
        dc.Attach(screen);
        const std::vector<RtfTable> tables = LogTables(doc);
        ASSERT_EQ(tables.size(), 2u) << testing::PrintToString(doc);
        for (const RtfTable& table : tables) {
            ASSERT_EQ(table.rows.size(), 2u) << "heads and one row";
            // Fatal, because the number of heads is used as an index into the stops below.
            ASSERT_LE(table.rows[0].size(), table.stops.size());
            // The dated error table has 8 heads, so this is stops[7] = 10300, which leaves 14570 -
            // 10300 = 4270 twips for the description.
            const int last = table.stops[table.rows[0].size() - 1];
            EXPECT_EQ(table.hanging, last) << "a wrapped description stays in its column";
            EXPECT_GE(page - last, 2500) << "the description column on the page";
            // The last column is left out, since a description may wrap. The others need 100 twips
            // to spare: an ID between 0 and 800 may be at most 700 wide. Row 0 holds the heads and
            // is measured bold.
            for (size_t r = 0; r < table.rows.size(); ++r)
                for (size_t c = 0; c + 1 < table.rows[r].size() && c + 1 < table.stops.size(); ++c)
                    for (const wchar_t* face : {L"Microsoft Sans Serif", L"DejaVu Sans"})
                        EXPECT_LE(TextTwips(dc, table.rows[r][c], r == 0, face) + 100,
                                  table.stops[c + 1] - table.stops[c])
                            << testing::PrintToString(table.rows[r][c]) << " in " << testing::PrintToString(face);
        }
        ::DeleteDC(dc.Detach());
    }
}

// At 2.0 hours the IDs decide: -4 (e), then both entries with ID 1 in read order (c, d), then 5
// (a). The entry at 0.5 (f) comes first and the NaN one (b) last. NaN compares false with
// everything, so a bare "<" on the hours would give the sort no valid order.
TEST(LogOrderTest, SortsByTimeThenIdAndKeepsTheReadOrderOfEqualEntries) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ErrorLogList errors;
    const struct {
        LONG id;
        double hours;
        const wchar_t* text;
    } rows[] = {{5, 2.0, L"a"}, {3, nan, L"b"}, {1, 2.0, L"c"}, {1, 2.0, L"d"}, {-4, 2.0, L"e"}, {9, 0.5, L"f"}};
    for (const auto& r : rows) {
        ErrorLogEntry e;
        e.m_nID = r.id;
        e.m_dHours = r.hours;
        e.m_strText = r.text;
        errors.push_back(e);
    }
    errors.Sort();
    std::wstring order;
    for (const auto& e : errors) order += e.m_strText.GetString();
    EXPECT_EQ(order, L"fecdab");

    EventLogList events;
    for (auto [id, seconds] : {std::pair{2, 100}, {1, 100}, {7, -5}, {1, 100}}) {
        EventLogEntry e;
        // The operation number records the place in the read order, 0 to 3, so the expected {2, 1,
        // 3, 0} lists original positions: -5 seconds first, then ID 1 twice in read order, then ID
        // 2.
        e.Set(id, static_cast<LONG>(events.size()), seconds, nullptr);
        events.push_back(e);
    }
    events.Sort();
    std::vector<LONG> operations;
    for (const auto& e : events) operations.push_back(e.m_nOperation);
    EXPECT_EQ(operations, (std::vector<LONG>{2, 1, 3, 0}));
}

}  // namespace
