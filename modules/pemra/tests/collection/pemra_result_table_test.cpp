// The result table as the station reads it: the table's description, the
// seven columns, each cell's text and style, and the refusals (a table id
// the station did not get, rows and columns outside the table).
#include <gtest/gtest.h>

#include <string>

#include "PemraTexts.h"
#include "Pemra_FRCResultTable.h"
#include "kvo/base/assert.h"

namespace {

class PemraResultTable : public ::testing::Test {
protected:
    void SetUp() override {
        // Two fractions; the second filled its tube and went on in the next.
        m_Table.AddResultRow(0.5, 1.25, 3, L"Peak 1", 0.75, L"A3");
        m_Table.AddResultRow(2.0, 4.5, 4, L"Peak 2", 8.0, L"A4");
        m_Table.AddResultRow(4.5, 5.125, 5, L"Peak 2", 1.25, L"A5");
    }
    std::atomic<long> m_nTableId{-1};
    CPemra_FRCResultTable m_Table{m_nTableId};
};

TEST_F(PemraResultTable, DescriptionTakesTheStationsIndex) {
    kvo::base::AssertCapture asserts;
    EXPECT_EQ(m_Table.GetTableCount(), 1);
    long id = -1, rows = -1, cols = -1;
    CString name, description = L"untouched";
    ASSERT_TRUE(m_Table.GetTableInfo(4, &id, name, description, &rows, &cols));
    EXPECT_EQ(m_nTableId.load(), 4);
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(name.IsEmpty());
    EXPECT_EQ(name, LoadPemraText(8194));
    EXPECT_EQ(description, L"untouched");
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(cols, 7);
    EXPECT_EQ(asserts.count(), 0u);

    // Described again without the runtime's preparation: reported.
    ASSERT_TRUE(m_Table.GetTableInfo(5, &id, name, description, &rows, &cols));
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.reports()[0].expression, L"m_nFRCResultTable==-1");
    EXPECT_EQ(m_nTableId.load(), 5);
}

TEST_F(PemraResultTable, Columns) {
    m_nTableId = 2;
    struct Case {
        long type, width, decimals;
        CString name;
    } cases[] = {
        {4, 40, 0, LoadPemraText(8215)}, {5, 64, 2, LoadPemraText(8216)}, {5, 64, 2, LoadPemraText(8217)},
        {0, 160, 0, LoadPemraText(8218)}, {4, 48, 0, L"Tube"},          {0, 56, 0, L"Tube ID"},
        {5, 64, 2, L"Volume"},
    };
    kvo::base::AssertCapture asserts;
    for (long col = 0; col < 7; ++col) {
        long type = -1, width = -1, decimals = -1, hidden = -1, disabled = -1;
        CString name, tooltip = L"kept";
        ASSERT_TRUE(m_Table.GetColumnInfo(2, col, type, &width, &decimals, &hidden, &disabled, name, tooltip));
        const Case& c = cases[col];
        EXPECT_EQ(type, c.type) << col;
        EXPECT_EQ(width, c.width) << col;
        EXPECT_EQ(decimals, c.decimals) << col;
        EXPECT_EQ(hidden, 0) << col;
        EXPECT_EQ(disabled, 0) << col;
        EXPECT_FALSE(name.IsEmpty()) << col;
        EXPECT_EQ(name, c.name) << col;
        EXPECT_EQ(tooltip, L"kept") << col;
    }
    EXPECT_EQ(asserts.count(), 0u);
    long type = 0;
    CString name, tooltip;
    EXPECT_FALSE(m_Table.GetColumnInfo(2, 7, type, nullptr, nullptr, nullptr, nullptr, name, tooltip));
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.reports()[0].expression, L"0");
    EXPECT_TRUE(m_Table.GetColumnInfo(3, 0, type, nullptr, nullptr, nullptr, nullptr, name, tooltip));
    ASSERT_EQ(asserts.count(), 2u);
    EXPECT_EQ(asserts.reports()[1].expression, L"GlobalID==m_nFRCResultTable");
}

TEST_F(PemraResultTable, CellsAndStyles) {
    m_nTableId = 0;
    struct Case {
        long row, col;
        const wchar_t* value;
        long style;
    } cases[] = {
        {0, 0, L"1", 1},      {1, 0, L"2", 1},       {2, 0, L"3", 1},      {0, 1, L"0.5", 2},
        {0, 2, L"1.25", 2},   {2, 2, L"5.125", 2},   {1, 3, L"Peak 2", 1}, {2, 3, L"Peak 2", 1},
        {1, 4, L"4", 3},      {2, 4, L"5", 3},       {1, 5, L"A4", 3},     {0, 6, L"0.75", 2},
        {1, 6, L"8", 2},
    };
    kvo::base::AssertCapture asserts;
    for (const auto& c : cases) {
        CString value;
        long style = -1;
        ASSERT_TRUE(m_Table.GetCellValue(0, c.row, c.col, value, style)) << c.row << "/" << c.col;
        EXPECT_EQ(value, c.value) << c.row << "/" << c.col;
        EXPECT_EQ(style, c.style) << c.row << "/" << c.col;
    }
    EXPECT_EQ(asserts.count(), 0u);

    struct Refusal {
        long row, col;
        const wchar_t* expression;
    } refusals[] = {{5, 0, L"0"}, {3, 1, L"0"}, {-1, 0, L"Row>=0"}, {0, 7, L"0"}, {0, -1, L"0"}};
    for (const auto& r : refusals) {
        asserts.clear();
        CString value = L"kept";
        long style = 9;
        EXPECT_FALSE(m_Table.GetCellValue(0, r.row, r.col, value, style)) << r.row << "/" << r.col;
        EXPECT_EQ(value, L"kept");
        ASSERT_EQ(asserts.count(), 1u) << r.row << "/" << r.col;
        EXPECT_EQ(asserts.reports()[0].expression, r.expression);
    }
}

TEST_F(PemraResultTable, ANewRunStartsEmpty) {
    m_Table.RemoveAll();
    EXPECT_EQ(m_Table.GetRowCount(), 0);
    m_Table.AddResultRow(1.0, 2.0, 1, L"Again", 1.0, L"?");
    CMyFRCResultTableRow row;
    ASSERT_TRUE(m_Table.GetRow(0, row));
    EXPECT_EQ(row.m_nIndex, 0);
    EXPECT_EQ(row.m_strTubeName, L"?");
}

}  // namespace

// Parts of a collection wait for their place; releasing one releases every
// part before it, in order, and leaves the later ones waiting. Releasing the
// last waiting part empties the list without stepping past it.
TEST(PemraResultTableParts, ReleaseTakesThePartAndThoseBeforeIt) {
    std::atomic<long> tableId{-1};
    CPemra_FRCResultTable table{tableId};
    for (int portion = 1; portion <= 4; ++portion)
        table.AddResultRow(portion, portion + 0.5, portion, L"Peak", 1.0, L"A1", portion);
    EXPECT_EQ(table.GetRowCount(), 0);
    table.Release(2);
    ASSERT_EQ(table.GetRowCount(), 2);
    table.Release(4);  // the last waiting part: nothing is left behind it
    ASSERT_EQ(table.GetRowCount(), 4);
    for (int i = 0; i < 4; ++i) {
        CMyFRCResultTableRow row;
        ASSERT_TRUE(table.GetRow(i, row));
        EXPECT_EQ(row.m_nTube, i + 1) << i;
    }
    table.Release(3);  // already released: no effect
    EXPECT_EQ(table.GetRowCount(), 4);
}

// A part whose valve was seen open at its tube for only part of its window
// keeps that share of its volume, whether the share came before or after
// its row was added; a part that reached no tube keeps its text and no
// volume is scaled twice.
TEST(PemraResultTableParts, APartKeepsTheShareOfItsWindowItsTubeGot) {
    std::atomic<long> tableId{-1};
    CPemra_FRCResultTable table{tableId};
    table.Keep(1, 0.75);  // before its row: the valve opened late
    table.AddResultRow(1.0, 2.0, 1, L"Peak", 0.1, L"A1", 1);
    table.AddResultRow(2.0, 2.5, 2, L"Peak", 0.05, L"A2", 2);
    table.Keep(2, -0.5);  // never below nothing
    table.AddResultRow(3.0, 4.0, 3, L"Peak", 0.1, L"A3", 3);
    table.AddResultRow(4.0, 5.0, 4, L"Peak", 0.1, L"A4", 4);
    table.Settle(4, 0, L"not collected");
    table.Keep(4, 0.5);
    table.Keep(2, 0.0);
    table.ReleaseAll();
    const struct {
        double volume;
        const wchar_t* tubeName;
    } expected[] = {
        {0.075, L"A1"},
        {0.0, L"A2"},
        {0.1, L"A3"},
        {0.1, L"not collected"},
    };
    ASSERT_EQ(table.GetRowCount(), 4);
    for (int i = 0; i < 4; ++i) {
        CMyFRCResultTableRow row;
        ASSERT_TRUE(table.GetRow(i, row));
        EXPECT_NEAR(row.m_dVolume, expected[i].volume, 1e-12) << i;
        EXPECT_EQ(row.m_strTubeName, expected[i].tubeName) << i;
    }
}
