// The Heliq device, its protocol, the thermostat subdevice and the factory
// against the scripted thermostat: the read of a read-only configuration
// (with the OEM model rule and in demo mode), the digital output, the
// device's texts, the run's busy flag and the two hooks, closing with and
// without keeping the control on, and what the factory makes.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "HeliqClassIds.h"
#include "HeliqFactory.h"
#include "heliq_wire_peer.h"
#include "kvo/base/assert.h"

namespace {

using namespace heliq_wire;

// Runs the Heliq classes on a wire module whose peer answers from a table of replies keyed by
// command code. A test fills that table, calls the device, its protocol, the subdevice or the
// factory, then checks both the result and the commands the peer recorded. Codes() gives the order
// of the commands and Sent() the payloads of one command, so a test can also prove that nothing
// went out. Demo mode is switched per test through the module, and in it calls succeed without the
// peer. The device's own configurations are reached through RO() and RW(), and several tests use
// separate ones to show which object a call fills.
class HeliqDeviceTest : public ::testing::Test {
protected:
    HeliqDeviceTest() : m_Scope(m_Module.State()) {}
    // Scripts the four replies a connection reads. The serial number is fixed at 1234, so a test
    // that finds it knows the value came over the wire.
    void ScriptIdentity(const char* name, const char* model) {
        m_Module.Script().replies[HELIQ_CMD_IDENTIFICATION] = HeliqIdentPayload(name, model, "1234", 315);
        m_Module.Script().replies[HELIQ_CMD_READ_ASPEC] = sync_frame_ref::SpecPayload("dual zone");
        m_Module.Script().replies[HELIQ_CMD_READ_USPEC] = sync_frame_ref::SpecPayload("bench 4");
        // Two big-endian words in hundredths of a degree: 0x1F40 is 8000, which the read turns
        // into a maximum of 80.0.
        m_Module.Script().replies[HELIQ_CMD_TEMPERATURE_RANGE] = {0x00, 0x00, 0x1F, 0x40};
    }

    // Must stay declared before m_Scope: members are built in declaration order, and the scope is
    // built from this module's state. Destruction runs the other way, so the scope ends while the
    // module still exists.
    HeliqWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(HeliqDeviceTest, DeviceIsPolledEvery100MsWithTwoInputsAndOneOutput) {
    HeliqTestDevice* device = m_Module.Device();
    EXPECT_EQ(device->m_nCycle, CHeliqDevice::kCycleMs);
    EXPECT_TRUE(device->IsFirstPoll());
    BYTE inputs = 0, outputs = 0;
    EXPECT_TRUE(device->GetInputMask(&inputs));
    EXPECT_TRUE(device->GetOutputMask(&outputs));
    // One bit per line: 0x03 is inputs 0 and 1, and 0x01 below is output 0.
    EXPECT_EQ(inputs, 0x03);
    EXPECT_EQ(outputs, 0x01);
}

TEST_F(HeliqDeviceTest, ReadOnlyConfigurationReadTakesSevenTextsAndTheRange) {
    ScriptIdentity("HELIQ 300", "QX7");
    CHeliqROConfig fresh;
    // Connect fills the configuration it is given, not the device's own. The check on RO() further
    // down relies on this.
    EXPECT_TRUE(m_Module.Device()->GetHeliqProtocol()->Connect(&fresh));
    // The whole vector is compared, so an extra command or a changed order fails as well as a
    // missing one.
    EXPECT_EQ(m_Module.Codes(), (std::vector<unsigned short>{HELIQ_CMD_IDENTIFICATION, HELIQ_CMD_READ_ASPEC,
                                                             HELIQ_CMD_READ_USPEC, HELIQ_CMD_TEMPERATURE_RANGE}));
    EXPECT_EQ(fresh.GetDevName(), L"HELIQ 300");
    EXPECT_EQ(fresh.GetASpec(), L"dual zone");
    EXPECT_EQ(fresh.GetUSpec(), L"bench 4");
    EXPECT_DOUBLE_EQ(fresh.m_Range.MaxTemp, 80.0);
    EXPECT_TRUE(m_Module.RO()->GetSerialNumber().IsEmpty());  // another configuration was read

    // A refused range: the texts are in, the read failed.
    m_Module.Script().replies.erase(HELIQ_CMD_TEMPERATURE_RANGE);
    // A new object, so the serial number found after the failed read can only come from this
    // attempt.
    CHeliqROConfig partial;
    EXPECT_FALSE(m_Module.Device()->GetHeliqProtocol()->Connect(&partial));
    EXPECT_EQ(partial.GetSerialNumber(), L"1234");
    // Another instrument: nothing changes.
    ScriptIdentity("ULVO 2", "QX7");
    CHeliqROConfig untouched;
    EXPECT_FALSE(m_Module.Device()->GetHeliqProtocol()->Connect(&untouched));
    // The name a new configuration starts with. The identification was answered, but its name was
    // not accepted, so none of it was stored.
    EXPECT_EQ(untouched.GetDevName(), L"Tolmen");

    m_Module.SetDemo(true);
    // Set to something else first, so that the name found afterwards shows the demo load really
    // wrote it. The script still answers as ULVO 2, which the demo load does not pick up.
    m_Module.RO()->SetDevName(L"HELIQ 300");
    EXPECT_TRUE(m_Module.Device()->LoadROConfig(m_Module.RO()));  // the device's own
    m_Module.SetDemo(false);
    EXPECT_EQ(m_Module.RO()->GetDevName(), L"Tolmen");
    EXPECT_EQ(m_Module.RO()->GetSerialNumber(), L"DemoSN");
}

TEST_F(HeliqDeviceTest, OemEditionsGoByThePartnersName) {
    // The partner's name is given only when vendor and model both fit. The second row has the
    // vendor with another model, the third the model with another vendor, and both keep the name
    // the instrument sent.
    const struct {
        const wchar_t* vendor;
        const char* model;
        const wchar_t* name;
    } cases[] = {
        {L"LUMETRIX", "LX1", L"Lumetrix CO-1"},
        {L"Lumetrix", "QX7", L"HELIQ 300"},
        {L"Other", "LX1", L"HELIQ 300"},
    };
    for (const auto& c : cases) {
        m_Module.Device()->SetText(HELIQ_OEM_VENDOR_TEXT, c.vendor);
        ScriptIdentity("HELIQ 300", c.model);
        // Only the name is asked for. Identify accepts null for each of the other six results and
        // still succeeds.
        CString name;
        EXPECT_TRUE(m_Module.Device()->GetHeliqProtocol()->Identify(&name, nullptr, nullptr, nullptr, nullptr,
                                                                    nullptr, nullptr));
        EXPECT_EQ(name, c.name) << c.vendor;
    }
}

TEST_F(HeliqDeviceTest, LineNamesAreTheUserConfigurations) {
    HeliqTestDevice* device = m_Module.Device();
    CHeliqRWConfig* rw = m_Module.RW();
    rw->m_strDigitalInput[0] = L"Inject";
    rw->m_strDigitalInput[1] = L"Door";
    rw->m_strDigitalOutput[0] = L"Valve";
    CString name;
    ASSERT_TRUE(device->GetInputName(0, name));
    EXPECT_EQ(name, L"Inject");
    ASSERT_TRUE(device->GetInputName(1, name));
    EXPECT_EQ(name, L"Door");
    ASSERT_TRUE(device->GetOutputName(0, name));
    EXPECT_EQ(name, L"Valve");
    // The setters write straight into the device's user configuration, which the two checks on rw
    // confirm.
    EXPECT_TRUE(device->SetInputName(1, L"Leak"));
    EXPECT_TRUE(device->SetOutputName(0, L"Fan"));
    EXPECT_EQ(rw->m_strDigitalInput[1], L"Leak");
    EXPECT_EQ(rw->m_strDigitalOutput[0], L"Fan");
    // Lines the thermostat does not have.
    name = L"kept";
    // The indexes just outside the valid range 0 to 1. The single output has only index 0, so 1 is
    // refused there.
    for (long index : {-1L, 2L}) {
        EXPECT_FALSE(device->GetInputName(index, name)) << index;
        EXPECT_FALSE(device->SetInputName(index, L"x")) << index;
    }
    EXPECT_FALSE(device->GetOutputName(1, name));
    EXPECT_FALSE(device->SetOutputName(1, L"x"));
    // A refused getter leaves the caller's string as it was.
    EXPECT_EQ(name, L"kept");

    // Without a user configuration: reported, false.
    CHeliqDevice bare;
    // Collects the assertion reports so the test can count them. One is expected from the getter
    // and one from the setter.
    kvo::base::AssertCapture capture;
    EXPECT_FALSE(bare.GetInputName(0, name));
    EXPECT_FALSE(bare.SetOutputName(0, L"x"));
    ASSERT_EQ(capture.count(), 2u);
    for (const auto& report : capture.reports()) EXPECT_EQ(report.expression, L"pConfig");
}

TEST_F(HeliqDeviceTest, DigitalOutputGoesOutOrIntoTheDemoImage) {
    m_Module.Acknowledge({HELIQ_CMD_DIGITAL_OUTPUT});
    CHeliqProtocol* protocol = m_Module.Device()->GetHeliqProtocol();
    EXPECT_TRUE(protocol->SetDigitalOutput(true));
    // One frame of four bytes, with the switched-on state in the second.
    EXPECT_EQ(m_Module.Sent(HELIQ_CMD_DIGITAL_OUTPUT), (std::vector<Bytes>{{0, 1, 0, 0}}));
    // A value neither output state gives, so the 1 checked later must have been written by the
    // demo read. The read outside demo mode just below returns false.
    BYTE image = 7;
    EXPECT_FALSE(protocol->ReadDigitalOutputs(&image));
    m_Module.SetDemo(true);
    EXPECT_TRUE(protocol->SetDigitalOutput(true));
    EXPECT_TRUE(protocol->ReadDigitalOutputs(&image));
    // In demo mode even a null configuration is accepted.
    EXPECT_TRUE(protocol->WriteUserConfig(nullptr));
    m_Module.SetDemo(false);
    EXPECT_EQ(image, 1);
    EXPECT_EQ(m_Module.Device()->GetOutputImage(), 1);
    // Still the one frame from before demo mode: the second switch changed only the output image.
    EXPECT_EQ(m_Module.Sent(HELIQ_CMD_DIGITAL_OUTPUT).size(), 1u);
}

TEST_F(HeliqDeviceTest, DeviceTextsNameTheThermostat) {
    CHeliq_Thermostat* thermostat = m_Module.Thermostat();
    HeliqTestDevice* device = m_Module.Device();
    CString text;
    thermostat->SetName(L"Heliq");
    // With no serial number yet, text 2 is the bare name and text 118 leaves the serial part out.
    // Once the number is set, both include it.
    EXPECT_TRUE(device->GetDeviceText(thermostat, 2, text));
    EXPECT_EQ(text, L"Heliq");
    EXPECT_TRUE(device->GetDeviceText(thermostat, 118, text));
    EXPECT_EQ(text, L"Tolmen-QX7, Channel 1");
    m_Module.RO()->SetSerialNumber(L"1234");
    EXPECT_TRUE(device->GetDeviceText(thermostat, 2, text));
    EXPECT_EQ(text, L"Heliq (SN 1234)");
    EXPECT_TRUE(device->GetDeviceText(thermostat, 118, text));
    EXPECT_EQ(text, L"Tolmen-QX7, SN 1234, Channel 1");
    EXPECT_TRUE(device->GetDeviceText(thermostat, 14, text));
    EXPECT_EQ(text, L"1234");
    EXPECT_TRUE(device->GetModelName(text));
    EXPECT_EQ(text, L"Heliq");
    // A text set under 10000 takes precedence over the model name returned before.
    device->SetText(10000, L"Vendor oven");
    EXPECT_TRUE(device->GetModelName(text));
    EXPECT_EQ(text, L"Vendor oven");
    thermostat->GetType(text);
    EXPECT_FALSE(text.IsEmpty());
    EXPECT_FALSE(device->GetDeviceText(thermostat, 10021, text));
    EXPECT_FALSE(device->GetDeviceText(thermostat, 10037, text));
}

TEST_F(HeliqDeviceTest, RunSetsTheBusyFlagAndItsEndClearsIt) {
    CHeliq_Thermostat* thermostat = m_Module.Thermostat();
    CHeliq_ThermostatState* state = m_Module.HeliqState();
    // Starts from a valid temperature, so that the run's initialisation can be seen to invalidate
    // it.
    state->SetTemperature(313.15, true);
    EXPECT_TRUE(thermostat->Start(CONTROL_INIT_RUN));
    EXPECT_FALSE(state->IsTemperatureValid());
    // An invalid temperature reads as the largest double, so callers must ask IsTemperatureValid()
    // before using the number.
    EXPECT_EQ(state->GetTemperature(), std::numeric_limits<double>::max());
    // Each way of ending is tried after a fresh start, so a flag left set by one ending is caught
    // before the next run begins.
    for (long end : {CONTROL_RUN_END, CONTROL_RUN_STOP, CONTROL_RUN_ABORT, CONTROL_RUN_CANCEL}) {
        EXPECT_TRUE(thermostat->Start(CONTROL_RUN_START));
        EXPECT_TRUE(state->GetBusy());
        EXPECT_TRUE(state->IsBusy());
        EXPECT_TRUE(thermostat->Start(end));
        EXPECT_FALSE(state->GetBusy()) << end;
        EXPECT_FALSE(thermostat->IsAnalysisRunning()) << end;
    }
}

TEST_F(HeliqDeviceTest, HooksAskTheThermostatOnlyWhenTheirStateSaysSo) {
    CHeliq_Thermostat* thermostat = m_Module.Thermostat();
    CHeliq_ThermostatState* state = m_Module.HeliqState();
    ScriptIdentity("HELIQ 300", "QX7");
    state->SetReady(false);
    // While the state is not ready there is nothing to confirm, and the hook returns true.
    EXPECT_TRUE(thermostat->ConfirmReady(true));
    state->SetReady(true);
    // Ready and idle: the method is confirmed, which sends nothing and holds
    // only in demo mode.
    EXPECT_FALSE(thermostat->ConfirmReady(true));
    EXPECT_TRUE(thermostat->ConfirmReady(false));
    EXPECT_TRUE(thermostat->RefreshIdentificationInRun(true));
    // Covers every hook call so far: outside a run none of them sent a command.
    EXPECT_TRUE(m_Module.Codes().empty());
    thermostat->Start(CONTROL_RUN_START);
    EXPECT_TRUE(thermostat->ConfirmReady(true));
    EXPECT_TRUE(thermostat->RefreshIdentificationInRun(true));
    // Nothing was sent ahead of the identification request, and the serial number from its reply
    // ends up in the device's own configuration.
    EXPECT_EQ(m_Module.Codes().front(), HELIQ_CMD_IDENTIFICATION);
    EXPECT_EQ(m_Module.RO()->GetSerialNumber(), L"1234");
}

TEST_F(HeliqDeviceTest, ClosingSwitchesTheControlOffUnlessKeptRunning) {
    m_Module.Acknowledge({HELIQ_CMD_CONTROL});
    CHeliq_Thermostat* thermostat = m_Module.Thermostat();
    EXPECT_TRUE(thermostat->Start(CONTROL_INSTRUMENT_CLOSING));
    EXPECT_EQ(m_Module.Sent(HELIQ_CMD_CONTROL), (std::vector<Bytes>{{HELIQ_CONTROL_HEAT_OFF}}));
    // With this flag set, closing still succeeds but sends no control command, so the count stays
    // at the one frame from the first closing.
    m_Module.RW()->m_bKeepRunning = 1;
    EXPECT_TRUE(thermostat->Start(CONTROL_INSTRUMENT_CLOSING));
    EXPECT_EQ(m_Module.Sent(HELIQ_CMD_CONTROL).size(), 1u);
}

TEST_F(HeliqDeviceTest, TheStationsTemperatureUnitBecomesTheDevicesWhenTheConfigurationIsApplied) {
    HeliqTestDevice* device = m_Module.Device();
    // The order matters, because the device's unit carries over from pass to pass: 3 gives 3, then
    // 0 keeps 3, then 1 gives 1. With 0 first, the expected 3 would not have been set yet.
    for (long unit : {3L, 0L, 1L}) {
        SCOPED_TRACE(unit);
        // A copy, so the module's own user configuration keeps its unit.
        CHeliqRWConfig rw(*m_Module.RW());
        rw.m_Heliq_ThermostatConfig[0].m_Units.m_nUnits[CUserUnits::TEMPERATURE] = unit;
        ASSERT_TRUE(device->ApplyConfig(HELIQ_CLSID_THERMOSTAT, nullptr, &rw, false));
        // Unset (0) keeps what the device had.
        EXPECT_EQ(m_Module.RO()->m_nTUnit, unit == 0 ? 3 : unit);
    }
}

TEST_F(HeliqDeviceTest, SubdeviceFindsItsRecordsByChannel) {
    CHeliq_Thermostat* thermostat = m_Module.Thermostat();
    // Addresses are compared, not contents: the subdevice must hand out the records inside the
    // device's configurations, so that changes made through them reach the device.
    EXPECT_EQ(thermostat->GetSubDeviceRWConfig(), &m_Module.RW()->m_Heliq_ThermostatConfig[0]);
    EXPECT_EQ(thermostat->GetSubDeviceROConfig(), &m_Module.RO()->m_Heliq_ThermostatConfig[0]);
    EXPECT_EQ(*thermostat->GetCLSID(), HELIQ_CLSID_THERMOSTAT);
}

TEST_F(HeliqDeviceTest, FactoryMakesTheThermostatsPartsOnly) {
    CHeliqFactory factory;
    const GUID other = {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 4}};
    // The caller owns what the factory creates, hence the smart pointers around each result.
    std::unique_ptr<IState> state(factory.CreateState(HELIQ_CLSID_THERMOSTAT));
    EXPECT_NE(dynamic_cast<CHeliq_ThermostatState*>(state.get()), nullptr);
    // A class id other than the thermostat's gives null, for the state here and for the subdevice
    // below.
    EXPECT_EQ(factory.CreateState(other), nullptr);
    std::unique_ptr<IPipeProtocol> frames(factory.CreatePipeProtocol(m_Module.Device(), 0));
    EXPECT_NE(dynamic_cast<CHeliqPipeProtocol*>(frames.get()), nullptr);
    std::unique_ptr<ISubDeviceProtocol> protocol(factory.CreateSubDeviceProtocol(m_Module.Thermostat()));
    EXPECT_NE(dynamic_cast<CHeliq_ThermostatProtocol*>(protocol.get()), nullptr);
    EXPECT_EQ(factory.CreateSubDevice(m_Module.Device(), other), nullptr);
    std::unique_ptr<CROConfig> ro(factory.CreateROConfig(nullptr));
    EXPECT_NE(dynamic_cast<CHeliqROConfig*>(ro.get()), nullptr);
    {
        // Unlike an unknown class id, these two calls also raise an assertion. The data buffer's
        // is the constant 0, so it does not depend on the argument, while the protocol's names the
        // null subdevice.
        kvo::base::AssertCapture capture;
        EXPECT_EQ(factory.CreateDataBuffer(HELIQ_CLSID_THERMOSTAT), nullptr);
        EXPECT_EQ(factory.CreateSubDeviceProtocol(nullptr), nullptr);
        ASSERT_EQ(capture.count(), 2u);
        EXPECT_EQ(capture.reports()[0].expression, L"0");
        EXPECT_EQ(capture.reports()[1].expression, L"pSD");
    }
}

}  // namespace
