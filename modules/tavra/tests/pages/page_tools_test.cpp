// The pages' shared routines without a page: cell numbers, millivolts,
// list positions against stored values, the rate and time-constant lists.
#include <clocale>

#include "SDKFunctions.h"
#include "TavraPageTools.h"
#include "stools.h"
#include "pages_fixture.h"

using namespace pages_test;

// Text from table cells is turned into numbers by two parsers that report failure instead of
// wrapping, and these are called directly with tables of input. The list exchanges need real
// controls, so ListsTest builds three combo boxes in a host window and runs single DDX calls on
// them, loading or saving. A load selects an entry and, for rates and time constants, also moves
// the stored value to it. A save turns the selection back into the value.
TEST(TavraCellNumbers, IntegersReadAsTheRuntimeReadsThemButNeverWrap) {
    // Blanks and a sign are accepted in front, and text after the digits is ignored. Text without
    // leading digits, or none at all, reads as 0. Numbers too large for the type must fail: cut to
    // 16 bits, 65536 would become 0, and 4294967297, which is 2^32 + 1, would become 1.
    struct Case {
        const wchar_t* text;
        long low, high;
        bool ok;
        long value;
    } cases[] = {
        {L"0", 0, 65535, true, 0},          {L"65535", 0, 65535, true, 65535},
        {L"65536", 0, 65535, false, 0},     {L"4294967297", 0, 65535, false, 0},
        {L"-1", 0, 65535, false, 0},        {L"-0", 0, 65535, true, 0},
        {L"  +42nm", 0, 65535, true, 42},   {L"nm42", 0, 65535, true, 0},
        {L"", 0, 65535, true, 0},           {L"-100", -100, 4000, true, -100},
        {L"-101", -100, 4000, false, 0},    {L"99999999999999999999999", -100, 4000, false, 0},
    };
    for (const Case& c : cases) {
        // No case expects -7, so a parser that reports success without storing a result is
        // noticed. After a refusal the value is not looked at.
        long value = -7;
        EXPECT_EQ(ParseGridCellInteger(c.text, c.low, c.high, value), c.ok) << CStringA(c.text).GetString();
        if (c.ok) {
            EXPECT_EQ(value, c.value) << CStringA(c.text).GetString();
        }
    }
}

TEST(TavraCellNumbers, MillivoltsTruncateTypedValuesAndKeepShownOnes) {
    // Digits past the third decimal are dropped towards zero, so -0.1239 gives -123, not -124.
    // 32.7679 still fits as 32767, while 32.768 is one more than a SHORT holds. 1e400 is beyond
    // the range of a double and must be refused too.
    struct Case {
        const wchar_t* text;
        bool ok;
        SHORT mv;
    } cases[] = {{L"0.1234", true, 123}, {L"-0.1239", true, -123}, {L"0.5", true, 500},   {L"abc", true, 0},
                 {L"32.7679", true, 32767}, {L"32.768", false, 0},  {L"-32.769", false, 0}, {L"1e400", false, 0}};
    for (const Case& c : cases) {
        SHORT mv = 11;
        EXPECT_EQ(ParseTavraCellMillivolts(c.text, mv), c.ok) << CStringA(c.text).GetString();
        if (c.ok) {
            EXPECT_EQ(mv, c.mv) << CStringA(c.text).GetString();
        }
    }
    // Every offset the table can show reads back as itself.
    for (int stored = -32768; stored <= 32767; ++stored) {
        SHORT mv = 0;
        const CString shown = KvoFormatValue(stored / 1000.0, 3, 0, FALSE, 0);
        // ASSERT rather than EXPECT, so that one fault stops the test instead of being reported
        // for thousands of values.
        ASSERT_TRUE(ParseTavraCellMillivolts(shown, mv)) << stored;
        ASSERT_EQ(mv, stored) << CStringA(shown).GetString();
    }
}

namespace {

// A dialog with the rate and time-constant lists and one more list, for
// the exchanges of list positions.
class ListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent_ = window_.get()->GetSafeHwnd();
        for (int id : {kRates, kTimeConstants, kList}) {
            // For a child window the menu argument carries the control id, which GetDlgItem and
            // the DDX routines use to find the combo box.
            HWND combo = ::CreateWindowEx(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 100,
                                          200, parent_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                                          nullptr);
            ASSERT_NE(combo, nullptr);
        }
        FillTavraRateCombo(parent_, kRates);
        FillTavraTimeConstantCombo(parent_, kTimeConstants);
        // The null pointer ends the list.
        const LPCTSTR three[] = {L"one", L"two", L"three", nullptr};
        FillCombo(parent_, kList, three, CopyComboText);
    }
    HWND combo(int id) { return ::GetDlgItem(parent_, id); }
    template <class Body>
    void exchange(BOOL save, Body body) {
        // Building the exchange by hand runs one DDX routine without a page or its UpdateData().
        // FALSE loads the control from the value, TRUE stores the control into it.
        CDataExchange dx(window_.get(), save);
        body(&dx);
    }

    static constexpr int kRates = 11, kTimeConstants = 12, kList = 13;
    HostWindow window_;
    HWND parent_ = nullptr;
};

}  // namespace

TEST_F(ListsTest, RateAndTimeConstantListsReadAsShortestNumbers) {
    const wchar_t* rates[] = {L"1 Hz", L"2 Hz", L"5 Hz", L"10 Hz", L"20 Hz", L"50 Hz", L"100 Hz"};
    ASSERT_EQ(::SendMessage(combo(kRates), CB_GETCOUNT, 0, 0), 7);
    for (int i = 0; i < 7; ++i) {
        ::SendMessage(combo(kRates), CB_SETCURSEL, i, 0);
        EXPECT_EQ(drive::selectionText(combo(kRates)), rates[i]);
    }
    const wchar_t* tcs[] = {L"0.01 s", L"0.02 s", L"0.05 s", L"0.1 s", L"0.2 s",
                            L"0.5 s",  L"1 s",    L"2 s",    L"5 s",   L"10 s"};
    ASSERT_EQ(::SendMessage(combo(kTimeConstants), CB_GETCOUNT, 0, 0), 10);
    for (int i = 0; i < 10; ++i) {
        ::SendMessage(combo(kTimeConstants), CB_SETCURSEL, i, 0);
        EXPECT_EQ(drive::selectionText(combo(kTimeConstants)), tcs[i]);
    }
}

TEST_F(ListsTest, StoredRatesMoveToTheirNearestEntryWhenShown) {
    // Nearest is meant by ratio, not by difference. 15 lies 5 away from both 10 and 20, but 20/15
    // = 1.33 is less than 15/10 = 1.5, so it moves to 20. 14 goes to 10, since 1.4 is less than
    // 20/14 = 1.43. Values beyond either end take the first or last entry.
    struct Case {
        WORD stored;
        int position;
        WORD after;
    } cases[] = {{3, 1, 2}, {0, 0, 1}, {7, 2, 5}, {100, 6, 100}, {65535, 6, 100}, {14, 3, 10}, {15, 4, 20}};
    for (const Case& c : cases) {
        WORD rate = c.stored;
        int position = -1;
        exchange(FALSE, [&](CDataExchange* dx) { position = DDX_TavraRate(dx, kRates, rate); });
        EXPECT_EQ(position, c.position) << c.stored;
        EXPECT_EQ(drive::selection(combo(kRates)), c.position) << c.stored;
        EXPECT_EQ(rate, c.after) << c.stored;
    }
    ASSERT_TRUE(drive::choose(combo(kRates), 5));
    // Starts at a rate other than the chosen one, so the 50 can only have come from the list.
    WORD rate = 2;
    exchange(TRUE, [&](CDataExchange* dx) { DDX_TavraRate(dx, kRates, rate); });
    EXPECT_EQ(rate, 50);
}

TEST_F(ListsTest, TimeConstantsMatchInMillisecondsAndZeroCountsAsOneSecond) {
    // The ratio decides here too: 30 goes to 20 because 30/20 = 1.5 is less than 50/30 = 1.67, and
    // 150 goes to 200 because 1.33 is less than 1.5. Zero has no ratio and is taken as 1000 ms,
    // not as the smallest entry.
    struct Case {
        WORD stored;
        int position;
        WORD after;
    } cases[] = {{0, 6, 1000}, {10, 0, 10}, {30, 1, 20}, {1000, 6, 1000}, {60000, 9, 10000}, {150, 4, 200}};
    for (const Case& c : cases) {
        WORD tc = c.stored;
        int position = -1;
        exchange(FALSE, [&](CDataExchange* dx) { position = DDX_TavraTimeConstant(dx, kTimeConstants, tc); });
        EXPECT_EQ(position, c.position) << c.stored;
        EXPECT_EQ(tc, c.after) << c.stored;
    }
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(drive::choose(combo(kTimeConstants), i));
        WORD tc = 0;
        exchange(TRUE, [&](CDataExchange* dx) { DDX_TavraTimeConstant(dx, kTimeConstants, tc); });
        const WORD expected[] = {10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
        EXPECT_EQ(tc, expected[i]);
    }
}

TEST_F(ListsTest, AValueTheListCannotShowSurvivesASave) {
    // The position shown is the stored value minus the base, so 3 under base 1 selects position 2.
    // A stored 0 under base 1 would give -1 but selects the first entry instead. With three
    // entries, 5 under base 0 and 9 under base 1 lie past the end and select nothing.
    struct Case {
        BYTE stored;
        int base;
        int shown;
    } cases[] = {{2, 0, 2}, {5, 0, -1}, {0, 1, 0}, {3, 1, 2}, {9, 1, -1}};
    for (const Case& c : cases) {
        // Both exchanges work on this one variable, as a page would load and then save the same
        // field.
        BYTE value = c.stored;
        exchange(FALSE, [&](CDataExchange* dx) { DDX_PageList(dx, kList, value, c.base); });
        EXPECT_EQ(drive::selection(combo(kList)), c.shown) << int(c.stored);
        exchange(TRUE, [&](CDataExchange* dx) { DDX_PageList(dx, kList, value, c.base); });
        // A shown value goes back as shown (a stored 0 under base 1 as 1);
        // one that selected nothing stays, not 255.
        const BYTE expected = c.shown < 0 ? c.stored : static_cast<BYTE>(c.shown + c.base);
        EXPECT_EQ(value, expected) << int(c.stored);
    }
    // The same for a 16-bit field and the default base. Position 7 does not exist in a list of
    // three, and the resulting -1 must not be stored.
    WORD wide = 7;
    exchange(FALSE, [&](CDataExchange* dx) { DDX_PageList(dx, kList, wide); });
    exchange(TRUE, [&](CDataExchange* dx) { DDX_PageList(dx, kList, wide); });
    EXPECT_EQ(wide, 7) << "not 65535";
}
