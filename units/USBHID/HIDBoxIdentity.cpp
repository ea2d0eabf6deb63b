/*
 * Recognises the box by its pipe's product string, then reads out its serial number and firmware
 * text.
 */
#include "HIDBoxIdentity.h"

#include "USBHIDPipe.h"

CString FormatHIDFirmware(DWORD versionNumber) {
    CString text;
    text.Format(L"%X.%02X", static_cast<unsigned>(versionNumber / 256), static_cast<unsigned>(versionNumber % 256));
    return text;
}

bool IdentifyHIDBox(IPipe* pipe, CString* serialNumber, CString* firmware) {
    auto* hid = dynamic_cast<CUSBHIDPipe*>(pipe);
    // The cast also yields null for a null pipe, so one test covers both.
    if (!hid || hid->GetProductString() != kUSBHIDBoxProduct) return false;
    if (serialNumber) *serialNumber = hid->GetSerialNumberString();
    if (firmware) *firmware = FormatHIDFirmware(hid->GetVersionNumber());
    return true;
}
