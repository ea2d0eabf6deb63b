// Support of the Pemra wire tests: a collector of the test's own that answers
// sync-word requests as the test scripts it (units/SyncFrame's scripted peer),
// the pipe that carries the module's requests to it, and a module of its own (state, application,
// factory) with one CPemraDevice that talks to it through the runtime's
// send-and-wait and the module's frame layer. Communication is not started,
// so every exchange runs on the test's thread.
#pragma once

#include <memory>
#include <vector>

#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "PemraDevice.h"
#include "Pipe.h"
#include "kvo/mfc/module_state.h"
#include "sync_frame_peer.h"

namespace pemra_wire {

using Bytes = std::vector<BYTE>;

using PemraSeenRequest = sync_frame_ref::SeenRequest;

class PemraPeer : public sync_frame_ref::ScriptedPeer {
public:
    // The codes seen other than status polls, in order.
    std::vector<WORD> CommandCodes() const;
    // A header-only reply for each code.
    void Acknowledge(std::initializer_list<WORD> codes);
};

using PemraPeerPipe = sync_frame_ref::ScriptedPeerPipe<CPipe>;

class PemraWireFactory : public IControlModuleFactory {
public:
    explicit PemraWireFactory(PemraPeer* peer) : m_pPeer(peer) {}
    CDevice* CreateDevice(long devNo) override;
    CSubDevice* CreateSubDevice(CDevice*, REFCLSID) override { return nullptr; }
    CDeviceProtocol* CreateProtocol(CDevice*) override { return nullptr; }
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice*) override { return nullptr; }
    CSDKPrint* CreatePrint(HWND, REFCLSID, long) override { return nullptr; }
    CPipe* CreatePipe(CPipeConfig*, CRWConfig*) override { return new PemraPeerPipe(m_pPeer); }
    CPipeProxy* CreateRuntimeObject(CPipe*, void*) override { return nullptr; }
    IPipeProtocol* CreatePipeProtocol(CDevice*, int) override;
    CROConfig* CreateROConfig(CKeyNode* node) override;
    CRWConfig* CreateRWConfig(CKeyNode* node) override;
    CBasePoolMethod* CreatePoolMethod(REFCLSID, CKeyNode*) override { return nullptr; }
    IState* CreateState(REFCLSID) override { return nullptr; }
    CROConfigDlg* CreateROConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CRWConfigDlg* CreateRWConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CDialog* CreateAboutDlg(CWnd*) override { return nullptr; }
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID) override { return nullptr; }
    CString GetName() override { return CString(L"PemraWireTest"); }

private:
    PemraPeer* m_pPeer;
};

// The test program's module with an application, the factory and devices
// whose pipes are open to `Peer()`. Work inside AFX_MANAGE_STATE(State()).
class PemraWireModule {
public:
    PemraWireModule();
    ~PemraWireModule();
    PemraWireModule(const PemraWireModule&) = delete;
    PemraWireModule& operator=(const PemraWireModule&) = delete;

    AFX_MODULE_STATE* State() { return m_pState; }
    PemraPeer& Peer() { return m_Peer; }
    CPemraDevice* Device() { return m_pDevice.get(); }
    // A second device of the module on the same peer, its pipe open.
    std::unique_ptr<CPemraDevice> MakeDevice(long devNo);
    void SetDemo(bool on);

private:
    AFX_MODULE_STATE* m_pState;
    PemraPeer m_Peer;
    PemraWireFactory m_Factory{&m_Peer};
    CCtrlApp* m_pApp = nullptr;
    std::unique_ptr<CPemraDevice> m_pDevice;
};

// A 48-byte status record with the collector state and the digital output.
Bytes PemraStatusPayload(BYTE state, BYTE digOut = 0);
// A 50-byte identification record.
Bytes PemraIdentPayload(const char* name, const char* model, const char* serial, WORD firmware, WORD year,
                        BYTE month, BYTE day);
// A 20-byte specification text.
Bytes PemraSpecPayload(const char* text);
// A rack definition: the 40-byte header with kind, defined flag and name.
Bytes PemraRackHeader(BYTE kind, BYTE defined, const char* name);
// A grid rack definition of 56 bytes.
Bytes PemraGridRack(const char* name, BYTE columns, BYTE rows, WORD volume, WORD height, BYTE defined = 1);

}  // namespace pemra_wire
