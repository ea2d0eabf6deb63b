// The collector's recycle intervals and fractions from the box's edges, at
// run times the test sets: the station's events, the rows of the event
// table "Fraction Collector Event Table", tube numbering with the collector
// type's wrap, the fraction colours, the run's end closing what is open,
// the input-3 voltage signal and the method check.
#include <gtest/gtest.h>

#include "kvo/base/assert.h"
#include "nerio_fixture.h"

namespace {

using nerio_test::NerioModuleTest;
using nerio_test::RecordedEvent;

// Reads one cell of table 0 and hands back its text. A refused read is recorded as a failure
// naming row and column, and the caller still gets a string to compare. EXPECT is used because the
// ASSERT macros only compile in functions returning void.
CString Cell(CNerio_FRC& c, long row, long col) {
    CString value;
    long style = 0;
    EXPECT_TRUE(c.GetCellValue(0, row, col, value, style)) << row << "," << col;
    return value;
}

// Adds to the shared fixture what the collector tests need before a run: a described event table,
// and a helper for one complete fraction.
class NerioCollectorTest : public NerioModuleTest {
protected:
    // Plays the station's part: the tables are prepared and table 0 is queried once before each
    // test body runs. The answers are dropped, because only the calls matter here;
    // EventTableDescription checks the columns themselves.
    NerioCollectorTest() {
        CString name, description;
        long id = 0, rows = 0, cols = 0;
        m_pCollector->PrepareTables();
        m_pCollector->GetTableInfo(0, &id, name, description, &rows, &cols);
    }
    // Opens a fraction at one run time and closes it at another, both in minutes. A failing ASSERT
    // leaves only this helper, not the calling test, so the test goes on and its later checks fail
    // as well.
    void Fraction(double from, double to) {
        At(from);
        ASSERT_TRUE(m_pCollector->StartCollecting());
        At(to);
        ASSERT_TRUE(m_pCollector->StopCollecting());
    }
};

TEST_F(NerioCollectorTest, TwoFractionsBecomeRowsWithTubesVolumesAndColours) {
    ASSERT_NE(m_pCollector, nullptr);
    StartRun();
    Fraction(1.0, 1.5);
    Fraction(2.0, 2.25);
    ASSERT_EQ(m_pCollector->GetEventRowCount(), 2);
    // The columns are row number, name, start, end, tube and volume. The volume is duration times
    // flow: at 10 ml/min, 1.0 to 1.5 min gives 0.5 * 10 = 5.00 ml, and 2.0 to 2.25 min gives 0.25
    // * 10 = 2.50 ml.
    const char* expected[2][6] = {{"1", "Fraction 1", "1", "1.5", "1", "5.00 ml"},
                                  {"2", "Fraction 2", "2", "2.25", "2", "2.50 ml"}};
    for (long row = 0; row < 2; ++row)
        for (long col = 0; col < 6; ++col) EXPECT_EQ(Cell(*m_pCollector, row, col), CString(expected[row][col]));

    const auto events = m_Sink.Events();
    // Each fraction sends two events, one at its start and one at its stop, so two fractions make
    // four. The ASSERT guards the indexing in the loop below.
    ASSERT_EQ(events.size(), 4u);
    // Shifts bind tighter than the bitwise or, so each value packs red into the low byte, then
    // green, then blue. The first is 0xFA3232 and the second 0xFA6432; only green differs.
    const long colour0 = 50 | 50 << 8 | 250 << 16, colour1 = 50 | 100 << 8 | 250 << 16;
    // Id 0 marks a start and id 1 a stop. The occurrence counts fractions, not events, so both
    // events of a pair share it, and they share the fraction's colour too.
    const struct {
        long id, occurrence;
        double time;
        const wchar_t* remark;
        long colour;
    } want[] = {{0, 1, 1.0, L"Start Fraction 1", colour0},
                {1, 1, 1.5, L"Stop Fraction 1", colour0},
                {0, 2, 2.0, L"Start Fraction 2", colour1},
                {1, 2, 2.25, L"Stop Fraction 2", colour1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i].type, kFractionType) << i;
        EXPECT_EQ(events[i].id, want[i].id) << i;
        EXPECT_EQ(events[i].occurrence, want[i].occurrence) << i;
        EXPECT_DOUBLE_EQ(events[i].time, want[i].time) << i;
        EXPECT_EQ(events[i].remark, CString(want[i].remark)) << i;
        // Fraction events carry these flags for start and stop alike. Recycle events carry 0x233,
        // which differs only in bit 0x20.
        EXPECT_EQ(events[i].flags, 0x213) << i;
        EXPECT_EQ(events[i].colour, want[i].colour) << i;
    }
}

// Recycle intervals go into the same table and event stream as fractions, but with their own
// counter, a colour taken from the method, and no tube.
TEST_F(NerioCollectorTest, RecycleIntervalsAreNumberedAndCarryNoTube) {
    StartRun();
    At(0.5);
    ASSERT_TRUE(m_pCollector->StartRecycle());
    // The refused start must leave the open interval alone: the number stays 1, and the stop at
    // 0.7 still closes what began at 0.5.
    EXPECT_FALSE(m_pCollector->StartRecycle());  // a second start
    EXPECT_EQ(State()->GetRecycleNumber(), 1);
    At(0.7);
    ASSERT_TRUE(m_pCollector->StopRecycle());
    EXPECT_FALSE(m_pCollector->StopRecycle());  // a stop without start
    // The number is 0 while no interval is open, but the counter behind it goes on, so the next
    // interval becomes Recycle 2 and not Recycle 1 again.
    EXPECT_EQ(State()->GetRecycleNumber(), 0);
    At(1.0);
    m_pCollector->StartRecycle();
    At(1.1);
    m_pCollector->StopRecycle();

    ASSERT_EQ(m_pCollector->GetEventRowCount(), 2);
    EXPECT_EQ(Cell(*m_pCollector, 0, 1), L"Recycle 1");
    EXPECT_EQ(Cell(*m_pCollector, 0, 4), L"---");
    // From 0.5 to 0.7 min at 10 ml/min is 0.2 * 10 = 2.00 ml. The volume is filled in although the
    // tube is not.
    EXPECT_EQ(Cell(*m_pCollector, 0, 5), L"2.00 ml");
    EXPECT_EQ(Cell(*m_pCollector, 1, 1), L"Recycle 2");
    const auto events = m_Sink.Events();
    ASSERT_EQ(events.size(), 4u);
    // Both events of an interval carry its number, so the four events read 1, 1, 2, 2, while the
    // ids alternate 0, 1 through i % 2.
    const long occurrences[] = {1, 1, 2, 2};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i].type, kRecycleType);
        EXPECT_EQ(events[i].id, static_cast<long>(i % 2));
        EXPECT_EQ(events[i].occurrence, occurrences[i]);
        EXPECT_EQ(events[i].flags, 0x233);
        EXPECT_EQ(events[i].colour, Method()->m_nRecycleColor);
    }
    // The remark of a recycle event leaves out the number that fraction remarks include; here the
    // number is found in the occurrence and in the row's name.
    EXPECT_EQ(events[0].remark, L"Start Recycle");
    EXPECT_EQ(events[1].remark, L"Stop Recycle");
}

TEST_F(NerioCollectorTest, RecycleWithoutADescribedTypeSendsNothing) {
    // Preparing the events again discards the earlier description of the types. Until they are
    // described anew a recycle start is refused, so the stop after it has nothing to close and no
    // event goes out.
    m_pCollector->PrepareEvents();  // the station has not described the types again
    StartRun();
    At(0.5);
    EXPECT_FALSE(m_pCollector->StartRecycle());
    EXPECT_FALSE(m_pCollector->StopRecycle());
    EXPECT_TRUE(m_Sink.Events().empty());
}

// The tube counter returns to 1 after the type's last tube: 9 for FC_OSTIK and 34 for FC_BRENN.
// Each of these is tried with exactly that many fractions and with one fewer, so an error of one
// shows on either side. FC_FIX keeps counting, so 40 fractions lead to tube 41.
TEST_F(NerioCollectorTest, TubesWrapByTheCollectorType) {
    struct Case {
        long type;
        int fractions;
        long nextTube;
    } cases[] = {{CNerioRWConfig::FC_OSTIK, 9, 1}, {CNerioRWConfig::FC_OSTIK, 8, 9},
                 {CNerioRWConfig::FC_BRENN, 34, 1}, {CNerioRWConfig::FC_BRENN, 33, 34},
                 {CNerioRWConfig::FC_FIX, 40, 41}};
    for (const Case& c : cases) {
        RW()->m_nFCType = c.type;
        // One collector serves all cases, so the expected tubes rely on each new run starting
        // again at tube 1.
        StartRun();
        // Fraction i runs from 1.0 + i to 1.5 + i, which leaves half a minute between neighbours;
        // none overlap and none has zero length.
        for (int i = 0; i < c.fractions; ++i) Fraction(1.0 + i, 1.5 + i);
        EXPECT_EQ(m_pCollector->GetTube(), c.nextTube) << c.type << " after " << c.fractions;
        EndRun();
    }
}

// There are 23 fraction colours, with indexes 0 to 22. The static function is checked at the wrap
// first, then the events of a real run.
TEST_F(NerioCollectorTest, TheTwentyFourthFractionTakesTheFirstColourAgain) {
    EXPECT_EQ(CNerio_FRC::FractionColour(23), CNerio_FRC::FractionColour(0));
    EXPECT_EQ(CNerio_FRC::FractionColour(22), 100 | 50 << 8 | 250 << 16);
    StartRun();
    for (int i = 0; i < 24; ++i) Fraction(1.0 + i, 1.5 + i);
    const auto events = m_Sink.Events();
    ASSERT_EQ(events.size(), 48u);
    // Fraction n, counted from 1, has its start event at index 2 * (n - 1). Index 46 is therefore
    // fraction 24, with colour index 23 wrapping to 0, and index 44 is fraction 23, which still
    // has the last colour of its own.
    EXPECT_EQ(events[46].colour, events[0].colour);
    EXPECT_NE(events[44].colour, events[0].colour);
}

// A fraction opened and closed at run time 0.0 is accepted by both calls, yet it adds no row and
// uses up no tube. The collecting state still has to end, or the next start would meet an open
// fraction.
TEST_F(NerioCollectorTest, AFractionClosedAtRunTimeZeroRecordsNothing) {
    StartRun();
    At(0.0);
    ASSERT_TRUE(m_pCollector->StartCollecting());
    EXPECT_TRUE(State()->IsCollecting());
    EXPECT_TRUE(m_pCollector->StopCollecting());
    EXPECT_EQ(m_pCollector->GetEventRowCount(), 0);
    EXPECT_EQ(m_pCollector->GetTube(), 1);
    EXPECT_FALSE(State()->IsCollecting());
    EXPECT_FALSE(m_pCollector->StopCollecting());  // nothing is open any more
}

TEST_F(NerioCollectorTest, TheRunsEndClosesWhatIsOpenAndEndsTheBusyState) {
    EXPECT_TRUE(State()->IsBusy());  // busy from construction until a run ends
    StartRun();
    At(1.0);
    // Recycle and fraction can be open together. Neither is stopped by the test, so both rows
    // found later must come from the run's end.
    m_pCollector->StartRecycle();
    m_pCollector->StartCollecting();
    CString text;
    m_pCollector->GetStatusText(text);
    // With both intervals open, the status text names the recycle interval.
    EXPECT_EQ(text, L"Recycle 1");
    At(2.0);
    EndRun();
    EXPECT_FALSE(State()->IsBusy());
    EXPECT_FALSE(m_pCollector->IsRecycling());
    EXPECT_FALSE(m_pCollector->IsFractionOpen());
    ASSERT_EQ(m_pCollector->GetEventRowCount(), 2);
    // Both intervals are closed at the same run time, 2.0, and the recycle row comes before the
    // fraction row.
    EXPECT_EQ(Cell(*m_pCollector, 0, 1), L"Recycle 1");
    EXPECT_EQ(Cell(*m_pCollector, 1, 1), L"Fraction 1");
    m_pCollector->GetStatusText(text);
    EXPECT_EQ(text, L"Not Ready");

    // Without this reset the two rows of the finished run would still be in the table, and the
    // tube would stand at 2 after the one fraction.
    StartRun();  // the next run starts a new table and counts anew
    EXPECT_EQ(m_pCollector->GetEventRowCount(), 0);
    EXPECT_EQ(m_pCollector->GetTube(), 1);
    m_pCollector->GetStatusText(text);
    EXPECT_EQ(text, L"Running");
}

TEST_F(NerioCollectorTest, StateTextNamesTheOpenInterval) {
    StartRun();
    At(1.0);
    m_pCollector->StartCollecting();
    CString text;
    State()->GetStateText(text);
    // Find gives -1 when the text is absent. Only the bracketed part is checked, so the wording
    // around it may change without breaking this test.
    EXPECT_NE(text.Find(L" (Fraction 1)"), -1) << text.GetString();
    // The fraction is still open here. The recycle interval takes over the text although it
    // started later, the same precedence the status text has.
    m_pCollector->StartRecycle();
    State()->GetStateText(text);
    EXPECT_NE(text.Find(L" (Recycle 1)"), -1) << text.GetString();
}

TEST_F(NerioCollectorTest, EventTableDescription) {
    EXPECT_EQ(m_pCollector->GetEventCount(), 3);
    EXPECT_EQ(m_pCollector->GetTableCount(), 1);
    struct Col {
        long type, width, decimals;
        // A null title means that the column's name is not compared, only required to be
        // non-empty.
        const wchar_t* title;
    } cols[] = {{4, 40, 0, nullptr}, {0, 120, 0, L"Event Name"}, {5, 64, 3, nullptr},
                {5, 64, 3, nullptr}, {0, 48, 0, L"Tube"},        {0, 96, 0, L"Volume"}};
    for (long c = 0; c < 6; ++c) {
        // No expected value is -1, so an output that the call leaves unwritten is noticed.
        long type = -1, width = -1, decimals = -1, hidden = -1, disabled = -1;
        CString name, tip;
        ASSERT_TRUE(m_pCollector->GetColumnInfo(0, c, type, &width, &decimals, &hidden, &disabled, name, tip));
        EXPECT_EQ(type, cols[c].type) << c;
        EXPECT_EQ(width, cols[c].width) << c;
        EXPECT_EQ(decimals, cols[c].decimals) << c;
        EXPECT_EQ(hidden, 0);
        EXPECT_EQ(disabled, 0);
        if (cols[c].title) {
            EXPECT_EQ(name, CString(cols[c].title));
        }
        EXPECT_FALSE(name.IsEmpty()) << c;
    }
    // The capture starts after the valid queries and collects the assertion reports of the three
    // refused ones: column 6 where 0 to 5 exist, row -1, and row 0 of an empty table. Each must
    // answer false and report exactly once.
    kvo::base::AssertCapture capture;
    long type = 0;
    CString name, tip, value;
    EXPECT_FALSE(m_pCollector->GetColumnInfo(0, 6, type, nullptr, nullptr, nullptr, nullptr, name, tip));
    long style = 0;
    EXPECT_FALSE(m_pCollector->GetCellValue(0, -1, 0, value, style));
    EXPECT_FALSE(m_pCollector->GetCellValue(0, 0, 0, value, style));  // no rows yet
    EXPECT_EQ(capture.count(), 3u);
}

TEST_F(NerioCollectorTest, VoltageSignalIsDescribedOnceAndReadFromTheFront) {
    m_pCollector->PrepareSignals();
    // The refused sample is dropped and not kept for later: below, exactly three notices arrive
    // and the first value read is 100.0.
    EXPECT_FALSE(m_pCollector->AddSample(1.0));  // not described yet
    EXPECT_EQ(m_pCollector->GetSignalCount(), 1);
    long id = -1, type = 0;
    CString name, units;
    bool scalable = false;
    double coef = 0;
    // The station's index 4 becomes the collector's one signal, with id 0. From then on notices
    // and reads use index 4, and a query for another index is refused.
    ASSERT_TRUE(m_pCollector->GetSignalInfo(4, &id, type, name, units, scalable, &coef));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(type, 5);
    EXPECT_EQ(name, L"Input3 Voltage FC");
    EXPECT_EQ(units, L"V");
    EXPECT_TRUE(scalable);
    // The coefficient scales stored samples to the unit above: a sample of 100.0 stands for 0.1 V.
    EXPECT_DOUBLE_EQ(coef, 0.001);
    EXPECT_FALSE(m_pCollector->GetSignalInfo(5, &id, type, name, units, scalable, &coef));

    for (int i = 0; i < 3; ++i) {
        At(0.1 * (i + 1));
        ASSERT_TRUE(m_pCollector->AddSample(100.0 * (i + 1)));
    }
    const auto notices = m_Sink.Signals();
    ASSERT_EQ(notices.size(), 3u);
    // Each notice holds the signal's index and a sample count, which is 3 when the third sample
    // has been added.
    EXPECT_EQ(notices[2], (std::vector<long>{4, 3}));
    double times[3] = {}, values[3] = {};
    // On entry count is the room in the arrays, on return the number of samples delivered. The
    // refused read just below must leave it at 2, since the next read uses it again.
    long count = 2;
    EXPECT_FALSE(m_pCollector->GetSignalData(0, &count, times, values));  // not the described index
    ASSERT_TRUE(m_pCollector->GetSignalData(4, &count, times, values));
    ASSERT_EQ(count, 2);
    EXPECT_DOUBLE_EQ(values[0], 100.0);
    EXPECT_DOUBLE_EQ(times[1], 0.2);
    // Reading removes samples from the front. Two of three are gone, so a request for three
    // delivers only the last one, 300.0, and sets count to 1.
    count = 3;
    ASSERT_TRUE(m_pCollector->GetSignalData(4, &count, times, values));
    ASSERT_EQ(count, 1);
    EXPECT_DOUBLE_EQ(values[0], 300.0);
    m_pCollector->AddSample(5.0);
    // Clearing drops the sample still waiting. Reading an empty signal is no failure: the call
    // answers true with a count of 0.
    m_pCollector->ClearSignalData();
    count = 3;
    ASSERT_TRUE(m_pCollector->GetSignalData(4, &count, times, values));
    EXPECT_EQ(count, 0);
}

// Result 1 means the method passes and 0 that it is refused. The upper limits belong to the
// allowed range: 300 ml/min with 1000 ml passes, while 1000.1 ml does not, and 0.05 ml/min lies
// below the lower limit of 0.1.
TEST_F(NerioCollectorTest, MethodCheckLimitsInTheUsersFlowUnit) {
    struct Case {
        double flow, deadVolume;
        long result;
        const wchar_t* message;
    } cases[] = {
        {10.0, 0.0, 1, nullptr},
        {0.05, 0.0, 0, L"Flow rate is 0.05 ml/min but should be between 0.1 and 300 ml/min."},
        {300.0, 1000.0, 1, nullptr},
        {10.0, 1000.1, 0, L"Dead volume is 1000.1 ml but should be between 0 and 1000 ml."},
    };
    for (const Case& c : cases) {
        CNerio_FRCMethod m;
        m.m_dFlowRate = c.flow;
        m.m_dDeadVolume = c.deadVolume;
        CString errors, methodErrors;
        EXPECT_EQ(m_pCollector->CheckMethod(0, &m, MethodCheckData{}, errors, methodErrors), c.result) << c.flow;
        // The message is searched for as a part of the text, so other text may surround it. A
        // passing method must leave the method errors empty.
        if (c.message)
            EXPECT_NE(methodErrors.Find(c.message), -1) << methodErrors.GetString();
        else
            EXPECT_TRUE(methodErrors.IsEmpty()) << methodErrors.GetString();
    }
    // Check kind 2 is the runtime's alone.
    CNerio_FRCMethod bad;
    // A flow of 0.0 is below the lower limit that check kind 0 enforces, so a result of 1 shows
    // that kind 2 skips these limits.
    bad.m_dFlowRate = 0.0;
    CString errors, methodErrors;
    EXPECT_EQ(m_pCollector->CheckMethod(2, &bad, MethodCheckData{}, errors, methodErrors), 1);
}

}  // namespace
