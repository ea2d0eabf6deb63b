// The Pemra command set against a collector of the test's own, through the
// runtime's send-and-wait and the module's frame layer: each command's code,
// payload and scale as it leaves, what each reader takes from a reply, the
// per-object sequence counter, and that a refusal, silence or a damaged
// reply fails the command and leaves its outputs alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "PemraProtocol.h"
#include "pemra_wire_peer.h"

namespace {

using namespace pemra_wire;

class PemraCommandsTest : public ::testing::Test {
protected:
    PemraCommandsTest() : m_Scope(m_Module.State()) {
        // An idle collector: busy waits end at their first poll.
        Peer().replies[PEMRA_CMD_STATUS] = PemraStatusPayload(PEMRA_STATE_IDLE);
    }
    // Runs even when an ASSERT has cut the test body short, so demo mode is off again before the
    // module is destroyed.
    ~PemraCommandsTest() override { m_Module.SetDemo(false); }

    PemraPeer& Peer() { return m_Module.Peer(); }
    // Each call makes a new protocol object over the same device. Request numbers still run on
    // from one such object to the next, as the sequence test below shows.
    CPemraProtocol Protocol() { return CPemraProtocol(m_Module.Device()); }
    // The one non-status request the command sent.
    PemraSeenRequest OnlyCommand() {
        std::vector<PemraSeenRequest> commands;
        for (const PemraSeenRequest& r : Peer().seen)
            if (r.code != PEMRA_CMD_STATUS) commands.push_back(r);
        EXPECT_EQ(commands.size(), 1u);
        // front() on an empty vector is undefined, so a command that sent nothing yields a default
        // request after the failed count above.
        return commands.empty() ? PemraSeenRequest{} : commands.front();
    }

    // Must stay declared before m_Scope, which is built from this module's state. Members are
    // destroyed in reverse order, so the scope ends while the module still exists.
    PemraWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

struct WriteCase {
    const char* name;
    WORD code;
    bool busyWait;  // a status poll goes first
    std::function<bool(CPemraProtocol&)> send;
    Bytes payload;
};

TEST_F(PemraCommandsTest, EachWriteSendsItsCodeAndPayload) {
    // Numbers go out high byte first: tube 300 is 0x012C, so 01 2C. A rack type travels as its
    // number less one, with 0xFF for no rack: SetRacks(0, 2) gives FF 01 and a closing 0. The user
    // specification is cut to 20 characters and sent without a terminator.
    const WriteCase cases[] = {
        {"valve collect", PEMRA_CMD_SET_VALVE, true, [](CPemraProtocol& p) { return p.SetValve(true); }, {0x01}},
        {"valve waste", PEMRA_CMD_SET_VALVE, true, [](CPemraProtocol& p) { return p.SetValve(false); }, {0x00}},
        {"acknowledge errors", PEMRA_CMD_ACK_ERRORS, false, [](CPemraProtocol& p) { return p.AcknowledgeErrors(); },
         {}},
        {"stop run", PEMRA_CMD_STOP_RUN, true, [](CPemraProtocol& p) { return p.StopRun(); }, {}},
        {"start run", PEMRA_CMD_START_RUN, true, [](CPemraProtocol& p) { return p.StartRun(); }, {}},
        {"remote mode", PEMRA_CMD_SET_MODE, true, [](CPemraProtocol& p) { return p.SetMode(5); }, {0x05}},
        {"output on", PEMRA_CMD_DIGITAL_OUTPUT, false, [](CPemraProtocol& p) { return p.SetDigitalOutput(true); },
         {0x00, 0x01, 0x00, 0x00}},
        {"output off", PEMRA_CMD_DIGITAL_OUTPUT, false,
         [](CPemraProtocol& p) { return p.SetDigitalOutput(false); }, {0x00, 0x00, 0x00, 0x00}},
        {"tube 17", PEMRA_CMD_MOVE_TO_TUBE, true, [](CPemraProtocol& p) { return p.MoveToTube(17); }, {0x00, 0x11}},
        {"tube 300", PEMRA_CMD_MOVE_TO_TUBE, true, [](CPemraProtocol& p) { return p.MoveToTube(300); },
         {0x01, 0x2C}},
        {"no rack A, type 2 in B", PEMRA_CMD_SET_RACKS, true, [](CPemraProtocol& p) { return p.SetRacks(0, 2); },
         {0xFF, 0x01, 0x00}},
        {"types 1 and 3", PEMRA_CMD_SET_RACKS, true, [](CPemraProtocol& p) { return p.SetRacks(1, 3); },
         {0x00, 0x02, 0x00}},
        {"panel", PEMRA_CMD_WRITE_PANEL, false,
         [](CPemraProtocol& p) {
             // Brightness is an index from 0 here and one higher on the wire, so 2 leaves as 0x03.
             // Three zero bytes fill the payload up to 8.
             PEMRA_PANEL panel;
             panel.Brightness = 2, panel.BeepMask = 0x0A, panel.KeyLock = 1, panel.AutoNext = 1, panel.Leakage = 2;
             return p.WritePanelSettings(panel);
         },
         {0x03, 0x0A, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00}},
        {"io", PEMRA_CMD_WRITE_IO, false,
         [](CPemraProtocol& p) {
             // The 9 in AnalogInMode is there to show that it does not leave: the fourth byte goes
             // out as 0.
             PEMRA_IO io;
             io.DigIn1Mode = 2, io.DigIn2Mode = 3, io.DigOutMode = 4, io.AnalogInMode = 9;
             return p.WriteIOConfig(io);
         },
         {0x02, 0x03, 0x04, 0x00}},
        {"user specification", PEMRA_CMD_WRITE_USPEC, false,
         [](CPemraProtocol& p) { return p.SetUserSpecification(L"Lab 4 collector, the long name"); },
         Bytes{'L', 'a', 'b', ' ', '4', ' ', 'c', 'o', 'l', 'l', 'e', 'c', 't', 'o', 'r', ',', ' ', 't', 'h', 'e'}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests left from the row before would upset the single-command count and the checks of
        // the first and last request.
        Peer().seen.clear();
        Peer().replies[c.code] = {};
        CPemraProtocol protocol = Protocol();
        EXPECT_TRUE(c.send(protocol));
        // front() and back() below need at least one request, so an empty log ends the test here.
        ASSERT_FALSE(Peer().seen.empty());
        // Checked in both directions: a row with busyWait must poll first, and a row without it
        // must open with its own command.
        EXPECT_EQ(Peer().seen.front().code == PEMRA_CMD_STATUS, c.busyWait);
        const PemraSeenRequest sent = OnlyCommand();
        EXPECT_EQ(sent.code, c.code);
        EXPECT_EQ(sent.payload, c.payload);
        EXPECT_EQ(Peer().seen.back().code, c.code);  // the command comes last
    }
}

TEST_F(PemraCommandsTest, SettingsGoOutFieldByFieldWithTheirScales) {
    // Each write code is one above the code that reads the same field, 0x0141 against 0x0140 for
    // the flow.
    Peer().Acknowledge({0x0141, 0x0143, 0x0145, 0x0147, 0x0149, 0x0157});
    PemraSettingsRecord s;
    s.Flow = CPemraProtocol::FlowToWire(12.25);
    s.FirstTube = 7;
    s.BeginDelay = 15;  // 1.5 s
    s.EndDelay = 0x00012345;
    // This field has no command of its own: seven fields are set and six requests are expected.
    s.Unsent = 0xEE;
    s.TubeVolume = 80;
    s.DeadVolume = 0x0203;
    EXPECT_TRUE(Protocol().WriteSettings(s));
    ASSERT_EQ(Peer().seen.size(), 6u);
    // Widths differ by field: four bytes for the flow and both delays, two for the first tube and
    // the dead volume, one for the tube volume. The flow of 12.25 is 122.5 tenths, rounded to 123.
    const Bytes expected[] = {{0, 0, 0, 123}, {0, 7}, {0, 0, 0, 15}, {0, 1, 0x23, 0x45}, {80}, {2, 3}};
    const WORD codes[] = {0x0141, 0x0143, 0x0145, 0x0147, 0x0149, 0x0157};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Peer().seen[i].code, codes[i]);
        EXPECT_EQ(Peer().seen[i].payload, expected[i]);
    }
}

TEST_F(PemraCommandsTest, FlowRoundsItsTenthsHalfUp) {
    // 12.25 is 122.5 tenths and goes up to 123, while 0.04 is 0.4 tenths and drops to 0. Values
    // outside the 16-bit range are held at its ends instead of wrapping: -3.0 gives 0 and 1e9
    // gives 0xFFFF.
    const std::pair<double, WORD> cases[] = {{12.25, 123}, {12.2, 122}, {0.04, 0}, {0.05, 1}, {1.0, 10},
                                             {-3.0, 0},    {1e9, 0xFFFF}};
    for (const auto& [flow, wire] : cases) EXPECT_EQ(CPemraProtocol::FlowToWire(flow), wire) << flow;
}

TEST_F(PemraCommandsTest, WriteSettingsStopsAtTheFirstRefusal) {
    Peer().Acknowledge({0x0141, 0x0143, 0x0147, 0x0149, 0x0157});  // 0x0145 is refused
    EXPECT_FALSE(Protocol().WriteSettings(PemraSettingsRecord{}));
    // The three codes after 0x0145 would have been acknowledged, so their absence shows that the
    // chain itself stopped. The two fields sent before the refusal are not taken back.
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x0141, 0x0143, 0x0145}));
}

TEST_F(PemraCommandsTest, SettingsAreReadInFieldOrder) {
    Peer().replies[0x0140] = {0xAB, 0xCD, 0x01, 0x7B};  // the upper half is not the flow's
    Peer().replies[0x0142] = {0x00, 0x09};
    Peer().replies[0x0144] = {0x00, 0x00, 0x01, 0x00};
    Peer().replies[0x0146] = {0x00, 0x01, 0x00, 0x00};
    Peer().replies[0x0148] = {0x4B};
    Peer().replies[0x0156] = {0x00, 0x0C};
    PemraSettingsRecord s;
    // Preset to a value no reply contains, to show that the reading leaves this field alone.
    s.Unsent = 0x5A;
    ASSERT_TRUE(Protocol().ReadSettings(s));
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x0140, 0x0142, 0x0144, 0x0146, 0x0148, 0x0156}));
    EXPECT_EQ(s.Flow, 0x017B);
    EXPECT_EQ(s.FirstTube, 9);
    EXPECT_EQ(s.BeginDelay, 256u);
    EXPECT_EQ(s.EndDelay, 65536u);
    EXPECT_EQ(s.TubeVolume, 75);
    EXPECT_EQ(s.DeadVolume, 12);
    EXPECT_EQ(s.Unsent, 0x5A);

    // A short end-delay reply ends the reading there.
    Peer().seen.clear();
    // Two bytes where the end delay needs four.
    Peer().replies[0x0146] = {0x00, 0x01};
    // A fresh record, so that the 65536 from the first reading cannot be mistaken for a decoded
    // value.
    PemraSettingsRecord partial;
    EXPECT_FALSE(Protocol().ReadSettings(partial));
    EXPECT_EQ(Peer().Codes(), (std::vector<WORD>{0x0140, 0x0142, 0x0144, 0x0146}));
    EXPECT_EQ(partial.EndDelay, 0u);
}

TEST_F(PemraCommandsTest, ReadersTakeTheirRecords) {
    // Four words, high byte first: 0x0100 is 256, 0x0032 is 50, 0x07D0 is 2000. The last, 0xFFFF,
    // must come out as 65535 and not as -1.
    Peer().replies[PEMRA_CMD_THRESHOLDS] = {0x01, 0x00, 0x00, 0x32, 0x07, 0xD0, 0xFF, 0xFF};
    PEMRA_THRESHOLDS t;
    ASSERT_TRUE(Protocol().ReadSignalThresholds(t));
    EXPECT_EQ(t.StartLevel, 256);
    EXPECT_EQ(t.StopLevel, 50);
    EXPECT_EQ(t.StartSlope, 2000);
    EXPECT_EQ(t.StopSlope, 65535);

    // The brightness byte is one above the index, so 4 reads as 3.
    Peer().replies[PEMRA_CMD_READ_PANEL] = {0x04, 0x0F, 0x02, 0x01, 0x01, 0x00, 0x12, 0x34};
    PEMRA_PANEL panel;
    ASSERT_TRUE(Protocol().ReadPanelSettings(panel));
    EXPECT_EQ(panel.Brightness, 3);
    EXPECT_EQ(panel.BeepMask, 0x0F);
    EXPECT_EQ(panel.KeyLock, 2);
    EXPECT_EQ(panel.AutoNext, 1);
    EXPECT_EQ(panel.Leakage, 1);
    // A brightness byte of 0 has no index below it.
    Peer().replies[PEMRA_CMD_READ_PANEL][0] = 0;
    ASSERT_TRUE(Protocol().ReadPanelSettings(panel));
    EXPECT_EQ(panel.Brightness, 0);

    Peer().replies[PEMRA_CMD_READ_IO] = {0x01, 0x02, 0x05, 0x09};
    PEMRA_IO io;
    // Neither this 3 nor the 9 in the reply may survive: the reader sets the analog mode to 0
    // itself.
    io.AnalogInMode = 3;
    ASSERT_TRUE(Protocol().ReadIOConfig(io));
    EXPECT_EQ(io.DigIn1Mode, 1);
    EXPECT_EQ(io.DigIn2Mode, 2);
    EXPECT_EQ(io.DigOutMode, 5);
    EXPECT_EQ(io.AnalogInMode, 0);

    // The mode is the first byte alone; the extra 0x77 is accepted and ignored.
    Peer().replies[PEMRA_CMD_GET_MODE] = {0x03, 0x77};
    int mode = -1;
    ASSERT_TRUE(Protocol().GetMode(mode));
    EXPECT_EQ(mode, 3);
}

TEST_F(PemraCommandsTest, StatusRecordIsTakenInHostOrder) {
    Bytes r(48, 0);
    // These fill bytes 0 to 23. FF FF FF 9C is a signed position and must read as -100, and 03 E8
    // is the analog input of 1000.
    const Bytes fields = {3, 2, 0x01, 0x2C, 2, 7, 0xAA, 0xBB, 0xFF, 0xFF, 0xFF, 0x9C, 0x00, 0x00, 0x12, 0x34,
                          1, 0x10, 0x03, 0xE8, 0x05, 0x01, 4, 6};
    std::copy(fields.begin(), fields.end(), r.begin());
    // Bytes 24 to 39 hold two 64-bit masks, errors first. With bits 63 and 0 set, an error mask
    // with its halves swapped or its bytes reversed would give another number.
    const Bytes masks = {0x80, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0x02, 0x00};
    std::copy(masks.begin(), masks.end(), r.begin() + 24);
    // The two halves differ, so a device time with its words exchanged would read 0x00020001.
    r[40] = 0x00, r[41] = 0x01, r[42] = 0x00, r[43] = 0x02;
    r[44] = 9, r[45] = 8, r[46] = 0xBE, r[47] = 0xEF;
    r.resize(60, 0x77);  // a later firmware's longer record is cut, not copied past the record
    Peer().replies[PEMRA_CMD_STATUS] = r;
    PEMRA_STATUS s;
    ASSERT_TRUE(Protocol().ReadStatus(s));
    EXPECT_EQ(s.State, 3);
    EXPECT_EQ(s.PrevState, 2);
    EXPECT_EQ(s.Tube, 300);
    EXPECT_EQ(s.Rack, 2);
    EXPECT_EQ(s.Position, 7);
    EXPECT_EQ(s.X, -100);
    EXPECT_EQ(s.Y, 0x1234);
    EXPECT_EQ(s.Valve, 1);
    EXPECT_EQ(s.ValveFlags, 0x10);
    EXPECT_EQ(s.AnalogIn, 1000);
    EXPECT_EQ(s.DigIn, 5);
    EXPECT_EQ(s.DigOut, 1);
    EXPECT_EQ(s.XAxis, 4);
    EXPECT_EQ(s.YAxis, 6);
    EXPECT_EQ(s.ErrorMask, 0x8000000000000001ull);
    EXPECT_EQ(s.WarningMask, 0x0200ull);
    EXPECT_EQ(s.DeviceTime, 0x00010002u);
    EXPECT_EQ(s.Plotter, 9);
    EXPECT_EQ(s.Reserved46, 0xBEEF);

    PEMRA_STATUS kept;
    kept.State = 42;
    // One byte short of the 48-byte record: the read must fail and leave the preset 42 in place.
    Peer().replies[PEMRA_CMD_STATUS].resize(47);
    EXPECT_FALSE(Protocol().ReadStatus(kept));
    EXPECT_EQ(kept.State, 42);
}

TEST_F(PemraCommandsTest, RacksComeBackFromTheWireMapping) {
    // The reverse of SetRacks: wire value plus one, and 0xFF for no rack. So 02 01 reads as types
    // 3 and 2, and FF 00 as no rack and type 1.
    const std::pair<Bytes, std::pair<int, int>> cases[] = {
        {{0xFF, 0x00, 0x00}, {0, 1}}, {{0xFF, 0xFF, 0x00}, {0, 0}}, {{0x02, 0x01, 0x00}, {3, 2}}};
    for (const auto& [wire, racks] : cases) {
        Peer().replies[PEMRA_CMD_GET_RACKS] = wire;
        int a = -1, b = -1;
        ASSERT_TRUE(Protocol().GetRacks(a, b));
        EXPECT_EQ(a, racks.first);
        EXPECT_EQ(b, racks.second);
    }
    // Both rack bytes are present, but the reply lacks the third byte and must be refused. Decoded
    // anyway, it would give 1 and 1 in place of the preset 7 and 8.
    Peer().replies[PEMRA_CMD_GET_RACKS] = {0x00, 0x00};
    int a = 7, b = 8;
    EXPECT_FALSE(Protocol().GetRacks(a, b));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);
}

TEST_F(PemraCommandsTest, EveryObjectNumbersItsOwnRequestsFromZero) {
    Peer().replies[PEMRA_CMD_GET_MODE] = {0x05};
    int mode = 0;
    // Three separate protocol objects, yet the numbers run 0, 1, 2: the counter belongs to the
    // device's side of the link, not to the object that sends.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Protocol().GetMode(mode));
    // A second device of the module: its pipe protocol starts again at 0.
    std::unique_ptr<CPemraDevice> second = m_Module.MakeDevice(2);
    ASSERT_TRUE(CPemraProtocol(second.get()).GetMode(mode));
    // Back on the first device the count goes on at 3, untouched by the second device's request.
    ASSERT_TRUE(Protocol().GetMode(mode));
    std::vector<WORD> sequences;
    for (const PemraSeenRequest& r : Peer().seen) sequences.push_back(r.sequence);
    EXPECT_EQ(sequences, (std::vector<WORD>{0, 1, 2, 0, 3}));
}

TEST_F(PemraCommandsTest, FailedRepliesLeaveTheOutputsAlone) {
    Peer().replies[PEMRA_CMD_GET_MODE] = {0x04};
    const PemraPeer::Fault faults[] = {PemraPeer::Fault::Refuse, PemraPeer::Fault::Silent,
                                       PemraPeer::Fault::WrongSequence, PemraPeer::Fault::BadCrc,
                                       PemraPeer::Fault::Cut};
    for (PemraPeer::Fault fault : faults) {
        SCOPED_TRACE(static_cast<int>(fault));
        // Replaces the fault of the round before, so one fault acts at a time. The scripted reply
        // of 4 would show in mode if a damaged reply were decoded.
        Peer().faults[PEMRA_CMD_GET_MODE] = fault;
        int mode = 99;
        EXPECT_FALSE(Protocol().GetMode(mode));
        EXPECT_EQ(mode, 99);
    }
    // An empty mode reply is too short.
    Peer().faults.clear();
    // The faults are cleared first, so this failure comes from the missing mode byte alone and not
    // from the last fault of the loop.
    Peer().replies[PEMRA_CMD_GET_MODE] = {};
    int mode = 99;
    EXPECT_FALSE(Protocol().GetMode(mode));
    EXPECT_EQ(mode, 99);
    // And the link still works after all of them.
    Peer().replies[PEMRA_CMD_GET_MODE] = {0x02};
    EXPECT_TRUE(Protocol().GetMode(mode));
    EXPECT_EQ(mode, 2);
}

TEST_F(PemraCommandsTest, DemoOutputStaysInTheDevice) {
    m_Module.SetDemo(true);
    CPemraProtocol protocol = Protocol();
    EXPECT_TRUE(protocol.SetDigitalOutput(true));
    BYTE out = 0;
    EXPECT_TRUE(protocol.ReadDigitalOutputs(&out));
    EXPECT_EQ(out, 1);
    BYTE in = 0;
    EXPECT_TRUE(protocol.ReadDigitalInputs(&in));
    EXPECT_EQ(in, 1);
    // In demo mode the write and both reads are served without a request to the collector.
    EXPECT_TRUE(Peer().seen.empty());
    m_Module.SetDemo(false);
    // Fails without asking the collector: the log is still empty at the end of the test.
    EXPECT_FALSE(protocol.ReadDigitalInputs(&in));
    // Outside demo mode the output is the last polled record's bit 0.
    PEMRA_STATUS_BLOCK block = m_Module.Device()->GetStatusBlock();
    // Every bit but bit 0 is set, so a reader that merely tested for non-zero would report 1. The
    // block is a copy and counts only once it is set back.
    block.Status.DigOut = 0xFE;
    m_Module.Device()->SetStatusBlock(block);
    EXPECT_TRUE(protocol.ReadDigitalOutputs(&out));
    EXPECT_EQ(out, 0);
    // A null target is turned down before any request goes out.
    EXPECT_FALSE(protocol.ReadUserConfig(nullptr));
    EXPECT_TRUE(Peer().seen.empty());
}

}  // namespace
