// Support of the Ubra pump and configuration tests: the module's own
// factory, device and pump over a scripted pump (ubra_line_peer.h) in place
// of a serial line, with an application of the test's own and a record of
// the errors the station is told. The device is made by the factory with its
// default configurations; Build() gives it its pump and opens its pipe.
// Communication is not started: every exchange runs on the test's thread
// (or the gradient runner's). Work inside AFX_MANAGE_STATE(State()).
#pragma once

#include <memory>
#include <string>

#include "CtrlApp.h"
#include "Pipe.h"
#include "UbraDevice.h"
#include "UbraFactory.h"
#include "UbraROConfig.h"
#include "UbraRWConfig.h"
#include "Ubra_LC/Ubra_LC.h"
#include "Ubra_LC/Ubra_LCProtocol.h"
#include "kvo/mfc/module_state.h"
#include "recording_device_errors.h"
#include "ubra_line_peer.h"
#include "ubra_test_method.h"

namespace ubra_test {

// The module's factory with the scripted pump behind the pipe.
class UbraScriptedFactory : public CUbraFactory {
public:
    explicit UbraScriptedFactory(UbraLinePeer* peer) : m_pPeer(peer) {}
    CPipe* CreatePipe(CPipeConfig*, CRWConfig*) override { return new UbraLinePeerPipe<CPipe>(m_pPeer); }
    // The test's pump method in place of the module's.
    CBasePoolMethod* CreatePoolMethod(REFCLSID kind, CKeyNode* node) override {
        if (!IsEqualGUID(kind, UBRA_CLSID_LC)) return nullptr;
        return CreateLoaded(std::make_unique<UbraTestMethod>(), node);
    }

private:
    UbraLinePeer* m_pPeer;
};

class UbraDeviceModule {
public:
    UbraDeviceModule() : m_pState(AfxGetStaticModuleState()) {
        AFX_MANAGE_STATE(m_pState);
        m_pApp = new CCtrlApp(L"UbraDeviceTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
        m_pDevice.reset(static_cast<CUbraDevice*>(m_Factory.CreateDevice(1)));
        m_pDevice->SetErrorSink(&m_Errors, 0);
    }
    ~UbraDeviceModule() {
        AFX_MANAGE_STATE(m_pState);
        SetDemoMode(0);
        for (int i = 0; i < m_pDevice->GetSubDeviceCount(); ++i)
            if (auto* pump = Pump(i)) pump->StopWorkers();
        m_pDevice.reset();
        m_pApp->ExitInstance();
        delete m_pApp;
    }
    UbraDeviceModule(const UbraDeviceModule&) = delete;
    UbraDeviceModule& operator=(const UbraDeviceModule&) = delete;

    AFX_MODULE_STATE* State() { return m_pState; }
    UbraLinePeer& Peer() { return m_Peer; }
    CUbraFactory& Factory() { return m_Factory; }
    CUbraDevice* Device() { return m_pDevice.get(); }
    CUbraRWConfig* RW() { return m_pDevice->GetRWConfig(); }
    CUbraROConfig* RO() { return m_pDevice->GetROConfig(); }
    CUbra_LC* Pump(int index = 0) { return dynamic_cast<CUbra_LC*>(m_pDevice->GetSubDeviceAt(index)); }
    CUbra_LCState* PumpState() { return Pump()->GetUbraState(); }
    CUbra_LCProtocol* Protocol() { return dynamic_cast<CUbra_LCProtocol*>(Pump()->GetProtocol()); }
    UbraTestMethod* Method() { return dynamic_cast<UbraTestMethod*>(Pump()->GetCurrentMethod()); }
    kvo_test::RecordingDeviceErrors& Errors() { return m_Errors; }

    // The pump made from the user configuration, the pipe open to the
    // scripted pump; `model` the read-only configuration's model text.
    void Build(const wchar_t* model = L"UBRAS050", bool fineFlow = false) {
        AFX_MANAGE_STATE(m_pState);
        m_pDevice->EnsureSubDevices();
        m_pDevice->OpenPipe();
        RO()->SetModelText(model);
        RO()->m_nFineFlow = fineFlow ? 1 : 0;
    }
    void SetDemo(bool on) {
        AFX_MANAGE_STATE(m_pState);
        SetDemoMode(on ? 1 : 0);
    }

private:
    AFX_MODULE_STATE* m_pState;
    UbraLinePeer m_Peer;
    UbraScriptedFactory m_Factory{&m_Peer};
    CCtrlApp* m_pApp = nullptr;
    std::unique_ptr<CUbraDevice> m_pDevice;
    kvo_test::RecordingDeviceErrors m_Errors;
};

}  // namespace ubra_test
