/*
 * Builds the Ulvo module's objects on request and hands them out as raw pointers to their
 * framework base types. Methods that take a kind compare it with the detector's class identifier
 * and answer null for another one, so a caller must check the result. A device comes first, since
 * the subdevice, the device protocol and the configuration dialogs are built over it; the
 * subdevice's protocol in turn is built over the subdevice. Configurations and the pool method go
 * through CreateLoaded, which fills them from a key node.
 */
#include "UlvoFactory.h"

#include <memory>

#include "Buffers.h"
#include "CtrlApp.h"
#include "Pipe.h"
#include "TCPPipe2.h"
#include "UlvoAbout.h"
#include "UlvoClassIds.h"
#include "UlvoDevice.h"
#include "UlvoPipeProtocol.h"
#include "UlvoProtocol.h"
#include "UlvoROConfig.h"
#include "UlvoROConfigDlg.h"
#include "UlvoRWConfigDlg.h"
#include "UlvoRWConfig.h"
#include "Ulvo_Detector.h"
#include "Ulvo_DetectorPoolMethod.h"
#include "Ulvo_DetectorPrint.h"
#include "Ulvo_DetectorProtocol.h"
#include "Ulvo_DetectorState.h"
#include "kvobase.h"

namespace {

// Compared as 16 bytes; anything else (the controls' identifiers among
// them) is no subdevice kind of this module.
bool IsUlvoDetectorKind(REFCLSID clsid) { return IsEqualGUID(clsid, ULVO_CLSID_DETECTOR) != FALSE; }

}  // namespace

CDevice* CUlvoFactory::CreateDevice(long devNo) {
    auto* device = new CUlvoDevice;
    device->Init(devNo);
    return device;
}

CSubDevice* CUlvoFactory::CreateSubDevice(CDevice* device, REFCLSID kind) {
    // The kind is checked before anything is allocated, so a refused request leaves nothing to
    // delete.
    if (!IsUlvoDetectorKind(kind)) return nullptr;
    auto* sub = new CUlvo_Detector;
    sub->Init(device);
    return sub;
}

CDeviceProtocol* CUlvoFactory::CreateProtocol(CDevice* device) { return new CUlvoProtocol(device); }

ISubDeviceProtocol* CUlvoFactory::CreateSubDeviceProtocol(CSubDevice* subDevice) {
    if (!subDevice) {
        KvoAssertFailed(L"UlvoFactory", __LINE__, L"pSD");
        return nullptr;
    }
    // The kind comes from the subdevice itself here, and a subdevice that reports none is refused
    // like one of another kind, without an assertion.
    const GUID* kind = subDevice->GetCLSID();
    if (!kind || !IsUlvoDetectorKind(*kind)) return nullptr;
    return new CUlvo_DetectorProtocol(subDevice);
}

// The print learns its parent and kind first, and goes again when it
// refuses the print type.
CSDKPrint* CUlvoFactory::CreatePrint(HWND parent, REFCLSID kind, long printType) {
    if (!IsUlvoDetectorKind(kind)) return nullptr;
    auto print = std::make_unique<CUlvo_DetectorPrint>();
    print->SetPrintTarget(parent, kind);
    // A refused type returns here while the unique_ptr still owns the print and deletes it;
    // release gives ownership to the caller only after success.
    if (!print->SetPrintType(printType)) return nullptr;
    return print.release();
}

CPipe* CUlvoFactory::CreatePipe(CPipeConfig* pipeConfig, CRWConfig* config) {
    // The cast yields null both for a null config and for a configuration of another class, and
    // either case ends in the serial pipe below.
    auto* ulvoConfig = dynamic_cast<CUlvoRWConfig*>(config);
    CPipe* pipe = nullptr;
    if (ulvoConfig && ulvoConfig->m_nInterface == CUlvoRWConfig::INTERFACE_LAN)
        pipe = new CTCPPipe2;
    else
        pipe = new CSerialPipe;
    return ConfigurePipe(pipe, pipeConfig);
}

CPipeProxy* CUlvoFactory::CreateRuntimeObject(CPipe* pipe, void*) { return CreatePipeProxy(pipe); }

IPipeProtocol* CUlvoFactory::CreatePipeProtocol(CDevice*, int) { return new CUlvoPipeProtocol; }

CROConfig* CUlvoFactory::CreateROConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CUlvoROConfig>(), node);
}

CRWConfig* CUlvoFactory::CreateRWConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CUlvoRWConfig>(), node);
}

CBasePoolMethod* CUlvoFactory::CreatePoolMethod(REFCLSID kind, CKeyNode* node) {
    if (!IsUlvoDetectorKind(kind)) return nullptr;
    // The Ulvo pools do not share the common part.
    return CreateLoaded(std::make_unique<CUlvo_DetectorPoolMethod>(FALSE), node);
}

IState* CUlvoFactory::CreateState(REFCLSID kind) {
    return IsUlvoDetectorKind(kind) ? new CUlvo_DetectorState : nullptr;
}

CROConfigDlg* CUlvoFactory::CreateROConfigDlg(CDevice* device, CWnd* parent) {
    return CopyDeviceROConfig(new CUlvoROConfigDlg(device, parent), device);
}

// The setup dialog is not part of the module yet: no dialog, and the
// station offers none.
CRWConfigDlg* CUlvoFactory::CreateRWConfigDlg(CDevice* device, CWnd* parent) {
    return new CUlvoRWConfigDlg(device, parent);
}

CDialog* CUlvoFactory::CreateAboutDlg(CWnd*) { return new CUlvoAbout; }

CBaseFIFOBuffer* CUlvoFactory::CreateDataBuffer(REFCLSID kind) {
    return IsUlvoDetectorKind(kind) ? new CFIFODataBuffer(10.0) : nullptr;
}
