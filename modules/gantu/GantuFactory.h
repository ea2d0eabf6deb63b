// CGantuFactory: where the Gantu module's concrete classes come into being.
// The runtime and the device ask it by subdevice kind (the class identifier
// of the pump channel) and never name a concrete class. It keeps no state:
// every call builds a new object, owned by the caller, and any thread may
// call it. The method print comes with the method pages; until then its
// slot answers null.
#pragma once

#include "ModuleFactory.h"

class CGantuFactory : public CControlModuleFactory {
public:
    CGantuFactory() = default;
    ~CGantuFactory() override = default;

    // A new CGantuDevice, initialised with its number.
    CDevice* CreateDevice(long devNo) override;
    // A pump channel, initialised with the device; null for another kind.
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override;
    CDeviceProtocol* CreateProtocol(CDevice* device) override;
    // The channel's protocol; null (and an assertion) for no subdevice,
    // null for another kind.
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice* subDevice) override;
    CSDKPrint* CreatePrint(HWND parent, REFCLSID kind, long printType) override;
    // The TCP pipe when the user configuration says the pump is on the
    // network, else the serial pipe; both carry the same frames.
    CPipe* CreatePipe(CPipeConfig* pipeConfig, CRWConfig* config) override;
    CPipeProxy* CreateRuntimeObject(CPipe* pipe, void* reserved) override;
    // A frame layer on the module's one sequence counter.
    IPipeProtocol* CreatePipeProtocol(CDevice* device, int pipeIndex) override;
    // Defaults, then the node when one is given; null when it cannot be
    // loaded.
    CROConfig* CreateROConfig(CKeyNode* node) override;
    CRWConfig* CreateRWConfig(CKeyNode* node) override;
    // The channel's state; null for another kind.
    IState* CreateState(REFCLSID kind) override;
    // The pump method (CGantu_LCMethod) for the channel's kind, loaded from
    // the node when one is given; null for another kind or a node that does
    // not load.
    CBasePoolMethod* CreatePoolMethod(REFCLSID kind, CKeyNode* node) override;
    // The "Hardware Configuration" dialog on a copy of the device's
    // read-only configuration.
    CROConfigDlg* CreateROConfigDlg(CDevice* device, CWnd* parent) override;
    // The "Pump Setup" dialog on the device's user configuration.
    CRWConfigDlg* CreateRWConfigDlg(CDevice* device, CWnd* parent) override;
    CDialog* CreateAboutDlg(CWnd* parent) override;
    // The pump keeps no data buffer. The runtime asks for one whenever it
    // initialises a channel, so "none" is the normal answer, not reported.
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID kind) override;
};
