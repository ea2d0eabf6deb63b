// CPemraFactory: where the Pemra module's concrete classes come into being.
// The runtime, the COM layer and the device ask it by subdevice kind (the
// class identifier of the collector coclass) and never name a concrete
// class. It keeps no state: every call builds a new object, owned by the
// caller, and any thread may call it.
#pragma once

#include "ModuleFactory.h"

class CPemraFactory : public CControlModuleFactory {
public:
    CPemraFactory() = default;
    ~CPemraFactory() override = default;

    // A new CPemraDevice, initialised with its number.
    CDevice* CreateDevice(long devNo) override;
    // The collector, initialised with the device; null for another kind.
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override;
    CDeviceProtocol* CreateProtocol(CDevice* device) override;
    // The collector's protocol; null (and an assertion) for no subdevice,
    // null for another kind.
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice* subDevice) override;
    // The collector's method print (its method and configurations come later,
    // from the COM print); null for another kind or a print type it refuses.
    CSDKPrint* CreatePrint(HWND parent, REFCLSID kind, long printType) override;
    // The TCP pipe when the user configuration says the collector is on the
    // network, else the serial pipe; both carry the same frames.
    CPipe* CreatePipe(CPipeConfig* pipeConfig, CRWConfig* config) override;
    CPipeProxy* CreateRuntimeObject(CPipe* pipe, void* reserved) override;
    // A frame layer with its own sequence counter, starting at 0.
    IPipeProtocol* CreatePipeProtocol(CDevice* device, int pipeIndex) override;
    // Defaults, then the node when one is given; null when it cannot be
    // loaded.
    CROConfig* CreateROConfig(CKeyNode* node) override;
    CRWConfig* CreateRWConfig(CKeyNode* node) override;
    IState* CreateState(REFCLSID kind) override;
    // The fraction method, loaded from the node; null for another kind or a
    // node it cannot load.
    CBasePoolMethod* CreatePoolMethod(REFCLSID kind, CKeyNode* node) override;
    CROConfigDlg* CreateROConfigDlg(CDevice* device, CWnd* parent) override;
    // The setup dialog ("FC Setup") on the device's user configuration.
    CRWConfigDlg* CreateRWConfigDlg(CDevice* device, CWnd* parent) override;
    CDialog* CreateAboutDlg(CWnd* parent) override;
    // A collector keeps no data buffer: null for every kind.
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID kind) override;
};
