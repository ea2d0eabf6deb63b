#include "PemraFactory.h"

#include <memory>

#include "CtrlApp.h"
#include "Pipe.h"
#include "PemraAbout.h"
#include "PemraClassIds.h"
#include "PemraDevice.h"
#include "PemraPipeProtocol.h"
#include "PemraProtocol.h"
#include "PemraROConfig.h"
#include "PemraROConfigDlg.h"
#include "PemraRWConfig.h"
#include "PemraRWConfigDlg.h"
#include "Pemra_FRC.h"
#include "Pemra_FRCDeviceConfigs.h"
#include "Pemra_FRCPoolMethod.h"
#include "Pemra_FRCPrint.h"
#include "Pemra_FRCProtocol.h"
#include "Pemra_FRCState.h"
#include "TCPPipe2.h"
#include "kvobase.h"

namespace {

// Compared as 16 bytes; anything else (the controls' identifiers among
// them) is no subdevice kind of this module.
bool IsPemraFRCKind(REFCLSID clsid) { return IsEqualGUID(clsid, PEMRA_CLSID_FRC) != FALSE; }

}  // namespace

CDevice* CPemraFactory::CreateDevice(long devNo) {
    auto* device = new CPemraDevice;
    device->Init(devNo);
    return device;
}

CSubDevice* CPemraFactory::CreateSubDevice(CDevice* device, REFCLSID kind) {
    if (!IsPemraFRCKind(kind)) return nullptr;
    auto* sub = new CPemra_FRC;
    sub->Init(device);
    return sub;
}

CDeviceProtocol* CPemraFactory::CreateProtocol(CDevice* device) { return new CPemraProtocol(device); }

ISubDeviceProtocol* CPemraFactory::CreateSubDeviceProtocol(CSubDevice* subDevice) {
    if (!subDevice) {
        KvoAssertFailed(L"PemraFactory", __LINE__, L"pSD");
        return nullptr;
    }
    const GUID* kind = subDevice->GetCLSID();
    if (!kind || !IsPemraFRCKind(*kind)) return nullptr;
    return new CPemra_FRCProtocol(subDevice);
}

CSDKPrint* CPemraFactory::CreatePrint(HWND parent, REFCLSID kind, long printType) {
    if (!IsPemraFRCKind(kind)) return nullptr;
    auto print = std::make_unique<CPemra_FRCPrint>();
    print->SetPrintTarget(parent, kind);
    if (!print->SetPrintType(printType)) return nullptr;
    // The collector's records come from the device the station lends to the
    // print when it prepares; the method is the one lent with it.
    print->SetConfigs(std::make_unique<CPemra_FRCDeviceConfigs>(*print));
    return print.release();
}

CPipe* CPemraFactory::CreatePipe(CPipeConfig* pipeConfig, CRWConfig* config) {
    auto* pemraConfig = dynamic_cast<CPemraRWConfig*>(config);
    CPipe* pipe = nullptr;
    if (pemraConfig && pemraConfig->m_nInterface == CPemraRWConfig::INTERFACE_LAN)
        pipe = new CTCPPipe2;
    else
        pipe = new CSerialPipe;
    return ConfigurePipe(pipe, pipeConfig);
}

CPipeProxy* CPemraFactory::CreateRuntimeObject(CPipe* pipe, void*) { return CreatePipeProxy(pipe); }

IPipeProtocol* CPemraFactory::CreatePipeProtocol(CDevice*, int) { return new CPemraPipeProtocol; }

CROConfig* CPemraFactory::CreateROConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CPemraROConfig>(), node);
}

CRWConfig* CPemraFactory::CreateRWConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CPemraRWConfig>(), node);
}

IState* CPemraFactory::CreateState(REFCLSID kind) { return IsPemraFRCKind(kind) ? new CPemra_FRCState : nullptr; }

CBasePoolMethod* CPemraFactory::CreatePoolMethod(REFCLSID kind, CKeyNode* node) {
    if (!IsPemraFRCKind(kind)) return nullptr;
    // Loaded through its fraction-method side: the pool is a data class twice.
    auto method = std::make_unique<CPemra_FRCPoolMethod>();
    if (!LoadDataClass(static_cast<CPemra_FRCMethod*>(method.get()), node)) return nullptr;
    return method.release();
}

CROConfigDlg* CPemraFactory::CreateROConfigDlg(CDevice* device, CWnd* parent) {
    return CopyDeviceROConfig(new CPemraROConfigDlg(device, parent), device);
}

CRWConfigDlg* CPemraFactory::CreateRWConfigDlg(CDevice* device, CWnd* parent) {
    return new CPemraRWConfigDlg(device, parent);
}

CDialog* CPemraFactory::CreateAboutDlg(CWnd*) { return new CPemraAbout; }

// The runtime asks for a buffer whenever it initialises a subdevice, so the
// collector's "none" is the normal answer and is not reported.
CBaseFIFOBuffer* CPemraFactory::CreateDataBuffer(REFCLSID) { return nullptr; }
