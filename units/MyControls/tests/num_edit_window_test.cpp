// The numeric field in a window: typed keys and pastes through the driving
// API, the red frame, and the data exchange with its refusal messages.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <string>

#include "MyNumEdit.h"
#include "kvo/user/drive.h"
#include "kvo/user/user.h"

namespace {

namespace drive = kvo::user::drive;
// The same ID is given to the child window and to the exchange calls.
constexpr int kFieldId = 1001;

class NumEditWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dlg_.CreateEx(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr));
        ASSERT_TRUE(edit_.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 160, 34), &dlg_, kFieldId));
        edit_.SetFocus();
        // The log is shared by the whole process, so messages from an earlier test would upset the
        // counts.
        kvo::user::clearMessageBoxLog();
    }
    void TearDown() override {
        // The field is a child of dlg_, so it goes first, while its parent still exists.
        edit_.DestroyWindow();
        dlg_.DestroyWindow();
        drive::pump();
        CWnd::DeleteTempMap();
    }
    std::wstring text() { return drive::text(edit_.GetSafeHwnd()); }
    // Runs one exchange; false when it was refused.
    template <typename Exchange>
    bool exchange(BOOL save, Exchange body) {
        // TRUE copies from the window to the variable, FALSE from the variable to the window.
        CDataExchange dx(&dlg_, save);
        try {
            body(&dx);
        } catch (CUserException* e) {
            // MFC throws its exceptions by pointer, and whoever catches one must release it. Other
            // exception types are not caught here and fail the test.
            e->Delete();
            return false;
        }
        return true;
    }
    void setClipboard(const wchar_t* s) {
        ASSERT_TRUE(::OpenClipboard(dlg_.GetSafeHwnd()));
        ::EmptyClipboard();
        // CF_UNICODETEXT must end in a null character, so "12" takes three characters.
        const std::size_t bytes = (std::wcslen(s) + 1) * sizeof(wchar_t);
        // The clipboard needs a movable block. After SetClipboardData the system owns it, which is
        // why it is not freed here.
        HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
        std::memcpy(::GlobalLock(mem), s, bytes);
        ::GlobalUnlock(mem);
        ::SetClipboardData(CF_UNICODETEXT, mem);
        ::CloseClipboard();
    }

    CWnd dlg_;
    CMyNumEdit edit_;
};

// Each key is judged against the text it would produce, and a bad one is dropped while typing goes
// on. "1.2.3" loses its second stop and becomes "1.23", and "0x1f" loses the x. Every case starts
// afresh, because type replaces what the field held before.
TEST_F(NumEditWindow, TypingKeepsTheNumberWellFormed) {
    struct Case {
        int kind;
        const wchar_t* typed;
        const wchar_t* shown;
    } cases[] = {
        {1, L"-5", L"-5"}, {1, L"5-", L"5"}, {1, L"--5", L"-5"}, {2, L"-7", L"7"},
        {2, L"+7+", L"+7"}, {3, L"1.2.3", L"1.23"}, {5, L"0x1f", L"01f"}, {6, L"1289", L"12"},
    };
    for (const Case& c : cases) {
        if (c.kind == 1) edit_.SetRange(-10, 10);
        else if (c.kind == 2) edit_.SetRange(0, 10);
        else if (c.kind == 3) edit_.SetRange(-5.0, 5.0);
        else edit_.SetRange(0u, 4095u, c.kind);
        ASSERT_TRUE(drive::type(edit_.GetSafeHwnd(), c.typed));
        EXPECT_EQ(text(), c.shown) << c.kind << " typed " << CStringA(c.typed).GetString();
    }
    edit_.SetRange(-10, 10);
    drive::type(edit_.GetSafeHwnd(), L"-5");
    int v = 0;
    EXPECT_TRUE(edit_.GetValue(v));
    EXPECT_EQ(v, -5);
    EXPECT_TRUE(edit_.IsValid());
    // The range is not enforced key by key: "-15" may be typed for limits of -10 and 10, and the
    // field is merely marked invalid. Backspace then leaves "-1", which is valid again.
    drive::type(edit_.GetSafeHwnd(), L"-15");
    EXPECT_FALSE(edit_.IsValid()) << "typed but out of range";
    drive::pressKey(VK_BACK, {}, edit_.GetSafeHwnd());
    EXPECT_EQ(text(), L"-1");
    EXPECT_TRUE(edit_.IsValid()) << "control keys pass and revalidate";
}

TEST_F(NumEditWindow, CommaLocaleTyping) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no comma-decimal locale on this machine";
    edit_.SetRange(-5.0, 5.0);
    // The stop is dropped because it is not the decimal point here, and the comma is then
    // accepted.
    drive::type(edit_.GetSafeHwnd(), L"1.,5");
    double v = 0;
    // Read before the locale is restored, since the parser takes its decimal point from the
    // current locale.
    const bool valid = edit_.GetValue(v);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text(), L"1,5");
    EXPECT_TRUE(valid);
    EXPECT_DOUBLE_EQ(v, 1.5);
}

TEST_F(NumEditWindow, PasteIsCheckedWhole) {
    edit_.SetRange(-20, 20);
    edit_.SetWindowText(L"-3");
    // Selects the "3" of "-3", so the paste replaces it and gives "-12". What counts is the
    // resulting text, not the clipboard alone.
    edit_.SetSel(1, 2);
    setClipboard(L"12");
    edit_.SendMessage(WM_PASTE);
    EXPECT_EQ(text(), L"-12");
    EXPECT_TRUE(edit_.IsValid());
    edit_.SetSel(0, -1);
    // The paste is refused as a whole. Unlike typing, it does not keep the "1" and drop the "a".
    setClipboard(L"1a");
    edit_.SendMessage(WM_PASTE);
    EXPECT_EQ(text(), L"-12") << "a letter in the paste changes nothing";
    EXPECT_TRUE(kvo::user::messageBoxLog().empty()) << "and says nothing";
}

TEST_F(NumEditWindow, OutOfRangeShowsARedFrame) {
    edit_.SetRange(0, 10);
    drive::type(edit_.GetSafeHwnd(), L"5");
    edit_.RedrawWindow();
    const HWND h = edit_.GetSafeHwnd();
    // Checked first with a value in range, so that the red found later can come from the range and
    // not from the normal border.
    EXPECT_NE(kvo::user::pixel(h, CPoint(0, 0)), RGB(255, 0, 0));
    drive::type(edit_.GetSafeHwnd(), L"50");
    edit_.RedrawWindow();
    drive::pump();
    CRect client;
    edit_.GetClientRect(&client);
    EXPECT_EQ(kvo::user::pixel(h, CPoint(0, 0)), RGB(255, 0, 0));
    // The right and bottom edges of a client rectangle are exclusive, hence the - 1 for the last
    // pixel.
    EXPECT_EQ(kvo::user::pixel(h, CPoint(client.right - 1, client.bottom - 1)), RGB(255, 0, 0));
    EXPECT_NE(kvo::user::pixel(h, CPoint(client.right / 2, 1 + client.bottom / 2)), RGB(255, 0, 0)) << "hollow";
}

TEST_F(NumEditWindow, IntegerExchangeRefusesOutOfRangeWithTheFieldsName) {
    edit_.SetRange(0, 10, L"Count");
    int value = 4;
    // Loading writes the variable into the field and revalidates it, so the 4 is shown as valid.
    ASSERT_TRUE(exchange(FALSE, [&](CDataExchange* dx) { DDX_NumEdit(dx, kFieldId, edit_, value); }));
    EXPECT_EQ(text(), L"4");
    EXPECT_TRUE(edit_.IsValid());

    edit_.SetWindowText(L"20");
    EXPECT_FALSE(exchange(TRUE, [&](CDataExchange* dx) { DDX_NumEdit(dx, kFieldId, edit_, value); }));
    auto log = kvo::user::messageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, L"Count is 20, but it should be between 0 and 10.");
    EXPECT_EQ(log[0].caption, L"Invalid Input value");
    EXPECT_EQ(log[0].type, UINT(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(log[0].owner, dlg_.GetSafeHwnd());
    EXPECT_FALSE(edit_.IsValid());

    // Too big for 32 bits: not a small number after wrapping.
    kvo::user::clearMessageBoxLog();
    // The number is 2^32 + 1, so a wrapped value would be 1 and pass the limits of 0 to 10.
    edit_.SetWindowText(L"4294967297");
    EXPECT_FALSE(exchange(TRUE, [&](CDataExchange* dx) { DDX_NumEdit(dx, kFieldId, edit_, value); }));

    // Unnamed: saves whatever it parses.
    edit_.SetRange(0, 10);
    edit_.SetWindowText(L"20");
    kvo::user::clearMessageBoxLog();
    EXPECT_TRUE(exchange(TRUE, [&](CDataExchange* dx) { DDX_NumEdit(dx, kFieldId, edit_, value); }));
    EXPECT_EQ(value, 20);
    EXPECT_TRUE(kvo::user::messageBoxLog().empty());

    // Trailing letters set from outside: the framework's own exchange refuses first.
    edit_.SetRange(0, 10, L"Count");
    edit_.SetWindowText(L"5abc");
    EXPECT_FALSE(exchange(TRUE, [&](CDataExchange* dx) { DDX_NumEdit(dx, kFieldId, edit_, value); }));
    log = kvo::user::messageBoxLog();
    // Exactly one message: once the framework has refused, the field's own range message must not
    // follow.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].caption, L"Invalid Input value");
}

// The fraction is cut off towards zero, so 7.9 gives 7 and -7.9 gives -7, while validity is judged
// on the real number. -3e9 is below INT_MIN and is held there. The output is written even when
// GetValue returns false.
TEST_F(NumEditWindow, RealFieldReadAsIntegerHoldsHugeValuesAtTheIntLimits) {
    edit_.SetRange(-10.0, 10.0, L"Offset");
    struct Case {
        const wchar_t* text;
        int value;
        bool valid;
    } cases[] = {{L"7.9", 7, true}, {L"-7.9", -7, true}, {L"1e400", INT_MAX, false}, {L"-3e9", INT_MIN, false}};
    for (const Case& c : cases) {
        edit_.SetWindowText(c.text);
        int v = 0;
        EXPECT_EQ(edit_.GetValue(v), c.valid) << CStringA(c.text).GetString();
        EXPECT_EQ(v, c.value) << CStringA(c.text).GetString();
    }
    // The message shows the real limits as whole numbers.
    int value = 0;
    edit_.SetWindowText(L"12");
    EXPECT_FALSE(exchange(TRUE, [&](CDataExchange* dx) { DDX_NumEdit(dx, kFieldId, edit_, value); }));
    const auto log = kvo::user::messageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, L"Offset is 12, but it should be between -10 and 10.");
}

// The halves are exact in binary, so these are true ties: 0.125 to two places is 12.5 hundredths
// and goes to 0.13. Rounding to even would give 0.12, and 2 instead of 3 for 2.5.
TEST_F(NumEditWindow, RealExchangeRoundsHalfAwayFromZero) {
    struct Case {
        double value;
        int decimals;
        double loaded;
    } cases[] = {{0.125, 2, 0.13}, {-2.375, 2, -2.38}, {2.5, 0, 3.0}, {-2.5, 0, -3.0}, {1.0, 3, 1.0}};
    edit_.SetRange(-100.0, 100.0, L"Flow");
    for (const Case& c : cases) {
        // A copy, because loading changes the variable it is given.
        double value = c.value;
        ASSERT_TRUE(exchange(FALSE, [&](CDataExchange* dx) { DDX_NumEdit(dx, kFieldId, edit_, value, c.decimals); }));
        EXPECT_DOUBLE_EQ(value, c.loaded) << "the variable takes the rounded value while loading";
        EXPECT_DOUBLE_EQ(CMyNumEdit::ParseReal(CString(text().c_str())), c.loaded);
    }
}

TEST_F(NumEditWindow, RealExchangeOfAnEmptyTextSavesZeroOnlyWithinTheLimits) {
    double value = 3.0;
    edit_.SetRange(0.0, 5.0, L"Flow");
    edit_.SetWindowText(L"");
    EXPECT_TRUE(exchange(TRUE, [&](CDataExchange* dx) { DDX_NumEdit(dx, kFieldId, edit_, value, 2); }));
    EXPECT_EQ(value, 0.0);

    // Empty text still parses as 0, but the minimum is now 0.1, so the same exchange is refused.
    edit_.SetRange(0.1, 5.0, L"Flow");
    value = 3.0;
    EXPECT_FALSE(exchange(TRUE, [&](CDataExchange* dx) { DDX_NumEdit(dx, kFieldId, edit_, value, 2); }));
    const auto log = kvo::user::messageBoxLog();
    ASSERT_EQ(log.size(), 1u);
    // The last argument of the exchange, 2, sets the decimals for the value and for both limits,
    // so 0.1 appears as 0.10.
    EXPECT_EQ(log[0].text, L"Flow is 0.00, but it should be between 0.10 and 5.00.");
    EXPECT_EQ(log[0].caption, L"Invalid Input value");

    kvo::user::clearMessageBoxLog();
    edit_.SetWindowText(L"1e400");
    EXPECT_FALSE(exchange(TRUE, [&](CDataExchange* dx) { DDX_NumEdit(dx, kFieldId, edit_, value, 2); }));
    // Too small for a double, this parses as 0, while "1e400" above becomes infinity and fails at
    // the maximum.
    edit_.SetWindowText(L"1e-400");
    EXPECT_FALSE(exchange(TRUE, [&](CDataExchange* dx) { DDX_NumEdit(dx, kFieldId, edit_, value, 2); }))
        << "a tiny number is about zero, below this field's minimum";
}

}  // namespace
