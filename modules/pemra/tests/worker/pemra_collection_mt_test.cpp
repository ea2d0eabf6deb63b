// The collector subdevice's worker against the simulator's collector: a
// fraction table by time and by level on a synthetic signal gives the valve
// and tube commands at the run times of the decisions plus the dead-volume
// delay, in order, and the result rows; a full tube moves on without a
// waste; the last tube ends the rack; an abort sends StopRun and drops what
// waits. The run clock is the test's: it is moved in steps and the worker
// is waited for.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "Pemra_FRC.h"
#include "PemraRacks.h"
#include "pemra_sim_link.h"
#include "pemra_test_collector.h"
#include "kvo/sdk/messages.h"
#include "pemra_worker_ids.h"
#include "wait_for.h"

namespace {

using namespace pemra_worker_test;
using kvo::sim::pemra::Action;
using namespace std::chrono_literals;

FCTableRow CollectionRow(double start, double stop, int condition, double volume = 50.0) {
    FCTableRow row;
    row.Name = L"Peak";
    row.StartTime = start;
    row.StopTime = stop;
    row.Condition = condition;
    row.FracVolume = volume;
    row.Index = 0;
    row.Filter = 1;
    return row;
}

struct RefusalCase;

class PemraCollectionTest : public ::testing::Test {
protected:
    PemraCollectionTest() : m_Scope(m_Module.State()) {
        m_Module.Device()->SetErrorSink(&m_Sink, 0);
        m_Collector.Init(m_Module.Device());
        CPemra_FRCMethod& method = m_Collector.m_Method;
        method.m_nRackAIndex = PEMRA_RACK_RK8;
        method.m_nRackBIndex = PEMRA_RACK_RK8;
        method.m_dFlowRate = 1.0;
        method.m_dDeadVolume = 0.5;  // 0.5 min at 1 ml/min
        method.m_nStartTube = 1;
        method.m_nLastTube = 96;
        method.m_nResetAt = 0;
        method.m_nExtFlowIdx = 0;
        method.m_FCTable.clear();
    }
    ~PemraCollectionTest() override {
        m_Collector.StopCollection(true);
        m_Module.Device()->SetErrorSink(nullptr, 0);
    }

    // Moves the run clock and waits until `done` holds.
    void At(double minutes, const std::function<bool()>& done, std::chrono::milliseconds within = 3000ms) {
        m_Collector.SetMinutes(minutes);
        ASSERT_TRUE(kvo::test::waitFor(done, within)) << "at " << minutes << " min";
    }
    std::function<bool()> ActionCount(size_t n) {
        return [this, n] { return CollectorActions().size() >= n; };
    }
    std::function<bool()> Collecting(bool on, int queued) {
        return [this, on, queued] {
            return m_Collector.IsCollecting() == on && m_Collector.GetQueuedEventCount() == queued;
        };
    }

    std::vector<Action> CollectorActions() {
        std::vector<Action> actions;
        for (const Action& a : m_Module.Actions())
            if (a.kind == Action::Kind::Valve || a.kind == Action::Kind::Move) actions.push_back(a);
        return actions;
    }

    void ExpectPlacesUnderRefusals(const RefusalCase& c);
    void ExpectThawedCollect(double thawAt, const wchar_t* tubeName, double volume, const wchar_t* told);
    // Every answer to a collect lost on the line (the collector carries it
    // out), and with `status` every status answer too.
    void LoseAnswers(bool status) {
        m_Module.Peer().forward = [answer = m_Module.Peer().forward, status](const pemra_wire::Bytes& request) {
            const pemra_wire::Bytes reply = answer(request);
            const WORD code = kvo::sim::ulvo::frameCode(request);
            const kvo::sim::ByteView payload = kvo::sim::ulvo::framePayload(request);
            const bool collect = code == PEMRA_CMD_SET_VALVE && !payload.empty() && payload[0] == 1;
            return collect || (status && code == PEMRA_CMD_STATUS) ? pemra_wire::Bytes{} : reply;
        };
    }
    // A frozen collector (or a line that holds all traffic): requests reach
    // it only when it thaws, all at once and in order, and none is
    // answered meanwhile.
    void Freeze() {
        m_Module.Peer().forward = [answer = m_Module.Peer().forward, this](const pemra_wire::Bytes& request) {
            std::lock_guard<std::mutex> lock(m_FreezeLock);
            if (m_bFrozen) {
                m_Stalled.push_back(request);
                return pemra_wire::Bytes{};
            }
            for (const pemra_wire::Bytes& late : m_Stalled) answer(late);
            m_Stalled.clear();
            return answer(request);
        };
        std::lock_guard<std::mutex> lock(m_FreezeLock);
        m_bFrozen = true;
    }
    void Thaw() {
        std::lock_guard<std::mutex> lock(m_FreezeLock);
        m_bFrozen = false;
    }
    std::function<bool()> ValveCollected() {
        return [this] {
            for (const Action& a : CollectorActions())
                if (a.kind == Action::Kind::Valve && a.collect) return true;
            return false;
        };
    }

    // Every error the station heard, one a line.
    CString Told() {
        CString told;
        for (const ErrorEvent& e : m_Sink.Errors()) told += e.text + L"\n";
        return told;
    }
    CMyFRCResultTableRow Row(int index) {
        CMyFRCResultTableRow row;
        EXPECT_TRUE(m_Collector.ResultTable().GetRow(index, row)) << index;
        return row;
    }

    SimLinkedModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
    RecordingErrorSink m_Sink;
    PemraTestCollector m_Collector;
    std::mutex m_FreezeLock;
    bool m_bFrozen = false;
    std::vector<pemra_wire::Bytes> m_Stalled;
};

void ExpectAction(const Action& action, Action::Kind kind, bool collect, int tube) {
    EXPECT_EQ(action.kind, kind);
    if (kind == Action::Kind::Valve) {
        EXPECT_EQ(action.collect, collect);
    }
    if (kind == Action::Kind::Move) {
        EXPECT_EQ(action.tube, tube);
    }
}

// The station's StartCollecting and StopCollecting write the open
// fraction's times and name while the worker's cycles write them too (a
// collect-all row keeps the worker reopening and filling the fraction):
// every fraction closed is a row with its name and a stop not before its
// start (the thread sanitizer sees any unguarded write).
TEST_F(PemraCollectionTest, HostCallsAndTheWorkerShareTheOpenFraction) {
    m_Collector.m_Method.m_FCTable = {CollectionRow(0.0, 100.0, CPemra_FRCCondition::COLLECT_ALL, 7.0)};
    m_Collector.OnRunStart();
    At(1.0, [this] { return m_Collector.IsCollecting(); });
    for (int i = 0; i < 40; ++i) {
        m_Collector.SetMinutes(1.0 + i * 0.001);
        m_Collector.StopCollecting();
        m_Collector.StartCollecting();
    }
    m_Collector.OnRunEnd();
    // The last valve and tube commands fall due a dead volume later; the
    // rows are complete once they are sent.
    m_Collector.SetMinutes(10.0);
    EXPECT_EQ(m_Collector.GetMethodLength(), CSubDevice::METHOD_FINISHED);
    const int rows = m_Collector.ResultTable().GetRowCount();
    ASSERT_GE(rows, 40);
    for (int i = 0; i < rows; ++i) {
        CMyFRCResultTableRow row;
        ASSERT_TRUE(m_Collector.ResultTable().GetRow(i, row));
        EXPECT_EQ(row.m_strName, CString(L"Peak")) << i;
        EXPECT_LE(row.m_dStartTime, row.m_dStopTime) << i;
    }
}

// The collector refuses commands: the result rows say where each fraction
// went. Two fractions by time, 1-2 and 3-4 min; the collector refuses
// `refuse` from run minute `from` on (every second move from the start when
// `everySecondMove`).
struct RefusalCase {
    const char* refuse;
    double from;
    bool everySecondMove;
    std::vector<int> tubes;           // of the rows, 0: not collected
    std::vector<int> collectedUnder;  // the tubes the valve opened over
};

void PemraCollectionTest::ExpectPlacesUnderRefusals(const RefusalCase& c) {
    m_Collector.m_Method.m_FCTable = {CollectionRow(1.0, 2.0, CPemra_FRCCondition::COLLECT_ALL),
                                      CollectionRow(3.0, 4.0, CPemra_FRCCondition::COLLECT_ALL)};
    if (c.everySecondMove) {
        m_Module.SetOption("refuse", "move");
        m_Module.SetOption("refuse-every", "2");
    }
    m_Collector.OnRunStart();
    // Each step queues its decisions (a collect; a waste and a move) or
    // sends what fell due: the queue's length shows the worker is done.
    const std::pair<double, int> steps[] = {{1.0, 1}, {1.5, 0}, {1.6, 0}, {2.0, 2}, {2.5, 0},
                                            {3.0, 1}, {3.5, 0}, {4.0, 2}, {4.5, 0}};
    for (const auto& [minutes, queued] : steps) {
        if (c.refuse && minutes >= c.from) m_Module.SetOption("refuse", c.refuse);
        At(minutes, [this, queued = queued] { return m_Collector.GetQueuedEventCount() == queued; });
    }
    m_Collector.OnRunEnd();

    ASSERT_EQ(m_Collector.ResultTable().GetRowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        CMyFRCResultTableRow row;
        ASSERT_TRUE(m_Collector.ResultTable().GetRow(r, row));
        EXPECT_EQ(row.m_nTube, c.tubes[r]) << r;
        if (c.tubes[r] == 0) {
            EXPECT_EQ(row.m_strTubeName, CString(L"not collected")) << r;
        }
    }
    std::vector<int> under;
    int needle = 0;
    std::string log;
    for (const Action& a : m_Module.Actions()) {
        if (a.kind == Action::Kind::Move) needle = a.tube;
        if (a.kind == Action::Kind::Valve && a.collect) under.push_back(needle);
        log += kvo::sim::pemra::actionLine(a) + "\n";
    }
    EXPECT_EQ(under, c.collectedUnder) << log;
}

// The move to tube 2 refused (twice): the needle stays over tube 1, and the
// second fraction is not poured onto the first; the station hears why.
TEST_F(PemraCollectionTest, ARefusedMoveKeepsTheNextFractionOffTheTubeOfTheFirst) {
    ExpectPlacesUnderRefusals({"move", 1.6, false, {1, 0}, {1}});
    bool told = false;
    for (const ErrorEvent& e : m_Sink.Errors())
        told = told || CString(e.text).Find(L"was not collected: the needle stands at tube 1") >= 0;
    EXPECT_TRUE(told);
}

TEST_F(PemraCollectionTest, RefusedValveCommandsLeaveTheFractionsUncollected) {
    ExpectPlacesUnderRefusals({"valve", 0.0, false, {0, 0}, {}});
}

TEST_F(PemraCollectionTest, AMoveRefusedOnceIsTakenWhenSentAgain) {
    ExpectPlacesUnderRefusals({nullptr, 0.0, true, {1, 2}, {1, 2}});
}

TEST_F(PemraCollectionTest, TimeRowReachesTheValveAndTubeAfterTheDeadVolumeDelay) {
    m_Collector.m_Method.m_FCTable = {CollectionRow(1.0, 2.0, CPemra_FRCCondition::COLLECT_ALL)};
    m_Collector.OnRunStart();
    ASSERT_EQ(CollectorActions().size(), 1u);  // to the start tube at once
    ExpectAction(CollectorActions()[0], Action::Kind::Move, false, 1);

    At(1.0, Collecting(true, 1));
    EXPECT_EQ(CollectorActions().size(), 1u);  // the liquid is still in the dead volume
    // The collect sent and answered (its valve is seen open from then).
    At(1.5, [this] { return CollectorActions().size() >= 2 && m_Collector.GetQueuedEventCount() == 0; });
    ASSERT_GE(CollectorActions().size(), 2u);
    ExpectAction(CollectorActions()[1], Action::Kind::Valve, true, 0);
    At(2.0, Collecting(false, 2));
    EXPECT_EQ(CollectorActions().size(), 2u);
    At(2.5, ActionCount(4));
    const std::vector<Action> actions = CollectorActions();
    ASSERT_GE(actions.size(), 4u);
    ExpectAction(actions[2], Action::Kind::Valve, false, 0);
    ExpectAction(actions[3], Action::Kind::Move, false, 2);
    EXPECT_EQ(m_Collector.GetTube(), 2);

    m_Collector.OnRunEnd();
    EXPECT_FALSE(m_Collector.IsWorkerRunning());
    ASSERT_EQ(m_Collector.ResultTable().GetRowCount(), 1);
    CMyFRCResultTableRow row;
    ASSERT_TRUE(m_Collector.ResultTable().GetRow(0, row));
    EXPECT_DOUBLE_EQ(row.m_dStartTime, 1.0);
    EXPECT_DOUBLE_EQ(row.m_dStopTime, 2.0);
    EXPECT_EQ(row.m_nTube, 1);
    EXPECT_EQ(row.m_strName, CString(L"Peak"));
    EXPECT_NEAR(row.m_dVolume, 1.0, 1e-9);
    EXPECT_EQ(row.m_strTubeName, CString(L"A1"));
    EXPECT_EQ(m_Module.Actions().back().kind, Action::Kind::Stop);  // nothing waited: StopRun at once
    EXPECT_TRUE(m_Sink.Errors().empty());
}

TEST_F(PemraCollectionTest, LevelRowFollowsTheSignalsCrossings) {
    FCTableRow row = CollectionRow(0.0, 10.0, CPemra_FRCCondition::LEVEL);
    row.StartLevel = 10.0;
    row.StopLevel = 5.0;
    m_Collector.m_Method.m_FCTable = {row};
    m_Collector.OnRunStart();
    auto signal = [&](double value) {
        double level = 0, slope = 0;
        m_Collector.Signals().Filters().PutSamples(0, &value, 1, level, slope);
    };
    // The worker sets the row's filter afresh in its first cycle of the row,
    // which forgets what came before: each level is fed until it is acted on.
    auto feeding = [&](double value, std::function<bool()> done) {
        return [&signal, value, done] {
            signal(value);
            return done();
        };
    };
    At(0.8, feeding(2.0, [&] { return m_Collector.GetFlow() == 1.0; }));
    At(1.0, feeding(20.0, Collecting(true, 1)));  // up through the start level
    At(1.2, feeding(3.0, Collecting(false, 3)));  // down through the stop level
    EXPECT_EQ(CollectorActions().size(), 1u);
    At(1.5, ActionCount(2));  // the valve's window opens: a collect later than its end would go nowhere
    At(1.7, ActionCount(4));
    const std::vector<Action> actions = CollectorActions();
    ASSERT_GE(actions.size(), 4u);
    ExpectAction(actions[1], Action::Kind::Valve, true, 0);
    ExpectAction(actions[2], Action::Kind::Valve, false, 0);
    ExpectAction(actions[3], Action::Kind::Move, false, 2);
    CMyFRCResultTableRow result;
    ASSERT_TRUE(m_Collector.ResultTable().GetRow(0, result));
    EXPECT_DOUBLE_EQ(result.m_dStartTime, 1.0);
    EXPECT_DOUBLE_EQ(result.m_dStopTime, 1.2);
}

TEST_F(PemraCollectionTest, FullTubeMovesOnWithoutWasteAndTheLastTubeEndsTheRack) {
    m_Collector.m_Method.m_nLastTube = 2;
    m_Collector.m_Method.m_FCTable = {CollectionRow(1.0, 3.0, CPemra_FRCCondition::COLLECT_ALL, 0.5)};
    m_Collector.OnRunStart();
    At(1.0, Collecting(true, 1));
    At(1.6, [&] { return m_Collector.GetTube() == 2; });  // 0.6 ml in a 0.5 ml fraction
    At(2.1, ActionCount(3));
    At(2.2, [&] { return m_Collector.IsEndOfRack(); });  // tube 2 full as well, no tube 3
    At(2.7, [&] { return m_Collector.GetQueuedEventCount() == 0; });
    const std::vector<Action> actions = CollectorActions();
    ASSERT_EQ(actions.size(), 3u);
    ExpectAction(actions[1], Action::Kind::Valve, true, 0);
    ExpectAction(actions[2], Action::Kind::Move, false, 2);  // the valve stayed on collect
    EXPECT_EQ(m_Module.Actions().back().kind, Action::Kind::Stop);
    EXPECT_EQ(m_Collector.ResultTable().GetRowCount(), 2);
    EXPECT_FALSE(m_Collector.CanCollect());
    m_Collector.ResetTubePosition();
    EXPECT_TRUE(m_Collector.CanCollect());
}

TEST_F(PemraCollectionTest, RefusedValveCommandReachesTheStation) {
    m_Collector.m_Method.m_FCTable = {CollectionRow(1.0, 2.0, CPemra_FRCCondition::COLLECT_ALL)};
    m_Collector.OnRunStart();
    At(1.0, Collecting(true, 1));
    m_Module.SetInstrumentError(true);
    At(1.5, [&] { return !m_Sink.Errors().empty(); });
    EXPECT_EQ(m_Sink.Errors()[0].code, PEMRA_CMD_SET_VALVE);
    EXPECT_EQ(m_Collector.GetQueuedEventCount(), 0);
}

TEST_F(PemraCollectionTest, SoftStopLeavesDelayedEventsToTheMethodLengthPollAndAbortDropsThem) {
    m_Collector.m_Method.m_FCTable = {CollectionRow(1.0, 2.0, CPemra_FRCCondition::COLLECT_ALL)};
    m_Collector.OnRunStart();
    At(1.0, Collecting(true, 1));
    m_Collector.OnRunStop();  // closes the fraction: collect, waste and tube wait
    EXPECT_FALSE(m_Collector.IsWorkerRunning());
    EXPECT_EQ(m_Collector.GetQueuedEventCount(), 3);
    EXPECT_EQ(m_Collector.GetMethodLength(), CSubDevice::METHOD_IN_PROCESS);
    m_Collector.SetMinutes(1.5);
    EXPECT_EQ(m_Collector.GetMethodLength(), CSubDevice::METHOD_FINISHED);
    ExpectAction(CollectorActions().back(), Action::Kind::Move, false, 2);

    m_Collector.OnRunStart();
    At(1.6, Collecting(true, 1));
    m_Collector.OnRunAbort();
    EXPECT_EQ(m_Collector.GetQueuedEventCount(), 0);
    EXPECT_EQ(m_Module.Actions().back().kind, Action::Kind::Stop);
}

// A run abandoned while the first fraction's valve is open and the second
// fraction's commands wait: the first is cut where the valve closes, once
// (the second's waste closes nothing more), the second never reached its
// tube.
TEST_F(PemraCollectionTest, AnAbandonedRunCutsTheOpenFractionOnce) {
    m_Collector.m_Method.m_FCTable = {CollectionRow(1.0, 2.0, CPemra_FRCCondition::COLLECT_ALL),
                                      CollectionRow(2.1, 2.3, CPemra_FRCCondition::COLLECT_ALL)};
    m_Collector.OnRunStart();
    At(1.0, Collecting(true, 1));
    At(1.5, [this] { return m_Collector.GetQueuedEventCount() == 0; });
    // The first part's waste and move (2.5), the second's collect (2.6),
    // waste and move (2.8) wait, each queued as its row's time passes.
    At(2.0, [this] { return m_Collector.GetQueuedEventCount() == 2; });
    At(2.2, [this] { return m_Collector.GetQueuedEventCount() == 3; });
    At(2.4, [this] { return m_Collector.GetQueuedEventCount() == 5; });
    m_Collector.OnRunAbort();
    ASSERT_EQ(m_Collector.ResultTable().GetRowCount(), 2);
    CMyFRCResultTableRow first, second;
    ASSERT_TRUE(m_Collector.ResultTable().GetRow(0, first));
    ASSERT_TRUE(m_Collector.ResultTable().GetRow(1, second));
    EXPECT_NEAR(first.m_dVolume, 0.9, 1e-6) << "a tenth of its window cut, no more";
    EXPECT_NE(first.m_strTubeName.Find(L"partly collected"), -1) << first.m_strTubeName.GetString();
    EXPECT_EQ(second.m_strTubeName, CString(L"not collected"));
    // The cut part is named by the time it was due at, not its waste's.
    EXPECT_NE(Told().Find(L"The fraction due at 1.500 min was partly collected: the run was abandoned 6.0 s before"),
              -1)
        << Told().GetString();
}

// The collector opens its valve for the first fraction, but every answer to
// a collect is lost on the line: the command is held. When the collector
// answers again its status shows the valve open: the part went into the
// tube, and the waste closes it there. (Taken for a collect never carried
// out, it was sent until its window closed and the row said "not
// collected" for a full tube.)
TEST_F(PemraCollectionTest, ACollectCarriedOutWithItsAnswerLostIsCollected) {
    LoseAnswers(false);
    m_Collector.m_Method.m_FCTable = {CollectionRow(1.0, 2.0, CPemra_FRCCondition::COLLECT_ALL)};
    m_Collector.OnRunStart();
    At(1.0, Collecting(true, 1));
    At(1.5, ValveCollected());
    At(2.0, [this] { return !m_Collector.IsCollecting(); });
    // The waste is due: the collector takes it.
    At(2.5, [this] {
        const std::vector<Action> actions = CollectorActions();
        return !actions.empty() && actions.back().kind == Action::Kind::Move;
    });
    m_Collector.OnRunEnd();
    ASSERT_GE(m_Collector.ResultTable().GetRowCount(), 1);
    CMyFRCResultTableRow row;
    ASSERT_TRUE(m_Collector.ResultTable().GetRow(0, row));
    EXPECT_EQ(row.m_nTube, 1);
    EXPECT_EQ(row.m_strTubeName, CString(L"A1")) << row.m_strTubeName.GetString();
    const std::vector<Action> actions = CollectorActions();
    ASSERT_GE(actions.size(), 2u);
    ExpectAction(actions[actions.size() - 2], Action::Kind::Valve, false, 0);
}

// The same collect, its answers and the status lost too, still held when
// the run is aborted: the collector cannot say, and the row's "not
// collected" is told as a command that went out unanswered, not as one the
// collector never got.
TEST_F(PemraCollectionTest, ACollectUnansweredAtTheAbortIsToldAsSuch) {
    LoseAnswers(true);
    m_Collector.m_Method.m_FCTable = {CollectionRow(1.0, 2.0, CPemra_FRCCondition::COLLECT_ALL)};
    m_Collector.OnRunStart();
    At(1.0, Collecting(true, 1));
    At(1.5, ValveCollected());
    m_Collector.OnRunAbort();
    ASSERT_EQ(m_Collector.ResultTable().GetRowCount(), 1);
    CMyFRCResultTableRow row;
    ASSERT_TRUE(m_Collector.ResultTable().GetRow(0, row));
    EXPECT_EQ(row.m_strTubeName, CString(L"not collected"));
    int told = 0;
    for (const ErrorEvent& e : m_Sink.Errors()) {
        EXPECT_EQ(CString(e.text).Find(L"never got its valve command"), -1) << CString(e.text).GetString();
        if (CString(e.text).Find(L"went out, but the collector never answered") != -1) ++told;
    }
    EXPECT_EQ(told, 1);
}

}  // namespace

namespace {

TEST_F(PemraCollectionTest, GradientFlowSetsTheFlowAndOnlyAnUnreadableLCMethodIsRefused) {
    CPumpGradient gradient;
    CPumpGradientRow first, last;
    first.m_dFlow = 1.0;
    last.m_dTime = 10.0;
    last.m_dFlow = 3.0;
    ASSERT_TRUE(gradient.SetRows({first, last}));
    CKeyNode node;
    gradient.Save(&node);
    EXPECT_TRUE(m_Collector.SetLCMethod(&node));
    m_Collector.m_Method.m_nExtFlowIdx = 1;
    m_Collector.SetMinutes(5.0);
    m_Collector.OnRunStart();
    EXPECT_TRUE(kvo::test::waitFor([&] { return std::fabs(m_Collector.GetFlow() - 2.0) < 1e-9; }, 3000ms));
    m_Collector.OnRunEnd();

    // An LC method without a gradient is taken, and the method's own flow
    // applies again (the method check refuses a method that takes its flow
    // from a gradient there is not).
    m_Collector.m_Method.m_dFlowRate = 4.0;
    CKeyNode empty;
    EXPECT_TRUE(m_Collector.SetLCMethod(&empty));
    m_Collector.OnRunStart();
    EXPECT_TRUE(kvo::test::waitFor([&] { return m_Collector.GetFlow() == 4.0; }, 3000ms));
    m_Collector.OnRunEnd();

    // Refused: no LC method, and a gradient table that cannot be read.
    EXPECT_FALSE(m_Collector.SetLCMethod(nullptr));
    CKeyNode broken;
    broken.AddChild(CPumpGradient::kKeyName)->SetValue(L"RowCount", 0L);
    EXPECT_FALSE(m_Collector.SetLCMethod(&broken));
}

}  // namespace

namespace {

TEST_F(PemraCollectionTest, NextTubeMovesOnWithoutASecondRecordOfTheOperatorsAction) {
    kvo::sdk::MessageCapture log;
    m_Collector.m_Method.m_FCTable = {CollectionRow(1.0, 3.0, CPemra_FRCCondition::COLLECT_ALL)};
    m_Collector.OnRunStart();
    At(1.0, Collecting(true, 1));
    m_Collector.SetMinutes(1.2);
    m_Collector.RequestNextTube();
    ASSERT_TRUE(kvo::test::waitFor([&] { return m_Collector.GetTube() == 2; }, 3000ms));
    At(1.5, ActionCount(2));
    At(1.7, ActionCount(3));
    ExpectAction(CollectorActions()[2], Action::Kind::Move, false, 2);
    EXPECT_TRUE(m_Collector.IsCollecting());  // the new tube collects on
    for (const auto& message : log.messages()) EXPECT_NE(message.code, IDS_PEMRA_MANUAL_NEXT_PRESSED);
    // The first tube's row follows the move's answer on the worker thread.
    EXPECT_TRUE(kvo::test::waitFor([&] { return m_Collector.ResultTable().GetRowCount() >= 1; }, 3000ms));
    EXPECT_EQ(m_Collector.ResultTable().GetRowCount(), 1);
}

}  // namespace

namespace {

// Two fractions back to back (1-2 and 2-3 min, 0.5 min of dead volume) on a
// collector whose moves take 1.4 s: the second fraction's valve command
// waits for the move to its tube, as every valve command waits for a move.
// That is no fault: the collector answered all along. The second row keeps
// its tube without a mark, counts what its tube got (the move's seconds
// went to waste), and the station hears of no loss.
TEST_F(PemraCollectionTest, AValveWaitingForAMoveIsNoLossAndCountsWhatItsTubeGot) {
    m_Module.SetOption("move-ms", "1400");
    m_Collector.m_Method.m_FCTable = {CollectionRow(1.0, 2.0, CPemra_FRCCondition::COLLECT_ALL),
                                      CollectionRow(2.0, 3.0, CPemra_FRCCondition::COLLECT_ALL)};
    m_Collector.RunClock(true);
    m_Collector.OnRunStart();
    At(1.0, Collecting(true, 1));
    At(1.5, [this] { return m_Collector.GetQueuedEventCount() == 0; });
    // The first closes (waste, move) and the second opens (collect).
    At(2.0, [this] { return m_Collector.IsCollecting() && m_Collector.GetQueuedEventCount() == 3; });
    At(2.5, [this] { return m_Collector.GetQueuedEventCount() == 0; });
    At(3.0, Collecting(false, 2));
    m_Collector.OnRunEnd();
    // The last waste and move fall due as the clock runs on past 3.5 min.
    m_Collector.SetMinutes(3.5);
    EXPECT_TRUE(kvo::test::waitFor(
        [this] { return m_Collector.GetMethodLength() == CSubDevice::METHOD_FINISHED; }, 3000ms));
    ASSERT_EQ(m_Collector.ResultTable().GetRowCount(), 2);
    const CMyFRCResultTableRow second = Row(1);
    EXPECT_EQ(second.m_strTubeName, CString(L"A2")) << second.m_strTubeName.GetString() << Told().GetString();
    EXPECT_EQ(second.m_nTube, 2);
    const double planned = second.m_dStopTime - second.m_dStartTime;  // 1 ml/min
    EXPECT_LT(second.m_dVolume, planned - 1.3 / 60.0) << "the move's seconds counted as collected";
    EXPECT_GT(second.m_dVolume, planned - 10.0 / 60.0);
    EXPECT_EQ(Row(0).m_strTubeName, CString(L"A1"));
    EXPECT_TRUE(m_Sink.Errors().empty()) << Told().GetString();
}

// The collector freezes before the collect falls due at 1.5 min and thaws
// later: it then carries out the collect the line held. Its row counts from
// the thaw, when the collector answered with its valve open, and says
// partly collected (the time not seen is told); thawed after the window, it
// is not collected, its waste follows at once, and the tube that took what
// came after is named.
void PemraCollectionTest::ExpectThawedCollect(double thawAt, const wchar_t* tubeName, double volume,
                                              const wchar_t* told) {
    m_Collector.m_Method.m_FCTable = {CollectionRow(1.0, 2.0, CPemra_FRCCondition::COLLECT_ALL)};
    m_Collector.OnRunStart();
    At(1.0, Collecting(true, 1));
    At(1.4, [] { return true; });
    Freeze();
    // The collect's tries go unanswered: it is held.
    At(1.5, [this] {
        std::lock_guard<std::mutex> lock(m_FreezeLock);
        return m_Stalled.size() >= 4;
    }, 10000ms);
    if (thawAt > 2.0) At(2.0, [this] { return !m_Collector.IsCollecting(); }, 10000ms);
    m_Collector.SetMinutes(thawAt);
    Thaw();
    // Carried out (and past its window, its waste and move sent at once).
    ASSERT_TRUE(kvo::test::waitFor([this] { return m_Collector.GetQueuedEventCount() == 0; }, 10000ms));
    if (thawAt < 2.0) {
        At(2.0, [this] { return !m_Collector.IsCollecting(); });
        At(2.5, [this] { return m_Collector.GetQueuedEventCount() == 0; });
    }
    m_Collector.OnRunEnd();
    ASSERT_EQ(m_Collector.ResultTable().GetRowCount(), 1);
    const CMyFRCResultTableRow row = Row(0);
    EXPECT_EQ(row.m_strTubeName, CString(tubeName));
    if (row.m_nTube > 0) {
        EXPECT_NEAR(row.m_dVolume, volume, 0.01);
    }
    EXPECT_NE(Told().Find(told), -1) << Told().GetString();
    // The collector's valve went back to waste after it opened.
    const std::vector<Action> actions = CollectorActions();
    std::string said;
    for (const Action& a : actions) said += kvo::sim::pemra::actionLine(a) + "\n";
    ASSERT_GE(actions.size(), 3u) << said;
    EXPECT_TRUE(actions[1].kind == Action::Kind::Valve && actions[1].collect) << said;
    EXPECT_TRUE(actions[actions.size() - 2].kind == Action::Kind::Valve && !actions[actions.size() - 2].collect)
        << said;
}

TEST_F(PemraCollectionTest, ACollectCarriedOutAfterASilenceCountsFromTheReturn) {
    ExpectThawedCollect(1.7, L"A1 (partly collected)", 0.8,
                        L"was partly collected: its valve was not seen open at tube 1 from 1.500 to 1.700 min, as "
                        L"the collector did not answer");
}

TEST_F(PemraCollectionTest, ACollectCarriedOutAfterItsWindowIsFollowedByItsWaste) {
    ExpectThawedCollect(2.7, L"not collected", 0.0,
                        L"was not collected: its valve opened at tube 1 only after the fraction's end");
}

// A fraction of 0.2 min whose collect could go only when its waste was due
// too (the clock moved on past both, as commands before it would take it):
// the collect is not sent, no valve opens for a fraction that is over, and
// the row says not collected and why.
TEST_F(PemraCollectionTest, NoCollectGoesOnceItsWindowClosed) {
    m_Collector.m_Method.m_FCTable = {CollectionRow(1.0, 1.2, CPemra_FRCCondition::COLLECT_ALL)};
    m_Collector.OnRunStart();
    At(1.0, Collecting(true, 1));
    At(1.2, Collecting(false, 3));
    At(1.8, [this] { return m_Collector.GetQueuedEventCount() == 0; });
    m_Collector.OnRunEnd();
    ASSERT_EQ(m_Collector.ResultTable().GetRowCount(), 1);
    EXPECT_EQ(Row(0).m_strTubeName, CString(L"not collected"));
    EXPECT_EQ(Row(0).m_nTube, 0);
    for (const Action& a : CollectorActions()) EXPECT_FALSE(a.kind == Action::Kind::Valve && a.collect);
    EXPECT_NE(Told().Find(L"was not collected: the commands before its valve command took until its end"), -1)
        << Told().GetString();
}

// The answer to the first collect is lost on the line; the collector
// carried it out. The valve is asked before the command goes again: the
// collect goes once, and the row is the whole fraction in its tube.
TEST_F(PemraCollectionTest, ALostCollectAnswerIsJudgedByTheValveBeforeATry) {
    std::atomic<int> collects{0};
    m_Module.Peer().forward = [answer = m_Module.Peer().forward, &collects](const pemra_wire::Bytes& request) {
        const pemra_wire::Bytes reply = answer(request);
        const kvo::sim::ByteView payload = kvo::sim::ulvo::framePayload(request);
        const bool collect = kvo::sim::ulvo::frameCode(request) == PEMRA_CMD_SET_VALVE && !payload.empty() &&
                             payload[0] == 1;
        return collect && ++collects == 1 ? pemra_wire::Bytes{} : reply;
    };
    m_Collector.m_Method.m_FCTable = {CollectionRow(1.0, 2.0, CPemra_FRCCondition::COLLECT_ALL)};
    m_Collector.OnRunStart();
    At(1.0, Collecting(true, 1));
    At(1.5, [this] { return m_Collector.GetQueuedEventCount() == 0; });
    At(2.0, Collecting(false, 2));
    At(2.5, [this] { return m_Collector.GetQueuedEventCount() == 0; });
    m_Collector.OnRunEnd();
    EXPECT_EQ(collects.load(), 1);
    ASSERT_EQ(m_Collector.ResultTable().GetRowCount(), 1);
    EXPECT_EQ(Row(0).m_strTubeName, CString(L"A1"));
    EXPECT_NEAR(Row(0).m_dVolume, 1.0, 1e-9);
    EXPECT_TRUE(m_Sink.Errors().empty()) << Told().GetString();
}

// The collector restarts while the fraction's valve is open, before its
// waste is due (its link was not seen to go): a reconnection finds it
// restarted, and it comes back with its valve on waste. The row counts the
// fraction up to the last answer before the restart and says partly
// collected, naming the restart.
TEST_F(PemraCollectionTest, ARestartCutsTheOpenFraction) {
    m_Collector.m_Method.m_FCTable = {CollectionRow(1.0, 2.0, CPemra_FRCCondition::COLLECT_ALL)};
    m_Collector.OnRunStart();
    At(1.0, Collecting(true, 1));
    At(1.5, [this] { return m_Collector.GetQueuedEventCount() == 0; });
    At(2.0, Collecting(false, 2));
    // Switched off and on: a collector at power-on answers from now on.
    auto fresh = std::make_shared<kvo::sim::PemraModel>(kvo::sim::pemra::Options{});
    auto freshLock = std::make_shared<std::mutex>();
    m_Module.Peer().forward = [fresh, freshLock](const pemra_wire::Bytes& request) {
        std::lock_guard<std::mutex> lock(*freshLock);
        auto reply = fresh->answer(request, kvo::sim::Clock::now(), false);
        return reply ? pemra_wire::Bytes(reply->begin(), reply->end()) : pemra_wire::Bytes{};
    };
    EXPECT_EQ(m_Collector.CheckInstrumentRestart(), CSubDevice::INSTRUMENT_RESTARTED);
    At(2.5, [this] { return m_Collector.GetQueuedEventCount() == 0; });
    m_Collector.OnRunEnd();
    ASSERT_EQ(m_Collector.ResultTable().GetRowCount(), 1);
    EXPECT_EQ(Row(0).m_strTubeName, CString(L"A1 (partly collected)"));
    EXPECT_NEAR(Row(0).m_dVolume, 0.5, 0.01);
    EXPECT_NE(Told().Find(L"from 2.000 to 2.500 min, as the collector restarted"), -1) << Told().GetString();
}

}  // namespace

namespace {

// The run ends while the collector is frozen and its collect is held: the
// end does not wait out the tries of a command the collector does not
// answer, and the open fraction closes at the run time of the stop, not
// when the worker is free again.
TEST_F(PemraCollectionTest, AStopGivesWayToACollectorThatDoesNotAnswer) {
    m_Collector.m_Method.m_FCTable = {CollectionRow(1.0, 3.0, CPemra_FRCCondition::COLLECT_ALL)};
    m_Collector.RunClock(true);
    m_Collector.OnRunStart();
    At(1.0, Collecting(true, 1));
    Freeze();
    At(1.5, [this] {
        std::lock_guard<std::mutex> lock(m_FreezeLock);
        return m_Stalled.size() >= 4;
    }, 10000ms);
    const double stoppedAt = m_Collector.GetRunTime();
    const auto began = std::chrono::steady_clock::now();
    m_Collector.OnRunEnd();
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_LT(took, kvo::test::scaled(2000ms)) << "the stop waited for the collector's tries";
    m_Collector.SetMinutes(10.0);
    m_Collector.RunClock(false);
    m_Collector.StopCollection(true);
    ASSERT_EQ(m_Collector.ResultTable().GetRowCount(), 1);
    EXPECT_LE(Row(0).m_dStopTime, stoppedAt + 0.05 / 60.0);
    EXPECT_EQ(Row(0).m_strTubeName, CString(L"not collected"));
}

}  // namespace
