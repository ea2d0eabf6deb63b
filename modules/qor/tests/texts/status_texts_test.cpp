// The Qor state and error texts, their classes and severities, the state
// predicates, and the error list the monitor shows.
#include <gtest/gtest.h>

#include <string>

#include "QorStatus.h"
#include "QorTexts.h"

namespace {

// Comparing std::wstring objects compares the characters; two bare wide pointers would be compared
// by address.
std::wstring str(const CString& text) { return text.GetString(); }

// An unknown state is shown by its low byte: 258 is 0x102 and gives 2, -1 gives 255. The lookup
// itself uses the whole value, or 258 would read as "Meas. mode".
TEST(QorTexts, StateTexts) {
    struct Case {
        int state;
        const wchar_t* text;
    } cases[] = {
        {0, L"Idle"},       {1, L"Init lamp"},     {2, L"Meas. mode"},  {3, L"Autozero"},
        {4, L"Scanning abs."}, {5, L"Scanning int."}, {6, L"User cal."}, {7, L"Self test"},
        {8, L"Factory cal."}, {9, L"Cont. scan"},  {16, L"Device off"}, {17, L"Reset"},
        {18, L"Bootloader"}, {12, L"Unknown 12"},  {258, L"Unknown 2"},  {-1, L"Unknown 255"},
        {10, L"Unknown 10"}, {19, L"Unknown 19"},
    };
    for (const auto& c : cases) EXPECT_EQ(str(GetQorStateText(c.state)), c.text) << c.state;
}

// Bit -1 is what HighestSetBit() returns for an empty mask, so it has to give "No error." in both
// tables. Series 18 has its own texts up to bit 63, and 64 is already unknown. In the older table
// bits 23 and 55, which are 32 apart, give the same text and severity.
TEST(QorTexts, ErrorBitsOfBothGenerations) {
    struct Case {
        int bit;
        bool series18;
        const wchar_t* text;
        int severity;
    } cases[] = {
        {-1, true, L"No error.", QOR_SEVERITY_NONE},
        {-1, false, L"No error.", QOR_SEVERITY_NONE},
        {57, true, L"Leakage!", QOR_SEVERITY_WARNING},
        {44, true, L"Signal Processing error!", QOR_SEVERITY_ERROR},
        {0, true, L"not used", QOR_SEVERITY_ERROR},
        {17, true, L"Device \"Errors Log Data\" read error!", QOR_SEVERITY_ERROR},
        {32, true, L"Low or None signal on \"Pixel with maximum signal\"!", QOR_SEVERITY_WARNING},
        {52, true, L"Micro terminal doesn't response!", QOR_SEVERITY_WARNING},
        {63, true, L"not used", QOR_SEVERITY_ERROR},
        {64, true, L"Unknown error!", QOR_SEVERITY_ERROR},
        {3, false, L"Bad power supply of detector analog voltage.", QOR_SEVERITY_WARNING},
        {23, false, L"Error incompatible firmware used.", QOR_SEVERITY_ERROR},
        {16, false,
         L"Error during calibration of intensity caused by low base signal or  AUTOZERO was not proceeded before "
         L"calibration.",
         QOR_SEVERITY_WARNING},
        {31, false, L"Unknown error.", QOR_SEVERITY_WARNING},
        {32, false, L"Bad block of High Voltage (HV) generator for lamp or disconnected lamp or bad lamp.",
         QOR_SEVERITY_ERROR},
        {55, false, L"Error incompatible firmware used.", QOR_SEVERITY_ERROR},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(str(GetErrorText(c.bit, c.series18)), c.text) << c.bit << " series18 " << c.series18;
        // The last argument is the leakage level; 0 keeps bit 57 a warning.
        EXPECT_EQ(GetErrorSeverity(c.bit, c.series18, 0), c.severity) << c.bit << " series18 " << c.series18;
    }
    // Every warning bit of the 64-bit table, and leakage from level 3 up.
    const int warnings[] = {32, 33, 34, 35, 40, 41, 42, 43, 45, 48, 49, 52, 57};
    int counted = 0;
    // The number of warning bits and the check of each listed bit together prove that the list is
    // exact: a bit that changes class breaks one or the other.
    for (int bit = 0; bit < 64; ++bit) counted += BitCountsAsError(bit, 0) ? 0 : 1;
    EXPECT_EQ(counted, static_cast<int>(std::size(warnings)));
    for (int bit : warnings) EXPECT_FALSE(BitCountsAsError(bit, 0)) << bit;
    // Only the level changes here: leakage is a warning at 2 and an error at 3. Bit 200 lies
    // outside the 64-bit mask and counts as an error.
    EXPECT_TRUE(BitCountsAsError(57, 3));
    EXPECT_FALSE(BitCountsAsError(57, 2));
    EXPECT_TRUE(BitCountsAsError(200, 0));
    int oldErrors = 0;
    // Only the total is fixed for the older table, so two bits that trade classes would pass here.
    for (int bit = 0; bit < 32; ++bit) oldErrors += OldBitCountsAsError(bit) ? 1 : 0;
    EXPECT_EQ(oldErrors, 10);
}

// The predicates are not complements. Self test (7) is neither idle nor busy, while -2 is both;
// continuous scan (9) is measuring and streaming at once. The lamp number and the lamp text are
// separate choices too: 1 and 8 both give 2 but read "Lamp updating" and "Service".
TEST(QorTexts, StatePredicatesAndLamp) {
    struct Case {
        int state;
        bool measuring, streaming, idle, busy;
        int lamp;
        const wchar_t* lampText;
    } cases[] = {
        {0, false, false, true, false, 0, L"Lamp is off"},
        {1, false, false, false, true, 2, L"Lamp updating"},
        {2, true, false, false, true, 1, L"Ready"},
        {3, false, true, false, true, 1, L"Autozero"},
        {7, false, false, false, false, 0, L"Starting up..."},
        {8, false, false, false, true, 2, L"Service"},
        {9, true, true, false, true, 1, L"Ready"},
        {16, false, false, false, true, 1, L"Service"},
        {-2, false, false, true, true, 1, L"Service"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsMeasuringState(c.state), c.measuring) << c.state;
        EXPECT_EQ(IsStreamingState(c.state), c.streaming) << c.state;
        EXPECT_EQ(IsIdleState(c.state), c.idle) << c.state;
        EXPECT_EQ(IsBusyState(c.state), c.busy) << c.state;
        EXPECT_EQ(GetLampIndicator(c.state), c.lamp) << c.state;
        EXPECT_EQ(str(GetLampStateText(c.state)), c.lampText) << c.state;
    }
    EXPECT_TRUE(IsFactoryCalState(8));
    EXPECT_TRUE(IsAutozeroState(3));
    // State 9 streams as autozero does, but must not be taken for it.
    EXPECT_FALSE(IsAutozeroState(9));
}

TEST(QorTexts, ErrorListsHighestFirst) {
    CBitMask64 mask;
    for (int bit : {1, 5, 9, 20, 33}) mask.Set(bit);
    // Without the series-18 flag the bits are numbered from 1, so bit 33 is listed as 34. The
    // limit counts entries, and "..." appears only when some are left out: five bits with a limit
    // of 5 have none.
    EXPECT_EQ(str(FormatErrorList(mask, false, 4)), L"34,21,10,6,...");
    EXPECT_EQ(str(FormatErrorList(mask, true, 4)), L"33,20,9,5,...");
    EXPECT_EQ(str(FormatErrorList(mask, true, 5)), L"33,20,9,5,1");
    EXPECT_EQ(str(FormatErrorList(mask, true, 0)), L"---") << "nothing listed";
    EXPECT_EQ(str(FormatErrorList(CBitMask64(), false, 4)), L"---");
    EXPECT_EQ(CBitMask64().HighestSetBit(), -1);
}

}  // namespace
