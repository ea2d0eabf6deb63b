// CNerioFactory: where the Nerio module's concrete classes come into being.
// The runtime, the COM layer and the device ask it by subdevice kind (the
// collector's class identifier) and never name a concrete class. It keeps
// no state: every call builds a new object, owned by the caller; any thread.
//
// The box is reached through the shared HID unit: a USB HID pipe whatever
// the configured address kind, the report frame layer over it and the
// device protocol. The mark-table extension's custom data is no pool
// method: its property control makes it itself.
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
    // A new device protocol on `device` (the device embeds its own).
    CDeviceProtocol* CreateProtocol(CDevice* device) override;
    // The collector's protocol; null (and an assertion) for no subdevice,
    // null for another kind.
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice* subDevice) override;
    // The collector's method print for the window and print type; null for
    // another kind or a type the print refuses.
    CSDKPrint* CreatePrint(HWND parent, REFCLSID kind, long printType) override;
    // Always a USB HID pipe, set to the given pipe settings (without them,
    // the user configuration's).
    CPipe* CreatePipe(CPipeConfig* config, CRWConfig* rw) override;
    CPipeProxy* CreateRuntimeObject(CPipe* pipe, void* reserved) override;
    // The report frame layer: one input report from each 0 byte on.
    IPipeProtocol* CreatePipeProtocol(CDevice*, int) override;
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
