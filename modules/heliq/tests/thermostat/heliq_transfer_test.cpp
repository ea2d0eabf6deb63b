// The Heliq thermostat's commands and method transfers against the scripted
// thermostat: the payloads on the wire, the I/O configuration gated on the
// firmware the state learnt, the method write with its three attempts and
// the heating only when asked, the method read that asks everything, the
// identification refresh into the read-only configuration and the state, and
// the heating of a demo thermostat.
#include <gtest/gtest.h>

#include <chrono>

#include "SyncFrameLogs.h"
#include "kvo/base/assert.h"

#include "heliq_wire_peer.h"

namespace {

using namespace heliq_wire;

// Each test builds a fresh module with a scripted peer, sets replies, faults or refusals, and
// calls the protocol object, which turns the calls into commands. What came of a call is then
// checked from three sides: the commands and payloads the peer logged, the output or method
// fields, and the module's state and configuration. The log and the state live in the module and
// last through a whole test, so a test with several phases clears the log between them, and the
// learnt firmware number carries over from one phase to the next.
class HeliqTransferTest : public ::testing::Test {
protected:
    HeliqTransferTest() : m_Scope(m_Module.State()) {}
    // The returned object is a new one on every call, but it works on the module's one thermostat,
    // so what an earlier protocol object left in the state is still there for the next.
    CHeliq_ThermostatProtocol Protocol() { return CHeliq_ThermostatProtocol(m_Module.Thermostat()); }
    // The diagnostics command is not acknowledged here, so the device time read that follows a
    // successful method write finds no scripted reply.
    void AcknowledgeWrites() {
        m_Module.Acknowledge({HELIQ_CMD_WRITE_SET_TEMPERATURE, HELIQ_CMD_WRITE_TOLERANCE, HELIQ_CMD_WRITE_PANEL,
                              HELIQ_CMD_WRITE_IO_CONFIG, HELIQ_CMD_CONTROL});
    }
    // Temperatures travel as hundredths of a degree, high byte first: 0x0EAB is 3755, read as
    // 37.55, and 0x0096 is 150, read as 1.5. In the panel reply the brightness is one higher than
    // the field (8 reads as 7) and the fourth byte 0 reads as leak mode 2. The I/O bytes are taken
    // as they are.
    void ScriptReads() {
        m_Module.Script().replies[HELIQ_CMD_READ_SET_TEMPERATURE] = {0x0E, 0xAB};
        m_Module.Script().replies[HELIQ_CMD_READ_TOLERANCE] = {0x00, 0x96};
        m_Module.Script().replies[HELIQ_CMD_READ_PANEL] = {8, 0x05, 2, 0, 1};
        m_Module.Script().replies[HELIQ_CMD_READ_IO_CONFIG] = {1, 2, 1, 3};
    }

    HeliqWireModule m_Module;
    // Declared after the module because members are built in declaration order and destroyed in
    // reverse: the MFC module state it switches to must exist first and must still exist when the
    // scope restores the previous one.
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(HeliqTransferTest, WritesCarryTheirPayloads) {
    AcknowledgeWrites();
    // Without a known firmware the I/O write further down would report success and send nothing,
    // and the check of its payload would fail.
    m_Module.HeliqState()->SetFirmwareNumber(L"3.15");
    auto protocol = Protocol();
    EXPECT_TRUE(protocol.WriteSetTemperature(37.559));
    // A negative value shows both the sign and the rounding: -1.239 is cut toward zero to -123
    // hundredths, which is 0xFF85 in two's complement. Rounding to nearest would give -124, just
    // as 37.559 would become 3756 instead of 3755.
    EXPECT_TRUE(protocol.WriteSetTemperature(-1.239));
    EXPECT_TRUE(protocol.WriteTolerance(0.5));
    // The extremes of the shifted fields: brightness 0 goes out as 1, and the 2 at the end goes
    // out as 0, the reverse of what the panel read does.
    EXPECT_TRUE(protocol.WritePanelSettings({0, 15, 1, 0, 2}));
    EXPECT_TRUE(protocol.WriteIoConfig({1, 2, 0, 4}));
    EXPECT_TRUE(protocol.SetHeating(true));
    EXPECT_TRUE(protocol.SetHeating(false));
    EXPECT_TRUE(protocol.SendControl(HELIQ_CONTROL_ERRORS_TAKEN));
    EXPECT_EQ(m_Module.Sent(HELIQ_CMD_WRITE_SET_TEMPERATURE), (std::vector<Bytes>{{0x0E, 0xAB}, {0xFF, 0x85}}));
    EXPECT_EQ(m_Module.Sent(HELIQ_CMD_WRITE_TOLERANCE), (std::vector<Bytes>{{0x00, 0x32}}));
    EXPECT_EQ(m_Module.Sent(HELIQ_CMD_WRITE_PANEL), (std::vector<Bytes>{{1, 15, 1, 0, 0}}));
    EXPECT_EQ(m_Module.Sent(HELIQ_CMD_WRITE_IO_CONFIG), (std::vector<Bytes>{{1, 2, 0, 4}}));
    EXPECT_EQ(m_Module.Sent(HELIQ_CMD_CONTROL), (std::vector<Bytes>{{1}, {2}, {7}}));
}

TEST_F(HeliqTransferTest, ReadsLeaveTheirOutputsAloneWhenRefused) {
    ScriptReads();
    auto protocol = Protocol();
    double temperature = 0.0, tolerance = 0.0;
    HELIQ_PANEL panel;
    EXPECT_TRUE(protocol.ReadSetTemperature(&temperature));
    EXPECT_TRUE(protocol.ReadTolerance(&tolerance));
    EXPECT_TRUE(protocol.ReadPanelSettings(&panel));
    EXPECT_DOUBLE_EQ(temperature, 37.55);
    EXPECT_DOUBLE_EQ(tolerance, 1.5);
    EXPECT_EQ(panel.Brightness, 7);
    EXPECT_EQ(panel.LeakMode, 2);
    m_Module.Script().faults[HELIQ_CMD_READ_SET_TEMPERATURE] = sync_frame_ref::ScriptedPeer::Fault::Refuse;
    // A reply of the wrong length counts as a failure just like a refusal; the single byte must
    // not be taken for a value.
    m_Module.Script().replies[HELIQ_CMD_READ_TOLERANCE] = {0x00};  // one byte short
    // A value neither reply could produce, so that a write to an output on the failure path shows.
    temperature = tolerance = -7.0;
    EXPECT_FALSE(protocol.ReadSetTemperature(&temperature));
    EXPECT_FALSE(protocol.ReadTolerance(&tolerance));
    EXPECT_DOUBLE_EQ(temperature, -7.0);
    EXPECT_DOUBLE_EQ(tolerance, -7.0);
}

// Below the limit, or with the firmware unknown, both calls still succeed: the read hands out the
// fixed configuration and the write does nothing, so callers need no firmware check of their own.
TEST_F(HeliqTransferTest, IoConfigurationExistsFromFirmware221) {
    ScriptReads();
    AcknowledgeWrites();
    const struct {
        const wchar_t* firmware;  // null: not identified yet
        // Whether the command reaches the wire; the calls return true either way.
        bool sent;
    } cases[] = {{nullptr, false}, {L"2.20", false}, {L"2.21", true}, {L"3.15", true}};
    // The order of the cases matters. The state keeps the firmware number from one round to the
    // next, so the unidentified case has to run before the first number is set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware ? c.firmware : L"unknown");
        m_Module.Peer().seen.clear();
        if (c.firmware) m_Module.HeliqState()->SetFirmwareNumber(c.firmware);
        auto protocol = Protocol();
        // Starting from 9s proves that the read fills all four fields, also when it sends nothing
        // and takes them from the fixed configuration.
        HELIQ_IO_CONFIG io{9, 9, 9, 9};
        EXPECT_TRUE(protocol.ReadIoConfig(&io));
        EXPECT_TRUE(protocol.WriteIoConfig({1, 1, 1, 1}));
        EXPECT_EQ(m_Module.Sent(HELIQ_CMD_READ_IO_CONFIG).size(), c.sent ? 1u : 0u);
        EXPECT_EQ(m_Module.Sent(HELIQ_CMD_WRITE_IO_CONFIG).size(), c.sent ? 1u : 0u);
        const HELIQ_IO_CONFIG expected = c.sent ? HELIQ_IO_CONFIG{1, 2, 1, 3} : HELIQ_FIXED_IO_CONFIG;
        EXPECT_EQ(io.AnalogInput1, expected.AnalogInput1);
        EXPECT_EQ(io.DigitalInput1, expected.DigitalInput1);
        EXPECT_EQ(io.DigitalInput2, expected.DigitalInput2);
        EXPECT_EQ(io.DigitalOutput1, expected.DigitalOutput1);
    }
}

// A refused command does not end its attempt: the remaining commands still go out, and the next
// attempt starts again from the set temperature. Two refusals of the tolerance therefore cost two
// full attempts, and the third succeeds.
TEST_F(HeliqTransferTest, MethodWriteRetriesWholeAttempts) {
    AcknowledgeWrites();
    m_Module.HeliqState()->SetFirmwareNumber(L"3.15");
    // A reference into the method itself, so the assignments below change what the transfer sends.
    HELIQ_METHOD_FIELDS& fields = m_Module.Method()->m_Fields;
    fields.Temperature = 45.0;
    fields.Heat = HELIQ_HEAT_ON;
    m_Module.RefuseNext(HELIQ_CMD_WRITE_TOLERANCE, 2);
    auto protocol = Protocol();
    // True although no reply is scripted for the diagnostics: the device time read after the write
    // does not decide the result.
    EXPECT_TRUE(protocol.WriteMethodToInstrument(true, m_Module.Method()));
    const std::vector<unsigned short> attempt = {HELIQ_CMD_WRITE_SET_TEMPERATURE, HELIQ_CMD_WRITE_TOLERANCE,
                                                 HELIQ_CMD_WRITE_PANEL, HELIQ_CMD_WRITE_IO_CONFIG,
                                                 HELIQ_CMD_CONTROL};
    std::vector<unsigned short> threeAttempts;
    // Five commands an attempt, fifteen in three, in exactly this order; the heating command comes
    // last, after the settings it relies on.
    for (int i = 0; i < 3; ++i) threeAttempts.insert(threeAttempts.end(), attempt.begin(), attempt.end());
    // The device time the thermostat took the method at, once it took it.
    threeAttempts.push_back(HELIQ_CMD_DIAGNOSTICS);
    EXPECT_EQ(m_Module.Codes(), threeAttempts);
    EXPECT_EQ(m_Module.Sent(HELIQ_CMD_WRITE_SET_TEMPERATURE).size(), 3u);
    // 45.0 degrees are 4500 hundredths, 0x1194.
    EXPECT_EQ(m_Module.Sent(HELIQ_CMD_WRITE_SET_TEMPERATURE)[0], (Bytes{0x11, 0x94}));

    m_Module.Peer().seen.clear();
    // One refusal for each of the three attempts, so none of them gets through and the write gives
    // up.
    m_Module.RefuseNext(HELIQ_CMD_WRITE_PANEL, 3);
    EXPECT_FALSE(protocol.WriteMethodToInstrument(true, m_Module.Method()));
    threeAttempts.pop_back();  // a write that failed reads no device time
    EXPECT_EQ(m_Module.Codes(), threeAttempts);  // every command of every attempt, none more
}

TEST_F(HeliqTransferTest, MethodWriteSendsTheHeatingOnlyWhenAsked) {
    AcknowledgeWrites();
    auto protocol = Protocol();
    const struct {
        LONG heat;
        std::vector<Bytes> control;
    } cases[] = {{HELIQ_HEAT_KEEP, {}}, {HELIQ_HEAT_ON, {{1}}}, {HELIQ_HEAT_OFF, {{2}}}};
    // The same method is reused and only its heat field changes; keeping the heating as it is
    // means no control command at all, not a repeat of the last one.
    for (const auto& c : cases) {
        m_Module.Peer().seen.clear();
        m_Module.Method()->m_Fields.Heat = c.heat;
        EXPECT_TRUE(protocol.WriteMethodToInstrument(true, m_Module.Method()));
        EXPECT_EQ(m_Module.Sent(HELIQ_CMD_CONTROL), c.control) << c.heat;
        // Firmware not known yet: no I/O configuration goes out.
        EXPECT_TRUE(m_Module.Sent(HELIQ_CMD_WRITE_IO_CONFIG).empty());
    }
    m_Module.Peer().seen.clear();
    // A transfer that is not the master's has nothing to do and reports success; a false here
    // would look like a failed thermostat.
    EXPECT_TRUE(protocol.WriteMethodToInstrument(false, m_Module.Method()));  // not the master
    EXPECT_TRUE(m_Module.Codes().empty());
}

TEST_F(HeliqTransferTest, MethodReadAsksEverythingAndFillsWhatCame) {
    ScriptReads();
    // The lowest firmware with an I/O configuration; without it the read would not ask for one and
    // the command list below would be one short.
    m_Module.HeliqState()->SetFirmwareNumber(L"2.21");
    auto protocol = Protocol();
    HELIQ_METHOD_FIELDS& fields = m_Module.Method()->m_Fields;
    // Set to something other than what a read might leave, to show that the thermostat's answers
    // do not touch the heating choice.
    fields.Heat = HELIQ_HEAT_OFF;
    EXPECT_TRUE(protocol.ReadMethodFromInstrument(true, m_Module.Method()));
    EXPECT_DOUBLE_EQ(fields.Temperature, 37.55);
    EXPECT_DOUBLE_EQ(fields.TempTolerance, 1.5);
    EXPECT_EQ(fields.Panel.Brightness, 7);
    EXPECT_EQ(fields.Panel.BeepMask, 5);
    EXPECT_EQ(fields.Panel.KeyLock, 2);
    EXPECT_EQ(fields.Panel.LeakMode, 2);
    EXPECT_EQ(fields.Panel.LogLevel, 1);
    EXPECT_EQ(fields.Io.DigitalOutput1, 3);
    EXPECT_EQ(fields.Heat, HELIQ_HEAT_OFF);  // never read

    m_Module.Peer().seen.clear();
    // Assigning through the reference resets the method itself to its defaults, so values from the
    // first read cannot pass for values of the second.
    fields = HELIQ_METHOD_FIELDS{};
    m_Module.Script().faults[HELIQ_CMD_READ_TOLERANCE] = sync_frame_ref::ScriptedPeer::Fault::Refuse;
    EXPECT_FALSE(protocol.ReadMethodFromInstrument(true, m_Module.Method()));
    // Four commands, each asked once: the read goes on past the refused tolerance, but unlike the
    // write it does not start another attempt.
    EXPECT_EQ(m_Module.Codes(), (std::vector<unsigned short>{HELIQ_CMD_READ_SET_TEMPERATURE,
                                                             HELIQ_CMD_READ_TOLERANCE, HELIQ_CMD_READ_PANEL,
                                                             HELIQ_CMD_READ_IO_CONFIG}));
    EXPECT_DOUBLE_EQ(fields.Temperature, 37.55);
    EXPECT_DOUBLE_EQ(fields.TempTolerance, 1.0);  // the method's own, kept
    EXPECT_EQ(fields.Io.AnalogInput1, 1);
}

// A null method stands for one of the wrong kind. Both transfers must assert once, return false
// and stop before anything is sent.
TEST_F(HeliqTransferTest, TransfersRefuseAMethodThatIsNotHeliqs) {
    kvo::base::AssertCapture capture;
    CBasePoolMethod* other = nullptr;
    auto protocol = Protocol();
    EXPECT_FALSE(protocol.WriteMethodToInstrument(true, other));
    EXPECT_FALSE(protocol.ReadMethodFromInstrument(true, other));
    EXPECT_EQ(capture.count(), 2u);
    EXPECT_TRUE(m_Module.Codes().empty());
}

TEST_F(HeliqTransferTest, IdentificationRefreshFillsTheConfigurationAndTheState) {
    m_Module.Script().replies[HELIQ_CMD_IDENTIFICATION] = HeliqIdentPayload("HELIQ 300", "QX7", "1234", 221);
    m_Module.Script().replies[HELIQ_CMD_READ_USPEC] = sync_frame_ref::SpecPayload("Bench 4");
    // Minimum first, then maximum, as signed hundredths: 0xFC18 is -1000, so -10.0, and 0x2710 is
    // 10000, so 100.0.
    m_Module.Script().replies[HELIQ_CMD_TEMPERATURE_RANGE] = {0xFC, 0x18, 0x27, 0x10};
    // This level is not part of any reply; the refresh copies it from the read-only configuration
    // to the state, where the last check finds it.
    m_Module.RO()->m_nCritErrorLevel = 40;
    auto protocol = Protocol();
    EXPECT_TRUE(protocol.RefreshIdentification(true));
    EXPECT_EQ(m_Module.Codes(), (std::vector<unsigned short>{HELIQ_CMD_IDENTIFICATION, HELIQ_CMD_READ_USPEC,
                                                             HELIQ_CMD_TEMPERATURE_RANGE}));
    CHeliqROConfig* ro = m_Module.RO();
    EXPECT_EQ(ro->GetDevName(), L"HELIQ 300");
    EXPECT_EQ(ro->GetSerialNumber(), L"1234");
    EXPECT_EQ(ro->GetFW(), L"2.21");
    EXPECT_EQ(ro->GetUSpec(), L"Bench 4");
    EXPECT_DOUBLE_EQ(ro->m_Range.MinTemp, -10.0);
    EXPECT_DOUBLE_EQ(ro->m_Range.MaxTemp, 100.0);
    // The state holds the firmware as the number 221, the configuration as the text 2.21; the I/O
    // gate works from the state.
    EXPECT_EQ(m_Module.HeliqState()->GetFirmwareNumber(), 221);
    EXPECT_EQ(m_Module.HeliqState()->GetCritErrorLevel(), 40);
}

TEST_F(HeliqTransferTest, IdentificationFailuresFailTheRefresh) {
    // A state other than 0, so that the drop to 0 on failure can be seen.
    m_Module.HeliqState()->SetState(1);
    m_Module.RO()->SetSerialNumber(L"old");
    m_Module.RO()->m_Range = {5.0, 60.0};
    m_Module.RO()->m_nTUnit = 3;
    // The range refused after a good identification: a failed refresh, the
    // state 0, but the identity just read, the user's unit and the range
    // from before stay.
    m_Module.Script().replies[HELIQ_CMD_IDENTIFICATION] = HeliqIdentPayload("HELIQ 300", "QX7", "1234", 315);
    m_Module.Script().replies[HELIQ_CMD_READ_USPEC] = sync_frame_ref::SpecPayload("");
    auto protocol = Protocol();
    EXPECT_FALSE(protocol.RefreshIdentification(true));
    EXPECT_EQ(m_Module.HeliqState()->GetState(), 0);
    EXPECT_EQ(m_Module.RO()->GetSerialNumber(), L"1234");
    EXPECT_EQ(m_Module.RO()->GetDevName(), L"HELIQ 300");
    EXPECT_EQ(m_Module.RO()->m_nTUnit, 3);
    EXPECT_DOUBLE_EQ(m_Module.RO()->m_Range.MinTemp, 5.0);
    EXPECT_DOUBLE_EQ(m_Module.RO()->m_Range.MaxTemp, 60.0);
    EXPECT_EQ(m_Module.HeliqState()->GetFirmwareNumber(), 315);

    // Another instrument answers: a failure, the configuration reset.
    m_Module.HeliqState()->SetState(1);
    m_Module.RO()->SetSerialNumber(L"old");
    // The answer itself is well formed; it is the device name that makes the refresh fail. Unlike
    // a refused range, this discards the stored identity, and the device name falls back to its
    // default.
    m_Module.Script().replies[HELIQ_CMD_IDENTIFICATION] = HeliqIdentPayload("GANTU 10", "QX7", "99", 500);
    EXPECT_FALSE(protocol.RefreshIdentification(true));
    EXPECT_EQ(m_Module.HeliqState()->GetState(), 0);
    EXPECT_EQ(m_Module.RO()->GetSerialNumber(), L"");
    EXPECT_EQ(m_Module.RO()->GetDevName(), L"Tolmen");

    // The earlier refreshes left commands in the log; cleared, it shows that a demo refresh
    // succeeds without sending.
    m_Module.Peer().seen.clear();
    m_Module.SetDemo(true);
    EXPECT_TRUE(protocol.RefreshIdentification(true));
    m_Module.SetDemo(false);
    EXPECT_TRUE(m_Module.Codes().empty());
}

TEST_F(HeliqTransferTest, DemoHeatingSimulatesTheStatus) {
    m_Module.Method()->m_Fields.Temperature = 45.0;
    m_Module.SetDemo(true);
    auto protocol = Protocol();
    CHeliq_ThermostatState* state = m_Module.HeliqState();
    // With no thermostat to ask, the heating command writes the status itself: heating on reaches
    // the method's temperature at once, heating off falls to 20 degrees.
    EXPECT_TRUE(protocol.SetHeating(true));
    EXPECT_EQ(state->GetStatusByte(), 0xC0u);
    EXPECT_DOUBLE_EQ(state->GetStatusRecord().Temperature, 45.0);
    EXPECT_EQ(CHeliq_ThermostatState::StateText(state->GetStatusByte()), L"Ready");
    // The runtime's view follows: the column at 45 °C, ready.
    EXPECT_TRUE(state->IsTemperatureValid());
    // The runtime's temperature is in kelvin while the status record is in degrees Celsius: 45 +
    // 273.15 = 318.15, and 20 + 273.15 = 293.15 after switching off.
    EXPECT_DOUBLE_EQ(state->GetTemperature(), 318.15);
    EXPECT_TRUE(state->IsReady());
    EXPECT_TRUE(protocol.SetHeating(false));
    EXPECT_EQ(state->GetStatusByte(), 0x80u);
    EXPECT_DOUBLE_EQ(state->GetStatusRecord().Temperature, 20.0);
    EXPECT_EQ(CHeliq_ThermostatState::StateText(state->GetStatusByte()), L"Idle");
    EXPECT_DOUBLE_EQ(state->GetTemperature(), 293.15);
    EXPECT_FALSE(state->IsReady());
    m_Module.Method()->m_Fields.Heat = HELIQ_HEAT_ON;
    // A method write in demo mode takes the same simulated path, so its heat field brings the
    // status back from idle to ready.
    EXPECT_TRUE(protocol.WriteMethodToInstrument(true, m_Module.Method()));
    EXPECT_EQ(state->GetStatusByte(), 0xC0u);
    m_Module.SetDemo(false);
    EXPECT_TRUE(m_Module.Codes().empty());
}

// A silent peer makes each call run into its own timeout, so the time a call takes is the time it
// was prepared to wait.
TEST_F(HeliqTransferTest, DiagnosticsWaitLongerThanOtherCommands) {
    m_Module.Script().faults[HELIQ_CMD_DIAGNOSTICS] = sync_frame_ref::ScriptedPeer::Fault::Silent;
    m_Module.Script().faults[HELIQ_CMD_STATUS] = sync_frame_ref::ScriptedPeer::Fault::Silent;
    auto protocol = Protocol();
    // Uses the steady clock, which an adjustment of the system time cannot move.
    auto elapsedMs = [](auto&& call) {
        const auto start = std::chrono::steady_clock::now();
        call();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    const double status = elapsedMs([&] { EXPECT_FALSE(protocol.ReadStatus(nullptr)); });
    const double diagnostics = elapsedMs([&] { EXPECT_FALSE(protocol.ReadDiagnostics(nullptr)); });
    // The first two limits are lower bounds, which a slow machine cannot break; the third compares
    // the two waits with each other. Null outputs are allowed, since no value is wanted.
    EXPECT_GE(status, 490.0);
    EXPECT_GE(diagnostics, 670.0);
    EXPECT_GT(diagnostics, status + 100.0);

    // A fault wins over a scripted reply, so it must be removed before the answer below can
    // arrive.
    m_Module.Script().faults.erase(HELIQ_CMD_DIAGNOSTICS);
    m_Module.Script().replies[HELIQ_CMD_DIAGNOSTICS] = Bytes(HELIQ_DIAGNOSTICS_SIZE, 0);
    m_Module.Script().replies[HELIQ_CMD_DIAGNOSTICS][27] = 9;
    HELIQ_DIAGNOSTICS d;
    EXPECT_TRUE(protocol.ReadDiagnostics(&d));
    EXPECT_EQ(d.FanSpeed[5], 9);
}

// A board record: unique-number text at 16, firmware at 44 and hardware
// identifier at 50, both least significant byte first.
Bytes HeliqBoardRecord(const char* unique, WORD firmware, WORD hardware) {
    Bytes b(SYNC_BOARD_SIZE, 0);
    // At most 28 characters, filling bytes 16 to 43; a longer text would run into the firmware
    // number at 44.
    for (int i = 0; unique[i] && i < 28; ++i) b[16 + i] = static_cast<BYTE>(unique[i]);
    // The reverse of the byte order the temperatures use: 315 is 0x013B and is stored as 3B 01.
    b[44] = static_cast<BYTE>(firmware), b[45] = static_cast<BYTE>(firmware >> 8);
    b[50] = static_cast<BYTE>(hardware), b[51] = static_cast<BYTE>(hardware >> 8);
    return b;
}

TEST_F(HeliqTransferTest, InformationLinesOfTheBoardsAndTheDiagnostics) {
    // Answered in the order asked: main board, display board, Ethernet module. Ten bytes are too
    // short for a record, so the display board adds no lines, yet the others are still asked and
    // listed.
    m_Module.Script().queued[HELIQ_CMD_BOARD_RECORD] = {HeliqBoardRecord("UN-1", 315, 0x12AB), Bytes(10, 0),
                                                        HeliqBoardRecord("UN-3", 102, 0x0001)};
    auto protocol = Protocol();
    InfoItemList list;
    EXPECT_TRUE(protocol.AddBoardInfo(list));  // the display board's record came short
    EXPECT_EQ(m_Module.Sent(HELIQ_CMD_BOARD_RECORD), (std::vector<Bytes>{{0}, {1}, {2}}));
    std::vector<std::pair<std::wstring, std::wstring>> lines;
    for (const InfoItem& item : list) lines.emplace_back(item.GetName().GetString(), item.GetValue().GetString());
    // The number 315 becomes 3.15, but 102 becomes 1.2: the part after the point is the remainder
    // by 100 without a leading zero. Of the third board only the firmware is listed.
    const std::vector<std::pair<std::wstring, std::wstring>> expected = {
        {L"MainBoardHW", L"12AB"}, {L"MainBoardFW", L"3.15"}, {L"MainBoardUN", L"UN-1"}, {L"EthModuleFW", L"1.2"}};
    EXPECT_EQ(lines, expected);

    // Now the main board's record is the short one and nothing is queued for the third board, so
    // the display board's lines are the only ones.
    m_Module.Script().queued[HELIQ_CMD_BOARD_RECORD] = {Bytes(5, 0), HeliqBoardRecord("UN-2", 200, 2)};
    InfoItemList second;
    EXPECT_FALSE(protocol.AddBoardInfo(second));  // the main board is the result
    EXPECT_EQ(second.size(), 3u);                   // the display board's three lines

    m_Module.Script().replies[HELIQ_CMD_DIAGNOSTICS] = Bytes(HELIQ_DIAGNOSTICS_SIZE, 0);
    InfoItemList diagnostics;
    EXPECT_TRUE(protocol.AddDiagnostics(diagnostics));
    // Stops the test here if the list is short, before the lines below index into it.
    ASSERT_EQ(diagnostics.size(), 12u);
    EXPECT_EQ(diagnostics[0].GetName(), L"DeviceTime");
    EXPECT_EQ(diagnostics[0].GetValue(), L"0.0000 h");
}

TEST_F(HeliqTransferTest, EveryDeviceOfTheModuleNumbersFromOneCounter) {
    m_Module.Script().replies[HELIQ_CMD_STATUS] = HeliqStatusPayload({}, {}, 0xC0, 40.0);
    m_Module.Script().replies[HELIQ_CMD_TEMPERATURE_RANGE] = {0, 0, 0x1F, 0x40};
    auto second = m_Module.MakeDevice(2);
    auto protocol = Protocol();
    EXPECT_TRUE(protocol.ReadStatus(nullptr));
    // A command from the second device between two of the first: with a counter per device, the
    // sequence numbers below would not follow one another.
    EXPECT_TRUE(second->GetHeliqProtocol()->ReadTemperatureRange(nullptr));
    EXPECT_TRUE(protocol.ReadStatus(nullptr));
    const auto& seen = m_Module.Peer().seen;
    ASSERT_EQ(seen.size(), 3u);
    // The sum is an int, so the cast brings it back to 16 bits: after 65535 the next number is 0,
    // and the comparison still holds there.
    EXPECT_EQ(seen[1].sequence, static_cast<unsigned short>(seen[0].sequence + 1));
    EXPECT_EQ(seen[2].sequence, static_cast<unsigned short>(seen[1].sequence + 1));
}

}  // namespace
