// The collector state: its count and collecting flag, busy while collecting,
// the runtime's collecting text, and copies between collector states.
#include <gtest/gtest.h>

#include "FRCState.h"

namespace {

CString runtimeText(UINT id) {
    CString text;
    text.LoadString(id);
    return text;
}

TEST(FRCState, CollectingMakesItBusyAndNamesTheState) {
    CFRCState state;
    state.SetState(1);
    EXPECT_FALSE(state.IsBusy());
    CString idle;
    state.GetStateText(idle);
    EXPECT_EQ(idle, runtimeText(215));  // ready

    state.SetCollecting(true);
    EXPECT_TRUE(state.IsCollecting());
    EXPECT_TRUE(state.IsBusy());
    EXPECT_FALSE(state.IsReadyAndIdle());
    CString collecting;
    state.GetStateText(collecting);
    EXPECT_FALSE(runtimeText(CFRCState::kCollectingTextId).IsEmpty());
    EXPECT_EQ(collecting, runtimeText(CFRCState::kCollectingTextId));

    // Whatever the framework would say (here: not running normally).
    state.SetState(0);
    state.GetStateText(collecting);
    EXPECT_EQ(collecting, runtimeText(CFRCState::kCollectingTextId));
    state.SetCollecting(false);
    state.GetStateText(collecting);
    EXPECT_EQ(collecting, runtimeText(222));
}

TEST(FRCState, CopyTakesCountCollectingAndTheFrameworkPart) {
    CFRCState source, copy;
    source.SetState(1);
    source.SetReady(false);
    source.SetCount(7);
    source.SetCollecting(true);
    copy.SetCount(2);
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetCount(), 7);
    EXPECT_TRUE(copy.IsCollecting());
    EXPECT_EQ(copy.GetState(), 1);
    EXPECT_FALSE(copy.IsReady());

    // A plain framework state carries no collector part: ours stays.
    CState plain;
    plain.SetState(3);
    copy.CopyFrom(plain);
    EXPECT_EQ(copy.GetCount(), 7);
    EXPECT_TRUE(copy.IsCollecting());
    EXPECT_EQ(copy.GetState(), 3);
}

}  // namespace
