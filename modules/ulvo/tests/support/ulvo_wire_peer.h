// Support of the Ulvo wire tests: a small instrument of the test's own that
// answers sync-word requests as the test scripts it (payloads per command,
// refusals, silence, a wrong sequence number, a damaged CRC, a cut frame), a
// pipe that carries the module's requests to it, and a module of its own
// (state, application, factory) whose device talks to it through the
// runtime's send-and-wait and the module's frame layer. Communication is not
// started, so every exchange runs on the test's thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "DataClass.h"
#include "Device.h"
#include "Pipe.h"
#include "UlvoOutputState.h"
#include "UlvoProtocol.h"
#include "kvo/mfc/module_state.h"

namespace ulvo_wire {

using Bytes = std::vector<BYTE>;

struct UlvoSeenRequest {
    WORD sequence;
    WORD code;
    Bytes payload;
};

class UlvoPeer {
public:
    // What the instrument does with a command; Answer (the default for a
    // scripted payload) sends replies[code].
    enum class Fault { Answer, Refuse, Silent, WrongSequence, BadCrc, Cut, Garbage };

    // The reply payload per command; a command without one is refused.
    std::map<WORD, Bytes> replies;
    std::map<WORD, Fault> faults;
    // Every request that arrived intact (its CRC right), in order.
    std::vector<UlvoSeenRequest> seen;
    // Requests that arrived damaged or without their CRC.
    int damaged = 0;
    // When set, every intact request frame goes to it (an instrument model
    // of the simulator, say) and the frame it answers is sent back in place
    // of the script; an empty answer is silence.
    std::function<Bytes(const Bytes& request)> forward;

    // The bytes the instrument sends back for one request as written.
    Bytes Answer(const BYTE* data, DWORD length);
    // The codes of the requests seen, in order.
    std::vector<WORD> Codes() const;
};

// The pipe to the peer: what is written is answered at once, what is read is
// the answer.
class UlvoPeerPipe : public CPipe {
public:
    explicit UlvoPeerPipe(UlvoPeer* peer) : m_pPeer(peer) {}
    bool Open() override;
    bool IsOpen() override { return m_bOpen; }
    void Close() override { m_bOpen = false; }
    bool Write(const BYTE* data, DWORD length, DWORD* written) override;
    bool Read(BYTE* buffer, DWORD capacity, DWORD* read) override;

private:
    UlvoPeer* m_pPeer;
    Bytes m_Inbox;
    bool m_bOpen = false;
};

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
