#include "com_fixture.h"

namespace comtest {

bool Script::answer(const std::string& op) {
    calls.push_back(op);
    switch (outcome) {
        case Outcome::Yes: return true;
        case Outcome::No: return false;
        case Outcome::ThrowRuntime: CSDKException::Throw(4040, 0, L"The lamp did not ignite.", L"comtest");
        case Outcome::ThrowOther: throw 42;
    }
    return false;
}

bool ScriptDetector::GetRange(double& value) {
    value = m_dRange;
    return m_pScript->answer("GetRange");
}

bool ScriptDetector::SetRange(double value) {
    if (!m_pScript->answer("SetRange")) return false;
    m_dRange = value;
    return true;
}

bool ScriptDetector::GetRate(double& value) {
    value = 10.0;
    return m_pScript->answer("GetRate");
}

bool ScriptDetector::GetBipolar(short& value) {
    value = 1;
    return m_pScript->answer("GetBipolar");
}

bool ScriptDetector::Start(long code) {
    m_pScript->startCodes.push_back(code);
    return CPBDetectorSubDevice::Start(code);
}

bool ScriptPDA::GetWavelengthRange(double& from, double& to, double& step) {
    from = 190.0;
    to = 640.0;
    step = 1.0;
    return m_pScript->answer("GetWavelengthRange");
}

bool ScriptPDA::GetBaseUnitZ(CString& unit, CString& axisName, bool& scalable, double& coefToBase) {
    unit = L"m";
    axisName = L"Wavelength";
    scalable = true;
    coefToBase = 0.001;
    return m_pScript->answer("GetBaseUnitZ");
}

CDevice* ScriptFactory::CreateDevice(long devNo) {
    if (m_Script.noDevice) return nullptr;
    return FakeFactory::CreateDevice(devNo);
}

CSubDevice* ScriptFactory::CreateSubDevice(CDevice* device, REFCLSID kind) {
    CSubDevice* sub = nullptr;
    if (kind == CLSID_FakeDetector) {
        auto* d = new ScriptDetector;
        d->m_pScript = &m_Script;
        sub = d;
    } else if (kind == CLSID_FakePDA) {
        auto* p = new ScriptPDA;
        p->m_pScript = &m_Script;
        sub = p;
    } else {
        return nullptr;
    }
    sub->Init(device);
    return sub;
}

INT_PTR ScriptConfigDlg::DoModal() {
    ++m_Script.dialogsShown;
    if (m_Script.dialogAnswer == 1) {
        if (auto* config = dynamic_cast<kvo::sdk::test::FakeRWConfig*>(GetRWConfig())) config->m_strTitle = L"edited";
        ConfirmConfig();
    } else {
        RestoreConfig();
    }
    return m_Script.dialogAnswer;
}

CRWConfigDlg* ScriptFactory::CreateRWConfigDlg(CDevice* device, CWnd*) { return new ScriptConfigDlg(device, m_Script); }

ComModule::ComModule() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    app = new CCtrlApp(L"comtest");
    app->SetFactory(&factory);
    app->InitInstance();
}

ComModule::~ComModule() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    SetDemoMode(0);
    app->ExitInstance();
    delete app;
}

}  // namespace comtest
