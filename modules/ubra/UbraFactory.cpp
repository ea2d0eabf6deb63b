/*
 * Creates the module's objects on the runtime's request: device, pump, protocols, pipe,
 * configurations, method, state and dialogs. Functions that receive a subdevice kind answer null
 * for anything but the Ubra pump. Objects are returned as raw pointers for the caller to take
 * over, and configurations and methods pass through CreateLoaded with the given key node first.
 */
#include "UbraFactory.h"

#include <memory>

#include "Pipe.h"
#include "UbraAbout.h"
#include "UbraClassIds.h"
#include "UbraDevice.h"
#include "UbraPipeProtocol.h"
#include "UbraProtocol.h"
#include "UbraROConfig.h"
#include "UbraROConfigDlg.h"
#include "UbraRWConfig.h"
#include "UbraRWConfigDlg.h"
#include "Ubra_LC/Ubra_LC.h"
#include "Ubra_LC/Ubra_LCMethod.h"
#include "Ubra_LC/Ubra_LCPrint.h"
#include "Ubra_LC/Ubra_LCProtocol.h"
#include "Ubra_LC/Ubra_LCState.h"
#include "kvobase.h"

namespace {

constexpr LPCTSTR kSource = L"UbraFactory";

bool IsUbraLCKind(REFCLSID clsid) { return IsEqualGUID(clsid, UBRA_CLSID_LC) != FALSE; }

}  // namespace

CDevice* CUbraFactory::CreateDevice(long devNo) {
    auto* device = new CUbraDevice;
    // Init follows construction as a separate step, and the device is handed out only after it.
    device->Init(devNo);
    return device;
}

CSubDevice* CUbraFactory::CreateSubDevice(CDevice* device, REFCLSID kind) {
    if (!IsUbraLCKind(kind)) return nullptr;
    auto* sub = new CUbra_LC;
    sub->Init(device);
    return sub;
}

CDeviceProtocol* CUbraFactory::CreateProtocol(CDevice* device) { return new CUbraProtocol(device); }

ISubDeviceProtocol* CUbraFactory::CreateSubDeviceProtocol(CSubDevice* subDevice) {
    // A missing subdevice is a caller's error and is reported, while a foreign or missing kind
    // just gives null.
    if (!subDevice) {
        KvoAssertFailed(kSource, __LINE__, L"pSD");
        return nullptr;
    }
    const GUID* kind = subDevice->GetCLSID();
    if (!kind || !IsUbraLCKind(*kind)) return nullptr;
    return new CUbra_LCProtocol(subDevice);
}

CSDKPrint* CUbraFactory::CreatePrint(HWND parent, REFCLSID kind, long printType) {
    if (!IsUbraLCKind(kind)) return nullptr;
    // Held by a smart pointer until the print type is accepted, so a refused type frees the object
    // before null is returned.
    auto print = std::make_unique<CUbra_LCPrint>();
    print->SetPrintTarget(parent, kind);
    if (!print->SetPrintType(printType)) return nullptr;
    return print.release();
}

CPipe* CUbraFactory::CreatePipe(CPipeConfig* pipeConfig, CRWConfig*) {
    return ConfigurePipe(new CSerialPipe, pipeConfig);
}

CPipeProxy* CUbraFactory::CreateRuntimeObject(CPipe* pipe, void*) { return CreatePipeProxy(pipe); }

IPipeProtocol* CUbraFactory::CreatePipeProtocol(CDevice*, int) { return new CUbraPipeProtocol; }

CROConfig* CUbraFactory::CreateROConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CUbraROConfig>(), node);
}

CRWConfig* CUbraFactory::CreateRWConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CUbraRWConfig>(), node);
}

IState* CUbraFactory::CreateState(REFCLSID kind) { return IsUbraLCKind(kind) ? new CUbra_LCState : nullptr; }

CBasePoolMethod* CUbraFactory::CreatePoolMethod(REFCLSID kind, CKeyNode* node) {
    return IsUbraLCKind(kind) ? CreateLoaded(std::make_unique<CUbra_LCMethod>(), node) : nullptr;
}

// The hardware and setup dialogs join with the module's windows.
CROConfigDlg* CUbraFactory::CreateROConfigDlg(CDevice* device, CWnd* parent) {
    // The dialog gets the device's read-only configuration copied in before it is returned.
    return CopyDeviceROConfig(new CUbraROConfigDlg(device, parent), device);
}

CRWConfigDlg* CUbraFactory::CreateRWConfigDlg(CDevice* device, CWnd* parent) {
    return new CUbraRWConfigDlg(device, parent);
}

CDialog* CUbraFactory::CreateAboutDlg(CWnd*) { return new CUbraAbout; }

CBaseFIFOBuffer* CUbraFactory::CreateDataBuffer(REFCLSID kind) {
    // A pump has no data buffer, so asking for one is reported; the answer is null for every kind.
    if (IsUbraLCKind(kind)) KvoAssertFailed(kSource, __LINE__, L"0");
    return nullptr;
}
