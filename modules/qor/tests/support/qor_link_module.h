// The Qor wrappers over the runtime's real link: a module of the test's own
// (framework state, application and a factory that makes the Qor test
// device, the handshake serial pipe or the TCP pipe, and the Qor line
// layer) and a user configuration with one pipe.
#pragma once

#include "sockets_started.h"

#include <memory>

#include "ControlModuleFactory.h"
#include "CtrlApp.h"
#include "DataClass.h"
#include "kvo/mfc/module_state.h"
#include "qor_model_link.h"

namespace qor_test {

class LinkSerialConfig : public CBaseSerialPipeConfig {
public:
    LPCTSTR GetClassName() const override { return L"QorLinkSerialConfig"; }
};

class LinkRWConfig : public CRWConfig {
public:
    LPCTSTR GetClassName() const override { return L"QorLinkRWConfig"; }
    int GetPipeConfigCount() const override { return 1; }
    CPipeConfig* GetPipeConfig(int index) const override;

    bool m_bSerial = true;
    mutable LinkSerialConfig m_Serial;
    mutable CTCPPipeConfig m_Tcp;
};

class LinkFactory : public IControlModuleFactory {
public:
    CDevice* CreateDevice(long devNo) override;
    CSubDevice* CreateSubDevice(CDevice*, REFCLSID) override { return nullptr; }
    CDeviceProtocol* CreateProtocol(CDevice*) override { return nullptr; }
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice*) override { return nullptr; }
    CSDKPrint* CreatePrint(HWND, REFCLSID, long) override { return nullptr; }
    // Every configuration but TCP gets the handshake serial pipe.
    CPipe* CreatePipe(CPipeConfig* pipeConfig, CRWConfig* config) override;
    CPipeProxy* CreateRuntimeObject(CPipe*, void*) override { return nullptr; }
    IPipeProtocol* CreatePipeProtocol(CDevice*, int) override;
    CROConfig* CreateROConfig(CKeyNode*) override { return nullptr; }
    CRWConfig* CreateRWConfig(CKeyNode*) override { return nullptr; }
    CBasePoolMethod* CreatePoolMethod(REFCLSID, CKeyNode*) override { return nullptr; }
    IState* CreateState(REFCLSID) override { return nullptr; }
    CROConfigDlg* CreateROConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CRWConfigDlg* CreateRWConfigDlg(CDevice*, CWnd*) override { return nullptr; }
    CDialog* CreateAboutDlg(CWnd*) override { return nullptr; }
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID) override { return nullptr; }
    CString GetName() override { return CString(L"QorLinkTest"); }
};

// Construct, then work inside AFX_MANAGE_STATE(module.State()).
class LinkModule {
public:
    LinkModule();
    ~LinkModule();
    AFX_MODULE_STATE* State() { return &m_State; }
    // A device with one pipe to COM `port` or to `address`:`tcpPort`.
    std::unique_ptr<QorTestDevice> SerialDevice(int port, long baudRate);
    std::unique_ptr<QorTestDevice> TcpDevice(BYTE hostByte, long tcpPort);

private:
    AFX_MODULE_STATE m_State{TRUE};
    LinkFactory m_Factory;
    CCtrlApp* m_pApp = nullptr;
};

}  // namespace qor_test

namespace qor_test {
using SocketsStarted = kvo::test::SocketsStarted;
}  // namespace qor_test
