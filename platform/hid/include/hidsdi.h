// HID device calls (HidD_*) on handles that CreateFile answers for a HID
// device path (from the setupapi enumeration).
#pragma once

#include "hidpi.h"
#include "kvo/win/guid.h"
#include "kvo/win/types.h"

struct HIDD_ATTRIBUTES {
    ULONG Size;
    USHORT VendorID;
    USHORT ProductID;
    USHORT VersionNumber;
};
typedef HIDD_ATTRIBUTES* PHIDD_ATTRIBUTES;

extern "C" {

KVO_API void HidD_GetHidGuid(LPGUID hidGuid);
KVO_API BOOLEAN HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes);
// Strings are wide; bufferLength is in bytes.
KVO_API BOOLEAN HidD_GetProductString(HANDLE device, PVOID buffer, ULONG bufferLength);
KVO_API BOOLEAN HidD_GetManufacturerString(HANDLE device, PVOID buffer, ULONG bufferLength);
KVO_API BOOLEAN HidD_GetSerialNumberString(HANDLE device, PVOID buffer, ULONG bufferLength);
KVO_API BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* preparsedData);
KVO_API BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsedData);
// The handle's input queue holds this many reports (2..512, default 32);
// when it is full the oldest report is dropped.
KVO_API BOOLEAN HidD_SetNumInputBuffers(HANDLE device, ULONG numberBuffers);
KVO_API BOOLEAN HidD_GetNumInputBuffers(HANDLE device, PULONG numberBuffers);
KVO_API BOOLEAN HidD_FlushQueue(HANDLE device);
// Report buffers start with the report id (0 when the device has none).
KVO_API BOOLEAN HidD_SetOutputReport(HANDLE device, PVOID reportBuffer, ULONG reportBufferLength);
KVO_API BOOLEAN HidD_GetInputReport(HANDLE device, PVOID reportBuffer, ULONG reportBufferLength);
KVO_API BOOLEAN HidD_GetFeature(HANDLE device, PVOID reportBuffer, ULONG reportBufferLength);
KVO_API BOOLEAN HidD_SetFeature(HANDLE device, PVOID reportBuffer, ULONG reportBufferLength);

}  // extern "C"
