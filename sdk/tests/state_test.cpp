// The state base: the operation table, demo mode, the state texts and
// CopyFrom (also between two threads copying into each other).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CtrlApp.h"
#include "DetectorState.h"
#include "kvo/mfc/module_state.h"

namespace {

// A module of the test's own with its application, so that demo mode can
// be switched for it.
class StateBase : public ::testing::Test {
protected:
    // The module becomes current before the application is constructed, so that CCtrlApp is made
    // under this module and not under the one that was current before.
    void SetUp() override {
        m_previous = kvo::mfc::setCurrentModuleState(&m_module);
        m_app = new CCtrlApp(L"sdk state test");
    }
    void TearDown() override {
        // The last row of the operation table leaves demo mode on, so it is switched off here
        // while the application still exists. The previous module comes back last.
        SetDemoMode(0);
        delete m_app;
        kvo::mfc::setCurrentModuleState(m_previous);
    }

    AFX_MODULE_STATE m_module{TRUE};
    AFX_MODULE_STATE* m_previous = nullptr;
    CCtrlApp* m_app = nullptr;
};

struct StateSetup {
    const char* name;
    long value;
    bool ready;
    bool methodSent;
    bool detectorFlag;
    bool demo;
};
// When error is true the loop also expects severity 12 and code 1008; otherwise both must be 0.
struct Expect {
    long state;
    bool error, busy, readyAndIdle, idle, nonZero;
    UINT textId;
};

// The rows fix an order of precedence. A state of -1 or 0 is an error with text 222, even when
// ready. With state 1 the detector flag wins over ready (218), ready wins over a sent method
// (215), and a sent method alone gives 216. Demo mode makes GetState report 1, but IsStateNonZero
// still follows the value that was set: 7 gives true and 0 gives false.
TEST_F(StateBase, OperationTable) {
    struct Row {
        StateSetup in;
        Expect out;
    } rows[] = {
        {{"fresh", -1, true, false, false, false}, {-1, true, false, true, true, true, 222}},
        {{"value 0", 0, true, false, false, false}, {0, true, false, true, true, false, 222}},
        {{"running, ready", 1, true, false, false, false}, {1, false, false, true, true, true, 215}},
        {{"running, ready, method sent", 1, true, true, false, false}, {1, false, false, true, true, true, 215}},
        {{"running, method sent", 1, false, true, false, false}, {1, false, false, false, true, true, 216}},
        {{"running, nothing", 1, false, false, false, false}, {1, false, false, false, true, true, 234}},
        {{"running, detector busy", 1, true, false, true, false}, {1, false, true, false, false, true, 218}},
        {{"demo hides the value", 7, true, false, false, true}, {1, false, false, true, true, true, 215}},
        {{"demo, detector busy", 0, true, false, true, true}, {1, false, true, false, false, false, 218}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in.name);
        // Set for every row, since the mode outlives the state object and would otherwise carry
        // over from a demo row.
        SetDemoMode(r.in.demo ? 1 : 0);
        CDetectorState s;
        s.SetState(r.in.value);
        s.SetReady(r.in.ready);
        s.SetMethodSent(r.in.methodSent);
        s.SetDetectorFlag(r.in.detectorFlag);
        EXPECT_EQ(s.GetState(), r.out.state);
        long severity = 0, code = 0;
        EXPECT_EQ(s.GetError(&severity, &code), r.out.error);
        EXPECT_EQ(severity, r.out.error ? 12 : 0);
        EXPECT_EQ(code, r.out.error ? 1008 : 0);
        EXPECT_EQ(s.GetError(nullptr, nullptr), r.out.error);
        EXPECT_EQ(s.IsBusy(), r.out.busy);
        EXPECT_EQ(s.IsReadyAndIdle(), r.out.readyAndIdle);
        EXPECT_EQ(s.IsIdle(), r.out.idle);
        EXPECT_EQ(s.IsStateNonZero(), r.out.nonZero);
        EXPECT_EQ(s.GetStateTextID(), r.out.textId);
        CString text, expected;
        s.GetStateText(text);
        expected.LoadString(r.out.textId);
        // Without this check a missing text could leave both strings empty, and the comparison
        // below would pass.
        EXPECT_FALSE(expected.IsEmpty()) << "the SDK runtime supplies text " << r.out.textId;
        EXPECT_TRUE(text == expected);
    }
}

TEST_F(StateBase, CopyFromTakesValueReadyAndDetectorFieldsButNotTheMethodSentBit) {
    CDetectorState from, to;
    from.SetState(1);
    from.SetReady(false);
    from.SetMethodSent(true);
    from.SetDetectorFlag(true);
    from.SetDetectorValue(42);
    to.CopyFrom(from);
    EXPECT_EQ(to.GetState(), 1);
    EXPECT_FALSE(to.IsReady());
    EXPECT_FALSE(to.GetSecondFlag());
    EXPECT_TRUE(to.IsBusyCondition2());
    EXPECT_EQ(to.GetDetectorValue(), 42);

    // From a plain state only the base fields pass.
    CState plain;
    plain.SetState(5);
    to.CopyFrom(plain);
    EXPECT_EQ(to.GetState(), 5);
    // The first copy left this object not ready, so true here shows that ready was copied. The 42
    // stays because a CState has no detector value to give.
    EXPECT_TRUE(to.IsReady());
    EXPECT_EQ(to.GetDetectorValue(), 42);

    // Demo mode makes the copied value 1.
    SetDemoMode(1);
    CState target;
    target.CopyFrom(plain);
    // Switched off before the state is read, because GetState reports 1 in demo mode whatever was
    // set. The 1 expected below is therefore the stored value.
    SetDemoMode(0);
    EXPECT_EQ(target.GetState(), 1);
    EXPECT_EQ(&target.Assign(&plain, 3), &target);
}

// Two states copied into each other from two threads at once, many times:
// this must finish (each copy holds one lock at a time) and leave each with
// a value that one of them had.
TEST_F(StateBase, CopyingTwoStatesIntoEachOtherFromTwoThreadsDoesNotDeadlock) {
    CDetectorState a, b;
    a.SetState(10);
    a.SetDetectorValue(10);
    b.SetState(20);
    b.SetDetectorValue(20);
    AFX_MODULE_STATE* module = &m_module;
    auto copier = [module](CDetectorState* to, CDetectorState* from) {
        // MFC keeps the current module per thread, so each new thread has to enter the test's
        // module itself.
        AFX_MANAGE_STATE(module);
        for (int i = 0; i < 20000; ++i) {
            to->CopyFrom(*from);
            to->SetDetectorFlag(i % 2 == 0);
            (void)to->IsStateNonZero();
        }
    };
    std::thread t1(copier, &a, &b);
    std::thread t2(copier, &b, &a);
    t1.join();
    t2.join();
    for (CDetectorState* s : {&a, &b}) {
        // State and detector value are judged separately, so a 10 beside a 20 passes.
        EXPECT_TRUE(s->GetState() == 10 || s->GetState() == 20);
        EXPECT_TRUE(s->GetDetectorValue() == 10 || s->GetDetectorValue() == 20);
    }
}

}  // namespace
