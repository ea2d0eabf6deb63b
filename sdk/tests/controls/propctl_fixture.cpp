/*
 * Plays the instrument, the factory and the station for the property-control tests. A FactoryScope
 * installs the factory in the application for its lifetime, and the framework then gets pool
 * methods, states, protocols and the configuration dialog from it. Methods cross the control's
 * border as CKeyNode trees: methodTree saves a pool into one, giveMethod and takeMethod pass it in
 * and out, and treeRange and treeRate load it into a fresh pool to read a value back.
 */
#include "propctl_fixture.h"

namespace proptest {

bool InstrumentProtocol::ReadMethodFromInstrument(bool master, CBasePoolMethod* method) {
    FakeSubProtocol::ReadMethodFromInstrument(master, method);
    auto* pool = dynamic_cast<CPropPool*>(method);
    if (!pool) return false;
    // Only the range is replaced; the rate stays as the base call left it. A method of another
    // type is refused, but the base call has already run by then.
    pool->m_Specific.m_dRange = instrumentRange;
    return true;
}

bool InstrumentProtocol::WriteMethodToInstrument(bool master, CBasePoolMethod* method) {
    FakeSubProtocol::WriteMethodToInstrument(master, method);
    auto* pool = dynamic_cast<CPropPool*>(method);
    if (!pool) return false;
    sentRange = pool->range();
    return true;
}

INT_PTR ScriptROConfigDlg::DoModal() {
    ++m_Script.shown;
    m_Script.title = static_cast<LPCTSTR>(GetTitle());
    if (auto* config = dynamic_cast<kvo::sdk::test::FakeROConfig*>(m_pConfig)) {
        // The serial is recorded before it is overwritten, so serialSeen holds what the dialog was
        // opened with and not the typed text.
        m_Script.serialSeen = static_cast<LPCTSTR>(config->m_strSerial);
        config->m_strSerial = m_Script.serialTyped.c_str();
    }
    return m_Script.answer;
}

CBasePoolMethod* PropFactory::CreatePoolMethod(REFCLSID kind, CKeyNode* node) {
    if (kind != CLSID_FakeDetector && kind != CLSID_FakePDA) return nullptr;
    auto* pool = new CPropPool;
    pool->SetDefault();
    // A null node leaves the defaults in place. A node that does not load frees the pool, and the
    // caller gets null just as for an unknown kind.
    if (node && !pool->Load(node)) {
        delete pool;
        return nullptr;
    }
    return pool;
}

IState* PropFactory::CreateState(REFCLSID kind) {
    if (kind != CLSID_FakeDetector && kind != CLSID_FakePDA) return nullptr;
    return new PropState;
}

ISubDeviceProtocol* PropFactory::CreateSubDeviceProtocol(CSubDevice* subDevice) {
    auto* protocol = new InstrumentProtocol;
    protocol->m_pSub = subDevice;
    return protocol;
}

CROConfigDlg* PropFactory::CreateROConfigDlg(CDevice* device, CWnd*) {
    // The dialog's base takes its own copy of the configuration from the factory.
    return new ScriptROConfigDlg(device, dialog);
}

FactoryScope::FactoryScope(IControlModuleFactory& factory) : m_Factory(factory) {
    frametest::startModule();
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CCtrlApp* app = GetCtrlApp();
    EXPECT_NE(app, nullptr);
    if (!app) return;
    m_pPrevious = app->GetFactory();
    app->SetFactory(&m_Factory);
}

FactoryScope::~FactoryScope() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // Devices go while the test's factory is still installed; the previous factory is put back
    // last.
    SetDemoMode(0);
    for (long devNo : m_Devices) DeleteDevice(devNo);
    if (CCtrlApp* app = GetCtrlApp()) app->SetFactory(m_pPrevious);
}

CDevice* FactoryScope::addDevice(long devNo) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CDevice* device = m_Factory.CreateDevice(devNo);
    // A refused device still belongs to this function and is deleted here; only registered numbers
    // enter m_Devices.
    if (RegisterDevice(device) != 0) {
        delete device;
        ADD_FAILURE() << "device " << devNo << " not registered";
        return nullptr;
    }
    m_Devices.push_back(devNo);
    return device;
}

void FactoryScope::deleteDevice(long devNo) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    DeleteDevice(devNo);
    // Forgetting the number keeps the destructor from deleting the device a second time.
    std::erase(m_Devices, devNo);
}

std::unique_ptr<CKeyNode> methodTree(double range, double rate) {
    CPropPool pool;
    pool.SetDefault();
    pool.m_Specific.m_dRange = range;
    pool.m_Common.m_dRate = rate;
    auto tree = std::make_unique<CKeyNode>(L"Method");
    pool.Save(tree.get());
    return tree;
}

namespace {
CPropPool loaded(CKeyNode& tree) {
    CPropPool pool;
    pool.SetDefault();
    // A failed load marks the test as failed but does not end it, so the caller still gets a pool
    // to read.
    EXPECT_TRUE(pool.Load(&tree));
    return pool;
}
}  // namespace

double treeRange(CKeyNode& tree) { return loaded(tree).range(); }
double treeRate(CKeyNode& tree) { return loaded(tree).m_Common.m_dRate; }

HWND pageWindow(HWND control, int itemId) {
    HWND item = kvo::user::drive::findById(control, itemId);
    return item ? ::GetParent(item) : nullptr;
}

HRESULT takeMethod(IBaseProperty* control, CKeyNode& tree) {
    // A count of -1 asks for the tree form, in which the byte pointer is really a CKeyNode. The
    // control must leave the count at -1.
    LONG count = -1;
    HRESULT hr = control->GetMethod(reinterpret_cast<BYTE*>(&tree), &count);
    EXPECT_EQ(count, -1);
    return hr;
}

HRESULT giveMethod(IBaseProperty* control, CKeyNode* tree) {
    return control->SetMethod(reinterpret_cast<BYTE*>(tree), -1);
}

std::vector<std::wstring> expressions(const kvo::base::AssertCapture& capture) {
    std::vector<std::wstring> out;
    for (const auto& report : capture.reports()) out.push_back(report.expression);
    return out;
}

}  // namespace proptest
