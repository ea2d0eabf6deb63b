/*
 * Builds the module's objects on request. Creators that take a kind compare it with the
 * collector's class identifier first and return null for another one, before anything is
 * allocated. Devices and subdevices are initialised before they are handed out. Objects whose
 * setup can be refused stay in a unique_ptr until it has succeeded, so a refusal frees them and
 * the caller gets null.
 */
#include "NerioFactory.h"

#include <memory>

#include "HIDReportPipeProtocol.h"
#include "NerioAbout.h"
#include "NerioClassIds.h"
#include "NerioDevice.h"
#include "NerioProtocol.h"
#include "NerioROConfig.h"
#include "NerioROConfigDlg.h"
#include "NerioRWConfig.h"
#include "NerioRWConfigDlg.h"
#include "Nerio_FRC.h"
#include "Nerio_FRCPoolMethod.h"
#include "Nerio_FRCPrint.h"
#include "Nerio_FRCProtocol.h"
#include "Nerio_FRCState.h"
#include "USBHIDPipe.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"CNerioFactory";

bool IsCollectorKind(REFCLSID kind) { return IsEqualGUID(kind, NERIO_CLSID_FRC) != FALSE; }
}  // namespace

CDevice* CNerioFactory::CreateDevice(long devNo) {
    auto* device = new CNerioDevice;
    device->Init(devNo);
    return device;
}

CSubDevice* CNerioFactory::CreateSubDevice(CDevice* device, REFCLSID kind) {
    if (!IsCollectorKind(kind)) return nullptr;
    auto* sub = new CNerio_FRC;
    sub->Init(device);
    return sub;
}

// A null subdevice is a caller's error and is asserted; a subdevice without an identifier or of
// another kind just gets null.
ISubDeviceProtocol* CNerioFactory::CreateSubDeviceProtocol(CSubDevice* subDevice) {
    if (!subDevice) {
        KvoAssertFailed(kSource, __LINE__, L"pSD");
        return nullptr;
    }
    const GUID* kind = subDevice->GetCLSID();
    if (!kind || !IsCollectorKind(*kind)) return nullptr;
    return new CNerio_FRCProtocol(subDevice);
}

CDeviceProtocol* CNerioFactory::CreateProtocol(CDevice* device) { return new CNerioProtocol(device); }

// Settings passed by the caller win over the user configuration, of which only entry 0 is
// considered.
CPipe* CNerioFactory::CreatePipe(CPipeConfig* config, CRWConfig* rw) {
    auto* pipe = new CUSBHIDPipe(HiResClock());
    // The pipe starts with settings of its own: the box it opens is the
    // configuration's (a configuration of another kind is refused).
    if (!config && rw && rw->GetPipeConfigCount() > 0) config = rw->GetPipeConfig(0);
    // With no settings from either source, the pipe is returned with those it was built with.
    if (config) pipe->SetConfig(config);
    return pipe;
}

IPipeProtocol* CNerioFactory::CreatePipeProtocol(CDevice*, int) {
    return new CHIDReportPipeProtocol(L"CNerioPipeProtocol");
}

CSDKPrint* CNerioFactory::CreatePrint(HWND parent, REFCLSID kind, long printType) {
    if (!IsCollectorKind(kind)) return nullptr;
    auto print = std::make_unique<CNerio_FRCPrint>();
    print->SetPrintTarget(parent, kind);
    // The target is set before the type is tried. If the type is refused, the unique_ptr deletes
    // the print on return.
    if (!print->SetPrintType(printType)) return nullptr;
    return print.release();
}

CDialog* CNerioFactory::CreateAboutDlg(CWnd*) { return new CNerioAbout; }

CPipeProxy* CNerioFactory::CreateRuntimeObject(CPipe* pipe, void*) { return CreatePipeProxy(pipe); }

CROConfig* CNerioFactory::CreateROConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CNerioROConfig>(), node);
}

CRWConfig* CNerioFactory::CreateRWConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CNerioRWConfig>(), node);
}

IState* CNerioFactory::CreateState(REFCLSID kind) { return IsCollectorKind(kind) ? new CNerio_FRCState : nullptr; }

// The method leaves the unique_ptr only after its node was loaded, so a caller never receives one
// whose load failed.
CBasePoolMethod* CNerioFactory::CreatePoolMethod(REFCLSID kind, CKeyNode* node) {
    if (!IsCollectorKind(kind)) return nullptr;
    auto method = std::make_unique<CNerio_FRCPoolMethod>();
    // Loaded through its collector side: the pool is a data class twice.
    if (!LoadDataClass(static_cast<CNerio_FRCMethod*>(method.get()), node)) return nullptr;
    return method.release();
}

// The result is null for every kind; only a request for the collector's kind is asserted as well.
CBaseFIFOBuffer* CNerioFactory::CreateDataBuffer(REFCLSID kind) {
    if (IsCollectorKind(kind)) KvoAssertFailed(kSource, __LINE__, L"0");
    return nullptr;
}

CROConfigDlg* CNerioFactory::CreateROConfigDlg(CDevice* device, CWnd* parent) {
    return new CNerioROConfigDlg(device, parent);
}

CRWConfigDlg* CNerioFactory::CreateRWConfigDlg(CDevice* device, CWnd* parent) {
    return new CNerioRWConfigDlg(device, parent);
}
