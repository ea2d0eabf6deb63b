// The Pemra host-side sequences against a collector of the test's own: busy
// waits and state waits with their limits, entering and leaving remote
// control, the identification, the rack types and the whole connection.
#include <gtest/gtest.h>

#include <string>

#include "HiResTimer.h"
#include "PemraProtocol.h"
#include "PemraROConfig.h"
#include "pemra_wire_peer.h"

namespace {

using namespace pemra_wire;

// Copies the text into a std::wstring, so that EXPECT_EQ compares contents and a failure prints
// both strings.
std::wstring PemraSeqText(const CString& text) { return std::wstring(text.GetString()); }

// The constructor's standing replies are enough for a whole Connect to succeed, so each test
// changes only the reply or fault it is about. Queued replies are used up first, then the standing
// reply for the code answers.
class PemraSequencesTest : public ::testing::Test {
protected:
    PemraSequencesTest() : m_Scope(m_Module.State()) {
        Peer().replies[PEMRA_CMD_STATUS] = PemraStatusPayload(PEMRA_STATE_IDLE);
        Peer().replies[PEMRA_CMD_IDENTIFICATION] = PemraIdentPayload("Pemra96", "QX8", "SN-4711", 115, 2018, 1, 1);
        Peer().replies[PEMRA_CMD_READ_ASPEC] = PemraSpecPayload("adv");
        Peer().replies[PEMRA_CMD_READ_USPEC] = PemraSpecPayload("bench 3");
        // One byte, so the collector reports three standard types and no user types. Three is also
        // the fewest that Connect accepts.
        Peer().replies[PEMRA_CMD_RACK_COUNT] = {3};
        // The racks shrink from 6 x 8 to 6 x 7 to 6 x 6, that is 48, 42 and 36 tubes, so a type
        // stored under the wrong index shows in its tube count.
        for (BYTE i = 0; i < 3; ++i)
            Peer().queued[PEMRA_CMD_RACK_TYPE].push_back(PemraGridRack("RK", 6, BYTE(8 - i), 80, 1000));
        // The first two bytes, 0 and 2, come back from GetRack as 1 and 3: the stored number is
        // one above the number on the wire.
        Peer().replies[PEMRA_CMD_GET_RACKS] = {0x00, 0x02, 0x00};
    }
    // Demo mode is switched off here and not in the test that sets it, so it is also reset when an
    // assertion ends that test early.
    ~PemraSequencesTest() override { m_Module.SetDemo(false); }

    PemraPeer& Peer() { return m_Module.Peer(); }
    CPemraDevice& Device() { return *m_Module.Device(); }
    // Each call makes a new protocol object. What must last from one call to the next, such as the
    // mode remembered between EnterRemoteMode and LeaveRemoteMode, has to be kept in the device.
    CPemraProtocol Protocol() { return CPemraProtocol(m_Module.Device()); }
    CPemraROConfig& Config() { return *dynamic_cast<CPemraROConfig*>(Device().GetROConfig()); }
    // Queues busy answers for the next polls only; the poll after them gets the standing status
    // reply.
    void BusyFor(int polls) {
        for (int i = 0; i < polls; ++i) Peer().queued[PEMRA_CMD_STATUS].push_back(PemraStatusPayload(2));
    }

    // Must stay declared before m_Scope, which is built from its State(). Destruction runs in
    // reverse, so the scope ends while the module still exists.
    PemraWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(PemraSequencesTest, BusyWaitPollsUntilTheCollectorIsFree) {
    BusyFor(3);
    Peer().Acknowledge({PEMRA_CMD_MOVE_TO_TUBE});
    EXPECT_TRUE(Protocol().MoveToTube(5));
    // 0x0100 is the status poll: three polls find the collector busy, the fourth finds it idle,
    // and only then does the move go out.
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x0100, 0x0100, 0x0100, 0x0100, PEMRA_CMD_MOVE_TO_TUBE}));
    // One poll every 25 ms.
    for (size_t i = 1; i < 4; ++i) EXPECT_GE(Peer().seen[i].atMs - Peer().seen[i - 1].atMs, 24.0);

    BYTE state = 0;
    // State 4 is neither idle nor busy. The wait succeeds on it all the same and reports it, so a
    // caller that needs idle must look at the state.
    Peer().replies[PEMRA_CMD_STATUS] = PemraStatusPayload(4);
    EXPECT_TRUE(Protocol().WaitWhileBusy(100, &state));
    EXPECT_EQ(state, 4);
}

TEST_F(PemraSequencesTest, CommandGoesOutWhenTheBusyWaitGivesUp) {
    // A standing reply, so the collector never becomes free and the wait before the command runs
    // to its limit of 500 ms. StopRun's result then depends on the command's own answer, not on
    // the wait.
    Peer().replies[PEMRA_CMD_STATUS] = PemraStatusPayload(PEMRA_STATE_BUSY);
    Peer().Acknowledge({PEMRA_CMD_STOP_RUN});
    const double start = GetHiResTimeMs();
    EXPECT_TRUE(Protocol().StopRun());
    const double took = GetHiResTimeMs() - start;
    EXPECT_GE(took, 500.0);
    EXPECT_LT(took, 500.0 + 200.0);
    EXPECT_EQ(Peer().Codes().back(), PEMRA_CMD_STOP_RUN);

    // A value no reply here carries: finding it unchanged shows that a wait that gives up leaves
    // the caller's state alone.
    BYTE state = 77;
    EXPECT_FALSE(Protocol().WaitWhileBusy(60, &state));
    EXPECT_EQ(state, 77);
}

TEST_F(PemraSequencesTest, WaitForStateEndsWithinOnePollAfterItsLimit) {
    Peer().replies[PEMRA_CMD_STATUS] = PemraStatusPayload(PEMRA_STATE_IDLE);
    const double start = GetHiResTimeMs();
    EXPECT_FALSE(Protocol().WaitForState(PEMRA_STATE_RUNNING, PEMRA_STATE_WAIT_MS));
    const double took = GetHiResTimeMs() - start;
    EXPECT_GE(took, 1500.0);
    EXPECT_LT(took, 1500.0 + 25.0 + 150.0);  // one more poll period and exchange, with slack for the sanitizers

    Peer().seen.clear();
    // Two polls miss the wanted state and the third meets it. Exactly three requests show that no
    // further poll follows the match.
    for (BYTE s : {BYTE(2), BYTE(2), BYTE(3)}) Peer().queued[PEMRA_CMD_STATUS].push_back(PemraStatusPayload(s));
    EXPECT_TRUE(Protocol().WaitForState(PEMRA_STATE_RUNNING, 1000));
    EXPECT_EQ(Peer().seen.size(), 3u);

    // A status poll that fails ends the wait at once.
    Peer().faults[PEMRA_CMD_STATUS] = PemraPeer::Fault::Refuse;
    // The standing reply is still idle, which would satisfy both waits, so false can only come
    // from the refused poll. A failed poll is not taken for a free collector.
    EXPECT_FALSE(Protocol().WaitForState(PEMRA_STATE_IDLE, 1000));
    EXPECT_FALSE(Protocol().WaitWhileBusy(1000));
}

TEST_F(PemraSequencesTest, EnterRemoteModeRemembersTheModeAndLeaveGivesItBack) {
    Peer().replies[PEMRA_CMD_GET_MODE] = {0x02};
    Peer().Acknowledge({PEMRA_CMD_SET_MODE, PEMRA_CMD_STOP_RUN});
    // Cleared first, so that the flag found set below must come from EnterRemoteMode.
    Device().SetFirstPoll(false);
    EXPECT_TRUE(Protocol().EnterRemoteMode(0));
    EXPECT_TRUE(Device().IsFirstPoll());
    // CommandCodes leaves out the status polls that Codes would list. The old mode has to be read
    // before mode 5 is set, or there would be nothing to give back.
    EXPECT_EQ(Peer().CommandCodes(), (std::vector<WORD>{PEMRA_CMD_GET_MODE, PEMRA_CMD_SET_MODE}));
    EXPECT_EQ(Peer().seen.back().payload, Bytes{0x05});
    EXPECT_EQ(Device().GetStatusBlock().RememberedMode, 2);

    Peer().seen.clear();
    EXPECT_TRUE(Protocol().LeaveRemoteMode(0));
    // The run is stopped first, while the collector is still in mode 5, and the remembered mode 2
    // follows.
    EXPECT_EQ(Peer().CommandCodes(), (std::vector<WORD>{PEMRA_CMD_STOP_RUN, PEMRA_CMD_SET_MODE}));
    EXPECT_EQ(Peer().seen.back().payload, Bytes{0x02});
}

TEST_F(PemraSequencesTest, CollectorAlreadyUnderRemoteControlIsLeftInModeZero) {
    // Mode 5 is the one EnterRemoteMode would set, so it sends no change. Giving 5 back on leaving
    // would keep the collector under remote control, hence mode 0 below.
    Peer().replies[PEMRA_CMD_GET_MODE] = {0x05};
    Peer().Acknowledge({PEMRA_CMD_SET_MODE, PEMRA_CMD_STOP_RUN});
    EXPECT_TRUE(Protocol().EnterRemoteMode(0));
    EXPECT_EQ(Peer().CommandCodes(), (std::vector<WORD>{PEMRA_CMD_GET_MODE}));
    Peer().seen.clear();
    EXPECT_TRUE(Protocol().LeaveRemoteMode(0));
    EXPECT_EQ(Peer().seen.back().code, PEMRA_CMD_SET_MODE);
    EXPECT_EQ(Peer().seen.back().payload, Bytes{0x00});
}

TEST_F(PemraSequencesTest, RefusedModeChangeStopsTheRunAndTriesOnceMore) {
    Peer().replies[PEMRA_CMD_GET_MODE] = {0x01};
    Peer().Acknowledge({PEMRA_CMD_STOP_RUN});
    // The fault stays in force, so the second attempt is refused too and EnterRemoteMode returns
    // false after four commands, without trying further.
    Peer().faults[PEMRA_CMD_SET_MODE] = PemraPeer::Fault::Refuse;
    EXPECT_FALSE(Protocol().EnterRemoteMode(0));
    EXPECT_EQ(Peer().CommandCodes(),
              (std::vector<WORD>{PEMRA_CMD_GET_MODE, PEMRA_CMD_SET_MODE, PEMRA_CMD_STOP_RUN, PEMRA_CMD_SET_MODE}));

    for (const PemraSeenRequest& r : Peer().seen) {
        if (r.code == PEMRA_CMD_SET_MODE) {
            EXPECT_EQ(r.payload, Bytes{0x05});
        }
    }
}

TEST_F(PemraSequencesTest, DemoModeSendsNothing) {
    m_Module.SetDemo(true);
    EXPECT_TRUE(Protocol().EnterRemoteMode(0));
    EXPECT_TRUE(Protocol().LeaveRemoteMode(0));
    // The serial number and rack are set to values the demo does not use, so the checks below
    // prove that Connect overwrote them.
    Config().SetSerialNumber(L"x");
    Config().SetRack(0, 3);
    EXPECT_TRUE(Protocol().Connect(nullptr));
    EXPECT_TRUE(Peer().seen.empty());
    EXPECT_EQ(PemraSeqText(Config().GetSerialNumber()), L"DemoSN");
    EXPECT_EQ(PemraSeqText(Config().GetDevName()), L"Pemra96");
    EXPECT_EQ(Config().GetRack(0), 1);
}

TEST_F(PemraSequencesTest, IdentificationReadsTextsFirmwareAndDate) {
    CString name, model, serial, fw, date, aSpec, uSpec;
    ASSERT_TRUE(Protocol().ReadIdentification(&name, &model, &serial, &fw, &date, &aSpec, &uSpec));
    EXPECT_EQ(PemraSeqText(name), L"Pemra96");
    EXPECT_EQ(PemraSeqText(model), L"QX8");
    EXPECT_EQ(PemraSeqText(serial), L"SN-4711");
    // The firmware number 115 is shown in hundredths as 1.15, and the date has no leading zeros.
    EXPECT_EQ(PemraSeqText(fw), L"1.15");
    EXPECT_EQ(PemraSeqText(date), L"2018/1/1");
    EXPECT_EQ(PemraSeqText(aSpec), L"adv");
    EXPECT_EQ(PemraSeqText(uSpec), L"bench 3");
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x0000, 0x0004, 0x0006}));

    // A refused user specification is empty and fails nothing.
    Peer().faults[PEMRA_CMD_READ_USPEC] = PemraPeer::Fault::Refuse;
    // Outputs the caller does not want may be null. uSpec still holds "bench 3" from the first
    // read, so finding it empty shows that the refusal cleared it.
    EXPECT_TRUE(Protocol().ReadIdentification(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &uSpec));
    EXPECT_TRUE(uSpec.IsEmpty());
}

TEST_F(PemraSequencesTest, IdentificationOfAnotherInstrumentOrNoneFails) {
    // The name shares only "Pem" with the expected instrument. A wrong name ends the reading at
    // once and leaves the caller's texts as they were.
    Peer().replies[PEMRA_CMD_IDENTIFICATION] = PemraIdentPayload("PemX96", "QX8", "SN", 115, 2018, 1, 1);
    CString name = L"kept", uSpec = L"kept";
    EXPECT_FALSE(Protocol().ReadIdentification(&name, nullptr, nullptr, nullptr, nullptr, nullptr, &uSpec));
    EXPECT_EQ(PemraSeqText(name), L"kept");
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x0000}));  // no A-spec or U-spec text asked

    // No identification at all: the specifications are still asked.
    Peer().seen.clear();
    Peer().faults[PEMRA_CMD_IDENTIFICATION] = PemraPeer::Fault::Silent;
    EXPECT_FALSE(Protocol().ReadIdentification(&name, nullptr, nullptr, nullptr, nullptr, nullptr, &uSpec));
    EXPECT_EQ(PemraSeqText(name), L"kept");
    EXPECT_EQ(PemraSeqText(uSpec), L"bench 3");
    // 0x0004 is missing because no A-spec output was passed, not because of the silence.
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x0000, 0x0006}));
}

TEST_F(PemraSequencesTest, ConnectFillsTheConfigurationInOrder) {
    ASSERT_TRUE(Protocol().Connect(nullptr));
    // Identification, A-spec, U-spec, rack count, one request for each of the three types, then
    // the installed racks.
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x0000, 0x0004, 0x0006, 0x0301, 0x0302, 0x0302, 0x0302, 0x0306}));
    const CPemraROConfig& c = Config();
    EXPECT_EQ(PemraSeqText(c.GetDeviceModelText()), L"Pemra96-QX8");
    EXPECT_EQ(PemraSeqText(c.GetFirmwareText()), L"1.15 (2018/1/1)");
    EXPECT_EQ(PemraSeqText(c.GetUSpec()), L"bench 3");
    ASSERT_EQ(c.m_RackTypes.size(), 3u);
    EXPECT_EQ(c.m_RackTypes[2].Id, 2);
    EXPECT_EQ(c.m_RackTypes[2].Tubes, 36);
    EXPECT_EQ(c.GetRack(0), 1);
    EXPECT_EQ(c.GetRack(1), 3);
    std::vector<int> indexes;
    // The index asked for is the first payload byte, counted from zero like the stored Id.
    for (const PemraSeenRequest& r : Peer().seen)
        if (r.code == PEMRA_CMD_RACK_TYPE) indexes.push_back(r.payload.at(0));
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2}));
}

TEST_F(PemraSequencesTest, ConnectNeedsThreeRackTypesAndTheInstalledRacks) {
    Peer().replies[PEMRA_CMD_RACK_COUNT] = {2};
    EXPECT_FALSE(Protocol().Connect(nullptr));
    // The identity was stored before the racks failed.
    EXPECT_EQ(PemraSeqText(Config().GetModel()), L"QX8");

    Peer().replies[PEMRA_CMD_RACK_COUNT] = {3};
    // Rack types have no standing reply in this fixture, so three more are queued to bring the
    // second Connect past them to the installed racks, where it is meant to fail.
    for (BYTE i = 0; i < 3; ++i) Peer().queued[PEMRA_CMD_RACK_TYPE].push_back(PemraGridRack("RK", 6, 6, 80, 900));
    Peer().faults[PEMRA_CMD_GET_RACKS] = PemraPeer::Fault::Silent;
    // Differs from the 3 that a good reply would store, so the value kept below shows that the
    // failed read wrote nothing.
    Config().SetRack(1, 2);
    EXPECT_FALSE(Protocol().Connect(nullptr));
    EXPECT_EQ(Config().GetRack(1), 2);

    Peer().replies[PEMRA_CMD_IDENTIFICATION][3] = 'X';  // "PemX..."
    Peer().seen.clear();
    // Here the identification itself fails, so unlike the rack failures above nothing of the
    // identity is stored and no second request goes out.
    Config().SetModel(L"old");
    EXPECT_FALSE(Protocol().Connect(nullptr));
    EXPECT_EQ(PemraSeqText(Config().GetModel()), L"old");
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x0000}));
}

}  // namespace
