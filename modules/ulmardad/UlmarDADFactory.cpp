/*
 * Turns requests from the runtime into new objects of the module's own classes. Whatever belongs
 * to a channel passes the IsDetector test first, while device-wide objects are made without one.
 * Objects that need preparing are prepared before they are handed out: the device and the channel
 * through Init, the configurations and the pool method through CreateLoaded, the pipe through
 * ConfigurePipe.
 */
#include "UlmarDADFactory.h"

#include <memory>

#include "Buffers.h"
#include "Pipe.h"
#include "SerialPipeCTS_DSR.h"
#include "UlmarDADAbout.h"
#include "UlmarDADClassIds.h"
#include "UlmarDADDevice.h"
#include "UlmarDADPipeProtocol.h"
#include "UlmarDADProtocol.h"
#include "UlmarDADROConfig.h"
#include "UlmarDADROConfigDlg.h"
#include "UlmarDADRWConfig.h"
#include "UlmarDADRWConfigDlg.h"
#include "UlmarDAD_Detector.h"
#include "UlmarDAD_DetectorPoolMethod.h"
#include "UlmarDAD_DetectorPrint.h"
#include "UlmarDAD_DetectorProtocol.h"
#include "UlmarDAD_DetectorState.h"
#include "kvobase.h"

namespace {
bool IsDetector(REFCLSID kind) { return IsEqualGUID(kind, ULMARDAD_CLSID_DETECTOR) != FALSE; }
// Seconds of points the channel's buffer keeps for a station that falls
// behind.
constexpr double kBufferSeconds = 10.0;
}  // namespace

CDevice* CUlmarDADFactory::CreateDevice(long devNo) {
    auto* device = new CUlmarDADDevice;
    // Init sets the polling cycle and clears the stream values; no channels are built here.
    device->Init(devNo);
    return device;
}

CSubDevice* CUlmarDADFactory::CreateSubDevice(CDevice* device, REFCLSID kind) {
    // The kind is tested before anything is allocated, so a refusal leaves nothing to free.
    if (!IsDetector(kind)) return nullptr;
    auto* channel = new CUlmarDAD_Detector;
    channel->Init(device);
    return channel;
}

CDeviceProtocol* CUlmarDADFactory::CreateProtocol(CDevice* device) { return new CUlmarDADProtocol(device); }

ISubDeviceProtocol* CUlmarDADFactory::CreateSubDeviceProtocol(CSubDevice* subDevice) {
    // Has to come before the kind test, which dereferences the subdevice.
    if (!subDevice) {
        KvoAssertFailed(L"UlmarDADFactory", __LINE__, L"pSD");
        return nullptr;
    }
    return IsDetector(*subDevice->GetCLSID()) ? new CUlmarDAD_DetectorProtocol(subDevice) : nullptr;
}

CSDKPrint* CUlmarDADFactory::CreatePrint(HWND parent, REFCLSID kind, long printType) {
    if (!IsDetector(kind)) return nullptr;
    // The smart pointer owns the print until its type is accepted, so a refused type destroys it
    // on return; release then hands it to the caller.
    std::unique_ptr<CSDKPrintOEM> print(CreateUlmarDAD_DetectorPrint());
    print->SetPrintTarget(parent, kind);
    if (!print->SetPrintType(printType)) return nullptr;
    return print.release();
}

CPipe* CUlmarDADFactory::CreatePipe(CPipeConfig* pipeConfig, CRWConfig*) {
    return ConfigurePipe(new CSerialPipeCTS_DSR, pipeConfig);
}

CPipeProxy* CUlmarDADFactory::CreateRuntimeObject(CPipe* pipe, void*) { return CreatePipeProxy(pipe); }

IPipeProtocol* CUlmarDADFactory::CreatePipeProtocol(CDevice*, int) { return new CUlmarDADPipeProtocol; }

CROConfig* CUlmarDADFactory::CreateROConfig(CKeyNode* node) {
    // Ownership goes in as a unique_ptr, so a failed load leaves no half-filled object with the
    // caller.
    return CreateLoaded(std::make_unique<CUlmarDADROConfig>(), node);
}

CRWConfig* CUlmarDADFactory::CreateRWConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CUlmarDADRWConfig>(), node);
}

CBasePoolMethod* CUlmarDADFactory::CreatePoolMethod(REFCLSID kind, CKeyNode* node) {
    // Null has two causes here: another kind, or a node that could not be loaded.
    return IsDetector(kind) ? CreateLoaded(std::make_unique<CUlmarDAD_DetectorPoolMethod>(), node) : nullptr;
}

IState* CUlmarDADFactory::CreateState(REFCLSID kind) {
    return IsDetector(kind) ? new CUlmarDAD_DetectorState : nullptr;
}

CROConfigDlg* CUlmarDADFactory::CreateROConfigDlg(CDevice* device, CWnd* parent) {
    return CopyDeviceROConfig(new CUlmarDADROConfigDlg(device, parent), device);
}
CRWConfigDlg* CUlmarDADFactory::CreateRWConfigDlg(CDevice* device, CWnd* parent) {
    return new CUlmarDADRWConfigDlg(device, parent);
}
CDialog* CUlmarDADFactory::CreateAboutDlg(CWnd*) { return new CUlmarDADAbout; }

CBaseFIFOBuffer* CUlmarDADFactory::CreateDataBuffer(REFCLSID kind) {
    // The capacity is given as time, not as a number of points: 10 seconds at 10 Hz are 100
    // points.
    return IsDetector(kind) ? new CFIFODataBuffer(kBufferSeconds) : nullptr;
}
