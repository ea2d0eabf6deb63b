/*
 * Finds and opens HID devices and exchanges reports with them through the Windows HID and SetupAPI
 * calls. Opening walks the paths of the present interfaces and keeps the first handle that passes
 * the checks at the wanted position; the search by serial number repeats this with a rising index.
 * Reads and writes share one overlapped routine that handles time-out and abort. Nothing is kept
 * between calls: the caller holds the returned handle and hands it to HidCloseDevice.
 */
#include "HidDevice.h"

#include <hidsdi.h>
#include <setupapi.h>

#include <vector>

#include "kvo/win/error.h"
#include "kvo/win/kernel.h"

namespace {

// The product string is compared within this many characters.
constexpr int kStringChars = 128;
// The interface detail buffer starts here and grows to what the system asks.
constexpr DWORD kDetailBufferStart = 300;

// Both forms of a failed open are refused: CreateFile answers INVALID_HANDLE_VALUE, while the open
// functions here answer null.
bool IsHandle(HANDLE h) { return h && h != INVALID_HANDLE_VALUE; }

// The device paths of the present HID interfaces, in enumeration order.
std::vector<std::wstring> HidDevicePaths() {
    std::vector<std::wstring> paths;
    GUID hidGuid;
    HidD_GetHidGuid(&hidGuid);
    HDEVINFO set = SetupDiGetClassDevs(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE || !set) return paths;
    SP_DEVICE_INTERFACE_DATA iface{};
    // SetupAPI refuses the structure unless its size is filled in before the call.
    iface.cbSize = sizeof iface;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, i, &iface); ++i) {
        std::vector<BYTE> buffer(kDetailBufferStart);
        for (;;) {
            // The pointer is taken anew in each pass because resize may move the buffer. cbSize is
            // the size of the fixed structure; the real buffer size goes in as an argument.
            auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA>(buffer.data());
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA);
            DWORD required = 0;
            if (SetupDiGetDeviceInterfaceDetail(set, &iface, detail, static_cast<DWORD>(buffer.size()), &required,
                                                nullptr)) {
                paths.emplace_back(detail->DevicePath);
                break;
            }
            // A path that needs 420 bytes fails with 300, grows the buffer to 420 and succeeds in
            // the second pass. An error of another kind, or a request for no more than is there,
            // skips this interface, so the loop cannot spin.
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || required <= buffer.size()) break;
            buffer.resize(required);
        }
    }
    SetupDiDestroyDeviceInfoList(set);
    return paths;
}

HANDLE OpenPath(const std::wstring& path, bool share) {
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    // Mode 0 is exclusive: the open fails while another handle to the device is open, and later
    // opens fail while this one lives.
    const DWORD mode = share ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    // The overlapped flag is what lets Overlapped wait with a time-out and an abort event instead
    // of blocking inside the read or write.
    HANDLE h = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, mode, &sa, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

bool Matches(HANDLE h, DWORD vendorId, DWORD productId, LPCWSTR product) {
    WORD vid = 0, pid = 0;
    if (!HidGetAttributes(h, &vid, &pid, nullptr) || vid != vendorId || pid != productId) return false;
    int input = 0;
    // An interface without input reports is passed over, even when its ids match.
    if (!HidGetReportLengths(h, nullptr, &input, nullptr) || input <= 0) return false;
    if (!product) return true;
    WCHAR name[kStringChars] = {};
    return HidGetProductString(h, name, kStringChars) && wcscmp(name, product) == 0;
}

using StringCall = BOOLEAN (*)(HANDLE, PVOID, ULONG);

int GetString(StringCall call, HANDLE device, LPWSTR buffer, int length) {
    if (!IsHandle(device) || !buffer || length <= 0) return 0;
    buffer[0] = 0;
    // The HID calls take the size in bytes, so 128 characters are passed as 256.
    if (!call(device, buffer, static_cast<ULONG>(length) * sizeof(WCHAR))) {
        buffer[0] = 0;
        return 0;
    }
    // The last character is given up for a terminator, so the text ends inside the buffer even if
    // the device filled it.
    buffer[length - 1] = 0;
    return 1;
}

// One overlapped request (read or write) as HidReadReport describes it.
template <class Start>
DWORD Overlapped(HANDLE device, DWORD* transferred, DWORD timeout, HANDLE abortEvent, Start start) {
    // Manual reset keeps the event signalled after the wait has seen it, so GetOverlappedResult
    // can still rely on it.
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!event) return GetLastError();
    OVERLAPPED ov{};
    ov.hEvent = event;
    DWORD done = 0;
    DWORD result = 0;
    if (start(&ov, &done)) {
        // Finished at once: the request's own count is the one to trust.
        if (!GetOverlappedResult(device, &ov, &done, FALSE)) result = GetLastError();
    } else {
        result = GetLastError();
        if (result == ERROR_IO_PENDING) {
            HANDLE waits[2] = {event, abortEvent};
            // Without an abort event the null second entry stays out of the wait. When both events
            // are signalled the lower index wins, so a finished request is not reported as
            // aborted.
            const DWORD count = abortEvent ? 2 : 1;
            const DWORD woken = WaitForMultipleObjects(count, waits, FALSE, timeout);
            if (woken == WAIT_OBJECT_0) {
                result = GetOverlappedResult(device, &ov, &done, FALSE) ? 0 : GetLastError();
            } else {
                // Time-out, abort or a failed wait: the request is cancelled
                // and waited for, so nothing writes into the buffer later.
                CancelIo(device);
                // A request that finished before the cancel took hold still succeeds after a
                // time-out; a cancelled one gives ERROR_OPERATION_ABORTED.
                result = GetOverlappedResult(device, &ov, &done, TRUE) ? 0 : GetLastError();
                // An abort answers 1 whatever the request came to, so the caller can tell it from
                // a time-out.
                if (woken == WAIT_OBJECT_0 + 1) result = 1;
            }
        }
    }
    if (transferred) *transferred = done;
    CloseHandle(event);
    return result;
}

}  // namespace

HANDLE HidOpenDevice(DWORD vendorId, DWORD productId, LPCWSTR product, int index, bool share) {
    if (index < 0) return nullptr;
    int found = 0;
    for (const auto& path : HidDevicePaths()) {
        HANDLE h = OpenPath(path, share);
        if (!h) continue;
        // found advances only on a match, because && stops before it otherwise. With A and C
        // matching and B not, index 1 opens C. A device that cannot be opened is not counted, so
        // the positions depend on what is free at the moment.
        if (Matches(h, vendorId, productId, product) && found++ == index) {
            HidD_SetNumInputBuffers(h, kHidInputBuffers);
            return h;
        }
        CloseHandle(h);
    }
    return nullptr;
}

HANDLE HidOpenDeviceBySerial(DWORD vendorId, DWORD productId, LPCWSTR product, LPCWSTR serial, bool share) {
    for (int index = 0;; ++index) {
        HANDLE h = HidOpenDevice(vendorId, productId, product, index, share);
        // Past the last match the open gives null, which ends the loop. Without a serial number
        // the first match is taken.
        if (!h || !serial) return h;
        WCHAR number[kStringChars] = {};
        HidGetSerialNumberString(h, number, kStringChars);
        if (wcscmp(number, serial) == 0) return h;
        CloseHandle(h);
    }
}

int HidGetSerialNumberAt(int index, DWORD vendorId, DWORD productId, LPCWSTR product, LPWSTR buffer, int length) {
    HANDLE h = HidOpenDevice(vendorId, productId, product, index, true);
    if (!h) return 0;
    // The answer stays 1 when the serial number cannot be read; it says that a device exists at
    // this index, and the buffer then holds an empty text.
    if (buffer && length > 0) HidGetSerialNumberString(h, buffer, length);
    CloseHandle(h);
    return 1;
}

void HidCloseDevice(HANDLE device) {
    if (IsHandle(device)) CloseHandle(device);
}

int HidGetReportLengths(HANDLE device, int* outputLength, int* inputLength, int* featureLength) {
    if (!IsHandle(device)) return 0;
    PHIDP_PREPARSED_DATA data = nullptr;
    if (!HidD_GetPreparsedData(device, &data)) return 0;
    HIDP_CAPS caps{};
    const bool ok = HidP_GetCaps(data, &caps) == HIDP_STATUS_SUCCESS;
    // Freed before the result is looked at, so a failed HidP_GetCaps does not leak the data.
    HidD_FreePreparsedData(data);
    if (!ok) return 0;
    if (outputLength) *outputLength = caps.OutputReportByteLength;
    if (inputLength) *inputLength = caps.InputReportByteLength;
    if (featureLength) *featureLength = caps.FeatureReportByteLength;
    return 1;
}

int HidGetAttributes(HANDLE device, WORD* vendorId, WORD* productId, WORD* versionNumber) {
    if (!IsHandle(device)) return 0;
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (!HidD_GetAttributes(device, &attributes)) return 0;
    if (vendorId) *vendorId = attributes.VendorID;
    if (productId) *productId = attributes.ProductID;
    if (versionNumber) *versionNumber = attributes.VersionNumber;
    return 1;
}

int HidGetProductString(HANDLE device, LPWSTR buffer, int length) {
    return GetString(HidD_GetProductString, device, buffer, length);
}

int HidGetManufacturerString(HANDLE device, LPWSTR buffer, int length) {
    return GetString(HidD_GetManufacturerString, device, buffer, length);
}

int HidGetSerialNumberString(HANDLE device, LPWSTR buffer, int length) {
    return GetString(HidD_GetSerialNumberString, device, buffer, length);
}

int HidFlushQueue(HANDLE device) { return IsHandle(device) && HidD_FlushQueue(device) ? 1 : 0; }

DWORD HidReadReport(HANDLE device, BYTE* buffer, DWORD length, DWORD* transferred, DWORD timeout,
                    HANDLE abortEvent) {
    if (transferred) *transferred = 0;
    if (!IsHandle(device)) return ERROR_INVALID_HANDLE;
    // An empty request succeeds with a count of 0 and never reaches the device.
    if (!buffer || length == 0) return 0;
    return Overlapped(device, transferred, timeout, abortEvent, [&](OVERLAPPED* ov, DWORD* done) {
        return ReadFile(device, buffer, length, done, ov) != FALSE;
    });
}

DWORD HidWriteReport(HANDLE device, const BYTE* buffer, DWORD length, DWORD* transferred, DWORD timeout,
                     HANDLE abortEvent) {
    if (transferred) *transferred = 0;
    if (!IsHandle(device)) return ERROR_INVALID_HANDLE;
    if (!buffer || length == 0) return 0;
    return Overlapped(device, transferred, timeout, abortEvent, [&](OVERLAPPED* ov, DWORD* done) {
        return WriteFile(device, buffer, length, done, ov) != FALSE;
    });
}

DWORD HidWriteRead(HANDLE device, const BYTE* output, DWORD outputLength, BYTE* input, DWORD inputLength,
                   DWORD timeout) {
    // The time-out applies to the write and the read separately, so 500 ms can add up to about a
    // second. A failed write returns its error and no read is started.
    const DWORD written = HidWriteReport(device, output, outputLength, nullptr, timeout, nullptr);
    if (written != 0) return written;
    return HidReadReport(device, input, inputLength, nullptr, timeout, nullptr);
}

int HidSetFeature(HANDLE device, BYTE* buffer, DWORD length) {
    return IsHandle(device) && buffer && HidD_SetFeature(device, buffer, length) ? 1 : 0;
}

// Windows takes the report id from the first byte of the buffer, so the caller sets it before the
// call.
int HidGetFeature(HANDLE device, BYTE* buffer, DWORD length) {
    return IsHandle(device) && buffer && HidD_GetFeature(device, buffer, length) ? 1 : 0;
}

int HidSetGetFeature(HANDLE device, BYTE* output, DWORD outputLength, BYTE* input, DWORD inputLength, DWORD delay) {
    // A null output skips the sending and a null input the reading; the pause in between is kept
    // in either case.
    if (output && !HidSetFeature(device, output, outputLength)) return 0;
    if (delay) Sleep(delay);
    if (input && !HidGetFeature(device, input, inputLength)) return 0;
    return 1;
}
