/*
 * Builds the Heliq module's objects on request and hands them out as base-class pointers. Where a
 * kind decides the class, one GUID comparison settles it, and a kind other than the thermostat's
 * yields null. Configurations and methods pass through CreateLoaded with their key node, and pipes
 * through ConfigurePipe, before the caller sees them.
 */
#include "HeliqFactory.h"

#include <memory>

#include "HeliqAbout.h"
#include "HeliqClassIds.h"
#include "HeliqDevice.h"
#include "HeliqPipeProtocol.h"
#include "HeliqProtocol.h"
#include "HeliqROConfig.h"
#include "HeliqRWConfig.h"
#include "Heliq_Thermostat/Heliq_Thermostat.h"
#include "Heliq_Thermostat/Heliq_ThermostatMethod.h"
#include "Heliq_Thermostat/Heliq_ThermostatProtocol.h"
#include "Heliq_Thermostat/Heliq_ThermostatState.h"
#include "Pipe.h"
#include "TCPPipe2.h"
#include "kvobase.h"

namespace {

constexpr LPCTSTR kSource = L"HeliqFactory";

// Compared as 16 bytes; anything else (the controls' identifiers among
// them) is no subdevice kind of this module.
bool IsThermostatKind(REFCLSID clsid) { return IsEqualGUID(clsid, HELIQ_CLSID_THERMOSTAT) != FALSE; }

}  // namespace

CDevice* CHeliqFactory::CreateDevice(long devNo) {
    auto* device = new CHeliqDevice;
    device->Init(devNo);
    return device;
}

// The kind is tested before anything is allocated, so a foreign kind leaves nothing to clean up.
CSubDevice* CHeliqFactory::CreateSubDevice(CDevice* device, REFCLSID kind) {
    if (!IsThermostatKind(kind)) return nullptr;
    auto* sub = new CHeliq_Thermostat;
    sub->Init(device);
    return sub;
}

CDeviceProtocol* CHeliqFactory::CreateProtocol(CDevice* device) { return new CHeliqProtocol(device); }

// The two refusals differ: a missing subdevice is a caller's error and asserts, while a missing or
// foreign class identifier gives null without a report.
ISubDeviceProtocol* CHeliqFactory::CreateSubDeviceProtocol(CSubDevice* subDevice) {
    if (!subDevice) {
        KvoAssertFailed(kSource, __LINE__, L"pSD");
        return nullptr;
    }
    const GUID* kind = subDevice->GetCLSID();
    if (!kind || !IsThermostatKind(*kind)) return nullptr;
    return new CHeliq_ThermostatProtocol(subDevice);
}

CSDKPrint* CHeliqFactory::CreatePrint(HWND, REFCLSID, long) { return nullptr; }

CPipe* CHeliqFactory::CreatePipe(CPipeConfig* pipeConfig, CRWConfig* config) {
    // The cast gives null both for a null config and for one of another class. Either case ends at
    // the serial pipe, as does every m_nInterface value other than INTERFACE_LAN.
    auto* heliqConfig = dynamic_cast<CHeliqRWConfig*>(config);
    CPipe* pipe = nullptr;
    if (heliqConfig && heliqConfig->m_nInterface == CHeliqRWConfig::INTERFACE_LAN)
        pipe = new CTCPPipe2;
    else
        pipe = new CSerialPipe;
    return ConfigurePipe(pipe, pipeConfig);
}

CPipeProxy* CHeliqFactory::CreateRuntimeObject(CPipe* pipe, void*) { return CreatePipeProxy(pipe); }

IPipeProtocol* CHeliqFactory::CreatePipeProtocol(CDevice*, int) { return new CHeliqPipeProtocol; }

CROConfig* CHeliqFactory::CreateROConfig(CKeyNode* node) {
    // The unique_ptr owns the new object until CreateLoaded has taken it over.
    return CreateLoaded(std::make_unique<CHeliqROConfig>(), node);
}

CRWConfig* CHeliqFactory::CreateRWConfig(CKeyNode* node) {
    return CreateLoaded(std::make_unique<CHeliqRWConfig>(), node);
}

IState* CHeliqFactory::CreateState(REFCLSID kind) {
    return IsThermostatKind(kind) ? new CHeliq_ThermostatState : nullptr;
}

// The method offers IHeliqMethodFields, the protocol's only view of it.
CBasePoolMethod* CHeliqFactory::CreatePoolMethod(REFCLSID kind, CKeyNode* node) {
    return IsThermostatKind(kind) ? CreateLoaded(std::make_unique<CHeliq_ThermostatMethod>(), node) : nullptr;
}

CROConfigDlg* CHeliqFactory::CreateROConfigDlg(CDevice*, CWnd*) { return nullptr; }

CRWConfigDlg* CHeliqFactory::CreateRWConfigDlg(CDevice*, CWnd*) { return nullptr; }

CDialog* CHeliqFactory::CreateAboutDlg(CWnd*) { return new CHeliqAbout; }

CBaseFIFOBuffer* CHeliqFactory::CreateDataBuffer(REFCLSID kind) {
    // Only the thermostat's kind asserts; another kind gets its null without a report.
    if (IsThermostatKind(kind)) KvoAssertFailed(kSource, __LINE__, L"0");
    return nullptr;
}
