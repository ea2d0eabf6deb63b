/*
 * Creates the module's objects for the runtime: device, channels, protocols, pipes,
 * configurations, methods, states, dialogs and buffers. Where a kind identifier selects the class,
 * QorKindOf translates it first, and an unknown identifier gives null. A new kind therefore needs
 * a QorKind value, a test in QorKindOf and a case in each of those switches. The objects are
 * returned as raw pointers, and no reference to them is kept here.
 */
#include "QorFactory.h"

#include <memory>

#include "Buffers.h"
#include "CtrlApp.h"
#include "FIFOPDADetectorBuffer.h"
#include "Pipe.h"
#include "QorAbout.h"
#include "QorClassIds.h"
#include "QorDevice.h"
#include "QorPipeProtocol.h"
#include "QorProtocol.h"
#include "QorROConfig.h"
#include "QorROConfigDlg.h"
#include "QorRWConfig.h"
#include "QorRWConfigDlg.h"
#include "Qor_Detector.h"
#include "Qor_DetectorPoolMethod.h"
#include "Qor_DetectorPrint.h"
#include "Qor_DetectorProtocol.h"
#include "Qor_DetectorState.h"
#include "Qor_PDADetector.h"
#include "Qor_PDADetectorPoolMethod.h"
#include "Qor_PDADetectorPrint.h"
#include "Qor_PDADetectorProtocol.h"
#include "Qor_PDADetectorState.h"
#include "SerialPipeCTS_DSR.h"
#include "TCPPipe2.h"
#include "kvobase.h"

namespace {

// None stands for an identifier that is neither channel kind; the switches handle it explicitly
// instead of through a default.
enum class QorKind { Detector, PDADetector, None };

// Compared as 16 bytes; anything else (the controls' identifiers among
// them) is no subdevice kind of this module.
QorKind QorKindOf(REFCLSID clsid) {
    if (IsEqualGUID(clsid, QOR_CLSID_DETECTOR)) return QorKind::Detector;
    if (IsEqualGUID(clsid, QOR_CLSID_PDADETECTOR)) return QorKind::PDADetector;
    return QorKind::None;
}

}  // namespace

// Init puts the record and stream at their starting values before the device is handed out. The
// channels are not made here; CQorDevice::CreateSubDevices adds them from the configurations.
CDevice* CQorFactory::CreateDevice(long devNo) {
    auto* device = new CQorDevice;
    device->Init(devNo);
    return device;
}

CSubDevice* CQorFactory::CreateSubDevice(CDevice* device, REFCLSID kind) {
    CSubDevice* sub = nullptr;
    switch (QorKindOf(kind)) {
    case QorKind::Detector:
        sub = new CQor_Detector;
        break;
    case QorKind::PDADetector:
        sub = new CQor_PDADetector;
        break;
    case QorKind::None:
        // Leaves before Init, since there is no object to initialise.
        return nullptr;
    }
    sub->Init(device);
    return sub;
}

CDeviceProtocol* CQorFactory::CreateProtocol(CDevice* device) { return new CQorProtocol(device); }

ISubDeviceProtocol* CQorFactory::CreateSubDeviceProtocol(CSubDevice* subDevice) {
    if (!subDevice) {
        KvoAssertFailed(L"QorFactory", __LINE__, L"pSD");
        return nullptr;
    }
    // The kind comes from the channel itself, not from the caller. GetCLSID is dereferenced
    // without a test, so a channel passed here must have an identifier.
    switch (QorKindOf(*subDevice->GetCLSID())) {
    case QorKind::Detector:
        return new CQor_DetectorProtocol(subDevice);
    case QorKind::PDADetector:
        return new CQor_PDADetectorProtocol(subDevice);
    case QorKind::None:
        break;
    }
    return nullptr;
}

CSDKPrint* CQorFactory::CreatePrint(HWND parent, REFCLSID kind, long printType) {
    // Held by a unique_ptr so that the early return for a refused print type frees the object;
    // release hands it over on success.
    std::unique_ptr<CSDKPrintOEM> print;
    switch (QorKindOf(kind)) {
    case QorKind::Detector:
        print = std::make_unique<CQor_DetectorPrint>();
        break;
    case QorKind::PDADetector:
        print = std::make_unique<CQor_PDADetectorPrint>();
        break;
    case QorKind::None:
        return nullptr;
    }
    // The target, with its kind, is set before the print type is chosen.
    print->SetPrintTarget(parent, kind);
    if (!print->SetPrintType(printType)) return nullptr;
    return print.release();
}

CPipe* CQorFactory::CreatePipe(CPipeConfig* pipeConfig, CRWConfig* config) {
    // The cast gives null for a missing configuration or one of another class, and the serial pipe
    // is then used. Only a Qor configuration that answers IsLan gets the TCP pipe.
    auto* qorConfig = dynamic_cast<CQorRWConfig*>(config);
    CPipe* pipe = nullptr;
    if (qorConfig && qorConfig->IsLan())
        pipe = new CTCPPipe2;
    else
        pipe = new CSerialPipeCTS_DSR;
    return ConfigurePipe(pipe, pipeConfig);
}

CPipeProxy* CQorFactory::CreateRuntimeObject(CPipe* pipe, void*) { return CreatePipeProxy(pipe); }

// Both arguments are ignored: the same pipe protocol class serves any device.
IPipeProtocol* CQorFactory::CreatePipeProtocol(CDevice*, int) { return new CQorPipeProtocol; }

// The new configuration is passed with its key node to CreateLoaded, the same path as the user
// configuration and the pool methods take.
CROConfig* CQorFactory::CreateROConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CQorROConfig>(), node);
}

CRWConfig* CQorFactory::CreateRWConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CQorRWConfig>(), node);
}

// Both method classes are constructed with TRUE and then go through CreateLoaded with the node.
CBasePoolMethod* CQorFactory::CreatePoolMethod(REFCLSID kind, CKeyNode* node) {
    switch (QorKindOf(kind)) {
    case QorKind::Detector:
        return CreateLoaded(std::make_unique<CQor_DetectorPoolMethod>(TRUE), node);
    case QorKind::PDADetector:
        return CreateLoaded(std::make_unique<CQor_PDADetectorPoolMethod>(TRUE), node);
    case QorKind::None:
        break;
    }
    return nullptr;
}

IState* CQorFactory::CreateState(REFCLSID kind) {
    switch (QorKindOf(kind)) {
    case QorKind::Detector:
        return new CQor_DetectorState;
    case QorKind::PDADetector:
        return new CQor_PDADetectorState;
    case QorKind::None:
        break;
    }
    return nullptr;
}

// Unlike the user configuration dialog, this one passes through CopyDeviceROConfig together with
// the device before it is returned.
CROConfigDlg* CQorFactory::CreateROConfigDlg(CDevice* device, CWnd* parent) {
    return CopyDeviceROConfig(new CQorROConfigDlg(device, parent), device);
}

CRWConfigDlg* CQorFactory::CreateRWConfigDlg(CDevice* device, CWnd* parent) {
    return new CQorRWConfigDlg(device, parent);
}

CDialog* CQorFactory::CreateAboutDlg(CWnd*) { return new CQorAbout; }

// The PDA channel has a buffer class of its own, while the Detector uses the general data buffer,
// built with 10.0.
CBaseFIFOBuffer* CQorFactory::CreateDataBuffer(REFCLSID kind) {
    switch (QorKindOf(kind)) {
    case QorKind::Detector:
        return new CFIFODataBuffer(10.0);
    case QorKind::PDADetector:
        return new CFIFOPDADetectorBuffer;
    case QorKind::None:
        break;
    }
    return nullptr;
}
