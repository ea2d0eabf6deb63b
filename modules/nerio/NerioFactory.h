// CNerioFactory: where the Nerio module's concrete classes come into being.
// The runtime, the COM layer and the device ask it by subdevice kind (the
// collector's class identifier) and never name a concrete class. It keeps
// no state: every call builds a new object, owned by the caller; any thread.
//
// What the HID pipe, its frame layer and the device protocol need joins in
// the next step of the module; until then those slots make nothing. The
// mark-table extension's custom data is no pool method: its property
// control makes it itself.
#pragma once

#include "ModuleFactory.h"

class CNerioFactory : public CControlModuleFactory {
public:
    CNerioFactory() = default;
    ~CNerioFactory() override = default;

    // A new CNerioDevice, initialised with its number.
    CDevice* CreateDevice(long devNo) override;
    // The collector, initialised with the device; null for another kind.
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override;
    CDeviceProtocol* CreateProtocol(CDevice*) override { return nullptr; }
    // The collector's protocol; null (and an assertion) for no subdevice,
    // null for another kind.
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice* subDevice) override;
    // The collector's method print for the window and print type; null for
    // another kind or a type the print refuses.
    CSDKPrint* CreatePrint(HWND parent, REFCLSID kind, long printType) override;
    CPipe* CreatePipe(CPipeConfig*, CRWConfig*) override { return nullptr; }
    CPipeProxy* CreateRuntimeObject(CPipe* pipe, void* reserved) override;
    IPipeProtocol* CreatePipeProtocol(CDevice*, int) override { return nullptr; }
    // Defaults, then the node when one is given; null when it cannot be
    // loaded.
    CROConfig* CreateROConfig(CKeyNode* node) override;
    CRWConfig* CreateRWConfig(CKeyNode* node) override;
    IState* CreateState(REFCLSID kind) override;
    // The collector's pool method, loaded from the node; null for another
    // kind or a node it cannot load.
    CBasePoolMethod* CreatePoolMethod(REFCLSID kind, CKeyNode* node) override;
    // The hardware information (CNerioROConfigDlg) and the device setup
    // (CNerioRWConfigDlg), owned by the caller.
    CROConfigDlg* CreateROConfigDlg(CDevice* device, CWnd* parent) override;
    CRWConfigDlg* CreateRWConfigDlg(CDevice* device, CWnd* parent) override;
    CDialog* CreateAboutDlg(CWnd* parent) override;
    // A collector keeps no data buffer: asking one for it is reported.
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID kind) override;
};
