// CRiloHIDFactory: where the RiloHID module's concrete classes come into
// being. The runtime and the device ask it by subdevice kind (the signal
// class identifier) and never name a concrete class. It keeps no state:
// every call builds a new object, owned by the caller, and any thread may
// call it.
#pragma once

#include "ModuleFactory.h"

class CRiloHIDFactory : public CControlModuleFactory {
public:
    CRiloHIDFactory() = default;
    ~CRiloHIDFactory() override = default;

    // A new CRiloHIDDevice, initialised with its number.
    CDevice* CreateDevice(long devNo) override;
    // A signal subdevice, initialised with the device; null for another kind.
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override;
    CDeviceProtocol* CreateProtocol(CDevice* device) override;
    // The signal's protocol; null (and an assertion) for no subdevice, null
    // for another kind.
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice* subDevice) override;
    // The signal's method print; null for another kind or a print type it
    // refuses.
    CSDKPrint* CreatePrint(HWND parent, REFCLSID kind, long printType) override;
    // Always the USB HID pipe, timed by the 32-bit tick count.
    CPipe* CreatePipe(CPipeConfig* pipeConfig, CRWConfig* config) override;
    CPipeProxy* CreateRuntimeObject(CPipe* pipe, void* reserved) override;
    IPipeProtocol* CreatePipeProtocol(CDevice* device, int pipeIndex) override;
    // Defaults, then the node when one is given; null when it cannot be
    // loaded.
    CROConfig* CreateROConfig(CKeyNode* node) override;
    CRWConfig* CreateRWConfig(CKeyNode* node) override;
    CBasePoolMethod* CreatePoolMethod(REFCLSID kind, CKeyNode* node) override;
    IState* CreateState(REFCLSID kind) override;
    CROConfigDlg* CreateROConfigDlg(CDevice* device, CWnd* parent) override;
    CRWConfigDlg* CreateRWConfigDlg(CDevice* device, CWnd* parent) override;
    CDialog* CreateAboutDlg(CWnd* parent) override;
    // The signals keep no data buffer: asked for one, the runtime is told
    // so ("0") and gets none.
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID kind) override;
    CString GetName() override { return CString(); }
};
