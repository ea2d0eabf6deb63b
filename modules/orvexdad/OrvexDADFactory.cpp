/*
 * Builds the module's concrete objects for callers that know only a class identifier or a base
 * class. The methods that take a kind first translate the identifier with OrvexDADKindOf and then
 * switch on the result, so an unknown identifier ends in null. Configurations and pool methods
 * pass through CreateLoaded, which gets the new object together with the node to load from.
 * Devices and subdevices are built in two steps, construction and then Init, before they are
 * handed out.
 */
#include "OrvexDADFactory.h"

#include <memory>

#include "Buffers.h"
#include "CtrlApp.h"
#include "FIFOPDADetectorBuffer.h"
#include "OrvexDADAbout.h"
#include "OrvexDADClassIds.h"
#include "OrvexDADDevice.h"
#include "OrvexDADPipeProtocol.h"
#include "OrvexDADProtocol.h"
#include "OrvexDADROConfig.h"
#include "OrvexDADROConfigDlg.h"
#include "OrvexDADRWConfig.h"
#include "OrvexDADRWConfigDlg.h"
#include "OrvexDAD_Detector.h"
#include "OrvexDAD_DetectorPoolMethod.h"
#include "OrvexDAD_DetectorPrint.h"
#include "OrvexDAD_DetectorProtocol.h"
#include "OrvexDAD_DetectorState.h"
#include "OrvexDAD_PDADetector.h"
#include "OrvexDAD_PDADetectorPoolMethod.h"
#include "OrvexDAD_PDADetectorPrint.h"
#include "OrvexDAD_PDADetectorProtocol.h"
#include "OrvexDAD_PDADetectorState.h"
#include "Pipe.h"
#include "SerialPipeCTS_DSR.h"
#include "kvobase.h"

namespace {

// None gives unknown identifiers a case of their own, so each switch below names every outcome and
// needs no default. A kind added here needs a case in each of them.
enum class OrvexDADKind { Detector, PDADetector, None };

// Compared as 16 bytes; anything else (the controls' identifiers among
// them) is no subdevice kind of this module.
OrvexDADKind OrvexDADKindOf(REFCLSID clsid) {
    if (IsEqualGUID(clsid, ORVEXDAD_CLSID_DETECTOR)) return OrvexDADKind::Detector;
    if (IsEqualGUID(clsid, ORVEXDAD_CLSID_PDADETECTOR)) return OrvexDADKind::PDADetector;
    return OrvexDADKind::None;
}

// The setup dialog's Test: the identification commands over the device's
// line, which the dialog has opened and guards for the call.
bool IdentifyOrvexDADInstrument(CDevice& device, OrvexDADSetupIdentity& identity) {
    // A temporary protocol object for this one exchange, separate from the one the device embeds;
    // it ends with the call.
    COrvexDADProtocol protocol(&device);
    CString name, serial, software, lampHours;
    int model = 0;
    // The answers are collected in locals and copied only after success, so a failed read leaves
    // the caller's identity as it was.
    if (!protocol.ReadIdentification(&name, &model, &serial, &software, &lampHours)) return false;
    identity.name = name;
    identity.model = model;
    identity.serial = serial;
    identity.software = software;
    identity.lampHours = lampHours;
    return true;
}

}  // namespace

CDevice* COrvexDADFactory::CreateDevice(long devNo) {
    auto* device = new COrvexDADDevice;
    // The constructor does not set the cycle or prepare the stream clock; Init does, so the device
    // must not be handed out before it.
    device->Init(devNo);
    return device;
}

CSubDevice* COrvexDADFactory::CreateSubDevice(CDevice* device, REFCLSID kind) {
    CSubDevice* sub = nullptr;
    switch (OrvexDADKindOf(kind)) {
    case OrvexDADKind::Detector:
        sub = new COrvexDAD_Detector;
        break;
    case OrvexDADKind::PDADetector:
        sub = new COrvexDAD_PDADetector;
        break;
    case OrvexDADKind::None:
        // Leaves before the shared Init call below, which would otherwise run on a null pointer.
        return nullptr;
    }
    sub->Init(device);
    return sub;
}

CDeviceProtocol* COrvexDADFactory::CreateProtocol(CDevice* device) { return new COrvexDADProtocol(device); }

ISubDeviceProtocol* COrvexDADFactory::CreateSubDeviceProtocol(CSubDevice* subDevice) {
    if (!subDevice) {
        KvoAssertFailed(L"OrvexDADFactory", __LINE__, L"pSD");
        return nullptr;
    }
    // The kind comes from the subdevice itself. Its class identifier is dereferenced without a
    // test, so the subdevice must have one.
    switch (OrvexDADKindOf(*subDevice->GetCLSID())) {
    case OrvexDADKind::Detector:
        return new COrvexDAD_DetectorProtocol(subDevice);
    case OrvexDADKind::PDADetector:
        return new COrvexDAD_PDADetectorProtocol(subDevice);
    case OrvexDADKind::None:
        break;
    }
    return nullptr;
}

// The method print of a subdevice kind; none for another kind or a print
// type the print base refuses.
CSDKPrint* COrvexDADFactory::CreatePrint(HWND parent, REFCLSID kind, long printType) {
    // Holds the print while it is being set up: if the print type is refused, leaving the method
    // deletes it. Only release() passes ownership to the caller.
    std::unique_ptr<CSDKPrintOEM> print;
    switch (OrvexDADKindOf(kind)) {
    case OrvexDADKind::Detector:
        print = std::make_unique<COrvexDAD_DetectorPrint>();
        break;
    case OrvexDADKind::PDADetector:
        print = std::make_unique<COrvexDAD_PDADetectorPrint>();
        break;
    case OrvexDADKind::None:
        return nullptr;
    }
    print->SetPrintTarget(parent, kind);
    if (!print->SetPrintType(printType)) return nullptr;
    return print.release();
}

CPipe* COrvexDADFactory::CreatePipe(CPipeConfig* pipeConfig, CRWConfig*) {
    // The user configuration is ignored, and the pipe configuration only sets up the pipe without
    // choosing its class.
    return ConfigurePipe(new CSerialPipeCTS_DSR, pipeConfig);
}

CPipeProxy* COrvexDADFactory::CreateRuntimeObject(CPipe* pipe, void*) { return CreatePipeProxy(pipe); }

IPipeProtocol* COrvexDADFactory::CreatePipeProtocol(CDevice*, int) { return new COrvexDADPipeProtocol; }

CROConfig* COrvexDADFactory::CreateROConfig(CKeyNode* node) {
    // The object travels in a unique_ptr, so it has an owner throughout the load and is not leaked
    // if loading fails.
    return CreateLoaded(std::make_unique<COrvexDADROConfig>(), node);
}

CRWConfig* COrvexDADFactory::CreateRWConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<COrvexDADRWConfig>(), node);
}

CBasePoolMethod* COrvexDADFactory::CreatePoolMethod(REFCLSID kind, CKeyNode* node) {
    switch (OrvexDADKindOf(kind)) {
    case OrvexDADKind::Detector:
        // The two pool method classes differ, but both take the same loading path as the
        // configurations.
        return CreateLoaded(std::make_unique<COrvexDAD_DetectorPoolMethod>(TRUE), node);
    case OrvexDADKind::PDADetector:
        return CreateLoaded(std::make_unique<COrvexDAD_PDADetectorPoolMethod>(TRUE), node);
    case OrvexDADKind::None:
        break;
    }
    return nullptr;
}

IState* COrvexDADFactory::CreateState(REFCLSID kind) {
    switch (OrvexDADKindOf(kind)) {
    case OrvexDADKind::Detector:
        return new COrvexDAD_DetectorState;
    case OrvexDADKind::PDADetector:
        return new COrvexDAD_PDADetectorState;
    case OrvexDADKind::None:
        break;
    }
    return nullptr;
}

CROConfigDlg* COrvexDADFactory::CreateROConfigDlg(CDevice* device, CWnd* parent) {
    // The dialog is given the device's read-only configuration as a copy, so what it shows is
    // separate from the object the device goes on using.
    return CopyDeviceROConfig(new COrvexDADROConfigDlg(device, parent), device);
}

CRWConfigDlg* COrvexDADFactory::CreateRWConfigDlg(CDevice* device, CWnd* parent) {
    // The identification is passed in as a function, so the dialog can run its test without
    // building a protocol itself.
    return new COrvexDADRWConfigDlg(device, parent, IdentifyOrvexDADInstrument);
}

CDialog* COrvexDADFactory::CreateAboutDlg(CWnd*) { return new COrvexDADAbout; }

CBaseFIFOBuffer* COrvexDADFactory::CreateDataBuffer(REFCLSID kind) {
    // The buffer has to suit what the kind writes: single values for a detector channel, whole
    // spectra for the PDA.
    switch (OrvexDADKindOf(kind)) {
    case OrvexDADKind::Detector:
        return new CFIFODataBuffer(10.0);
    case OrvexDADKind::PDADetector:
        return new CFIFOPDADetectorBuffer;
    case OrvexDADKind::None:
        break;
    }
    return nullptr;
}
