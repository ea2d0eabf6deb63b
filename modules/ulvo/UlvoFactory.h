// CUlvoFactory: where the Ulvo module's concrete classes come into being.
// The runtime, the COM layer and the device ask it by subdevice kind (the
// class identifier of the detector coclass) and never name a concrete class.
// It keeps no state: every call builds a new object, owned by the caller,
// and any thread may call it.
#pragma once

#include "ModuleFactory.h"

class CUlvoFactory : public CControlModuleFactory {
public:
    CUlvoFactory() = default;
    ~CUlvoFactory() override = default;

    // A new CUlvoDevice, initialised with its number.
    CDevice* CreateDevice(long devNo) override;
    // The detector, initialised with the device; null for another kind.
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override;
    CDeviceProtocol* CreateProtocol(CDevice* device) override;
    // The detector's protocol; null (and an assertion) for no subdevice,
    // null for another kind.
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice* subDevice) override;
    // The detector's method print; null for another kind or a print type it
    // refuses.
    CSDKPrint* CreatePrint(HWND parent, REFCLSID kind, long printType) override;
    // The TCP pipe when the user configuration says the instrument is on
    // the network, else the serial pipe.
    CPipe* CreatePipe(CPipeConfig* pipeConfig, CRWConfig* config) override;
    CPipeProxy* CreateRuntimeObject(CPipe* pipe, void* reserved) override;
    IPipeProtocol* CreatePipeProtocol(CDevice* device, int pipeIndex) override;
    // Defaults, then the node when one is given; null when it cannot be
    // loaded.
    CROConfig* CreateROConfig(CKeyNode* node) override;
    CRWConfig* CreateRWConfig(CKeyNode* node) override;
    // The detector's pool method with a common part of its own, loaded from
    // the node; null for another kind or a node it cannot load.
    CBasePoolMethod* CreatePoolMethod(REFCLSID kind, CKeyNode* node) override;
    IState* CreateState(REFCLSID kind) override;
    CROConfigDlg* CreateROConfigDlg(CDevice* device, CWnd* parent) override;
    CRWConfigDlg* CreateRWConfigDlg(CDevice* device, CWnd* parent) override;
    CDialog* CreateAboutDlg(CWnd* parent) override;
    // The plain point buffer of the detector; null for another kind.
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID kind) override;
};
