// CUlmarDADFactory: where the UlmarDAD module's concrete classes come into
// being. The runtime and the device ask it by subdevice kind (the channel's
// class identifier) and never name a concrete class. It keeps no state:
// every call builds a new object, owned by the caller; any thread.
//
// Asked for a kind it does not know, it answers null. The setup and hardware
// dialogs are not made here yet: asked for them it answers null.
#pragma once

#include "ModuleFactory.h"

class CUlmarDADFactory : public CControlModuleFactory {
public:
    CUlmarDADFactory() = default;
    ~CUlmarDADFactory() override = default;

    // A new CUlmarDADDevice, initialised with its number.
    CDevice* CreateDevice(long devNo) override;
    // A channel, initialised with the device; null for another kind.
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override;
    CDeviceProtocol* CreateProtocol(CDevice* device) override;
    // The channel's protocol; null (and an assertion) for no subdevice, null
    // for another kind.
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice* subDevice) override;
    // The channel's method print; null for another kind or a print type the
    // print base refuses.
    CSDKPrint* CreatePrint(HWND parent, REFCLSID kind, long printType) override;
    // The serial line with CTS/DSR inputs, set up from the pipe settings.
    CPipe* CreatePipe(CPipeConfig* pipeConfig, CRWConfig* config) override;
    CPipeProxy* CreateRuntimeObject(CPipe* pipe, void* reserved) override;
    IPipeProtocol* CreatePipeProtocol(CDevice* device, int pipeIndex) override;
    // Defaults, then the node when one is given; null when it cannot be
    // loaded.
    CROConfig* CreateROConfig(CKeyNode* node) override;
    CRWConfig* CreateRWConfig(CKeyNode* node) override;
    // The channel's pool method, loaded from the node when one is given.
    CBasePoolMethod* CreatePoolMethod(REFCLSID kind, CKeyNode* node) override;
    // The channel's state; null for another kind.
    IState* CreateState(REFCLSID kind) override;
    CROConfigDlg* CreateROConfigDlg(CDevice* device, CWnd* parent) override;
    CRWConfigDlg* CreateRWConfigDlg(CDevice* device, CWnd* parent) override;
    CDialog* CreateAboutDlg(CWnd* parent) override;
    // The channel's point buffer; null for another kind.
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID kind) override;
};
