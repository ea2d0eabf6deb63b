// Support of the Gantu configuration and setup tests: the module's own
// factory, device and channels over a scripted pump (units/SyncFrame's
// scripted peer) in place of a real pipe, with an application of the test's
// own. The device is made by the factory with its default configurations;
// Build() gives it its channels and opens its pipe. Communication is not
// started: every exchange runs on the test's thread. Work inside
// AFX_MANAGE_STATE(State()).
#pragma once

#include <memory>

#include "CtrlApp.h"
#include "GantuDevice.h"
#include "GantuFactory.h"
#include "GantuROConfig.h"
#include "GantuRWConfig.h"
#include "LCSubDevice.h"
#include "Pipe.h"
#include "kvo/mfc/module_state.h"
#include "sync_frame_peer.h"

namespace gantu_device_test {

using Bytes = std::vector<BYTE>;
using GantuScriptedPeer = sync_frame_ref::ScriptedPeer;

// The module's factory with the scripted pump behind every pipe.
class GantuScriptedFactory : public CGantuFactory {
public:
    explicit GantuScriptedFactory(GantuScriptedPeer* peer) : m_pPeer(peer) {}
    CPipe* CreatePipe(CPipeConfig*, CRWConfig*) override {
        return new sync_frame_ref::ScriptedPeerPipe<CPipe>(m_pPeer);
    }

private:
    GantuScriptedPeer* m_pPeer;
};

class GantuDeviceModule {
public:
    GantuDeviceModule() : m_pState(AfxGetStaticModuleState()) {
        AFX_MANAGE_STATE(m_pState);
        m_pApp = new CCtrlApp(L"GantuDeviceTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
        m_pDevice.reset(static_cast<CGantuDevice*>(m_Factory.CreateDevice(1)));
    }
    ~GantuDeviceModule() {
        AFX_MANAGE_STATE(m_pState);
        SetDemoMode(0);
        for (int i = 0; i < m_pDevice->GetSubDeviceCount(); ++i)
            if (auto* channel = Channel(i)) channel->StopWorkers();
        m_pDevice.reset();
        m_pApp->ExitInstance();
        delete m_pApp;
    }
    GantuDeviceModule(const GantuDeviceModule&) = delete;
    GantuDeviceModule& operator=(const GantuDeviceModule&) = delete;

    AFX_MODULE_STATE* State() { return m_pState; }
    GantuScriptedPeer& Peer() { return m_Peer; }
    CGantuFactory& Factory() { return m_Factory; }
    CGantuDevice* Device() { return m_pDevice.get(); }
    CGantuRWConfig* RW() { return m_pDevice->GetRWConfig(); }
    CGantuROConfig* RO() { return m_pDevice->GetROConfig(); }
    CLCSubDevice* Channel(int index = 0) {
        return dynamic_cast<CLCSubDevice*>(m_pDevice->GetSubDeviceAt(index));
    }

    // `channels` channel records named after the pump, the channels made
    // from them, the pipe open to the scripted pump.
    void Build(int channels) {
        AFX_MANAGE_STATE(m_pState);
        RW()->m_nLCCount = channels;
        RW()->NameChannels();
        m_pDevice->EnsureSubDevices();
        m_pDevice->OpenPipe();
    }
    void SetDemo(bool on) {
        AFX_MANAGE_STATE(m_pState);
        SetDemoMode(on ? 1 : 0);
    }

private:
    AFX_MODULE_STATE* m_pState;
    GantuScriptedPeer m_Peer;
    GantuScriptedFactory m_Factory{&m_Peer};
    CCtrlApp* m_pApp = nullptr;
    std::unique_ptr<CGantuDevice> m_pDevice;
};

// An identification record of the pump.
inline Bytes GantuDeviceIdent(const char* name, const char* model, const char* serial, WORD firmware) {
    return sync_frame_ref::IdentPayload(name, model, serial, firmware, 2024, 5, 17);
}

}  // namespace gantu_device_test
