// The HID routines of the USB HID unit: finding, opening, reading and writing
// HID devices through the setup and HID calls. Free functions over a device
// handle; results are Windows-style (0 or a system error code) unless a
// routine says otherwise. A null handle, or INVALID_HANDLE_VALUE, is no
// handle.
//
// Reads and writes are overlapped with a time-out. A request that has to be
// cancelled (time-out, abort) is finished before the routine returns, so it
// never writes into the caller's buffer afterwards.
//
// Called on the thread that owns the handle (the pipe's reader, a setup
// dialog); the routines keep no state of their own.
#pragma once

#include "kvo/win/types.h"

// Input queue of an opened device (reports kept while nobody reads).
constexpr ULONG kHidInputBuffers = 128;

// The n-th (from 0) present HID interface whose vendor and product ids match,
// that has input reports, and, when `product` is given, whose product string
// equals it exactly, opened for overlapped reading and writing (shared for
// both when `share`, else exclusive; inheritable), with kHidInputBuffers
// input buffers; null when there is none.
HANDLE HidOpenDevice(DWORD vendorId, DWORD productId, LPCWSTR product, int index, bool share);
// The first matching device (in index order) whose serial-number string
// equals `serial`; without a serial number the first matching device; null
// when none.
HANDLE HidOpenDeviceBySerial(DWORD vendorId, DWORD productId, LPCWSTR product, LPCWSTR serial, bool share);
// The serial number of the index-th matching device (opened shared for the
// look and closed again) into `buffer` of `length` characters: 1, or 0 when
// there is no such device. A serial number that cannot be read, or does not
// fit, leaves the buffer empty.
int HidGetSerialNumberAt(int index, DWORD vendorId, DWORD productId, LPCWSTR product, LPWSTR buffer, int length);
void HidCloseDevice(HANDLE device);

// Report lengths from the device's capabilities (report-id byte included),
// each output optional: 1, or 0 when they cannot be read.
int HidGetReportLengths(HANDLE device, int* outputLength, int* inputLength, int* featureLength);
// Vendor id, product id and version number, each optional: 1 or 0.
int HidGetAttributes(HANDLE device, WORD* vendorId, WORD* productId, WORD* versionNumber);
// The device's strings into `buffer` of `length` characters (terminated):
// non-zero on success.
int HidGetProductString(HANDLE device, LPWSTR buffer, int length);
int HidGetManufacturerString(HANDLE device, LPWSTR buffer, int length);
int HidGetSerialNumberString(HANDLE device, LPWSTR buffer, int length);
// Discards the queued input reports: non-zero on success.
int HidFlushQueue(HANDLE device);

// One report, waiting at most `timeout` ms and for `abortEvent` when given:
// 0, ERROR_INVALID_HANDLE without a handle, 1 when the abort event came
// first, or the error of the request (ERROR_OPERATION_ABORTED after a
// time-out). A null buffer or a length of 0 reads nothing and answers 0.
DWORD HidReadReport(HANDLE device, BYTE* buffer, DWORD length, DWORD* transferred, DWORD timeout,
                    HANDLE abortEvent);
DWORD HidWriteReport(HANDLE device, const BYTE* buffer, DWORD length, DWORD* transferred, DWORD timeout,
                     HANDLE abortEvent);
// A write, then a read, each with the time-out; the first error is the result.
DWORD HidWriteRead(HANDLE device, const BYTE* output, DWORD outputLength, BYTE* input, DWORD inputLength,
                   DWORD timeout);

// Feature reports (the report id first): non-zero on success.
int HidSetFeature(HANDLE device, BYTE* buffer, DWORD length);
int HidGetFeature(HANDLE device, BYTE* buffer, DWORD length);
// Sends `output` (a failure answers 0), waits `delay` ms when it is not 0,
// then reads into `input` when it is given: 1 on success.
int HidSetGetFeature(HANDLE device, BYTE* output, DWORD outputLength, BYTE* input, DWORD inputLength, DWORD delay);
