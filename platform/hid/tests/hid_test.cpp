// HID through setupapi/HidD/HidP and overlapped ReadFile/WriteFile, with an
// in-process virtual device shaped like the instrument boxes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <hidsdi.h>
#include <setupapi.h>

#include "kvo/hid/hid.h"
#include "kvo/win/error.h"
#include "kvo/win/kernel.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The configuration that the device tests start from. Its report lengths leave out the report-id
// byte, so 8 here is seen through the Win32 calls as 9, and the feature length of 4 as 5. The byte
// counts in the tests rely on that offset.
kvo::hid::VirtualDeviceConfig riloBox() {
    kvo::hid::VirtualDeviceConfig c;
    c.vendorId = 0x03EB;
    c.productId = 0x2013;
    c.versionNumber = 0x0102;
    c.product = L"RILOHID";
    c.manufacturer = L"Instrument maker";
    c.serialNumber = L"SN-0042";
    c.inputReportLength = 8;
    c.outputReportLength = 8;
    c.featureReportLength = 4;
    return c;
}

// Device paths the way the modules enumerate them: a 300-byte detail
// buffer that grows when the call asks for more.
std::vector<std::wstring> enumerateHid() {
    GUID hidGuid;
    HidD_GetHidGuid(&hidGuid);
    HDEVINFO set = SetupDiGetClassDevs(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    EXPECT_NE(set, INVALID_HANDLE_VALUE);
    std::vector<std::wstring> paths;
    SP_DEVICE_INTERFACE_DATA iface{};
    iface.cbSize = sizeof iface;
    // The loop ends when the call fails for whatever reason; the check after it tells a normal end
    // of the list from an error.
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, i, &iface); ++i) {
        std::vector<std::uint8_t> buf(300);
        DWORD required = 0;
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA>(buf.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA);
        if (!SetupDiGetDeviceInterfaceDetail(set, &iface, detail, static_cast<DWORD>(buf.size()), &required, nullptr)) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
            EXPECT_GT(required, buf.size());
            buf.resize(required);
            // Resizing can move the storage, so the old pointer must not be used again.
            detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA>(buf.data());
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA);
            EXPECT_TRUE(SetupDiGetDeviceInterfaceDetail(set, &iface, detail, required, nullptr, nullptr));
        }
        paths.emplace_back(detail->DevicePath);
    }
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    return paths;
}

// Enumerates afresh on each call, so it shows the state at that moment, which the unplug test
// relies on.
bool listed(const std::wstring& path) {
    for (const auto& p : enumerateHid())
        if (p == path) return true;
    return false;
}

HANDLE openDevice(const std::wstring& path) {
    // FILE_FLAG_OVERLAPPED means that reads and writes on the handle need an OVERLAPPED. Sharing
    // for both read and write lets a test open the same device twice. A failed open returns
    // INVALID_HANDLE_VALUE, with the reason left in GetLastError.
    return CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

// Eight consecutive byte values beginning with seed, so that reports can be told apart: 0x10 gives
// 0x10 to 0x17.
Bytes report8(std::uint8_t seed) {
    Bytes r(8);
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(seed + i);
    return r;
}

// An open handle with its overlapped-read event, closed at the end.
struct Open {
    HANDLE h;
    HANDLE event;
    // One OVERLAPPED serves every request of this object, so a request must have finished before
    // the next one starts.
    OVERLAPPED ov{};
    // The event is manual-reset: it stays signalled after a wait, and starting a new request
    // resets it. No code here resets it by hand.
    explicit Open(const std::wstring& path) : h(openDevice(path)), event(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {
        ov.hEvent = event;
    }
    ~Open() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        CloseHandle(event);
    }
    // Starts an overlapped read; answers true when it finished at once.
    bool start(std::uint8_t* buf, DWORD size) {
        DWORD got = 0;
        if (ReadFile(h, buf, size, &got, &ov)) return true;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
        return false;
    }
    // Waits for the request and answers its bytes, or the error as negative.
    long finish(DWORD ms = 2000) {
        // A timeout gives -1 and leaves the request pending, with the caller's buffer still in
        // use.
        if (WaitForSingleObject(event, ms) != WAIT_OBJECT_0) return -1;
        DWORD got = 0;
        // FALSE, because the event has already been signalled and there is nothing left to wait
        // for.
        if (!GetOverlappedResult(h, &ov, &got, FALSE)) return -static_cast<long>(GetLastError());
        return got;
    }
    long readReport(std::uint8_t* buf, DWORD size, DWORD ms = 2000) {
        start(buf, size);
        return finish(ms);
    }
};

TEST(HidVirtualDevice, EnumeratedWithAttributesStringsAndCaps) {
    kvo::hid::VirtualDevice box(riloBox());
    ASSERT_TRUE(listed(box.devicePath()));
    EXPECT_EQ(box.devicePath().find(L"vid_03eb&pid_2013"), 8u) << "path names vendor and product as on Windows";
    Open dev(box.devicePath());
    ASSERT_NE(dev.h, INVALID_HANDLE_VALUE) << GetLastError();

    HIDD_ATTRIBUTES attr{};
    attr.Size = sizeof attr;
    ASSERT_TRUE(HidD_GetAttributes(dev.h, &attr));
    EXPECT_EQ(attr.VendorID, 0x03EB);
    EXPECT_EQ(attr.ProductID, 0x2013);
    EXPECT_EQ(attr.VersionNumber, 0x0102);

    struct StringCase {
        const char* name;
        BOOLEAN (*get)(HANDLE, PVOID, ULONG);
        std::wstring expected;
    };
    const StringCase strings[] = {
        {"product", HidD_GetProductString, L"RILOHID"},
        {"manufacturer", HidD_GetManufacturerString, L"Instrument maker"},
        {"serial", HidD_GetSerialNumberString, L"SN-0042"},
    };
    for (const auto& s : strings) {
        WCHAR buf[128] = {};
        ASSERT_TRUE(s.get(dev.h, buf, sizeof buf)) << s.name;
        EXPECT_EQ(std::wstring(buf), s.expected) << s.name;
        // The length is in bytes: two WCHARs cannot hold any of these strings.
        EXPECT_FALSE(s.get(dev.h, buf, 2 * sizeof(WCHAR))) << s.name << ": a buffer too small";
    }

    PHIDP_PREPARSED_DATA pp = nullptr;
    ASSERT_TRUE(HidD_GetPreparsedData(dev.h, &pp));
    HIDP_CAPS caps{};
    ASSERT_EQ(HidP_GetCaps(pp, &caps), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.InputReportByteLength, 9) << "8 bytes behind the report-id byte";
    EXPECT_EQ(caps.OutputReportByteLength, 9);
    EXPECT_EQ(caps.FeatureReportByteLength, 5);
    // riloBox() sets no usage page, so this is a default and not a configured value.
    EXPECT_EQ(caps.UsagePage, 0xFF00);
    EXPECT_TRUE(HidD_FreePreparsedData(pp));
    EXPECT_EQ(HidP_GetCaps(pp, &caps), HIDP_STATUS_INVALID_PREPARSED_DATA) << "freed data is refused";
}

TEST(HidVirtualDevice, ReadReturnsTheReportBehindAZeroIdByte) {
    kvo::hid::VirtualDevice box(riloBox());
    Open dev(box.devicePath());
    ASSERT_NE(dev.h, INVALID_HANDLE_VALUE);
    const Bytes first = report8(0x10), second = report8(0x80);

    // Queued before the read: it finishes at once.
    box.pushInputReport(first);
    std::uint8_t buf[64];
    // Filling with 0xEE makes the bytes the read writes visible, including the 0 id in front, and
    // shows the untouched ones behind.
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_TRUE(dev.start(buf, 9));
    EXPECT_EQ(dev.finish(), 9);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(Bytes(buf + 1, buf + 9), first);

    // Arriving while the read waits: the pending request completes.
    std::memset(buf, 0xEE, sizeof buf);
    // The read asks for 64 bytes but completes with 9: one read takes one report and does not wait
    // to fill the buffer.
    EXPECT_FALSE(dev.start(buf, sizeof buf));
    // The first read left the event signalled, so a timeout also shows that the new request reset
    // it.
    EXPECT_EQ(WaitForSingleObject(dev.event, 50), WAIT_TIMEOUT);
    std::thread device([&] { box.pushInputReport(second); });
    EXPECT_EQ(dev.finish(), 9);
    device.join();
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(Bytes(buf + 1, buf + 9), second);
    EXPECT_EQ(buf[9], 0xEE) << "nothing past the report";

    // A buffer shorter than a report is refused.
    DWORD got = 0;
    EXPECT_FALSE(ReadFile(dev.h, buf, 8, &got, &dev.ov));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_USER_BUFFER));
}

// A device that sends a report of another length than its descriptor's is
// seen doing so: the host gets the bytes sent, never a padded or cut report
// passed off as a whole one.
TEST(HidVirtualDevice, ReportsOfAnotherLengthKeepTheirLength) {
    kvo::hid::VirtualDevice box(riloBox());
    Open dev(box.devicePath());
    ASSERT_NE(dev.h, INVALID_HANDLE_VALUE);
    struct Case {
        const char* name;
        Bytes payload;
        DWORD buffer;
        long got;  // bytes, or the error as negative
    };
    const Bytes longer = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // got counts the id byte: 3 data bytes give 4, and 11 give 12. With room for only 9, the same
    // 11 bytes end in ERROR_MORE_DATA. That row comes last, so the read after the loop directly
    // follows it and shows that the cut-off tail is not delivered as a report.
    const Case cases[] = {
        {"short", {0x21, 0x22, 0x23}, 64, 4},
        {"whole", report8(0x30), 64, 9},
        {"long, room for it", longer, 64, 12},
        {"long, a report's room", longer, 9, -static_cast<long>(ERROR_MORE_DATA)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Queued first (the synchronous path of the request), then pending.
        for (bool queued : {true, false}) {
            SCOPED_TRACE(queued ? "queued" : "pending");
            std::uint8_t buf[64];
            std::memset(buf, 0xEE, sizeof buf);
            std::thread device;
            if (queued) box.pushInputReport(c.payload);
            DWORD ignored = 0;
            ReadFile(dev.h, buf, c.buffer, &ignored, &dev.ov);  // finished or pending: finish() tells
            // Started after ReadFile, so the request is made before the report exists. The lambda
            // holds c by reference, and the join below ends the thread before c changes.
            if (!queued) device = std::thread([&] { box.pushInputReport(c.payload); });
            EXPECT_EQ(dev.finish(), c.got);
            if (device.joinable()) device.join();
            // The number of bytes that may be written: 4, 9 and 12 for the first three cases, and
            // min(12, 9) = 9 for the last. buf has 64 bytes whatever size was passed, so
            // buf[copied] lies inside it.
            const std::size_t copied = std::min<std::size_t>(c.payload.size() + 1, c.buffer);
            EXPECT_EQ(buf[0], 0);
            // In the ERROR_MORE_DATA case only 8 of the 11 data bytes could fit, so the payload
            // cannot be compared whole.
            if (c.got > 0) {
                EXPECT_EQ(Bytes(buf + 1, buf + copied), c.payload);
            }
            EXPECT_EQ(buf[copied], 0xEE) << "nothing past what was sent or the buffer";
        }
    }
    // The reports after it come whole.
    std::uint8_t buf[64];
    box.pushInputReport(report8(0x40));
    EXPECT_EQ(dev.readReport(buf, sizeof buf), 9);
    EXPECT_EQ(Bytes(buf + 1, buf + 9), report8(0x40));
}

TEST(HidVirtualDevice, QueueKeepsTheNewestReportsAndFlushEmptiesIt) {
    kvo::hid::VirtualDevice box(riloBox());
    Open dev(box.devicePath());
    ASSERT_NE(dev.h, INVALID_HANDLE_VALUE);
    ULONG n = 0;
    ASSERT_TRUE(HidD_GetNumInputBuffers(dev.h, &n));
    EXPECT_EQ(n, 32u);
    EXPECT_FALSE(HidD_SetNumInputBuffers(dev.h, 1));
    EXPECT_FALSE(HidD_SetNumInputBuffers(dev.h, 513));
    // The new size has to be in place before the pushes: with 32 buffers the first report kept
    // would be number 168, not 72.
    ASSERT_TRUE(HidD_SetNumInputBuffers(dev.h, 128));
    ASSERT_TRUE(HidD_GetNumInputBuffers(dev.h, &n));
    EXPECT_EQ(n, 128u);

    for (int i = 0; i < 200; ++i) {
        Bytes r = report8(0);
        r[0] = static_cast<std::uint8_t>(i);
        box.pushInputReport(r);
    }
    std::uint8_t buf[9];
    // 200 reports into 128 buffers leave numbers 72 to 199.
    for (int i = 72; i < 200; ++i) {
        ASSERT_EQ(dev.readReport(buf, sizeof buf), 9) << i;
        EXPECT_EQ(buf[1], i) << "the oldest 72 were dropped";
    }
    EXPECT_FALSE(dev.start(buf, sizeof buf)) << "the queue is empty now";
    // The pending read must be ended before the next start(), since both use the same OVERLAPPED
    // and buffer.
    ASSERT_TRUE(CancelIo(dev.h));
    EXPECT_EQ(dev.finish(), -long(ERROR_OPERATION_ABORTED));

    for (int i = 0; i < 5; ++i) box.pushInputReport(report8(static_cast<std::uint8_t>(i)));
    ASSERT_TRUE(HidD_FlushQueue(dev.h));
    EXPECT_FALSE(dev.start(buf, sizeof buf)) << "flushed reports are gone";
    EXPECT_EQ(WaitForSingleObject(dev.event, 50), WAIT_TIMEOUT);
    box.pushInputReport(report8(0x55));
    EXPECT_EQ(dev.finish(), 9);
    EXPECT_EQ(buf[1], 0x55);
}

TEST(HidVirtualDevice, EachHandleHasItsOwnQueue) {
    kvo::hid::VirtualDevice box(riloBox());
    Open a(box.devicePath()), b(box.devicePath());
    ASSERT_NE(a.h, INVALID_HANDLE_VALUE);
    ASSERT_NE(b.h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(box.openHandles(), 2u);
    // One push reaches both open handles: a's read does not take the report away from b. Both
    // reads use the same buf, so the value check covers b's copy.
    box.pushInputReport(report8(1));
    std::uint8_t buf[9];
    EXPECT_EQ(a.readReport(buf, 9), 9);
    EXPECT_EQ(b.readReport(buf, 9), 9);
    EXPECT_EQ(buf[1], 1);
}

TEST(HidVirtualDevice, UnplugAndReplugAreSeen) {
    kvo::hid::VirtualDevice box(riloBox());
    const std::wstring path = box.devicePath();
    Open dev(path);
    ASSERT_NE(dev.h, INVALID_HANDLE_VALUE);
    std::uint8_t buf[9];
    // Left pending so that unplugging has a request to fail.
    EXPECT_FALSE(dev.start(buf, sizeof buf));

    box.unplug();
    EXPECT_FALSE(listed(path));
    EXPECT_EQ(dev.finish(), -long(ERROR_DEVICE_NOT_CONNECTED)) << "the waiting read learns of it";
    DWORD done = 0;
    std::uint8_t out[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(WriteFile(dev.h, out, sizeof out, &done, &dev.ov));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_FALSE(ReadFile(dev.h, buf, sizeof buf, &done, &dev.ov));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DEVICE_NOT_CONNECTED));
    HANDLE none = openDevice(path);
    EXPECT_EQ(none, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    box.replug();
    EXPECT_TRUE(listed(path));
    Open again(path);
    ASSERT_NE(again.h, INVALID_HANDLE_VALUE);
    box.pushInputReport(report8(7));
    EXPECT_EQ(again.readReport(buf, sizeof buf), 9);
    EXPECT_FALSE(ReadFile(dev.h, buf, sizeof buf, &done, &dev.ov)) << "a handle from before the unplug stays dead";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DEVICE_NOT_CONNECTED));
}

// CancelIo must have finished the request when it returns: a report that
// arrives at the same moment goes to the queue, never into the buffer.
TEST(HidVirtualDevice, CancelledReadWritesNothingAfterCancelReturns) {
    kvo::hid::VirtualDevice box(riloBox());
    Open dev(box.devicePath());
    ASSERT_NE(dev.h, INVALID_HANDLE_VALUE);
    std::atomic<bool> stop{false};
    std::thread device([&] {
        std::uint8_t n = 0;
        while (!stop) box.pushInputReport(report8(n++));
    });
    int cancelled = 0;
    for (int i = 0; i < 300; ++i) {
        // Empties the queue so that the read has a chance to pend. The device thread may refill it
        // before start(), which is why both outcomes are accepted below.
        ASSERT_TRUE(HidD_FlushQueue(dev.h));
        std::uint8_t buf[9];
        std::memset(buf, 0xAA, sizeof buf);
        dev.start(buf, sizeof buf);
        ASSERT_TRUE(CancelIo(dev.h));
        // Snapshot taken right after CancelIo returns; the comparison at the end of the pass finds
        // a byte changed later.
        std::uint8_t after[9];
        std::memcpy(after, buf, sizeof buf);
        DWORD got = 0;
        ASSERT_TRUE(HasOverlappedIoCompleted(&dev.ov)) << "finished before CancelIo returned";
        if (!GetOverlappedResult(dev.h, &dev.ov, &got, FALSE)) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_OPERATION_ABORTED));
            ++cancelled;
            // Gives the device thread a chance to run, so that a late write would show up before
            // the comparison.
            std::this_thread::yield();
            EXPECT_EQ(Bytes(buf, buf + 9), Bytes(9, 0xAA)) << "a cancelled read left its buffer alone";
        } else {
            EXPECT_EQ(got, 9u);
        }
        EXPECT_EQ(std::memcmp(after, buf, sizeof buf), 0) << "nothing written after CancelIo";
    }
    // Must come before the join, or the device loop would never end.
    stop = true;
    device.join();
    // Without this the test could pass with every read finishing early and the cancelled branch
    // never run.
    EXPECT_GT(cancelled, 0) << "some reads were cancelled while pending";
}

TEST(HidVirtualDevice, OutputAndFeatureReports) {
    kvo::hid::VirtualDevice box(riloBox());
    std::vector<std::pair<std::uint8_t, Bytes>> outputs;
    std::mutex m;
    // The payload is copied because a span does not own its bytes. m guards outputs in case the
    // callback runs on another thread than the test.
    box.onOutputReport([&](std::uint8_t id, std::span<const std::uint8_t> payload) {
        std::lock_guard g(m);
        outputs.emplace_back(id, Bytes(payload.begin(), payload.end()));
    });
    Open dev(box.devicePath());
    ASSERT_NE(dev.h, INVALID_HANDLE_VALUE);
    std::uint8_t out[9] = {0, 'S', 'T', 'A', 'R', 'T', 0, 0, 1};
    DWORD done = 0;
    if (!WriteFile(dev.h, out, sizeof out, &done, &dev.ov)) {
        ASSERT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
    }
    EXPECT_EQ(dev.finish(), 9);
    std::uint8_t ctl[9] = {0, 'S', 'T', 'O', 'P', 0, 0, 0, 2};
    // A second route to the same callback; this call takes no OVERLAPPED and needs no finish().
    ASSERT_TRUE(HidD_SetOutputReport(dev.h, ctl, sizeof ctl));
    EXPECT_FALSE(WriteFile(dev.h, out, 8, &done, &dev.ov)) << "shorter than an output report";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_USER_BUFFER));
    {
        std::lock_guard g(m);
        // Two, not three: the short write must not have reached the callback.
        ASSERT_EQ(outputs.size(), 2u);
        EXPECT_EQ(outputs[0].first, 0);
        // The id arrives as its own argument, so the payload is the 8 bytes after out[0].
        EXPECT_EQ(outputs[0].second, Bytes(out + 1, out + 9));
        EXPECT_EQ(outputs[1].second, Bytes(ctl + 1, ctl + 9));
    }

    std::uint8_t feature[5] = {0, 9, 8, 7, 6};
    ASSERT_TRUE(HidD_SetFeature(dev.h, feature, sizeof feature));
    std::uint8_t back[5] = {0, 0, 0, 0, 0};
    ASSERT_TRUE(HidD_GetFeature(dev.h, back, sizeof back));
    EXPECT_EQ(Bytes(back, back + 5), Bytes(feature, feature + 5));

    box.pushInputReport(report8(3));
    std::uint8_t input[9] = {};
    ASSERT_TRUE(HidD_GetInputReport(dev.h, input, sizeof input));
    EXPECT_EQ(Bytes(input + 1, input + 9), report8(3));
}

TEST(HidEnumeration, BadHandlesAndListsAreRefused) {
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(reinterpret_cast<HDEVINFO>(0x1234)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    HIDD_ATTRIBUTES attr{};
    // A real handle of the wrong kind, unlike the made-up value above: the call must check what
    // the handle refers to.
    HANDLE ev = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(HidD_GetAttributes(ev, &attr)) << "an event is no HID device";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    CloseHandle(ev);
    // Has the form of a device path, but no VirtualDevice exists in this test.
    HANDLE h = CreateFile(L"\\\\?\\hid#vid_03eb&pid_2013#kvo&v999999#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                          GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(HidReportDescriptor, ParserTable) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
        // in, out and feature are byte lengths with the id byte included. inButtons and inValues
        // count main items, not fields, so 12 buttons from one item count as 1.
        std::uint16_t page, usage, in, out, feature;
        bool ids;
        std::uint16_t inButtons, inValues;
    };
    // In the numbered row the inputs have 4 and 16 data bytes, so the length is 17 and not their
    // sum. In the push row, report count 2 is saved, 32 is used for the input (33 bytes with the
    // id) and the pop brings back 2 for the output (3 bytes). The 64 KiB row asks for 255 * 65535
    // = 16711425 bits, above the limit of 524272. The truncated item announces two data bytes with
    // only one left.
    const Case cases[] = {
        {"vendor 8 in / 8 out, no ids",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x08, 0x09, 0x01,
          0x81, 0x02, 0x95, 0x08, 0x09, 0x01, 0x91, 0x02, 0xC0},
         true, 0xFF00, 0x01, 9, 9, 0, false, 0, 1},
        {"numbered reports: the longest of each kind counts",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x85, 0x01, 0x95, 0x04, 0x09, 0x01, 0x81, 0x02,
          0x85, 0x02, 0x95, 0x10, 0x09, 0x01, 0x81, 0x02, 0x85, 0x03, 0x95, 0x02, 0x09, 0x01, 0xB1, 0x02, 0xC0},
         true, 0xFF00, 0x01, 17, 0, 3, true, 0, 2},
        {"buttons and padding (bits round up)",
         {0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29, 0x0C, 0x15, 0x00, 0x25, 0x01, 0x75,
          0x01, 0x95, 0x0C, 0x81, 0x02, 0x95, 0x01, 0x75, 0x03, 0x81, 0x03, 0xC0},
         true, 0x0001, 0x05, 3, 0, 0, false, 1, 0},
        {"push and pop restore the globals",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x02, 0xA4, 0x95, 0x20, 0x09, 0x01, 0x81,
          0x02, 0xB4, 0x09, 0x01, 0x91, 0x02, 0xC0},
         true, 0xFF00, 0x01, 33, 3, 0, false, 0, 1},
        {"a long item is skipped", {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x06, 0x00, 0xFF, 0x09, 0x02, 0xA1, 0x01, 0xC0}, true,
         0xFF00, 0x02, 0, 0, 0, false, 0, 0},
        {"empty", {}, true, 0, 0, 0, 0, 0, false, 0, 0},
        {"truncated item", {0x06, 0x00, 0xFF, 0x26, 0xFF}, false, 0, 0, 0, 0, 0, false, 0, 0},
        {"truncated long item", {0xFE, 0x05, 0x10, 0x00}, false, 0, 0, 0, 0, 0, false, 0, 0},
        {"pop without push", {0xB4}, false, 0, 0, 0, 0, 0, false, 0, 0},
        {"end without collection", {0xC0}, false, 0, 0, 0, 0, 0, false, 0, 0},
        {"collection left open", {0xA1, 0x01}, false, 0, 0, 0, 0, 0, false, 0, 0},
        {"report id 0", {0x85, 0x00}, false, 0, 0, 0, 0, 0, false, 0, 0},
        {"report beyond 64 KiB", {0x75, 0xFF, 0x96, 0xFF, 0xFF, 0x81, 0x02}, false, 0, 0, 0, 0, 0, false, 0, 0},
        {"report size over 255", {0x76, 0x00, 0x01}, false, 0, 0, 0, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = kvo::hid::parseReportDescriptor(c.bytes);
        EXPECT_EQ(r.ok, c.ok) << r.error;
        if (!c.ok) {
            EXPECT_FALSE(r.error.empty());
            continue;
        }
        EXPECT_EQ(r.info.usagePage, c.page);
        EXPECT_EQ(r.info.usage, c.usage);
        EXPECT_EQ(r.info.inputReportByteLength, c.in);
        EXPECT_EQ(r.info.outputReportByteLength, c.out);
        EXPECT_EQ(r.info.featureReportByteLength, c.feature);
        EXPECT_EQ(r.info.reportIds, c.ids);
        EXPECT_EQ(r.info.inputButtonCaps, c.inButtons);
        EXPECT_EQ(r.info.inputValueCaps, c.inValues);
    }
}

TEST(HidReportDescriptor, VirtualDeviceCapsFromItsDescriptor) {
    auto config = riloBox();
    // The descriptor decides, not the length of 8 from riloBox(): 6 fields of 8 bits under id 4
    // make 6 bytes, or 7 with the id.
    config.reportDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x85, 0x04, 0x95, 0x06,
                               0x09, 0x01, 0x81, 0x02, 0xC0};
    kvo::hid::VirtualDevice box(config);
    Open dev(box.devicePath());
    ASSERT_NE(dev.h, INVALID_HANDLE_VALUE);
    PHIDP_PREPARSED_DATA pp = nullptr;
    ASSERT_TRUE(HidD_GetPreparsedData(dev.h, &pp));
    HIDP_CAPS caps{};
    ASSERT_EQ(HidP_GetCaps(pp, &caps), HIDP_STATUS_SUCCESS);
    HidD_FreePreparsedData(pp);
    EXPECT_EQ(caps.InputReportByteLength, 7);
    // Numbered reports travel with their own id.
    box.pushInputReport(Bytes{4, 1, 2, 3, 4, 5, 6});
    std::uint8_t buf[7];
    ASSERT_EQ(dev.readReport(buf, sizeof buf), 7);
    EXPECT_EQ(Bytes(buf, buf + 7), (Bytes{4, 1, 2, 3, 4, 5, 6}));

    // A collection that is never closed: the constructor refuses the descriptor instead of leaving
    // the failure to a later call.
    config.reportDescriptor = {0xA1, 0x01};
    EXPECT_THROW(kvo::hid::VirtualDevice{config}, std::invalid_argument);
}

}  // namespace
