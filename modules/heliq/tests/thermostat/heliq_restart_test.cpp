// A Heliq thermostat connected again, against the scripted thermostat:
// whether it restarted, from its mode, its control during a run against the
// heating this station last switched it to, and its set temperature and
// tolerance read back as the words the method's write sent.
#include <gtest/gtest.h>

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

// While the thermostat holds a run's method the control is the run's state:
// off where this station last switched it on is a restart, off after the
// monitor's Turn Off is the operator's. Without a run's method it is the
// operator's in any case.
TEST_F(HeliqRestartTest, AControlOffThatThisStationDidNotAskForIsARestartInARun) {
    CHeliq_Thermostat* thermostat = m_Module.Thermostat();
    m_Module.Method()->m_Fields.TempTolerance = 1.0;
    const struct {
        const char* what;
        bool running;  // a run goes on (the thermostat holds its method)
        bool lastOn;  // the heating this station last sent
        BYTE status;
        long verdict;
    } cases[] = {
        {"heating off after the method's heating on", true, true, 0x80, CSubDevice::INSTRUMENT_RESTARTED},
        {"heating on as the method asks", true, true, 0xC0, CSubDevice::INSTRUMENT_KEPT_STATE},
        {"heating off after the monitor's Turn Off", true, false, 0x80, CSubDevice::INSTRUMENT_KEPT_STATE},
        {"heating off, no run's method held", false, true, 0x80, CSubDevice::INSTRUMENT_KEPT_STATE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(CHeliq_ThermostatProtocol(thermostat).SetHeating(c.lastOn));
        RestartProbe::SetRunning(thermostat, c.running);
        Shows(c.status, 40.0, 1.0);
        EXPECT_EQ(Check(), c.verdict);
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
