/*
 * Collects the identity texts once, in TavraIdentity, and passes them in the same order to
 * whichever report constructor is called, so both reports start alike. The reports receive
 * finished texts, so the device lock is held only while they are gathered.
 */
#include "TavraDeviceReports.h"

#include "TavraDevice.h"
#include "TavraModuleName.h"
#include "TavraROConfig.h"
#include "TavraRWConfig.h"
#include "TavraTexts.h"
#include "afxmt.h"

namespace {

struct Identity {
    CString name, serial, firmware, communication, driver;
};

Identity TavraIdentity(CTavraDevice* device) {
    Identity id;
    id.driver.Format(L"%s v%d.%d.%d.%d", kszInternalName, 2, 6, 0, 0);
    // Without a device only the driver text is filled; the other four stay empty and the report is
    // still built.
    if (!device) return id;
    CSingleLock lock(device->GetLock(), TRUE);  // the link rewrites the RO record
    if (CTavraROConfig* ro = device->GetROConfig()) {
        id.name = ro->GetDeviceModelText();
        id.serial = ro->GetSerialNumber();
        id.firmware = ro->GetFirmwareText();
    }
    // On a LAN link the address text gets the prefix "TCP_IP "; otherwise it stands alone.
    if (CTavraRWConfig* rw = device->GetRWConfig())
        if (CPipeConfig* pipe = rw->GetPipeConfig(0))
            id.communication = rw->IsLan() ? L"TCP_IP " + pipe->GetAddressText() : pipe->GetAddressText();
    return id;
}

CString StateText(int state) { return GetDeviceStateText(state); }

}  // namespace

DeviceInfoReport CreateTavraInfoReport(CTavraDevice* device) {
    const Identity id = TavraIdentity(device);
    return DeviceInfoReport(id.name, id.serial, id.firmware, id.communication, id.driver);
}

DeviceLogReport CreateTavraLogReport(CTavraDevice* device) {
    const Identity id = TavraIdentity(device);
    return DeviceLogReport(id.name, id.serial, id.firmware, id.communication, id.driver, &StateText);
}
