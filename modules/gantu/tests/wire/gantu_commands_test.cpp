// The Gantu commands against a pump of the test's own, through the runtime's
// send-and-wait and the module's frame layer: each write's code and payload
// as it leaves, each read's outputs from a scripted answer, the firmware
// gates as the device's firmware text sets them, and that a refusal, a short
// answer, silence or a damaged frame fails the command and leaves its outputs
// alone.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "GantuProtocol.h"
#include "Gantu_LCProtocol.h"
#include "gantu_wire_peer.h"
#include "kvo/base/assert.h"

namespace {

using namespace gantu_wire;
using Fault = sync_frame_ref::ScriptedPeer::Fault;

// Runs the module's command classes against a scripted pump. A test puts the answer payload for a
// code into the peer's replies, calls a command through Device() or Pump(), and then checks the
// outputs or the requests the peer recorded in seen. A code without a scripted answer is refused,
// so each command that should succeed needs its reply first. Replies, faults and the firmware text
// last until they are changed, which is why loops over cases reset what they depend on. The module
// is declared before the scope because the scope needs its state.
class GantuCommandsTest : public ::testing::Test {
protected:
    GantuCommandsTest() : m_Scope(m_Module.State()) {}

    GantuPeer& Peer() { return m_Module.Peer(); }
    CGantuProtocol Device() { return CGantuProtocol(m_Module.Device()); }
    CGantu_LCProtocol Pump() { return CGantu_LCProtocol(m_Module.Channel()); }

    GantuWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

// One write: send gets both command objects and uses the one that owns the command, under the
// given firmware. Code and payload are what must arrive at the pump.
struct GantuWriteCase {
    const char* name;
    const wchar_t* firmware;
    std::function<bool(CGantuProtocol&, CGantu_LCProtocol&)> send;
    WORD code;
    Bytes payload;
};

TEST_F(GantuCommandsTest, EachWriteSendsItsCodeAndPayload) {
    // Shares go out as 16-bit tenths, high byte first: 50.0 becomes 500, which is 0x01F4. The
    // fourth place of the payload is filled with 0 when three are given.
    const double shares[3] = {50.0, 30.05, 19.95};
    // Volumes go out as 32-bit thousandths: 2.5 becomes 2500 (0x09C4) and 1000.0 becomes 1000000
    // (0x0F4240).
    const double volumes[4] = {1.0, 2.5, 0.0, 1000.0};
    // On the wire the count 4 comes first, then these values, then zeros up to eight bytes.
    const BYTE valves[4] = {1, 2, 3, 0};
    // Numbers go high byte first, with a scale that depends on the field. Flow is in thousandths,
    // so 2.25 is 2250 or 0x08CA; pressure is in hundredths, so 35.5 is 3550 or 0x0DDE. The panel's
    // first value goes out one higher, 7 as 8. The pulsation 1.999 is cut to 199 in the old pump
    // settings record but rounded to 200 in the one from firmware 1.48 on. The gradient's second
    // byte is a channel mask, 7 for three channels.
    const GantuWriteCase cases[] = {
        {"run", L"5.00", [](auto&, auto& p) { return p.SendRunStop(true, false); }, 0x123, {1}},
        {"run, keep running variant", L"5.00", [](auto&, auto& p) { return p.SendRunStop(true, true); }, 0x123, {8}},
        {"stop", L"5.00", [](auto&, auto& p) { return p.SendRunStop(false, true); }, 0x123, {2}},
        {"purge on", L"5.00", [](auto&, auto& p) { return p.SendPurge(true); }, 0x123, {101}},
        {"purge off", L"5.00", [](auto&, auto& p) { return p.SendPurge(false); }, 0x123, {102}},
        {"leave program mode",
         L"5.00",
         [](auto&, auto& p) { return p.SendControl(GANTU_CONTROL_LEAVE_PROGRAM); },
         0x123,
         {112}},
        {"flow", L"5.00", [](auto&, auto& p) { return p.WriteFlow(2.25); }, 0x181, {0x00, 0x00, 0x08, 0xCA}},
        {"composition of three",
         L"5.00",
         [&](auto&, auto& p) { return p.SetComposition(3, shares); },
         0x189,
         {0x01, 0xF4, 0x01, 0x2D, 0x00, 0xC8, 0x00, 0x00}},  // 300.5 rounds up
        {"purge settings",
         L"5.00",
         [](auto&, auto& p) { return p.WritePurge(10.0, 2.0, 5); },
         0x161,
         {0x00, 0x00, 0x27, 0x10, 0x00, 0xC8, 0x05}},
        {"panel",
         L"5.00",
         [](auto&, auto& p) { return p.WritePanelSettings(7, 1, 0, 3, 1); },
         0x167,
         {8, 1, 0, 3, 1, 0}},
        {"pressure limits",
         L"5.00",
         [](auto&, auto& p) { return p.WritePressureLimits(1.0, 35.5); },
         0x185,
         {0x00, 0x64, 0x0D, 0xDE}},
        {"initial pressure", L"5.00", [](auto&, auto& p) { return p.WriteInitPressure(3.0); }, 0x183, {0x01, 0x2C}},
        {"pump settings 1.47",
         L"1.47",
         [](auto&, auto& p) { return p.WritePumpSettings(1.999, 1, 0, 2, 1, 100.0, true); },
         0x165,
         {0x00, 0xC7, 1, 0, 2, 0}},
        {"pump settings 1.48",
         L"1.48",
         [](auto&, auto& p) { return p.WritePumpSettings(1.999, 1, 0, 2, 1, 100.0, true); },
         0x169,
         {0x00, 0xC8, 0x00, 0x64, 0, 0, 0, 0, 1, 0, 2, 1, 1, 0, 0, 0}},
        {"io configuration 2.16",
         L"2.16",
         [](auto&, auto& p) { return p.WriteIoConfig(1, 2, 3, 0); },
         0x171,
         {1, 2, 3, 0}},
        {"solvent volumes",
         L"5.00",
         [&](auto&, auto& p) { return p.WriteSolventVolumes(volumes); },
         0x1A3,
         {0, 0, 0x03, 0xE8, 0, 0, 0x09, 0xC4, 0, 0, 0, 0, 0, 0x0F, 0x42, 0x40}},
        {"user specification", L"5.00", [](auto& d, auto&) { return d.WriteUserSpecification(L"Bench 2"); }, 0x007,
         Bytes{'B', 'e', 'n', 'c', 'h', ' ', '2', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"gradient of one channel",
         L"5.00",
         [](auto& d, auto&) { return d.WriteGradientConfig(1, 1); },
         0x163,
         {0, 3, 1}},
        {"gradient of three channels",
         L"5.00",
         [](auto& d, auto&) { return d.WriteGradientConfig(3, 2); },
         0x163,
         {1, 7, 2}},
        {"valve map",
         L"5.64",
         [&](auto& d, auto&) { return d.WriteValveMap(valves); },
         0x173,
         {4, 1, 2, 3, 0, 0, 0, 0}},
        {"digital output on", L"5.00", [](auto& d, auto&) { return d.SetDigitalOutput(true); }, 0x1A7, {0, 1, 0, 0}},
    };
    for (const GantuWriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the command is sent because the firmware can choose the code: the same pump
        // settings leave as 0x165 on 1.47 and as 0x169 on 1.48.
        m_Module.SetFirmware(c.firmware);
        // The peer keeps its requests from case to case; without this the check for exactly one
        // request would fail from the second case on.
        Peer().seen.clear();
        // An empty payload is a plain acknowledgement, and without it the write would be refused.
        Peer().replies[c.code] = {};
        CGantuProtocol device = Device();
        CGantu_LCProtocol pump = Pump();
        EXPECT_TRUE(c.send(device, pump));
        // Stops here when nothing was sent, since the next lines index the first request.
        ASSERT_EQ(Peer().seen.size(), 1u);
        EXPECT_EQ(Peer().seen[0].code, c.code);
        EXPECT_EQ(Peer().seen[0].payload, c.payload);
    }
}

TEST_F(GantuCommandsTest, ReadsTakeTheirAnswers) {
    // 0x05DC is 1500 thousandths, so the flow is 1.5.
    Peer().replies[0x180] = {0x00, 0x00, 0x05, 0xDC};
    // Two 16-bit hundredths: 0x0032 is 50, read as 0.5, and 0x0FA0 is 4000, read as 40.0.
    Peer().replies[0x184] = {0x00, 0x32, 0x0F, 0xA0};
    // The initial pressure is signed: 0xFF38 is -200, read as -2.0. Taken as unsigned it would be
    // 653.36.
    Peer().replies[0x182] = {0xFF, 0x38};
    // Flow and pressure have different scales here: 0x1388 is 5000 thousandths and 0x01F4 is 500
    // hundredths, and both read as 5.0. The last byte is the minutes.
    Peer().replies[0x160] = {0x00, 0x00, 0x13, 0x88, 0x01, 0xF4, 0x02};
    // The brightness is one higher on the wire, so 1 reads as 0, the reverse of what the panel
    // write does.
    Peer().replies[0x166] = {1, 2, 0, 4, 1, 9};
    Peer().replies[0x1A2] = {0, 0, 0x03, 0xE8, 0, 0, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // The channel count comes from the mask in the second byte: 0x0F has four bits set.
    Peer().replies[0x162] = {1, 0x0F, 2};
    // The two values are scaled differently: 1000 reads as an offset of 1.0 in thousandths, and 10
    // as a ratio of 0.1 in hundredths.
    Peer().replies[0x144] = {0x03, 0xE8, 0x00, 0x0A};
    CGantu_LCProtocol pump = Pump();
    double flow = 0, low = 0, high = 0, init = 0, purgeFlow = 0, purgePressure = 0;
    BYTE minutes = 0, beep = 0, lock = 0, log = 0, leak = 0;
    int brightness = -9;
    ASSERT_TRUE(pump.ReadFlow(&flow));
    EXPECT_DOUBLE_EQ(flow, 1.5);
    ASSERT_TRUE(pump.ReadPressureLimits(&low, &high));
    EXPECT_DOUBLE_EQ(low, 0.5);
    EXPECT_DOUBLE_EQ(high, 40.0);
    ASSERT_TRUE(pump.ReadInitPressure(&init));
    EXPECT_DOUBLE_EQ(init, -2.0);
    ASSERT_TRUE(pump.ReadPurge(&purgeFlow, &purgePressure, &minutes));
    EXPECT_DOUBLE_EQ(purgeFlow, 5.0);
    EXPECT_DOUBLE_EQ(purgePressure, 5.0);
    EXPECT_EQ(minutes, 2);
    ASSERT_TRUE(pump.ReadPanelSettings(&brightness, &beep, &lock, &log, &leak));
    EXPECT_EQ(brightness, 0);
    EXPECT_EQ(beep, 2);
    EXPECT_EQ(log, 4);
    double volumes[4] = {};
    ASSERT_TRUE(pump.ReadSolventVolumes(volumes));
    EXPECT_DOUBLE_EQ(volumes[0], 1.0);
    EXPECT_DOUBLE_EQ(volumes[1], 0.001);
    EXPECT_DOUBLE_EQ(volumes[3], 4294967.295);  // unsigned on the wire
    double deviceVolumes[4] = {};
    // The device's command object reads the same volumes from the same answer as the channel's.
    ASSERT_TRUE(Device().ReadSolventVolumes(deviceVolumes));
    EXPECT_DOUBLE_EQ(deviceVolumes[0], 1.0);
    int count = 0, cycles = 0;
    ASSERT_TRUE(Device().ReadGradientConfig(&count, &cycles));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(cycles, 2);
    double offset = 0, ratio = 0;
    ASSERT_TRUE(pump.ReadSensorCalibration(&offset, &ratio));
    EXPECT_DOUBLE_EQ(offset, 1.0);
    EXPECT_DOUBLE_EQ(ratio, 0.1);
    // Outputs that are not wanted are skipped.
    EXPECT_TRUE(pump.ReadPurge(nullptr, nullptr, nullptr));
}

TEST_F(GantuCommandsTest, StatusComesWithTheProgramStateFromFirmware367) {
    // A status answer is 36 bytes long; the program state is its last byte.
    Bytes record(36, 0);
    record[16] = 0x00, record[17] = 0x00, record[18] = 0x03, record[19] = 0xE8;  // 1 ml/min
    record[28] = 0x03, record[29] = 0x20;                                        // 8 MPa
    record[32] = 0xC0;
    record[35] = 20;
    Peer().replies[0x120] = record;
    // The pump sends program 20 in both cases. On 3.66 the byte is ignored and 0 is reported; from
    // 3.67 on it is taken.
    for (const auto& [firmware, program] : {std::pair{L"3.66", 0}, std::pair{L"3.67", 20}}) {
        SCOPED_TRACE(program);
        m_Module.SetFirmware(firmware);
        PumpStatus status;
        // The status answer does not set this field, so the value the caller had must still be
        // there after the read.
        status.CompensationMode = 3;
        ASSERT_TRUE(Pump().ReadStatus(&status));
        EXPECT_DOUBLE_EQ(status.TotalFlow, 1.0);
        EXPECT_DOUBLE_EQ(status.Pressure, 8.0);
        EXPECT_TRUE(status.IsRunning());
        EXPECT_EQ(status.ProgramState, program);
        EXPECT_EQ(status.CompensationMode, 3u);
    }
}

// Each case breaks one thing about an answer to the status request. The length case is one byte
// below the 36 that a status needs.
TEST_F(GantuCommandsTest, AFailedReadLeavesItsOutputsAlone) {
    struct {
        const char* name;
        std::function<void(GantuPeer&)> script;
    } const failures[] = {
        {"refused with 0x8120",
         [](GantuPeer& p) {
             p.queued[0x120].push_back({});
             p.faults[0x120] = Fault::Refuse;
         }},
        {"answered with another code",
         [](GantuPeer& p) {
             // The answer carries back bytes 4 and 5 of the request and has the full 36 bytes, so
             // the wrong code 0x122 is what makes it fail.
             p.forward = [](const Bytes& request) {
                 return sync_frame_ref::reply(unsigned(request[4]) << 8 | request[5], 0x122, Bytes(36, 0));
             };
         }},
        {"one byte short", [](GantuPeer& p) { p.replies[0x120] = Bytes(35, 0); }},
        {"silent",
         [](GantuPeer& p) {
             // A complete answer is scripted, so the fault alone causes the failure; the two cases
             // below do the same.
             p.replies[0x120] = Bytes(36, 0);
             p.faults[0x120] = Fault::Silent;
         }},
        {"damaged CRC",
         [](GantuPeer& p) {
             p.replies[0x120] = Bytes(36, 0);
             p.faults[0x120] = Fault::BadCrc;
         }},
        {"cut frame",
         [](GantuPeer& p) {
             p.replies[0x120] = Bytes(36, 0);
             p.faults[0x120] = Fault::Cut;
         }},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        // All four kinds of script are cleared, because a fault or answer left from the case
        // before could make this one fail for the wrong reason.
        Peer().replies.clear();
        Peer().queued.clear();
        Peer().faults.clear();
        Peer().forward = nullptr;
        f.script(Peer());
        PumpStatus status;
        // Values that the all-zero answers would overwrite, so even a partly stored record would
        // be noticed.
        status.Pressure = 12.5;
        status.Flags = 0x08;
        EXPECT_FALSE(Pump().ReadStatus(&status));
        EXPECT_EQ(status.Pressure, 12.5);
        EXPECT_EQ(status.Flags, 0x08u);
    }
}

TEST_F(GantuCommandsTest, PumpSettingsFollowTheFirmware) {
    // The short record: 0x00C7 is 199, a pulsation of 1.99, then one byte each for aux, unit and
    // compensation.
    Peer().replies[0x164] = {0x00, 0xC7, 1, 2, 3, 9};
    // The long record: 200 reads as 2.0 and the solvent limit 0x01F4 as 500.0, without a scale.
    // The single bytes start at offset 8: aux, unit, compensation, use and closing.
    Peer().replies[0x168] = {0x00, 0xC8, 0x01, 0xF4, 0, 0, 0, 0, 1, 2, 3, 1, 1, 0, 0, 0};
    struct {
        const wchar_t* firmware;
        WORD code;
        // For what the short record lacks, firmware 1.47 must give zeros and false, not leave the
        // outputs as they were.
        double pulsation, solventLimit;
        BYTE use;
        bool closing;
    } const cases[] = {{L"1.47", 0x164, 1.99, 0.0, 0, false}, {L"1.48", 0x168, 2.0, 500.0, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        m_Module.SetFirmware(c.firmware);
        Peer().seen.clear();
        double pulsation = -1, limit = -1;
        BYTE aux = 0, unit = 0, compensation = 0, use = 9;
        // Starts as the opposite of the expected value, so the check passes only if the read
        // writes it.
        bool closing = !c.closing;
        ASSERT_TRUE(Pump().ReadPumpSettings(&pulsation, &aux, &unit, &compensation, &use, &limit, &closing));
        ASSERT_EQ(Peer().Codes(), std::vector<unsigned short>{c.code});
        EXPECT_DOUBLE_EQ(pulsation, c.pulsation);
        EXPECT_EQ(aux, 1);
        EXPECT_EQ(unit, 2);
        EXPECT_EQ(compensation, 3);
        EXPECT_EQ(use, c.use);
        EXPECT_DOUBLE_EQ(limit, c.solventLimit);
        EXPECT_EQ(closing, c.closing);
    }
}

TEST_F(GantuCommandsTest, IoConfigurationBelow216IsFixedAndSendsNothing) {
    // Scripted before the old firmware is tried, so that a read wrongly sent to the pump would
    // bring 3, 2, 1, 0 and not the fixed 0, 0, 0, 1.
    Peer().replies[0x170] = {3, 2, 1, 0};
    m_Module.SetFirmware(L"2.15");
    BYTE analog = 9, in1 = 9, in2 = 9, out = 9;
    ASSERT_TRUE(Pump().ReadIoConfig(&analog, &in1, &in2, &out));
    EXPECT_EQ((std::vector<BYTE>{analog, in1, in2, out}), (std::vector<BYTE>{0, 0, 0, 1}));
    // Below 2.16 the write reports success although nothing leaves, so a caller cannot tell from
    // the result that the values were not stored.
    EXPECT_TRUE(Pump().WriteIoConfig(1, 1, 1, 1));
    EXPECT_TRUE(Peer().seen.empty());
    m_Module.SetFirmware(L"2.16");
    ASSERT_TRUE(Pump().ReadIoConfig(&analog, &in1, &in2, &out));
    EXPECT_EQ((std::vector<BYTE>{analog, in1, in2, out}), (std::vector<BYTE>{3, 2, 1, 0}));
    EXPECT_EQ(Peer().Codes(), std::vector<unsigned short>{0x170});
}

TEST_F(GantuCommandsTest, LimitsTakeTheValveCountFromFirmware564On) {
    // The maximum flow is the first four bytes, 0x2710 or 10000 thousandths, read as 10.0. The
    // bytes 0x0D, 0xAC are 3500 hundredths, the compensation limit of 35.0.
    Peer().replies[0x124] = {0x00, 0x00, 0x27, 0x10, 0,    0,    0x01, 0xF4, 0,    0,    0x27, 0x10,
                             0x0F, 0xA0, 0x00, 0x32, 0x03, 0xE8, 0x00, 0x64, 0x0D, 0xAC, 0,    0};
    // The first byte is the valve count, 6.
    Peer().replies[0x172] = {6, 1, 2, 3, 4, 0, 0, 0};
    struct {
        const wchar_t* firmware;
        // On 5.63 the second request is not sent and the count is 4; from 5.64 on, 0x172 follows
        // the limits and supplies it.
        std::vector<unsigned short> codes;
        LONG valves;
    } const cases[] = {{L"5.63", {0x124}, 4}, {L"5.64", {0x124, 0x172}, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.valves);
        m_Module.SetFirmware(c.firmware);
        Peer().seen.clear();
        PumpLimits limits;
        ASSERT_TRUE(Device().ReadLimits(&limits));
        EXPECT_EQ(Peer().Codes(), c.codes);
        EXPECT_DOUBLE_EQ(limits.MaxFlow, 10.0);
        EXPECT_DOUBLE_EQ(limits.MaxCompPress, 35.0);
        EXPECT_DOUBLE_EQ(limits.MinPressDifference, 1.0);
        // No number in the scripted answer reads as 32, yet a successful read sets it; after the
        // refused read below it stays 0.
        EXPECT_EQ(limits.CritErrorLevel, 32);
        EXPECT_EQ(limits.MaxValves, c.valves);
    }
    // A refused limits read still gives the valve count, and nothing else.
    Peer().replies.erase(0x124);
    // The firmware is still 5.64 from the last case, so the valve count is asked for even though
    // the limits are refused. The caller gets false with MaxValves changed to 6.
    PumpLimits limits;
    limits.MaxFlow = 3.0;
    EXPECT_FALSE(Device().ReadLimits(&limits));
    EXPECT_DOUBLE_EQ(limits.MaxFlow, 3.0);
    EXPECT_EQ(limits.CritErrorLevel, 0);
    EXPECT_EQ(limits.MaxValves, 6);
}

TEST_F(GantuCommandsTest, IdentificationNeedsAGantuAndEmptiesUnreadableTexts) {
    Peer().replies[0x000] = GantuIdentPayload("GANTU P-2", "PX01", "SN77", 564);
    Peer().replies[0x004] = sync_frame_ref::SpecPayload("ADV-SPEC");
    // Both specifications start as "old", which shows that the refused one is emptied and does not
    // keep its earlier text.
    CString model, code, serial, firmware, date, aSpec = L"old", uSpec = L"old";
    ASSERT_TRUE(Device().Identify(&model, &code, &serial, &firmware, &date, &aSpec, &uSpec));
    EXPECT_EQ(std::wstring(model.GetString()), L"GANTU P-2");
    EXPECT_EQ(std::wstring(code.GetString()), L"PX01");
    EXPECT_EQ(std::wstring(serial.GetString()), L"SN77");
    // The firmware arrives as the number 564 and is given as text with two decimals.
    EXPECT_EQ(std::wstring(firmware.GetString()), L"5.64");
    EXPECT_EQ(std::wstring(date.GetString()), L"2024/5/17");
    EXPECT_EQ(std::wstring(aSpec.GetString()), L"ADV-SPEC");
    EXPECT_TRUE(uSpec.IsEmpty());  // 0x006 refused
    EXPECT_EQ(Peer().Codes(), (std::vector<unsigned short>{0x000, 0x004, 0x006}));

    // Only the texts that are wanted are asked for.
    Peer().seen.clear();
    ASSERT_TRUE(Device().Identify(&model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(Peer().Codes(), std::vector<unsigned short>{0x000});

    // The name shares its first three letters with the pump's, so a comparison that stops there
    // would accept it.
    Peer().replies[0x000] = GantuIdentPayload("GANX P-2", "PX01", "SN78", 600);
    Peer().seen.clear();
    EXPECT_FALSE(Device().Identify(&model, &code, &serial, &firmware, &date, &aSpec, &uSpec));
    // The serial in the rejected answer was SN78. The old text stays, and the specifications are
    // not asked for once the name has failed.
    EXPECT_EQ(std::wstring(serial.GetString()), L"SN77");
    EXPECT_EQ(Peer().Codes(), std::vector<unsigned short>{0x000});
}

// The vendor is compared without regard to case, while the code must match in capitals: "lx20"
// does not rename.
TEST_F(GantuCommandsTest, TheOemPartnersEditionsGoByItsDesignation) {
    struct {
        const wchar_t* vendor;
        const wchar_t* code;
        bool renamed;
    } const cases[] = {{L"Lumetrix", L"LX20", true},
                       {L"LUMETRIX", L"LX20", true},
                       {L"Lumetrix", L"PX20", false},
                       {L"Lumetrix", L"lx20", false},
                       {L"", L"LX20", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.renamed);
        CString model = L"GANTU P-2";
        // When the rule applies, the whole model text is replaced; otherwise it is left as it was.
        EXPECT_EQ(CGantuProtocol::ApplyOemModelRule(c.vendor, c.code, model), c.renamed);
        EXPECT_EQ(std::wstring(model.GetString()), c.renamed ? L"Lumetrix LC-1" : L"GANTU P-2");
    }
}

TEST_F(GantuCommandsTest, GradientCalibrationTakesWhatTheAnswerHolds) {
    // The angles are signed 16-bit values scaled by 180/32768: 0x0400 is 1024, giving 5.625, and
    // 0xF000 is -4096, giving -22.5.
    Peer().replies[0x148] = {0x04, 0x00, 0xF0, 0x00};
    double a5 = 0, a95 = 0, e1 = -1, e2 = -1;
    ASSERT_TRUE(Pump().ReadGradientCalibration(&a5, &a95, &e1, &e2));
    EXPECT_DOUBLE_EQ(a5, 5.625);
    EXPECT_DOUBLE_EQ(a95, -22.5);
    // The answer ends after the two angles. The missing values become 0 and do not stay at the -1
    // they started with.
    EXPECT_EQ(e1, 0.0);
    EXPECT_EQ(e2, 0.0);
    // A longer answer than the record is cut at its eight bytes.
    Peer().replies[0x148] = {0x04, 0x00, 0xF0, 0x00, 0x00, 0x0A, 0x00, 0x14, 0x77, 0x77};
    ASSERT_TRUE(Pump().ReadGradientCalibration(&a5, &a95, &e1, &e2));
    // 0x000A and 0x0014 are taken unscaled, and the two 0x77 bytes after them are ignored.
    EXPECT_EQ(e1, 10.0);
    EXPECT_EQ(e2, 20.0);
    // Three bytes do not hold both angles, so the read fails and the 10.0 from the answer before
    // remains.
    Peer().replies[0x148] = {0x04, 0x00, 0xF0};
    EXPECT_FALSE(Pump().ReadGradientCalibration(&a5, &a95, &e1, &e2));
    EXPECT_EQ(e1, 10.0);
}

TEST_F(GantuCommandsTest, BoardRecordAsksForItsBoard) {
    Bytes record(60, 0);
    // The firmware field of the record, high byte first: 0x01F5 is 501.
    record[44] = 0x01, record[45] = 0xF5;
    Peer().replies[0x012] = record;
    BYTE out[60] = {};
    ASSERT_TRUE(Pump().ReadBoardRecord(2, out));
    // The request carries the board number as its single byte.
    EXPECT_EQ(Peer().seen.back().payload, Bytes{2});
    WORD firmware = 0;
    // The bytes are copied as they lie in the record, so 501 comes out only if the read has
    // already turned this field into the machine's order; unturned it would be 0xF501, or 62721.
    std::memcpy(&firmware, out + 44, 2);
    EXPECT_EQ(firmware, 501);
}

TEST_F(GantuCommandsTest, CallerFaultsSendNothing) {
    // Made before the calls so that the asserts they raise are collected and can be checked.
    kvo::base::AssertCapture asserts;
    EXPECT_FALSE(Pump().SetComposition(2, nullptr));
    // The array really has five values, so the count alone is at fault: the pump has four
    // channels.
    EXPECT_FALSE(Pump().SetComposition(5, std::vector<double>(5, 20.0).data()));
    EXPECT_FALSE(Pump().ReadSolventVolumes(nullptr));
    EXPECT_FALSE(Pump().WriteSolventVolumes(nullptr));
    EXPECT_FALSE(Device().ReadSolventVolumes(nullptr));
    EXPECT_TRUE(Peer().seen.empty());
    const auto reports = asserts.reports();
    // One report for each of the five calls above, in call order, so the first belongs to the null
    // composition.
    ASSERT_EQ(reports.size(), 5u);
    // By this condition a null array is a fault only when the count is not 0.
    EXPECT_EQ(reports[0].expression, L"nCount == 0 || pConc");
    EXPECT_EQ(reports[0].source, L"Gantu_LC/Gantu_LCProtocol.cpp");
}

TEST_F(GantuCommandsTest, EveryDeviceOfTheModuleNumbersFromOneCounter) {
    Peer().replies[0x180] = {0, 0, 0, 0};
    // A second device of the same module, reached through the same scripted pump.
    auto second = m_Module.MakeDevice(2);
    // The value is not wanted, only the request it causes.
    ASSERT_TRUE(Pump().ReadFlow(nullptr));
    Peer().replies[0x1A7] = {};
    CGantuProtocol other(second.get());
    ASSERT_TRUE(other.SetDigitalOutput(false));
    ASSERT_TRUE(Pump().ReadFlow(nullptr));
    ASSERT_EQ(Peer().seen.size(), 3u);
    EXPECT_EQ(Peer().seen[1].sequence, Peer().seen[0].sequence + 1);
    // With a counter in each device, the first device's second request would be just one above its
    // first; here it is two above, because the other device's request took the number between.
    EXPECT_EQ(Peer().seen[2].sequence, Peer().seen[1].sequence + 1);
}

}  // namespace
