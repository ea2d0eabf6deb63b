// CUbraFactory: where the Ubra module's concrete classes come into being.
// The runtime and the device ask it by subdevice kind (the class identifier
// of the pump) and never name a concrete class. It keeps no state: every
// call builds a new object, owned by the caller, and any thread may call it.
//
// The hardware and setup dialogs join with the module's windows; until then
// their slots answer null.
#pragma once

#include "ModuleFactory.h"

class CUbraFactory : public CControlModuleFactory {
public:
    CUbraFactory() = default;
    ~CUbraFactory() override = default;

    // A new CUbraDevice, initialised with its number.
    CDevice* CreateDevice(long devNo) override;
    // The pump subdevice, initialised with the device; null for another kind.
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override;
    CDeviceProtocol* CreateProtocol(CDevice* device) override;
    // The pump's protocol; null (and an assertion) for no subdevice, null for
    // another kind.
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice* subDevice) override;
    // The pump's method print, set up for `parent` and the print type; null
    // for another kind or a print type it refuses.
    CSDKPrint* CreatePrint(HWND parent, REFCLSID kind, long printType) override;
    // Always the serial line: the pump has no network interface.
    CPipe* CreatePipe(CPipeConfig* pipeConfig, CRWConfig* config) override;
    CPipeProxy* CreateRuntimeObject(CPipe* pipe, void* reserved) override;
    IPipeProtocol* CreatePipeProtocol(CDevice* device, int pipeIndex) override;
    // Defaults, then the node when one is given; null when it cannot be
    // loaded.
    CROConfig* CreateROConfig(CKeyNode* node) override;
    CRWConfig* CreateRWConfig(CKeyNode* node) override;
    // The pump's state; null for another kind.
    IState* CreateState(REFCLSID kind) override;
    // The pump method loaded from the node; null for another kind or a node
    // it cannot load.
    CBasePoolMethod* CreatePoolMethod(REFCLSID kind, CKeyNode* node) override;
    CROConfigDlg* CreateROConfigDlg(CDevice* device, CWnd* parent) override;
    CRWConfigDlg* CreateRWConfigDlg(CDevice* device, CWnd* parent) override;
    CDialog* CreateAboutDlg(CWnd* parent) override;
    // The pump keeps no data buffer; asking for one for the pump is the
    // caller's fault (reported).
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID kind) override;
};
