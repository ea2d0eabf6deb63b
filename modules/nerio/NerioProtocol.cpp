/*
 * Passes received reports and configuration requests to the CNerioDevice behind the protocol,
 * found by a cast on each call, and reads the box's identity through the device's first pipe.
 * Opening a stream refreshes the identity before it resets the device's report state and has the
 * pipe watched. Demo mode opens without any of these steps.
 */
#include "NerioProtocol.h"

#include "CtrlApp.h"
#include "HIDBoxIdentity.h"
#include "NerioDevice.h"
#include "Pipe.h"
#include "kvobase.h"

namespace {
constexpr LPCTSTR kSource = L"CNerioProtocol";
}  // namespace

CNerioProtocol::CNerioProtocol(CDevice* device) : CDeviceProtocol(device) {}

CNerioProtocol::~CNerioProtocol() = default;

CNerioDevice* CNerioProtocol::GetNerioDevice() const { return dynamic_cast<CNerioDevice*>(GetDevice()); }

bool CNerioProtocol::OnUnsolicitedFrame(int) {
    CNerioDevice* device = GetNerioDevice();
    if (!device) {
        KvoAssertFailed(kSource, __LINE__, L"pD");
        return false;
    }
    int length = 0;
    const BYTE* frame = PrepareReceivedFrame(&length);
    return device->ProcessReport(frame, length);
}

bool CNerioProtocol::FillROConfig(CROConfig* config) {
    CNerioDevice* device = GetNerioDevice();
    return device && device->FillROConfig(config);
}

bool CNerioProtocol::IdentifyDevice(CString* serialNumber, CString* firmware) {
    CDevice* device = GetDevice();
    CPipeProxy* proxy = device ? device->GetPipeProxy(0) : nullptr;
    return IdentifyHIDBox(proxy ? proxy->GetPipe() : nullptr, serialNumber, firmware);
}

bool CNerioProtocol::OpenStream(int) {
    if (IsDemoMode()) return true;
    // The result is dropped on purpose of the flow: OpenStream answers true even when the box
    // could not be identified.
    FillROConfig(nullptr);
    if (CNerioDevice* device = GetNerioDevice()) {
        device->ClearReportSeen();
        device->WatchPipe();
    }
    return true;
}

bool CNerioProtocol::ReadUserConfig(CRWConfig*) { return IsDemoMode(); }

bool CNerioProtocol::WriteUserConfig(CRWConfig*) { return IsDemoMode(); }
