/*
 * Gets a device's serial number for display, either from the configuration already held or by
 * connecting to the device, and adds it to a window title.
 */
#include "DeviceSerialNumber.h"

#include <memory>

#include "ControlModuleFactory.h"
#include "Protocol.h"
#include "ROConfigIdentity.h"
#include "afxmt.h"

CString ReadDeviceSerialNumber(CDevice& device, const CString& errorText) {
    if (!device.IsFreshReadNeeded()) {
        CSingleLock lock(device.GetLock(), TRUE);
        // The held configuration is read under the device's lock; one without identity data gives
        // an empty text, not the error text.
        const auto* identity = dynamic_cast<const CROConfigIdentity*>(device.GetROConfig());
        return identity ? identity->GetSerialNumber() : CString();
    }
    IControlModuleFactory* factory = device.GetFactory();
    std::unique_ptr<CROConfig> fresh(factory ? factory->CreateROConfig(nullptr) : nullptr);
    const auto* identity = dynamic_cast<const CROConfigIdentity*>(fresh.get());
    CDeviceProtocol* protocol = device.GetProtocol();
    if (!identity || !protocol) return errorText;
    if (device.OpenForRead() == 0) {
        device.CloseForRead(0);
        return errorText;
    }
    // Connect works on the temporary configuration, so identity, which points into the same
    // object, is read only after it succeeds.
    const CString serial = protocol->Connect(fresh.get()) ? identity->GetSerialNumber() : errorText;
    // The read session holds the device's exchanges: it ends on every path.
    device.CloseForRead(0);
    return serial;
}

// The title "Log" with serial "123" becomes "Log (SN 123)".
CString TitleWithSerialNumber(const CString& title, const CString& serial) {
    return serial.IsEmpty() ? title : title + L" (SN " + serial + L")";
}
