// A module of a wire test's own for the instruments on the sync-word wire:
// its state (which holds the test program's resources), an application, a
// factory that makes `Device` with the module's frame layer `PipeProtocol`
// and its configurations, and one device whose pipe is open to a scripted
// peer (sync_frame_peer.h), and a recorder of the errors the station is
// told. Communication is not started, so every exchange runs on the test's
// thread. Work inside AFX_MANAGE_STATE(State()).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "Device.h"
#include "Pipe.h"
#include "kvo/mfc/module_state.h"
#include "recording_device_errors.h"
#include "sync_frame_peer.h"

namespace sync_frame_ref {

// What the station is told of a device's errors, from any thread.
using RecordingDeviceErrors = kvo_test::RecordingDeviceErrors;

template <class DeviceT, class PipeProtocol, class ROConfig, class RWConfig>
class ScriptedWireFactory : public IControlModuleFactory {
public:
    explicit ScriptedWireFactory(ScriptedPeer* peer) : m_pPeer(peer) {}
    CDevice* CreateDevice(long devNo) override {
        auto* device = new DeviceT;
        device->Init(devNo);
        return device;
    }
    CSubDevice* CreateSubDevice(CDevice*, REFCLSID) override { return nullptr; }
    CDeviceProtocol* CreateProtocol(CDevice*) override { return nullptr; }
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice*) override { return nullptr; }
    CSDKPrint* CreatePrint(HWND, REFCLSID, long) override { return nullptr; }
    CPipe* CreatePipe(CPipeConfig*, CRWConfig*) override { return new ScriptedPeerPipe<CPipe>(m_pPeer); }
    CPipeProxy* CreateRuntimeObject(CPipe*, void*) override { return nullptr; }
    IPipeProtocol* CreatePipeProtocol(CDevice*, int) override { return new PipeProtocol; }
    CROConfig* CreateROConfig(CKeyNode* node) override {
        auto* config = new ROConfig;
        config->SetDefault();
        if (node) config->Load(node);
        return config;
    }
    CRWConfig* CreateRWConfig(CKeyNode* node) override {
        auto* config = new RWConfig;
        if (node) config->Load(node);
        return config;
    }
    CBasePoolMethod* CreatePoolMethod(REFCLSID, CKeyNode*) override { return nullptr; }
    IState* CreateState(REFCLSID) override { return nullptr; }
    CROConfigDlg* CreateROConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CRWConfigDlg* CreateRWConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CDialog* CreateAboutDlg(CWnd*) override { return nullptr; }
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID) override { return nullptr; }
    CString GetName() override { return CString(L"SyncFrameWireTest"); }

private:
    ScriptedPeer* m_pPeer;
};

template <class DeviceT, class PipeProtocol, class ROConfig, class RWConfig, class PeerT = ScriptedPeer>
class ScriptedWireModule {
public:
    ScriptedWireModule() : m_pState(AfxGetStaticModuleState()) {
        AFX_MANAGE_STATE(m_pState);
        m_pApp = new CCtrlApp(L"SyncFrameWireTest");
        m_pApp->SetFactory(&m_Factory);
        m_pApp->InitInstance();
        m_pDevice = MakeDevice(1);
    }
    ~ScriptedWireModule() {
        AFX_MANAGE_STATE(m_pState);
        m_pDevice.reset();
        m_pApp->ExitInstance();
        delete m_pApp;
    }
    ScriptedWireModule(const ScriptedWireModule&) = delete;
    ScriptedWireModule& operator=(const ScriptedWireModule&) = delete;

    AFX_MODULE_STATE* State() { return m_pState; }
    PeerT& Peer() { return m_Peer; }
    DeviceT* Device() { return m_pDevice.get(); }
    // Another device of the module on the same peer, its pipe open.
    std::unique_ptr<DeviceT> MakeDevice(long devNo) {
        AFX_MANAGE_STATE(m_pState);
        std::unique_ptr<DeviceT> device(static_cast<DeviceT*>(m_Factory.CreateDevice(devNo)));
        device->OpenPipe();
        return device;
    }
    void SetDemo(bool on) {
        AFX_MANAGE_STATE(m_pState);
        SetDemoMode(on ? 1 : 0);
    }

private:
    AFX_MODULE_STATE* m_pState;
    PeerT m_Peer;
    ScriptedWireFactory<DeviceT, PipeProtocol, ROConfig, RWConfig> m_Factory{&m_Peer};
    CCtrlApp* m_pApp = nullptr;
    std::unique_ptr<DeviceT> m_pDevice;
};

}  // namespace sync_frame_ref
