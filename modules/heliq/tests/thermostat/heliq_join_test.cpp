// The Heliq core joined with its method: the factory's method is what the
// poll and the transfers read and fill through IHeliqMethodFields, the
// read-only configuration answers the method's limits, and the thermostat's
// method check runs the method's own check after the runtime's.
#include <gtest/gtest.h>

#include <memory>

#include "HeliqClassIds.h"
#include "HeliqFactory.h"
#include "Heliq_Thermostat/Heliq_ThermostatMethod.h"
#include "KeyNode.h"
#include "heliq_wire_peer.h"
#include "kvo/base/assert.h"

namespace {

using namespace heliq_wire;

// Puts the method made by the real factory into the scripted thermostat and checks that the parts
// agree on its fields. The fixture swaps the method in before each test, and the tests then change
// it through m_pMethod while the protocol reaches it through the thermostat. Polling and checking
// only read it, whereas a transfer from the instrument overwrites it. The tests without the
// fixture cover what needs no connection: storing and loading a method, and the limits taken from
// a read-only configuration.
class HeliqJoinTest : public ::testing::Test {
protected:
    HeliqJoinTest() : m_Scope(m_Module.State()) {
        // The thermostat takes the method the module's factory makes, as
        // the runtime's subdevice does when the device builds it.
        CHeliq_Thermostat* thermostat = m_Module.Thermostat();
        // The pointer is overwritten below, so the method it held is freed first.
        delete thermostat->m_pMethod;
        // Null if the factory makes nothing or another type, and then the thermostat has no method
        // either. The first test asserts on this.
        m_pMethod = dynamic_cast<CHeliq_ThermostatMethod*>(
            CHeliqFactory().CreatePoolMethod(HELIQ_CLSID_THERMOSTAT, nullptr));
        thermostat->m_pMethod = m_pMethod;
    }
    // Returns the check's verdict, 1 for accepted and 0 for refused. Only the messages go back to
    // the caller; the errors string is dropped.
    long Check(CMethod* method, CString& messages) {
        CString errors;
        return m_Module.Thermostat()->CheckMethod(0, method, MethodCheckData{}, errors, messages);
    }

    HeliqWireModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
    CHeliq_ThermostatMethod* m_pMethod = nullptr;
};

TEST_F(HeliqJoinTest, PollJudgesReadinessByTheFactorysMethod) {
    ASSERT_NE(m_pMethod, nullptr);
    m_pMethod->m_dTemperature = 40.0;
    m_pMethod->m_dTempTolerance = 0.5;
    // A method the poll could not use would be reported as an assertion, so the count of zero at
    // the end is part of the proof.
    kvo::base::AssertCapture capture;
    // With 40.0 and a tolerance of 0.5 the band runs from 39.5 to 40.5, and the upper edge counts
    // as ready.
    const struct {
        double celsius;
        bool ready;
    } steps[] = {{39.4, false}, {39.6, true}, {40.5, true}, {40.6, false}};
    for (const auto& s : steps) {
        // The status byte stays at 0xC0, started up and with the control on, so that only the
        // temperature decides.
        m_Module.Script().replies[HELIQ_CMD_STATUS] = HeliqStatusPayload({}, {}, 0xC0, s.celsius);
        EXPECT_EQ(CHeliq_ThermostatProtocol(m_Module.Thermostat()).PollStatus(true),
                  CHeliq_ThermostatProtocol::POLL_DONE)
            << s.celsius;
        EXPECT_EQ(m_Module.HeliqState()->IsReady(), s.ready) << s.celsius;
    }
    EXPECT_EQ(capture.count(), 0u);
}

TEST_F(HeliqJoinTest, TransfersWriteAndFillTheMethodsFields) {
    // The I/O configuration belongs to the method from firmware 2.21 on. With an older number the
    // I/O frame expected below would not be sent.
    m_Module.HeliqState()->SetFirmwareNumber(L"2.21");
    m_pMethod->m_dTemperature = 45.0;
    m_pMethod->m_nHeat = HELIQ_HEAT_OFF;
    m_pMethod->m_nBrightness = 6;
    m_pMethod->m_nDBDOutCfg = 4;
    m_Module.Acknowledge({HELIQ_CMD_WRITE_SET_TEMPERATURE, HELIQ_CMD_WRITE_TOLERANCE, HELIQ_CMD_WRITE_PANEL,
                          HELIQ_CMD_WRITE_IO_CONFIG, HELIQ_CMD_CONTROL});
    CHeliq_ThermostatProtocol protocol(m_Module.Thermostat());
    ASSERT_TRUE(protocol.WriteMethodToInstrument(true, m_pMethod));
    // 45.00 degrees go out as 4500 hundredths, which is 0x1194.
    EXPECT_EQ(m_Module.Sent(HELIQ_CMD_WRITE_SET_TEMPERATURE), (std::vector<Bytes>{{0x11, 0x94}}));
    EXPECT_EQ(m_Module.Sent(HELIQ_CMD_CONTROL), (std::vector<Bytes>{{2}}));
    ASSERT_EQ(m_Module.Sent(HELIQ_CMD_WRITE_PANEL).size(), 1u);
    EXPECT_EQ(m_Module.Sent(HELIQ_CMD_WRITE_PANEL)[0][0], 7);  // brightness step + 1
    // The output setting is the last of the four bytes.
    EXPECT_EQ(m_Module.Sent(HELIQ_CMD_WRITE_IO_CONFIG), (std::vector<Bytes>{{0, 0, 0, 4}}));

    // 0x0EAB is 3755, read as 37.55 degrees. The tolerance word 0x0096 is 150, read as 1.5.
    m_Module.Script().replies[HELIQ_CMD_READ_SET_TEMPERATURE] = {0x0E, 0xAB};
    m_Module.Script().replies[HELIQ_CMD_READ_TOLERANCE] = {0x00, 0x96};
    // Brightness travels one higher than it is stored, so 8 comes back as 7. The next two bytes
    // are the beeper mask and the key lock.
    m_Module.Script().replies[HELIQ_CMD_READ_PANEL] = {8, 0x05, 2, 0, 1};
    m_Module.Script().replies[HELIQ_CMD_READ_IO_CONFIG] = {1, 2, 1, 3};
    // Set just before the read, so that a transfer touching this field would show.
    m_pMethod->m_nDispTempUnit = 1;
    ASSERT_TRUE(protocol.ReadMethodFromInstrument(true, m_pMethod));
    EXPECT_DOUBLE_EQ(m_pMethod->m_dTemperature, 37.55);
    EXPECT_DOUBLE_EQ(m_pMethod->m_dTempTolerance, 1.5);
    EXPECT_EQ(m_pMethod->m_nBrightness, 7);
    EXPECT_EQ(m_pMethod->m_nBeepMask, 5);
    EXPECT_EQ(m_pMethod->m_nKeyLock, 2);
    EXPECT_EQ(m_pMethod->m_nDBDIn1Cfg, 2);
    EXPECT_EQ(m_pMethod->m_nDBDOutCfg, 3);
    EXPECT_EQ(m_pMethod->m_nHeat, HELIQ_HEAT_OFF);   // never read
    EXPECT_EQ(m_pMethod->m_nDispTempUnit, 1);       // never travels
}

TEST(HeliqJoinFactory, MethodOnlyForTheThermostatAndOnlyWhenItLoads) {
    CHeliqFactory factory;
    const GUID other = {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 4}};
    EXPECT_EQ(factory.CreatePoolMethod(other, nullptr), nullptr);

    CHeliq_ThermostatMethod stored;
    // A value of its own, so that finding it again proves the loaded method came from the node.
    stored.m_dTemperature = 55.5;
    CKeyNode node;
    ASSERT_TRUE(stored.Save(&node));
    std::unique_ptr<CBasePoolMethod> loaded(factory.CreatePoolMethod(HELIQ_CLSID_THERMOSTAT, &node));
    auto* heliq = dynamic_cast<CHeliq_ThermostatMethod*>(loaded.get());
    ASSERT_NE(heliq, nullptr);
    EXPECT_DOUBLE_EQ(heliq->m_dTemperature, 55.5);

    // A node without the method's values makes the load fail, and the factory returns null. A null
    // node is different: the fixture gets its method that way.
    CKeyNode empty;
    EXPECT_EQ(factory.CreatePoolMethod(HELIQ_CLSID_THERMOSTAT, &empty), nullptr);
}

TEST(HeliqJoinLimits, ReadOnlyConfigurationAnswersRangeAndFirmwareNumber) {
    CHeliqROConfig ro;
    ro.m_Range = {-5.0, 95.0};
    ro.SetFW(L"2.21");
    HeliqMethodLimits limits;
    ASSERT_TRUE(GetHeliqMethodLimits(&ro, limits));
    EXPECT_DOUBLE_EQ(limits.minTemp, -5.0);
    EXPECT_DOUBLE_EQ(limits.maxTemp, 95.0);
    // The version text becomes a whole number, 2.21 giving 221. That is the first number with I/O
    // settings; 220 has none.
    EXPECT_EQ(limits.firmware, 221);
    EXPECT_TRUE(HeliqHasIOSettings(limits.firmware));
    ro.SetFW(L"2.20");
    EXPECT_FALSE(HeliqHasIOSettings(ro.GetMethodLimits().firmware));
}

TEST_F(HeliqJoinTest, ThermostatCheckRunsTheMethodsCheckAgainstTheRange) {
    m_Module.RO()->m_Range = {0.0, 80.0};
    CString messages;
    // Exactly the upper limit, which is still allowed and gives no message.
    m_pMethod->m_dTemperature = 80.0;
    EXPECT_EQ(Check(m_pMethod, messages), 1);
    EXPECT_TRUE(messages.IsEmpty());

    m_pMethod->m_dTemperature = 85.0;
    // Two values are wrong at once. Both must appear in the messages, so the check may not stop at
    // the first.
    m_pMethod->m_dTempTolerance = 2.5;
    EXPECT_EQ(Check(m_pMethod, messages), 0);
    const CString text(messages);
    EXPECT_NE(text.Find(L"Temperature is 85"), -1) << text.GetString();
    EXPECT_NE(text.Find(L"between 0 and 80"), -1) << text.GetString();
    EXPECT_NE(text.Find(L"tolerance is 2.5"), -1) << text.GetString();

    kvo::base::AssertCapture capture;
    // A method of another class. The check reports an assertion and refuses it instead of reading
    // fields it does not have.
    HeliqTestMethod notHeliqs;
    messages.Empty();
    EXPECT_EQ(Check(&notHeliqs, messages), 0);
    ASSERT_EQ(capture.count(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"p");
}

}  // namespace
