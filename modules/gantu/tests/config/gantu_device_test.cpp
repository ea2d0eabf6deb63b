// The Gantu device and factory with their channels over a scripted pump:
// channels made and named from the user records, the title text, the
// factory's slots, the identification refresh into the read-only
// configuration and the channel's state, and the keep-running setting that
// chooses the run code.
#include <gtest/gtest.h>

#include <string>

#include "GantuClassIds.h"
#include "GantuPipeProtocol.h"
#include "Gantu_LC/Gantu_LCProtocol.h"
#include "Gantu_LC/Gantu_LCRWConfig.h"
#include "KeyNode.h"
#include "Gantu_LC/Gantu_LCSpecificMethod.h"
#include "Gantu_LC/Gantu_LCState.h"
#include "Pipe.h"
#include "TCPPipe2.h"
#include "gantu_device_module.h"
#include "kvo/base/assert.h"

namespace {

using namespace gantu_device_test;
using Codes = std::vector<unsigned short>;

class GantuDeviceTest : public ::testing::Test {
protected:
    GantuDeviceTest() : m_Scope(m_Module.State()) {}

    CGantu_LCProtocol Pump(int channel = 0) { return CGantu_LCProtocol(m_Module.Channel(channel)); }
    CGantu_LCState* PumpState(int channel = 0) {
        return dynamic_cast<CGantu_LCState*>(m_Module.Channel(channel)->GetState());
    }
    // A pump that answers identification, user specification, solvent
    // volumes and limits.
    void ScriptIdentifiedPump() {
        auto& peer = m_Module.Peer();
        peer.replies[0x000] = GantuDeviceIdent("GANTU P-2", "PX01", "SN77", 564);
        peer.replies[0x004] = sync_frame_ref::SpecPayload("quaternary HP");
        peer.replies[0x006] = sync_frame_ref::SpecPayload("bench 2");
        peer.replies[0x1A2] = {0, 0, 0x03, 0xE8, 0, 0, 0x07, 0xD0, 0, 0, 0, 0, 0, 0, 0, 1};
        peer.replies[0x124] = {0x00, 0x00, 0x27, 0x10, 0,    0,    0x01, 0xF4, 0,    0,    0x27, 0x10,
                               0x0F, 0xA0, 0x00, 0x32, 0x03, 0xE8, 0x00, 0x64, 0x0D, 0xAC, 0,    0};
        peer.replies[0x172] = {6, 1, 2, 3, 4, 0, 0, 0};
    }

    GantuDeviceModule m_Module;
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(GantuDeviceTest, ChannelsFollowTheUserRecordsAndTakeTheirNames) {
    m_Module.RW()->m_strPumpName = L"Binary";
    {
        // A pump keeps no data buffer, and is not asked for one.
        kvo::base::AssertCapture reports;
        m_Module.Build(3);
        EXPECT_EQ(reports.count(), 0u);
    }
    CGantuDevice* device = m_Module.Device();
    ASSERT_EQ(device->GetSubDeviceCount(), 3);
    for (int i = 0; i < 3; ++i) {
        CSubDevice* channel = device->GetSubDeviceAt(i);
        ASSERT_NE(channel, nullptr);
        EXPECT_TRUE(IsEqualGUID(*channel->GetCLSID(), GANTU_CLSID_LC));
        EXPECT_EQ(channel->GetChannelNo(), i);
        EXPECT_EQ(std::wstring(channel->GetName().GetString()),
                  std::wstring(L"Binary - ") + static_cast<wchar_t>(L'A' + i));
        EXPECT_NE(dynamic_cast<CGantu_LCState*>(channel->GetState()), nullptr);
    }
    // Every channel has its read-only record.
    EXPECT_EQ(m_Module.RO()->m_Gantu_LCConfig.size(), 3u);
    EXPECT_TRUE(device->IsIndivisible());
    BYTE inputs = 0, outputs = 0;
    ASSERT_TRUE(device->GetInputMask(&inputs));
    ASSERT_TRUE(device->GetOutputMask(&outputs));
    EXPECT_EQ(inputs, 0x07);
    EXPECT_EQ(outputs, 0x01);
}

// The station names its units "UserFlowUnits" and "UserPressureUnits"; where
// it gives them they are the channel's, over the runtime's own unit keys.
TEST(GantuDeviceUnits, TheStationsUnitKeysAreTheChannelsUnits) {
    struct Case {
        const char* where;  // the node the station's keys are in
        long flow, pressure;
    } const cases[] = {{"none", 1, 2}, {"Units", 3, 7}, {"record", 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        CGantu_LCRWConfig saved;
        saved.SetDefault(0);
        saved.m_Units.m_nUnits[CUserUnits::FLOW] = 1;
        saved.m_Units.m_nUnits[CUserUnits::PRESSURE] = 2;
        CKeyNode node(L"Gantu_LCRWConfig 0");
        ASSERT_TRUE(saved.Save(&node));
        CKeyNode* units = node.FindChild(L"Units");
        ASSERT_NE(units, nullptr);
        CKeyNode* target = std::string(c.where) == "Units" ? units : std::string(c.where) == "record" ? &node : nullptr;
        if (target) {
            target->SetValue(L"UserFlowUnits", c.flow);
            target->SetValue(L"UserPressureUnits", c.pressure);
        }
        CGantu_LCRWConfig loaded;
        ASSERT_TRUE(loaded.Load(&node));
        EXPECT_EQ(loaded.m_Units.GetFlowUnit(), c.flow);
        EXPECT_EQ(loaded.m_Units.GetPressureUnit(), c.pressure);
    }
}

TEST(GantuDeviceUnits, TheStationsUnitsOfTheFirstChannelBecomeTheDevicesAndNewMethodsPressureUnit) {
    struct Case {
        long flow, pressure;      // the station's codes in the first user record
        long roFlow, roPressure;  // the device's afterwards
        long methodUnit;          // DBPressUnit of a new pump method
    } const cases[] = {
        {0, 0, 2, 2, 0},  // nothing set: the device keeps its units, methods MPa
        {3, 1, 3, 1, 1},  // bar
        {1, 7, 1, 7, 1},  // kgf/cm2 shows as bar on the pump
        {2, 3, 2, 3, 2},  // psi
        {2, 2, 2, 2, 0},  // MPa
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressure);
        GantuDeviceModule module;
        AFX_MAINTAIN_STATE2 scope(module.State());
        module.RW()->m_nLCCount = 2;
        module.RW()->NameChannels();
        module.RW()->m_Gantu_LCConfig.front().m_Units.m_nUnits[CUserUnits::FLOW] = c.flow;
        module.RW()->m_Gantu_LCConfig.front().m_Units.m_nUnits[CUserUnits::PRESSURE] = c.pressure;
        module.Build(2);
        EXPECT_EQ(module.RO()->m_nFlowUnit, c.roFlow);
        EXPECT_EQ(module.RO()->m_nPressUnit, c.roPressure);
        EXPECT_EQ(CGantu_LCSpecificMethod().m_nPressUnit, c.methodUnit);
    }
    CGantu_LCSpecificMethod::SetStationPressureUnit(0);
}

TEST_F(GantuDeviceTest, TheFirstStatusSeedsTheInputsAndLaterChangesAreEdges) {
    m_Module.Build(1);
    CGantuDevice* device = m_Module.Device();
    auto status = [&](BYTE inputs, BYTE output) {
        Bytes record(36, 0);
        record[33] = inputs;
        record[34] = output;
        m_Module.Peer().replies[0x120] = record;
        return Pump().PollStatus(true);
    };
    // A connection hands the pump the user's channel count and gradient
    // cycles; a pump that refuses them is no connection.
    ASSERT_FALSE(device->GetProtocol()->Connect(nullptr));
    m_Module.Peer().replies[0x163] = {};
    m_Module.RW()->m_nGradCycles = 2;
    ASSERT_TRUE(device->GetProtocol()->Connect(nullptr));
    ASSERT_FALSE(m_Module.Peer().seen.empty());
    EXPECT_EQ(m_Module.Peer().seen.back().code, 0x163);
    const GantuBytes written = GantuEncodeGradientConfig(1, 2);
    EXPECT_EQ(m_Module.Peer().seen.back().payload, Bytes(written.begin(), written.end()));
    ASSERT_TRUE(device->IsFirstPoll());
    // Input 1 active (low) and the output on: seeded, no edge.
    ASSERT_EQ(status(0x06, 0x01), 2);
    EXPECT_FALSE(device->IsFirstPoll());
    EXPECT_EQ(device->GetSimulatedInputs(), 0x01);
    EXPECT_EQ(device->GetSimulatedOutput(), 0x01);
    EXPECT_EQ(device->GetCachedInputs(), 0x00);
    // Input 3 goes active, then input 1 inactive: one edge each; the line
    // images follow every record.
    ASSERT_EQ(status(0x02, 0x01), 2);
    EXPECT_EQ(device->GetCachedInputs(), 0x04);
    EXPECT_EQ(device->GetSimulatedInputs(), 0x05);
    ASSERT_EQ(status(0x03, 0x00), 2);
    EXPECT_EQ(device->GetCachedInputs(), 0x04);
    EXPECT_EQ(device->GetSimulatedInputs(), 0x04);
    EXPECT_EQ(device->GetSimulatedOutput(), 0x00);
    ASSERT_EQ(status(0x07, 0x00), 2);
    EXPECT_EQ(device->GetCachedInputs(), 0x00);
    EXPECT_EQ(device->GetSimulatedInputs(), 0x00);
    // A new connection seeds again.
    ASSERT_TRUE(device->GetProtocol()->Connect(nullptr));
    ASSERT_EQ(status(0x00, 0x00), 2);
    EXPECT_EQ(device->GetCachedInputs(), 0x00);
    EXPECT_EQ(device->GetSimulatedInputs(), 0x07);
}

TEST_F(GantuDeviceTest, TitleCarriesTheSerialNumberOnceKnown) {
    m_Module.Build(1);
    CString text;
    ASSERT_TRUE(m_Module.Device()->GetInfoText(m_Module.Channel(), 2, text));
    EXPECT_EQ(std::wstring(text.GetString()), L"Gantu");
    m_Module.RO()->SetSerialNumber(L"SN77");
    ASSERT_TRUE(m_Module.Device()->GetInfoText(m_Module.Channel(), 2, text));
    EXPECT_EQ(std::wstring(text.GetString()), L"Gantu (SN SN77)");
}

TEST_F(GantuDeviceTest, FactoryAnswersOnlyForThePumpChannel) {
    CGantuFactory& factory = m_Module.Factory();
    constexpr GUID kOther = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    EXPECT_EQ(factory.CreateSubDevice(m_Module.Device(), kOther), nullptr);
    EXPECT_EQ(factory.CreateState(kOther), nullptr);
    EXPECT_EQ(factory.CreateDataBuffer(GANTU_CLSID_LC), nullptr);
    std::unique_ptr<IState> state(factory.CreateState(GANTU_CLSID_LC));
    EXPECT_NE(dynamic_cast<CGantu_LCState*>(state.get()), nullptr);
    std::unique_ptr<IPipeProtocol> frames(factory.CreatePipeProtocol(m_Module.Device(), 0));
    EXPECT_NE(dynamic_cast<CGantuPipeProtocol*>(frames.get()), nullptr);
    {
        kvo::base::AssertCapture capture;
        EXPECT_EQ(factory.CreateSubDeviceProtocol(nullptr), nullptr);
        ASSERT_EQ(capture.count(), 1u);
        EXPECT_EQ(capture.reports()[0].expression, L"pSD");
    }
    m_Module.Build(1);
    std::unique_ptr<ISubDeviceProtocol> protocol(factory.CreateSubDeviceProtocol(m_Module.Channel()));
    EXPECT_NE(dynamic_cast<CGantu_LCProtocol*>(protocol.get()), nullptr);

    // The plain factory picks the pipe by the user's interface.
    CGantuFactory plain;
    CGantuRWConfig rw;
    std::unique_ptr<CPipe> lan(plain.CreatePipe(rw.GetPipeConfig(0), &rw));
    EXPECT_NE(dynamic_cast<CTCPPipe2*>(lan.get()), nullptr);
    rw.m_nInterface = CGantuRWConfig::INTERFACE_SERIAL;
    std::unique_ptr<CPipe> serial(plain.CreatePipe(rw.GetPipeConfig(0), &rw));
    EXPECT_NE(dynamic_cast<CSerialPipe*>(serial.get()), nullptr);

    // A stored tree that cannot be loaded gives no configuration.
    CKeyNode empty(L"rw");
    EXPECT_EQ(plain.CreateRWConfig(&empty), nullptr);
    std::unique_ptr<CRWConfig> fresh(plain.CreateRWConfig(nullptr));
    EXPECT_NE(dynamic_cast<CGantuRWConfig*>(fresh.get()), nullptr);
}

TEST_F(GantuDeviceTest, IdentificationFillsTheConfigurationAndTheFirmware) {
    m_Module.Build(4);
    ScriptIdentifiedPump();
    ASSERT_TRUE(Pump().RefreshIdentification(true));
    CGantuROConfig* ro = m_Module.RO();
    EXPECT_EQ(std::wstring(ro->GetDevName().GetString()), L"GANTU P-2");
    EXPECT_EQ(std::wstring(ro->GetModel().GetString()), L"PX01");
    EXPECT_EQ(std::wstring(ro->GetSerialNumber().GetString()), L"SN77");
    EXPECT_EQ(std::wstring(ro->GetFW().GetString()), L"5.64");
    EXPECT_EQ(std::wstring(ro->GetUSpec().GetString()), L"bench 2");
    EXPECT_DOUBLE_EQ(ro->GetSolventVolume(0), 1.0);
    EXPECT_DOUBLE_EQ(ro->GetSolventVolume(1), 2.0);
    EXPECT_DOUBLE_EQ(ro->GetSolventVolume(3), 0.001);
    EXPECT_DOUBLE_EQ(ro->m_Limits.MaxFlow, 10.0);
    EXPECT_EQ(ro->m_Limits.MaxValves, 6);  // the valve map of firmware 5.64
    EXPECT_EQ(PumpState()->GetFirmwareNumber(), 564);
    // The refresh asks for the user's description (USpec) only; the advanced one
    // stays what the read at connection brought. Last, the device time, by
    // which a later connection tells a restarted pump.
    EXPECT_EQ(m_Module.Peer().Codes(), (Codes{0x000, 0x006, 0x1A2, 0x124, 0x172, 0x1AA}));
    EXPECT_TRUE(ro->GetASpec().IsEmpty());
}

// A connection reads the read-only configuration with both description
// texts (USpec, ASpec) before it hands the pump the user configuration, so the information
// report shows the advanced one; the refresh after it keeps it.
TEST_F(GantuDeviceTest, ConnectionReadsTheConfigurationWithTheAdvancedDescription) {
    m_Module.Build(4);
    ScriptIdentifiedPump();
    m_Module.Peer().replies[0x163] = {};
    ASSERT_TRUE(m_Module.Device()->GetProtocol()->Connect(nullptr));
    EXPECT_EQ(m_Module.Peer().Codes(), (Codes{0x000, 0x004, 0x006, 0x1A2, 0x124, 0x172, 0x163}));
    CGantuROConfig* ro = m_Module.RO();
    EXPECT_EQ(std::wstring(ro->GetASpec().GetString()), L"quaternary HP");
    EXPECT_EQ(std::wstring(ro->GetUSpec().GetString()), L"bench 2");
    EXPECT_DOUBLE_EQ(ro->GetSolventVolume(1), 2.0);
    EXPECT_DOUBLE_EQ(ro->m_Limits.MaxFlow, 10.0);
    ASSERT_TRUE(Pump().RefreshIdentification(true));
    EXPECT_EQ(std::wstring(ro->GetASpec().GetString()), L"quaternary HP");

    // In demo mode the connection gives the demo identity and sends nothing.
    m_Module.Peer().seen.clear();
    m_Module.SetDemo(true);
    ASSERT_TRUE(m_Module.Device()->GetProtocol()->Connect(nullptr));
    m_Module.SetDemo(false);
    EXPECT_TRUE(m_Module.Peer().seen.empty());
    EXPECT_EQ(std::wstring(ro->GetSerialNumber().GetString()), L"DemoSN");
    EXPECT_TRUE(ro->GetASpec().IsEmpty());
}

TEST_F(GantuDeviceTest, FailuresLeaveTheDefaultConfiguration) {
    m_Module.Build(4);
    const struct {
        const char* what;
        unsigned short missing;
        bool result;
    } cases[] = {
        {"no identification", 0x000, false},
        {"no limits", 0x124, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptIdentifiedPump();
        m_Module.Peer().replies.erase(c.missing);
        m_Module.RO()->SetSerialNumber(L"stale");
        PumpState()->SetState(7);
        EXPECT_EQ(Pump().RefreshIdentification(true), c.result);
        EXPECT_EQ(std::wstring(m_Module.RO()->GetDevName().GetString()), L"Gantor");
        EXPECT_TRUE(m_Module.RO()->GetSerialNumber().IsEmpty());
        EXPECT_EQ(PumpState()->GetState(), 0);
    }
    // A pump of another family is no Gantu.
    ScriptIdentifiedPump();
    m_Module.Peer().replies[0x000] = GantuDeviceIdent("HELIQ T-1", "HX01", "SN9", 500);
    EXPECT_FALSE(Pump().RefreshIdentification(true));
}

TEST_F(GantuDeviceTest, DemoIdentificationSendsNothing) {
    m_Module.Build(2);
    m_Module.RO()->SetDevName(L"left over");
    m_Module.SetDemo(true);
    EXPECT_TRUE(Pump(1).RefreshIdentification(false));
    EXPECT_TRUE(m_Module.Peer().seen.empty());
    EXPECT_EQ(std::wstring(m_Module.RO()->GetDevName().GetString()), L"Gantor");
    EXPECT_EQ(std::wstring(m_Module.RO()->GetSerialNumber().GetString()), L"DemoSN");
}

TEST_F(GantuDeviceTest, KeepRunningSettingChoosesTheRunCode) {
    m_Module.Build(4);
    m_Module.RO()->SetFW(L"5.65");
    for (WORD code : {WORD{0x123}, WORD{0x181}, WORD{0x189}}) m_Module.Peer().replies[code] = {};
    const struct {
        long keep;
        BYTE run;
    } cases[] = {{0, 8}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keep);
        m_Module.RW()->m_bKeepRunningOnClose = c.keep;
        EXPECT_EQ(m_Module.Device()->KeepsRunningOnClose(), c.keep != 0);
        m_Module.Channel(0)->SetSetFlow(1.0);
        m_Module.Peer().seen.clear();
        ASSERT_TRUE(Pump().ApplyFlowAndComposition(true));
        ASSERT_FALSE(m_Module.Peer().seen.empty());
        EXPECT_EQ(m_Module.Peer().seen.back().code, 0x123);
        EXPECT_EQ(m_Module.Peer().seen.back().payload, Bytes{c.run});
    }
}

}  // namespace
