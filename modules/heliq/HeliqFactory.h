// CHeliqFactory: where the Heliq module's concrete classes come into being.
// The runtime and the device ask it by subdevice kind (the thermostat's class
// identifier) and never name a concrete class. It keeps no state: every call
// builds a new object, owned by the caller, and any thread may call it.
//
// Not yet here: the print and the two configuration dialogs; until then
// their slots answer null.
#pragma once

#include "ModuleFactory.h"

class CHeliqFactory : public CControlModuleFactory {
public:
    CHeliqFactory() = default;
    ~CHeliqFactory() override = default;

    // A new CHeliqDevice, initialised with its number.
    CDevice* CreateDevice(long devNo) override;
    // The thermostat, initialised with the device; null for another kind.
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override;
    CDeviceProtocol* CreateProtocol(CDevice* device) override;
    // The thermostat's protocol; null (and an assertion) for no subdevice,
    // null for another kind.
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice* subDevice) override;
    CSDKPrint* CreatePrint(HWND parent, REFCLSID kind, long printType) override;
    // The TCP pipe when the user configuration says the thermostat is on
    // the network, else the serial pipe; both carry the same frames.
    CPipe* CreatePipe(CPipeConfig* pipeConfig, CRWConfig* config) override;
    CPipeProxy* CreateRuntimeObject(CPipe* pipe, void* reserved) override;
    // A frame layer on the module's one sequence counter.
    IPipeProtocol* CreatePipeProtocol(CDevice* device, int pipeIndex) override;
    // Defaults, then the node when one is given; null when it cannot be
    // loaded.
    CROConfig* CreateROConfig(CKeyNode* node) override;
    CRWConfig* CreateRWConfig(CKeyNode* node) override;
    // The thermostat's state; null for another kind.
    IState* CreateState(REFCLSID kind) override;
    CBasePoolMethod* CreatePoolMethod(REFCLSID kind, CKeyNode* node) override;
    CROConfigDlg* CreateROConfigDlg(CDevice* device, CWnd* parent) override;
    CRWConfigDlg* CreateRWConfigDlg(CDevice* device, CWnd* parent) override;
    CDialog* CreateAboutDlg(CWnd* parent) override;
    // The thermostat keeps no data buffer: asked for one, the runtime is
    // told so ("0") and gets none.
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID kind) override;
};
