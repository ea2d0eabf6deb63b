// A Heliq thermostat connected again, against the scripted thermostat:
// whether it restarted, from its mode, its device time against the host's
// clock, and in a run its control against the heating this station last
// switched it to and its settings read back as the method's write sent them.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "heliq_wire_peer.h"

namespace {

using namespace heliq_wire;

// The runtime's question and the run's flag, which only the runtime sets.
struct RestartProbe : CHeliq_Thermostat {
    static long Check(CHeliq_Thermostat* t) { return (t->*(&RestartProbe::CheckInstrumentRestart))(); }
    static void SetRunning(CHeliq_Thermostat* t, bool on) { (t->*(&RestartProbe::m_bRunning)) = on; }
};

// The word a thermostat holds once it took `celsius`, as it reads it back.
Bytes Held(double celsius) { return HeliqEncodeTemperature(celsius); }

class HeliqRestartTest : public ::testing::Test {
protected:
    HeliqRestartTest() : m_Scope(m_Module.State()) {
        m_Module.Acknowledge({HELIQ_CMD_CONTROL});
        m_Module.Method()->m_Fields.Temperature = 40.0;
        m_Module.Method()->m_Fields.TempTolerance = 1.15;
        // The settings tell a restart in a run only.
        RestartProbe::SetRunning(m_Module.Thermostat(), true);
    }
    // The thermostat's device time as its diagnostics answer it (none:
    // refused), and the reading before, a minute ago on the host's clock.
    void DeviceTime(std::optional<DWORD> now, DWORD before = 7200) {
        const double nowMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
        m_Module.Thermostat()->ExchangeDeviceTime({before, nowMs - 60000.0});
        if (!now) {
            m_Module.Script().replies.erase(HELIQ_CMD_DIAGNOSTICS);
            return;
        }
        Bytes diagnostics(HELIQ_DIAGNOSTICS_SIZE, 0);
        for (int i = 0; i < 4; ++i) diagnostics[i] = static_cast<BYTE>(*now >> (24 - 8 * i));
        m_Module.Script().replies[HELIQ_CMD_DIAGNOSTICS] = diagnostics;
    }
    ~HeliqRestartTest() override { RestartProbe::SetRunning(m_Module.Thermostat(), false); }
    // The thermostat's answers: its status byte, set temperature and
    // tolerance, and the method's panel and I/O configuration as written.
    void Shows(BYTE status, double celsius, double tolerance) {
        m_Module.Script().replies[HELIQ_CMD_STATUS] = HeliqStatusPayload({}, {}, status, 30.0);
        m_Module.Script().replies[HELIQ_CMD_READ_SET_TEMPERATURE] = Held(celsius);
        m_Module.Script().replies[HELIQ_CMD_READ_TOLERANCE] = Held(tolerance);
        m_Module.Script().replies[HELIQ_CMD_READ_PANEL] = HeliqEncodePanel(m_Module.Method()->m_Fields.Panel);
        m_Module.Script().replies[HELIQ_CMD_READ_IO_CONFIG] = HeliqEncodeIoConfig(m_Module.Method()->m_Fields.Io);
    }
    long Check() { return RestartProbe::Check(m_Module.Thermostat()); }

    HeliqWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

// A set point or tolerance whose word reads back as its value does not,
// truncated a second time (1.15 is word 114 on the wire, read back as
// 1.14, which truncates to 113): the words are the same, the thermostat
// kept them.
TEST_F(HeliqRestartTest, TheSettingsReadBackAsTheWordsSentAreKept) {
    const struct {
        double temperature, tolerance;
    } kept[] = {{40.0, 1.15}, {8.05, 0.58}, {10.03, 1.16}, {-12.34, 0.01}};
    for (const auto& c : kept) {
        SCOPED_TRACE(c.temperature);
        m_Module.Method()->m_Fields.Temperature = c.temperature;
        m_Module.Method()->m_Fields.TempTolerance = c.tolerance;
        Shows(0xC0, c.temperature, c.tolerance);
        EXPECT_EQ(Check(), CSubDevice::INSTRUMENT_KEPT_STATE);
    }
    Shows(0xC0, 40.01, 1.15);
    EXPECT_EQ(Check(), CSubDevice::INSTRUMENT_RESTARTED) << "another set point";
    Shows(0xC0, 40.0, 1.16);
    EXPECT_EQ(Check(), CSubDevice::INSTRUMENT_RESTARTED) << "another tolerance";
    Shows(0x40, 40.0, 1.15);
    EXPECT_EQ(Check(), CSubDevice::INSTRUMENT_RESTARTED) << "still starting up";
}

// The panel settings and, from firmware 2.21, the I/O configuration read
// back as the bytes the write sent; below 2.21 the I/O configuration is
// none of the method's. A read that fails cannot tell.
TEST_F(HeliqRestartTest, ThePanelAndTheIoConfigurationReadBackAsWritten) {
    m_Module.Method()->m_Fields.Panel = {3, 15, 1, 1, 0};
    m_Module.Method()->m_Fields.Io = {1, 2, 0, 4};
    const struct {
        const char* what;
        const wchar_t* firmware;
        WORD code;       // the read answered otherwise (0: none)
        Bytes answer;    // empty: refused
        long verdict;
    } cases[] = {
        {"both as written", L"3.15", 0, {}, CSubDevice::INSTRUMENT_KEPT_STATE},
        {"the power-on panel", L"3.15", HELIQ_CMD_READ_PANEL, {5, 15, 1, 1, 0}, CSubDevice::INSTRUMENT_RESTARTED},
        {"the power-on I/O configuration", L"3.15", HELIQ_CMD_READ_IO_CONFIG, {0, 0, 0, 1},
         CSubDevice::INSTRUMENT_RESTARTED},
        {"no I/O configuration below 2.21", L"2.10", HELIQ_CMD_READ_IO_CONFIG, {0, 0, 0, 1},
         CSubDevice::INSTRUMENT_KEPT_STATE},
        {"the panel refused", L"3.15", HELIQ_CMD_READ_PANEL, {}, CSubDevice::INSTRUMENT_RESTART_UNKNOWN},
        {"the beeper's undefined bits read back set", L"3.15", HELIQ_CMD_READ_PANEL, {4, 0xFF, 1, 2, 1},
         CSubDevice::INSTRUMENT_KEPT_STATE},
        {"a beeper bit cleared", L"3.15", HELIQ_CMD_READ_PANEL, {4, 0xF7, 1, 2, 1}, CSubDevice::INSTRUMENT_RESTARTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_Module.HeliqState()->SetFirmwareNumber(c.firmware);
        Shows(0xC0, 40.0, 1.15);
        m_Module.Script().faults.clear();
        if (c.code && c.answer.empty())
            m_Module.Script().faults[c.code] = sync_frame_ref::ScriptedPeer::Fault::Refuse;
        else if (c.code)
            m_Module.Script().replies[c.code] = c.answer;
        EXPECT_EQ(Check(), c.verdict);
    }
    m_Module.Script().faults.clear();
}

// In a run the control is the run's state: off where this station last
// switched it on is a restart, off after the monitor's Turn Off is the
// operator's, and off under an active error (a leak, gas escape) is the
// thermostat's own shutdown, told with the error's text. Outside a run a
// setting changed at the thermostat's keys is the operator's, and so is the
// control without a run's method held: only the device time tells.
TEST_F(HeliqRestartTest, TheControlTellsInARunAndTheDeviceTimeAlways) {
    CHeliq_Thermostat* thermostat = m_Module.Thermostat();
    m_Module.Method()->m_Fields.TempTolerance = 1.0;
    constexpr int kLeak = 42;
    const struct {
        const char* what;
        bool running;
        bool lastOn;  // the heating this station last sent
        BYTE status;
        int error;  // active (-1: none)
        double setPoint;
        std::optional<DWORD> seconds;  // the device time now; 7200 a minute ago
        long verdict;
    } cases[] = {
        {"heating off after the method's heating on", true, true, 0x80, -1, 40.0, 7260,
         CSubDevice::INSTRUMENT_RESTARTED},
        {"heating on as the method asks", true, true, 0xC0, -1, 40.0, 7260, CSubDevice::INSTRUMENT_KEPT_STATE},
        {"heating off after the monitor's Turn Off", true, false, 0x80, -1, 40.0, 7260,
         CSubDevice::INSTRUMENT_KEPT_STATE},
        {"heating off under a leak", true, true, 0x80, kLeak, 40.0, 7260, CSubDevice::INSTRUMENT_KEPT_STATE},
        {"in a run, the device time went back", true, true, 0xC0, -1, 40.0, 12, CSubDevice::INSTRUMENT_RESTARTED},
        {"no run's method held, heating off at the keys", false, true, 0x80, -1, 40.0, 7260,
         CSubDevice::INSTRUMENT_KEPT_STATE},
        {"outside a run, another set point at the keys", false, true, 0xC0, -1, 45.0, 7260,
         CSubDevice::INSTRUMENT_KEPT_STATE},
        {"outside a run, no device time", false, true, 0x80, -1, 45.0, std::nullopt,
         CSubDevice::INSTRUMENT_RESTART_UNKNOWN},
        {"outside a run, the device time went back", false, true, 0x80, -1, 40.0, 12,
         CSubDevice::INSTRUMENT_RESTARTED},
        {"outside a run, the device time an hour ahead", false, true, 0xC0, -1, 40.0, 10860,
         CSubDevice::INSTRUMENT_RESTARTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(CHeliq_ThermostatProtocol(thermostat).SetHeating(c.lastOn));
        RestartProbe::SetRunning(thermostat, c.running);
        Shows(c.status, c.setPoint, 1.0);
        if (c.error >= 0)
            m_Module.Script().replies[HELIQ_CMD_STATUS] = HeliqStatusPayload({c.error}, {}, c.status, 30.0);
        DeviceTime(c.seconds);
        const std::size_t told = m_Module.Errors().Reports().size();
        EXPECT_EQ(Check(), c.verdict);
        const auto reports = m_Module.Errors().Reports();
        if (c.error < 0) {
            EXPECT_EQ(reports.size(), told);
            continue;
        }
        ASSERT_EQ(reports.size(), told + 1);
        EXPECT_EQ(reports.back().text, L"The temperature control of " +
                                           std::wstring(thermostat->GetName().GetString()) + L" is off: " +
                                           std::wstring(CHeliq_ThermostatState::ErrorText(c.error).GetString()));
    }
}

// A restore never switches the heating on over the thermostat's own
// shutdown: the method's settings go, the heating stays off.
TEST_F(HeliqRestartTest, ARestoreLeavesTheHeatingOffUnderAnError) {
    m_Module.Method()->m_Fields.Heat = HELIQ_HEAT_ON;
    m_Module.Acknowledge({HELIQ_CMD_WRITE_SET_TEMPERATURE, HELIQ_CMD_WRITE_TOLERANCE, HELIQ_CMD_WRITE_PANEL,
                          HELIQ_CMD_WRITE_IO_CONFIG});
    CHeliq_Thermostat* thermostat = m_Module.Thermostat();
    // The runtime's transfers and restores go through the channel's protocol.
    thermostat->m_pProtocol = new CHeliq_ThermostatProtocol(thermostat);
    for (const int error : {42, -1}) {
        SCOPED_TRACE(error);
        ASSERT_TRUE(thermostat->SendMethod(nullptr, true));
        Shows(0x80, 40.0, 1.15);
        if (error >= 0) m_Module.Script().replies[HELIQ_CMD_STATUS] = HeliqStatusPayload({error}, {}, 0x80, 30.0);
        m_Module.Peer().seen.clear();
        thermostat->NoteStateNotDelivered();
        const CSubDevice::Restored done = thermostat->RestoreStateOnInstrument();
        ASSERT_TRUE(done.methodSent);
        EXPECT_TRUE(done.methodOk);
        EXPECT_EQ(m_Module.Sent(HELIQ_CMD_WRITE_SET_TEMPERATURE).size(), 1u);
        EXPECT_EQ(m_Module.Sent(HELIQ_CMD_CONTROL).size(), error >= 0 ? 0u : 1u);
    }
}

// Every word the thermostat can hold: a value goes out as its word
// (truncated to hundredths) and comes back decoded; that read-back is the
// word sent, and the words beside it are not.
TEST(HeliqReadBack, EveryWordReadBackIsTheWordSent) {
    const auto decoded = [](int word) {
        const Bytes bytes{static_cast<BYTE>((word >> 8) & 0xFF), static_cast<BYTE>(word & 0xFF)};
        double value = 0.0;
        EXPECT_TRUE(HeliqDecodeTemperature(bytes.data(), static_cast<int>(bytes.size()), value));
        return value;
    };
    int differing = 0, taken = 0;
    for (int word = -32768; word <= 32767; ++word) {
        const double value = word / 100.0;
        const int sent = HeliqTruncateHundredths(value);
        if (!HeliqReadBackIsWord(value, decoded(sent))) ++differing;
        if (sent > -32768 && HeliqReadBackIsWord(value, decoded(sent - 1))) ++taken;
        if (sent < 32767 && HeliqReadBackIsWord(value, decoded(sent + 1))) ++taken;
    }
    EXPECT_EQ(differing, 0) << "words read back as their own taken for others";
    EXPECT_EQ(taken, 0) << "words beside the one sent taken for it";
}

}  // namespace
