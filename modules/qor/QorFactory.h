// CQorFactory: where the Qor module's concrete classes come into being. The
// runtime, the COM layer and the device ask it by subdevice kind (the class
// identifiers of the Detector and PDA coclasses) and never name a concrete
// class. It keeps no state: every call builds a new object, owned by the
// caller, and any thread may call it.
#pragma once

#include "ModuleFactory.h"

class CQorFactory : public CControlModuleFactory {
public:
    CQorFactory() = default;
    ~CQorFactory() override = default;

    // A new CQorDevice, initialised with its number.
    CDevice* CreateDevice(long devNo) override;
    // The kind's subdevice, initialised with the device; null for another
    // kind (nothing is initialised then).
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override;
    CDeviceProtocol* CreateProtocol(CDevice* device) override;
    // The protocol of the subdevice's kind; null (and an assertion) for no
    // subdevice, null for another kind.
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice* subDevice) override;
    // The kind's method report set to the print type; null for another kind
    // or a print type the report does not know.
    CSDKPrint* CreatePrint(HWND parent, REFCLSID kind, long printType) override;
    // The TCP pipe when the user configuration says the instrument is on
    // the network ("DB_Interface" 1), else the serial pipe whose CTS and DSR
    // are the instrument's digital inputs.
    CPipe* CreatePipe(CPipeConfig* pipeConfig, CRWConfig* config) override;
    CPipeProxy* CreateRuntimeObject(CPipe* pipe, void* reserved) override;
    // The Qor line layer.
    IPipeProtocol* CreatePipeProtocol(CDevice* device, int pipeIndex) override;
    // Defaults, then the node when one is given; null when it cannot be
    // loaded.
    CROConfig* CreateROConfig(CKeyNode* node) override;
    CRWConfig* CreateRWConfig(CKeyNode* node) override;
    // The kind's pool method (sharing its common part once attached),
    // loaded as the configurations are; null for another kind.
    CBasePoolMethod* CreatePoolMethod(REFCLSID kind, CKeyNode* node) override;
    IState* CreateState(REFCLSID kind) override;
    CROConfigDlg* CreateROConfigDlg(CDevice* device, CWnd* parent) override;
    // A new setup dialog of the device.
    CRWConfigDlg* CreateRWConfigDlg(CDevice* device, CWnd* parent) override;
    // The module's about box (CQorAbout).
    CDialog* CreateAboutDlg(CWnd* parent) override;
    // The plain point buffer for the Detector channels, the spectrum buffer
    // for the PDA; null for another kind.
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID kind) override;
};
