// The Qor build's signed-integer cell: ending its edit rewrites its own
// text as the integer it reads.
#include "GridCellNumeric.h"
#include "grid_test_support.h"

using namespace gridtest;

TEST_F(GridTest, SignedCellEndsWithItsIntegerText) {
    struct Case {
        const wchar_t* text;
        const wchar_t* after;
    } cases[] = {{L"  42abc", L"42"}, {L"abc", L"0"}, {L"-7", L"-7"}, {L"99999999999", L"2147483647"}};
    ASSERT_TRUE(grid().SetCellType(2, 2, RUNTIME_CLASS(CGridCellNumeric)));
    CGridCell* cell = static_cast<CGridCell*>(grid().GetCell(2, 2));
    for (const Case& c : cases) {
        cell->SetText(c.text);
        cell->EndEdit();  // no editor open: only the rewrite
        EXPECT_EQ(CString(cell->GetText()), CString(c.after)) << CStringA(c.text).GetString();
    }
    // The other numeric cells keep their text.
    ASSERT_TRUE(grid().SetCellType(2, 3, RUNTIME_CLASS(CGridCellNumericUInt)));
    grid().GetCell(2, 3)->SetText(L"  42abc");
    grid().GetCell(2, 3)->EndEdit();
    EXPECT_EQ(CString(grid().GetCell(2, 3)->GetText()), CString(L"  42abc"));
}
