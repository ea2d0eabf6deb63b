// The device: its start values, the collector it builds with the user
// configuration's input settings, a user configuration without a collector
// record, the input names, the edges it dispatches with and without a run,
// and its texts for the station.
#include <gtest/gtest.h>

#include "NerioROConfig.h"
#include "kvo/base/assert.h"
#include "nerio_fixture.h"

namespace {

using nerio_test::NerioModuleTest;
using nerio_test::TestDevice;

using NerioDeviceTest = NerioModuleTest;

// These are the values before any report has arrived. Each input is one bit, so 7 means that all
// three are high, and the voltage of 2500.0 lies above the upper threshold of 800.0, in line with
// input 3 being high.
TEST_F(NerioDeviceTest, StartsWithAllInputsHighAndPollsEvery100Ms) {
    EXPECT_EQ(m_pDevice->m_nCycle, 100);
    EXPECT_EQ(m_pDevice->GetLastCounter(), 0);
    EXPECT_DOUBLE_EQ(m_pDevice->GetTimeBase(), 0.0);
    EXPECT_EQ(m_pDevice->GetRawSignals(), 7);
    EXPECT_EQ(m_pDevice->GetFilteredSignals(), 7);
    EXPECT_DOUBLE_EQ(m_pDevice->GetInput3Voltage(), 2500.0);
    EXPECT_FALSE(m_pDevice->IsReportSeen());
    EXPECT_EQ(m_pDevice->IsIndivisible(), 0);
    BYTE mask = 0;
    ASSERT_TRUE(m_pDevice->GetInputMask(&mask));
    // The mask has a bit for each of the three inputs. The output mask is 0, so asking for the
    // name of output 0 is refused.
    EXPECT_EQ(mask, 7);
    ASSERT_TRUE(m_pDevice->GetOutputMask(&mask));
    EXPECT_EQ(mask, 0);
    CString name;
    EXPECT_FALSE(m_pDevice->GetOutputName(0, name));
}

TEST_F(NerioDeviceTest, BuildsOneCollectorNamedByItsRecordWithTheInputSettings) {
    ASSERT_NE(m_pCollector, nullptr);
    EXPECT_EQ(m_pDevice->GetSubDeviceCount(), 1);
    EXPECT_EQ(m_pCollector->GetChannelNo(), 0);
    EXPECT_EQ(m_pCollector->GetName(), L"FC");
    // The collector refers to the record inside the device's own configuration, not to a copy. The
    // vector must therefore not be resized while the collector is in use.
    EXPECT_EQ(m_pCollector->GetSubDeviceRWConfig(), &RW()->m_Nerio_FRCConfig[0]);
    EXPECT_NE(dynamic_cast<CNerio_FRCPoolMethod*>(m_pCollector->GetMethod()), nullptr);

    // The device took its input settings when it built the collector, so changes made now are not
    // seen by it. Input 1 gets a filter time of 0.0 to show below that each input has its own.
    RW()->m_dInput3UpThreshold = 900.0;
    RW()->m_dInput3DownThreshold = 500.0;
    RW()->m_dInputFilter[1] = 0.0;
    EXPECT_DOUBLE_EQ(m_pDevice->GetInput3UpThreshold(), 800.0);  // until the next configuration step
    m_pDevice->CreateSubDevices();  // a second build is refused ...
    EXPECT_EQ(m_pDevice->GetSubDeviceCount(), 1);
    // The unique_ptr owns the new device. The static_cast is not checked at run time and relies on
    // the fixture's factory building a TestDevice.
    std::unique_ptr<TestDevice> fresh(static_cast<TestDevice*>(m_Factory.CreateDevice(2)));
    *fresh->GetRWConfig() = *RW();
    fresh->CreateSubDevices();  // ... a new device takes the settings
    EXPECT_DOUBLE_EQ(fresh->GetInput3UpThreshold(), 900.0);
    EXPECT_DOUBLE_EQ(fresh->GetInput3DownThreshold(), 500.0);
    // Input 0 was not changed and still has the default of 40.0.
    EXPECT_DOUBLE_EQ(fresh->GetFilterTime(0), 40.0);
    EXPECT_DOUBLE_EQ(fresh->GetFilterTime(1), 0.0);
}

TEST_F(NerioDeviceTest, AUserConfigurationWithoutACollectorRecordBuildsNothing) {
    std::unique_ptr<TestDevice> device(static_cast<TestDevice*>(m_Factory.CreateDevice(3)));
    // The record has to go before CreateSubDevices, which is the step that reads the vector.
    dynamic_cast<CNerioRWConfig*>(device->GetRWConfig())->m_Nerio_FRCConfig.clear();
    kvo::base::AssertCapture capture;
    device->CreateSubDevices();
    EXPECT_EQ(device->GetSubDeviceCount(), 0);
    EXPECT_EQ(device->GetCollector(), nullptr);
    const auto reports = capture.reports();
    ASSERT_EQ(reports.size(), 2u);  // the sizes differ, and no record
    EXPECT_EQ(reports[1].expression, L"count<=pRWconfig->m_Nerio_FRCConfig.size()");
}

TEST_F(NerioDeviceTest, InputNamesAreTheUserConfigurations) {
    CString name;
    ASSERT_TRUE(m_pDevice->GetInputName(1, name));
    EXPECT_EQ(name, L"Recycle Input");
    // The new name is written straight into the user configuration. Valid inputs are 0 to 2, so 3
    // and -1 are both refused.
    ASSERT_TRUE(m_pDevice->SetInputName(2, L"Peak"));
    EXPECT_EQ(RW()->m_strDigitalInput[2], L"Peak");
    EXPECT_FALSE(m_pDevice->GetInputName(3, name));
    EXPECT_FALSE(m_pDevice->SetInputName(-1, L"x"));
}

// The first argument of DispatchInputEdges marks the inputs that changed, the second holds the
// filtered levels of all inputs. A cleared bit means off, and off is what starts an interval.
TEST_F(NerioDeviceTest, EdgesReachTheStationAlwaysAndTheCollectorOnlyDuringARun) {
    m_pDevice->BindDigIO(NERIO_CLSID_FRC);
    // Input 2 off and input 3 off without a run: notifications only.
    m_pDevice->DispatchInputEdges(0x6, 0x1);
    auto inputs = m_Sink.Inputs();
    ASSERT_EQ(inputs.size(), 2u);
    // The second number is the input counted from 0 and the third its new level. 0x6 marks inputs
    // 1 and 2 as changed, and 0x1 leaves both of them low.
    EXPECT_EQ(inputs[0], (std::vector<long>{1, 1, 0}));
    EXPECT_EQ(inputs[1], (std::vector<long>{1, 2, 0}));
    EXPECT_FALSE(m_pCollector->IsRecycling());
    EXPECT_FALSE(m_pCollector->IsFractionOpen());

    // The second step reads 0x2 and 0x7: bit 1 changed and is now set, so the recycle interval
    // ends. In the last step only bit 0 changes, and no interval opens.
    struct Step {
        double minutes;
        long changed, filtered;
        bool recycling, fraction;
    } steps[] = {
        {0.5, 0x2, 0x5, true, false},   // input 2 off: recycling
        {0.7, 0x2, 0x7, false, false},  // input 2 on: the interval ends
        {1.0, 0x4, 0x3, false, true},   // input 3 off: a fraction
        {1.5, 0x4, 0x7, false, false},  // input 3 on: it ends
        {2.0, 0x1, 0x6, false, false},  // input 1 reaches only the station
    };
    StartRun();
    for (const auto& s : steps) {
        At(s.minutes);
        m_pDevice->DispatchInputEdges(s.changed, s.filtered);
        EXPECT_EQ(m_pCollector->IsRecycling(), s.recycling) << s.minutes;
        EXPECT_EQ(m_pCollector->IsFractionOpen(), s.fraction) << s.minutes;
    }
    // One recycle interval and one fraction give two rows; the edge of input 1 adds none. The
    // station has two notices from before the run and one for each of the five steps, seven
    // together.
    ASSERT_EQ(m_pCollector->GetEventRowCount(), 2);
    EXPECT_EQ(m_Sink.Inputs().size(), 7u);
}

TEST_F(NerioDeviceTest, Texts) {
    CString text;
    ASSERT_TRUE(m_pDevice->GetDeviceText(m_pCollector, 117, text));
    EXPECT_EQ(text, L"{82269700-1E5E-4107-A0CB-691A826FBCD6}");
    // For this text the string is input as well as output: the identifier is appended to what is
    // already there, with a bar between them. An empty string gets no bar.
    text = L"{X}";
    ASSERT_TRUE(m_pDevice->GetDeviceText(m_pCollector, 117, text));
    EXPECT_EQ(text, L"{X}|{82269700-1E5E-4107-A0CB-691A826FBCD6}");

    ASSERT_TRUE(m_pDevice->GetDeviceText(m_pCollector, 23, text));
    EXPECT_EQ(text, L"0.0.0.0");
    ASSERT_TRUE(m_pDevice->GetDeviceText(m_pCollector, 118, text));
    // The channel is shown counting from 1, while GetChannelNo counts from 0. The serial number
    // part is left out as long as the number is empty.
    EXPECT_EQ(text, L", Channel 1");
    dynamic_cast<CNerioROConfig*>(m_pDevice->GetROConfig())->m_strSerialNumber = L"123";
    ASSERT_TRUE(m_pDevice->GetDeviceText(m_pCollector, 118, text));
    EXPECT_EQ(text, L", SN 123, Channel 1");
    ASSERT_TRUE(m_pDevice->GetDeviceText(m_pCollector, 14, text));
    EXPECT_EQ(text, L"123");
    ASSERT_TRUE(m_pDevice->GetDeviceText(m_pCollector, 10, text));
    // The name comes from the collector's record until the station sets text 9, which then takes
    // its place.
    EXPECT_EQ(text, L"FC");
    m_pDevice->SetText(9, L"Box A");
    ASSERT_TRUE(m_pDevice->GetDeviceText(m_pCollector, 10, text));
    EXPECT_EQ(text, L"Box A");
    // A text number the device does not know is answered with false.
    EXPECT_FALSE(m_pDevice->GetDeviceText(m_pCollector, 10021, text));
}

TEST_F(NerioDeviceTest, IdentificationFillsTheReadOnlyConfiguration) {
    auto* ro = dynamic_cast<CNerioROConfig*>(m_pDevice->GetROConfig());
    // Both values differ from the defaults of 1 and 2, so finding them later in the read-only
    // configuration shows that they came from the user configuration. Serial number and firmware
    // come from the box.
    RW()->m_nLCModel = 0;
    RW()->m_nFCType = 1;
    // Without a box the call fails, the flag stays off and the serial number stays empty.
    EXPECT_FALSE(m_pDevice->LoadROConfig(ro));  // no box
    EXPECT_FALSE(m_pDevice->IsROConfigRead());
    EXPECT_TRUE(ro->GetSerialNumber().IsEmpty());
    m_pDevice->SetBox(true, L"B42", L"1.02");
    EXPECT_TRUE(m_pDevice->LoadROConfig(ro));
    EXPECT_TRUE(m_pDevice->IsROConfigRead());
    EXPECT_EQ(ro->GetSerialNumber(), L"B42");
    EXPECT_EQ(ro->GetLCModel(), 0);
    EXPECT_EQ(ro->GetFCType(), 1);
    CNerioROConfig other;
    EXPECT_TRUE(m_pDevice->LoadROConfig(&other));  // another configuration leaves the flag
    EXPECT_TRUE(m_pDevice->IsROConfigRead());
}

}  // namespace
