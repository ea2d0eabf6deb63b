// HID parsing: capabilities of a device from its preparsed data.
#pragma once

#include "kvo/win/types.h"

typedef USHORT USAGE;
typedef USAGE* PUSAGE;
#ifndef KVO_NTSTATUS_DEFINED
#define KVO_NTSTATUS_DEFINED
typedef LONG NTSTATUS;
#endif

// Opaque: what HidD_GetPreparsedData answers and HidD_FreePreparsedData frees.
typedef struct _HIDP_PREPARSED_DATA* PHIDP_PREPARSED_DATA;

// Report lengths count the leading report-id byte (0 on devices without
// report ids), as callers size their ReadFile/WriteFile buffers by them.
struct HIDP_CAPS {
    USAGE Usage;
    USAGE UsagePage;
    USHORT InputReportByteLength;
    USHORT OutputReportByteLength;
    USHORT FeatureReportByteLength;
    USHORT Reserved[17];
    USHORT NumberLinkCollectionNodes;
    USHORT NumberInputButtonCaps;
    USHORT NumberInputValueCaps;
    USHORT NumberInputDataIndices;
    USHORT NumberOutputButtonCaps;
    USHORT NumberOutputValueCaps;
    USHORT NumberOutputDataIndices;
    USHORT NumberFeatureButtonCaps;
    USHORT NumberFeatureValueCaps;
    USHORT NumberFeatureDataIndices;
};
typedef HIDP_CAPS* PHIDP_CAPS;
static_assert(sizeof(HIDP_CAPS) == 64);

#define HIDP_STATUS_SUCCESS ((NTSTATUS)0x00110000)
#define HIDP_STATUS_INVALID_PREPARSED_DATA ((NTSTATUS)0xC0110001)

extern "C" {
KVO_API NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsedData, PHIDP_CAPS capabilities);
}
