// The editor variant whose typed first key replaces the cell's text.
#include "grid_test_support.h"

using namespace gridtest;

TEST_F(GridTest, TypedFirstKeyStartsAnEmptyEditorButEnterKeepsTheText) {
    grid().SetFocus();
    grid().SetFocusCell(1, 1);
    drive::pressKey(VK_F2);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(drive::text(editor()), L"name 1") << "Enter/F2 keeps the text, caret after it";
    drive::pressKey(VK_ESCAPE);

    grid().SetFocus();
    // Escape left "name 1" in the cell and the focus on it, so this key shows the difference from
    // F2: the editor holds "7", not "name 17".
    grid().SendMessage(WM_CHAR, L'7', 1);
    drive::pump();
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(drive::text(editor()), L"7");
    drive::pressKey(VK_RETURN);
    EXPECT_EQ(grid().GetItemText(1, 1), CString(L"7"));
}
