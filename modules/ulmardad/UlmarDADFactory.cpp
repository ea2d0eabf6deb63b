#include "UlmarDADFactory.h"

#include <memory>

#include "Buffers.h"
#include "Pipe.h"
#include "SerialPipeCTS_DSR.h"
#include "UlmarDADClassIds.h"
#include "UlmarDADDevice.h"
#include "UlmarDADPipeProtocol.h"
#include "UlmarDADProtocol.h"
#include "UlmarDADROConfig.h"
#include "UlmarDADRWConfig.h"
#include "UlmarDAD_Detector.h"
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
    device->Init(devNo);
    return device;
}

CSubDevice* CUlmarDADFactory::CreateSubDevice(CDevice* device, REFCLSID kind) {
    if (!IsDetector(kind)) return nullptr;
    auto* channel = new CUlmarDAD_Detector;
    channel->Init(device);
    return channel;
}

CDeviceProtocol* CUlmarDADFactory::CreateProtocol(CDevice* device) { return new CUlmarDADProtocol(device); }

ISubDeviceProtocol* CUlmarDADFactory::CreateSubDeviceProtocol(CSubDevice* subDevice) {
    if (!subDevice) {
        KvoAssertFailed(L"UlmarDADFactory", __LINE__, L"pSD");
        return nullptr;
    }
    return IsDetector(*subDevice->GetCLSID()) ? new CUlmarDAD_DetectorProtocol(subDevice) : nullptr;
}

CSDKPrint* CUlmarDADFactory::CreatePrint(HWND, REFCLSID, long) { return nullptr; }

CPipe* CUlmarDADFactory::CreatePipe(CPipeConfig* pipeConfig, CRWConfig*) {
    return ConfigurePipe(new CSerialPipeCTS_DSR, pipeConfig);
}

CPipeProxy* CUlmarDADFactory::CreateRuntimeObject(CPipe* pipe, void*) { return CreatePipeProxy(pipe); }

IPipeProtocol* CUlmarDADFactory::CreatePipeProtocol(CDevice*, int) { return new CUlmarDADPipeProtocol; }

CROConfig* CUlmarDADFactory::CreateROConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CUlmarDADROConfig>(), node);
}

CRWConfig* CUlmarDADFactory::CreateRWConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CUlmarDADRWConfig>(), node);
}

CBasePoolMethod* CUlmarDADFactory::CreatePoolMethod(REFCLSID, CKeyNode*) { return nullptr; }

IState* CUlmarDADFactory::CreateState(REFCLSID kind) {
    return IsDetector(kind) ? new CUlmarDAD_DetectorState : nullptr;
}

CROConfigDlg* CUlmarDADFactory::CreateROConfigDlg(CDevice*, CWnd*) { return nullptr; }
CRWConfigDlg* CUlmarDADFactory::CreateRWConfigDlg(CDevice*, CWnd*) { return nullptr; }
CDialog* CUlmarDADFactory::CreateAboutDlg(CWnd*) { return nullptr; }

CBaseFIFOBuffer* CUlmarDADFactory::CreateDataBuffer(REFCLSID kind) {
    return IsDetector(kind) ? new CFIFODataBuffer(kBufferSeconds) : nullptr;
}
