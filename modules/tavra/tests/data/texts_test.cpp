// The texts of device states, errors and warnings by code, the state
// predicates, and the order of the instrument's log entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "ErrorLogEntry.h"
#include "EventLogEntry.h"
#include "TavraTexts.h"

namespace {

// One code with the text it must give, shared by the error, warning and state tables.
struct TextCase {
    int code;
    const wchar_t* text;
};

TEST(TavraTexts, ErrorTextsByCodeIncludingTheGapAndOutsideCodes) {
    // The codes sit on the edges of the known ranges: 0 to 35 and 52 to 57 have texts, while 36 to
    // 51 and whatever lies outside give the fallback. The smallest int checks that a negative code
    // is never used as an index.
    const TextCase cases[] = {
        {0, L"I2C1 bus transaction error (fans and onboard leds)!"},
        {35, L"COMM module initialization failure"},
        {36, L"Unknown error!"},
        {51, L"Unknown error!"},
        {52, L"Deuterium lamp spontaneously went out!"},
        {57, L"Dangerous temperature of lamps!"},
        {58, L"Unknown error!"},
        {-1, L"Unknown error!"},
        {std::numeric_limits<int>::min(), L"Unknown error!"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(GetErrorText(c.code).GetString(), c.text) << c.code;
        // The second argument must not change the text for these codes, fallback included.
        EXPECT_STREQ(GetErrorText(c.code, false).GetString(), c.text) << c.code;
    }
}

TEST(TavraTexts, WarningAndStateTextsWithTheirFallbacks) {
    const TextCase warnings[] = {
        {0, L"Some analog output overflow, please check the configuration of the analog outputs."},
        {7, L"Output data overrun, please select higher baud rate, reduce sample rate or scan range."},
        {8, L"Unknown warning."},
        {-5, L"Unknown warning."},
    };
    for (const auto& c : warnings) EXPECT_STREQ(GetWarningText(c.code).GetString(), c.text) << c.code;
    // Unknown states fall back to "Service", which is also the text of state 0, so the text alone
    // cannot tell 7 or -3 from 0.
    const TextCase states[] = {
        {0, L"Service"}, {1, L"Starting up..."}, {2, L"Lamp is off"}, {5, L"Autozero..."},
        {6, L"Ready"},   {7, L"Service"},        {-3, L"Service"},
    };
    for (const auto& c : states) EXPECT_STREQ(GetDeviceStateText(c.code).GetString(), c.text) << c.code;
}

TEST(TavraTexts, EveryKnownCodeHasItsOwnText) {
    // A gap or a shifted id in the table would give two codes one text.
    std::vector<std::wstring> seen;
    for (int code = 0; code <= 57; ++code) {
        // Skips the 16 codes of the gap, which share the fallback text by design. That leaves 42
        // codes to compare.
        if (code >= 36 && code <= 51) continue;
        const CString text = GetErrorText(code);
        ASSERT_FALSE(text.IsEmpty()) << code;
        ASSERT_NE(text, CString(L"Unknown error!")) << code;
        seen.emplace_back(text.GetString());
    }
    // adjacent_find compares neighbours only, so equal texts must first be brought together by
    // sorting.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(TavraTexts, StatePredicates) {
    struct Row {
        int state;
        bool ready, lampsOff, autozero, notOperating;
    };
    // The predicates are not exclusive and do not cover every state. 1 and 2 count both as lamps
    // off and as not operating, -1 and 0 only as lamps off, and 3 and 7 satisfy none of the four.
    const Row rows[] = {
        {-1, false, true, false, false}, {0, false, true, false, false}, {1, false, true, false, true},
        {2, false, true, false, true},   {3, false, false, false, false}, {4, false, false, false, true},
        {5, false, false, true, false},  {6, true, false, false, false},  {7, false, false, false, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(IsStateReady(r.state), r.ready) << r.state;
        EXPECT_EQ(IsStateLampsOff(r.state), r.lampsOff) << r.state;
        EXPECT_EQ(IsStateAutozero(r.state), r.autozero) << r.state;
        EXPECT_EQ(IsStateNotOperating(r.state), r.notOperating) << r.state;
    }
    EXPECT_TRUE(IsZeroOrOne(0));
    EXPECT_TRUE(IsZeroOrOne(1));
    EXPECT_FALSE(IsZeroOrOne(2));
    // Any other value is refused, so this is not a test for non-zero.
    EXPECT_FALSE(IsZeroOrOne(-1));
}

TEST(TavraTexts, StringsEqualIsCaseSensitive) {
    EXPECT_TRUE(StringsEqual(L"Digital Input 1", L"Digital Input 1"));
    EXPECT_FALSE(StringsEqual(L"Digital Input 1", L"digital input 1"));
    // A common prefix is not enough; the lengths must match as well.
    EXPECT_FALSE(StringsEqual(L"A", L"AB"));
    EXPECT_TRUE(StringsEqual(L"", L""));
}

ErrorLogEntry entry(LONG id, double hours) {
    ErrorLogEntry e;
    e.m_nID = id;
    e.m_dHours = hours;
    return e;
}

TEST(TavraLogEntries, ErrorEntriesSortByHoursThenIdWithNaNLast) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Sorted by hours this gives 6 at -1.0, then 0 and 2 at 1.0, 1 and 5 at 2.0, and last the NaN
    // entries 3 and 4. Within equal hours, and among the NaN entries, the lower id comes first.
    std::vector<ErrorLogEntry> log = {entry(5, 2.0), entry(3, nan), entry(2, 1.0), entry(1, 2.0),
                                      entry(4, nan), entry(6, -1.0), entry(0, 1.0)};
    // Many shuffles: an order that is not strict weak breaks std::sort in
    // ways that depend on the input order.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        std::shuffle(log.begin(), log.end(), random);
        std::sort(log.begin(), log.end());
        std::vector<LONG> ids;
        for (const auto& e : log) ids.push_back(e.m_nID);
        ASSERT_EQ(ids, (std::vector<LONG>{6, 0, 2, 1, 5, 3, 4})) << round;
    }
    // A plain < on the hours would make NaN equivalent to every number, which is not a valid
    // ordering for std::sort. These three checks pin the rule: an entry is not before itself, and
    // a number comes before NaN whatever the ids, but not the other way round.
    EXPECT_FALSE(entry(1, nan) < entry(1, nan));
    EXPECT_TRUE(entry(9, 0.5) < entry(0, nan));
    EXPECT_FALSE(entry(0, nan) < entry(9, 0.5));
}

TEST(TavraLogEntries, EventEntriesSortBySecondsThenId) {
    std::vector<EventLogEntry> log(4);
    // The first argument is the id and the third the seconds. Entries 1 and 2 share 100 seconds
    // and are ordered by id, -5 sorts before them and 200 after.
    log[0].Set(2, 7, 100, L"b");
    log[1].Set(1, 7, 100, L"a");
    log[2].Set(3, 0, -5, nullptr);
    log[3].Set(0, 0, 200, L"c");
    std::sort(log.begin(), log.end());
    std::vector<LONG> ids;
    for (const auto& e : log) ids.push_back(e.m_nID);
    EXPECT_EQ(ids, (std::vector<LONG>{3, 1, 2, 0}));
    // After the sort the first element is the entry with id 3, whose null text must have become an
    // empty string.
    EXPECT_TRUE(log[0].m_strText.IsEmpty());
}

}  // namespace
