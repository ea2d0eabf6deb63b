// Demo mode: the few wrappers that simulate the instrument answer from the
// device record and the demo identity, and nothing reaches the instrument.
#include <gtest/gtest.h>

#include <string>

#include "QorTexts.h"
#include "qor_link_module.h"

namespace {

using qor_test::LinkModule;
using qor_test::ModelLinkProtocol;
using qor_test::QorTestDevice;

// The two texts no demo answer fills, the lamp states and the outputs are each checked against a
// value set beforehand, so an answer cannot be mistaken for a leftover.
TEST(QorDemo, SimulatedWrappersAndNothingSent) {
    LinkModule module;
    AFX_MANAGE_STATE(module.State());
    SetDemoMode(1);
    QorTestDevice device;
    ModelLinkProtocol protocol(&device);

    // Both texts start as "kept" so that the checks below can tell an output left alone from one
    // that was emptied.
    CString type, model, serial, firmware, oem, aSpec(L"kept"), vfd(L"kept");
    ASSERT_TRUE(protocol.ReadIdentification(&type, &model, &serial, &firmware, &oem, &aSpec, &vfd));
    EXPECT_EQ(std::wstring(type.GetString()), L"Qor18DAD800");
    EXPECT_EQ(std::wstring(model.GetString()), L"SQX7");
    EXPECT_EQ(std::wstring(serial.GetString()), L"DemoSN");
    EXPECT_EQ(std::wstring(firmware.GetString()), L"1.00");
    EXPECT_EQ(std::wstring(oem.GetString()), L"Qor18DAD800");
    EXPECT_EQ(std::wstring(aSpec.GetString()), L"kept");
    EXPECT_EQ(std::wstring(vfd.GetString()), L"kept");

    struct Lamp {
        bool on, pda;
        int state;
    } lamps[] = {{true, false, QOR_STATE_MEASURING}, {true, true, QOR_STATE_CONT_SCAN}, {false, true, QOR_STATE_IDLE}};
    // The PDA flag matters only while the lamp is on: on without PDA gives measuring, on with PDA
    // gives continuous scan, and off gives idle even though PDA is enabled in the third row.
    for (const auto& c : lamps) {
        device.m_Record.m_bPdaEnabled = c.pda;
        ASSERT_TRUE(protocol.SetLamp(c.on));
        EXPECT_EQ(device.m_Record.m_nState.load(), c.state) << c.on << c.pda;
    }
    ASSERT_TRUE(protocol.WriteDigitalOutputs(2));
    // Starting at 0, the outputs can become 2 only through the write above.
    BYTE outputs = 0, inputs = 0x5A;
    ASSERT_TRUE(protocol.ReadDigitalOutputs(&outputs));
    EXPECT_EQ(outputs, 2);
    device.m_Record.m_bUseDigitalInputs = true;
    ASSERT_TRUE(protocol.ReadDigitalInputs(&inputs));
    EXPECT_EQ(inputs, 0x5A) << "left as the caller set it";
    EXPECT_TRUE(protocol.ReadUserConfig(nullptr));
    EXPECT_TRUE(protocol.WriteUserConfig(nullptr));
    EXPECT_TRUE(protocol.m_Sent.empty()) << "no command reached the instrument";
    // Demo mode is switched without naming a device or protocol, so it is put back for whatever
    // runs next in this process.
    SetDemoMode(0);
}

}  // namespace
