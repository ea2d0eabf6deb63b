/*
 * Builds the module's concrete objects for a runtime that knows only their base classes. Calls
 * that depend on the channel kind turn the class id into a Kind through KindOf and switch on it;
 * an id of another module ends in a null result. Devices and subdevices are constructed first and
 * initialised before they are handed out, while configurations and pool methods pass through
 * CreateLoaded with their key node. The factory code here keeps no state of its own, so the calls
 * do not depend on each other through it.
 */
#include "TavraFactory.h"

#include <memory>

#include "Buffers.h"
#include "CtrlApp.h"
#include "FIFOPDADetectorBuffer.h"
#include "Pipe.h"
#include "TCPPipe2.h"
#include "TavraAbout.h"
#include "TavraClassIds.h"
#include "TavraDevice.h"
#include "TavraPipeProtocol.h"
#include "TavraProtocol.h"
#include "TavraROConfig.h"
#include "TavraROConfigDlg.h"
#include "TavraRWConfig.h"
#include "TavraRWConfigDlg.h"
#include "Tavra_Detector.h"
#include "Tavra_DetectorPoolMethod.h"
#include "Tavra_DetectorPrint.h"
#include "Tavra_DetectorProtocol.h"
#include "Tavra_DetectorState.h"
#include "Tavra_MathDetector.h"
#include "Tavra_MathDetectorPoolMethod.h"
#include "Tavra_MathDetectorPrint.h"
#include "Tavra_MathDetectorProtocol.h"
#include "Tavra_MathDetectorState.h"
#include "Tavra_PDADetector.h"
#include "Tavra_PDADetectorPoolMethod.h"
#include "Tavra_PDADetectorPrint.h"
#include "Tavra_PDADetectorProtocol.h"
#include "Tavra_PDADetectorState.h"
#include "kvobase.h"

namespace {

// None stands for a foreign class id. The switches below name it instead of using a default, so a
// compiler that warns about unhandled enumerators can point out each switch that a new kind has to
// join.
enum class Kind { Detector, MathDetector, PDADetector, None };

// Compared as 16 bytes, in the order of the kinds; anything else is no kind
// of this module.
Kind KindOf(REFCLSID clsid) {
    if (IsEqualGUID(clsid, TAVRA_CLSID_DETECTOR)) return Kind::Detector;
    if (IsEqualGUID(clsid, TAVRA_CLSID_MATHDETECTOR)) return Kind::MathDetector;
    if (IsEqualGUID(clsid, TAVRA_CLSID_PDADETECTOR)) return Kind::PDADetector;
    return Kind::None;
}

}  // namespace

CDevice* CTavraFactory::CreateDevice(long devNo) {
    auto* device = new CTavraDevice;
    // Init is a separate step because it is virtual: called from a base constructor it would not
    // reach the CTavraDevice override.
    device->Init(devNo);
    return device;
}

CSubDevice* CTavraFactory::CreateSubDevice(CDevice* device, REFCLSID kind) {
    CSubDevice* sub = nullptr;
    switch (KindOf(kind)) {
    case Kind::Detector:
        sub = new CTavra_Detector;
        break;
    case Kind::MathDetector:
        sub = new CTavra_MathDetector;
        break;
    case Kind::PDADetector:
        sub = new CTavra_PDADetector;
        break;
    case Kind::None:
        // Leaves before the Init call below, which would otherwise go through a null pointer.
        return nullptr;
    }
    sub->Init(device);
    return sub;
}

// A new object on each call, distinct from the m_Protocol member that CTavraDevice hands out
// through GetProtocol.
CDeviceProtocol* CTavraFactory::CreateProtocol(CDevice* device) { return new CTavraProtocol(device); }

ISubDeviceProtocol* CTavraFactory::CreateSubDeviceProtocol(CSubDevice* subDevice) {
    if (!subDevice) {
        KvoAssertFailed(L"TavraFactory", __LINE__, L"pSD");
        return nullptr;
    }
    // The kind is read from the subdevice itself, so the protocol follows the class id that the
    // subdevice reports, not one chosen by the caller.
    switch (KindOf(*subDevice->GetCLSID())) {
    case Kind::Detector:
        return new CTavra_DetectorProtocol(subDevice);
    case Kind::MathDetector:
        return new CTavra_MathDetectorProtocol(subDevice);
    case Kind::PDADetector:
        return new CTavra_PDADetectorProtocol(subDevice);
    case Kind::None:
        break;
    }
    return nullptr;
}

// The print of the kind's method; it learns its parent and kind first, and
// goes again when it refuses the print type.
CSDKPrint* CTavraFactory::CreatePrint(HWND parent, REFCLSID kind, long printType) {
    // The unique_ptr owns the print until it is accepted, so the early return on a refused print
    // type deletes it.
    std::unique_ptr<CSDKPrintOEM> print;
    switch (KindOf(kind)) {
    case Kind::Detector:
        print = std::make_unique<CTavra_DetectorPrint>();
        break;
    case Kind::MathDetector:
        print = std::make_unique<CTavra_MathDetectorPrint>();
        break;
    case Kind::PDADetector:
        print = std::make_unique<CTavra_PDADetectorPrint>();
        break;
    case Kind::None:
        return nullptr;
    }
    print->SetPrintTarget(parent, kind);
    if (!print->SetPrintType(printType)) return nullptr;
    // From here on the caller owns the print.
    return print.release();
}

CPipe* CTavraFactory::CreatePipe(CPipeConfig* pipeConfig, CRWConfig* config) {
    // The cast gives null for a missing configuration as well as for one of another type; both
    // then fall through to the serial pipe.
    auto* tavraConfig = dynamic_cast<CTavraRWConfig*>(config);
    CPipe* pipe = nullptr;
    if (tavraConfig && tavraConfig->m_nInterface == CTavraRWConfig::INTERFACE_LAN)
        pipe = new CTCPPipe2;
    else
        pipe = new CSerialPipe;
    // The caller gets what ConfigurePipe returns, for either kind of pipe.
    return ConfigurePipe(pipe, pipeConfig);
}

CPipeProxy* CTavraFactory::CreateRuntimeObject(CPipe* pipe, void*) { return CreatePipeProxy(pipe); }

// Neither argument matters: each call answers a fresh protocol object.
IPipeProtocol* CTavraFactory::CreatePipeProtocol(CDevice*, int) { return new CTavraPipeProtocol; }

CROConfig* CTavraFactory::CreateROConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CTavraROConfig>(), node);
}

CRWConfig* CTavraFactory::CreateRWConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CTavraRWConfig>(), node);
}

CBasePoolMethod* CTavraFactory::CreatePoolMethod(REFCLSID kind, CKeyNode* node) {
    switch (KindOf(kind)) {
    case Kind::Detector:
        return CreateLoaded(std::make_unique<CTavra_DetectorPoolMethod>(TRUE), node);
    case Kind::MathDetector:
        return CreateLoaded(std::make_unique<CTavra_MathDetectorPoolMethod>(TRUE), node);
    case Kind::PDADetector:
        return CreateLoaded(std::make_unique<CTavra_PDADetectorPoolMethod>(TRUE), node);
    case Kind::None:
        break;
    }
    return nullptr;
}

// Each kind needs its own state class. CTavraErrorIndexState::CopyFrom compares the dynamic types
// and hands over the error index only when they are equal, so one class shared by MathDetector and
// PDADetector would let their indexes mix.
IState* CTavraFactory::CreateState(REFCLSID kind) {
    switch (KindOf(kind)) {
    case Kind::Detector:
        return new CTavra_DetectorState;
    case Kind::MathDetector:
        return new CTavra_MathDetectorState;
    case Kind::PDADetector:
        return new CTavra_PDADetectorState;
    case Kind::None:
        break;
    }
    return nullptr;
}

CROConfigDlg* CTavraFactory::CreateROConfigDlg(CDevice* device, CWnd* parent) {
    // Unlike the RW dialog below, this one goes through CopyDeviceROConfig, together with the
    // device, before it is returned.
    return CopyDeviceROConfig(new CTavraROConfigDlg(device, parent), device);
}

CRWConfigDlg* CTavraFactory::CreateRWConfigDlg(CDevice* device, CWnd* parent) {
    return new CTavraRWConfigDlg(device, parent);
}

// The parent window is ignored; the dialog is constructed without one.
CDialog* CTavraFactory::CreateAboutDlg(CWnd*) { return new CTavraAbout; }

CBaseFIFOBuffer* CTavraFactory::CreateDataBuffer(REFCLSID kind) {
    switch (KindOf(kind)) {
    case Kind::Detector:
    // Detector and MathDetector share one buffer type with the same argument; only the
    // PDADetector, whose frames carry whole spectra, has a buffer class of its own.
    case Kind::MathDetector:
        return new CFIFODataBuffer(10.0);
    case Kind::PDADetector:
        return new CFIFOPDADetectorBuffer;
    case Kind::None:
        break;
    }
    return nullptr;
}
