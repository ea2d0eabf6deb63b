/*
 * Builds the RiloHID module's runtime objects on request. Requests that carry a subdevice kind,
 * directly or through a subdevice, are checked against the one signal class identifier, and
 * another kind yields null before anything is allocated. Configurations and the pool method pass
 * through CreateLoaded together with their key node, so loading is part of creating them. No call
 * depends on an earlier one.
 */
#include "RiloHIDFactory.h"

#include <memory>

#include "HIDClock.h"
#include "RiloHIDAbout.h"
#include "RiloHIDClassIds.h"
#include "RiloHIDDevice.h"
#include "RiloHIDPipeProtocol.h"
#include "RiloHIDProtocol.h"
#include "RiloHIDROConfig.h"
#include "RiloHIDROConfigDlg.h"
#include "RiloHIDRWConfig.h"
#include "RiloHIDRWConfigDlg.h"
#include "RiloHID_SignalAuxiliary/RiloHID_SignalAuxiliary.h"
#include "RiloHID_SignalAuxiliary/RiloHID_SignalAuxiliaryMethod.h"
#include "RiloHID_SignalAuxiliary/RiloHID_SignalAuxiliaryPrint.h"
#include "RiloHID_SignalAuxiliary/RiloHID_SignalAuxiliaryProtocol.h"
#include "RiloHID_SignalAuxiliary/RiloHID_SignalAuxiliaryState.h"
#include "USBHIDPipe.h"
#include "kvobase.h"

namespace {

constexpr LPCTSTR kSource = L"RiloHIDFactory";

bool IsSignalKind(REFCLSID clsid) { return IsEqualGUID(clsid, RILOHID_CLSID_SIGNAL) != FALSE; }

}  // namespace

CDevice* CRiloHIDFactory::CreateDevice(long devNo) {
    auto* device = new CRiloHIDDevice;
    // Init gives the device its number, its input start values and its poll, so it must run before
    // the pointer is handed out.
    device->Init(devNo);
    return device;
}

CSubDevice* CRiloHIDFactory::CreateSubDevice(CDevice* device, REFCLSID kind) {
    if (!IsSignalKind(kind)) return nullptr;
    auto* sub = new CRiloHID_SignalAuxiliary;
    sub->Init(device);
    return sub;
}

CDeviceProtocol* CRiloHIDFactory::CreateProtocol(CDevice* device) { return new CRiloHIDProtocol(device); }

ISubDeviceProtocol* CRiloHIDFactory::CreateSubDeviceProtocol(CSubDevice* subDevice) {
    if (!subDevice) {
        KvoAssertFailed(kSource, __LINE__, L"pSD");
        return nullptr;
    }
    const GUID* kind = subDevice->GetCLSID();
    // A subdevice without a class identifier counts as another kind: null, with no assertion.
    if (!kind || !IsSignalKind(*kind)) return nullptr;
    return new CRiloHID_SignalAuxiliaryProtocol(subDevice);
}

CSDKPrint* CRiloHIDFactory::CreatePrint(HWND parent, REFCLSID kind, long printType) {
    if (!IsSignalKind(kind)) return nullptr;
    auto print = std::make_unique<CRiloHID_SignalAuxiliaryPrint>();
    print->SetPrintTarget(parent, kind);
    // The unique_ptr still owns the print here, so a refused type destroys it on return; release()
    // gives up ownership only after the type was accepted.
    if (!print->SetPrintType(printType)) return nullptr;
    return print.release();
}

CPipe* CRiloHIDFactory::CreatePipe(CPipeConfig* pipeConfig, CRWConfig*) {
    return ConfigurePipe(new CUSBHIDPipe(TickCountClock()), pipeConfig);
}

CPipeProxy* CRiloHIDFactory::CreateRuntimeObject(CPipe* pipe, void*) { return CreatePipeProxy(pipe); }

// Device and pipe index are ignored: each pipe gets the same frame layer.
IPipeProtocol* CRiloHIDFactory::CreatePipeProtocol(CDevice*, int) { return new CRiloHIDPipeProtocol; }

CROConfig* CRiloHIDFactory::CreateROConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CRiloHIDROConfig>(), node);
}

CRWConfig* CRiloHIDFactory::CreateRWConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CRiloHIDRWConfig>(), node);
}

CBasePoolMethod* CRiloHIDFactory::CreatePoolMethod(REFCLSID kind, CKeyNode* node) {
    return IsSignalKind(kind) ? CreateLoaded(std::make_unique<CRiloHID_SignalAuxiliaryMethod>(), node) : nullptr;
}

IState* CRiloHIDFactory::CreateState(REFCLSID kind) {
    return IsSignalKind(kind) ? new CRiloHID_SignalAuxiliaryState : nullptr;
}

CROConfigDlg* CRiloHIDFactory::CreateROConfigDlg(CDevice* device, CWnd* parent) {
    return CopyDeviceROConfig(new CRiloHIDROConfigDlg(device, parent), device);
}

CRWConfigDlg* CRiloHIDFactory::CreateRWConfigDlg(CDevice* device, CWnd* parent) {
    return new CRiloHIDRWConfigDlg(device, parent);
}

CDialog* CRiloHIDFactory::CreateAboutDlg(CWnd*) { return new CRiloHIDAbout; }

CBaseFIFOBuffer* CRiloHIDFactory::CreateDataBuffer(REFCLSID kind) {
    // Both cases end in null; only the signal kind raises the assertion first.
    if (IsSignalKind(kind)) KvoAssertFailed(kSource, __LINE__, L"0");
    return nullptr;
}
