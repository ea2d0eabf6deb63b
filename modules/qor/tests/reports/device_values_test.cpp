// The instrument's value table as items under group headings, and the
// device information report with its decoded error history.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QorDeviceInfoReport.h"
#include "QorTexts.h"
#include "ReportRtf.h"
#include "qor_link_module.h"

namespace {

using qor_test::LinkModule;

std::wstring W(const CString& s) { return s.GetString(); }

// One expected list entry. A heading has an empty label and its name as the value; an item's flags
// combine its group, its memories and, where copies disagree, the difference mark.
struct Row {
    const wchar_t* label;
    const wchar_t* value;
    DWORD flags;
};

// A size mismatch leaves this helper before the loop, so neither list is indexed past its end. The
// calling test still goes on to its next case.
void ExpectItems(const QorInfoItemList& list, const std::vector<Row>& rows, const char* name) {
    ASSERT_EQ(list.size(), rows.size()) << name;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(W(list[i].m_strLabel), rows[i].label) << name << " row " << i;
        EXPECT_EQ(W(list[i].m_strValue), rows[i].value) << name << " row " << i;
        EXPECT_EQ(list[i].m_dwFlags, rows[i].flags) << name << " row " << i;
    }
}

TEST(QorDeviceValues, ItemsGoUnderTheirGroupHeadings) {
    const DWORD G = QOR_INFO_GENERAL, C = QOR_INFO_MEM_CODE, F = QOR_INFO_MEM_FRAM, R = QOR_INFO_MEM_RAM;
    // These six headings appear in each non-empty table, even with no items under them.
    // Configuration is added for series 18, and Other values when an item belongs there.
    const std::vector<Row> otherHeadings = {{L"", L"Parameter", QOR_INFO_PARAMETER},
                                            {L"", L"Calibration values", QOR_INFO_CALIBRATION},
                                            {L"", L"Limit values", QOR_INFO_LIMIT},
                                            {L"", L"Information values", QOR_INFO_INFORMATION},
                                            {L"", L"Measured values", QOR_INFO_MEASURED},
                                            {L"", L"System value", QOR_INFO_SYSTEM}};
    // Builds a full expected table as head, then the six fixed headings, then tail. The vectors
    // are taken by value, so the shared headings stay unchanged between cases.
    auto with = [&](std::vector<Row> head, std::vector<Row> tail = {}) {
        head.insert(head.end(), otherHeadings.begin(), otherHeadings.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // In a prefix the first letter names the memory (C Code, F Fram, R Ram) and the second the
    // group. FP_Offset is only the second item, so it lands in General despite its P. XZ_Odd comes
    // late enough to count: both letters are unknown, and without a colon its value is empty.
    // Empty pieces and pieces without a prefix give no row, and if no row is left there are no
    // headings either.
    struct Case {
        const char* name;
        const wchar_t* text;
        bool series18;
        std::vector<Row> rows;
    } cases[] = {
        {"two leading items are General whatever their letter", L"CG_Lamp:12;FP_Offset:3", false,
         with({{L"", L"General", G}, {L"Lamp", L"12", G | C}, {L"Offset", L"3", G | F}})},
        {"Configuration heading on series 18", L"CG_Lamp:12", true,
         [&] {
             auto rows = with({{L"", L"General", G}, {L"Lamp", L"12", G | C}});
             // Position 2 is behind the General heading and Lamp, so Configuration stands directly
             // before Parameter.
             rows.insert(rows.begin() + 2, {L"", L"Configuration", QOR_INFO_CONFIGURATION});
             return rows;
         }()},
        {"from the eighth item on the letters count; an unknown letter is Other",
         L"CG_a:1;CG_b:2;CG_c:3;CG_d:4;CG_e:5;CG_f:6;CG_g:7;RP_Gain:9;XZ_Odd;;no prefix:1", false,
         with({{L"", L"General", G}, {L"a", L"1", G | C}, {L"b", L"2", G | C}, {L"c", L"3", G | C},
               {L"d", L"4", G | C}, {L"e", L"5", G | C}, {L"f", L"6", G | C}, {L"g", L"7", G | C}},
              {{L"", L"Other values", QOR_INFO_OTHER}, {L"Odd", L"", QOR_INFO_OTHER | QOR_INFO_MEM_OTHER}})},
        {"same label, same value: listed once, memories merged", L"CG_Lamp:12;RG_Lamp:12", false,
         with({{L"", L"General", G}, {L"Lamp", L"12", G | C | R}})},
        {"same label, other value: both listed and marked", L"CG_Zero:1;FG_Zero:2", false,
         with({{L"", L"General", G},
               {L"Zero", L"1", G | C | QOR_INFO_DIFFERENT},
               {L"Zero", L"2", G | F | QOR_INFO_DIFFERENT}})},
        {"value keeps its colons", L"RG_Time:12:30", false, with({{L"", L"General", G}, {L"Time", L"12:30", G | R}})},
        {"nothing usable", L";x;;ab", false, {}},
    };
    for (const Case& c : cases) {
        // The list starts with an old entry to show that parsing replaces the contents. The last
        // case expects an empty list, so the entry must go even when the text yields nothing.
        QorInfoItemList list{QorInfoItem(L"stale", L"", QOR_INFO_GENERAL)};
        ParseQorDeviceValues(c.text, c.series18, list);
        // with() cannot place a row between the fixed headings, so Gain is checked here and then
        // removed. General is row 0, a to g are rows 1 to 7, Parameter is row 8 and Gain row 9.
        // The case is found by the start of its name; if that is reworded, Gain stays in the list
        // and the size check fails.
        if (std::string(c.name).rfind("from the eighth", 0) == 0) {
            // Gain (Parameter, Ram) sits right under its heading.
            ASSERT_GT(list.size(), 9u);
            EXPECT_EQ(W(list[9].m_strLabel), L"Gain");
            EXPECT_EQ(list[9].m_dwFlags, QOR_INFO_PARAMETER | R);
            list.erase(list.begin() + 9);
        }
        ExpectItems(list, c.rows, c.name);
    }
}

// Memories are listed in the order Code, Fram, Ram whatever the group, and an unknown one shows as
// a question mark. A differing item is coloured and bold, and braces and backslashes in label or
// value are escaped so that they cannot end the RTF group.
TEST(QorDeviceValues, ItemRowsShowMemoryAndMarkDifferences) {
    struct Case {
        QorInfoItem item;
        const wchar_t* rtf;
    } cases[] = {
        {QorInfoItem::Heading(L"General", QOR_INFO_GENERAL), L"{\\b General}\\par\n"},
        {QorInfoItem(L"Lamp", L"12", QOR_INFO_GENERAL | QOR_INFO_MEM_CODE), L"{Lamp: \\tab 12 \\tab (Code)}\\par\n"},
        {QorInfoItem(L"L", L"1", QOR_INFO_MEM_CODE | QOR_INFO_MEM_FRAM | QOR_INFO_MEM_RAM),
         L"{L: \\tab 1 \\tab (Code,Fram,Ram)}\\par\n"},
        {QorInfoItem(L"L", L"1", QOR_INFO_MEM_OTHER | QOR_INFO_DIFFERENT), L"{\\cf1\\b L: \\tab 1 \\tab (?)}\\par\n"},
        {QorInfoItem(L"a{b}", L"c\\d", QOR_INFO_MEM_RAM), L"{a\\{b\\}: \\tab c\\\\d \\tab (Ram)}\\par\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(W(c.item.ToRtf()), c.rtf);
}

class QorInfoReport : public ::testing::Test {
protected:
    LinkModule m_Module;  // the state and error texts come from the module's string table
    QorDeviceInfoReport m_Report{L"Qor18DAD800", L"SN1", L"1.00", L"TCP", L"Qor"};

    // Each call replaces the items of the shared report, so CountDifferent and later ToRtf calls
    // refer to the table parsed last. A null title selects the default one.
    std::wstring Document(const wchar_t* values, bool series18 = true) {
        AFX_MANAGE_STATE(m_Module.State());
        ParseQorDeviceValues(values, series18, m_Report.m_Items);
        return W(m_Report.ToRtf(nullptr));
    }
    // Expected texts are escaped the way the report escapes them; otherwise a brace or backslash
    // in a string resource would break the comparison.
    std::wstring Text(CString s) {
        AFX_MANAGE_STATE(m_Module.State());
        return W(RtfEscape(s));
    }
};

TEST_F(QorInfoReport, DocumentFrameAndDifferentItems) {
    const std::wstring doc = Document(L"CG_Zero:1;FG_Zero:2;RG_Lamp:5");
    EXPECT_EQ(doc.rfind(W(RtfDocumentHeader()) + L"{\\qc\\fs20\\b Device Info List\\par\\par }\n", 0), 0u);
    EXPECT_NE(doc.find(L"{\\b\\i Driver:}\\tab Qor\\par\n{\\b\\i Different Items:}\\tab {\\cf1\\b 2 - run autozero}"
                       L"\\par\n\\par\n\\pard\\tx2300\\tx5000\\tx11000\n{\\b General}\\par\n"),
              std::wstring::npos);
    EXPECT_NE(doc.find(L"(Ram)}\\par\n\\par {\\b Configuration}\\par\n"), std::wstring::npos)
        << "every heading after the first stands apart";
    // This must come before the next Document call, which replaces the items. The count is of
    // rows, not of pairs: two copies of Zero give 2, and the three copies of Z below give 3.
    EXPECT_EQ(m_Report.CountDifferent(), 2);
    EXPECT_EQ(doc.back(), L'}');

    const std::wstring three = Document(L"CG_Z:1;FG_Z:2;RG_Z:3");
    EXPECT_NE(three.find(L"{\\b\\i Different Items:}\\tab {\\cf1\\b 3}\\par\n"), std::wstring::npos);
    const std::wstring none = Document(L"CG_Lamp:5");
    EXPECT_EQ(none.find(L"Different Items"), std::wstring::npos);

    // Without items the report still has its frame and the title passed in, and ends with the "No
    // data!" line.
    m_Report.m_Items.clear();
    const std::wstring empty = W(m_Report.ToRtf(L"Qor Info"));
    EXPECT_NE(empty.find(L"{\\qc\\fs20\\b Qor Info\\par\\par }"), std::wstring::npos);
    const std::wstring tail = L"\\pard\\tx2300\\tx5000\\tx11000\n{\\fs18\\b\\cf1 No data!\\par}\n}";
    EXPECT_EQ(empty.substr(empty.size() - tail.size()), tail);
}

// Each x starts a word of five bytes: the status, then ERR0 to ERR3. In 0700800001 the status is
// 7; 80 in ERR1 is bit 7, so index 8 + 7 = 15, and 01 in ERR3 is bit 0, so index 24. The report
// prints the index plus one, 16 and 25, while the text is looked up by the index itself.
TEST_F(QorInfoReport, ErrorHistoryDecodesWordsLowestByteFirst) {
    const std::wstring doc = Document(L"CG_ERRORS_HISTORY:x0501000000x0000000000x0700800001");
    const std::wstring decoded =
        L"\\par{\\b\\i Decode error history}\\par\n"
        L"1) 0x0501000000\\par \n   - status 5: " + Text(GetQorStateText(5)) + L"\\par\n"
        L"   - error 1: ERR0 bit0: " + Text(GetOldErrorText(0)) + L"\\par\n"
        L"3) 0x0700800001\\par \n   - status 7: " + Text(GetQorStateText(7)) + L"\\par\n"
        L"   - error 16: ERR1 bit7: " + Text(GetOldErrorText(15)) + L"\\par\n"
        L"   - error 25: ERR3 bit0: " + Text(GetOldErrorText(24)) + L"\\par\n}";
    EXPECT_EQ(doc.substr(doc.size() - decoded.size()), decoded) << "entry 2 (word 0) prints nothing but is numbered";

    // A zero word and a word that is too short both leave the heading followed by "No errors".
    // Without a history item, as checked below, the heading is absent as well.
    for (const wchar_t* nothing : {L"CG_ERRORS_HISTORY:x0000000000", L"CG_ERRORS_HISTORY:x05"}) {
        const std::wstring d = Document(nothing);
        EXPECT_NE(d.find(L"{\\b\\i Decode error history}\\par\n   - No errors\\par\n}"), std::wstring::npos)
            << CStringA(nothing).GetString();
    }
    EXPECT_EQ(Document(L"CG_Lamp:5").find(L"Decode error history"), std::wstring::npos);
}

TEST_F(QorInfoReport, ErrorLogDecodesTimeStatesAndMask) {
    // 7200 s, state 2 -> 9, errors 0 and 57.
    const wchar_t* entry = L"00001C20020900000100000000000002";
    const std::wstring doc = Document((std::wstring(L"CG_ERRORS_LOG:x") + entry).c_str());
    const std::wstring decoded =
        L"\\par{\\b\\i Decode error history}\\par\n"
        L"1) " + std::wstring(entry) + L"\\par \n   - dev. time: 2.0000 h\\par\n"
        L"   - prev. state 2: " + Text(GetQorStateText(2)) + L"\\par\n"
        L"   - state 9: " + Text(GetQorStateText(9)) + L"\\par\n"
        L"   - error 0: " + Text(GetErrorBitText(0)) + L"\\par\n"
        L"   - error 57: " + Text(GetErrorBitText(57)) + L"\\par\n}";
    EXPECT_EQ(doc.substr(doc.size() - decoded.size()), decoded);

    // An intact entry with an empty mask counts as decoded, so "No errors" is not printed. The
    // damaged entry differs from the good one above by a small c and a trailing x; its mask has
    // bits set, yet nothing is decoded and "No errors" appears.
    struct Case {
        const char* name;
        const wchar_t* values;
        const wchar_t* tail;
    } cases[] = {
        {"an entry without errors counts but prints nothing", L"CG_ERRORS_LOG:x00001C20020900000000000000000000",
         L"{\\b\\i Decode error history}\\par\n}"},
        {"a damaged entry ends the decoding", L"CG_ERRORS_LOG:x00001c20020900000100000000000002x" ,
         L"{\\b\\i Decode error history}\\par\n   - No errors\\par\n}"},
        {"a short entry ends it too", L"CG_ERRORS_LOG:x0000",
         L"{\\b\\i Decode error history}\\par\n   - No errors\\par\n}"},
    };
    for (const Case& c : cases) {
        const std::wstring d = Document(c.values);
        const std::wstring tail = c.tail;
        // Stops the test before the subtraction below could wrap around on a document shorter than
        // the expected tail.
        ASSERT_GE(d.size(), tail.size()) << c.name;
        EXPECT_EQ(d.substr(d.size() - tail.size()), tail) << c.name;
    }
}

}  // namespace
