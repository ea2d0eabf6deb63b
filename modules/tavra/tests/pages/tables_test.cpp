// The three method tables in the page templates that hold them: their
// layout, what they show of the records, what an edit through the mouse and
// keyboard stores, and the numbers the records cannot hold.
#include <cstring>

#include "AOTableCtrl.h"
#include "CHTableCtrl.h"
#include "GridCellCheck.h"
#include "GridCellCombo.h"
#include "GridCellNumeric.h"
#include "SPTableCtrl.h"
#include "pages_fixture.h"
#include "pages_ids.h"

using namespace pages_test;

namespace {

// A page template's dialog with only its table bound.
template <class Table>
class CTableHost : public CDialog {
public:
    // The table's id is only stored here, because its window does not exist until the dialog is
    // created and the data exchange runs.
    CTableHost(UINT templateId, int tableId) : CDialog(templateId), m_nTableId(tableId) {}
    Table m_Table;

protected:
    // Attaches m_Table to the grid window that the template created. The other controls of the
    // template stay unbound, so the table is tested without its page.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, m_nTableId, m_Table); }
    BOOL OnInitDialog() override {
        // The base call comes first because it runs the data exchange, which attaches m_Table.
        // Init() would otherwise work on a grid without a window.
        CDialog::OnInitDialog();
        m_Table.Init();
        return TRUE;
    }

private:
    int m_nTableId;
};

// Shows one table in its real page template for each test. A derived fixture names the template
// and the control in its constructor and adds the records its tests use.
template <class Table>
class TableTest : public ::testing::Test {
protected:
    TableTest(UINT templateId, int tableId) : host_(templateId, tableId), templateId_(templateId) {}
    void SetUp() override {
        ASSERT_TRUE(host_.Create(templateId_, window_.get()));
        host_.ShowWindow(SW_SHOW);
        // The log outlives a single test, so it is emptied to keep earlier messages out of this
        // one.
        kvo::user::clearMessageBoxLog();
    }
    void TearDown() override {
        // The handle is null when Create failed in SetUp, as TearDown runs in that case too. The
        // dialog is destroyed here, while its parent window still exists.
        if (host_.GetSafeHwnd()) host_.DestroyWindow();
        drive::pump();
    }
    Table& table() { return host_.m_Table; }

    // Declared before host_, so the parent is built first and destroyed last.
    HostWindow window_;
    CTableHost<Table> host_;
    UINT templateId_;
};

class ChannelTable : public TableTest<CCHTableCtrl> {
protected:
    ChannelTable() : TableTest(IDD_TAVRA_DETECTOR_PAGE1, IDC_TAVRA_CHANNEL_TABLE) {}
    void SetUp() override {
        TableTest::SetUp();
        // Each column has its own range of numbers and each row its own offset, so swapped cells
        // show up. Channel C, index 2, gets 202, 6, 502, 52 and an unticked box; odd indexes are
        // ticked.
        for (int i = 0; i < TAVRA_CHANNEL_COUNT; ++i)
            channels_[i] = {static_cast<WORD>(200 + i), static_cast<WORD>(4 + i), static_cast<WORD>(500 + i),
                            static_cast<WORD>(50 + i), static_cast<DWORD>(i % 2)};
    }
    TAVRA_CHANNEL_PARS channels_[TAVRA_CHANNEL_COUNT];
};

class OutputTable : public TableTest<CAOTableCtrl> {
protected:
    OutputTable() : TableTest(IDD_TAVRA_DETECTOR_PAGE3, IDC_TAVRA_OUTPUT_TABLE) {}
    // Each entry is the offset in millivolts, the ratio index and the channel index. {-100, 2, 8}
    // is shown as -0.100, 1V/AU and M1.
    TAVRA_ANALOG_OUTPUT outputs_[TAVRA_ANALOG_OUTPUT_COUNT] = {{0, 0, 0}, {-100, 2, 8}, {500, 6, 9}, {123, 5, 7}};
};

class SpectrumTable : public TableTest<CSPTableCtrl> {
protected:
    SpectrumTable() : TableTest(IDD_TAVRA_PDADETECTOR_PAGE1, IDC_TAVRA_SPECTRUM_TABLE) {}
    // 0xBEEF sits in the reserved word, which has no cell in the table, so a GetData that rebuilt
    // the block from the cells alone would lose it.
    TAVRA_SPECTRUM_PARS block_{200, 800, 8, 440, 50, 0xBEEF, 1};
};

}  // namespace

TEST_F(ChannelTable, LaysOutHeadingsLettersAndCellKinds) {
    // One heading row and eight channels; the six columns are the letter and the five settings.
    ASSERT_EQ(table().GetRowCount(), 9);
    ASSERT_EQ(table().GetColumnCount(), 6);
    EXPECT_EQ(table().GetFixedRowCount(), 1);
    EXPECT_EQ(table().GetFixedColumnCount(), 1);
    const wchar_t* headings[] = {L"", L"Sample WL [nm]", L"Sample BW [nm]", L"Reference WL [nm]", L"Reference BW [nm]",
                                 L"Reference Use"};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(str(table().GetItemText(0, c)), headings[c]);
    for (int r = 1; r <= 8; ++r) {
        EXPECT_EQ(str(table().GetItemText(r, 0)), std::wstring(1, static_cast<wchar_t>(L'A' + r - 1)));
        for (int c = 1; c <= 4; ++c) EXPECT_TRUE(table().GetCell(r, c)->IsKindOf(RUNTIME_CLASS(CGridCellNumericUInt)));
        EXPECT_TRUE(table().GetCell(r, 5)->IsKindOf(RUNTIME_CLASS(CGridCellCheck)));
    }
    // Every column holds its heading with room for two digits to spare.
    const int digits = table().GetColumnWidth(0);
    EXPECT_GT(digits, 0);
    for (int c = 1; c < 6; ++c) EXPECT_GT(table().GetColumnWidth(c), digits + 40) << c;
    // The mask picks the centring flag out of the cell's other format bits.
    EXPECT_EQ(table().GetItemFormat(3, 2) & DT_CENTER, static_cast<UINT>(DT_CENTER));
}

TEST_F(ChannelTable, ShowsTheRecordsAndReadsThemBack) {
    table().SetData(channels_);
    EXPECT_EQ(str(table().GetItemText(1, 1)), L"200");
    // Row 0 is the heading, so row 8 is channel index 7, and its reference wavelength is 500 + 7 =
    // 507.
    EXPECT_EQ(str(table().GetItemText(8, 3)), L"507");
    EXPECT_FALSE(static_cast<CGridCellCheck*>(table().GetCell(1, 5))->GetCheck());
    EXPECT_TRUE(static_cast<CGridCellCheck*>(table().GetCell(2, 5))->GetCheck());

    // Starts from zeros, so the values compared below have to come from the cells and not from the
    // array's earlier content.
    TAVRA_CHANNEL_PARS read[TAVRA_CHANNEL_COUNT] = {};
    ASSERT_TRUE(table().GetData(read));
    EXPECT_EQ(std::memcmp(read, channels_, sizeof(read)), 0);
}

TEST_F(ChannelTable, EditsByMouseAndKeyboardReachTheRecords) {
    table().SetData(channels_);
    typeIntoCell(table(), 3, 1, L"254");   // sample WL of C
    typeIntoCell(table(), 8, 4, L"16");    // reference BW of H
    // A starts unticked and B ticked, so the two clicks cover both directions.
    clickCell(table(), 1, 5);              // reference use of A: ticked
    clickCell(table(), 2, 5);              // reference use of B: cleared
    TAVRA_CHANNEL_PARS read[TAVRA_CHANNEL_COUNT];
    std::memcpy(read, channels_, sizeof(read));
    ASSERT_TRUE(table().GetData(read));
    EXPECT_EQ(read[2].wSampleWL, 254);
    EXPECT_EQ(read[7].wRefBW, 16);
    EXPECT_EQ(read[0].dwRefUse, 1u);
    EXPECT_EQ(read[1].dwRefUse, 0u);
    EXPECT_EQ(read[4].wSampleWL, channels_[4].wSampleWL) << "untouched rows stay";
}

TEST_F(ChannelTable, RefusesNumbersTheRecordCannotHold) {
    table().SetData(channels_);
    // Text without leading digits counts as 0, and " 12x" gives the 12 in front. The refused
    // numbers would otherwise wrap in 16 bits: 65536 to 0 and -5 to 65531. The twenty-digit number
    // is too large even for 64 bits.
    struct Case {
        const wchar_t* text;
        bool accepted;
        WORD stored;
    } cases[] = {
        {L"65535", true, 65535}, {L"70000", false, 0}, {L"65536", false, 0}, {L"-5", false, 0},
        {L"", true, 0},          {L"abc", true, 0},    {L" 12x", true, 12},  {L"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        // Sets the text past the cell's editor, so the refusal has to come from GetData itself and
        // not from a filter on the keys.
        table().SetItemText(4, 2, c.text);  // sample BW of D, as typed or pasted
        TAVRA_CHANNEL_PARS read[TAVRA_CHANNEL_COUNT];
        std::memcpy(read, channels_, sizeof(read));
        CString refusal;
        EXPECT_EQ(table().GetData(read, &refusal), c.accepted) << CStringA(c.text).GetString();
        if (c.accepted) {
            EXPECT_EQ(read[3].wSampleBW, c.stored) << CStringA(c.text).GetString();
            continue;
        }
        EXPECT_EQ(std::memcmp(read, channels_, sizeof(read)), 0) << "a refused table changes nothing";
        // The message is put together from the column's heading, the row's letter and the text as
        // entered, so the user can find the cell.
        EXPECT_EQ(str(refusal), L"Sample BW [nm] (D) is " + std::wstring(c.text) +
                                    L", but it should be between 0 and 65535.");
        // The refusal also moves the focus to the offending cell.
        EXPECT_EQ(table().GetFocusCell(), CCellID(4, 2));
    }
}

TEST_F(OutputTable, LaysOutChannelRatioAndOffset) {
    ASSERT_EQ(table().GetRowCount(), 5);
    ASSERT_EQ(table().GetColumnCount(), 4);
    EXPECT_EQ(str(table().GetItemText(0, 1)), L"Channel");
    EXPECT_EQ(str(table().GetItemText(0, 2)), L"Ratio");
    EXPECT_EQ(str(table().GetItemText(0, 3)), L"Offset [V]");
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(str(table().GetItemText(r, 0)), std::to_wstring(r));
        // The cast gives null for a cell of another kind, so both pointers are checked before
        // their options are read.
        auto* channel = dynamic_cast<CGridCellCombo*>(table().GetCell(r, 1));
        auto* ratio = dynamic_cast<CGridCellCombo*>(table().GetCell(r, 2));
        ASSERT_TRUE(channel && ratio);
        // Ten channels to choose from: A to H at 0 to 7, then M1 at 8 and M2 at 9. The option's
        // position is the index the record stores.
        ASSERT_EQ(channel->GetOptions().GetSize(), 10);
        EXPECT_EQ(str(channel->GetOptions()[8]), L"M1");
        ASSERT_EQ(ratio->GetOptions().GetSize(), 7);
        EXPECT_EQ(str(ratio->GetOptions()[6]), L"---");
        EXPECT_TRUE(table().GetCell(r, 3)->IsKindOf(RUNTIME_CLASS(CGridCellNumericDbl)));
    }
}

TEST_F(OutputTable, ShowsTheOutputsAndReadsThemBack) {
    table().SetData(outputs_);
    const wchar_t* shown[4][3] = {{L"A", L"0.2V/AU", L"0.000"},
                                  {L"M1", L"1V/AU", L"-0.100"},
                                  {L"M2", L"---", L"0.500"},
                                  {L"H", L"10V/AU", L"0.123"}};
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(str(table().GetItemText(r, c)), shown[r - 1][c - 1]) << r << "," << c;
    TAVRA_ANALOG_OUTPUT read[TAVRA_ANALOG_OUTPUT_COUNT] = {};
    ASSERT_TRUE(table().GetData(read));
    EXPECT_EQ(std::memcmp(read, outputs_, sizeof(read)), 0);
}

TEST_F(OutputTable, EditsReachTheOutputsAndAnIndexWithoutChoiceStays) {
    TAVRA_ANALOG_OUTPUT stored[TAVRA_ANALOG_OUTPUT_COUNT];
    std::memcpy(stored, outputs_, sizeof(stored));
    // The options end at 9, so 12 selects none of them and the cell stays blank.
    stored[0].nChannel = 12;  // no such channel: the cell shows no choice
    table().SetData(stored);
    EXPECT_EQ(str(table().GetItemText(1, 1)), L"");
    chooseInCell(table(), 2, 1, 3);         // output 2 puts out D
    chooseInCell(table(), 4, 2, 1);         // output 4 at 0.5V/AU
    typeIntoCell(table(), 3, 3, L"0.1234"); // output 3's offset: truncated to mV
    TAVRA_ANALOG_OUTPUT read[TAVRA_ANALOG_OUTPUT_COUNT];
    std::memcpy(read, stored, sizeof(read));
    ASSERT_TRUE(table().GetData(read));
    EXPECT_EQ(read[0].nChannel, 12) << "no choice keeps the stored index";
    EXPECT_EQ(read[1].nChannel, 3);
    EXPECT_EQ(read[3].nRatio, 1);
    // 0.1234 V is 123.4 mV, and the fraction is dropped.
    EXPECT_EQ(read[2].nOffset, 123);
}

TEST_F(OutputTable, OffsetsSurviveBeingShownAndReadBack) {
    // Three places of volts are whole millivolts, whatever binary makes of
    // them (-32.763 is a hair above -32.763 in binary: cut, it would lose one).
    for (SHORT mv : {-32768, -32763, -1, 1, 123, 4093, 32767}) {
        TAVRA_ANALOG_OUTPUT outputs[TAVRA_ANALOG_OUTPUT_COUNT] = {};
        outputs[0].nOffset = mv;
        table().SetData(outputs);
        ASSERT_TRUE(table().GetData(outputs));
        EXPECT_EQ(outputs[0].nOffset, mv) << str(table().GetItemText(1, 3));
    }
}

TEST_F(OutputTable, RefusesAnOffsetTheRecordCannotHold) {
    table().SetData(outputs_);
    // The limits are those of a signed 16-bit count of millivolts. -0.0009 V is -0.9 mV and is cut
    // towards zero. 65.6 V is 65600 mV and would wrap to 64, a believable but wrong offset; -40 V
    // would wrap to 25536.
    struct Case {
        const wchar_t* text;
        bool accepted;
        SHORT stored;
    } cases[] = {{L"32.767", true, 32767}, {L"-32.768", true, -32768}, {L"-0.0009", true, 0},
                 {L"65.6", false, 0},      {L"-40", false, 0},         {L"1e9", false, 0}};
    for (const Case& c : cases) {
        table().SetItemText(2, 3, c.text);
        TAVRA_ANALOG_OUTPUT read[TAVRA_ANALOG_OUTPUT_COUNT];
        std::memcpy(read, outputs_, sizeof(read));
        CString refusal;
        EXPECT_EQ(table().GetData(read, &refusal), c.accepted) << CStringA(c.text).GetString();
        if (c.accepted) {
            EXPECT_EQ(read[1].nOffset, c.stored) << CStringA(c.text).GetString();
        } else {
            EXPECT_EQ(std::memcmp(read, outputs_, sizeof(read)), 0);
            // The limits are given in volts, the unit of the column, though the record holds
            // millivolts.
            EXPECT_EQ(str(refusal), L"Offset [V] (2) is " + std::wstring(c.text) +
                                        L", but it should be between -32.768 and 32.767.");
        }
    }
}

TEST_F(SpectrumTable, LaysOutOneRowUnderItsHeadings) {
    ASSERT_EQ(table().GetRowCount(), 2);
    ASSERT_EQ(table().GetColumnCount(), 6);
    EXPECT_EQ(table().GetFixedRowCount(), 1);
    // A single record needs no row label, so the settings start at column 0 here, one column
    // earlier than in the channel table.
    EXPECT_EQ(table().GetFixedColumnCount(), 0);
    const wchar_t* headings[] = {L"Start WL [nm]", L"Stop WL [nm]", L"Sample BW [nm]", L"Reference WL [nm]",
                                 L"Reference BW [nm]", L"Reference Use"};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(str(table().GetItemText(0, c)), headings[c]);
    for (int c = 0; c < 5; ++c) EXPECT_TRUE(table().GetCell(1, c)->IsKindOf(RUNTIME_CLASS(CGridCellNumericUInt)));
    EXPECT_TRUE(table().GetCell(1, 5)->IsKindOf(RUNTIME_CLASS(CGridCellCheck)));
    EXPECT_FALSE(table().GetColumnResize());
    EXPECT_FALSE(table().GetRowResize());
    EXPECT_FALSE(table().IsSelectable());
    // The heading keeps its height; the data row takes the rest of the window.
    CRect client;
    table().GetClientRect(&client);
    // The two heights add up exactly, so the rows leave no empty strip and need no vertical
    // scrolling.
    EXPECT_EQ(table().GetRowHeight(0) + table().GetRowHeight(1), client.Height());
    for (int c = 0; c < 6; ++c)
        EXPECT_GE(table().GetColumnWidth(c), table().GetCell(0, c)->GetTextExtent(table().GetItemText(0, c)).cx + 10);
}

TEST_F(SpectrumTable, RoundTripsTheBlockAndKeepsItsReservedWord) {
    table().SetData(block_);
    const wchar_t* shown[] = {L"200", L"800", L"8", L"440", L"50"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(str(table().GetItemText(1, c)), shown[c]);
    EXPECT_TRUE(static_cast<CGridCellCheck*>(table().GetCell(1, 5))->GetCheck());

    typeIntoCell(table(), 1, 1, L"650");
    clickCell(table(), 1, 5);  // reference use off
    // Starts as a copy of the block, so the reserved word is there to be kept when GetData fills
    // in the fields.
    TAVRA_SPECTRUM_PARS read = block_;
    ASSERT_TRUE(table().GetData(read));
    EXPECT_EQ(read.wStopWL, 650);
    EXPECT_EQ(read.dwRefUse, 0u);
    EXPECT_EQ(read.wReserved, 0xBEEF) << "the bytes the module does not use stay as read";
    EXPECT_EQ(read.wStartWL, 200);
    // read still holds 0 from the pass before, so the 1 expected below has to come from the cell.
    clickCell(table(), 1, 5);
    ASSERT_TRUE(table().GetData(read));
    EXPECT_EQ(read.dwRefUse, 1u);
}

TEST_F(SpectrumTable, RefusesAWavelengthBeyondSixteenBits) {
    table().SetData(block_);
    // The number goes in through the real editor, which takes it; the range is enforced when the
    // table is read.
    typeIntoCell(table(), 1, 0, L"70000");
    TAVRA_SPECTRUM_PARS read = block_;
    CString refusal;
    EXPECT_FALSE(table().GetData(read, &refusal));
    EXPECT_EQ(std::memcmp(&read, &block_, sizeof(read)), 0) << "not 4464: the low 16 bits would be another wavelength";
    EXPECT_EQ(str(refusal), L"Start WL [nm] is 70000, but it should be between 0 and 65535.");
}
