/*
 * Builds a pump device for the tests out of the pump layer's own method and state. The factory
 * makes these for CLSID_KindsLC and leaves other kinds to KindsFactory. Method transfers end in
 * the protocol, which hands out a preset pressure limit on reading and remembers the limit it
 * receives on writing, so a test can follow a value between a control and the pump. The module
 * finds channels and their protocols by device number.
 */
#include "lcpump_fixture.h"

namespace lcpumptest {

namespace {
CLCSpecificMethod* pumpSpecific(CBasePoolMethod* method) {
    return method ? dynamic_cast<CLCSpecificMethod*>(method->GetSpecific()) : nullptr;
}
}  // namespace

bool PumpMethodProtocol::ReadMethodFromPump(bool, CBasePoolMethod* method, long, bool) {
    // Counted before the method is checked, so a call that fails for want of a pump-specific part
    // still shows in the count.
    ++reads;
    CLCSpecificMethod* specific = pumpSpecific(method);
    if (!specific) return false;
    specific->m_dMaxPressure = pumpMaxPressure;
    return true;
}

bool PumpMethodProtocol::WriteMethodToPump(bool, CBasePoolMethod* method, long, bool) {
    ++writes;
    CLCSpecificMethod* specific = pumpSpecific(method);
    if (!specific) return false;
    sentMaxPressure = specific->m_dMaxPressure;
    return true;
}

CSubDevice* LCPumpFactory::CreateSubDevice(CDevice* device, REFCLSID kind) {
    if (kind != CLSID_KindsLC) return KindsFactory::CreateSubDevice(device, kind);
    auto* sub = new CountingLC;
    sub->Init(device);
    return sub;
}

ISubDeviceProtocol* LCPumpFactory::CreateSubDeviceProtocol(CSubDevice* subDevice) {
    if (dynamic_cast<CLCSubDevice*>(subDevice)) return new PumpMethodProtocol(subDevice);
    return KindsFactory::CreateSubDeviceProtocol(subDevice);
}

CBasePoolMethod* LCPumpFactory::CreatePoolMethod(REFCLSID kind, CKeyNode* node) {
    if (kind != CLSID_KindsLC) return KindsFactory::CreatePoolMethod(kind, node);
    auto* method = new CLCPumpTestMethod;
    method->SetDefault();
    // Without a node the method keeps its defaults. A failed load deletes the half-filled method
    // and answers null, so the caller owns only a complete one.
    if (node && !method->Load(node)) {
        delete method;
        return nullptr;
    }
    return method;
}

IState* LCPumpFactory::CreateState(REFCLSID kind) {
    if (kind == CLSID_KindsLC) return new CLCState;
    return KindsFactory::CreateState(kind);
}

CROConfig* LCPumpFactory::CreateROConfig(CKeyNode*) { return new kvo::sdk::test::FakeROConfig; }

CROConfigDlg* LCPumpFactory::CreateROConfigDlg(CDevice* device, CWnd*) {
    return new proptest::ScriptROConfigDlg(device, dialog);
}

CountingLC* LCPumpModule::pump(long devNo, long channel) const {
    // Switches MFC to this module's state until the function returns, so the device lookup runs
    // under it.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CDevice* device = FindDevice(devNo);
    return device ? dynamic_cast<CountingLC*>(device->GetSubDevice(channel, CLSID_KindsLC)) : nullptr;
}

PumpMethodProtocol* LCPumpModule::protocol(long devNo, long channel) const {
    CountingLC* sub = pump(devNo, channel);
    return sub ? dynamic_cast<PumpMethodProtocol*>(sub->GetProtocol()) : nullptr;
}

std::unique_ptr<CKeyNode> pumpMethodNode(const std::vector<CPumpGradientRow>& rows, double maxPressure,
                                         LPCTSTR text, bool stationTable) {
    CLCPumpTestMethod method;
    method.SetDefault();
    method.m_strMethodText = text;
    EXPECT_TRUE(method.GetGradient()->SetRows(rows));
    method.specific().m_dMaxPressure = maxPressure;
    auto node = std::make_unique<CKeyNode>(L"Method");
    // The method's parts go into the child, while the optional station table is saved beside it in
    // the node itself, from the same gradient.
    EXPECT_TRUE(method.Save(node->AddChild(kvo::sdk::lc::kSpecificMethodChild)));
    if (stationTable) method.GetGradient()->Save(node.get());
    return node;
}

std::vector<CPumpGradientRow> rowsOf(CCommonMethod* gradient) {
    auto* pg = dynamic_cast<CPumpGradient*>(gradient);
    // Another class of method fails the test here but yields an empty list, so the caller carries
    // on without a null dereference.
    EXPECT_NE(pg, nullptr);
    return pg ? pg->GetRows() : std::vector<CPumpGradientRow>{};
}

void CLCPumpTestMonitor::UpdateView() {
    // Counts every call, including those without a pump state, which show "-" instead of a flow.
    ++refreshes;
    auto* state = m_pSubDevice ? dynamic_cast<CLCState*>(m_pSubDevice->GetState()) : nullptr;
    if (state)
        m_strFlow.Format(L"%.3f ml/min", state->GetFlow());
    else
        m_strFlow = L"-";
}

}  // namespace lcpumptest
