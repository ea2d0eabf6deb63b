/*
 * Passes received report frames to the device's input state and puts the box's serial number into
 * a configuration. Connect ties the two together: it refreshes the identity, then prepares the
 * device for the first report of the new connection.
 */
#include "RiloHIDProtocol.h"

#include "CtrlApp.h"
#include "HIDBoxIdentity.h"
#include "ModuleText.h"
#include "Pipe.h"
#include "RiloHIDDevice.h"
#include "RiloHIDROConfig.h"
#include "afxmt.h"
#include "kvobase.h"
#include "rilohid_texts.h"

namespace {
constexpr LPCTSTR kSource = L"CRiloHIDProtocol";
}  // namespace

CRiloHIDProtocol::CRiloHIDProtocol(CDevice* device) : CDeviceProtocol(device) {}

CRiloHIDProtocol::~CRiloHIDProtocol() = default;

CRiloHIDDevice* CRiloHIDProtocol::GetRiloDevice() const { return dynamic_cast<CRiloHIDDevice*>(GetDevice()); }

bool CRiloHIDProtocol::ParseReport(const BYTE* frame, int length) {
    CRiloHIDDevice* device = GetRiloDevice();
    if (!device) {
        KvoAssertFailed(kSource, __LINE__, L"pD");
        return false;
    }
    return device->ApplyReport(frame, length);
}

bool CRiloHIDProtocol::OnUnsolicitedFrame(int) {
    int length = 0;
    const BYTE* frame = PrepareReceivedFrame(&length);
    // Without a frame nothing is parsed and the result is false, the same answer ParseReport gives
    // for a frame it refuses.
    return frame && ParseReport(frame, length);
}

bool CRiloHIDProtocol::IdentifyDevice(CString* serial, CString* firmware) {
    CDevice* device = GetDevice();
    CPipeProxy* proxy = device ? device->GetPipeProxy(0) : nullptr;
    return IdentifyHIDBox(proxy ? proxy->GetPipe() : nullptr, serial, firmware);
}

bool CRiloHIDProtocol::FillROConfig(CROConfig* config) {
    CDevice* device = GetDevice();
    // Null is replaced before the cast, so the device's own configuration passes the same class
    // check as a given one.
    if (!config && device) config = device->GetROConfig();
    auto* target = dynamic_cast<CRiloHIDROConfig*>(config);
    if (!target) return false;
    CString serial;
    if (IsDemoMode())
        serial = LoadModuleText(IDS_RILOHID_DEMO_SERIAL, L"DemoSN");
    else if (!IdentifyDevice(&serial, nullptr))
        return false;
    if (!device) {
        target->m_strSerialNumber = serial;
        return true;
    }
    // The device's own configuration is read by station threads meanwhile.
    CSingleLock lock(device->GetLock(), TRUE);
    target->m_strSerialNumber = serial;
    return true;
}

bool CRiloHIDProtocol::Connect(CROConfig* config) {
    if (IsDemoMode()) return true;
    // A failed identification leaves the old serial number in place and does not fail the
    // connection.
    FillROConfig(config);
    // Only a connection made for the device's own configuration (null) clears the report mark and
    // watches the pipe; a caller with its own configuration changes neither.
    if (CRiloHIDDevice* device = GetRiloDevice(); device && !config) {
        device->ClearReportSeen();
        device->WatchPipe();
    }
    return true;
}
