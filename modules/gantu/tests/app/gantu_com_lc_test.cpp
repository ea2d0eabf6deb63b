// The Gantu pump object as the station drives it over the module's own
// device, registered in the runtime as the station's AddDev leaves it, whose
// pipe leads to a scripted pump: the connection test identifies the pump,
// the flow and pressure the poll stored come back per channel through ILC,
// the pump's method is read and written through the object, and the
// channel's events and the pump's errors reach the station's sinks through
// the object's two connection points.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../sdk/tests/recording_sinks.h"
#include "../../../../sdk/tests/support/registered_module_fixture.h"
#include "COMGantu_LC.h"
#include "GantuDevice.h"
#include "GantuClassIds.h"
#include "GantuROConfig.h"
#include "Gantu_LCMethod.h"
#include "Gantu_LCProtocol.h"
#include "Gantu_LCState.h"
#include "KeyNode.h"
#include "gantu_device_module.h"

namespace {

using gantu_device_test::Bytes;
using GantuComCodes = std::vector<unsigned short>;

// The module's factory with a scripted pump of its own behind every pipe.
class GantuComScriptedFactory : public gantu_device_test::GantuScriptedFactory {
public:
    GantuComScriptedFactory() : GantuScriptedFactory(&m_Peer) {}
    gantu_device_test::GantuScriptedPeer m_Peer;
};

// A status record of the pump: total flow (ml/min x 1000) with each
// channel's share (per mille), the pressure (MPa x 100), the error bits
// and the flags byte (0xC0: running and ready).
Bytes GantuComStatusRecord(DWORD flow, std::vector<WORD> shares, WORD pressure, std::vector<int> errors = {}) {
    Bytes r(36, 0);
    for (int i = 0; i < 4; ++i) r[16 + i] = static_cast<BYTE>(flow >> (24 - 8 * i));
    for (size_t i = 0; i < shares.size() && i < 4; ++i) {
        r[20 + 2 * i] = static_cast<BYTE>(shares[i] >> 8);
        r[21 + 2 * i] = static_cast<BYTE>(shares[i]);
    }
    r[28] = static_cast<BYTE>(pressure >> 8);
    r[29] = static_cast<BYTE>(pressure);
    for (int code : errors) r[4 * (code / 32) + 3 - (code % 32) / 8] |= static_cast<BYTE>(1u << (code % 8));
    r[32] = 0xC0;
    return r;
}

// The node of the first child (at any depth) holding `key`.
const CKeyNode* GantuComNodeWith(const CKeyNode* node, LPCTSTR key) {
    if (node->GetValueKind(key) != CKeyNode::Kind::None) return node;
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (const CKeyNode* found = GantuComNodeWith(node->GetChild(i), key)) return found;
    return nullptr;
}

class GantuComLcTest : public RegisteredModuleFixture<GantuComScriptedFactory, &GANTU_CLSID_LC> {
protected:
    GantuComLcTest() : RegisteredModuleFixture(L"GantuComLcTest") {
        AFX_MANAGE_STATE(m_pState);
        if (m_pDevice) m_pDevice->OpenPipe();
        CComObject<COMGantu_LC>* object = nullptr;
        if (CComObject<COMGantu_LC>::CreateInstance(&object) == S_OK)
            object->QueryInterface(IID_ILC, reinterpret_cast<void**>(&m_pPump));
    }
    ~GantuComLcTest() override {
        if (m_pPump) m_pPump->Release();
        AFX_MANAGE_STATE(m_pState);
        for (int i = 0; m_pDevice && i < m_pDevice->GetSubDeviceCount(); ++i)
            if (auto* channel = Channel(i)) channel->StopWorkers();
    }
    gantu_device_test::GantuScriptedPeer& Peer() { return m_Factory.m_Peer; }
    CLCSubDevice* Channel(int index) { return dynamic_cast<CLCSubDevice*>(m_pDevice->GetSubDeviceAt(index)); }
    CGantuROConfig* RO() { return dynamic_cast<CGantuROConfig*>(m_pDevice->GetROConfig()); }
    GantuComCodes SentCodes() {
        GantuComCodes codes;
        for (const auto& r : Peer().seen) codes.push_back(r.code);
        return codes;
    }
    // One status poll as the runtime's poll thread runs it on the master.
    int Poll() {
        AFX_MANAGE_STATE(m_pState);
        return CGantu_LCProtocol(Channel(0)).PollStatus(true);
    }
    void ScriptIdentification() {
        Peer().replies[0x000] = gantu_device_test::GantuDeviceIdent("GANTU P-2", "PX01", "SN77", 564);
        Peer().replies[0x004] = sync_frame_ref::SpecPayload("quaternary HP");
        Peer().replies[0x006] = sync_frame_ref::SpecPayload("bench 2");
        Peer().replies[0x1A2] = {0, 0, 0x03, 0xE8, 0, 0, 0x07, 0xD0, 0, 0, 0, 0, 0, 0, 0, 1};
        Peer().replies[0x124] = {0x00, 0x00, 0x27, 0x10, 0,    0,    0x01, 0xF4, 0,    0,    0x27, 0x10,
                                 0x0F, 0xA0, 0x00, 0x32, 0x03, 0xE8, 0x00, 0x64, 0x0D, 0xAC, 0,    0};
        Peer().replies[0x172] = {6, 1, 2, 3, 4, 0, 0, 0};
    }

    ILC* m_pPump = nullptr;
};

TEST_F(GantuComLcTest, TestConnectIdentifiesThePumpOverItsPipe) {
    ASSERT_NE(m_pPump, nullptr);
    ASSERT_NE(m_pDevice, nullptr);
    ScriptIdentification();
    EXPECT_EQ(m_pPump->TestConnect(1, 0), S_OK);
    // The identification's reads, the device time last.
    EXPECT_EQ(SentCodes(), (GantuComCodes{0x000, 0x006, 0x1A2, 0x124, 0x172, 0x1AA}));
    EXPECT_EQ(std::wstring(RO()->GetSerialNumber().GetString()), L"SN77");
    EXPECT_EQ(std::wstring(RO()->GetFW().GetString()), L"5.64");

    // A pump that does not identify itself fails the test; a device number
    // without a device never reaches a pipe.
    Peer().seen.clear();
    Peer().replies.erase(0x000);
    EXPECT_EQ(m_pPump->TestConnect(1, 0), E_FAIL);
    EXPECT_EQ(SentCodes(), (GantuComCodes{0x000}));
    Peer().seen.clear();
    EXPECT_EQ(m_pPump->TestConnect(7, 0), E_INVALIDARG);
    EXPECT_TRUE(Peer().seen.empty());
}

TEST_F(GantuComLcTest, EachChannelAnswersItsShareOfTheFlowAndThePumpsPressure) {
    ASSERT_NE(m_pPump, nullptr);
    ASSERT_NE(m_pDevice, nullptr);
    Peer().replies[0x168] = Bytes(16, 0);
    // 2.5 ml/min split 50 / 30 / 20 / 0 at 12.34 MPa.
    Peer().replies[0x120] = GantuComStatusRecord(2500, {500, 300, 200, 0}, 1234);
    ASSERT_EQ(Poll(), 2);
    const double flows[4] = {1.25, 0.75, 0.5, 0.0};
    for (LONG channel = 0; channel < 4; ++channel) {
        SCOPED_TRACE(channel);
        double flow = -1.0, pressure = -1.0;
        LONG flowReal = -1, pressureReal = -1;
        ASSERT_EQ(m_pPump->GetFlow(1, channel, &flow, &flowReal), S_OK);
        EXPECT_NEAR(flow, flows[channel], 1e-12);
        EXPECT_EQ(flowReal, 1);
        ASSERT_EQ(m_pPump->GetCurrentPressure(1, channel, &pressure, &pressureReal), S_OK);
        EXPECT_DOUBLE_EQ(pressure, 12.34);
        EXPECT_EQ(pressureReal, 1);
    }
    // The measured-value flag is optional; a channel the pump lacks is not.
    double flow = -1.0;
    EXPECT_EQ(m_pPump->GetFlow(1, 1, &flow, nullptr), S_OK);
    EXPECT_NEAR(flow, 0.75, 1e-12);
    EXPECT_EQ(m_pPump->GetFlow(1, 4, &flow, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_pPump->GetCurrentPressure(2, 0, &flow, nullptr), E_INVALIDARG);
}

TEST_F(GantuComLcTest, ThePumpsMethodIsReadAndWrittenThroughTheObject) {
    ASSERT_NE(m_pPump, nullptr);
    ASSERT_NE(m_pDevice, nullptr);
    RO()->SetFW(L"5.64");
    RO()->m_Limits.MaxValves = 6;
    Peer().replies[0x184] = {0x00, 0x32, 0x0F, 0xA0};
    Peer().replies[0x168] = {0x00, 0xC8, 0x01, 0xF4, 0, 0, 0, 0, 1, 2, 1, 1, 0, 0, 0, 0};
    Peer().replies[0x166] = {5, 6, 1, 1, 0, 0};
    Peer().replies[0x170] = {0, 2, 3, 4};
    Peer().replies[0x172] = {6, 3, 2, 1, 0, 0, 0, 0};
    ASSERT_EQ(m_pPump->LoadMethod(1, 0), S_OK);
    EXPECT_EQ(SentCodes(), (GantuComCodes{0x184, 0x168, 0x166, 0x170, 0x172}));

    // What the pump keeps comes back in the station's method node.
    CKeyNode method(L"Method");
    LONG count = -1;
    ASSERT_EQ(m_pPump->GetMethod(1, 0, reinterpret_cast<BYTE*>(&method), &count, 0), S_OK);
    const CKeyNode* specific = GantuComNodeWith(&method, L"DBSolventsLimit");
    ASSERT_NE(specific, nullptr);
    double limit = 0.0;
    long brightness = 0;
    EXPECT_TRUE(specific->GetValue(L"DBSolventsLimit", &limit));
    EXPECT_DOUBLE_EQ(limit, 500.0);
    EXPECT_TRUE(specific->GetValue(L"DBBrightness", &brightness));
    EXPECT_EQ(brightness, 4);

    // Sent back, the method the pump gave is what the pump gets, followed
    // by the channel's set point (composition, flow and the control code).
    Peer().seen.clear();
    for (WORD code : {0x123, 0x167, 0x169, 0x171, 0x173, 0x181, 0x185, 0x189}) Peer().replies[code] = {};
    EXPECT_EQ(m_pPump->SendMethod(1, 0), S_OK);
    EXPECT_EQ(SentCodes(), (GantuComCodes{0x185, 0x169, 0x167, 0x171, 0x173, 0x189, 0x181, 0x123}));
    ASSERT_FALSE(Peer().seen.empty());
    EXPECT_EQ(Peer().seen[0].payload, (Bytes{0x00, 0x32, 0x0F, 0xA0}));

    // A read the pump leaves unanswered fails at it.
    Peer().seen.clear();
    Peer().replies.erase(0x184);
    EXPECT_EQ(m_pPump->LoadMethod(1, 0), E_FAIL);
    EXPECT_EQ(SentCodes(), (GantuComCodes{0x184}));
}

// A method the station reads through ILC and hands back is the method the
// channel had: every pump setting and the gradient survive the round trip.
TEST_F(GantuComLcTest, AMethodReadThroughTheObjectComesBackWhole) {
    ASSERT_NE(m_pPump, nullptr);
    ASSERT_NE(m_pDevice, nullptr);
    CGantu_LCMethod* method = nullptr;
    {
        AFX_MANAGE_STATE(m_pState);
        method = dynamic_cast<CGantu_LCMethod*>(Channel(0)->GetCurrentMethod());
    }
    ASSERT_NE(method, nullptr);
    CGantu_LCSpecificMethod* specific = method->GetGantuSpecific();
    ASSERT_NE(specific, nullptr);
    specific->m_dSolventsLimit = 321.0;
    specific->m_nBrightness = 6;
    specific->m_nValveIndex[2] = 4;
    CPumpGradientRow first, second;
    first.m_dFlow = 1.0;
    first.m_dPercent[0] = 100.0;
    second.m_dTime = 5.0;
    second.m_dFlow = 1.5;
    second.m_dPercent[0] = 40.0;
    second.m_dPercent[1] = 60.0;
    ASSERT_TRUE(method->GetGradient()->SetRows({first, second}));
    CGantu_LCMethod before;
    before = *method;

    CKeyNode node(L"Method");
    LONG count = -1;
    ASSERT_EQ(m_pPump->GetMethod(1, 0, reinterpret_cast<BYTE*>(&node), &count, 0), S_OK);
    specific->SetDefault();
    ASSERT_TRUE(method->GetGradient()->SetRows({first}));
    ASSERT_EQ(m_pPump->SetMethod(1, 0, reinterpret_cast<BYTE*>(&node), -1, 0), S_OK);

    method = dynamic_cast<CGantu_LCMethod*>(Channel(0)->GetCurrentMethod());
    ASSERT_NE(method, nullptr);
    EXPECT_DOUBLE_EQ(method->GetGantuSpecific()->m_dSolventsLimit, 321.0);
    EXPECT_EQ(method->GetGantuSpecific()->m_nBrightness, 6);
    EXPECT_EQ(method->GetGantuSpecific()->m_nValveIndex[2], 4);
    EXPECT_EQ(method->GetGradient()->GetRowCount(), 2);
    EXPECT_TRUE(*method == before);
}

// A gradient row the pump cannot run is refused by the method check for its
// own reason: the row, the value and its limits.
TEST_F(GantuComLcTest, AMethodCheckTellsARefusedGradientRow) {
    ASSERT_NE(m_pPump, nullptr);
    ASSERT_NE(m_pDevice, nullptr);
    CKeyNode node(L"Method");
    LONG count = -1;
    ASSERT_EQ(m_pPump->GetMethod(1, 0, reinterpret_cast<BYTE*>(&node), &count, 0), S_OK);
    CKeyNode* table = node.FindChild(CPumpGradient::kKeyName);
    ASSERT_NE(table, nullptr);
    table->FindChild(L"Row0")->SetValue(L"A", 150.0);
    SHORT value = 0;
    BSTR errors = nullptr, methodErrors = nullptr;
    EXPECT_EQ(m_pPump->CheckMethodEx(1, 0, reinterpret_cast<BYTE*>(&node), &value, 0, 0, 0, 0, 0, 0, 0.0, 0.0,
                                     nullptr, &errors, nullptr, 0, 0, 0, 0.0, 0.0, &methodErrors),
              E_FAIL);
    EXPECT_EQ(std::wstring(methodErrors ? methodErrors : L""),
              L"Gradient Row0: %A is 150 but should be between 0 and 100 %.");
    SysFreeString(errors);
    SysFreeString(methodErrors);
}

// The pump's three inputs and its output are the station's lines: the
// defaults it proposes, an input active when the pump connects, an output
// the station sets (0x1A7, or the simulated line in demo mode).
TEST_F(GantuComLcTest, ThePumpsLinesAreTheStationsDigitalInputsAndOutput) {
    ASSERT_NE(m_pPump, nullptr);
    ASSERT_NE(m_pDevice, nullptr);
    CComPtr<IDigIO> lines;
    ASSERT_EQ(m_pPump->QueryInterface(IID_IDigIO, reinterpret_cast<void**>(&lines)), S_OK);
    LONG defIn = 0, defOut = 0;
    ASSERT_EQ(lines->GetDefaultDigIO(1, &defIn, &defOut), S_OK);
    EXPECT_EQ(defIn, 2);
    EXPECT_EQ(defOut, -2);

    // The first record after a connection: input 1 active (low), output on.
    Peer().replies[0x163] = {};
    {
        AFX_MANAGE_STATE(m_pState);
        ASSERT_TRUE(m_pDevice->GetProtocol()->Connect(nullptr));
    }
    Peer().replies[0x168] = Bytes(16, 0);
    Bytes record = GantuComStatusRecord(0, {}, 0);
    record[33] = 0x06;
    record[34] = 0x01;
    Peer().replies[0x120] = record;
    ASSERT_EQ(Poll(), 2);
    BYTE value = 9;
    ASSERT_EQ(lines->GetInputValue(1, 0, &value), S_OK);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(lines->GetInputValue(1, 1, &value), S_OK);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(lines->GetOutputValue(1, 0, &value), S_OK);
    EXPECT_EQ(value, 1);

    // The station's output goes to the pump; one the pump does not take
    // is not set.
    Peer().seen.clear();
    Peer().replies[0x1A7] = {};
    EXPECT_EQ(lines->SetOutput(1, 0, 0), S_OK);
    ASSERT_EQ(SentCodes(), (GantuComCodes{0x1A7}));
    EXPECT_EQ(Peer().seen[0].payload, (Bytes{0, 0, 0, 0}));
    ASSERT_EQ(lines->GetOutputValue(1, 0, &value), S_OK);
    EXPECT_EQ(value, 0);
    Peer().replies.erase(0x1A7);
    EXPECT_EQ(lines->SetOutput(1, 0, 1), E_FAIL);
    ASSERT_EQ(lines->GetOutputValue(1, 0, &value), S_OK);
    EXPECT_EQ(value, 0);

    // Demo mode: the simulated line takes the output, nothing is sent.
    Peer().seen.clear();
    {
        AFX_MANAGE_STATE(m_pState);
        SetDemoMode(1);
    }
    EXPECT_EQ(lines->SetOutput(1, 0, 1), S_OK);
    ASSERT_EQ(lines->GetOutputValue(1, 0, &value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(dynamic_cast<CGantuDevice*>(m_pDevice)->GetSimulatedOutput(), 1);
    EXPECT_TRUE(Peer().seen.empty());
    AFX_MANAGE_STATE(m_pState);
    SetDemoMode(0);
}

TEST_F(GantuComLcTest, EventsAndErrorsReachTheStationsSinksThroughTheConnectionPoints) {
    ASSERT_NE(m_pPump, nullptr);
    ASSERT_NE(m_pDevice, nullptr);
    sdktest::BaseEventsSink<ILCEvents> events(DIID_ILCEvents);
    sdktest::ErrorsSink errors;
    {
        CComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(m_pPump->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
        CComPtr<IConnectionPoint> eventPoint, errorPoint;
        ASSERT_EQ(container->FindConnectionPoint(DIID_ILCEvents, &eventPoint), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(DIID_IErrors, &errorPoint), S_OK);
        DWORD eventCookie = 0, errorCookie = 0;
        ASSERT_EQ(eventPoint->Advise(&events, &eventCookie), S_OK);
        ASSERT_EQ(errorPoint->Advise(&errors, &errorCookie), S_OK);
        // As the station attaches a pump: its channel and its error sink.
        ASSERT_EQ(m_pPump->AddDev(1, -1), S_OK);
        ASSERT_EQ(m_pPump->SetErrorCookie(1, 0, static_cast<LONG>(errorCookie)), S_OK);

        {
            AFX_MANAGE_STATE(m_pState);
            Channel(0)->FireStateChanged(3);
            Channel(0)->FireStart(1, 2, 1);
        }
        // An over-pressure the pump reports is told to the station once.
        Peer().replies[0x168] = Bytes(16, 0);
        RO()->SetFW(L"5.00");
        dynamic_cast<CGantu_LCState*>(Channel(0)->GetState())->SetFirmwareText(L"5.00");
        Peer().replies[0x120] = GantuComStatusRecord(1000, {1000}, 4100, {41});
        ASSERT_EQ(Poll(), 2);
        ASSERT_EQ(Poll(), 2);

        const auto calls = events.calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].name, "OnStateChanged");
        EXPECT_EQ(calls[0].args, L"1,0,3");
        EXPECT_EQ(calls[1].name, "OnStart");
        EXPECT_EQ(calls[1].args, L"1,0,1,2,1");
        const auto told = errors.calls();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].name, "OnError");
        EXPECT_EQ(told[0].args, L"1,0,0,41,Pressure over high limit!");

        EXPECT_EQ(eventPoint->Unadvise(eventCookie), S_OK);
        EXPECT_EQ(errorPoint->Unadvise(errorCookie), S_OK);
    }
    EXPECT_EQ(events.refs(), 1);
    EXPECT_EQ(errors.refs(), 1);
}

}  // namespace
