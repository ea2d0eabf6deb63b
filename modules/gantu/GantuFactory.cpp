/*
 * Builds the module's objects on request, choosing the class by subdevice kind or by
 * configuration. The channel, its protocol, its state and its method exist for a single kind,
 * which one shared test recognises; another kind gets null. Devices and channels are initialised
 * before they are handed out, while configurations and methods pass through CreateLoaded with
 * their node.
 */
#include "GantuFactory.h"

#include <memory>

#include "GantuAbout.h"
#include "GantuClassIds.h"
#include "GantuDevice.h"
#include "GantuPipeProtocol.h"
#include "GantuProtocol.h"
#include "GantuROConfig.h"
#include "GantuROConfigDlg.h"
#include "GantuRWConfig.h"
#include "GantuRWConfigDlg.h"
#include "Gantu_LC/Gantu_LC.h"
#include "Gantu_LC/Gantu_LCMethod.h"
#include "Gantu_LC/Gantu_LCProtocol.h"
#include "Gantu_LC/Gantu_LCState.h"
#include "Pipe.h"
#include "TCPPipe2.h"
#include "kvobase.h"

namespace {

// Compared as 16 bytes; anything else (the controls' identifiers among
// them) is no subdevice kind of this module.
bool IsGantuLCKind(REFCLSID clsid) { return IsEqualGUID(clsid, GANTU_CLSID_LC) != FALSE; }

}  // namespace

// Init is virtual and runs as a separate step once the object is fully constructed.
CDevice* CGantuFactory::CreateDevice(long devNo) {
    auto* device = new CGantuDevice;
    device->Init(devNo);
    return device;
}

CSubDevice* CGantuFactory::CreateSubDevice(CDevice* device, REFCLSID kind) {
    if (!IsGantuLCKind(kind)) return nullptr;
    auto* sub = new CGantu_LC;
    sub->Init(device);
    return sub;
}

// This is a separate object from the protocol embedded in the device, which GetProtocol answers.
CDeviceProtocol* CGantuFactory::CreateProtocol(CDevice* device) { return new CGantuProtocol(device); }

// A missing subdevice is reported as a caller's error; an unfitting kind is an ordinary null
// without a report.
ISubDeviceProtocol* CGantuFactory::CreateSubDeviceProtocol(CSubDevice* subDevice) {
    if (!subDevice) {
        KvoAssertFailed(L"GantuFactory", __LINE__, L"pSD");
        return nullptr;
    }
    const GUID* kind = subDevice->GetCLSID();
    if (!kind || !IsGantuLCKind(*kind)) return nullptr;
    return new CGantu_LCProtocol(subDevice);
}

CSDKPrint* CGantuFactory::CreatePrint(HWND, REFCLSID, long) { return nullptr; }

// The cast gives null for a missing configuration or one of another type, and both cases end at
// the serial pipe. The choice is made once per pipe, so a changed interface setting takes effect
// only with a newly created pipe.
CPipe* CGantuFactory::CreatePipe(CPipeConfig* pipeConfig, CRWConfig* config) {
    auto* gantuConfig = dynamic_cast<CGantuRWConfig*>(config);
    CPipe* pipe = nullptr;
    if (gantuConfig && gantuConfig->m_nInterface == CGantuRWConfig::INTERFACE_LAN)
        pipe = new CTCPPipe2;
    else
        pipe = new CSerialPipe;
    return ConfigurePipe(pipe, pipeConfig);
}

CPipeProxy* CGantuFactory::CreateRuntimeObject(CPipe* pipe, void*) { return CreatePipeProxy(pipe); }

IPipeProtocol* CGantuFactory::CreatePipeProtocol(CDevice*, int) { return new CGantuPipeProtocol; }

// The unique_ptr owns the new object while it is being loaded, so a failed load does not leak it.
CROConfig* CGantuFactory::CreateROConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CGantuROConfig>(), node);
}

CRWConfig* CGantuFactory::CreateRWConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CGantuRWConfig>(), node);
}

IState* CGantuFactory::CreateState(REFCLSID kind) { return IsGantuLCKind(kind) ? new CGantu_LCState : nullptr; }

// The kind is tested first, so for another kind no method is built and the node stays unread.
CBasePoolMethod* CGantuFactory::CreatePoolMethod(REFCLSID kind, CKeyNode* node) {
    return IsGantuLCKind(kind) ? CreateLoaded(std::make_unique<CGantu_LCMethod>(), node) : nullptr;
}

CROConfigDlg* CGantuFactory::CreateROConfigDlg(CDevice* device, CWnd* parent) {
    return CopyDeviceROConfig(new CGantuROConfigDlg(device, parent), device);
}

CRWConfigDlg* CGantuFactory::CreateRWConfigDlg(CDevice* device, CWnd* parent) {
    return new CGantuRWConfigDlg(device, parent);
}

CDialog* CGantuFactory::CreateAboutDlg(CWnd*) { return new CGantuAbout; }

CBaseFIFOBuffer* CGantuFactory::CreateDataBuffer(REFCLSID) { return nullptr; }
