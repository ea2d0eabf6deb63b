// COrvexDADFactory: where the OrvexDAD module's concrete classes come into
// being. The runtime, the COM layer and the device ask it by subdevice kind
// (the class identifiers of the Detector and PDADetector coclasses) and
// never name a concrete class. It keeps no state: every call builds a new
// object, owned by the caller, and any thread may call it.
#pragma once

#include "ModuleFactory.h"

class COrvexDADFactory : public CControlModuleFactory {
public:
    COrvexDADFactory() = default;
    ~COrvexDADFactory() override = default;

    // A new COrvexDADDevice, initialised with its number.
    CDevice* CreateDevice(long devNo) override;
    // The kind's subdevice, initialised with the device; null for another
    // kind (nothing is initialised then).
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override;
    // A protocol object over the device for a caller's few commands (the
    // device itself keeps its own).
    CDeviceProtocol* CreateProtocol(CDevice* device) override;
    // The protocol of the subdevice's kind; null (and an assertion) for no
    // subdevice, null for another kind.
    ISubDeviceProtocol* CreateSubDeviceProtocol(CSubDevice* subDevice) override;
    // The method reports are not part of the module yet: null for every kind.
    CSDKPrint* CreatePrint(HWND parent, REFCLSID kind, long printType) override;
    // Always the serial pipe whose CTS and DSR are the instrument's digital
    // inputs: the instrument has no network interface, so a pipe
    // configuration of another kind does not choose another pipe.
    CPipe* CreatePipe(CPipeConfig* pipeConfig, CRWConfig* config) override;
    CPipeProxy* CreateRuntimeObject(CPipe* pipe, void* reserved) override;
    // The OrvexDAD line layer.
    IPipeProtocol* CreatePipeProtocol(CDevice* device, int pipeIndex) override;
    // Defaults, then the node when one is given; null when it cannot be
    // loaded.
    CROConfig* CreateROConfig(CKeyNode* node) override;
    CRWConfig* CreateRWConfig(CKeyNode* node) override;
    // The kind's pool method, sharing its common part once attached, loaded
    // as the configurations are; null for another kind.
    CBasePoolMethod* CreatePoolMethod(REFCLSID kind, CKeyNode* node) override;
    IState* CreateState(REFCLSID kind) override;
    // The "Hardware Configuration" dialog with a copy of the device's
    // read-only configuration (none without a device).
    CROConfigDlg* CreateROConfigDlg(CDevice* device, CWnd* parent) override;
    // The "Detector Setup" dialog, whose Test identifies the instrument over
    // the device's line with the device protocol's identification.
    CRWConfigDlg* CreateRWConfigDlg(CDevice* device, CWnd* parent) override;
    // The module's about box (COrvexDADAbout).
    CDialog* CreateAboutDlg(CWnd* parent) override;
    // The plain point buffer for the channels, the spectrum buffer for the
    // PDA; null for another kind.
    CBaseFIFOBuffer* CreateDataBuffer(REFCLSID kind) override;
};
