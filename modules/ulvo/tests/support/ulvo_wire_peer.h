// Support of the Ulvo wire tests: a small instrument of the test's own that
// answers sync-word requests as the test scripts it (payloads per command,
// refusals, silence, a wrong sequence number, a damaged CRC, a cut frame), a
// pipe that carries the module's requests to it, and a module of its own
// (state, application, factory) whose device talks to it through the
// runtime's send-and-wait and the module's frame layer. Communication is not
// started, so every exchange runs on the test's thread.
#pragma once

#include <memory>
#include <vector>

#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "DataClass.h"
#include "Device.h"
#include "Pipe.h"
#include "UlvoOutputState.h"
#include "UlvoProtocol.h"
#include "kvo/mfc/module_state.h"
#include "sync_frame_peer.h"

namespace ulvo_wire {

using Bytes = std::vector<BYTE>;

using UlvoSeenRequest = sync_frame_ref::SeenRequest;
using UlvoPeer = sync_frame_ref::ScriptedPeer;
// The pipe to the peer: what is written is answered at once, what is read is
// the answer.
using UlvoPeerPipe = sync_frame_ref::ScriptedPeerPipe<CPipe>;

class UlvoWireDevice : public CIndivisibleDevice, public CUlvoOutputState {
public:
    CDeviceProtocol* GetProtocol() override { return &m_Protocol; }
    CUlvoProtocol m_Protocol{this};
};

// A user configuration with no pipe settings: the factory makes the one pipe.
class UlvoWireRWConfig : public CRWConfig {
public:
    LPCTSTR GetClassName() const override { return L"UlvoWireRWConfig"; }
};

class UlvoWireFactory : public IControlModuleFactory {
public:
    explicit UlvoWireFactory(UlvoPeer* peer) : m_pPeer(peer) {}
    CDevice* CreateDevice(long devNo) override;
    CSubDevice* CreateSubDevice(CDevice*, REFCLSID) override { return nullptr; }
    CDeviceProtocol* CreateProtocol(CDevice*) override { return nullptr; }
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice*) override { return nullptr; }
    CSDKPrint* CreatePrint(HWND, REFCLSID, long) override { return nullptr; }
    CPipe* CreatePipe(CPipeConfig*, CRWConfig*) override { return new UlvoPeerPipe(m_pPeer); }
    CPipeProxy* CreateRuntimeObject(CPipe*, void*) override { return nullptr; }
    IPipeProtocol* CreatePipeProtocol(CDevice*, int) override;
    CROConfig* CreateROConfig(CKeyNode* node) override;
    CRWConfig* CreateRWConfig(CKeyNode*) override { return new UlvoWireRWConfig; }
    CBasePoolMethod* CreatePoolMethod(REFCLSID, CKeyNode*) override { return nullptr; }
    IState* CreateState(REFCLSID) override { return nullptr; }
    CROConfigDlg* CreateROConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CRWConfigDlg* CreateRWConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CDialog* CreateAboutDlg(CWnd*) override { return nullptr; }
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID) override { return nullptr; }
    CString GetName() override { return CString(L"UlvoWireTest"); }

private:
    UlvoPeer* m_pPeer;
};

// The test program's module (its state holds the module's resources) with an
// application, the factory and one device whose pipe is open to `Peer()`.
// Work inside AFX_MANAGE_STATE(State()).
class UlvoWireModule {
public:
    UlvoWireModule();
    ~UlvoWireModule();
    UlvoWireModule(const UlvoWireModule&) = delete;
    UlvoWireModule& operator=(const UlvoWireModule&) = delete;

    AFX_MODULE_STATE* State() { return m_pState; }
    UlvoPeer& Peer() { return m_Peer; }
    UlvoWireDevice* Device() { return m_pDevice.get(); }
    void SetDemo(bool on);

private:
    AFX_MODULE_STATE* m_pState;
    UlvoPeer m_Peer;
    UlvoWireFactory m_Factory{&m_Peer};
    CCtrlApp* m_pApp = nullptr;
    std::unique_ptr<UlvoWireDevice> m_pDevice;
};

// An identification payload of 50 bytes.
Bytes UlvoIdentPayload(const char* name, const char* model, const char* serial, WORD firmware, WORD year,
                       BYTE month, BYTE day);
// A 20-byte specification text.
Bytes UlvoSpecPayload(const char* text);

}  // namespace ulvo_wire
