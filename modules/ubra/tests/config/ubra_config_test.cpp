// The Ubra configurations, device and factory: keys and defaults, round
// trips through the key tree, a load that misses a key, comparisons within
// their tolerance, copies between classes; the device with its one pump
// bound to both records, the station's texts of the pump; the pump's
// capability answers and run preparation; the factory's kinds.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "KeyNode.h"
#include "UbraPipeProtocol.h"
#include "kvo/base/assert.h"
#include "ubra_device_module.h"

namespace {

using ubra_test::UbraDeviceModule;

std::wstring W(const CString& text) { return text.GetString(); }

// The serial number, firmware, model and fine-flow flag differ from the defaults, so losing one in
// a save or load shows. The revolutions lie above 2147483647, the largest signed 32-bit number,
// and so need the full unsigned range.
CUbraROConfig UbraChangedRO() {
    CUbraROConfig c;
    c.SetSerialNumber(L"4711");
    c.SetFW(L"2.05");
    c.SetModelText(L"UBRA400");
    c.m_dTotalHours = 12.5;
    c.m_dMotorHours = 3.25;
    c.m_nTotalRevolutions = 4000000000u;
    c.m_nFineFlow = 1;
    return c;
}

TEST(UbraROConfigTest, DefaultsAreTheFiftyMlHead) {
    CUbraROConfig c;
    // Another model is set first, so the checks prove that SetDefault replaces an existing value;
    // on a new object they might pass without it.
    c.SetModelText(L"UBRA400");
    c.SetDefault();
    EXPECT_EQ(W(c.GetDevName()), L"UBRAS050");
    EXPECT_EQ(c.GetModel(), 0);
    EXPECT_EQ(W(c.GetFW()), L"1.00");
    EXPECT_EQ(W(c.GetSerialNumber()), L"");
    EXPECT_FALSE(c.HasFineFlow());
    EXPECT_EQ(c.m_Ubra_LCConfig.size(), 1u);
    EXPECT_EQ(W(c.GetClassName()), L"UbraROConfig");
}

TEST(UbraROConfigTest, RoundTripWithTheCountersMarked) {
    const CUbraROConfig c = UbraChangedRO();
    CKeyNode node(L"ro");
    ASSERT_TRUE(const_cast<CUbraROConfig&>(c).Save(&node));
    for (const wchar_t* key : {L"RO_SerialNumber", L"RO_Firmware", L"RO_DevName", L"RO_Model", L"RO_TotalHours",
                               L"RO_MotorHours", L"RO_TotalRevolutions", L"RO_FineFlow"}) {
        const CKeyNode* child = node.FindChild(key);
        ASSERT_NE(child, nullptr) << key;
        // Both hour keys are found by the word Hours and the revolutions by their full name; the
        // other five keys must come out unmarked.
        const bool counter = std::wstring(key).find(L"Hours") != std::wstring::npos ||
                             std::wstring(key) == L"RO_TotalRevolutions";
        EXPECT_EQ(child->GetMark(), counter) << key;
    }
    CUbraROConfig loaded;
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_TRUE(loaded == static_cast<const CDataClass&>(c));
    EXPECT_EQ(loaded.GetModel(), 7);
    EXPECT_EQ(loaded.m_nTotalRevolutions, 4000000000u);
    // A tree without the fine-flow flag is no whole configuration.
    ASSERT_TRUE(node.RemoveChild(L"RO_FineFlow"));
    CUbraROConfig partial;
    EXPECT_FALSE(partial.Load(&node));
}

TEST(UbraROConfigTest, ComparisonsAndCopies) {
    const CUbraROConfig c = UbraChangedRO();
    // Hours are compared with an absolute tolerance of 1e-6: 12.5 and 12.5000005 are equal, 12.5
    // and 12.500002 are not. Revolutions, texts and the flag have to match exactly, letter case
    // included.
    struct {
        const char* name;
        void (*change)(CUbraROConfig&);
        bool equal;
    } const cases[] = {
        {"hours within 1e-6", [](CUbraROConfig& o) { o.m_dTotalHours += 0.0000005; }, true},
        {"hours past 1e-6", [](CUbraROConfig& o) { o.m_dTotalHours += 0.000002; }, false},
        {"motor hours past 1e-6", [](CUbraROConfig& o) { o.m_dMotorHours -= 0.000002; }, false},
        {"one revolution", [](CUbraROConfig& o) { o.m_nTotalRevolutions += 1; }, false},
        {"serial's case", [](CUbraROConfig& o) { o.SetSerialNumber(L"4711a"); }, false},
        {"model text", [](CUbraROConfig& o) { o.SetDevName(L"ubra400"); }, false},
        {"fine flow", [](CUbraROConfig& o) { o.m_nFineFlow = 0; }, false},
    };
    for (const auto& k : cases) {
        CUbraROConfig other = c;
        EXPECT_TRUE(other == static_cast<const CDataClass&>(c)) << k.name;
        k.change(other);
        EXPECT_EQ(other == static_cast<const CDataClass&>(c), k.equal) << k.name;
    }
    // Another class: reported, nothing copied, unequal.
    kvo::base::AssertCapture capture;
    CUbraROConfig target = c;
    CUbraRWConfig rw;
    // The cast sends the assignment through the base class, where the right side's type is known
    // only at run time. The dynamic_cast to CUbraROConfig fails, the assertion is recorded and the
    // target keeps its values. The comparison with rw below adds the second report; the one with c
    // adds none.
    target = static_cast<const CDataClass&>(rw);
    EXPECT_TRUE(target == static_cast<const CDataClass&>(c));
    EXPECT_FALSE(target == static_cast<const CDataClass&>(rw));
    const auto reports = capture.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].expression, L"dynamic_cast<const CUbraROConfig *>(& a)");
}

TEST(UbraRWConfigTest, DefaultsKeysAndRoundTrip) {
    AFX_MAINTAIN_STATE2 scope(AfxGetStaticModuleState());
    CUbraRWConfig c;
    EXPECT_EQ(c.m_bAuxMonitor, 1);
    EXPECT_EQ(c.m_bKeepLCRunningOnInstrumentClose, 0);
    EXPECT_EQ(W(c.m_strDigitalInput), L"Digital Input 1");
    ASSERT_EQ(c.m_Ubra_LCConfig.size(), 1u);
    EXPECT_EQ(c.m_Ubra_LCConfig[0].m_byAuxiliaryPump, 0);
    EXPECT_EQ(c.m_SerialPipeConfig.m_nPort, -1);
    EXPECT_EQ(c.m_SerialPipeConfig.m_nBaudRate, 19200);
    EXPECT_EQ(c.m_SerialPipeConfig.m_nParity, 0);
    EXPECT_EQ(c.m_SerialPipeConfig.m_nDataBits, 8);
    EXPECT_EQ(c.m_SerialPipeConfig.m_nStopBits, 0);

    // Each new value differs from the default checked above, so a setting that Save or Load drops
    // comes back as the default and fails a check below.
    c.m_bAuxMonitor = 0;
    c.m_bKeepLCRunningOnInstrumentClose = 1;
    c.m_strDigitalInput = L"Door";
    c.m_Ubra_LCConfig[0].m_byAuxiliaryPump = 1;
    c.m_SerialPipeConfig.m_nPort = 3;
    CKeyNode node(L"rw");
    ASSERT_TRUE(c.Save(&node));
    for (const wchar_t* key : {L"AuxMonitor", L"KeepLCRunningOnInstrumentClose", L"DigitalInput0"})
        EXPECT_NE(node.FindChild(key), nullptr) << key;
    CUbraRWConfig loaded;
    ASSERT_TRUE(loaded.Load(&node));
    EXPECT_TRUE(loaded == static_cast<const CDataClass&>(c));
    EXPECT_EQ(loaded.m_Ubra_LCConfig[0].m_byAuxiliaryPump, 1);
    EXPECT_EQ(loaded.m_SerialPipeConfig.m_nPort, 3);
    // Each part counts in the comparison.
    CUbraRWConfig other = loaded;
    other.m_Ubra_LCConfig[0].m_byAuxiliaryPump = 0;
    EXPECT_FALSE(other == static_cast<const CDataClass&>(c));
    // Assigning loaded again undoes the first change; otherwise the objects would differ already
    // and the lower-case door would prove nothing.
    other = loaded;
    other.m_strDigitalInput = L"door";
    EXPECT_FALSE(other == static_cast<const CDataClass&>(c));

    // The caller gets the address of the member itself, so an edit through the pointer changes the
    // configuration. The only valid index is 0; 1 is reported by an assertion and answered with
    // null.
    EXPECT_EQ(c.GetPipeConfig(0), &c.m_SerialPipeConfig);
    kvo::base::AssertCapture capture;
    EXPECT_EQ(c.GetPipeConfig(1), nullptr);
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_EQ(capture.reports()[0].expression, L"nPipe >=0 && nPipe < 1");
}

class UbraDeviceTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, m and then m_Scope, and the body calls
    // Build after both, so the device is built with this module's MFC state current. At the end
    // m_Scope goes first and restores the former state before m is destroyed.
    UbraDeviceTest() : m_Scope(AfxGetStaticModuleState()) { m.Build(); }
    UbraDeviceModule m;
    AFX_MAINTAIN_STATE2 m_Scope;
};

TEST_F(UbraDeviceTest, OnePumpBoundToItsRecords) {
    ASSERT_EQ(m.Device()->GetSubDeviceCount(), 1);
    CUbra_LC* pump = m.Pump();
    ASSERT_NE(pump, nullptr);
    EXPECT_EQ(pump->GetChannelNo(), 0);
    EXPECT_TRUE(IsEqualGUID(*pump->GetCLSID(), UBRA_CLSID_LC));
    // The pump points at the records inside the configurations and holds no copy of them here, so
    // the tests below can change a record and see the pump's answers follow without a rebuild. The
    // records must stay in place as long as the pump uses them.
    EXPECT_EQ(pump->GetSubDeviceRWConfig(), &m.RW()->m_Ubra_LCConfig[0]);
    EXPECT_EQ(pump->GetSubDeviceROConfig(), &m.RO()->m_Ubra_LCConfig[0]);
    // The station shows the pump by its record's name.
    EXPECT_FALSE(m.RW()->m_Ubra_LCConfig[0].m_strName.IsEmpty());
    EXPECT_EQ(pump->GetName(), m.RW()->m_Ubra_LCConfig[0].m_strName);
    EXPECT_NE(m.Protocol(), nullptr);
    EXPECT_NE(m.PumpState(), nullptr);
    EXPECT_TRUE(m.Device()->IsIndivisible());
    BYTE mask = 0;
    EXPECT_TRUE(m.Device()->GetInputMask(&mask));
    EXPECT_EQ(mask, 0x01);
}

TEST_F(UbraDeviceTest, TheStationsTextsOfThePump) {
    CString text;
    // The text counts the channel from 1, though GetChannelNo gives 0. The serial number appears
    // only when there is one: it is empty here, and once 88 is set below the text becomes "Ubra
    // 400, SN 88, Channel 1".
    ASSERT_TRUE(m.Device()->GetDeviceText(m.Pump(), 118, text));
    EXPECT_EQ(W(text), L"Ubra S 50, Channel 1");
    ASSERT_TRUE(m.Device()->GetDeviceText(m.Pump(), 2, text));
    EXPECT_EQ(W(text), L"UBRAS050");
    m.RO()->SetModelText(L"UBRA400");
    m.RO()->SetSerialNumber(L"88");
    ASSERT_TRUE(m.Device()->GetDeviceText(m.Pump(), 118, text));
    EXPECT_EQ(W(text), L"Ubra 400, SN 88, Channel 1");
    ASSERT_TRUE(m.Device()->GetDeviceText(m.Pump(), 2, text));
    EXPECT_EQ(W(text), L"UBRA400 (SN 88)");
    ASSERT_TRUE(m.Device()->GetDeviceText(m.Pump(), 14, text));
    EXPECT_EQ(W(text), L"88");
    ASSERT_TRUE(m.Device()->GetDeviceText(m.Pump(), 6, text));
    EXPECT_EQ(W(text), L"Ubra " + W(m.Pump()->GetName()));
    // For 320 the call returns true without touching the text, so true alone does not mean that a
    // text was written; the preset word shows it.
    text = L"kept";
    EXPECT_TRUE(m.Device()->GetDeviceText(m.Pump(), 320, text));
    EXPECT_EQ(W(text), L"kept");
    CString name;
    EXPECT_TRUE(m.Device()->GetDeviceName(name));
    EXPECT_EQ(W(name), L"Ubra");
}

TEST_F(UbraDeviceTest, CapabilitiesFollowTheAuxiliaryPumpOption) {
    struct {
        BYTE auxPump, auxMonitor;
        bool option, monitor;
    } const cases[] = {{0, 0, false, false}, {0, 1, false, true}, {1, 0, true, true}, {1, 1, true, true}};
    // The option follows the pump's record alone, while the monitor answer is the OR of both
    // settings: record 1 with monitor 0 still gives true.
    for (const auto& c : cases) {
        m.RW()->m_Ubra_LCConfig[0].m_byAuxiliaryPump = c.auxPump;
        m.RW()->m_bAuxMonitor = c.auxMonitor;
        EXPECT_EQ(m.Pump()->QueryFlag(CUbra_LC::QUERY_AUX_OPTION), c.option);
        EXPECT_EQ(m.Pump()->QueryFlag(CUbra_LC::QUERY_AUX_PUMP), c.option);
        EXPECT_EQ(m.Pump()->IsAuxiliaryPumpUsed(), c.option);
        EXPECT_EQ(m.Pump()->QueryFlag(CUbra_LC::QUERY_AUX_MONITOR), c.monitor);
        EXPECT_FALSE(m.Pump()->QueryFlag(CUbra_LC::QUERY_RESERVED));
    }
}

TEST_F(UbraDeviceTest, AnAuxiliaryPumpStartsAtTheMethodsInitialFlow) {
    m.RW()->m_Ubra_LCConfig[0].m_byAuxiliaryPump = 1;
    UBRA_AUX_METHOD_FIELDS fields;
    fields.AuxInitFlow = 2.5;
    m.Method()->SetUbraAuxFields(fields);
    m.Peer().AcknowledgeWrites();
    m.Peer().Reply("#STr\n", "STr2\n");
    // No method is passed, and the flow is then the 2.5 stored in the one m.Method() gives. The
    // peer's answers are set up beforehand, so they are ready for what the activation sends; state
    // 2 is the one UbraStateText calls Run.
    EXPECT_TRUE(m.Pump()->ActivateMethod(nullptr, false));
    EXPECT_DOUBLE_EQ(m.Pump()->GetAuxiliaryPumpFlow(), 2.5);
}

TEST_F(UbraDeviceTest, RunPreparationForgetsFlowAndPressure) {
    m.Peer().AcknowledgeWrites();
    m.Peer().Reply("#STr\n", "STr2\n");
    m.PumpState()->SetFlowAndPressure(2.0, true, 3.0, true);
    m.Pump()->Start(10008);
    // The largest double stands for a value that is not known, and the exact comparison works
    // because it is stored unchanged. The known values set before Start, marked as real, make the
    // reset visible. Code that reads flow or pressure has to rule out this number before
    // calculating with it.
    constexpr double unknown = std::numeric_limits<double>::max();
    EXPECT_EQ(m.PumpState()->GetFlow(), unknown);
    EXPECT_EQ(m.PumpState()->GetPressure(), unknown);
    EXPECT_FALSE(m.PumpState()->IsFlowReal());
    EXPECT_FALSE(m.PumpState()->IsPressureReal());
}

TEST_F(UbraDeviceTest, ClosingKeepsThePumpRunningWhenTheUserAsks) {
    m.RW()->m_bKeepLCRunningOnInstrumentClose = 1;
    m.Peer().AcknowledgeWrites();
    m.Peer().Reply("#STr\n", "STr2\n");
    m.Pump()->OnInstrumentClose();
    // Staying on means that no state line at all is sent. The keep-running mark is clear after
    // closing, and the second close, with the option off, sends state 0, which is Idle.
    EXPECT_TRUE(m.Peer().Sent("#STw").empty());
    EXPECT_FALSE(m.PumpState()->GetKeepRunning());
    m.RW()->m_bKeepLCRunningOnInstrumentClose = 0;
    m.Pump()->OnInstrumentClose();
    EXPECT_EQ(m.Peer().Sent("#STw"), std::vector<std::string>{"#STw0\n"});
}

TEST_F(UbraDeviceTest, FactoryMakesThePumpsKindsOnly) {
    CUbraFactory& f = m.Factory();
    const GUID other = {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 4}};
    EXPECT_EQ(f.CreateSubDevice(m.Device(), other), nullptr);
    std::unique_ptr<IState> state(f.CreateState(UBRA_CLSID_LC));
    EXPECT_NE(dynamic_cast<CUbra_LCState*>(state.get()), nullptr);
    EXPECT_EQ(f.CreateState(other), nullptr);
    std::unique_ptr<IPipeProtocol> pipe(f.CreatePipeProtocol(m.Device(), 0));
    EXPECT_NE(dynamic_cast<CUbraPipeProtocol*>(pipe.get()), nullptr);
    std::unique_ptr<ISubDeviceProtocol> protocol(f.CreateSubDeviceProtocol(m.Pump()));
    EXPECT_NE(dynamic_cast<CUbra_LCProtocol*>(protocol.get()), nullptr);
    // A stored configuration that does not load gives none.
    CKeyNode empty(L"ro");
    // An empty tree lacks the keys that Load needs and gives null, which a caller has to handle,
    // while a null node gives a usable configuration.
    EXPECT_EQ(f.CreateROConfig(&empty), nullptr);
    std::unique_ptr<CROConfig> ro(f.CreateROConfig(nullptr));
    EXPECT_NE(dynamic_cast<CUbraROConfig*>(ro.get()), nullptr);
    kvo::base::AssertCapture capture;
    EXPECT_EQ(f.CreateSubDeviceProtocol(nullptr), nullptr);
    EXPECT_EQ(f.CreateDataBuffer(UBRA_CLSID_LC), nullptr);
    const auto reports = capture.reports();
    // The missing subdevice and the request for a data buffer each give null and one assertion,
    // listed in the order of the calls.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].expression, L"pSD");
    EXPECT_EQ(reports[1].expression, L"0");
}

}  // namespace
