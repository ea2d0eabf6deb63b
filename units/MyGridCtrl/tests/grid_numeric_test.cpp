// The numeric cells: each opens a right-aligned editor of its kind, which
// drops keys that would break the number; the table sees the text.
#include <clocale>
#include <cstring>
#include <string>

#include "GridCellNumeric.h"
#include "grid_test_support.h"

using namespace gridtest;

namespace {

// One numeric class with the keys typed into it. The first key goes to the grid and opens the
// editor, the rest go to the editor; `shown` is what its filter lets through.
struct KindCase {
    CRuntimeClass* cls;
    int kind;
    const wchar_t* typed;
    const wchar_t* shown;
};

class NumericCells : public GridTest {
protected:
    // Starts an edit of cell (2, 2) as the numeric class by typing the
    // first key, as a user does, and answers the editor.
    CInPlaceEdit* startTyping(CRuntimeClass* cls, wchar_t first) {
        // A fatal ASSERT needs a function returning void, so this one only records a failure and
        // the callers check the pointer.
        EXPECT_TRUE(grid().SetCellType(2, 2, cls));
        grid().SetFocus();
        grid().SetFocusCell(2, 2);
        grid().SendMessage(WM_CHAR, first, 1);
        drive::pump();
        HWND h = editor();
        // FromHandlePermanent answers only the object really attached to the window, never a
        // temporary wrapper, which the cast to CInPlaceEdit depends on.
        return h ? static_cast<CInPlaceEdit*>(CWnd::FromHandlePermanent(h)) : nullptr;
    }
};

TEST_F(NumericCells, EachClassOpensItsKindRightAligned) {
    // In "-1.5.2" the second point is dropped and the 2 kept, giving "-1.52"; in "-5x+" both the
    // letter and the late plus go.
    const KindCase cases[] = {
        {RUNTIME_CLASS(CGridCellNumeric), CInPlaceEdit::kindInt, L"-5x+", L"-5"},
        {RUNTIME_CLASS(CGridCellNumericUInt), CInPlaceEdit::kindUInt, L"+7-", L"+7"},
        {RUNTIME_CLASS(CGridCellNumericDbl), CInPlaceEdit::kindDouble, L"-1.5.2", L"-1.52"},
        {RUNTIME_CLASS(CGridCellNumericUDbl), CInPlaceEdit::kindUDouble, L"2.5-", L"2.5"},
        {RUNTIME_CLASS(CGridCellNumericHex), CInPlaceEdit::kindHex, L"aFx9", L"aF9"},
    };
    // Every case uses the same cell, so each first key must also replace the text the previous
    // case left there.
    for (const KindCase& c : cases) {
        CInPlaceEdit* edit = startTyping(c.cls, c.typed[0]);
        ASSERT_NE(edit, nullptr) << c.cls->m_lpszClassName;
        EXPECT_EQ(edit->GetKind(), c.kind);
        EXPECT_TRUE(edit->GetStyle() & ES_RIGHT);
        EXPECT_TRUE(grid().GetCell(2, 2)->IsEditing());
        drive::type(edit->GetSafeHwnd(), c.typed + 1, false);
        EXPECT_EQ(drive::text(edit->GetSafeHwnd()), c.shown) << c.cls->m_lpszClassName;
        drive::pressKey(VK_RETURN);
        EXPECT_EQ(editor(), nullptr);
        EXPECT_EQ(grid().GetItemText(2, 2), CString(c.shown));
        // Calling back() on an empty vector is undefined, so this check has to stop the test
        // first.
        ASSERT_FALSE(dlg_.m_ends.empty());
        EXPECT_EQ(dlg_.m_ends.back().text, CString(c.shown)) << "the owner reads the text";
    }
}

// Appended to 12, the minus would be refused as a late sign; it is accepted because the first key
// replaces the old text. Escape then gives the 12 back.
TEST_F(NumericCells, TypedMinusReplacesTheSelectedNumber) {
    grid().SetItemText(2, 2, L"12");
    CInPlaceEdit* edit = startTyping(RUNTIME_CLASS(CGridCellNumeric), L'-');
    ASSERT_NE(edit, nullptr);
    drive::type(edit->GetSafeHwnd(), L"5", false);
    EXPECT_EQ(drive::text(edit->GetSafeHwnd()), L"-5");
    drive::pressKey(VK_ESCAPE);
    EXPECT_EQ(grid().GetItemText(2, 2), CString(L"12"));
}

TEST_F(NumericCells, PasteAndControlKeysAreNotFiltered) {
    grid().SetItemText(2, 2, L"");
    CInPlaceEdit* edit = startTyping(RUNTIME_CLASS(CGridCellNumericUInt), L'4');
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(::OpenClipboard(edit->GetSafeHwnd()));
    ::EmptyClipboard();
    // Typed into this unsigned editor, both the x and the minus would be dropped.
    const wchar_t pasted[] = L"x-1";
    // The clipboard wants a movable block, and the size includes the terminating zero that
    // CF_UNICODETEXT relies on. Once SetClipboardData takes the block the system owns it, so it is
    // not freed here.
    HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, sizeof pasted);
    std::memcpy(::GlobalLock(mem), pasted, sizeof pasted);
    ::GlobalUnlock(mem);
    ::SetClipboardData(CF_UNICODETEXT, mem);
    ::CloseClipboard();
    edit->SendMessage(WM_PASTE);
    EXPECT_EQ(drive::text(edit->GetSafeHwnd()), L"4x-1") << "the table judges pasted text";
    drive::pressKey(VK_BACK, {}, edit->GetSafeHwnd());
    EXPECT_EQ(drive::text(edit->GetSafeHwnd()), L"4x-");
    drive::pressKey(VK_ESCAPE);
}

TEST_F(NumericCells, CommaLocaleRealCell) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no comma-decimal locale on this machine";
    CInPlaceEdit* edit = startTyping(RUNTIME_CLASS(CGridCellNumericDbl), L'1');
    std::wstring shown;
    // A plain test instead of an ASSERT, which would leave the function before the locale is
    // restored; the ASSERT follows below.
    if (edit) {
        // After the 1, the full stop is dropped, the comma and the 5 are taken, and the second
        // comma is dropped: "1,5".
        drive::type(edit->GetSafeHwnd(), L".,5,", false);
        shown = drive::text(edit->GetSafeHwnd());
        drive::pressKey(VK_ESCAPE);
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(shown, L"1,5");
}

}  // namespace
